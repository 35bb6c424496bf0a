/*
 * Holds the journal as one JSON object in memory and writes the whole of it back after each
 * recording. Constructing a state loads the file over a set of defaults, so the members exist even
 * when nothing usable was read. Both recording functions follow the same path: build an entry,
 * copy its time into their own "last" field, append it to the shared capped list, save, and return
 * the entry. The due check and the offline view work on a passed JSON value and neither read nor
 * write the file.
 */
#include "helmdeck/discovery/journal/discovery_state.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <chrono>
#include <cmath>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

const char* const KNOWN_KEYS[] = {"kind", "schemaVersion", "lastLocalScanUtc", "lastRemoteRefreshUtc", "scans"};

// The summary's value of `key`, null when absent.
OrderedJson member_or_null(const OrderedJson& summary, const char* key) {
    // A summary that is no object gives null for every key, so the callers can build an entry from
    // it without a check of their own.
    if (!summary.is_object()) return nullptr;
    const auto it = summary.find(key);
    return it == summary.end() ? OrderedJson(nullptr) : *it;
}

// Keeps the newest 59 entries and appends the new one.
void append_entry(OrderedJson& data, const OrderedJson& entry) {
    // A "scans" value that is missing or no list counts as empty, so the append also works on a
    // journal whose file held something else there.
    OrderedJson scans = data.contains("scans") && data["scans"].is_array() ? data["scans"] : OrderedJson::array();
    OrderedJson kept = OrderedJson::array();
    const std::size_t keep = MAX_DISCOVERY_ENTRIES - 1;
    // With 60 stored entries start is 1 and the oldest one goes; with 75 it is 16, and 59 stay.
    // The comparison must come first, as the unsigned subtraction would wrap for a shorter list.
    const std::size_t start = scans.size() > keep ? scans.size() - keep : 0;
    for (std::size_t i = start; i < scans.size(); ++i) kept.push_back(scans[i]);
    kept.push_back(entry);
    data["scans"] = std::move(kept);
}

// A journal time: the known forms, "Z" as "+00:00", no offset as UTC.
std::optional<stamps::TimePoint> read_time(const std::string& text) {
    stamps::TimePoint t;
    if (stamps::parse_iso(text, t)) return t;
    // The search for an offset starts at the "T" because the date has hyphens of its own.
    // "2024-05-01T10:00:00" has no sign or "Z" after it and is tried again with "+00:00"; a text
    // with an offset that failed above is not retried.
    const auto tpos = text.find('T');
    if (tpos != std::string::npos && text.find_first_of("+-Zz", tpos) == std::string::npos &&
        stamps::parse_iso(text + "+00:00", t))
        return t;
    return std::nullopt;
}

}  // namespace

fs::path discovery_state_path(const fs::path& state_dir) { return state_dir / DISCOVERY_STATE_FILE; }

OrderedJson empty_discovery_data() {
    OrderedJson data = OrderedJson::object();
    data["kind"] = DISCOVERY_STATE_KIND;
    data["schemaVersion"] = 1;
    data["lastLocalScanUtc"] = nullptr;
    data["lastRemoteRefreshUtc"] = nullptr;
    data["scans"] = OrderedJson::array();
    return data;
}

DiscoveryState::DiscoveryState(fs::path path) : path_(std::move(path)) { load(); }

void DiscoveryState::load() {
    // The defaults go in first, so each early return below leaves a complete new journal, and a
    // reload drops what was in memory, including changes not yet saved.
    data = empty_discovery_data();
    const auto text = try_read_file(path_);
    if (!text) return;
    // The bounded read and the check of the kind come first, so text that fails either never
    // reaches the second parse.
    const auto parsed = read_json_bounded(*text);
    if (!parsed || !parsed->is_object()) return;
    const auto kind = parsed->find("kind");
    if (kind == parsed->end() || !kind->is_string() || kind->get<std::string>() != DISCOVERY_STATE_KIND) return;
    // Read once more in file order, so entries keep their keys' order.
    const OrderedJson file = parse_ordered_json_or_discarded(*text);
    if (file.is_discarded() || !file.is_object()) return;
    // Values are taken over without a check of their type. Code that uses them must test it, as
    // append_entry does for the list and scan_due for the time.
    for (const char* key : KNOWN_KEYS)
        if (file.contains(key)) data[key] = file[key];
}

