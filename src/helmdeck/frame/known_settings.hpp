#pragma once
// The program's 24 settings, each one constant with its key, type and
// default; `visit_settings` walks them in the order of the settings file.
// Texts that may be empty or unset read as a text or none; the call sites
// decide what none means to them.

#include <optional>
#include <string>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/setting.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using TextSetting = Setting<std::string>;
using TextOrNoneSetting = Setting<std::optional<std::string>>;
using FlagSetting = Setting<bool>;
using JsonSetting = Setting<Json>;

namespace setting {

inline std::optional<std::string> default_wow_cache_of(const Paths& p) { return p.default_wow_cache; }
inline std::optional<std::string> default_wl_db_of(const Paths& p) { return p.default_wl_db.string(); }
inline std::optional<std::string> default_snapshot_of(const Paths& p) { return p.default_snapshot.string(); }
inline std::optional<std::string> default_output_of(const Paths& p) { return p.default_output.string(); }

// The quest cache file the scan reads.
inline const TextOrNoneSetting wow_cache_path{"wow_cache_path", &default_wow_cache_of};
// The addon's quest database (migrated when it points into an earlier installation).
inline const TextOrNoneSetting wl_db_path{"wl_db_path", &default_wl_db_of};
inline const TextOrNoneSetting snapshot_path{"snapshot_path", &default_snapshot_of};
// The scan's difference report.
inline const TextOrNoneSetting output_path{"output_path", &default_output_of};
inline const TextOrNoneSetting last_online_update{"last_online_update", std::nullopt};
// "WxH" or "WxH+X+Y"; anything else gives the default size.
inline const TextOrNoneSetting window_geometry{"window_geometry", std::nullopt};
// The page shown last in advanced mode.
inline const TextOrNoneSetting nav_selection{"nav_selection", "overview"};
inline const FlagSetting easy_mode{"easy_mode", true, FlagReading::truthy};
// A number; its readers tolerate an empty text and mark other values as no choice.
inline const JsonSetting font_scale{"font_scale", Json(1.18)};
inline const TextSetting language{"language", "en"};
inline const TextOrNoneSetting wow_addons_path{"wow_addons_path", std::nullopt};
inline const TextOrNoneSetting wow_dir{"wow_dir", std::nullopt};
inline const TextOrNoneSetting active_profile_id{"active_profile_id", std::nullopt};
inline const TextOrNoneSetting active_route_id{"active_route_id", std::nullopt};
inline const TextOrNoneSetting datasync_manifest_url{"datasync_manifest_url", std::nullopt};
// A text of hosts or a list of them (see extra_hosts_setting).
inline const JsonSetting datasync_trusted_hosts{"datasync_trusted_hosts", Json("")};
// The signature permissions count only when they hold JSON true.
inline const FlagSetting datasync_allow_unsigned{"datasync_allow_unsigned", false};
inline const TextOrNoneSetting datasync_feed_dir{"datasync_feed_dir", std::nullopt};
inline const FlagSetting datasync_allow_dev_key{"datasync_allow_dev_key", false};
inline const FlagSetting discovery_autoscan{"discovery_autoscan", true, FlagReading::truthy};
inline const FlagSetting community_optin{"community_optin", false};
inline const TextOrNoneSetting last_remote_refresh{"last_remote_refresh", std::nullopt};
inline const TextSetting rev_filter_preset{"rev_filter_preset", "all"};
inline const TextOrNoneSetting wl_db_migrated_from{"wl_db_migrated_from", std::nullopt};

}  // namespace setting

// Calls `visit` with every setting, in the order of the settings file.
template <class Visit>
void visit_settings(Visit&& visit) {
    using namespace setting;
    visit(wow_cache_path);
    visit(wl_db_path);
    visit(snapshot_path);
    visit(output_path);
    visit(last_online_update);
    visit(window_geometry);
    visit(nav_selection);
    visit(easy_mode);
    visit(font_scale);
    visit(language);
    visit(wow_addons_path);
    visit(wow_dir);
    visit(active_profile_id);
    visit(active_route_id);
    visit(datasync_manifest_url);
    visit(datasync_trusted_hosts);
    visit(datasync_allow_unsigned);
    visit(datasync_feed_dir);
    visit(datasync_allow_dev_key);
    visit(discovery_autoscan);
    visit(community_optin);
    visit(last_remote_refresh);
    visit(rev_filter_preset);
    visit(wl_db_migrated_from);
}

// Calls `visit` with the settings taken over from the older settings file,
// in takeover order.
template <class Visit>
void visit_taken_over_settings(Visit&& visit) {
    using namespace setting;
    visit(wow_cache_path);
    visit(wl_db_path);
    visit(snapshot_path);
    visit(output_path);
    visit(last_online_update);
}

}  // namespace helmdeck
