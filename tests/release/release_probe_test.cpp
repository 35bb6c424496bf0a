// The review package from outside through hk-probe: the manifest, a pack
// whose changelog comes from the saved ledger and the staged rebuild
// report, and approvals of packages that do and do not verify against
// their own manifest.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/release/release_package.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace helmdeck {
namespace {

// Drives the release commands of hk-probe over a scratch workspace and compares what they print
// and write with values computed in the test itself. The constructor lays down the inputs for each
// test: a saved ledger with one edit and the two staged rebuild files. paths() describes the same
// workspace in-process, so the tests can find the ledger, the approval and the standard package
// where the probe puts them. Commands expected to succeed go through probe_ok, which parses their
// output, while refusals use probe and look at the exit code and both streams.
class ReleaseProbe : public ::testing::Test {
protected:
    // dir and workspace are already set by their member initialisers when this body runs, so
    // paths() can be called here. The edit names no profiles, which is why the changelog later
    // shows it as "REQUIRE q4242 (ALL_ELIGIBLE)".
    ReleaseProbe() {
        OverrideLedger ledger = empty_ledger();
        NewEditFields f;
        f.editId = "E1";
        f.questId = 4242;
        f.inclusion = ledger::REQUIRE;
        apply_op(ledger, ledger::ADD_EDIT, new_edit(f));
        fs::create_directories(ledger_path(paths()).parent_path());
        save_ledger(ledger, ledger_path(paths()));
        dir.write("ws/staging/rebuild/v3_route_sections_staged.json", R"({"routes": []})");
        // The changelog's rebuild line is counted from this report: the two numbers under
        // ORC:WARRIOR give "2 cells rebuilt" though there is one key, HUMAN:MAGE gives "1
        // blocked", and the single pair in patchedKeptFrozen gives "1 patch-frozen preserved".
        // Changing an entry means changing that expected text.
        dir.write("ws/staging/rebuild/rebuild_report.json",
                  R"({"rebuilt": {"ORC:WARRIOR": [1, 7]}, "blocked": {"HUMAN:MAGE": ["PROFILE_BUILD_FAILED"]},
                      "patchedKeptFrozen": [["ORC:WARRIOR", 30]], "unaffectedVerified": 0,
                      "requireViolations": {}, "profileBuildFailures": ["HUMAN:MAGE"]})");
    }
    // Must name the same workspace as the --workspace argument in probe, or the tests would look
    // for files in a different place from the one the command uses.
    Paths paths() const {
        PathRoots roots;
        roots.kind = BuildKind::SourceTree;
        roots.workspace = workspace;
        roots.pkg_dir = dir / "pkg";
        roots.repo_root = dir / "repo";
        roots.install_root = workspace;
        return Paths::from_roots(roots);
    }
    ProcessResult probe(std::vector<std::string> words) const {
        words.push_back("--workspace");
        words.push_back(workspace.string());
        return run_probe(std::move(words));
    }
    OrderedJson probe_ok(std::vector<std::string> words) const {
        // EXPECT lets the test continue after a failed command, so the output is parsed only on
        // exit code 0; the failure message carries the command's stderr.
        const ProcessResult r = probe(std::move(words));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.exit_code == 0 ? OrderedJson::parse(r.out) : OrderedJson();
    }

    ScratchDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in declaration
    // order.
    fs::path workspace = dir / "ws";
};

