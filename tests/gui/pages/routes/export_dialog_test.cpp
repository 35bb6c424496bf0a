// The export dialog on its own: no AddOns folder (install disabled, the
// hint shown), the refusal while the game runs (a warning, nothing written,
// the status kept), an AddOns place that is no folder (the failure shown in
// the dialog), a cancelled ZIP dialog, and an install that marks the draft.

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/compilation/route_validation.hpp"
#include "helmdeck/export/custom_routes_addon.hpp"
#include "helmdeck/gui/pages/routes/export_dialog.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "route_test_world.hpp"

namespace helmdeck {
namespace {

using testing_routes::RouteWorld;

// A null button ends only this helper. A click on a disabled button is delivered to nothing, which
// the first test uses to show that no install starts.
void click(ThemedButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A stored draft of the first catalogue quests the profile may take, and
// its validation.
struct Validated {
    RouteDraft route;
    // `compiled` may be unset when the validation fails. The tests assert both `ok` and `compiled`
    // before they open a dialog, because the dialog is built from the dereferenced value.
    ValidationResult result;
};

// Scans for the profile, fills a route for levels 1 to 12, stores it and validates the stored
// draft. The draft has to be in the store, as the tests later look up its status there by
// route_id.
Validated validated_route(RouteWorld& w) {
    RouteServices services = w.services();
    const auto rows = services.scan(w.profile, {});
    RouteDraft route = make_route(w.profile.profile_id, "Dialog run", 1, 12);
    // Takes recommended quests in scan order and stops adding at four; with fewer on offer the
    // route is just shorter.
    for (const RecommendationRow& row : rows)
        if (row.status == RecommendationStatus::RECOMMENDED && route.quests.size() < 4) route.quests.push_back({row.qid, ""});
    // The stored draft replaces the local one, so the validation and the dialog work on what the
    // store returned.
    route = services.routes().upsert(route);
    // The same game data goes to the validation services and to validate_route, so both judge the
    // route by one set of data.
    const auto gd = services.game_data();
    Validated v{route, validate_route(route, &w.profile, *gd, services.validation(gd))};
    return v;
}

// An open dialog with what it reports back: exported drafts and log lines. Both callbacks capture
// `this`, so an object of this type must stay where it was made; a copy or a move would leave them
// writing to the old one.
struct Opened {
    std::vector<RouteDraft> exported;
    std::vector<std::string> logged;
    ExportDialog* dialog;

    Opened(RouteWorld& w, const Validated& v, std::optional<std::filesystem::path> addons, RouteServices services) {
        dialog = new ExportDialog(
            w.hub().root(), w.hub().theme(), w.hub().translator(), *v.result.compiled, v.route, std::move(addons),
            std::move(services), [this](const RouteDraft& r) { exported.push_back(r); },
            [this](const std::string& line) { logged.push_back(line); });
        dialog->show();
    }
    // The dialog is closed here, not deleted, so the end of a scope ends its use before the next
    // one opens.
    ~Opened() { dialog->close(); }
};

// With no AddOns folder the install button is dead and the ZIP is the only way out. Cancelling the
// save dialog must then leave no output text.
TEST(ExportDialog, WithoutAFolderOnlyTheZipIsOffered) {
    RouteWorld w;
    const Validated v = validated_route(w);
    ASSERT_TRUE(v.result.ok && v.result.compiled);
    RouteServices services = w.services();
    int asked = 0;
    // Stands in for the file dialog: it counts the calls and returns no path, as a cancelled
    // dialog does. `asked` is captured by reference and so has to outlive the dialog.
    services.save_file = [&](QWidget*, const SaveRequest& request) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(request.default_suffix, ".zip");
        return std::nullopt;  // cancelled
    };
    Opened open(w, v, std::nullopt, services);
    EXPECT_EQ(open.dialog->destination_label()->text(), qtr(w.hub().translator(), "exp.not_found"));
    EXPECT_FALSE(open.dialog->install_button()->enabled());
    click(open.dialog->install_button());
    // No confirmation came up, so the click on the disabled button did not reach the install.
    EXPECT_TRUE(w.hub().dialogs().history().empty());
    click(open.dialog->zip_button());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(open.dialog->output_label()->text().isEmpty());
    EXPECT_EQ(open.dialog->windowTitle(), qtr(w.hub().translator(), "exp.title"));
}

// Two refusals on one draft: first the game is running, then the target is a file. In both the
// draft must stay DRAFT and the export callback must not be called.
TEST(ExportDialog, GameRunningRefusalAndUnwritableFolder) {
    RouteWorld w;
    const Validated v = validated_route(w);
    ASSERT_TRUE(v.result.ok && v.result.compiled);
    const std::filesystem::path addons = w.world.dir / "AddOns";
    std::filesystem::create_directories(addons);
    RouteServices services = w.services();
    services.game_running = [] { return true; };
    {
        Opened open(w, v, addons, services);
        // Two answers are queued in the order they are used: "yes" for the confirmation, then "ok"
        // for the warning.
        w.hub().dialogs().preset_answer(std::string("yes"));
        w.hub().dialogs().preset_answer(std::string("ok"));
        click(open.dialog->install_button());
        const auto& history = w.hub().dialogs().history();
        // history[0] is the confirmation and history[1] the warning, so the check for the running
        // game takes effect after the player has agreed.
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[1].kind, "warn");
        EXPECT_EQ(ustr(history[1].message), GAME_RUNNING_REFUSAL);
        EXPECT_FALSE(std::filesystem::exists(addons / "Wayloft_CustomRoutes"));
        EXPECT_TRUE(open.exported.empty());
        EXPECT_EQ(w.hub().route_store().get(v.route.route_id)->status, "DRAFT");
    }
    // A file where the AddOns folder should be: the failure shows in the dialog.
    const std::filesystem::path not_a_folder = w.world.dir / "AddOnsFile";
    write_file_atomic(not_a_folder, "x");
    // The first dialog has its own copy of the services, so this change only counts for the dialog
    // opened next.
    services.game_running = [] { return false; };
    Opened open(w, v, not_a_folder, services);
    // One answer is enough this time: the failure is written into the dialog and brings up no
    // second message.
    w.hub().dialogs().preset_answer(std::string("yes"));
    click(open.dialog->install_button());
    EXPECT_FALSE(open.dialog->output_label()->text().isEmpty());
    EXPECT_FALSE(without_wrap_points(open.dialog->output_label()->text()).startsWith("Installed"));
    EXPECT_TRUE(open.exported.empty());
    ASSERT_FALSE(open.logged.empty());
    // rfind with start position 0 can only match at the beginning, so a result of 0 means the line
    // starts with this text.
    EXPECT_EQ(open.logged.back().rfind("Export failed: ", 0), 0u);
    EXPECT_EQ(w.hub().route_store().get(v.route.route_id)->status, "DRAFT");
}

// A successful install has to show in three places: the draft handed to the callback, the draft in
// the store, and the addon's .toc file on disk.
TEST(ExportDialog, InstallMarksTheDraftExported) {
    RouteWorld w;
    const Validated v = validated_route(w);
    ASSERT_TRUE(v.result.ok && v.result.compiled);
    const std::filesystem::path addons = w.world.dir / "AddOns";
    std::filesystem::create_directories(addons);
    Opened open(w, v, addons, w.services());
    w.hub().dialogs().preset_answer(std::string("yes"));
    click(open.dialog->install_button());
    EXPECT_EQ(w.hub().dialogs().history().back().message,
              qtr(w.hub().translator(), "exp.confirm_install", {{"n", 1}, {"path", addons.string()}}));
    // Exactly one call: a second would mean that the same install was reported twice.
    ASSERT_EQ(open.exported.size(), 1u);
    EXPECT_EQ(open.exported[0].status, "EXPORTED");
    EXPECT_EQ(w.hub().route_store().get(v.route.route_id)->status, "EXPORTED");
    EXPECT_TRUE(std::filesystem::exists(addons / "Wayloft_CustomRoutes" / "Wayloft_CustomRoutes.toc"));
}

// Checks the layout when the output text is longest: a deep path and a second install that adds a
// backup. The dialog has to make room for the text in each language.
TEST(ExportDialog, TheWholeOutputShowsAfterAnInstallWithBackupInEachLanguage) {
    for (const std::string& lang : testing_pages::languages()) {
        RouteWorld w(lang);
        const Validated v = validated_route(w);
        ASSERT_TRUE(v.result.ok && v.result.compiled) << lang;
        // A deep folder: the output's paths wrap over several lines.
        const std::filesystem::path addons =
            w.world.dir / "Games" / "World of Warcraft Zozezod" / "_retail_" / "Interface" / "AddOns";
        std::filesystem::create_directories(addons);
        Opened open(w, v, addons, w.services());
        for (int round = 0; round < 2; ++round) {  // the second install backs the first up
            // Each install asks for its own confirmation and uses up one answer, so one is queued
            // in each round.
            w.hub().dialogs().preset_answer(std::string("yes"));
            click(open.dialog->install_button());
        }
        const QString output = without_wrap_points(open.dialog->output_label()->text());
        // The layout checks below only mean something if the output really has several lines.
        ASSERT_TRUE(output.contains('\n')) << lang << ": " << ustr(output);
        EXPECT_EQ(testing_routes::cut_wrapped_labels(*open.dialog), std::vector<std::string>{}) << lang;
        // Maps the bottom edge of the close button into the dialog's coordinates. A button at y
        // 400 with height 30 ends at 430 and needs a dialog at least that high; a larger value
        // would mean the output had pushed it out of view.
        EXPECT_LE(open.dialog->close_button()->mapTo(open.dialog, QPoint(0, open.dialog->close_button()->height())).y(),
                  open.dialog->height()) << lang;
        EXPECT_EQ(testing_pages::clipped_captions(*open.dialog), std::vector<std::string>{}) << lang;
        testing_pages::save_picture(*open.dialog, "export_dialog_installed_" + lang);
    }
}

}  // namespace
}  // namespace helmdeck
