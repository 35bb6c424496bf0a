/*
 * Runs the online check from baseline to reports. For each provider, ProviderCheck turns the
 * source into a snapshot folder and fills the provider's JSON entry along the way; the records
 * parsed from those files are kept for one comparison after the loop. A failure inside the loop
 * becomes an error in that entry, while a failure outside it ends the check. The manifest is read
 * before the loop, to tell what changed, and written after the candidate report, so a failed
 * candidate write leaves the old revisions in place.
 */
#include "helmdeck/online/online_check.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <algorithm>
#include <set>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/online/provider_normalize.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_members.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// Both kinds of source name their snapshot folder with this many leading digits of a hash.
constexpr std::size_t kSnapshotIdDigits = 12;

// A missing, unreadable or malformed file, or one whose top level is not an object, counts as
// empty. With an empty manifest each provider has no previous revision and is reported as changed
// if its fetch gets that far.
OrderedJson read_object(const fs::path& file) {
    const auto text = try_read_file(file);
    if (!text) return OrderedJson::object();
    OrderedJson doc = parse_ordered_json_or_discarded(*text);
    if (doc.is_discarded() || !doc.is_object()) return OrderedJson::object();
    return doc;
}

void write_report(const fs::path& file, const OrderedJson& value, bool trailing_newline) {
    std::string text = pretty_json(value, 2, false);
    if (trailing_newline) text += '\n';
    write_file_atomic(file, text);
}

// The stored names of a provider's files (description order); two files that would
// share one name fail the provider before anything is fetched.
std::vector<std::string> stored_names(const Provider& p) {
    // The result runs parallel to the provider's file or address list: the fetch methods pair
    // names[i] with entry i, so the order must not change.
    std::vector<std::string> names;
    std::set<std::string> seen;
    const auto& entries = p.is_repository_source() ? p.files : p.urls;
    for (const auto& [key, where] : entries) {
        std::string name = p.is_repository_source() ? repo_file_name(key, where) : url_file_name(key, where);
        if (!seen.insert(name).second)
            throw ValueError("two files of " + p.id + " would both be stored as " + name);
        names.push_back(std::move(name));
    }
    return names;
}

