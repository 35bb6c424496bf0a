// The page-building self-check as a whole program on a generated demo world
// (offscreen, throwaway workspaces with the start-up scan off): every page
// in both modes with a picture each, every scenario with its log lines and
// the files it must leave as it found them, and the runs that fail or skip.

#include <algorithm>
#include <array>
#include <set>
#include <sstream>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/qt_app.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

namespace fs = std::filesystem;

// A demo world of its own: repository, game folder and a workspace whose
// settings keep the start-up scan off.
struct SelftestWorld {
    // Declared before demo, whose path is built from it, and it keeps the generated files until
    // the world is destroyed.
    ScratchDir dir;
    fs::path demo = dir / "demo";

    SelftestWorld() {
        testing_qt::app();  // the picture formats
        const ProcessResult gen = run_program("fixturegen", {"demo", demo.string()});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        // The generated settings file is read, changed in one key and written back, so the demo's
        // other settings stay as they are. With the start-up scan on, a background operation could
        // run in the middle of the self-check.
        const fs::path settings = workspace() / "state" / "helmdeck_settings.json";
        Json stored = Json::parse(read_file(settings));
        stored[setting::discovery_autoscan.key()] = false;
        write_file_atomic(settings, stored.dump());
    }
    fs::path workspace() const { return demo / "workspace"; }
    fs::path logs() const { return workspace() / "logs"; }

    // Runs the real program as a separate process, with its workspace, repository and game cache
    // all pointed into this world by environment variables. The offscreen platform lets it draw
    // without a display.
    ProcessResult run(std::vector<std::string> switches, bool isolated = false) const {
        ProcessRequest request;
        request.program = bin_program("helmdeck");
        request.args = {"--selftest-gui"};
        request.args.insert(request.args.end(), switches.begin(), switches.end());
        request.env_set = {{"HELMDECK_WORKSPACE", workspace().string()},
                           {"WAYLOFT_REPO", (demo / "repo").string()},
                           {"WAYLOFT_WOW_CACHE", (demo / "game/Cache/WDB/enUS/questcache.wdb").string()},
                           {"QT_QPA_PLATFORM", "offscreen"}};
        // When the flag is not wanted it is removed explicitly, because the child would otherwise
        // inherit it from the environment the tests run in and the skip case would not skip.
        if (isolated) request.env_set["WAYLOFT_SELFTEST_ISOLATED"] = "1";
        else request.env_unset = {"WAYLOFT_SELFTEST_ISOLATED"};
        // A run that hangs is ended after this time and reported through timed_out, which the
        // tests check before anything else.
        request.timeout = std::chrono::seconds(240);
        SystemProcessRunner runner;
        return runner.run(request);
    }
    // Splits the log left by the last run into lines without their line ends. A final newline adds
    // no empty entry, so lines.back() is the RESULT line.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(logs() / "selftest_gui.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The comma goes before every id except the first, so two pages give "a,b" with none left over at
// the end.
std::string all_page_ids() {
    std::string ids;
    for (std::string_view id : PAGE_IDS) ids += (ids.empty() ? "" : ",") + std::string(id);
    return ids;
}

// rfind with position 0 can match only at the start of the text, so it does not search the rest.
bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, std::string_view prefix) {
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const std::string& l) { return starts_with(l, prefix); });
    return out;
}

// Looks at every third pixel in both directions, which is enough to tell a drawn page from an
// empty one. The image must not be null, as its first pixel is read without a check; callers test
// that first.
bool one_colour(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// Whether the picture holds pixels of this colour (a marker's outline).
bool shows_colour(const QImage& image, const char* name) {
    const QColor want(name);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added and must stay below 24, which allows for
            // slight blending. For #35e04a, or 53, 224, 74, a pixel of 60, 220, 70 is 7+4+4=15
            // away and matches. A grey pixel can never match: its channels are equal, so it is at
            // least 224-53=171 away.
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <
                24)
                return true;
        }
    return false;
}

// Grey zone artwork (no marker colour in it) where the world map finds it.
void write_grey_artwork(const fs::path& folder, std::int64_t map_id) {
    QImage art(1002, 668, QImage::Format_RGB32);
    // Seeded with the map id, so each map gets the same noise on every run.
    QRandomGenerator noise(static_cast<quint32>(map_id));
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x) {
            // bounded(120) gives 0 to 119, so the grey lies between 40 and 159. Equal channels
            // keep the artwork far from every marker colour, and the noise keeps it from being one
            // flat area.
            const int v = 40 + static_cast<int>(noise.bounded(120));
            art.setPixel(x, y, qRgb(v, v, v));
        }
    fs::create_directories(folder);
    ASSERT_TRUE(art.save(QString::fromStdString((folder / (std::to_string(map_id) + ".jpg")).string()), "JPG", 95));
}

