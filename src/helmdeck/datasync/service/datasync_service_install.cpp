// The update service beyond the check: its status, the journal's record of
// each check, the plan, and the consented install, rollback and local pack.

#include <memory>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/datasync/pack/local_release.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/export/game_client_checks.hpp"
#include "helmdeck/platform/process_table.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t STATUS_HISTORY = 20;

// Reads a version without throwing: anything that is no text, null included, becomes an empty
// text.
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

std::string joined(const std::vector<std::string>& codes, const char* separator) {
    std::string out;
    for (const auto& code : codes) {
        if (!out.empty()) out += separator;
        out += code;
    }
    return out;
}

// The game-running check over the platform's process list (read from
// /proc here: no outside listing program, so it stays quick).
bool platform_wow_running() {
    const ProcfsProcessTable table;
    return wow_is_running(process_list_source(table));
}

// A folder that does not exist is no error for remove_all, so a first build passes; other failures
// are raised with the path.
void remove_tree(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) throw IoError("cannot remove " + folder.string() + ": " + ec.message());
}

}  // namespace

stamps::TimePoint DataSyncService::now() const { return options_.clock ? options_.clock() : stamps::now(); }

// A supplied detection has the last word: when it finds nothing, the settings are not tried.
// Otherwise a missing or empty setting goes into the hints as an empty text.
std::optional<fs::path> DataSyncService::addons_dir() const {
    if (options_.detect_addons) return options_.detect_addons();
    AddonsFolderHints hints;
    hints.wow_addons_path = nonempty_text(setting::wow_addons_path).value_or("");
    hints.wow_dir = nonempty_text(setting::wow_dir).value_or("");
    return detect_addons_dir(hints);
}

std::optional<Json> DataSyncService::installed_release() const {
    if (options_.installed_release) return options_.installed_release();
    return read_release_copy(options_.installed_copy);
}

// Only the journal part is read under the mutex, so its members belong to one state. Folder
// detection and the process list come after its release and do not hold up a worker that needs the
// journal.
OrderedJson DataSyncService::status() const {
    OrderedJson out;
    {
        const std::lock_guard lock(mutex_);
        const OrderedJson& journal = state_.data();
        for (const char* key : {"installed", "backup", "lastCheckUtc", "lastCheckResult"}) out[key] = journal.at(key);
        const OrderedJson& history = journal.at("history");
        // The size test comes first because the sizes are unsigned. With 25 events skip is 5 and
        // those at positions 5 to 24 are copied; with 20 or fewer nothing is skipped.
        const std::size_t skip = history.size() > STATUS_HISTORY ? history.size() - STATUS_HISTORY : 0;
        out["history"] = OrderedJson(history.begin() + static_cast<std::ptrdiff_t>(skip), history.end());
    }
    const auto addons = addons_dir();
    out["addonsDir"] = addons ? OrderedJson(addons->string()) : OrderedJson(nullptr);
    out["wowRunning"] = options_.wow_running ? options_.wow_running() : platform_wow_running();
    out["manifestUrl"] = manifest_url();
    const auto folder = feed_dir();
    out["feedDir"] = folder ? OrderedJson(folder->string()) : OrderedJson(nullptr);
    out["updateSource"] = update_source();
    out["bridgeVersion"] = BRIDGE_VERSION;
    return out;
}

OrderedJson DataSyncService::journal() const {
    const std::lock_guard lock(mutex_);
    return state_.data();
}

std::optional<UpdatePlan> DataSyncService::last_plan() const {
    const std::lock_guard lock(mutex_);
    return plan_;
}

// Hashes under the mutex, since the plan is read in place and could otherwise be replaced
// meanwhile. Records that are missing or no array count as 0.
std::optional<DataSyncService::PlanReleaseFacts> DataSyncService::last_plan_release() const {
    const std::lock_guard lock(mutex_);
    if (!plan_) return std::nullopt;
    const Json* records = present_member(plan_->release, "records");
    return PlanReleaseFacts{records && records->is_array() ? records->size() : 0, content_sha256(plan_->release)};
}

// Sets both members before saving, so they stay in memory when the save throws. A failed check
// with ERR_A and ERR_B is stored as "ERR_A; ERR_B".
void DataSyncService::record_check(const UpdateCheckResult& result) {
    const std::lock_guard lock(mutex_);
    OrderedJson& journal = state_.data();
    journal["lastCheckUtc"] = stamps::iso_utc(now());
    journal["lastCheckResult"] = result.ok ? std::string("ok") : joined(result.errors, "; ");
    state_.save();
}

// An empty path counts as not given and falls back to detection. Callers run this before
// save_consent, so a missing folder leaves no consent in the journal.
fs::path DataSyncService::require_addons(const std::optional<fs::path>& addons) const {
    if (addons && !addons->empty()) return *addons;
    if (auto detected = addons_dir()) return *detected;
    throw UpdateError("ERR_NO_ADDONS_DIR");
}

