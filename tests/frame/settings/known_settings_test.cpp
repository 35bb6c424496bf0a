// The typed setting constants over a real settings file: their defaults,
// how a value of another type reads, and where a write lands.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"
#include "settings_paths.hpp"

using helmdeck::Json;
using helmdeck::Paths;
using helmdeck::Setting;
using helmdeck::Settings;
namespace setting = helmdeck::setting;

namespace {


Json saved_file(const Paths& p) { return Json::parse(helmdeck::read_file(p.settings_path)); }

// A value of the setting's type other than its default.
template <class T>
T other_than(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return !value;
    } else if constexpr (std::is_same_v<T, Json>) {
        return Json::array({"changed", value});
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value + "-changed";
    } else {
        return value ? std::optional<std::string>() : std::optional<std::string>("changed");
    }
}

template <class T>
struct ReadCase {
    const Setting<T>& setting;
    Json stored;
    T reads_as;
};

// Each case alone in a settings file; the setting reads as the case says.
template <class T>
void expect_reads(const ScratchDir& dir, const Paths& p, const std::vector<ReadCase<T>>& cases) {
    for (const ReadCase<T>& c : cases) {
        const std::string key(c.setting.key());
        dir.write("ws/state/helmdeck_settings.json", Json{{key, c.stored}}.dump());
        const Settings s(p);
        EXPECT_EQ(s.get(c.setting), c.reads_as) << key << " = " << c.stored.dump();
        EXPECT_EQ(s.stored(key), c.stored) << key << ": the reader keeps what it finds";
    }
}

}  // namespace

TEST(KnownSettings, EveryDefaultRoundTripsThroughAFreshFile) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    {
        Settings fresh(p);
        fresh.save();
    }
    const Json saved = saved_file(p);
    const Settings again(p);
    std::set<std::string> keys;
    helmdeck::visit_settings([&](const auto& s) {
        const std::string key(s.key());
        EXPECT_TRUE(keys.insert(key).second) << key << " is named twice";
        ASSERT_TRUE(saved.contains(key)) << key;
        EXPECT_EQ(saved[key], s.to_json(s.default_value(p))) << key;
        EXPECT_EQ(again.get(s), s.default_value(p)) << key;
    });
    EXPECT_EQ(keys.size(), saved.size()) << "the file holds the settings and nothing else";
}

TEST(KnownSettings, AValueOfAnotherTypeReadsAsTheReaderTolerates) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    // A text: anything else reads as the default.
    expect_reads<std::string>(dir, p, {
        {setting::language, 42, "en"},
        {setting::language, nullptr, "en"},
        {setting::language, Json::array({"de"}), "en"},
        {setting::rev_filter_preset, false, "all"},
        {setting::language, "", ""},
        {setting::rev_filter_preset, "mine", "mine"},
    });
    // A text or none: anything but a text reads as none, whatever the default.
    expect_reads<std::optional<std::string>>(dir, p, {
        {setting::wow_dir, 7, std::nullopt},
        {setting::active_profile_id, Json::object(), std::nullopt},
        {setting::nav_selection, nullptr, std::nullopt},
        {setting::wow_cache_path, true, std::nullopt},
        {setting::window_geometry, "", std::string()},
        {setting::wow_dir, "C:/Hry", std::string("C:/Hry")},
    });
    // A flag: anything but a boolean reads as the default, or as its
    // truthiness where the flag is read so.
    expect_reads<bool>(dir, p, {
        {setting::datasync_allow_unsigned, "true", false},
        {setting::datasync_allow_dev_key, 1, false},
        {setting::community_optin, "yes", false},
        {setting::datasync_allow_unsigned, true, true},
        {setting::easy_mode, nullptr, false},
        {setting::easy_mode, 0, false},
        {setting::easy_mode, "", false},
        {setting::easy_mode, "no", true},
        {setting::discovery_autoscan, Json::array(), false},
        {setting::discovery_autoscan, 2, true},
        {setting::easy_mode, false, false},
    });
    // Any JSON: as stored.
    expect_reads<Json>(dir, p, {
        {setting::font_scale, "large", "large"},
        {setting::datasync_trusted_hosts, Json::array({"a.example"}), Json::array({"a.example"})},
    });
}

TEST(KnownSettings, AWriteLandsUnderItsKeyAndNowhereElse) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    helmdeck::visit_settings([&](const auto& written) {
        const std::string key(written.key());
        const auto value = other_than(written.default_value(p));
        {
            Settings s(p);
            s.set(written, value);
            s.save();
        }
        const Json saved = saved_file(p);
        const Settings again(p);
        EXPECT_EQ(saved[key], written.to_json(value)) << key;
        EXPECT_EQ(again.get(written), value) << key;
        helmdeck::visit_settings([&](const auto& other) {
            if (other.key() == written.key()) return;
            EXPECT_EQ(again.get(other), other.default_value(p)) << key << " changed " << other.key();
        });
        std::filesystem::remove(p.settings_path);
    });
}
