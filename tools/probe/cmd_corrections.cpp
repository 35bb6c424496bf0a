// corrections: the correction store of a workspace; maps: the artwork lookup.

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>

#include "commands.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/frame/translation.hpp"
#include "probe_args.hpp"

namespace probe {
namespace {

using helmdeck::Json;

constexpr const char* CORRECTIONS_USAGE =
    "corrections show --workspace W | corrections apply OP --workspace W [--by NAME] (record on stdin) | "
    "corrections undo --workspace W | corrections resolve QID --workspace W --repo R | corrections validate [--known 1,2,...] [--quest-map N] (record on stdin)";

constexpr const char* MAPS_USAGE =
    "maps find ID --workspace W [--pkg DIR] [--installed] [--lang L] | "
    "maps coverage --workspace W --repo R [--pkg DIR] [--installed] [--lang L] | "
    "maps tiles --client DIR --manifest FILE | maps extract --client DIR --manifest FILE --dest DIR | "
    "maps status --dest DIR";

helmdeck::Paths workspace_paths(const ProbeArgs& args) {
    helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(args.required("workspace"));
    if (const auto pkg = args.option("pkg"); pkg || args.flag("installed")) {
        helmdeck::PathRoots roots = paths.roots();
        if (pkg) roots.pkg_dir = *pkg;
        if (args.flag("installed")) roots.kind = helmdeck::BuildKind::Installed;
        paths = helmdeck::Paths::from_roots(roots);
    }
    return paths;
}

Json read_stdin_json() {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw UsageError("standard input must hold one JSON object");
    return doc;
}

long long parse_id(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long id = std::stoll(text, &used);
        if (used == text.size()) return id;
    } catch (const std::exception&) {
    }
    throw UsageError("not a map or quest id: " + text);
}

std::set<long long> parse_id_list(const std::string& text) {
    std::set<long long> ids;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) ids.insert(parse_id(part));
    return ids;
}

Json codes_json(const helmdeck::CorrectionValidation& v) {
    return Json{{"errors", v.errors}, {"warnings", v.warnings}, {"ok", v.ok()}};
}

}  // namespace

// corrections show: loads the store as the program does (setting a damaged
// file aside) and prints its document.
// corrections apply OP: applies SAVE_DRAFT, APPROVE, REJECT or
// NEEDS_EVIDENCE to the record on standard input and prints it as stored.
// corrections resolve QID: the quest's effective endpoints over the
// repository's canonical data.
// corrections undo: undoes the newest revision and prints it (null when none).
// corrections validate: the validation codes of the record on standard input.
int cmd_corrections(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.empty()) throw UsageError(CORRECTIONS_USAGE);
    const std::string& sub = pos[0];

    if (sub == "validate" && pos.size() == 1) {
        std::optional<std::set<long long>> known;
        if (const auto list = args.option("known")) known = parse_id_list(*list);
        std::optional<long long> quest_map;
        if (const auto q = args.option("quest-map")) quest_map = parse_id(*q);
        const helmdeck::QuestCorrection record(read_stdin_json());
        const helmdeck::CorrectionValidation validation = helmdeck::validate_correction(record, known, quest_map);
        print_line(helmdeck::pretty_json(codes_json(validation)));
        return result_exit_code(validation.ok());
    }

    const helmdeck::Paths paths = workspace_paths(args);
    const auto shared_store =
        std::make_shared<helmdeck::CorrectionStore>(helmdeck::CorrectionStore::default_path(paths.state_dir));
    helmdeck::CorrectionStore& store = *shared_store;
    if (sub == "show" && pos.size() == 1) {
        print_line(helmdeck::pretty_json(store.document()));
        return 0;
    }
    if (sub == "apply" && pos.size() == 2) {
        const std::string& op = pos[1];
        const bool known_op = std::find(helmdeck::correction::OPS.begin(), helmdeck::correction::OPS.end(), op) !=
                              helmdeck::correction::OPS.end();
        if (!known_op) throw UsageError(std::string("unknown operation ") + op + "; " + CORRECTIONS_USAGE);
        const helmdeck::QuestCorrection record(read_stdin_json());
        const std::string by = args.option("by").value_or("user");
        helmdeck::QuestCorrection stored;
        if (op == helmdeck::correction::OP_SAVE_DRAFT)
            stored = store.save_draft(record, by);
        else if (op == helmdeck::correction::OP_APPROVE)
            stored = store.approve(record, by);
        else if (op == helmdeck::correction::OP_REJECT)
            stored = store.reject(record, by);
        else
            stored = store.needs_evidence(record, by);
        print_line(helmdeck::pretty_json(stored.json()));
        return 0;
    }
    if (sub == "resolve" && pos.size() == 2) {
        helmdeck::GameData game_data(args.required("repo"));
        const helmdeck::CorrectionService service(shared_store,
                                                  &game_data);
        print_line(helmdeck::pretty_json(helmdeck::effective_endpoints_to_json(service.resolver()(parse_id(pos[1])))));
        return 0;
    }
    if (sub == "undo" && pos.size() == 1) {
        const std::optional<Json> revision = store.undo();
        print_line(helmdeck::pretty_json(revision.value_or(Json())));
        return 0;
    }
    throw UsageError(CORRECTIONS_USAGE);
}