void DataSyncService::save_consent(std::string_view action, const std::optional<std::string>& version,
                                   const std::string& by) {
    const std::lock_guard lock(mutex_);
    state_.consent(action, version, by, now());
    // Saved before anything changes: a failure here stops the operation
    // with the game folder untouched (the consent stays in memory).
    state_.save();
}

PackSwapOptions DataSyncService::swap_options() const {
    PackSwapOptions swap;
    swap.wow_running = options_.wow_running ? options_.wow_running : std::function<bool()>(platform_wow_running);
    swap.installed_copy = options_.installed_copy;
    swap.backup_copy = options_.backup_copy;
    swap.ops = options_.file_ops;
    swap.now = now();
    return swap;
}

// The deduced return type requires this definition to stand above its callers. The operation works
// on a copy without the mutex, which lets status() answer during long copying. keep() then
// replaces the whole journal, so an entry made in state_ meanwhile would be lost: other journal
// writers must not overlap with it.
template <class Operation>
auto DataSyncService::on_journal(Operation&& operation) {
    DataSyncState working = [&] {
        const std::lock_guard lock(mutex_);
        return state_;
    }();
    const auto keep = [&] {
        const std::lock_guard lock(mutex_);
        state_ = working;
    };
    try {
        auto result = operation(working);
        keep();
        return result;
    } catch (...) {
        // The journal in memory follows the folder even when its save failed.
        keep();
        throw;
    }
}

// Plan and folder are settled first, then the consent is saved, then the tree is built and swapped
// in. The plan is dropped only after on_journal returns, so an exception before that leaves it for
// another try.
PackInstallResult DataSyncService::install(const std::optional<fs::path>& addons, const std::string& by) {
    std::optional<UpdatePlan> plan = last_plan();
    if (!plan || plan->provenance != PROVENANCE_PUBLISHED) throw UpdateError("ERR_NO_PLAN");
    const fs::path folder = require_addons(addons);
    save_consent("install", text_of(plan->check.db_version), by);

    const fs::path build = plan->stage_dir / "_addon_build";
    // Clears what an earlier attempt left, so no stale file gets into the installed tree.
    remove_tree(build);
    write_tree(build_tree(plan->release, paths_.app_version, PROVENANCE_PUBLISHED), build);
    const PackSwapOptions swap = swap_options();
    PackInstallResult result = on_journal([&](DataSyncState& state) {
        return install_tree(build, folder, state, plan->release, PROVENANCE_PUBLISHED, swap);
    });
    const std::lock_guard lock(mutex_);
    plan_.reset();
    return result;
}

PackRollbackResult DataSyncService::rollback(const std::optional<fs::path>& addons, const std::string& by) {
    const fs::path folder = require_addons(addons);
    // The inner block ends the lock before save_consent, which takes the same non-recursive mutex.
    // Without a backup object holding a text dbVersion, the consent is journaled with no version.
    std::optional<std::string> version;
    {
        const std::lock_guard lock(mutex_);
        const OrderedJson& backup = state_.data().at("backup");
        if (backup.is_object()) {
            const auto it = backup.find("dbVersion");
            if (it != backup.end() && it->is_string()) version = it->get<std::string>();
        }
    }
    save_consent("rollback", version, by);
    const PackSwapOptions swap = swap_options();
    // The qualifier is needed: inside the class, plain rollback would name this member function.
    return on_journal([&](DataSyncState& state) { return helmdeck::rollback(folder, state, swap); });
}

// The plan is replaced only once the pack is written, so a failed build or write keeps the
// previous one. A published plan is displaced too, after which install() refuses with ERR_NO_PLAN
// until a check sets a new one.
LocalPackExport DataSyncService::export_local_pack(const CorrectionStore& store) {
    LocalPackExport out;
    out.release = release_from_corrections(store, std::nullopt, now());
    out.records = out.release["records"].size();
    out.stage_dir = options_.stage_root / ("local-" + out.release["dbVersion"].get<std::string>());
    write_tree(build_tree(out.release, paths_.app_version, PROVENANCE_LOCAL), out.stage_dir);
    UpdatePlan plan;
    plan.provenance = PROVENANCE_LOCAL;
    plan.stage_dir = out.stage_dir;
    plan.release = out.release;
    const std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
    return out;
}

PackInstallResult DataSyncService::install_local_pack(const std::optional<fs::path>& addons, const std::string& by) {
    std::optional<UpdatePlan> plan = last_plan();
    if (!plan || plan->provenance != PROVENANCE_LOCAL) throw UpdateError("ERR_NO_PLAN");
    const fs::path folder = require_addons(addons);
    save_consent("install-local", text_of(plan->release.value("dbVersion", Json())), by);
    const PackSwapOptions swap = swap_options();
    PackInstallResult result = on_journal([&](DataSyncState& state) {
        // The staged folder already is the finished tree, so unlike install() nothing is built
        // here.
        return install_tree(plan->stage_dir, folder, state, plan->release, PROVENANCE_LOCAL, swap);
    });
    const std::lock_guard lock(mutex_);
    plan_.reset();
    return result;
}

}  // namespace helmdeck
