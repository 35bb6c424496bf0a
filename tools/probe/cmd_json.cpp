#include <cstdio>

#include "commands.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

// json canonical FILE: the canonical bytes, no trailing line feed.
int cmd_json(const Command& cmd) {
    const std::string text = helmdeck::read_file(cmd.get("FILE"));
    const auto doc = helmdeck::Json::parse(text);
    const std::string out = helmdeck::canonical_json(doc);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace probe
