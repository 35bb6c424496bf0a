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
#include "probe_checks.hpp"

namespace probe {
namespace {

using helmdeck::Json;

helmdeck::Paths workspace_paths(const Command& cmd) {
    helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    if (const auto pkg = cmd.find("--pkg"); pkg || cmd.has("--installed")) {
        helmdeck::PathRoots roots = paths.roots();
        if (pkg) roots.pkg_dir = *pkg;
        if (cmd.has("--installed")) roots.kind = helmdeck::BuildKind::Installed;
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
int cmd_corrections(const Command& cmd) {
    const std::string& sub = cmd.path()[1];

    if (sub == "validate") {
        std::optional<std::set<long long>> known;
        if (const auto list = cmd.find("--known")) {
            const std::vector<long long> ids = numbers_of(*list);
            known.emplace(ids.begin(), ids.end());
        }
        const std::optional<long long> quest_map = cmd.find<long long>("--quest-map");
        const helmdeck::QuestCorrection record(read_stdin_json());
        const helmdeck::CorrectionValidation validation = helmdeck::validate_correction(record, known, quest_map);
        print_line(helmdeck::pretty_json(codes_json(validation)));
        return result_exit_code(validation.ok());
    }

    const helmdeck::Paths paths = workspace_paths(cmd);
    const auto shared_store =
        std::make_shared<helmdeck::CorrectionStore>(helmdeck::CorrectionStore::default_path(paths.state_dir));
    helmdeck::CorrectionStore& store = *shared_store;
    if (sub == "show") {
        print_line(helmdeck::pretty_json(store.document()));
        return 0;
    }
    if (sub == "apply") {
        const std::string op = cmd.get("OP");
        const helmdeck::QuestCorrection record(read_stdin_json());
        const std::string by = cmd.find("--by").value_or("user");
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
    if (sub == "resolve") {
        helmdeck::GameData game_data(cmd.get("--repo"));
        const helmdeck::CorrectionService service(shared_store, &game_data);
        print_line(helmdeck::pretty_json(
            helmdeck::effective_endpoints_to_json(service.resolver()(cmd.get<long long>("QID")))));
        return 0;
    }
    const std::optional<Json> revision = store.undo();
    print_line(helmdeck::pretty_json(revision.value_or(Json())));
    return 0;
}

// maps find ID: the artwork of a uiMap id as the map pages see it:
// {"path", "res", "source", "label"}.
// maps coverage: writes the coverage report over the repository's canonical
// data into the workspace's "reports" folder and prints the file.
int cmd_maps(const Command& cmd) {
    const std::string& what = cmd.path()[1];
    if (what == "tiles" || what == "extract" || what == "status") return cmd_maps_client(cmd);
    const helmdeck::Paths paths = workspace_paths(cmd);
    const helmdeck::MapFolders folders = helmdeck::MapFolders::from_paths(paths);
    helmdeck::Translator translator(cmd.find("--lang").value_or("en"));
    if (what == "coverage") {
        helmdeck::GameData game_data(cmd.get("--repo"));
        const helmdeck::OrderedJson report = helmdeck::coverage_report(
            folders, helmdeck::canonical_maps(*game_data.refresh()), translator, paths.reports_dir);
        print_line(helmdeck::pretty_json(report, 1, true));
        return 0;
    }
    const auto id = cmd.get<long long>("ID");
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
int cmd_questindex(const Command& cmd) {
    helmdeck::Paths paths = workspace_paths(cmd).with_repo_root(cmd.get("--repo"));
    helmdeck::QuestIndexSources sources = helmdeck::QuestIndexSources::from_paths(paths);
    if (const auto baseline = cmd.find("--baseline")) sources.baseline_file = *baseline;
    std::optional<helmdeck::PrepareResult> pass;
    if (const auto file = cmd.find("--pass"))
        pass = helmdeck::prepare_result_from_json(Json::parse(helmdeck::read_file(*file)));
    const helmdeck::QuestIndex index(sources, pass ? &*pass : nullptr);

    helmdeck::QuestSearch q;
    q.text = cmd.find("--text").value_or("");
    q.zone = cmd.find("--zone");
    q.faction = cmd.find("--faction");
    q.cls = cmd.find("--class");
    if (const auto v = cmd.find<long long>("--min-level")) q.min_level = *v;
    if (const auto v = cmd.find<long long>("--max-level")) q.max_level = *v;
    q.source = cmd.find("--source");
    q.endpoint = cmd.find("--endpoint");
    q.eligible_race = cmd.find("--race");
    q.eligible_cls = cmd.find("--eligible-class");
    if (const auto v = cmd.find<long long>("--limit")) q.limit = static_cast<std::size_t>(*v);
    helmdeck::OrderedJson rows = helmdeck::OrderedJson::array();
    for (const helmdeck::QuestIndexRow* row : index.search(q)) rows.push_back(helmdeck::quest_index_row_to_json(*row));
    print_line(helmdeck::pretty_json(rows));
    return 0;
}

}  // namespace probe