// The error code overload keeps a vanished or unreadable file from throwing; it then counts as
// zero bytes.
std::uint64_t file_size_or_zero(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Handles one provider for the length of one fetch. It holds only references, so the options,
// translator, sink, provider and entry must outlive it. The entry is filled step by step, so after
// an exception it still shows the revision and files reached so far.
class ProviderCheck {
public:
    ProviderCheck(const OnlineCheckOptions& options, const Translator& tr, const ProgressSink& progress,
                  const Provider& provider, OrderedJson& entry)
        : options_(options), tr_(tr), progress_(progress), p_(provider), entry_(entry) {}

    // Downloads what is missing and returns the provider's files by key.
    LocalFiles fetch() {
        if (p_.custom) {
            // A custom id carries a prefix that the validation does not expect, so it is cut off
            // first.
            const std::string bare = p_.id.substr(std::string_view(CUSTOM_ID_PREFIX).size());
            const auto codes = validate_custom_provider(bare, p_.description);
            if (!codes.empty()) {
                std::string joined;
                for (const auto& code : codes) joined += (joined.empty() ? "" : ",") + code;
                throw ValueError("provider description refused: " + joined);
            }
        }
        if (p_.parser.empty()) throw ValueError("provider " + p_.id + " names no parser");
        // Names are settled before any download, so a clash costs no traffic.
        const auto names = stored_names(p_);
        return p_.is_repository_source() ? fetch_revision(names) : fetch_addresses(names);
    }

private:
    void report(std::string_view key, const TrArgs& args) const {
        if (progress_) progress_(tr_.tr(key, args));
    }

    // Needs "previousSHA" to be in the entry already. A provider without an earlier revision
    // counts as changed.
    void set_changed(const std::string& sha) {
        const auto& previous = entry_["previousSHA"];
        entry_["changedSinceLastUpdate"] = previous.is_null() || previous != sha;
    }

    // Downloads into a part folder and renames it once all files are there, so the final folder
    // appears only when complete. A part folder left by a failed check is used again for the same
    // commit, and files already in it are not downloaded twice.
    LocalFiles fetch_revision(const std::vector<std::string>& names) {
        const CommitInfo commit = latest_commit(options_.fetch, *p_.repo);
        entry_["sha"] = commit.sha;
        entry_["upstreamDate"] = optional_text(commit.date);
        set_changed(commit.sha);
        const std::string id = commit.sha.substr(0, kSnapshotIdDigits);
        const fs::path provider_folder = provider_cache_folder(options_.folders.online_cache, p_.id);
        const fs::path final_folder = provider_folder / id;
        const fs::path part_folder = provider_folder / (PART_PREFIX + id);
        std::error_code ec;
        const bool complete = fs::is_directory(final_folder, ec);

        std::uint64_t budget = options_.provider_byte_cap;
        for (std::size_t i = 0; i < p_.files.size(); ++i) {
            const auto& [key, path] = p_.files[i];
            const std::string& name = names[i];
            fs::path stored = final_folder / name;
            // A finished snapshot can still lack a file, for instance when the provider's list has
            // grown since. Such a file goes straight into the final folder, because no rename
            // follows in that case.
            if (!fs::is_regular_file(stored, ec)) {
                const fs::path folder = complete ? final_folder : part_folder;
                stored = folder / name;
                if (!fs::is_regular_file(stored, ec)) {
                    report("onl.p.download_at", {{"path", path}, {"sha", commit.sha.substr(0, 10)}});
                    download_raw(options_.fetch, *p_.repo, path, commit.sha, folder, name, budget);
                }
            }
            // Stored files use up the budget too. The subtraction stops at zero, as an unsigned
            // value would otherwise wrap to a huge allowance: 100 bytes left minus a 130-byte file
            // gives 0.
            budget -= std::min(budget, file_size_or_zero(stored));
            entry_["downloadedFiles"].push_back(path);
        }
        if (!complete) {
            fs::create_directories(part_folder);  // a provider without files still gets its snapshot
            fs::rename(part_folder, final_folder);
        }
        // Paths are built only now, because those in the part folder stop being valid with the
        // rename.
        LocalFiles files;
        for (std::size_t i = 0; i < p_.files.size(); ++i) files.emplace_back(p_.files[i].first, final_folder / names[i]);
        return files;
    }

    // Plain addresses have no commit to name the snapshot, so the bodies are all fetched into
    // memory first and their hash becomes the id. Unchanged content therefore leads to the same
    // folder and the same revision.
    LocalFiles fetch_addresses(const std::vector<std::string>& names) {
        std::uint64_t budget = options_.provider_byte_cap;
        std::vector<std::string> bodies;
        for (const auto& [key, url] : p_.urls) {
            report("onl.p.download", {{"url", url}});
            bodies.push_back(fetch_url(options_.fetch, url, budget));
            budget -= std::min<std::uint64_t>(budget, bodies.back().size());
        }
        // The content id: SHA-256 over the bodies in ascending key order,
        // joined by one line feed.
        std::vector<std::size_t> order(p_.urls.size());
        // Sorts indexes instead of the bodies, which must stay aligned with names and addresses.
        // Keys "b", "a" give the order 1, 0, so rearranging a description does not alter the id.
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p_.urls[a].first < p_.urls[b].first; });
        std::string joined;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i) joined += '\n';
            joined += bodies[order[i]];
        }
        const std::string id = sha256_text(joined).substr(0, kSnapshotIdDigits);
        // Gives the joined copy's memory back before writing, since the bodies are still held as
        // well.
        joined.clear();
        joined.shrink_to_fit();

        const fs::path provider_folder = provider_cache_folder(options_.folders.online_cache, p_.id);
        const fs::path final_folder = provider_folder / id;
        std::error_code ec;
        const bool complete = fs::is_directory(final_folder, ec);
        const fs::path folder = complete ? final_folder : provider_folder / (PART_PREFIX + id);
        // An existing snapshot is written again too, which restores a file it has lost.
        for (std::size_t i = 0; i < p_.urls.size(); ++i) {
            write_file_atomic(folder / names[i], bodies[i]);
            entry_["downloadedFiles"].push_back(p_.urls[i].second);
        }
        if (!complete) {
            // The rename needs an existing folder even when the provider lists no addresses.
            fs::create_directories(folder);
            fs::rename(folder, final_folder);
        }
        // The shortened id is what the manifest stores, so the next check compares values of equal
        // length.
        entry_["sha"] = id;
        entry_["upstreamDate"] = nullptr;
        set_changed(id);
        LocalFiles files;
        for (std::size_t i = 0; i < p_.urls.size(); ++i) files.emplace_back(p_.urls[i].first, final_folder / names[i]);
        return files;
    }

    static OrderedJson optional_text(const std::optional<std::string>& text) {
        return text ? OrderedJson(*text) : OrderedJson(nullptr);
    }

    const OnlineCheckOptions& options_;
    const Translator& tr_;
    const ProgressSink& progress_;
    const Provider& p_;
    OrderedJson& entry_;
};