TEST(SelftestGui, EveryPageInBothModesWithAPictureEach) {
    for (const char* mode : {"--selftest-simple", "--selftest-advanced"}) {
        // A new world for each mode, so the second run cannot pass on files or logs left by the
        // first.
        SelftestWorld world;
        // The fixed geometry makes the picture size predictable: each one must be exactly 1280 by
        // 800.
        const ProcessResult r = world.run({"--selftest-geometry=1280x800", "--selftest-shot=" + all_page_ids(), mode});
        ASSERT_FALSE(r.timed_out) << mode;
        EXPECT_EQ(r.exit_code, 0) << mode << "\n" << r.out << r.err;
        const std::vector<std::string> lines = world.log_lines();
        std::vector<std::string> want_pages;
        for (std::string_view id : PAGE_IDS) want_pages.push_back("PAGE " + std::string(id) + ": OK");
        // Compared as whole lists, so a page that is missing, repeated, failed or out of the
        // registry's order breaks the test.
        EXPECT_EQ(lines_starting(lines, "PAGE "), want_pages) << mode;
        const auto map = lines_starting(lines, "MAP ");
        ASSERT_EQ(map.size(), 1u) << mode;
        EXPECT_TRUE(starts_with(map[0], "MAP zones_combo_values=")) << map[0];
        // The line must be there with a value other than -1.
        EXPECT_NE(map[0], "MAP zones_combo_values=-1");
        EXPECT_EQ(lines_starting(lines, "HYDRATE candidates_file=").size(), 1u) << mode;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "RESULT PASS") << mode;
        EXPECT_EQ(lines_starting(lines, "SHOT ").size(), PAGE_IDS.size()) << mode;
        for (std::string_view id : PAGE_IDS) {
            // A missing or unreadable file gives a null image, so the check below also covers
            // pictures that were never written.
            const QImage shot(
                QString::fromStdString((world.logs() / ("selftest_" + std::string(id) + ".png")).string()));
            ASSERT_FALSE(shot.isNull()) << mode << " " << id;
            EXPECT_EQ(shot.size(), QSize(1280, 800)) << mode << " " << id;
            EXPECT_FALSE(one_colour(shot)) << mode << " " << id;
        }
        // The mode switch is not saved; the settings file is as the run found it.
        const Json stored = Json::parse(read_file(world.workspace() / "state" / "helmdeck_settings.json"));
        // The run switches the mode by argument, so the key must not appear in the file
        // afterwards.
        EXPECT_FALSE(stored.contains(setting::easy_mode.key())) << mode;
    }
}

