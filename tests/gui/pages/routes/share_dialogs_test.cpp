// The share dialogs on the demo world: the code follows the alias and the
// share check (refusal codes shown as they are, nothing copied or saved),
// the import previews pasted and browsed input, lists at most twelve
// unknown ids, keeps its payload until the next preview, needs a local
// profile to import, and reports unreadable files.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/routes/share_dialogs.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "route_test_world.hpp"

namespace helmdeck {
namespace {

using testing_routes::RouteWorld;

// A null button records a fatal failure, but ASSERT_NE leaves this helper alone, so the calling
// test runs on. The press and release are delivered before the call returns, which lets a test
// check the outcome on its next line.
void click(ThemedButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A draft of the world's profile with the first `known` catalogue quests
// and the given ids from outside the catalogue.
RouteDraft draft_of(RouteWorld& w, std::size_t known, const std::vector<QuestId>& foreign = {}) {
    // The name and the 1 to 12 range are what the import test expects to read back in its preview
    // line.
    RouteDraft route = make_route(w.profile.profile_id, "Shared run", 1, 12);
    const auto gd = w.services().game_data();
    // The bound is the route's own length, so a catalogue with fewer than `known` entries gives a
    // shorter route instead of running past the end. With `known` at 0 no catalogue quest is
    // added.
    for (auto it = gd->catalog.begin(); it != gd->catalog.end() && route.quests.size() < known; ++it)
        route.quests.push_back({it->first, ""});
    // Foreign ids are not checked against the catalogue here; a caller must pass ids it lacks. The
    // tests use 1900001 and upwards.
    for (QuestId q : foreign) route.quests.push_back({q, ""});
    return route;
}

// A draft without quests is refused as soon as the dialog opens, before any click. The two clicks
// then show that neither button gets past that refusal.
TEST(ShareExportDialog, RefusalsShowTheirCodeAndBlockCopyAndSave) {
    RouteWorld w;
    const std::filesystem::path file = w.world.dir / "empty.wlroute";
    RouteServices services = w.services();
    // The chooser is replaced before the dialog opens and would answer with a path at once. The
    // missing file below therefore means that saving stopped, not that no path was chosen.
    services.save_file = [&](QWidget*, const SaveRequest&) -> std::optional<QString> { return qstr(file.string()); };
    // The clipboard belongs to the whole application and may hold anything at this point. A known
    // text makes "nothing copied" something that can be checked.
    QApplication::clipboard()->setText("before");
    auto* dialog = open_share_export(w.hub().root(), w.hub().theme(), w.hub().translator(), draft_of(w, 0),
                                     w.profile, services);
    EXPECT_EQ(dialog->message_label()->text(), "ERR_QUESTS");
    EXPECT_FALSE(dialog->code().has_value());
    EXPECT_TRUE(dialog->code_box()->toPlainText().isEmpty());
    click(dialog->copy_button());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    click(dialog->save_button());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(dialog->message_label()->text(), "ERR_QUESTS");
    // The dialog sits 80 right of and 60 below the main window's corner.
    EXPECT_EQ(dialog->pos(), w.hub().root()->mapToGlobal(QPoint(SHARE_DIALOG_OFFSET_X, SHARE_DIALOG_OFFSET_Y)));
    // Closed while the window and the path captured by the chooser still exist.
    dialog->close();
}

// Walks the alias from empty to valid, to refused and back to valid, checking after each step that
// the code and the message agree.
TEST(ShareExportDialog, TheCodeFollowsTheAlias) {
    RouteWorld w;
    auto* dialog = open_share_export(w.hub().root(), w.hub().theme(), w.hub().translator(), draft_of(w, 3),
                                     w.profile, w.services());
    ASSERT_TRUE(dialog->code().has_value());
    // A copy, because the dialog's code is replaced while the alias is typed below.
    const std::string plain = *dialog->code();
    QTest::keyClicks(dialog->alias_entry(), "Vess");
    ASSERT_TRUE(dialog->code().has_value());
    EXPECT_NE(*dialog->code(), plain);
    // A changed string alone would not show what changed; decoding it shows that the alias travels
    // as the author.
    EXPECT_EQ(decode_share(*dialog->code()).author, "Vess");
    // A tab (pasted) is refused; taking it out brings the code back.
    // (The alias is stripped, so the tab sits inside it.)
    dialog->alias_entry()->setCursorPosition(2);
    // insert() leaves the cursor right behind the tab, so the Backspace further down removes
    // exactly that character: "Ve", tab, "ss" becomes "Vess" again.
    dialog->alias_entry()->insert("\t");
    // Guards the checks that follow: had the entry dropped or converted the tab, they would be
    // testing a valid alias.
    ASSERT_EQ(dialog->alias_entry()->text(), "Ve\tss");
    EXPECT_EQ(dialog->message_label()->text(), "ERR_AUTHOR");
    EXPECT_FALSE(dialog->code().has_value());
    QTest::keyClick(dialog->alias_entry(), Qt::Key_Backspace);
    ASSERT_TRUE(dialog->code().has_value());
    EXPECT_EQ(decode_share(*dialog->code()).author, "Vess");
    EXPECT_TRUE(dialog->message_label()->text().isEmpty());
    dialog->close();
}

// First checks the name rule by itself, then that the dialog uses it and adds the extension.
TEST(ShareExportDialog, TheProposedFileNameIsAFileName) {
    // Each character unfit for a file name becomes one underscore, spaces and dots at the ends go,
    // and a name with nothing left becomes "route". So "Orc: 1/12?" loses its colon, slash and
    // question mark and gives "Orc_ 1_12_", while the en dash in "10–20" stays.
    const std::pair<const char*, const char*> cases[] = {
        {"Valley run", "Valley run"},
        {"Orc: 1/12?", "Orc_ 1_12_"},
        {"a\\b*c\"d<e>f|g", "a_b_c_d_e_f_g"},
        {"tab\there", "tab_here"},
        {"  Kalimdor 10\u201320. ", "Kalimdor 10\u201320"},
        {"", "route"},
        {" .. ", "route"},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(share_file_stem(name), stem) << name;

    // The dialog proposes it; the file lands where the player chose.
    RouteWorld w;
    RouteDraft route = draft_of(w, 3);
    route.name = "Orc: 1/12?";
    const std::filesystem::path file = w.world.dir / "chosen.wlroute";
    QString proposed;
    RouteServices services = w.services();
    // The stub records the proposal but answers with another path, so the proposed name and the
    // place of the written file are checked independently.
    services.save_file = [&](QWidget*, const SaveRequest& request) -> std::optional<QString> {
        proposed = request.proposed_name;
        return qstr(file.string());
    };
    auto* dialog = open_share_export(w.hub().root(), w.hub().theme(), w.hub().translator(), route, w.profile, services);
    click(dialog->save_button());
    EXPECT_EQ(proposed, "Orc_ 1_12_.wlroute");
    EXPECT_TRUE(std::filesystem::exists(file)) << ustr(dialog->message_label()->text());
    dialog->close();
}

// Takes one dialog through a good code, an edited box, a broken code and a code without usable
// quests. The order matters, since the later steps check what is left of the earlier payload.
TEST(ShareImportDialog, PreviewWarningsAndTheKeptPayload) {
    RouteWorld w;
    const Translator& tr = w.hub().translator();
    std::vector<QuestId> foreign;
    // Twenty ids, more than the twelve the warning lists: it must count 20 and still end its list
    // at 1900012.
    for (QuestId q = 1900001; q <= 1900020; ++q) foreign.push_back(q);
    const std::string code = encode_share(draft_of(w, 2, foreign), w.profile, "Vess");
    // Four quests against the 22 of the first code, so the quest count tells which of the two
    // payloads the dialog holds.
    const std::string other = encode_share(draft_of(w, 4), w.profile);
    auto* dialog = open_share_import(w.hub().root(), w.hub().theme(), tr, w.services());
    dialog->source_box()->setPlainText(qstr(code));
    click(dialog->preview_button());
    ASSERT_TRUE(dialog->payload().has_value()) << ustr(dialog->error_label()->text());
    // n is 2 because the preview line counts known quests; the twenty foreign ids appear in the
    // warning instead.
    EXPECT_EQ(dialog->info_label()->text(),
              qtr(tr, "share.preview_line",
                  {{"name", "Shared run"}, {"race", "ORC"}, {"klass", "SHAMAN"}, {"lo", 1}, {"hi", 12}, {"n", 2}}));
    const QStringList warnings = dialog->warning_label()->text().split('\n');
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[0], qtr(tr, "share.author") + ": Vess");
    EXPECT_EQ(warnings[1], qtr(tr, "share.unknown_qids",
                               {{"n", 20},
                                {"list", "1900001, 1900002, 1900003, 1900004, 1900005, 1900006, 1900007, 1900008, "
                                         "1900009, 1900010, 1900011, 1900012"}}));
    EXPECT_TRUE(dialog->import_button()->enabled());

    // Editing the box keeps the checked payload until the next preview.
    dialog->source_box()->setPlainText(qstr(other));
    // 2 known and 20 foreign quests make 22. A payload replaced by the edit would give 4.
    EXPECT_EQ(dialog->payload()->quests.size(), 22u);
    dialog->source_box()->setPlainText("WLR1:broken");
    click(dialog->preview_button());
    EXPECT_FALSE(dialog->payload().has_value());
    EXPECT_FALSE(dialog->import_button()->enabled());
    // Compares just the translated start of the message, leaving the decoder's own detail after it
    // open.
    EXPECT_TRUE(dialog->error_label()->text().startsWith(qtr(tr, "share.err", {{"err", ""}}))) << ustr(dialog->error_label()->text());
    EXPECT_TRUE(dialog->info_label()->text().isEmpty());

    // Only unknown ids: nothing usable, no import.
    dialog->source_box()->setPlainText(qstr(encode_share(draft_of(w, 0, {1900001}), w.profile)));
    click(dialog->preview_button());
    EXPECT_TRUE(dialog->warning_label()->text().endsWith(qtr(tr, "share.err", {{"err", "ERR_NO_KNOWN_QUESTS"}})));
    EXPECT_FALSE(dialog->import_button()->enabled());
    dialog->close();
}

// Checks the layout with a long preview: an author line plus a warning with twelve ids, in wrapped
// labels whose height depends on the language.
TEST(ShareImportDialog, ThePreviewLinesShowWholeInEachLanguage) {
    for (const std::string& lang : testing_pages::languages()) {
        // The language is fixed when the window is built, so each round needs a world of its own.
        RouteWorld w(lang);
        std::vector<QuestId> foreign;
        for (QuestId q = 1900001; q <= 1900020; ++q) foreign.push_back(q);
        auto* dialog = open_share_import(w.hub().root(), w.hub().theme(), w.hub().translator(), w.services());
        dialog->source_box()->setPlainText(qstr(encode_share(draft_of(w, 2, foreign), w.profile, "Vess")));
        click(dialog->preview_button());
        ASSERT_TRUE(dialog->payload().has_value()) << lang;
        EXPECT_EQ(testing_routes::cut_wrapped_labels(*dialog), std::vector<std::string>{}) << lang;
        EXPECT_EQ(testing_pages::clipped_captions(*dialog), std::vector<std::string>{}) << lang;
        // Nothing is squeezed over the source box.
        const int box_bottom = dialog->source_box()->mapTo(dialog, QPoint(0, dialog->source_box()->height())).y();
        EXPECT_LE(box_bottom, dialog->browse_button()->mapTo(dialog, QPoint(0, 0)).y()) << lang;
        EXPECT_LE(dialog->import_button()->mapTo(dialog, QPoint(0, dialog->import_button()->height())).y(),
                  dialog->height()) << lang;
        testing_pages::save_picture(*dialog, "share_import_preview_" + lang);
        // A shorter preview fits again; the window stays not resizable.
        dialog->source_box()->setPlainText(qstr(encode_share(draft_of(w, 2), w.profile)));
        click(dialog->preview_button());
        EXPECT_EQ(testing_routes::cut_wrapped_labels(*dialog), std::vector<std::string>{}) << lang;
        // Equal minimum and maximum sizes are what keeps the window fixed, so refitting to new
        // text has to move both together.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << lang;
        dialog->close();
    }
}

TEST(ShareImportDialog, BrowsedFilesAndNoLocalProfile) {
    RouteWorld w;
    const Translator& tr = w.hub().translator();
    const std::filesystem::path good = w.world.dir / "good.wlroute";
    // Written from the profile copy held by the world, which stays usable after the stored profile
    // is removed below.
    write_wlroute(draft_of(w, 3), w.profile, good);
    const std::filesystem::path bad = w.world.dir / "bad.wlroute";
    // The length is given explicitly: five characters and the two bytes FF and FE, which cannot
    // occur in UTF-8.
    write_file_atomic(bad, std::string("WLR1:\xff\xfe", 7));
    // A world whose profile store is empty: previews work, importing does not.
    {
        ProfileStore store(w.world.paths.workspace / PROFILE_STORE_PATH);
        store.remove(w.profile.profile_id);
    }
    // The removal went through a separate store object, so the hub's own store is reloaded before
    // the dialog lists its profiles.
    w.hub().profile_store().load();
    std::filesystem::path chosen = good;
    RouteServices services = w.services();
    // `chosen` is captured by reference; assigning it between two clicks makes the same stub
    // answer with the other file.
    services.open_file = [&](QWidget*, const QString&, const std::vector<FileType>& types) -> std::optional<QString> {
        EXPECT_EQ(types.front().patterns, "*.wlroute *.txt");
        return qstr(chosen.string());
    };
    auto* dialog = open_share_import(w.hub().root(), w.hub().theme(), tr, services);
    EXPECT_EQ(dialog->profile_box()->count(), 0);
    click(dialog->browse_button());
    // Browsing also previews: the payload is there without a click on the preview button.
    ASSERT_TRUE(dialog->payload().has_value()) << ustr(dialog->error_label()->text());
    EXPECT_FALSE(dialog->import_button()->enabled());
    EXPECT_TRUE(dialog->source_box()->toPlainText().contains("WAYLOFT_SHARED_ROUTE"));
    const QString before = dialog->source_box()->toPlainText();
    chosen = bad;
    click(dialog->browse_button());
    // The label's text can carry wrap points inside it, which would split the phrase searched for,
    // so they are taken out first.
    EXPECT_TRUE(without_wrap_points(dialog->error_label()->text()).contains("not UTF-8 text"))
        << ustr(dialog->error_label()->text());
    EXPECT_EQ(dialog->source_box()->toPlainText(), before);  // nothing else changed
    // Import without a kept payload's profile: nothing is stored.
    click(dialog->import_button());
    EXPECT_TRUE(w.hub().route_store().list().empty());
    dialog->close();
}

// Two profiles with the same choice label: the route lands in the one picked.
TEST(ShareImportDialog, TwinProfilesImportIntoTheOnePicked) {
    RouteWorld w;
    HelmdeckApp& hub = w.hub();
    // Same values as the stored profile. The count of two below confirms that it was added under
    // its own id and did not replace the first.
    hub.profile_store().upsert(make_profile("Garrosh", "ORC", "SHAMAN", 1, 12));
    const std::vector<PersonalProfile> listed = hub.profile_store().list();
    ASSERT_EQ(listed.size(), 2u);
    // The second entry is picked first, so an import that simply took the first profile fails in
    // round one. After that round the counts are 1 and 0, after the next 1 and 1.
    for (std::size_t pick : {1u, 0u}) {
        SCOPED_TRACE(pick);
        auto* dialog = open_share_import(hub.root(), hub.theme(), hub.translator(), w.services());
        ASSERT_EQ(dialog->profile_box()->count(), 2);
        // The precondition of this test: with equal labels, the text cannot tell which profile was
        // picked.
        ASSERT_EQ(dialog->profile_box()->itemText(0), dialog->profile_box()->itemText(1));
        dialog->profile_box()->setCurrentIndex(static_cast<int>(pick));
        dialog->source_box()->setPlainText(qstr(encode_share(draft_of(w, 3), w.profile)));
        click(dialog->preview_button());
        // Set before the click, because an answer given after it would come too late for a
        // question asked while the click is handled.
        hub.dialogs().preset_answer(std::string("ok"));
        click(dialog->import_button());
        EXPECT_EQ(hub.route_store().count_for_profile(listed[pick].profile_id), 1u);
        EXPECT_EQ(hub.route_store().count_for_profile(listed[1 - pick].profile_id), pick == 1 ? 0u : 1u);
    }
    // Read from disk, not from the hub: both routes were stored, and the second import did not
    // overwrite the first.
    const Json file = Json::parse(read_file(w.world.paths.workspace / ROUTE_STORE_PATH));
    EXPECT_EQ(file["routes"].size(), 2u);
}

}  // namespace
}  // namespace helmdeck
