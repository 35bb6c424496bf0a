// The route maintenance commands: the override ledger (show, retract,
// restore, undo), the edit session (preview, commit), the staged rebuild
// (affected, run) and the bundle validation.

#include <iostream>
#include <iterator>

#include "commands.hpp"
#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/overrides/edit_session.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

using helmdeck::Json;
using helmdeck::OrderedJson;

// The workspace option is required, while without --repo the repository root stays as the
// environment gave it, so commands that need a particular repository must be passed one.
helmdeck::Paths probe_paths(const Command& cmd) {
    helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    if (cmd.has("--repo")) paths = paths.with_repo_root(cmd.get("--repo"));
    return paths;
}

// Starts from the sources that belong to the given paths. --baseline replaces the baseline file
// alone and leaves the other sources as they were.
std::shared_ptr<const helmdeck::QuestIndex> quest_index(const Command& cmd, const helmdeck::Paths& paths) {
    helmdeck::QuestIndexSources sources = helmdeck::QuestIndexSources::from_paths(paths);
    if (const auto baseline = cmd.find("--baseline")) sources.baseline_file = *baseline;
    return std::make_shared<const helmdeck::QuestIndex>(sources);
}

// Two overloads, because the to_json functions used here return either the ordered or the plain
// JSON type, and both must print in the same pretty form.
void print(const OrderedJson& value) { print_line(helmdeck::pretty_json(value)); }
void print(const Json& value) { print_line(helmdeck::pretty_json(value)); }

// Progress goes to standard error so that standard output holds nothing but the JSON result and
// can be piped into a parser.
void log_to_stderr(const std::string& line) { std::cerr << line << "\n"; }

// Loads the whole ledger, changes it in memory, writes it back and only then prints. show returns
// before any save, so it never rewrites the file through save_ledger.
int ledger_command(const Command& cmd) {
    const helmdeck::Paths paths = probe_paths(cmd);
    const std::filesystem::path file = helmdeck::ledger_path(paths);
    helmdeck::OverrideLedger ledger = helmdeck::load_ledger(file);
    const std::string& verb = cmd.path().at(1);
    if (verb == "show") {
        print(helmdeck::to_json(ledger));
        return 0;
    }
    if (verb == "undo") {
        // With nothing to undo the result is empty and null is printed. The ledger is written back
        // in that case too, and the exit code is still 0.
        const std::optional<helmdeck::LedgerRevision> undone = helmdeck::undo_last(ledger);
        helmdeck::save_ledger(ledger, file);
        print(undone ? helmdeck::to_json(*undone) : Json(nullptr));
        return 0;
    }
    // Any verb other than show, undo and retract ends up as a restore, so a new verb needs its own
    // branch above this line.
    const std::string op = verb == "retract" ? helmdeck::ledger::RETRACT : helmdeck::ledger::RESTORE;
    helmdeck::apply_op(ledger, op, std::nullopt, cmd.get("ID"));
    helmdeck::save_ledger(ledger, file);
    // Prints the newest revision, which relies on apply_op having appended one: back() on an empty
    // list is undefined.
    print(helmdeck::to_json(ledger.revisions.back()));
    return 0;
}

// Reads standard input to its end, so it can be called only once per run. Text that
// read_json_bounded rejects becomes a usage error, while the shape of valid JSON is judged by
// edit_spec_from_json.
helmdeck::EditSpec stdin_spec() {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::optional<Json> value = helmdeck::read_json_bounded(text);
    if (!value) throw UsageError("standard input is not a JSON edit spec");
    return helmdeck::edit_spec_from_json(*value);
}