// Takes its own copy, so the caller's list keeps the registry order.
OrderedJson sorted_list(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return OrderedJson(ids);
}

}  // namespace

// Only composes paths; the check creates the state and reports folders itself.
OnlineFolders OnlineFolders::of_workspace(const fs::path& workspace) {
    return {workspace / "online_cache", workspace / "state", workspace / "reports"};
}

OrderedJson run_online_check(const OnlineCheckOptions& options, const fs::path& baseline_path,
                             const ProgressSink& on_progress) {
    // Declared at function level because tr may refer to it until the last progress text.
    const Translator czech("cs");
    const Translator& tr = options.translator ? *options.translator : czech;
    const auto report = [&](std::string_view key, const TrArgs& args) {
        if (on_progress) on_progress(tr.tr(key, args));
    };
    const OnlineFolders& folders = options.folders;
    fs::create_directories(folders.state_dir);
    const fs::path manifest_file = folders.state_dir / MANIFEST_FILE;
    OrderedJson manifest = read_object(manifest_file);

    report("onl.p.baseline_loading", {});
    std::error_code ec;
    // This and the loading below stand outside the provider loop's try block, so a bad baseline
    // ends the check.
    if (!fs::is_regular_file(baseline_path, ec)) throw FileNotFoundError("No such baseline file: " + baseline_path.string());
    const Baseline baseline = load_baseline(baseline_path);
    report("onl.p.baseline", {{"n", baseline.size()}});

    const std::vector<Provider> providers = ProviderRegistry(folders.state_dir).all_providers();
    OrderedJson entries = OrderedJson::object();
    std::vector<std::pair<std::string, ProviderRecords>> kept;
    std::vector<std::string> usable, unsupported, failed;
    OrderedJson errors = OrderedJson::array();

    for (const Provider& p : providers) {
        report("onl.p.checking", {{"title", p.title}, {"repo", p.repo ? *p.repo : tr.tr("onl.p.custom_urls")}});
        OrderedJson entry = OrderedJson::object();
        entry["title"] = p.title;
        entry["repo"] = p.repo ? OrderedJson(*p.repo) : OrderedJson(nullptr);
        const auto previous = manifest.find(p.id);
        // The shape is tested first, so a manifest record that is no object or has no revision
        // counts as no previous check.
        entry["previousSHA"] = previous != manifest.end() && previous->is_object() && previous->contains("sha")
                                   ? (*previous)["sha"]
                                   : OrderedJson(nullptr);
        entry["downloadedFiles"] = OrderedJson::array();
        entry["error"] = nullptr;
        // Fetching, parsing and hashing share one try block: an exception from any of them fails
        // this provider alone, and the loop goes on.
        try {
            const LocalFiles files = ProviderCheck(options, tr, on_progress, p, entry).fetch();
            report("onl.p.reading", {{"n", files.size()}});
            ProviderRecords records = normalize_provider(p.id, p, files);
            OrderedJson hashes = OrderedJson::object();
            for (const auto& [key, file] : files) hashes[file.filename().string()] = sha256_file_hex(file);
            entry["fileHashes"] = std::move(hashes);
            // No records means the files were read but yielded no quests. That is kept apart from
            // a failure: the provider still enters the comparison and its revision is still
            // remembered.
            if (!records.empty()) {
                entry["status"] = "OK";
                entry["parsedQuestRecords"] = records.size();
                report("onl.p.ok", {{"n", records.size()}, {"title", p.title}});
                usable.push_back(p.id);
            } else {
                entry["status"] = "UNSUPPORTED_FORMAT";
                entry["parsedQuestRecords"] = 0;
                report("onl.p.unsupported", {{"title", p.title}});
                unsupported.push_back(p.id);
            }
            kept.emplace_back(p.id, std::move(records));
        } catch (const std::exception& e) {
            entry["error"] = describe_exception(e);
            report("onl.p.error", {{"error", entry["error"].get<std::string>()}});
            failed.push_back(p.id);
            errors.push_back(p.id + ": " + entry["error"].get<std::string>());
        }
        // Reached after success and failure alike, so failed providers appear in the reports too.
        append_member(entries, p.id, std::move(entry));
    }

    const OrderedJson comparison = compare_providers_to_baseline(kept, baseline);
    // Frees the parsed records, which are not needed once the comparison exists.
    kept.clear();
    const auto now = options.now ? options.now() : stamps::now();
    // One timestamp serves both the candidate report and the manifest records.
    const std::string generated_at = stamps::iso_utc_micro(now);

    fs::create_directories(folders.reports_dir);
    const fs::path candidate_path = folders.reports_dir / CANDIDATE_FILE;
    {
        OrderedJson candidate = OrderedJson::object();
        candidate["kind"] = CANDIDATE_KIND;
        candidate["generatedAt"] = generated_at;
        candidate["baseline"] = {{"path", baseline_path.string()},
                                 {"records", baseline.size()},
                                 {"sha256", sha256_file_hex(baseline_path)}};
        // Copied, not moved, because the manifest update and the status result still need the
        // entries. The enclosing block frees the copy before they are built.
        candidate["providers"] = entries;
        candidate["comparison"] = comparison;
        candidate["policy"] = CANDIDATE_POLICY;
        write_report(candidate_path, candidate, true);
    }

    for (const auto& [id, entry] : entries.items()) {
        // A failed provider keeps its old manifest record, so the next check compares with the
        // last revision that was read successfully. Records of providers no longer in the registry
        // also stay.
        if (!entry["error"].is_null() || !entry.contains("sha")) continue;
        OrderedJson record = {{"sha", entry["sha"]}, {"date", entry["upstreamDate"]}, {"checkedAt", generated_at}};
        manifest[id] = std::move(record);
    }
    write_report(manifest_file, manifest, false);

    std::int64_t new_total = 0, changed_total = 0;
    for (const auto& [id, c] : comparison.items()) {
        // Sums over providers, not distinct quests: a quest that two providers both report as new
        // adds two.
        new_total += c["newToBaseline"].get<std::int64_t>();
        changed_total += c["changedQuests"].get<std::int64_t>();
    }
    OrderedJson result = OrderedJson::object();
    result["succeededProviders"] = usable.size();
    result["usableProviders"] = usable.size();
    // Checked means fetched and read, with or without records. With 3 usable, 1 unsupported and 1
    // failed provider, this is 4 of a total of 5.
    result["checkedProviders"] = usable.size() + unsupported.size();
    result["unsupportedProviders"] = unsupported.size();
    result["failedProviders"] = failed.size();
    result["providerStatus"] = {{"usable", sorted_list(usable)},
                                {"unsupported", sorted_list(unsupported)},
                                {"failed", sorted_list(failed)}};
    result["totalProviders"] = providers.size();
    result["errors"] = std::move(errors);
    result["newToBaselineTotal"] = new_total;
    result["changedTotal"] = changed_total;
    result["candidatePath"] = candidate_path.string();
    result["baselineRecords"] = baseline.size();
    // The entries are moved out here, so nothing below may read them.
    result["providers"] = std::move(entries);
    result["comparison"] = comparison;
    write_report(folders.reports_dir / STATUS_FILE, result, true);

    // The closing text grows by one part for unsupported and one for failed providers, each only
    // when there are some; the full stop comes last.
    std::string done = tr.tr("onl.p.done", {{"usable", usable.size()}, {"total", providers.size()}});
    if (!unsupported.empty()) done += tr.tr("onl.p.done_unsupported", {{"n", unsupported.size()}});
    if (!failed.empty()) done += tr.tr("onl.p.done_failed", {{"n", failed.size()}});
    if (on_progress) on_progress(done + ".");
    return result;
}

}  // namespace helmdeck
