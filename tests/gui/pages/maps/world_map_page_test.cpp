// The world map page on the demo world, driven as a player would: the first
// showing with and without artwork, zone filtering, quest search and choice
// with the markers of the effective endpoints, places on two maps, the
// kind boxes, the coverage report, the extraction button's states and a
// real extraction of the demo client started from the page.

#include <cmath>
#include <random>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/pages/maps/world_map_page.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Zone artwork as the lookup takes it (more than 40000 bytes): a parchment
// gradient with grain.
void write_artwork(const DemoWorld& world, long long map_id, int w = 1002, int h = 668) {
    std::mt19937 grain(static_cast<unsigned>(map_id));
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.at(x, y);
            const int g = static_cast<int>(grain() % 24);
            p[0] = static_cast<std::uint8_t>(150 + 60 * x / w + g);
            p[1] = static_cast<std::uint8_t>(120 + 50 * y / h + g);
            p[2] = static_cast<std::uint8_t>(70 + g);
            p[3] = 255;
        }
    write_file_atomic(world.map_dir() / (std::to_string(map_id) + ".jpg"), *encode_png(image));
}

// The first quest (by id) whose canonical sides are both located and pass `ok`.
std::optional<QuestId> find_quest(const GameDataSnapshot& data,
                                  const std::function<bool(const CanonicalEndpoint&, const CanonicalEndpoint&)>& ok) {
    for (const auto& [qid, pair] : data.endpoints)
        if (pair.pickup && pair.turnin && pair.pickup->has_coords() && pair.turnin->has_coords() && data.quest(qid) &&
            ok(*pair.pickup, *pair.turnin))
            return qid;
    return std::nullopt;
}

void choose_quest(WorldMapPage& page, QuestId qid) {
    page.search_entry()->setFocus();
    QTest::keyClicks(page.search_entry(), QString::number(qid));
    ASSERT_FALSE(page.quest_values().isEmpty());
    // The digits of an id bring that quest; it is written into the box, not chosen yet.
    int index = -1;
    for (int i = 0; i < page.quest_box()->count(); ++i)
        if (page.quest_box()->itemText(i).contains("(" + QString::number(qid) + ")")) index = i;
    ASSERT_GE(index, 0);
    page.quest_box()->setCurrentIndex(index);
    emit page.quest_box()->activated(index);
    QCoreApplication::processEvents();
}

TEST(WorldMapPage, WithoutArtworkShowsTheGuide) {
    testing_qt::app();
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        WorldMapPage& page = window.show<WorldMapPage>("map");
        const Translator& tr = window.hub->translator();
        ASSERT_FALSE(page.zones().empty());
        // Every zone offered, each marked, nothing hidden.
        EXPECT_EQ(page.zone_values().size(), static_cast<qsizetype>(page.zones().size())) << lang;
        for (const QString& value : page.zone_values()) EXPECT_TRUE(value.endsWith("\u26a0")) << ustr(value);
        EXPECT_FALSE(page.map_view()->has_artwork());
        EXPECT_EQ(page.map_view()->empty_text(), qtr(tr, "map.empty_guide"));
        EXPECT_EQ(page.source_line()->text(), qtr(tr, "map.src_none"));
        EXPECT_EQ(page.info_line()->text(), qtr(tr, "map.empty_guide_info"));
        testing_pages::save_picture(*window.root, "worldmap_no_artwork_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;

        // A zone without artwork still lists its quests; the viewer names the zone.
        page.zone_box()->setEditText(page.zone_values().front());
        page.zone_changed();
        EXPECT_FALSE(page.quest_list().empty());
        const std::string zone = page.zones().front().name;
        EXPECT_EQ(page.map_view()->empty_text(), qtr(tr, "map.missing", {{"zone", zone}}));
        EXPECT_EQ(page.source_line()->text(), qtr(tr, "map.src_none_zone", {{"zone", zone}}));
    }
}