TEST(SelftestGui, EveryScenarioPassesAndTheEarlierSyncFileComesBack) {
    SelftestWorld world;
    std::error_code ec;
    // The provider files are put in the workspace's online cache before the run. The error code
    // form reports a failed copy as a test failure with its message and throws no exception.
    fs::copy(world.demo / "provider_seed", world.workspace() / "online_cache", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    const fs::path art = world.workspace() / "tasks/08_CUSTOM_PROFILE_ROUTE_BUILDER/map_assets";
    // Artwork is written for just the two zones whose map pictures are checked for marker colours
    // below.
    write_grey_artwork(art, 1440);
    write_grey_artwork(art, 947);
    const fs::path sync_file = world.workspace() / "staging" / "quest_location_sync.json";
    // The sync scenario writes its own proposals to this file. The earlier content is made
    // recognisable and its hash is taken before the run, so that the comparison at the end shows
    // whether it was put back byte for byte.
    write_file_atomic(sync_file, R"({"kind": "an earlier sync the player keeps"})");
    const std::string before = sha256_file_hex(sync_file);

    const ProcessResult r =
        world.run({"--selftest-mapzone=1440,947", "--selftest-wh=994", "--selftest-whloc", "--selftest-route",
                   "--selftest-sync", "--selftest-verify99", "--selftest-playable"},
                  true);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> lines = world.log_lines();
    const std::string all = read_file(world.logs() / "selftest_gui.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "RESULT PASS") << all;

    // Each scenario's lines, in the order of the steps.
    const std::vector<std::string> prefixes = {
        "MAPSHOT 1440 '",
        "MAPSHOT 947 '",
        "WHSHOT qid=994 supported=",
        "WHAPPLY pickup_name=\"Ruga Ragetotem\" entity=NPC:3412",
        "WHLOC switch_endpins=1 startleak=0",
        "WHLOC cap=1440@0.5,0.4",
        "WHLOC tabs=3 markers=",
        "WHLOC pickup=1440@",
        "ROUTE: routes=1 quests=[",
        "HYDRATE candidates_file=",
        "SYNC: proposals=ok persisted=yes pickup=PROPOSED turnin=PROPOSED trust=ok row_wow=",
        "VERIFY99: status=",
        "PLAYABLE: quests="};
    // The position is never reset, so each prefix must be found at or after the line of the one
    // before it; other lines may lie between. Once a prefix is missing the position stays at the
    // end, so every later one fails too, and the first message names the real gap.
    std::size_t at = 0;
    for (const std::string& prefix : prefixes) {
        while (at < lines.size() && !starts_with(lines[at], prefix)) ++at;
        EXPECT_LT(at, lines.size()) << "no line '" << prefix << "' in its place\n" << all;
    }
    const auto verify = lines_starting(lines, "VERIFY99: ");
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_NE(verify[0].find(" gates=ok "), std::string::npos) << verify[0];
    EXPECT_NE(verify[0].find(" persisted=yes"), std::string::npos) << verify[0];
    const auto playable = lines_starting(lines, "PLAYABLE: ");
    ASSERT_EQ(playable.size(), 1u);
    EXPECT_NE(playable[0].find(" bad=0 "), std::string::npos) << playable[0];
    EXPECT_NE(playable[0].find(" persisted=yes report=yes"), std::string::npos) << playable[0];
    // A run over no quests would also have bad=0, so an empty check is ruled out separately.
    EXPECT_EQ(playable[0].find("PLAYABLE: quests=0 "), std::string::npos) << playable[0];
    // The location of the turn-in came from the ending NPC's map, the pickup's from the start NPC's.
    const auto final_points = lines_starting(lines, "WHLOC pickup=");
    ASSERT_EQ(final_points.size(), 1u);
    // The turn-in must lie on map 947 while the pickup and the first objective lie on 1440. One
    // map used for everything would fail here.
    EXPECT_NE(final_points[0].find(" turnin=947@"), std::string::npos) << final_points[0];
    EXPECT_NE(final_points[0].find(" obj0=1440@0.5,0.4"), std::string::npos) << final_points[0];

    for (const char* id : {"1440", "947"}) {
        const QImage shot(
            QString::fromStdString((world.logs() / ("selftest_map_" + std::string(id) + ".png")).string()));
        ASSERT_FALSE(shot.isNull()) << id;
        // The three sample markers in their kinds' outlines over grey artwork.
        for (const char* outline : {"#35e04a", "#ffd332", "#58c8ff"})
            EXPECT_TRUE(shows_colour(shot, outline)) << id << " " << outline;
    }
    for (const char* shot : {"selftest_whimport.png", "selftest_whloc.png", "selftest_route_flow.png"})
        EXPECT_FALSE(QImage(QString::fromStdString((world.logs() / shot).string())).isNull()) << shot;
    // Only the first 200 characters are printed on failure, enough to see whose content was left
    // in the file.
    EXPECT_EQ(sha256_file_hex(sync_file), before) << read_file(sync_file).substr(0, 200);
}

TEST(SelftestGui, RunsThatFailOrSkip) {
    const struct Case {
        // In the failing rows the bad value must be quoted in the message. A list such as
        // "1440,zz" fails as a whole, with only its wrong part named.
        std::vector<std::string> switches;
        int code;
        const char* line;    // the start of a line the log must hold
        const char* result;  // its last line
        bool pages;          // whether the pages were shown first
    } cases[] = {
        {{"--selftest-wh=abc"},
         1,
         "APP: FAIL ValueError: --selftest-wh needs a number, not 'abc'",
         "RESULT FAIL app",
         true},
        {{"--selftest-mapzone=1440,zz"},
         1,
         "APP: FAIL ValueError: --selftest-mapzone needs a number, not 'zz'",
         "RESULT FAIL app",
         true},
        {{"--selftest-geometry=wide"},
         1,
         "APP: FAIL ValueError: --selftest-geometry: not a window geometry: 'wide'",
         "RESULT FAIL app",
         false},
        {{"--selftest-route"}, 0, "ROUTE: SKIP (isolated state flag not set)", "RESULT PASS", true},
        // The last occurrence of a valued switch counts.
        {{"--selftest-mapzone=zz", "--selftest-mapzone=947"}, 0, "MAPSHOT 947 '", "RESULT PASS", true},
    };
    for (const Case& c : cases) {
        SelftestWorld world;
        // Run without the isolated flag, which is what makes the route row skip. That row still
        // exits with 0, so a skip counts as a pass.
        const ProcessResult r = world.run(c.switches);
        ASSERT_FALSE(r.timed_out) << c.switches[0];
        EXPECT_EQ(r.exit_code, c.code) << c.switches[0] << "\n" << r.out << r.err;
        const std::vector<std::string> lines = world.log_lines();
        EXPECT_FALSE(lines_starting(lines, c.line).empty()) << c.switches[0] << "\n" << r.out;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.result) << c.switches[0];
        // The geometry is read before any page is shown, so its failure leaves no PAGE lines at
        // all. The other bad values are found only after every page has been shown.
        EXPECT_EQ(lines_starting(lines, "PAGE ").size(), c.pages ? PAGE_IDS.size() : 0u) << c.switches[0];
    }
}

}  // namespace
}  // namespace helmdeck
