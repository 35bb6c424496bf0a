// The settings page on the demo world, driven as a player would: the
// detected AddOns folder shown but not stored, every keystroke saved, the
// reset of four paths, the text-size choices, the language change and a
// settings file that cannot be written.

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "frame_page_support.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/pages/frame/settings_page.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using framepages_test::settings_on_disk;
using testing_pages::DemoWorld;
using testing_pages::Window;

// Saves through a Settings object of its own, so call it before the window is made; the hub then
// starts with these values. One save after the loop writes them together.
void store_settings(const Paths& paths, const Json& values) {
    Settings settings(paths);
    for (auto it = values.begin(); it != values.end(); ++it) settings.store(it.key(), it.value());
    settings.save();
}

// Counts the renames of the hub's settings file, which every save ends with.
struct SaveCounter {
    // Shared with the hook, which stays in the hub's settings. In the tests the counter is
    // declared after the window and so destroyed before it; a plain int member would leave the
    // hook with a dangling reference.
    std::shared_ptr<int> count = std::make_shared<int>(0);
    void attach(Settings& settings) {
        // Copies the shared pointer into the hook instead of capturing this, for the same reason.
        settings.set_rename_for_tests([count = count](const std::filesystem::path& from, const std::filesystem::path& to) {
            ++*count;
            std::error_code ec;
            std::filesystem::rename(from, to, ec);
            // The hook does the real rename, so the file on disk is still updated while saves are
            // counted. It answers 0 for success and an error number otherwise.
            return ec ? ec.value() : 0;
        });
    }
};

TEST(MarkedFontChoice, Values) {
    const struct {
        Json value;
        std::optional<std::size_t> marked;
    } cases[] = {
        {1.0, 0}, {1.18, 1}, {1.4, 2}, {nullptr, 1}, {"", 1}, {1.3, std::nullopt}, {"big", std::nullopt}, {1, 0},
    };
    // Null and the empty text count as unset and mark choice 1. The integer 1 equals 1.0 and marks
    // choice 0, while a number between the choices, such as 1.3, or a text such as "big" marks
    // none.
    for (const auto& c : cases) EXPECT_EQ(marked_font_choice(c.value), c.marked) << c.value.dump();
}

TEST(SettingsPage, ShowsTheSettingsInEveryLanguage) {
    testing_qt::app();
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        SettingsPage& page = window.show<SettingsPage>("settings");
        const Translator& tr = window.hub->translator();
        EXPECT_EQ(page.language_box()->currentText(), qstr(lang_name(lang)));
        EXPECT_EQ(page.language_box()->count(), 3);
        const Settings& settings = window.hub->settings();
        // Reads the expected text from the hub's settings; a path stored as none has to show as an
        // empty entry.
        for (const TextOrNoneSetting* path : SETTINGS_PAGE_PATHS)
            EXPECT_EQ(ustr(page.path_entry(*path)->text()), settings.get(*path).value_or("")) << path->key();
        const QString info = page.info_label()->text();
        EXPECT_TRUE(info.contains(qtr(tr, "set.info.data") + ": " + qstr(world.paths.workspace.string())));
        EXPECT_TRUE(info.contains(qtr(tr, "set.info.repo") + ": " + qstr(world.paths.repo_root.string())));
        EXPECT_TRUE(info.contains(qtr(tr, "set.info.addons") + ": " + qstr((world.game() / "Interface/AddOns").string())));
        EXPECT_TRUE(info.contains(qtr(tr, "set.info.last_online") + ": —"));
        EXPECT_TRUE(info.contains(qtr(tr, "set.info.version") + ": " + qstr(world.paths.app_version)));
        // An unset text size counts as "Large".
        EXPECT_TRUE(page.font_choice(1)->isChecked());
        testing_pages::save_picture(*window.root, "settings_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;
    }
}