TEST(WorldMapPage, FirstShowingPrefersZone1412AndTheZoneBoxFilters) {
    testing_qt::app();
    DemoWorld world;
    write_artwork(world, 1401);  // sorts first by name
    write_artwork(world, 1412);
    Window window(world.paths, "en");
    WorldMapPage& page = window.show<WorldMapPage>("map");
    EXPECT_EQ(page.map_view()->map_id(), 1412);
    EXPECT_TRUE(page.map_view()->has_artwork());
    EXPECT_EQ(page.zone_box()->currentText(), QString::fromStdString(page.zone_name(1412)));
    EXPECT_TRUE(page.source_line()->text().startsWith("Artwork: adapted Classic"));
    EXPECT_FALSE(page.quest_list().empty());

    // Two supported zones offered, sorted by name, and the count of the hidden ones.
    const QStringList values = page.zone_values();
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0], QString::fromStdString(page.zone_name(1401)));
    EXPECT_EQ(values[1], QString::fromStdString(page.zone_name(1412)));
    EXPECT_EQ(values[2], QString("+%1 hidden zones").arg(page.zones().size() - 2));
    // Choosing the count does nothing.
    page.zone_box()->setEditText(values[2]);
    page.zone_changed();
    EXPECT_EQ(page.map_view()->map_id(), 1412);

    // Typing the id narrows the values to that zone.
    page.zone_box()->setEditText({});
    page.zone_box()->lineEdit()->setFocus();
    QTest::keyClicks(page.zone_box()->lineEdit(), "1401");
    EXPECT_EQ(page.zone_values(), QStringList{QString::fromStdString(page.zone_name(1401))});
    // Return on a text that is no zone's label or name does nothing;
    // choosing the offered value shows that zone.
    QTest::keyClick(page.zone_box()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(page.map_view()->map_id(), 1412);
    page.zone_box()->setCurrentIndex(0);
    emit page.zone_box()->activated(0);
    EXPECT_EQ(page.map_view()->map_id(), 1401);
    // Part of a name, in any case, narrows too.
    page.zone_box()->setEditText({});
    QTest::keyClicks(page.zone_box()->lineEdit(), QString::fromStdString(page.zone_name(1412)).left(5).toUpper());
    EXPECT_EQ(page.zone_values(), QStringList{QString::fromStdString(page.zone_name(1412))});

    // Showing the unsupported zones offers every zone, unsupported ones marked.
    page.show_hidden_box()->setChecked(true);
    EXPECT_EQ(page.zone_values().size(), static_cast<qsizetype>(page.zones().size()));
    EXPECT_EQ(page.zone_label(1413), page.zone_name(1413) + "  \u26a0");
}

TEST(WorldMapPage, ChosenQuestShowsItsMarkers) {
    testing_qt::app();
    DemoWorld world;
    GameData data(world.paths.repo_root);
    const auto snapshot = data.refresh();
    const std::optional<QuestId> qid = find_quest(*snapshot, [](const CanonicalEndpoint& p, const CanonicalEndpoint& t) {
        return p.mapID == 1412 && t.mapID == 1412 && std::hypot(*p.x - *t.x, *p.y - *t.y) > 0.05;
    });
    ASSERT_TRUE(qid) << "the demo world has no quest with both ends apart in zone 1412";
    const CatalogRecord& record = *snapshot->quest(*qid);
    const EndpointPair& sides = snapshot->endpoint(*qid);
    write_artwork(world, 1412);

    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        const Translator& tr = window.hub->translator();
        WorldMapPage& page = window.show<WorldMapPage>("map");
        choose_quest(page, *qid);

        const std::vector<MapMarker>& markers = page.map_view()->markers();
        ASSERT_EQ(markers.size(), 2u) << lang;
        EXPECT_EQ(markers[0].kind, "pickup");
        EXPECT_EQ(markers[0].x, sides.pickup->x);
        EXPECT_EQ(markers[0].y, sides.pickup->y);
        EXPECT_EQ(markers[0].label, sides.pickup->name);
        EXPECT_EQ(markers[1].kind, "turnin");
        EXPECT_EQ(markers[1].x, sides.turnin->x);
        // Centred on the pickup at zoom 1.6.
        EXPECT_DOUBLE_EQ(page.map_view()->viewport().zoom(), QUEST_ZOOM);
        const CanvasPoint at = page.map_view()->to_image_xy(*sides.pickup->x, *sides.pickup->y);
        EXPECT_NEAR(at.x, page.map_view()->canvas()->width() / 2.0, 1e-6);
        EXPECT_NEAR(at.y, page.map_view()->canvas()->height() / 2.0, 1e-6);

        const QString info = page.info_line()->text();
        EXPECT_TRUE(info.startsWith(QString::fromStdString(quest_heading(record)))) << ustr(info);
        EXPECT_TRUE(info.contains(qtr(tr, "rb.marker_pickup") + ": " + qstr(sides.pickup->name) + "  (" +
                                  QString::number(*sides.pickup->x * 100, 'f', 1)))
            << ustr(info);
        EXPECT_TRUE(info.contains(qtr(tr, "map.confidence") + "=" + qstr(sides.pickup->confidence)));
        EXPECT_EQ(page.endpoint_values(),
                  (QStringList{qtr(tr, "rb.marker_pickup") + ": " + qstr(sides.pickup->name),
                               qtr(tr, "rb.marker_turnin") + ": " + qstr(sides.turnin->name)}));

        // Labels are drawn at this zoom; hiding turn-ins leaves the pickup.
        const std::vector<MarkerItem> items = page.map_view()->marker_items();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].label, sides.pickup->name);
        testing_pages::save_picture(*window.root, "worldmap_quest_markers_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;
        page.kind_box("turnin")->setChecked(false);
        ASSERT_EQ(page.map_view()->marker_items().size(), 1u);
        EXPECT_EQ(page.map_view()->marker_items()[0].style->kind, "pickup");
        page.kind_box("turnin")->setChecked(true);

        // Choosing the turn-in centres on it at zoom 1.8.
        emit page.endpoint_box()->activated(1);
        EXPECT_DOUBLE_EQ(page.map_view()->viewport().zoom(), PLACE_ZOOM);
        const CanvasPoint t = page.map_view()->to_image_xy(*sides.turnin->x, *sides.turnin->y);
        EXPECT_NEAR(t.x, page.map_view()->canvas()->width() / 2.0, 1e-6);
        EXPECT_TRUE(page.info_line()->text().startsWith(page.endpoint_values()[1] + "  ("));

        // A marker click shows its label in the info line.
        const QPoint centre(page.map_view()->canvas()->width() / 2, page.map_view()->canvas()->height() / 2);
        QTest::mouseClick(page.map_view()->canvas(), Qt::RightButton, {}, centre);
        EXPECT_EQ(page.info_line()->text(), qstr(sides.turnin->name));
    }
}