TEST_F(ReleaseProbe, ManifestAndPackUseTheSavedLedgerAndTheStagedReport) {
    const OrderedJson manifest = probe_ok({"release", "manifest"});
    EXPECT_EQ(manifest["kind"], "WAYLOFT_RELEASE_MANIFEST");
    // The order matters, because the loop below compares entry by entry: the manifest lists its
    // files sorted by archive name, not in the order the constructor wrote them.
    const std::vector<std::pair<std::string, fs::path>> expected = {
        {"manual_route_edits.json", ledger_path(paths())},
        {"rebuild_report.json", workspace / "staging/rebuild/rebuild_report.json"},
        {"v3_route_sections_staged.json", workspace / "staging/rebuild/v3_route_sections_staged.json"}};
    // Stops the test on a wrong count, since the loop indexes the manifest up to expected.size().
    ASSERT_EQ(manifest["files"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const OrderedJson& f = manifest["files"][i];
        EXPECT_EQ(f["arcname"], expected[i].first);
        EXPECT_EQ(f["path"], expected[i].second.string());
        // Size and hash are taken again from the files on disk, so a manifest describing other
        // contents fails here.
        EXPECT_EQ(f["size"], fs::file_size(expected[i].second));
        EXPECT_EQ(f["sha256"], sha256_file_hex(expected[i].second));
    }

    const fs::path out = dir / "out" / "pack.zip";
    const OrderedJson zip = probe_ok({"release", "pack", "--out", out.string()});
    EXPECT_EQ(zip["zipPath"], out.string());
    // The three manifest files plus two members that the pack makes itself, the changelog and the
    // manifest.
    EXPECT_EQ(zip["members"], 5);
    EXPECT_EQ(zip["size"], fs::file_size(out));
    EXPECT_EQ(zip["verify"], OrderedJson::parse(R"({"ok": true, "mismatched": [], "missing": []})"));
    std::string changelog;
    for (const ZipEntry& e : read_zip(out))
        if (e.name == "CHANGELOG.md") changelog = e.data;
    // Compared as a whole, so wording, counts and the lack of a final newline are all fixed. If
    // the member is missing, changelog stays empty and this fails.
    EXPECT_EQ(changelog,
              "# Wayloft staged review candidate\n\n"
              "- Manual route overrides: 1 active edits\n"
              "  - REQUIRE q4242 (ALL_ELIGIBLE)\n"
              "- Route rebuild: 2 cells rebuilt, 1 blocked, 1 patch-frozen preserved\n\n"
              "_Staged candidate only — requires human approval; not installed, not published._");

    // Without --out the package lands in the release folder.
    const OrderedJson standard = probe_ok({"release", "pack"});
    EXPECT_EQ(standard["zipPath"], default_zip_path(paths()).string());
    EXPECT_TRUE(fs::is_regular_file(default_zip_path(paths())));
}

TEST_F(ReleaseProbe, ApprovalOnlyForAPackageThatVerifiesAgainstItsOwnManifest) {
    const fs::path good = dir / "good.zip";
    const OrderedJson packed = probe_ok({"release", "pack", "--out", good.string()});
    std::vector<ZipEntry> entries = read_zip(good);

    // Each variant starts from a fresh copy of the good package's entries and goes to its own
    // file, so one case's damage doesn't reach the next and good.zip stays intact for the
    // approvals below.
    const auto rewritten = [&](const std::string& name, std::function<void(std::vector<ZipEntry>&)> change) {
        std::vector<ZipEntry> copy = entries;
        change(copy);
        const fs::path zip = dir / name;
        write_zip(zip, copy, reproducible_zip());
        return zip;
    };
    // The manifest is the first entry of the package, so erasing begin() or editing front() hits
    // it, while pop_back() drops a different member and leaves the manifest still listing it.
    const std::vector<std::pair<const char*, fs::path>> refused = {
        {"no file", dir / "absent.zip"},
        {"not a ZIP", dir.write("plain.zip", "not an archive")},
        {"changed member", rewritten("changed.zip",
                                     [](auto& e) {
                                         // One added space keeps the report valid JSON but changes
                                         // its size and hash, so only the comparison with the
                                         // manifest can notice it.
                                         for (ZipEntry& m : e)
                                             if (m.name == "rebuild_report.json") m.data += " ";
                                     })},
        {"member left out", rewritten("short.zip", [](auto& e) { e.pop_back(); })},
        {"no manifest", rewritten("nomanifest.zip", [](auto& e) { e.erase(e.begin()); })},
        {"manifest not JSON", rewritten("badmanifest.zip", [](auto& e) { e.front().data = "{\"files\": ["; })},
    };
    for (const auto& [name, zip] : refused) {
        SCOPED_TRACE(name);
        const ProcessResult r = probe({"release", "approve", "--zip", zip.string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        // The same text for all six cases: the caller isn't told which check failed.
        EXPECT_EQ(r.err, "ReleaseError: Build and verify the candidate ZIP first.\n");
        // Holds only while nothing has been approved in this workspace, so the refusals must run
        // before the successful approvals below.
        EXPECT_FALSE(fs::exists(approval_path(paths())));
    }

    // Rebuilds the file list from the manifest that pack printed, so the approval's manifestSha256
    // is checked against what was reported at packing time.
    std::vector<ReleaseFile> files;
    for (const OrderedJson& f : packed["manifest"]["files"])
        files.push_back({f["arcname"], f["path"], f["size"], f["sha256"]});
    const OrderedJson first = probe_ok({"release", "approve", "--zip", good.string()});
    EXPECT_EQ(first["kind"], "WAYLOFT_RELEASE_APPROVAL");
    EXPECT_EQ(first["approvedBy"], "user");
    EXPECT_EQ(first["zipPath"], good.string());
    EXPECT_EQ(first["manifestSha256"], manifest_sha256(files));
    EXPECT_THAT(first["note"].get<std::string>(), HasSubstr("Review approval only."));
    const OrderedJson second = probe_ok({"release", "approve", "--zip", good.string()});
    // The file parses as one document equal to the second approval, so approving again replaces
    // the earlier record instead of adding to it.
    EXPECT_EQ(OrderedJson::parse(read_file(approval_path(paths()))), second);
}

}  // namespace
}  // namespace helmdeck