// maps find ID: the artwork of a uiMap id as the map pages see it:
// {"path", "res", "source", "label"}.
// maps coverage: writes the coverage report over the repository's canonical
// data into the workspace's "reports" folder and prints the file.
int cmd_maps(const Words& words) {
    if (!words.empty() && (words[0] == "tiles" || words[0] == "extract" || words[0] == "status"))
        return cmd_maps_client(words);
    ProbeArgs args(words, {"installed"});
    const auto& pos = args.positional();
    if (pos.empty()) throw UsageError(MAPS_USAGE);
    const helmdeck::Paths paths = workspace_paths(args);
    const helmdeck::MapFolders folders = helmdeck::MapFolders::from_paths(paths);
    helmdeck::Translator translator(args.option("lang").value_or("en"));
    if (pos.size() == 1 && pos[0] == "coverage") {
        helmdeck::GameData game_data(args.required("repo"));
        const helmdeck::OrderedJson report = helmdeck::coverage_report(
            folders, helmdeck::canonical_maps(*game_data.refresh()), translator, paths.reports_dir);
        print_line(helmdeck::pretty_json(report, 1, true));
        return 0;
    }
    if (pos.size() != 2 || pos[0] != "find") throw UsageError(MAPS_USAGE);
    const long long id = parse_id(pos[1]);
    const helmdeck::MapImageInfo info = helmdeck::map_image_info(folders, id);
    const helmdeck::MapProvenance prov = helmdeck::map_provenance(folders, id);
    helmdeck::OrderedJson out;
    out["path"] = info.path ? helmdeck::OrderedJson(info.path->string()) : helmdeck::OrderedJson();
    out["res"] = helmdeck::optional_json(info.res);
    out["source"] = helmdeck::optional_json(prov.source);
    out["label"] = helmdeck::map_source_label(prov, translator);
    print_line(helmdeck::pretty_json(out));
    return 0;
}

// questindex search: the rows of a search over the quest index, as a JSON
// list. The baseline is the workspace's catalogue file unless --baseline
// names one; --pass names a candidate pass result to overlay.
int cmd_questindex(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() != 1 || pos[0] != "search")
        throw UsageError(
            "questindex search --workspace W --repo R [--baseline FILE] [--pass FILE] [--text T] [--zone Z] "
            "[--faction F] [--class C] [--min-level N] [--max-level N] [--source S] [--endpoint E] [--race R] "
            "[--eligible-class C] [--limit N]");
    helmdeck::Paths paths = workspace_paths(args).with_repo_root(args.required("repo"));
    helmdeck::QuestIndexSources sources = helmdeck::QuestIndexSources::from_paths(paths);
    if (const auto baseline = args.option("baseline")) sources.baseline_file = *baseline;
    std::optional<helmdeck::PrepareResult> pass;
    if (const auto file = args.option("pass"))
        pass = helmdeck::prepare_result_from_json(Json::parse(helmdeck::read_file(*file)));
    const helmdeck::QuestIndex index(sources, pass ? &*pass : nullptr);

    helmdeck::QuestSearch q;
    q.text = args.option("text").value_or("");
    q.zone = args.option("zone");
    q.faction = args.option("faction");
    q.cls = args.option("class");
    if (const auto v = args.option("min-level")) q.min_level = parse_id(*v);
    if (const auto v = args.option("max-level")) q.max_level = parse_id(*v);
    q.source = args.option("source");
    q.endpoint = args.option("endpoint");
    q.eligible_race = args.option("race");
    q.eligible_cls = args.option("eligible-class");
    if (const auto v = args.option("limit")) q.limit = static_cast<std::size_t>(parse_id(*v));
    helmdeck::OrderedJson rows = helmdeck::OrderedJson::array();
    for (const helmdeck::QuestIndexRow* row : index.search(q)) rows.push_back(helmdeck::quest_index_row_to_json(*row));
    print_line(helmdeck::pretty_json(rows));
    return 0;
}

}  // namespace probe