TEST(WorldMapPage, ApprovedCorrectionsWithPlacesOnTwoMaps) {
    testing_qt::app();
    DemoWorld world;
    GameData data(world.paths.repo_root);
    const auto snapshot = data.refresh();
    const std::optional<QuestId> qid = find_quest(*snapshot, [](const CanonicalEndpoint& p, const CanonicalEndpoint& t) {
        return p.mapID == 1412 && t.mapID == 1412;
    });
    ASSERT_TRUE(qid);
    // The player's approved correction moves the pickup, puts the turn-in
    // on another map and adds objectives (the first without a place).
    {
        CorrectionService service(CorrectionStore::default_path(world.paths.state_dir));
        QuestCorrection record = QuestCorrection::blank(*qid);
        record.set_pickup(make_endpoint("NPC", 9001, "Corrected Giver", 1412, 0.61, 0.42));
        record.set_turnin(make_endpoint("NPC", 9002, "Far Taker", 1401, 0.25, 0.75));
        record.set_objectives(Json::array({make_objective("", std::nullopt, std::nullopt, std::nullopt),
                                           make_objective("Collect herbs", 1412, 0.33, 0.66)}));
        service.store().approve(record, "tester");
    }
    write_artwork(world, 1412);
    write_artwork(world, 1401);
    Window window(world.paths, "en");
    WorldMapPage& page = window.show<WorldMapPage>("map");
    choose_quest(page, *qid);

    // The pickup's zone with the markers that lie on it.
    EXPECT_EQ(page.map_view()->map_id(), 1412);
    const std::vector<MapMarker>& here = page.map_view()->markers();
    ASSERT_EQ(here.size(), 2u);
    EXPECT_EQ(here[0].kind, "pickup");
    EXPECT_EQ(here[0].label, "Corrected Giver");
    EXPECT_EQ(here[0].x, 0.61);
    EXPECT_EQ(here[1].kind, "objective");
    EXPECT_EQ(here[1].label, "Collect herbs");
    EXPECT_TRUE(page.info_line()->text().contains("Quest pickup: Corrected Giver  (61.0, 42.0)  evidence=USER_APPROVED"))
        << ustr(page.info_line()->text());
    EXPECT_EQ(page.endpoint_values(), (QStringList{"Quest pickup: Corrected Giver", "Quest turn-in: Far Taker",
                                                   "Objectives 2: Collect herbs"}));

    // Choosing the turn-in switches to its zone with its marker only.
    page.endpoint_box()->setCurrentIndex(1);
    emit page.endpoint_box()->activated(1);
    EXPECT_EQ(page.map_view()->map_id(), 1401);
    ASSERT_EQ(page.map_view()->markers().size(), 1u);
    EXPECT_EQ(page.map_view()->markers()[0].kind, "turnin");
    EXPECT_DOUBLE_EQ(page.map_view()->viewport().zoom(), PLACE_ZOOM);
    EXPECT_EQ(page.info_line()->text(), "Quest turn-in: Far Taker  (25.0, 75.0)  evidence=USER_APPROVED");

    // And the objective back to the first zone.
    emit page.endpoint_box()->activated(2);
    EXPECT_EQ(page.map_view()->map_id(), 1412);
    EXPECT_EQ(page.map_view()->markers().size(), 2u);
}

