#include "commands.hpp"
#include "helmdeck/gamedata/lua_data.hpp"
#include "helmdeck/support/mapped_file.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

// lua parse FILE [--stats]: the parsed document as JSON, or with --stats
// only the number of globals and of counted values.
int cmd_lua(const Command& cmd) {
    const helmdeck::MappedFile file(cmd.get("FILE"));
    const auto doc = helmdeck::lua::parse_document(file.text());
    if (cmd.has("--stats")) {
        helmdeck::OrderedJson out = {{"globals", doc.globals.size()}, {"values", doc.values}};
        print_line(out.dump());
    } else {
        print_line(helmdeck::lua::to_json(doc.globals).dump());
    }
    return 0;
}

}  // namespace probe
