/*
 * Fills the cache of provider snapshots and reports what it holds. Seeding and importing both
 * build a list of relative file paths and hand it to one copy routine, which fills a dot-named
 * work folder and renames it to the snapshot's name. An import is recognised, measured and hashed
 * before the first write, so a refusal leaves the cache as it was. The status rows join the
 * registry and the signature table, then look at the cache first and the seed second. Between
 * calls an object holds just its folder paths and the copier; the rest is read from disk again.
 */
#include "helmdeck/online/provider_seed.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/errors.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

constexpr std::size_t kImportIdDigits = 12;
constexpr const char* kLocalPrefix = "local_";
constexpr const char* kWorkPrefix = ".work-";

OrderedJson text_or_null(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The names of the entries of a folder that are folders, in byte order;
// empty when it cannot be read.
std::vector<std::string> subfolder_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code forms keep a missing folder from throwing: the loop then ends at once, and a
    // step that fails ends it too.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec)) names.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order; sorting makes seeding run, and report its ids, in
    // name order.
    std::sort(names.begin(), names.end());
    return names;
}

// The plain files directly in a folder (links and folders left out), by
// name in byte order; empty when it cannot be read.
std::vector<fs::path> plain_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // is_regular_file follows links, so a link to a file would pass without the second test.
        if (it->is_regular_file(type_ec) && !it->is_symlink(type_ec)) files.push_back(it->path());
    }
    // Two callers rely on this order: the import hashes files in it, so equal folders get equal
    // ids, and provider_status does a binary search on the names.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

// A missing or unreadable folder counts as empty.
bool has_any_entry(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

// The file clock may count from another epoch than the system clock, so the stamp is converted
// before it becomes calendar time in the machine's zone. Seconds are cut, not rounded: 12:34:59
// gives 12:34.
std::string local_minute(fs::file_time_type stamp) {
    const auto system = std::chrono::file_clock::to_sys(stamp);
    const std::time_t t = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// The pointer leads into the static table and stays valid. Null means the provider has no
// signature, so no file of it can be called missing.
const std::vector<std::string>* signature_of(const std::string& provider) {
    for (const auto& [id, files] : provider_signatures())
        if (id == provider) return &files;
    return nullptr;
}

}  // namespace

// A vector and not a map, because detect_provider settles ties by the order of the entries.
const SignatureTable& provider_signatures() {
    static const SignatureTable table = {
        {"questiedb_zozezod", {"zozezodQuestDB.lua", "zozezodNpcDB.lua"}},
        {"everythingquests", {"QuestTurnIn_Zozezod.lua", "QuestSources_Zozezod.lua", "QuestAvailable_Zozezod.lua"}},
        {"zozezod_quest_markers", {"ZozezodQuests.lua"}},
        {"wowforever_builds", {"QuestData.lua"}},
    };
    return table;
}

// Counts exact, case-sensitive name matches, not the share of a signature that is present. A
// folder with QuestTurnIn_Zozezod.lua, QuestSources_Zozezod.lua and ZozezodQuests.lua scores 2 for
// everythingquests and 1 for zozezod_quest_markers, so the first is chosen.
std::optional<std::string> detect_provider(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::path& file : plain_files(folder)) names.insert(file.filename().string());
    std::optional<std::string> best;
    std::size_t best_count = 0;
    for (const auto& [id, signature] : provider_signatures()) {
        const auto count = static_cast<std::size_t>(
            std::count_if(signature.begin(), signature.end(), [&](const std::string& n) { return names.count(n) > 0; }));
        // Strictly greater: an equal count leaves the earlier entry in place, and a count of 0
        // can't beat the starting 0, so a folder without matches gives none.
        if (count > best_count) {
            best = id;
            best_count = count;
        }
    }
    return best;
}

OrderedJson SnapshotImportResult::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["ok"] = ok;
    out["provider"] = text_or_null(provider);
    out["snapshot"] = text_or_null(snapshot);
    out["files"] = files;
    out["path"] = text_or_null(path);
    out["reused"] = reused;
    // Unlike the optional fields above, which become null, this key is left out when there is no
    // error.
    if (error) out["error"] = *error;
    return out;
}

