// The review package: deterministic archives as zipinfo lists them, the
// read-back check (a file changed after the manifest, a corrupted member, a
// member left out), a vanished candidate that leaves the earlier package
// whole, the changelog's cases, the approval and its hash against a text
// written out by hand, and the page's manifest cache.

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/rebuild/rebuild_report.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/release/manifest_cache.hpp"
#include "helmdeck/release/release_changelog.hpp"
#include "helmdeck/release/release_package.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/platform/process.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

// Puts all roots below the given workspace, so that the tests read and write inside their scratch
// folder and not in a real installation.
Paths workspace_paths(const fs::path& workspace) {
    PathRoots roots;
    roots.kind = BuildKind::SourceTree;
    roots.workspace = workspace;
    roots.pkg_dir = workspace / "pkg";
    roots.repo_root = workspace / "repo";
    roots.install_root = workspace;
    return Paths::from_roots(roots);
}

// A workspace with only the ledger and the staged bundle.
struct Workspace {
    // Must stay declared before paths: members are initialised in the order of declaration, and
    // paths is built from this folder.
    ScratchDir dir;
    Paths paths = workspace_paths(dir / "ws");
    Workspace() {
        write_file_atomic(ledger_path(paths), "{\"edits\": [], \"kind\": \"WAYLOFT_MANUAL_ROUTE_OVERRIDES\"}\n");
        std::string bundle = "{\"routes\": [";
        // Multiplying by 7919 modulo 100003 gives 4000 different numbers, starting 0, 7919, 15838.
        // They compress less well than a repeated value, so the member has plenty of deflated data
        // for the corruption test to hit.
        for (int i = 0; i < 4000; ++i) bundle += (i ? "," : "") + std::string("{\"q\": ") + std::to_string(i * 7919 % 100003) + "}";
        write_file_atomic(stage_bundle_path(paths), bundle + "]}\n");
    }
};

// Runs the system's zipinfo, so the archive is judged by a reader that shares no code with our
// writer. The tests using it need that program at this path.
ProcessResult zipinfo(std::vector<std::string> args) {
    SystemProcessRunner runner;
    ProcessRequest request;
    request.program = "/usr/bin/zipinfo";
    request.args = std::move(args);
    return runner.run(request);
}