TEST(SettingsPage, DetectedAddonsFolderIsShownNotStored) {
    testing_qt::app();
    DemoWorld world;
    // An empty stored path is what makes the page show the detected folder, so it has to be on
    // disk before the window opens.
    store_settings(world.paths, {{setting::wow_dir.key(), ""}});
    Window window(world.paths, "en");
    SettingsPage& page = window.show<SettingsPage>("settings");
    const std::string addons = (world.game() / "Interface/AddOns").string();
    QLineEdit* entry = page.path_entry(setting::wow_dir);
    EXPECT_EQ(ustr(entry->text()), addons);
    // Showing the page must not write the detected folder back.
    EXPECT_EQ(settings_on_disk(world.paths)[setting::wow_dir.key()], "");

    entry->setFocus();
    // Puts the cursor behind the text without selecting it. Otherwise the key would go to the
    // front, as it does in the failed-save test below.
    entry->end(false);
    QTest::keyClicks(entry, "x");
    // The keystroke stores the entry's whole text, so the detected folder is stored now, with the
    // x at its end.
    EXPECT_EQ(settings_on_disk(world.paths)[setting::wow_dir.key()], addons + "x");
}

TEST(SettingsPage, EveryKeystrokeIsSaved) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    SettingsPage& page = window.show<SettingsPage>("settings");
    SaveCounter saves;
    // Attached after the page was built, so saves made while the window opens are not counted.
    saves.attach(window.hub->settings());
    QLineEdit* entry = page.path_entry(setting::snapshot_path);
    entry->selectAll();
    // Deleting the selected text is a single edit. Its save is taken out of the count by the reset
    // to zero below.
    QTest::keyClick(entry, Qt::Key_Delete);
    EXPECT_EQ(settings_on_disk(world.paths)[setting::snapshot_path.key()], "") << "an emptied entry stores the empty text";
    *saves.count = 0;
    QTest::keyClicks(entry, "/snap");
    // "/snap" has five characters, so five saves. Saving once typing has paused would give fewer.
    EXPECT_EQ(*saves.count, 5);
    EXPECT_EQ(settings_on_disk(world.paths)[setting::snapshot_path.key()], "/snap");
}

TEST(SettingsPage, ResetPathsSetsFourDefaults) {
    testing_qt::app();
    DemoWorld world;
    // The game folder is stored too, as the control: it is not among the resettable paths and has
    // to come through the reset unchanged.
    store_settings(world.paths, {{setting::wl_db_path.key(), "/elsewhere/quest.lua"},
                                 {setting::snapshot_path.key(), "/snap"},
                                 {setting::output_path.key(), "/out"},
                                 {setting::wow_dir.key(), "/games/wow"}});
    Window window(world.paths, "en");
    SettingsPage& page = window.show<SettingsPage>("settings");
    SaveCounter saves;
    saves.attach(window.hub->settings());
    QTest::mouseClick(page.reset_button(), Qt::LeftButton);

    const OrderedJson defaults = default_settings(world.paths);
    const Json stored = settings_on_disk(world.paths);
    // Both places are compared, since the file and the entry could differ: a reset that left the
    // entries alone would show old paths over new settings.
    for (const TextOrNoneSetting* path : RESETTABLE_PATHS) {
        const std::string key(path->key());
        EXPECT_EQ(stored[key], defaults[key].get<std::string>()) << key;
        EXPECT_EQ(ustr(page.path_entry(*path)->text()), defaults[key].get<std::string>()) << key;
    }
    EXPECT_EQ(stored[setting::wow_dir.key()], "/games/wow");
    EXPECT_EQ(page.path_entry(setting::wow_dir)->text(), "/games/wow");
    // One click changes four entries but saves once. Refilling the entries must therefore not run
    // the save that typing in them does.
    EXPECT_EQ(*saves.count, 1);
    EXPECT_EQ(window.hub->log_buffer().back(), "Settings saved.");
}