// The spec is read before the ledger and the quest index are set up, so malformed input stops the
// command early. preview and commit share this setup and differ only in the last step.
int edit_command(const Command& cmd) {
    const helmdeck::Paths paths = probe_paths(cmd);
    const helmdeck::EditSpec spec = stdin_spec();
    helmdeck::LedgerService ledger(helmdeck::ledger_path(paths));
    helmdeck::EditSessionOptions options;
    options.repo_root = paths.repo_root;
    const std::filesystem::path frozen = helmdeck::frozen_bundle_path(paths);
    // Captures the path by value and reads the frozen bundle only when the callback is invoked,
    // not while the options are being filled.
    options.patch_cells = [frozen] {
        return std::make_shared<const helmdeck::PatchCells>(helmdeck::patch_cells_of_file(frozen));
    };
    // The session works on the ledger service declared above, which must therefore outlive it, and
    // the save after a commit goes through that same service.
    helmdeck::EditSession session(helmdeck::lookup_of(quest_index(cmd, paths)), ledger, options);
    if (cmd.path().at(1) == "preview") {
        print(helmdeck::to_json(session.preview(spec)));
        return 0;
    }
    const helmdeck::CommitResult result = session.commit(spec, cmd.has("--allow-partial"));
    // The file is written only if something was applied: with applied at 0 it stays untouched,
    // with 2 it is saved once. The result is printed and 0 returned either way, so callers must
    // read the JSON.
    if (result.applied > 0) ledger.save();
    print(helmdeck::to_json(result));
    return 0;
}

int rebuild_command(const Command& cmd) {
    const helmdeck::Paths paths = probe_paths(cmd);
    const helmdeck::OverrideLedger ledger = helmdeck::load_ledger(helmdeck::ledger_path(paths));
    const helmdeck::QuestRowLookup lookup = helmdeck::lookup_of(quest_index(cmd, paths));
    // The affected cells come from the ledger as saved on disk, and the same lookup is passed on
    // to the rebuild options, so both steps see the same quest rows.
    const helmdeck::AffectedCells affected = helmdeck::compute_affected(ledger, lookup);
    if (cmd.path().at(1) == "affected") {
        print(helmdeck::to_json(affected));
        return 0;
    }
    helmdeck::RebuildOptions options = helmdeck::rebuild_options(paths, lookup);
    const helmdeck::RebuildResult result = helmdeck::rebuild(affected, ledger, options, log_to_stderr);
    OrderedJson out = OrderedJson::object();
    out["report"] = helmdeck::to_json(result.report);
    out["phase4"] = helmdeck::to_json(result.phase4);
    out["bundlePath"] = result.bundlePath;
    out["stagingDir"] = result.stagingDir;
    print(out);
    return 0;
}

int bundle_command(const Command& cmd) {
    const helmdeck::Paths paths = probe_paths(cmd);
    // Counts the bundle choices so that exactly one is accepted: none gives 0, --staged with
    // --frozen gives 2, and both are refused. The selection below can then test them in any order.
    const int chosen = (cmd.has("--staged") ? 1 : 0) + (cmd.has("--frozen") ? 1 : 0) + (cmd.has("--bundle") ? 1 : 0);
    if (chosen != 1) throw UsageError("name one of --staged, --frozen and --bundle");
    const std::filesystem::path bundle = cmd.has("--staged")   ? helmdeck::stage_bundle_path(paths)
                                         : cmd.has("--frozen") ? helmdeck::frozen_bundle_path(paths)
                                                               : std::filesystem::path(cmd.get("--bundle"));
    helmdeck::ValidationOptions options = helmdeck::validation_options(paths);
    options.profile = cmd.find("--profile");
    // An exit code of 0 means that the validation ran to its end. Its findings are only in the
    // printed JSON.
    print(helmdeck::to_json(helmdeck::validate_bundle(bundle, options, log_to_stderr)));
    return 0;
}

}  // namespace

// ledger show|retract ID|restore ID|undo --workspace W: the ledger, or the revision (null when none) after saving.
int cmd_ledger(const Command& cmd) { return ledger_command(cmd); }
// edit preview|commit --workspace W --repo R [--allow-partial] (an edit spec on standard input).
int cmd_edit(const Command& cmd) { return edit_command(cmd); }
// rebuild affected|run --workspace W --repo R: the affected cells, or the pass's result (its log on standard error).
int cmd_rebuild(const Command& cmd) { return rebuild_command(cmd); }
// bundle validate --workspace W --repo R (--staged|--frozen|--bundle F) [--profile K]: the BundleValidation.
int cmd_bundle(const Command& cmd) { return bundle_command(cmd); }

}  // namespace probe