TEST(WorldMapPage, SearchByNameCapsTheHitsAndUnmatchedTextIsIgnored) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    WorldMapPage& page = window.show<WorldMapPage>("map");
    page.search_entry()->setFocus();
    QTest::keyClicks(page.search_entry(), "E");
    const QStringList hits = page.quest_values();
    ASSERT_EQ(hits.size(), static_cast<qsizetype>(QUEST_SEARCH_CAP));
    EXPECT_EQ(page.quest_box()->currentIndex(), 0);
    for (qsizetype i = 1; i < hits.size(); ++i)
        EXPECT_LE(fold_case(ustr(hits[i - 1])), fold_case(ustr(hits[i]))) << i;

    // A text that matches nothing in the quest box is ignored.
    const auto markers = page.quest_markers();
    page.quest_changed("No such quest  (1)");
    EXPECT_EQ(page.quest_markers(), markers);

    // Clearing the search shows the list as it stands.
    page.search_entry()->clear();
    page.search_quests();
    EXPECT_EQ(page.quest_values(), hits);
}

TEST(WorldMapPage, CoverageAndExtractionStates) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    WorldMapPage& shown = window.show<WorldMapPage>("map");
    const Translator& tr = window.hub->translator();

    // The coverage button writes the report and shows its summary.
    QTest::mouseClick(shown.coverage_button(), Qt::LeftButton);
    EXPECT_TRUE(shown.info_line()->text().startsWith("Map coverage: 0/"));
    EXPECT_TRUE(std::filesystem::exists(world.paths.reports_dir / "map_coverage.json"));

    // No client: the extraction is refused with a message. (The demo game
    // folder holds a client; the settings point elsewhere here.)
    std::filesystem::create_directories(world.dir / "no-client");
    window.hub->settings().set(setting::wow_dir, (world.dir / "no-client").string());
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(shown.extract_button(), Qt::LeftButton);
    ASSERT_FALSE(window.hub->dialogs().history().empty());
    EXPECT_EQ(window.hub->dialogs().history().back().message, qtr(tr, "map.extract_no_client"));
    EXPECT_TRUE(shown.extract_button()->enabled());

    // A page whose hub starts the extraction: the button waits for the end,
    // and is usable again after a success or a failure.
    const struct {
        const char* name;
        bool busy;
    } cases[] = {{"started", false}, {"busy", true}};
    for (const auto& c : cases) {
        WorldMapServices services;
        services.game_data = [&world] { return GameData(world.paths.repo_root).refresh(); };
        services.corrections = [&window]() -> CorrectionService& { return window.hub->corrections(); };
        services.folders = MapFolders::from_paths(world.paths);
        services.reports_dir = world.paths.reports_dir;
        services.client_available = [] { return true; };
        services.start_extract = [&c] { return !c.busy; };
        std::unique_ptr<WorldMapPage> page(make_page<WorldMapPage>(window.root.get(), *window.hub, services));
        page->on_show();
        if (c.busy) window.hub->dialogs().preset_answer(std::string("ok"));
        const std::size_t asked = window.hub->dialogs().history().size();
        page->extract();
        if (c.busy) {
            EXPECT_EQ(window.hub->dialogs().history().size(), asked + 1) << c.name;
            EXPECT_EQ(window.hub->dialogs().history().back().message, qtr(tr, "app.jobqueue_locked"));
            EXPECT_TRUE(page->extract_button()->enabled()) << c.name;
            continue;
        }
        EXPECT_EQ(window.hub->dialogs().history().size(), asked) << c.name;
        EXPECT_FALSE(page->extract_button()->enabled()) << c.name;
        EXPECT_EQ(page->source_line()->text(), qtr(tr, "map.extract_progress"));
        page->map_extract_failed();
        EXPECT_TRUE(page->extract_button()->enabled());
        EXPECT_EQ(page->source_line()->text(), qtr(tr, "map.src_none"));

        // Every zone failed, no zone chosen, none supported: the count stays.
        page->extract();
        Json zones = Json::object();
        for (const char* id : {"1411", "1412", "1413"}) zones[id] = "none";
        page->map_extract_done(Json{{"zones", zones}});
        EXPECT_TRUE(page->extract_button()->enabled());
        EXPECT_EQ(page->source_line()->text(), "Authentic client art extracted: 0/3 zones.");

        // Artwork that arrived with the extraction is offered at once.
        write_artwork(world, 1412);
        page->extract();
        zones["1412"] = "partial";
        page->map_extract_done(Json{{"zones", zones}});
        EXPECT_EQ(page->map_view()->map_id(), 1412);
        EXPECT_TRUE(page->map_view()->has_artwork());
    }
}

