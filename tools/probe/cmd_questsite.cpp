// questsite classify TEXT [--qid N]: the classification of the player's input.
// questsite gather --qid N [--html FILE] [--text FILE] [--fetcher off |
//   --base URL --ca FILE] [--promote --known 1413,1440]: the staged import
//   of one collection (the tooltip from the loopback origin, or a fetcher
//   that fails with "off"), promoted against the known maps when asked.
// questsite markers FILE [--qid N] [--known ...]: the markers of a saved page,
//   its spawn pins when it is a single-entity page, else its quest-page pins.
// questsite coords TEXT: the pasted points, or {"error": ...}.

#include <set>

#include "commands.hpp"
#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/questsite/coord_text.hpp"
#include "helmdeck/questsite/import_build.hpp"
#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page_markers.hpp"
#include "helmdeck/questsite/source_input.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "probe_args.hpp"
#include "probe_checks.hpp"

namespace probe {

namespace {

// Saved pages and pasted text are read as the dialog reads them: at most
// 4 MiB, undecodable bytes replaced.
constexpr std::uint64_t SOURCE_READ_CAP = 4ull * 1024 * 1024;

std::string source_file(const std::string& path) {
    return helmdeck::utf8::repaired(helmdeck::read_file_head(path, SOURCE_READ_CAP));
}

helmdeck::MarkerMaps known_maps(const Command& cmd) {
    const auto list = cmd.find("--known");
    if (!list) return std::nullopt;
    std::set<std::int64_t> ids;
    for (const long long id : numbers_of(*list)) ids.insert(id);
    return ids;
}

helmdeck::OrderedJson opt_id(const std::optional<std::int64_t>& id) {
    return id ? helmdeck::OrderedJson(*id) : helmdeck::OrderedJson(nullptr);
}

int classify(const Command& cmd) {
    const helmdeck::SourceInput got = helmdeck::parse_source_input(cmd.get("TEXT"), cmd.find<long long>("--qid"));
    helmdeck::OrderedJson out{{"kind", got.kind}};
    if (got.kind == "url" || got.kind == "qid") {
        out["qid"] = opt_id(got.qid);
        out["url"] = got.url;
    } else if (got.kind == "html" || got.kind == "text") {
        out["raw"] = got.raw;
        if (got.kind == "text") out["qid"] = opt_id(got.qid);
    } else {
        out["reason"] = got.reason;
    }
    print_line(helmdeck::pretty_json(out));
    return 0;
}

int gather(const Command& cmd) {
    const auto qid = cmd.get<long long>("--qid");
    std::optional<std::string> html;
    std::optional<std::string> text;
    if (const auto file = cmd.find("--html")) html = source_file(*file);
    if (const auto file = cmd.find("--text")) text = source_file(*file);
    const auto fetcher_name = cmd.find("--fetcher");
    const auto base = cmd.find("--base");
    if (fetcher_name && *fetcher_name != "off") throw UsageError("--fetcher takes only off");
    if (fetcher_name && base) throw UsageError("--fetcher off and --base do not go together");
    if (!fetcher_name && !base) throw UsageError("give --fetcher off or --base URL --ca FILE");
    std::optional<helmdeck::HttpsClient> client;
    helmdeck::TooltipFetcher fetcher = helmdeck::failing_fetcher("off");
    if (base) {
        const auto ca = cmd.find("--ca");
        if (!ca) throw UsageError("--base needs --ca FILE");
        client.emplace(helmdeck::TestTrustAnchor{*ca});
        helmdeck::TooltipFetchOptions options;
        options.base = *base;
        options.client = &*client;
        fetcher = helmdeck::tooltip_fetcher(options);
    }
    helmdeck::StagedImport staged = helmdeck::gather(qid, fetcher, html, text);
    if (cmd.has("--promote")) helmdeck::promote_pins(staged, known_maps(cmd));
    print_line(helmdeck::pretty_json(helmdeck::staged_to_json(staged)));
    return 0;
}

int markers(const Command& cmd) {
    const std::string path = cmd.get("FILE");
    const std::string doc = source_file(path);
    const std::optional<std::int64_t> qid = cmd.find<long long>("--qid");
    const helmdeck::MarkerMaps known = known_maps(cmd);
    const bool entity = helmdeck::page_entity(doc).has_value();
    const auto list = entity ? helmdeck::entity_markers(doc, qid, path, "html-entity", known)
                             : helmdeck::quest_markers(doc, qid, path, "html-quest", known);
    helmdeck::OrderedJson out = helmdeck::OrderedJson::array();
    for (const helmdeck::LocationMarker& m : list) out.push_back(helmdeck::marker_to_json(m));
    print_line(helmdeck::pretty_json(out));
    return 0;
}

int coords(const Command& cmd) {
    const helmdeck::CoordText got = helmdeck::parse_coord_text(cmd.get("TEXT"));
    helmdeck::OrderedJson out;
    if (!got.ok()) {
        out = helmdeck::OrderedJson{{"error", got.error}};
    } else {
        out = helmdeck::OrderedJson::array();
        for (const auto& [x, y] : got.points) out.push_back(helmdeck::OrderedJson::array({x, y}));
    }
    print_line(helmdeck::pretty_json(out));
    return 0;
}

}  // namespace

int cmd_questsite(const Command& cmd) {
    const std::string& sub = cmd.path()[1];
    if (sub == "classify") return classify(cmd);
    if (sub == "gather") return gather(cmd);
    if (sub == "markers") return markers(cmd);
    return coords(cmd);
}

}  // namespace probe