TEST(SettingsPage, TextSizeChoices) {
    testing_qt::app();
    DemoWorld world;
    // 1.3 is not one of the choices, so no button may be marked, not even the default one.
    store_settings(world.paths, {{setting::font_scale.key(), 1.3}});
    Window window(world.paths, "en");
    SettingsPage& page = window.show<SettingsPage>("settings");
    for (std::size_t i = 0; i < FONT_SCALE_CHOICES.size(); ++i) EXPECT_FALSE(page.font_choice(i)->isChecked()) << i;
    QTest::mouseClick(page.font_choice(2), Qt::LeftButton);
    EXPECT_TRUE(page.font_choice(2)->isChecked());
    EXPECT_DOUBLE_EQ(settings_on_disk(world.paths)[setting::font_scale.key()].get<double>(), 1.4);
    QTest::mouseClick(page.font_choice(0), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(settings_on_disk(world.paths)[setting::font_scale.key()].get<double>(), 1.0);
    // Choosing another size has to release the previous button, so that a single size is marked.
    EXPECT_FALSE(page.font_choice(2)->isChecked());
}

TEST(SettingsPage, ChoosingDeutschRebuildsThePageInGerman) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    SettingsPage* page = &window.show<SettingsPage>("settings");
    // Choosing the active language again does nothing.
    page->language_box()->setCurrentIndex(0);
    // Runs pending events before the check, so that a rebuild put off to the event loop would show
    // up as a different page pointer.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.hub->built_page("settings"), page);

    page->language_box()->setCurrentIndex(page->language_box()->findText("Deutsch"));
    // The rebuild happens by the time these events have run. From here on `page` may point to a
    // destroyed object and must not be used.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.hub->translator().current(), "de");
    EXPECT_EQ(window.hub->active(), "settings");
    EXPECT_EQ(settings_on_disk(world.paths)[setting::language.key()], "de");
    // Fetches the new page from the hub. The cast gives null if there is no built page or it has
    // another type, hence the ASSERT before it is used.
    auto* rebuilt = qobject_cast<SettingsPage*>(window.hub->built_page("settings"));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->isVisible());
    EXPECT_EQ(rebuilt->language_box()->currentText(), "Deutsch");
    // The expected text comes straight from the German catalogue and not from the hub's
    // translator, which would agree with the page even if both had stayed English.
    EXPECT_EQ(rebuilt->reset_button()->text(), qstr(catalogue_text("de", "set.reset").value()));
    // The status bar goes with the rest.
    EXPECT_EQ(window.hub->status()->op_label()->text(), qstr(catalogue_text("de", "status.ready").value()));
    EXPECT_EQ(window.hub->status()->cancel_btn()->text(), qstr(catalogue_text("de", "status.cancel").value()));
}

TEST(SettingsPage, AFailedSaveIsShownAndTheProgramGoesOn) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    SettingsPage& page = window.show<SettingsPage>("settings");
    // Makes the last step of a save fail with an I/O error. It is set after the page is up, so
    // that opening the window is not affected.
    window.hub->settings().set_rename_for_tests(
        [](const std::filesystem::path&, const std::filesystem::path&) { return EIO; });
    // Given in advance, because the error box comes up while keyClicks is still running.
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::keyClicks(page.path_entry(setting::output_path), "z");
    const auto& history = window.hub->dialogs().history();
    // One key means one failed save and one box. The size is asserted first because the next lines
    // index the history.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, "error");
    EXPECT_FALSE(history[0].message.isEmpty());
    EXPECT_NE(window.hub->log_buffer().back().find("Settings: saving output_path"), std::string::npos);
    // The value is kept in memory for the next save that succeeds.
    const std::string typed = ustr(page.path_entry(setting::output_path)->text());
    EXPECT_EQ(typed.front(), 'z') << "the entry shows the start of its path, where the key went";
    // The failed save must not roll the setting back to the old path.
    EXPECT_EQ(window.hub->settings().get(setting::output_path), typed);
}

}  // namespace
}  // namespace helmdeck