OrderedJson ProviderStatus::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["id"] = id;
    out["title"] = title;
    out["state"] = state;
    out["snapshot"] = text_or_null(snapshot);
    out["files"] = files;
    out["missingFiles"] = missing_files;
    out["fetched"] = text_or_null(fetched);
    out["custom"] = custom;
    return out;
}

SeedFolders SeedFolders::of(const Paths& paths) {
    return {paths.online_cache, paths.state_dir, paths.provider_seed_dir};
}

void copy_file_keeping_time(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Must follow the copy, since writing the target sets a new time. provider_status takes its
    // "fetched" value from these stamps, so a copied snapshot shows the age of its data and not
    // the moment of copying.
    fs::last_write_time(to, fs::last_write_time(from));
}

std::string snapshot_work_name(std::string_view snapshot_id) { return kWorkPrefix + std::string(snapshot_id); }

ProviderSeed::ProviderSeed(SeedFolders folders, FileCopier copier)
    : folders_(std::move(folders)), copier_(std::move(copier)) {}

std::optional<fs::path> ProviderSeed::seed_dir() const {
    if (is_folder(folders_.seed_folder)) return folders_.seed_folder;
    return std::nullopt;
}

// The caller has checked that final_folder does not exist. The work folder is its sibling, so the
// rename needs no second copy; a throw before the rename leaves only the work folder behind.
void ProviderSeed::copy_into_place(const fs::path& from, const std::vector<fs::path>& files,
                                   const fs::path& final_folder) const {
    const fs::path work = final_folder.parent_path() / snapshot_work_name(final_folder.filename().string());
    // A leftover of an earlier failed copy is ours: it is replaced whole.
    fs::remove_all(work);
    // Also creates the provider's own folder when this is its first snapshot.
    fs::create_directories(work);
    for (const fs::path& relative : files) {
        const fs::path target = work / relative;
        // Seed lists can hold nested paths such as "sub/a.lua"; import lists hold bare names and
        // skip this.
        if (relative.has_parent_path()) fs::create_directories(target.parent_path());
        copier_(from / relative, target);
    }
    fs::rename(work, final_folder);
}

std::vector<std::string> ProviderSeed::seed_online_cache() const {
    std::vector<std::string> seeded;
    const auto seed = seed_dir();
    if (!seed) return seeded;
    for (const std::string& provider : subfolder_names(*seed)) {
        // One existing snapshot, even an imported one, keeps the whole provider from being seeded.
        if (newest_snapshot(folders_.online_cache, provider)) continue;
        const fs::path target = provider_cache_folder(folders_.online_cache, provider);
        bool copied = false;
        for (const std::string& snapshot : subfolder_names(*seed / provider)) {
            if (snapshot.empty() || snapshot[0] == '.') continue;  // never a snapshot name
            std::error_code ec;
            // The provider had no snapshot folder a moment ago, so a hit is usually something
            // else, such as a plain file of that name; it is left alone.
            if (fs::exists(target / snapshot, ec)) continue;
            const fs::path source = *seed / provider / snapshot;
            std::vector<fs::path> files;
            for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code type_ec;
                if (it->is_regular_file(type_ec)) files.push_back(fs::relative(it->path(), source));
            }
            // A listing cut short must not be copied: the partial folder would count as a
            // snapshot, and later calls would then skip this provider.
            if (ec) throw IoError("cannot read the seed folder " + source.string() + ": " + ec.message());
            std::sort(files.begin(), files.end());
            copy_into_place(source, files, target / snapshot);
            copied = true;
        }
        if (copied) seeded.push_back(provider);
    }
    return seeded;
}