void DiscoveryState::save() const { write_file_atomic(path_, pretty_json(data, 2)); }

bool scan_due(const OrderedJson& data, stamps::TimePoint now, double min_hours) {
    if (!data.is_object()) return true;
    const auto it = data.find("lastLocalScanUtc");
    // The default null is no string, so a new journal is due at once.
    if (it == data.end() || !it->is_string()) return true;
    const auto last = read_time(it->get<std::string>());
    if (!last) return true;
    // With 20 hours the limit is 72000 seconds: an age of 71999 is not due, 72000 is. A last scan
    // later than `now` gives a negative age, which is not due for a positive interval.
    const auto needed = std::chrono::duration<double>(min_hours * 3600.0);
    return std::chrono::duration<double>(now - *last) >= needed;
}

OrderedJson record_scan(DiscoveryState& state, const OrderedJson& summary, const std::string& trigger,
                        stamps::TimePoint now) {
    OrderedJson entry = OrderedJson::object();
    entry["utc"] = stamps::iso_utc(now);
    entry["trigger"] = trigger;
    entry["providersInstalled"] = member_or_null(summary, "providersInstalled");
    // A missing list or map is stored as an empty one, while the counts stay null, so an unknown
    // count remains distinct from 0.
    OrderedJson missing = member_or_null(summary, "providersMissing");
    entry["providersMissing"] = missing.is_null() ? OrderedJson::array() : missing;
    OrderedJson shas = member_or_null(summary, "sourceShas");
    entry["sourceShas"] = shas.is_null() ? OrderedJson::object() : shas;
    entry["baselineQuests"] = member_or_null(summary, "baselineQuests");
    entry["totalScanned"] = member_or_null(summary, "totalScanned");
    entry["totalNew"] = member_or_null(summary, "totalNewToBaseline");
    for (const char* key : {"accepted", "review", "blocked"}) entry[key] = member_or_null(summary, key);
    OrderedJson states = OrderedJson::object();
    // Rows without a text id are passed over, an id given twice keeps its later state, and a row
    // without a state is stored as null.
    const OrderedJson rows = member_or_null(summary, "providerStatus");
    if (rows.is_array())
        for (const auto& row : rows)
            if (row.is_object() && row.contains("id") && row["id"].is_string())
                states[row["id"].get<std::string>()] = row.contains("state") ? row["state"] : OrderedJson(nullptr);
    entry["providerStates"] = std::move(states);

    // Memory changes before the file does. When save throws, the new time and entry are still in
    // `state.data` and go out with the next save that succeeds.
    state.data["lastLocalScanUtc"] = entry["utc"];
    append_entry(state.data, entry);
    state.save();
    return entry;
}

OrderedJson note_remote_refresh(DiscoveryState& state, const std::optional<OrderedJson>& summary,
                                stamps::TimePoint now) {
    OrderedJson entry = OrderedJson::object();
    entry["utc"] = stamps::iso_utc(now);
    // Scan entries have no "kind" but a "trigger"; this field tells the two sorts apart in their
    // common list.
    entry["kind"] = "remote_refresh";
    entry["summary"] = summary && !summary->is_null() ? *summary : OrderedJson::object();
    state.data["lastRemoteRefreshUtc"] = entry["utc"];
    append_entry(state.data, entry);
    state.save();
    return entry;
}

OrderedJson offline_state(const OrderedJson& data, stamps::TimePoint now) {
    OrderedJson out = OrderedJson::object();
    const auto value = [&](const char* key) {
        return data.is_object() && data.contains(key) ? data[key] : OrderedJson(nullptr);
    };
    out["lastLocalScanUtc"] = value("lastLocalScanUtc");
    out["lastRemoteRefreshUtc"] = value("lastRemoteRefreshUtc");
    const OrderedJson scans = value("scans");
    // Counts scans and refreshes together, since both share the list.
    out["scanCount"] = scans.is_array() ? scans.size() : 0;
    out["due"] = scan_due(data, now);
    return out;
}

}  // namespace helmdeck
