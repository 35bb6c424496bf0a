#pragma once
// The discovery journal "discovery_state.json" in the workspace's "state"
// folder: one entry per candidate pass (local scan) and per provider
// download (remote refresh), at most 60 of both kinds together, and the
// time of the last local scan, which throttles the automatic scan at
// start-up to one per 20 hours. A missing, damaged or foreign file reads as
// a new journal; the next recording replaces it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr double DEFAULT_INTERVAL_HOURS = 20.0;
inline constexpr std::size_t MAX_DISCOVERY_ENTRIES = 60;
inline constexpr const char* DISCOVERY_STATE_KIND = "WAYLOFT_DISCOVERY_STATE";
inline constexpr const char* DISCOVERY_STATE_FILE = "discovery_state.json";

// The journal's file in a workspace's "state" folder.
std::filesystem::path discovery_state_path(const std::filesystem::path& state_dir);

class DiscoveryState {
public:
    // Loads the file at once.
    explicit DiscoveryState(std::filesystem::path path);

    // Reads the file again; the five known keys that the file has replace
    // their defaults, every other key is dropped.
    void load();
    // Writes the whole journal (indent 2, non-ASCII kept) through the
    // sibling "discovery_state.tmp" and a rename. Throws IoError.
    void save() const;

    const std::filesystem::path& path() const { return path_; }

    // kind, schemaVersion, lastLocalScanUtc, lastRemoteRefreshUtc, scans.
    OrderedJson data;

private:
    std::filesystem::path path_;
};

// The journal's defaults: no scan, no refresh, no entries.
OrderedJson empty_discovery_data();

// True when the last local scan is absent, not a readable time, or at least
// `min_hours` old. A trailing "Z" reads as "+00:00"; a time without offset
// is taken as UTC.
bool scan_due(const OrderedJson& data, stamps::TimePoint now = stamps::now(),
              double min_hours = DEFAULT_INTERVAL_HOURS);

// Appends a scan entry built from a pass's summary, moves the throttle,
// saves and returns the entry.
OrderedJson record_scan(DiscoveryState& state, const OrderedJson& summary, const std::string& trigger = "manual",
                        stamps::TimePoint now = stamps::now());

// Appends a "remote_refresh" entry carrying `summary` (an empty object when
// none), sets lastRemoteRefreshUtc, saves and returns the entry. The
// throttle is left as it is.
OrderedJson note_remote_refresh(DiscoveryState& state, const std::optional<OrderedJson>& summary = std::nullopt,
                                stamps::TimePoint now = stamps::now());

// {lastLocalScanUtc, lastRemoteRefreshUtc, scanCount, due}.
OrderedJson offline_state(const OrderedJson& data, stamps::TimePoint now = stamps::now());

}  // namespace helmdeck