// Keeps the lines that describe members and drops the heading and totals. A line counts when it
// has a date in 1980 or starts with a mode, so a member with a wrong date is still kept and fails
// in the test instead of vanishing.
std::vector<std::string> zipinfo_lines(const fs::path& zip) {
    const ProcessResult r = zipinfo({zip.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.find(" 80-") != std::string::npos || line.rfind("?", 0) == 0 || line.rfind("-r", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(ReviewPackage, TwoPacksAreByteEqualWithFixedStampsAndOrder) {
    Workspace ws;
    const std::vector<CandidateFile> candidates = candidate_files(ws.paths);
    // Candidates that do not exist are left out. The workspace has just the ledger and the staged
    // bundle, so there are two.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].arcname, "manual_route_edits.json");
    EXPECT_EQ(candidates[1].arcname, "v3_route_sections_staged.json");

    const ReleaseManifest manifest = build_manifest(ws.paths);
    const std::string log = changelog(nullptr, nullptr, nullptr);
    const ReviewZip a = stage_zip(manifest, log, ws.dir / "a.zip");
    // The sources' dates play no part.
    fs::last_write_time(stage_bundle_path(ws.paths), fs::file_time_type::clock::now() - std::chrono::hours(900));
    // The folder out does not exist yet, so this also checks that stage_zip creates the parent of
    // its target.
    const ReviewZip b = stage_zip(manifest, log, ws.dir / "out/b.zip");
    EXPECT_EQ(read_file(a.zipPath), read_file(b.zipPath));
    EXPECT_TRUE(a.verify.ok);
    // The manifest, the changelog and the two candidates.
    EXPECT_EQ(a.members, 4);
    EXPECT_EQ(a.size, static_cast<std::int64_t>(fs::file_size(a.zipPath)));

    const std::vector<std::string> lines = zipinfo_lines(a.zipPath);
    const std::vector<std::string> names = {"MANIFEST.json", "CHANGELOG.md", "manual_route_edits.json",
                                            "v3_route_sections_staged.json"};
    ASSERT_EQ(lines.size(), names.size()) << read_file(a.zipPath).size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // Mode 0644 without a file-type mark, which zipinfo shows as "?".
        EXPECT_EQ(lines[i].rfind("?rw-r--r--", 0), 0u);
        EXPECT_NE(lines[i].find(" unx "), std::string::npos);
        EXPECT_NE(lines[i].find(" defN "), std::string::npos);
        EXPECT_NE(lines[i].find(" 80-Jan-01 00:00 "), std::string::npos);
        // The name stands at the end of a zipinfo line, so comparing the tail checks the member
        // order without depending on the column widths.
        EXPECT_EQ(lines[i].substr(lines[i].size() - names[i].size()), names[i]);
    }
    // No extra field in any header; the date as zipinfo reads it.
    const ProcessResult verbose = zipinfo({"-v", a.zipPath});
    // The count is compared with the number of members afterwards. Without that the loop would
    // also pass if zipinfo printed no such line at all.
    std::size_t extra_lines = 0;
    std::istringstream in(verbose.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("length of extra field") == std::string::npos) continue;
        ++extra_lines;
        EXPECT_NE(line.find(" 0 bytes"), std::string::npos) << line;
    }
    EXPECT_EQ(extra_lines, names.size());
    EXPECT_NE(verbose.out.find("1980 Jan 1 00:00:00"), std::string::npos);
    // The attributes as stored: mode 0644 shifted 16 bits, made on Unix.
    EXPECT_NE(verbose.out.find("Unix file attributes (000644 octal):"), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("file system or operating system of origin:      Unix"), std::string::npos);

    // The local headers, walked one after the other: no extra field either.
    const std::string bytes = read_file(a.zipPath);
    // ZIP numbers are little-endian. The cast to an unsigned byte is needed because a plain char
    // of 0x80 or more may be negative and would spread its sign over the upper bits.
    const auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8; };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::size_t at = 0, local_headers = 0;
    // A local header has 30 fixed bytes and starts with PK 3 4. The central directory has another
    // signature, so the walk ends there by itself.
    while (at + 30 <= bytes.size() && bytes.compare(at, 4, "PK\x03\x04") == 0) {
        EXPECT_EQ(u16(at + 28), 0u) << "extra field of local header " << local_headers;
        // Bit 3 would mean that the sizes follow the data and are zero in the header. The step
        // below reads the compressed size from the header, so the walk depends on this bit being
        // clear.
        EXPECT_EQ(u16(at + 6) & 0x8u, 0u) << "sizes in the local header";
        // Skips the fixed part, the name, the extra field and the compressed data. For
        // MANIFEST.json, a name of 13 bytes, that is 30 + 13 + 0 plus the size stored at offset
        // 18.
        at += 30 + u16(at + 26) + u16(at + 28) + u32(at + 18);
        ++local_headers;
    }
    EXPECT_EQ(local_headers, names.size());

    // The manifest member: files sorted by archive name, sorted keys, two blanks.
    const auto entries = read_zip(a.zipPath);
    const Json packed = Json::parse(entries[0].data);
    EXPECT_EQ(packed["kind"], "WAYLOFT_RELEASE_MANIFEST");
    // The time is the one taken when the manifest was built, not the time of packing. Otherwise
    // the two archives above could differ.
    EXPECT_EQ(packed["generatedUtc"], manifest.generatedUtc);
    EXPECT_EQ(packed["files"][1]["sha256"], sha256_file_hex(stage_bundle_path(ws.paths)));
    // The key files comes before generatedUtc and kind, which shows the sorted order, and the
    // second line is indented by two blanks.
    EXPECT_EQ(entries[0].data.substr(0, 14), "{\n  \"files\": [");
    EXPECT_EQ(entries[1].data, log);
}

TEST(ReviewPackage, NoCandidateGivesTwoVerifiedMembers) {
    ScratchDir dir;
    const Paths paths = workspace_paths(dir / "ws");
    // Nothing was written to this workspace, so neither the ledger nor the staging folder exists.
    // That is a valid empty manifest and not an error.
    const ReleaseManifest manifest = build_manifest(paths);
    EXPECT_TRUE(manifest.files.empty());
    const ReviewZip zip = stage_zip(manifest, changelog(nullptr, nullptr, nullptr), default_zip_path(paths));
    EXPECT_EQ(zip.zipPath, (paths.staging_dir / "release/Wayloft_review_candidate.zip").string());
    EXPECT_EQ(zip.members, 2);
    EXPECT_TRUE(zip.verify.ok);
    EXPECT_EQ(read_zip(zip.zipPath).size(), 2u);
}

TEST(ReviewPackage, ReadBackCatchesChangedCorruptedAndMissingMembers) {
    Workspace ws;
    const ReleaseManifest manifest = build_manifest(ws.paths);

    // Changed between the manifest and the packing: packed as it is now, reported.
    write_file_atomic(ledger_path(ws.paths), "{\"edits\": [1]}\n");
    // The expected hash still comes from the old manifest, while the packed bytes are the new
    // ones. The difference is returned in verify and does not throw.
    const ReviewZip changed = stage_zip(manifest, "log", ws.dir / "changed.zip");
    EXPECT_FALSE(changed.verify.ok);
    EXPECT_EQ(changed.verify.mismatched, std::vector<std::string>{"manual_route_edits.json"});
    EXPECT_TRUE(changed.verify.missing.empty());
    EXPECT_TRUE(fs::exists(changed.zipPath)) << "a mismatch keeps the ZIP";

    // A byte of a member's deflated data flipped after packing.
    const ReleaseManifest now = build_manifest(ws.paths);
    const ReviewZip good = stage_zip(now, "log", ws.dir / "good.zip");
    ASSERT_TRUE(good.verify.ok);
    std::string bytes = read_file(good.zipPath);
    // The first hit is the name in the member's local header. The name has 29 bytes and no extra
    // field follows, so offset 40 lies 11 bytes into the deflated data.
    const std::size_t at = bytes.find("v3_route_sections_staged.json");
    ASSERT_NE(at, std::string::npos);
    // XOR with a value other than zero always changes the byte, whatever it was before.
    bytes[at + 40] = static_cast<char>(bytes[at + 40] ^ 0x5a);
    write_file_atomic(ws.dir / "corrupt.zip", bytes);
    // A member that cannot be read back correctly is reported as mismatched, the same as one with
    // other content, and does not end the check with an exception.
    const ZipVerify corrupt = verify_zip(ws.dir / "corrupt.zip", sorted_by_arcname(now));
    EXPECT_FALSE(corrupt.ok);
    EXPECT_EQ(corrupt.mismatched, std::vector<std::string>{"v3_route_sections_staged.json"});

    // A member left out.
    write_zip(ws.dir / "short.zip", {ZipEntry{"MANIFEST.json", "{}"}, ZipEntry{"CHANGELOG.md", ""},
                                     ZipEntry{"manual_route_edits.json", read_file(ledger_path(ws.paths))}});
    const ZipVerify missing = verify_zip(ws.dir / "short.zip", sorted_by_arcname(now));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.missing, std::vector<std::string>{"v3_route_sections_staged.json"});
    EXPECT_TRUE(missing.mismatched.empty());
}

