/*
 * Collects the candidate files, hashes them into a manifest, packs them with the changelog and
 * checks the written archive against that manifest. Data runs from candidate_files through
 * build_manifest to stage_zip, which sorts the list, writes the archive and calls verify_zip on
 * it. The hashes are taken before packing and the files are read again while packing, so the check
 * also finds a candidate that changed in between. Recording an approval is a separate step that
 * ties a package path to a hash of the file list.
 */
#include "helmdeck/release/release_package.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include "helmdeck/evidence/evidence_operations.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

fs::path release_dir(const Paths& paths) { return paths.staging_dir / "release"; }
fs::path approval_path(const Paths& paths) { return release_dir(paths) / RELEASE_APPROVAL_FILE; }
fs::path default_zip_path(const Paths& paths) { return release_dir(paths) / RELEASE_ZIP_FILE; }

std::vector<CandidateFile> candidate_files(const Paths& paths) {
    // The archive name is set apart from the name on disk: quest_delta_phase2.lua is packed as
    // quest_delta.lua. Manifest entries, archive members and the check are all matched by the
    // archive name, so it must stay unique in this list.
    const std::vector<CandidateFile> all = {
        {"quest_delta.lua", paths.staging_dir / "quest_delta_phase2.lua"},
        {"endpoints_delta.lua", paths.staging_dir / "endpoints_delta_phase2.lua"},
        {"phase2_overlay.json", paths.staging_dir / "phase2_overlay.json"},
        {"manual_route_edits.json", ledger_path(paths)},
        {"rebuild_report.json", rebuild_staging_dir(paths) / REBUILD_REPORT_FILE},
        {"v3_route_sections_staged.json", stage_bundle_path(paths)},
        {"bug_findings.json", review_dir_of(paths) / "bug_findings.json"},
    };
    std::vector<CandidateFile> present;
    for (const CandidateFile& c : all) {
        std::error_code ec;
        // A missing file, a folder or a failed query is passed over without an exception, so the
        // package may hold few candidates or none.
        if (fs::is_regular_file(c.path, ec)) present.push_back(c);
    }
    return present;
}

OrderedJson to_json(const ReleaseManifest& manifest) {
    OrderedJson files = OrderedJson::array();
    for (const ReleaseFile& f : manifest.files)
        files.push_back(OrderedJson{{"arcname", f.arcname}, {"path", f.path}, {"size", f.size}, {"sha256", f.sha256}});
    return OrderedJson{{"kind", manifest.kind}, {"generatedUtc", manifest.generatedUtc}, {"files", files}};
}

std::string manifest_text(const ReleaseManifest& manifest) {
    JsonFormat format;
    format.indent = 2;
    format.sort_keys = true;
    return write_json(to_json(manifest), format);
}

ReleaseManifest sorted_by_arcname(ReleaseManifest manifest) {
    // Works on the by-value copy, so the caller's list keeps its order. Names compare byte by
    // byte, which puts bug_findings.json before endpoints_delta.lua.
    std::stable_sort(manifest.files.begin(), manifest.files.end(),
                     [](const ReleaseFile& a, const ReleaseFile& b) { return a.arcname < b.arcname; });
    return manifest;
}

ReleaseFile hash_candidate(const CandidateFile& candidate) {
    std::ifstream in(candidate.path, std::ios::binary);
    if (!in) throw IoError("cannot read " + candidate.path.string());
    Sha256 sha;
    std::string chunk(MANIFEST_HASH_CHUNK, '\0');
    std::int64_t size = 0;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read is usually short and sets the stream's fail state, yet its bytes count, so
        // gcount decides and not the stream. A file of 2621440 bytes gives 1048576, 1048576 and
        // 524288; one of exactly 1048576 bytes ends on a second read of 0. An empty file gives
        // size 0 and the hash of no bytes.
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        sha.update(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        size += n;
    }
    // End of file also ends the loop, so only the bad state tells a read error from a normal end.
    if (in.bad()) throw IoError("cannot read " + candidate.path.string());
    return ReleaseFile{candidate.arcname, candidate.path.string(), size, sha.hex()};
}

ReleaseManifest build_manifest(const Paths& paths, stamps::TimePoint now) {
    ReleaseManifest manifest;
    manifest.generatedUtc = stamps::iso_utc(now);
    // The files stand in candidate order here; sorting is left to stage_zip.
    for (const CandidateFile& c : candidate_files(paths)) manifest.files.push_back(hash_candidate(c));
    return manifest;
}

OrderedJson to_json(const ZipVerify& verify) {
    return OrderedJson{{"ok", verify.ok}, {"mismatched", verify.mismatched}, {"missing", verify.missing}};
}