// The player points the settings at the demo client and presses the extract
// button: the hub's extraction runs on the runner, the button waits for its
// end, the artwork lands in the package's map folder and the page offers it.
TEST(WorldMapPage, ExtractButtonRunsARealExtractionOfTheDemoClient) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    window.hub->settings().set(setting::wow_dir, world.game().string());
    WorldMapPage& shown = window.show<WorldMapPage>("map");
    const Translator& tr = window.hub->translator();
    ASSERT_FALSE(std::filesystem::exists(world.map_dir() / "1411.jpg"));
    // The player first picks a quest of zone 1411, which has no artwork yet.
    GameData data(world.paths.repo_root);
    const std::optional<QuestId> qid = find_quest(*data.refresh(), [](const CanonicalEndpoint& p, const CanonicalEndpoint& t) {
        return p.mapID == 1411 && t.mapID == 1411;
    });
    ASSERT_TRUE(qid) << "the demo world has no quest with both ends in zone 1411";
    choose_quest(shown, *qid);
    const QString quest_before = shown.quest_box()->currentText();
    const QString info_before = shown.info_line()->text();
    ASSERT_FALSE(shown.quest_markers().empty());

    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    QTest::mouseClick(shown.extract_button(), Qt::LeftButton);
    EXPECT_EQ(window.hub->dialogs().history().size(), 0u) << "the extraction asked the player something";
    EXPECT_FALSE(shown.extract_button()->enabled()) << "the button waits while the extraction runs";
    EXPECT_EQ(shown.source_line()->text(), qtr(tr, "map.extract_progress"));

    for (int waited = 0; routed.isEmpty() && waited < 240; ++waited) routed.wait(500);
    ASSERT_FALSE(routed.isEmpty()) << "the extraction did not finish within two minutes";
    EXPECT_EQ(routed.first().at(0).toString(), "mapextract");
    ASSERT_TRUE(routed.first().at(1).toBool()) << window.hub->log_buffer().back();
    QCoreApplication::processEvents();

    EXPECT_TRUE(shown.extract_button()->enabled());
    EXPECT_GT(std::filesystem::file_size(world.map_dir() / "1411.jpg"), 40000u);
    const auto& log = window.hub->log_buffer();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("Authentic client art extracted: ") != std::string::npos;
    }));
    // The quest the player chose stays chosen and is drawn on the zone's new
    // artwork with its markers; the zone box and the info lines say the same.
    EXPECT_EQ(shown.quest_box()->currentText(), quest_before);
    EXPECT_EQ(shown.info_line()->text(), info_before);
    EXPECT_EQ(shown.map_view()->map_id(), 1411);
    EXPECT_EQ(shown.map_view()->markers().size(), 2u);
    // The zone on show got its artwork with the extraction and is offered at
    // once, its source line naming the client.
    ASSERT_TRUE(shown.map_view()->map_id().has_value());
    EXPECT_TRUE(shown.map_view()->has_artwork()) << *shown.map_view()->map_id();
    EXPECT_TRUE(shown.source_line()->text().startsWith("Artwork: Zozezod client")) << ustr(shown.source_line()->text());

    // The extracted zone, found by its id in the zone box, now shows its
    // artwork instead of the guide.
    shown.zone_box()->lineEdit()->clear();
    QTest::keyClicks(shown.zone_box()->lineEdit(), "1411");
    ASSERT_FALSE(shown.zone_values().isEmpty()) << "the demo world has no quest in zone 1411";
    shown.zone_box()->setCurrentIndex(0);
    emit shown.zone_box()->activated(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.map_view()->map_id(), 1411);
    EXPECT_TRUE(shown.map_view()->has_artwork());
    testing_pages::save_picture(*window.root, "worldmap_after_extraction_en");
}

}  // namespace
}  // namespace helmdeck