TEST(ReviewPackage, VanishedCandidateLeavesTheEarlierZipWhole) {
    Workspace ws;
    const fs::path out = default_zip_path(ws.paths);
    const ReleaseManifest manifest = build_manifest(ws.paths);
    stage_zip(manifest, "first", out);
    const std::string before = read_file(out);
    fs::remove(stage_bundle_path(ws.paths));
    // The manifest still lists the bundle, which is now gone, so reading it fails during packing.
    // The finished archive at the target must not be touched before all members have been read.
    EXPECT_THROW(stage_zip(manifest, "second", out), IoError);
    EXPECT_EQ(read_file(out), before);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(out.parent_path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary archive left behind";
}

// Quest ids count up from 1000, with REQUIRE on the even steps and PREFER on the odd ones. The
// removed edits come last, so ledger_of(2, 1) has 1000 and 1001 active and 1002 removed.
OverrideLedger ledger_of(int active, int removed) {
    OverrideLedger ledger;
    for (int i = 0; i < active + removed; ++i) {
        NewEditFields fields;
        fields.questId = 1000 + i;
        fields.inclusion = i % 2 ? ledger::PREFER : ledger::REQUIRE;
        OverrideEdit edit = new_edit(fields);
        if (i >= active) edit.status = "REMOVED";
        ledger.edits.push_back(edit);
    }
    return ledger;
}

TEST(ReviewPackage, ChangelogCases) {
    const std::string tail = "\n\n_Staged candidate only — requires human approval; not installed, not published._";
    EXPECT_EQ(changelog(nullptr, nullptr, nullptr), "# Wayloft staged review candidate\n" + tail);
    const OverrideLedger none_active = ledger_of(0, 2);
    // A ledger whose edits are all removed gives the same text as no ledger, so no line with zero
    // edits appears.
    EXPECT_EQ(changelog(&none_active, nullptr, nullptr), "# Wayloft staged review candidate\n" + tail);

    PrepareResult pass;
    // The summary has no blocked entry, which must appear as a question mark in the text below and
    // not as 0.
    pass.summary = OrderedJson{{"accepted", 12}, {"review", 3}};
    RebuildReport report;
    report.rebuilt.at("Human_Warrior") = {1, 7};
    report.blocked.at("Orc_Shaman") = {block_code::PROFILE_BUILD_FAILED};
    report.patchedKeptFrozen = {RouteCell{"Human_Warrior", 20}};
    const RebuildTotals totals = rebuild_totals(report);
    // Two bands rebuilt, one blocked entry and one frozen cell. The next line checks that the
    // totals read from the written report agree with those taken from the report in memory.
    EXPECT_EQ(totals, (RebuildTotals{2, 1, 1}));
    EXPECT_EQ(rebuild_totals_from_json(Json::parse(report_text(report))), totals);
    const OverrideLedger two = ledger_of(2, 1);
    EXPECT_EQ(changelog(&two, &pass, &totals),
              "# Wayloft staged review candidate\n\n"
              "- Database evidence pass: 12 accepted / 3 review / ? blocked new-to-baseline candidates\n"
              "- Manual route overrides: 2 active edits\n"
              "  - REQUIRE q1000 (ALL_ELIGIBLE)\n"
              "  - PREFER q1001 (ALL_ELIGIBLE)\n"
              "- Route rebuild: 2 cells rebuilt, 1 blocked, 1 patch-frozen preserved" +
                  tail);

    const OverrideLedger many = ledger_of(25, 0);
    const std::string text = changelog(&many, nullptr, nullptr);
    EXPECT_NE(text.find("- Manual route overrides: 25 active edits\n"), std::string::npos);
    // The list ends with the 20th edit, 1000 + 19, while the heading still counts all 25. The
    // blank after the number keeps a longer id from matching.
    EXPECT_NE(text.find("q1019 "), std::string::npos);
    EXPECT_EQ(text.find("q1020 "), std::string::npos) << "only the first 20 are listed";

    // Each text is valid JSON with the wrong shape: a list for the whole report, a list for
    // rebuilt, a number where a list of codes belongs, and an object for patchedKeptFrozen. These
    // must be refused rather than counted as zero.
    for (const char* bad : {"[]", "{\"rebuilt\": []}", "{\"blocked\": {\"k\": 1}}", "{\"patchedKeptFrozen\": {}}"})
        EXPECT_THROW(rebuild_totals_from_json(Json::parse(bad)), ValueError) << bad;
}

TEST(ReviewPackage, ApprovalHashesTheFileListAsWrittenByHand) {
    const std::vector<ReleaseFile> files = {
        {"a.json", "/w/\xc5\xbe\xc3\xa1/\xf0\x9f\x98\x80.json", 3, "ab"},
        {"b.lua", "/w/b", 10, "cd"},
    };
    const std::string text =
        "[{\"arcname\": \"a.json\", \"path\": \"/w/\\u017e\\u00e1/\\ud83d\\ude00.json\", \"sha256\": \"ab\", \"size\": 3}, "
        "{\"arcname\": \"b.lua\", \"path\": \"/w/b\", \"sha256\": \"cd\", \"size\": 10}]";
    // The hash depends on this exact text, with sorted keys and a blank after each comma and
    // colon. Another spacing or escaping would give a different hash for the same files.
    EXPECT_EQ(manifest_sha256(files), sha256_hex(text));
    std::vector<ReleaseFile> moved = files;
    moved[1].path = "/elsewhere/b";
    // The path is part of the hash, so an approval does not carry over to the same content in
    // another place.
    EXPECT_NE(manifest_sha256(moved), manifest_sha256(files));

    ScratchDir dir;
    ReleaseManifest manifest;
    manifest.files = files;
    const fs::path file = dir / "release/approval.json";
    const ReleaseApproval first = record_approval(file, "/w/x.zip", manifest);
    // Writes to the same file again. The checks below find the values of this second call, so an
    // approval replaces the earlier one and is not added to it.
    const ReleaseApproval second = record_approval(file, "/w/y.zip", manifest, "Ann");
    const Json saved = Json::parse(read_file(file));
    EXPECT_EQ(saved["kind"], "WAYLOFT_RELEASE_APPROVAL");
    EXPECT_EQ(saved["approvedBy"], "Ann");
    EXPECT_EQ(saved["zipPath"], "/w/y.zip");
    EXPECT_EQ(saved["manifestSha256"], sha256_hex(text));
    EXPECT_EQ(saved["approvedUtc"], second.approvedUtc);
    EXPECT_EQ(saved["note"], "Review approval only. Install/publish remain blocked pending separate explicit action.");
    EXPECT_EQ(first.approvedBy, "user");
    // The approval keeps its keys in the order they were written, with kind first. Sorted keys, as
    // in the manifest, would put approvedBy there.
    EXPECT_EQ(read_file(file).substr(0, 12), "{\n  \"kind\": ");
}

TEST(ReviewPackage, ManifestCacheHashesOnlyChangedFiles) {
    Workspace ws;
    ManifestCache cache;
    const ReleaseManifest cold = cache.build(ws.paths);
    EXPECT_EQ(cache.last_hashed(), 2u);
    const ReleaseManifest warm = cache.build(ws.paths);
    // Both files still have the stamps of the first build, so their hashes are reused and no
    // content is read for hashing.
    EXPECT_EQ(cache.last_hashed(), 0u);
    EXPECT_EQ(warm.files, cold.files);
    write_file_atomic(ledger_path(ws.paths), "{\"edits\": [], \"other\": 1}\n");
    const ReleaseManifest changed = cache.build(ws.paths);
    EXPECT_EQ(cache.last_hashed(), 1u);
    // Compared with a build that uses no cache, so a stale hash kept for the ledger would show
    // here.
    EXPECT_EQ(changed.files, build_manifest(ws.paths).files);
}

TEST(ReviewPackage, ManifestCacheAnswersFromStampsAloneUntilAFileChanges) {
    Workspace ws;
    ManifestCache cache;
    // Nothing hashed yet: the window gets nothing and starts the worker.
    EXPECT_FALSE(cache.cached(ws.paths));
    // Asking for a cached manifest does not count as an attempt. A build does, as the check after
    // it shows.
    EXPECT_FALSE(cache.attempted(ws.paths));
    const ReleaseManifest cold = cache.build(ws.paths);
    EXPECT_TRUE(cache.attempted(ws.paths));
    const std::optional<ReleaseManifest> warm = cache.cached(ws.paths);
    ASSERT_TRUE(warm);
    EXPECT_EQ(warm->files, cold.files);
    // The build before hashed two files, so the 0 belongs to the cached call, which answered
    // without hashing.
    EXPECT_EQ(cache.last_hashed(), 0u);

    // A changed or a new candidate makes the cache stale; a vanished one
    // only drops out of the manifest.
    struct Change {
        const char* name;
        std::function<void()> change;
        bool stale;
    };
    // The changes build on each other in the same workspace and cache. Each round ends with a
    // build, so the next one starts from a fresh state and its stale flag depends on its own
    // change alone.
    const std::vector<Change> changes = {
        {"changed", [&] { write_file_atomic(ledger_path(ws.paths), "{\"edits\": [1]}\n"); }, true},
        {"new", [&] { write_file_atomic(ws.paths.staging_dir / "phase2_overlay.json", "{}"); }, true},
        {"vanished", [&] { fs::remove(stage_bundle_path(ws.paths)); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(!cache.cached(ws.paths), c.stale);
        // This holds for the vanished file too. The manifest can still be answered from the cache,
        // but the set of files is no longer the one that was last built.
        EXPECT_FALSE(cache.attempted(ws.paths));
        const ReleaseManifest rebuilt = cache.build(ws.paths);
        // One file differs in each stale round, so one is hashed and the others reuse their
        // hashes. After a removal nothing is left to hash.
        EXPECT_EQ(cache.last_hashed(), c.stale ? 1u : 0u);
        EXPECT_EQ(rebuilt.files, build_manifest(ws.paths).files);
        EXPECT_EQ(cache.cached(ws.paths)->files, rebuilt.files);
        EXPECT_TRUE(cache.attempted(ws.paths));
    }
}

}  // namespace
}  // namespace helmdeck