OrderedJson to_json(const ReviewZip& zip) {
    return OrderedJson{{"zipPath", zip.zipPath},
                       {"size", zip.size},
                       {"members", zip.members},
                       {"verify", to_json(zip.verify)},
                       {"manifest", to_json(zip.manifest)}};
}

ZipVerify verify_zip(const fs::path& zip_path, const ReleaseManifest& manifest) {
    const std::vector<ZipEntryDigest> digests = zip_entry_digests(zip_path);
    // The two members that are not candidates are expected by name only; their contents are not
    // compared below.
    std::vector<std::string> expected = {CHANGELOG_MEMBER, MANIFEST_MEMBER};
    for (const ReleaseFile& f : manifest.files) expected.push_back(f.arcname);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found;
    // Points into digests, which must stay unchanged while the map is in use. For a repeated name
    // the first entry is kept.
    std::map<std::string, const ZipEntryDigest*> by_name;
    for (const ZipEntryDigest& d : digests) {
        found.push_back(d.name);
        by_name.emplace(d.name, &d);
    }
    std::sort(found.begin(), found.end());

    ZipVerify verify;
    // Sorted lists are compared whole, so an extra or doubled member also fails the check,
    // although missing then stays empty.
    verify.ok = found == expected;
    if (!verify.ok)
        for (const std::string& name : expected)
            if (!by_name.count(name)) verify.missing.push_back(name);
    for (const ReleaseFile& f : manifest.files) {
        const auto it = by_name.find(f.arcname);
        if (it == by_name.end()) continue;  // listed as missing
        // An entry without a digest counts as mismatched. With all names present and one file
        // changed since hashing, ok turns false and mismatched holds that one name.
        if (!it->second->sha256 || *it->second->sha256 != f.sha256) {
            verify.ok = false;
            verify.mismatched.push_back(f.arcname);
        }
    }
    return verify;
}

ReviewZip stage_zip(const ReleaseManifest& manifest, const std::string& changelog_text, const fs::path& out) {
    // The manifest member, the archive order and the returned manifest all use this one sorted
    // copy, so the order of the input list does not alter the bytes. The manifest's time stamp
    // does, as it is part of the text.
    const ReleaseManifest sorted = sorted_by_arcname(manifest);
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry{MANIFEST_MEMBER, manifest_text(sorted)});
    entries.push_back(ZipEntry{CHANGELOG_MEMBER, changelog_text});
    for (const ReleaseFile& f : sorted.files) {
        ZipEntry entry;
        entry.name = f.arcname;
        // Only the path is set; the content is read when the archive is written.
        entry.file = fs::path(f.path);
        entries.push_back(std::move(entry));
    }
    write_zip(out, entries, reproducible_zip());

    ReviewZip zip;
    zip.zipPath = out.string();
    std::error_code ec;
    const auto size = fs::file_size(out, ec);
    if (ec) throw IoError("cannot read " + out.string());
    zip.size = static_cast<std::int64_t>(size);
    // Counts the manifest and changelog too: seven candidates give 9 members.
    zip.members = static_cast<std::int64_t>(entries.size());
    zip.verify = verify_zip(out, sorted);
    zip.manifest = sorted;
    return zip;
}

OrderedJson to_json(const ReleaseApproval& a) {
    return OrderedJson{{"kind", a.kind},         {"approvedUtc", a.approvedUtc},
                       {"approvedBy", a.approvedBy}, {"zipPath", a.zipPath},
                       {"manifestSha256", a.manifestSha256}, {"note", a.note}};
}

// The order of the list is part of the hash. The same files in candidate order and sorted by
// archive name give different values, so a later comparison must use the list in the order that
// was approved.
std::string manifest_sha256(const std::vector<ReleaseFile>& files) {
    Json list = Json::array();
    for (const ReleaseFile& f : files)
        list.push_back(Json{{"arcname", f.arcname}, {"path", f.path}, {"size", f.size}, {"sha256", f.sha256}});
    JsonFormat format;
    format.sort_keys = true;
    format.ensure_ascii = true;
    format.spaced = true;
    return sha256_hex(write_json(list, format));
}

ReleaseApproval record_approval(const fs::path& approval_file, const std::string& zip_path,
                                const ReleaseManifest& manifest, const std::string& approver, stamps::TimePoint now) {
    ReleaseApproval approval;
    approval.approvedUtc = stamps::iso_utc(now);
    // An empty name falls back to "user", the same value as the default argument.
    approval.approvedBy = approver.empty() ? "user" : approver;
    approval.zipPath = zip_path;
    approval.manifestSha256 = manifest_sha256(manifest.files);
    write_file_atomic(approval_file, pretty_json(to_json(approval)));
    return approval;
}

}  // namespace helmdeck