SnapshotImportResult ProviderSeed::import_snapshot_dir(const fs::path& folder, std::uint64_t max_bytes) const {
    SnapshotImportResult result;
    if (!is_folder(folder)) {
        result.error = "not a directory";
        return result;
    }
    const auto provider = detect_provider(folder);
    if (!provider) {
        result.error = "unrecognised provider files";
        return result;
    }
    // Set before the size check, so a "snapshot too large" refusal still names the provider.
    result.provider = provider;
    const std::vector<fs::path> files = plain_files(folder);
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const fs::path& file : files) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        if (ec) throw IoError("cannot examine " + file.string() + ": " + ec.message());
        sizes.push_back(static_cast<std::uint64_t>(size));
        total += sizes.back();
        // A total equal to the limit passes. Checking inside the loop stops at the first file that
        // goes over, before any contents are read.
        if (total > max_bytes) {
            result.error = "snapshot too large";
            return result;
        }
    }
    // Name, size and bytes of every file, each part ended by a NUL, so that
    // two different folders never share an id.
    Sha256 digest;
    // A 5-byte a.lua is fed in as "a.lua", NUL, "5", NUL, then its 5 bytes; the size in front
    // tells where the contents end. Modification times are not hashed.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        const std::string size = std::to_string(sizes[i]);
        digest.update(name);
        digest.update(std::string_view("\0", 1));
        digest.update(size);
        digest.update(std::string_view("\0", 1));
        digest.update_file(files[i]);
    }
    // The id is 18 characters, "local_" and 12 digits, and depends on names and contents alone, so
    // importing the same files from another folder gives the same id.
    const std::string id = kLocalPrefix + digest.hex().substr(0, kImportIdDigits);
    const fs::path destination = provider_cache_folder(folders_.online_cache, *provider) / id;
    result.snapshot = id;
    result.files = files.size();
    result.path = destination.string();
    std::error_code ec;
    // The id stands for the contents, so an existing destination means this import was done
    // before; it is reported as a success without copying.
    if (fs::exists(destination, ec)) {
        result.ok = true;
        result.reused = true;
        return result;
    }
    std::vector<fs::path> names;
    for (const fs::path& file : files) names.push_back(file.filename());
    fs::create_directories(destination.parent_path());
    copy_into_place(folder, names, destination);
    result.ok = true;
    return result;
}

// Registry rows go in first so that their titles and custom flags win. The map merges both sources
// by id and yields the rows sorted by it.
std::vector<ProviderStatus> ProviderSeed::provider_status() const {
    std::map<std::string, ProviderStatus> rows;
    try {
        for (const Provider& p : ProviderRegistry(folders_.state_dir).all_providers()) {
            ProviderStatus& row = rows[p.id];
            row.id = p.id;
            row.title = p.title.empty() ? p.id : p.title;
            row.custom = p.custom;
        }
    } catch (const std::exception&) {
        // An unreadable provider table shrinks the rows to the signature ids.
    }
    for (const auto& [id, signature] : provider_signatures()) {
        ProviderStatus& row = rows[id];
        // An empty id marks a row that the lookup above has just created, one the registry did not
        // supply.
        if (row.id.empty()) {
            row.id = id;
            row.title = id;
        }
    }
    std::vector<ProviderStatus> out;
    for (auto& [id, row] : rows) {
        if (const auto snapshot = newest_snapshot(folders_.online_cache, id)) {
            row.state = "installed";
            row.snapshot = snapshot->filename().string();
            std::optional<fs::file_time_type> newest;
            for (const fs::path& file : plain_files(*snapshot)) {
                row.files.push_back(file.filename().string());
                std::error_code ec;
                const auto stamp = fs::last_write_time(file, ec);
                // The newest stamp among the files stands for the whole snapshot; files whose time
                // can't be read are passed over.
                if (!ec && (!newest || stamp > *newest)) newest = stamp;
            }
            if (newest) row.fetched = local_minute(*newest);
            if (const auto* signature = signature_of(id)) {
                for (const std::string& name : *signature)
                    if (!std::binary_search(row.files.begin(), row.files.end(), name)) row.missing_files.push_back(name);
                // The signature table is not in byte order: everythingquests lists QuestTurnIn
                // before QuestSources.
                std::sort(row.missing_files.begin(), row.missing_files.end());
            }
        } else if (has_any_entry(folders_.seed_folder / id) && is_folder(folders_.seed_folder / id)) {
            // Reached only without an installed snapshot. An empty seed folder does not count and
            // falls through to "missing".
            row.state = "bundled";
        } else {
            row.state = "missing";
        }
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace helmdeck
