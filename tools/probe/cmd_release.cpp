// The review package from outside: the candidate manifest, the package
// built from the saved ledger and the staged rebuild report, and the
// approval of a package that verifies against its own manifest.

#include <filesystem>

#include "commands.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/release/packed_manifest.hpp"
#include "helmdeck/release/release_changelog.hpp"
#include "helmdeck/release/release_operation.hpp"
#include "helmdeck/release/release_package.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

int release_command(const Command& cmd) {
    const helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    const std::string& verb = cmd.path().at(1);
    if (verb == "manifest") {
        print_line(helmdeck::pretty_json(helmdeck::to_json(helmdeck::build_manifest(paths))));
        return 0;
    }
    if (verb == "pack") {
        const helmdeck::ReleaseManifest manifest = helmdeck::build_manifest(paths);
        std::error_code ec;
        const std::filesystem::path ledger_file = helmdeck::ledger_path(paths);
        std::optional<helmdeck::OverrideLedger> ledger;
        if (std::filesystem::exists(ledger_file, ec)) ledger = helmdeck::load_ledger(ledger_file);
        const std::optional<helmdeck::RebuildTotals> rebuild = helmdeck::staged_rebuild_totals(paths);
        const std::string text =
            helmdeck::changelog(ledger ? &*ledger : nullptr, nullptr, rebuild ? &*rebuild : nullptr);
        const std::filesystem::path out =
            cmd.has("--out") ? std::filesystem::path(cmd.get("--out")) : helmdeck::default_zip_path(paths);
        const helmdeck::ReviewZip zip = helmdeck::stage_zip(manifest, text, std::filesystem::absolute(out));
        print_line(helmdeck::pretty_json(helmdeck::to_json(zip)));
        // A package that does not verify is printed and fails.
        return zip.verify.ok ? 0 : 1;
    }
    const helmdeck::ReleaseApproval approval = helmdeck::approve_package(
        helmdeck::approval_path(paths), std::filesystem::absolute(cmd.get("--zip")));
    print_line(helmdeck::pretty_json(helmdeck::to_json(approval)));
    return 0;
}

}  // namespace

// release manifest|pack|approve --workspace W [--out FILE] [--zip FILE].
int cmd_release(const Command& cmd) { return release_command(cmd); }

}  // namespace probe
