/*
 * Runs the playable export, its profile gate and the catalogue audit from the command line.
 * cmd_export picks its handler by the second command word, while cmd_audit does its work directly.
 * The build and the audit resolve workspace and repository first, refresh the game data, and then
 * give the library call pointers to local objects, which have to outlive it. Results are printed
 * as JSON, and errors leave as exceptions.
 */
#include "commands.hpp"
#include "helmdeck/catalogaudit/catalog_audit.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/playable/contract/t119_import.hpp"
#include "helmdeck/playable/export_run.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/verification/verification_pass.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

// A mask given as a number or as text, read as the export reads masks.
std::optional<helmdeck::Json> mask_option(const Command& cmd, const char* name) {
    const auto text = cmd.find(name);
    if (!text) return std::nullopt;
    // Parsing without exceptions yields a discarded value on bad JSON. 77 stays a number, while
    // 0x4D does not parse and true is no number, so both are passed on as text.
    if (auto parsed = helmdeck::Json::parse(*text, nullptr, false); !parsed.is_discarded() && parsed.is_number())
        return parsed;
    return helmdeck::Json(*text);
}

// export profile-gate [--faction F] [--race-mask M] [--class-mask M]
// [--overlay-race M] [--overlay-class M]: {"count","mask","legal"}.
int export_profile_gate(const Command& cmd) {
    helmdeck::CatalogRecord record;
    record.fields = helmdeck::OrderedJson::object();
    if (auto f = cmd.find("--faction")) record.fields["faction"] = *f;
    if (auto m = mask_option(cmd, "--race-mask")) record.fields["raceMask"] = helmdeck::OrderedJson::parse(m->dump());
    if (auto m = mask_option(cmd, "--class-mask")) record.fields["classMask"] = helmdeck::OrderedJson::parse(m->dump());
    helmdeck::playable::MaskOverlay overlay;
    // Overlay masks are converted to bits here and a bad one is a usage error, while the record's
    // own masks go to the gate as given.
    auto overlay_mask = [&](const char* name) -> std::optional<std::int64_t> {
        auto m = mask_option(cmd, name);
        if (!m) return std::nullopt;
        auto bits = helmdeck::playable::mask32(*m);
        if (!bits) throw UsageError(std::string(name) + " is not a mask");
        return static_cast<std::int64_t>(*bits);
    };
    overlay.raceMask = overlay_mask("--overlay-race");
    overlay.classMask = overlay_mask("--overlay-class");
    // One overlay option is enough to pass the overlay, with the other mask left empty; with
    // neither, the gate gets a null pointer.
    const bool has_overlay = overlay.raceMask || overlay.classMask;
    const auto gate = helmdeck::playable::profile_gate(record, has_overlay ? &overlay : nullptr);
    print_line(helmdeck::write_json(helmdeck::playable::to_json(gate), helmdeck::JsonFormat{}));
    return 0;
}

// export build --workspace W --repo R [--cache DIR] [--out DIR]: the
// fallback regeneration, then the export; prints the QA report.
int export_build(const Command& cmd) {
    const auto paths = helmdeck::Paths::from_environment()
                           .with_workspace(cmd.get("--workspace"))
                           .with_repo_root(cmd.get("--repo"));
    helmdeck::GameData data(paths.repo_root);
    helmdeck::SystemProcessRunner runner;
    const helmdeck::RepoTools tools(paths.repo_root, runner);
    helmdeck::playable::ExportRun run;
    run.options.game = data.refresh();
    run.options.repo = paths.repo_root;
    run.options.workspace = paths.workspace;
    run.options.cache_root = cmd.find("--cache").value_or(paths.online_cache.string());
    if (auto out = cmd.find("--out")) run.options.folder = std::filesystem::path(*out);
    run.options.tools = &tools;
    const auto store_file = helmdeck::CorrectionStore::default_path(paths.state_dir);
    // The lambda owns a copy of the path and looks at the file when it is called. A missing file,
    // or one whose existence cannot be checked, gives an empty list and no store is opened.
    run.corrections = [store_file] {
        std::error_code ec;
        if (!std::filesystem::exists(store_file, ec)) return std::vector<helmdeck::QuestCorrection>{};
        return helmdeck::CorrectionStore(store_file).records();
    };
    helmdeck::playable::run_playable_export(run);
    // The folder option stays unset without --out, so the staging folder has to be filled in here
    // as well to find the report.
    const auto folder = run.options.folder.value_or(paths.staging_dir);
    const auto report = helmdeck::read_file(folder / std::string(helmdeck::playable::QA_REPORT));
    print_line(helmdeck::write_json(helmdeck::Json::parse(report), helmdeck::JsonFormat{}));
    return 0;
}

}  // namespace

int cmd_export(const Command& cmd) {
    if (cmd.path().at(1) == "profile-gate") return export_profile_gate(cmd);
    if (cmd.path().at(1) == "build") return export_build(cmd);
    throw UsageError("unknown export command");
}

// audit run --workspace W --repo R: the catalogue audit over the workspace's
// provider snapshots, location sync, quest cache and QuestHelper import.
int cmd_audit(const Command& cmd) {
    const auto paths = helmdeck::Paths::from_environment()
                           .with_workspace(cmd.get("--workspace"))
                           .with_repo_root(cmd.get("--repo"));
    helmdeck::GameData data(paths.repo_root);
    const auto game = data.refresh();
    const auto sync = helmdeck::verification::read_sync_document(paths.staging_dir);
    const auto t119 = helmdeck::playable::load_t119(paths.staging_dir / std::string(helmdeck::playable::T119_IMPORT));
    helmdeck::catalogaudit::AuditInputs in;
    in.game = game.get();
    in.repo = paths.repo_root;
    // A workspace without a sync document passes null here, whereas t119 is passed by address in
    // either case.
    in.sync = sync ? &*sync : nullptr;
    in.wdb_ids = helmdeck::verification::quest_cache_ids(paths.staging_dir, paths.workspace);
    in.t119 = &t119;
    in.cache_root = paths.online_cache;
    helmdeck::SystemProcessRunner runner;
    // The temporary RepoTools lives until the end of this statement, so the audit result must not
    // keep a reference to it.
    const auto audit = helmdeck::catalogaudit::build_audit(in, helmdeck::RepoTools(paths.repo_root, runner));
    print_line(helmdeck::write_json(audit.to_json(), helmdeck::JsonFormat{}));
    return 0;
}

}  // namespace probe
