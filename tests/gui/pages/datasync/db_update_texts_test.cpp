// What the Update Database page shows without widgets: the views of check
// results (refusals, the partial install, a preview with capped id lists),
// the consent text with its version lines, the provider rows and the scan
// text of a pass summary or of the discovery journal's last scan.

#include <gtest/gtest.h>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/datasync/db_update_texts.hpp"

namespace helmdeck {
namespace {

// Collects one column in row order through table_cell_text, so the tests compare what a cell
// displays and not the value stored in it: a count of 30 is matched as "30". The same helper
// serves the change rows and the provider rows.
std::vector<std::string> cells(const std::vector<TableRow>& rows, const char* key) {
    std::vector<std::string> out;
    for (const TableRow& row : rows) out.push_back(table_cell_text(row, key));
    return out;
}

TEST(DbUpdateTexts, CheckResultsShowTheirRefusalOrTheirPreview) {
    const Translator tr;
    // The first two cases carry a flag of their own (serverNotConfigured, noRelease) beside the
    // error code and expect a full sentence from the translator. The remaining cases expect a
    // heading followed by the raw error codes, one on a line.
    const struct {
        const char* name;
        OrderedJson result;
        std::string diagnostics;
    } refusals[] = {
        {"not configured",
         {{"ok", false}, {"errors", {"ERR_SERVER_NOT_CONFIGURED"}}, {"serverNotConfigured", true}},
         tr.tr("db.noserver")},
        {"no release", {{"ok", false}, {"errors", {"ERR_NO_RELEASE"}}, {"noRelease", true}}, tr.tr("db.norelease")},
        {"refused check",
         {{"ok", false}, {"errors", {"ERR_BAD_SIGNATURE", "manifest:ERR_JSON"}}},
         "Update check failed — nothing was installed:\nERR_BAD_SIGNATURE\nmanifest:ERR_JSON"},
        {"failed install", {{"ok", false}, {"errors", {"UpdateError: ERR_WOW_RUNNING"}}},
         "Update check failed — nothing was installed:\nUpdateError: ERR_WOW_RUNNING"},
        // The pack was swapped in: "nothing was installed" would be false.
        {"journal not saved after the swap", {{"ok", false}, {"errors", {"UpdateError: ERR_JOURNAL_WRITE"}}},
         "The addon folder was changed, but the update journal could not be saved:\nUpdateError: ERR_JOURNAL_WRITE"},
    };
    // A refusal must leave the change rows and the changelog empty, so that diagnostics is the one
    // place where the page speaks. The case name is streamed because the loop would otherwise hide
    // which refusal failed.
    for (const auto& c : refusals) {
        const CheckView view = check_view(tr, c.result);
        EXPECT_TRUE(view.changes.empty()) << c.name;
        EXPECT_EQ(view.changelog, "") << c.name;
        EXPECT_EQ(view.diagnostics, c.diagnostics) << c.name;
    }

    // Thirty ids, 101 to 130, are more than a detail cell lists: the expected detail stops after
    // twelve, at 112, while the count still says 30.
    OrderedJson added = OrderedJson::array();
    for (int qid = 1; qid <= 30; ++qid) added.push_back(100 + qid);
    // The three id lists differ in shape: added and removed hold plain numbers, changed holds
    // objects with a "qid", and conflicts is just a number, which leaves its detail cell empty.
    // Both alreadyInstalled and downgrade are set so that their lines can be checked together.
    const OrderedJson ok = {
        {"ok", true},
        {"errors", OrderedJson::array()},
        {"manifestUrl", "https://localfeed.invalid/db/stable/manifest.json"},
        {"updateSource", "local-feed"},
        {"signature", {{"signedBy", "wl-release-key-2026-1"}, {"verified", true}, {"warning", nullptr}}},
        {"alreadyInstalled", true},
        {"downgrade", true},
        {"dbVersion", "2026.10.18-1"},
        {"diff", {{"added", added}, {"removed", {7}}, {"changed", {{{"qid", 9}}, {{"qid", 8}}}}, {"conflicts", 2}}},
        {"changelog", {"Five quests", "Fixed pickups"}},
    };
    const CheckView view = check_view(tr, ok);
    // The rows come as new, changed, removed, conflicts, although the diff names removed before
    // changed. The view therefore has an order of its own and does not follow the keys.
    EXPECT_EQ(cells(view.changes, "kind"),
              (std::vector<std::string>{"New quests", "Changed quests", "Removed quests", "Conflicts"}));
    EXPECT_EQ(cells(view.changes, "count"), (std::vector<std::string>{"30", "2", "1", "2"}));
    // Changed ids keep the order of the result, "9, 8", and are not sorted.
    EXPECT_EQ(cells(view.changes, "detail"),
              (std::vector<std::string>{"101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112", "9, 8", "7", ""}));
    EXPECT_EQ(view.changelog, "Changelog\n• Five quests\n• Fixed pickups");
    // The preview shows the already-installed line and the older-release line together, unlike the
    // consent text, which picks one of them. A null signature warning adds no line.
    EXPECT_EQ(view.diagnostics,
              "Feed used: local signed test feed — https://localfeed.invalid/db/stable/manifest.json\n"
              "Found version 2026.10.18-1 — verified and ready to install.\n"
              "Signed by: wl-release-key-2026-1  •  signature valid: yes\n"
              "This version is already installed.\n"
              "This release is older than the installed data.");
}

TEST(DbUpdateTexts, ConsentNamesTheVersionTheCountsAndOneVersionLine) {
    const Translator tr;
    // The plan starts with both version flags unset, so the first expectation is the bare text.
    // The counts are the sizes of the diff lists: two added, one removed, and an untouched changed
    // list that still prints as 0.
    UpdatePlan plan;
    plan.check.db_version = "2026.01.01-1";
    plan.diff.added = {Json(1), Json(2)};
    plan.diff.removed = {Json(3)};
    const std::string base =
        "Install database version 2026.01.01-1?\n\n2 new, 0 changed, 1 removed quests.\n"
        "The current pack is backed up first. Close WoW before continuing.";
    EXPECT_EQ(consent_text(tr, plan), base);
    plan.already_installed = true;
    EXPECT_EQ(consent_text(tr, plan), base + "\nThis version is already installed.");
    plan.downgrade = true;  // wins over the already-installed line
    // already_installed is still true here, so the exact match also proves that its line has gone.
    EXPECT_EQ(consent_text(tr, plan), base + "\nThis release is older than the installed data.");
}

TEST(DbUpdateTexts, StatusWarningsAndRollback) {
    Translator tr;
    // Null stands for "nothing known yet" in these keys. A null pack reads as "none" with 0 quest
    // fixes, and the null folder, check time and check result read as dashes. The check time is
    // printed twice, in the source line and in the last line.
    const OrderedJson fresh = {{"installed", nullptr}, {"backup", nullptr}, {"lastCheckUtc", nullptr},
                               {"lastCheckResult", nullptr}, {"addonsDir", nullptr}, {"wowRunning", true},
                               {"manifestUrl", "https://updates.invalid/db/stable/manifest.json"},
                               {"updateSource", "not-configured"}};
    EXPECT_EQ(status_text(tr, fresh),
              "Installed data: none  •  0 quest fixes\nAddon folder: —\n"
              "Update source: not configured — https://updates.invalid/db/stable/manifest.json • last check —\n"
              "Last check: —  •  —");
    const OrderedJson dev_key = {{"warning", "DEV_KEY_ALLOWED"}};
    // The warnings have a fixed order: the running game, the missing addon folder, then the
    // signature warning, which arrives through a separate pointer.
    EXPECT_EQ(warning_text(tr, fresh, &dev_key),
              "WoW is running — close the game before installing an update.\n"
              "Wayloft addon folder not found — set the WoW folder in Settings.\n"
              "Warning: signed by a development key (test feed) — not a public release.");
    EXPECT_FALSE(rollback_possible(fresh));

    // Starts as a copy of the fresh status, so the manifest URL and wowRunning = true carry over
    // until they are overwritten.
    OrderedJson installed = fresh;
    installed["installed"] = {{"dbVersion", "2026.10.18-1"}, {"recordCount", 5}};
    // The backup is an object with a null path. Rollback is still offered below once the game is
    // closed, so the presence of the object counts and not its path.
    installed["backup"] = {{"path", nullptr}};
    installed["addonsDir"] = "/games/Interface/AddOns";
    installed["lastCheckUtc"] = "2026-10-19T08:00:00+00:00";
    installed["lastCheckResult"] = "ok";
    installed["updateSource"] = "https";
    EXPECT_EQ(status_text(tr, installed),
              "Installed data: 2026.10.18-1  •  5 quest fixes\nAddon folder: /games/Interface/AddOns\n"
              "Update source: https update server — https://updates.invalid/db/stable/manifest.json • last check "
              "2026-10-19T08:00:00+00:00\nLast check: 2026-10-19T08:00:00+00:00  •  ok");
    EXPECT_FALSE(rollback_possible(installed)) << "the game runs";
    installed["wowRunning"] = false;
    EXPECT_TRUE(rollback_possible(installed));
    const OrderedJson unsigned_warning = {{"warning", "UNSIGNED_ALLOWED"}};
    // With the game closed and the folder set, the signature warning is the one line left; a null
    // pointer then gives an empty text.
    EXPECT_EQ(warning_text(tr, installed, &unsigned_warning),
              "Warning: this release is unsigned (dev mode) — it was not cryptographically verified.");
    EXPECT_EQ(warning_text(tr, installed, nullptr), "");

    // The language is switched on the same translator, which is why it is not const in this test.
    // Comparing with the English label as well catches a German entry that merely falls back to
    // English.
    tr.set_language("de");
    EXPECT_EQ(update_source_label(tr, "local-feed"), tr.tr("db.src.localfeed"));
    EXPECT_NE(update_source_label(tr, "local-feed"), "local signed test feed");
}

TEST(DbUpdateTexts, ProviderRowsAndScanTexts) {
    const Translator tr;
    // The three states take their files cell from different places: the installed row lists its
    // missingFiles, the bundled row its files, and the missing row shows a dash although
    // missingFiles names x.lua.
    const std::vector<Json> status = {
        {{"id", "questiedb"}, {"title", "QuestieDB"}, {"state", "installed"}, {"snapshot", "abc"},
         {"files", Json::array()}, {"missingFiles", {"a.lua", "b.lua"}}, {"fetched", "2026-10-01 10:00"}},
        {{"id", "markers"}, {"title", "Markers"}, {"state", "bundled"}, {"snapshot", "def"},
         {"files", {"m.lua", "n.lua"}}, {"missingFiles", Json::array()}, {"fetched", nullptr}},
        {{"id", "eq"}, {"title", "EQ"}, {"state", "missing"}, {"snapshot", nullptr}, {"files", Json::array()},
         {"missingFiles", {"x.lua"}}, {"fetched", nullptr}},
    };
    const std::vector<TableRow> rows = provider_rows(tr, status);
    EXPECT_EQ(cells(rows, "id"), (std::vector<std::string>{"questiedb", "markers", "eq"}));
    EXPECT_EQ(cells(rows, "state"), (std::vector<std::string>{"installed", "bundled (seeds on scan)", "MISSING"}));
    EXPECT_EQ(cells(rows, "snapshot"), (std::vector<std::string>{"abc", "def", "—"}));
    EXPECT_EQ(cells(rows, "fetched"), (std::vector<std::string>{"2026-10-01 10:00", "—", "—"}));
    EXPECT_EQ(cells(rows, "files"), (std::vector<std::string>{"a.lua, b.lua", "m.lua, n.lua", "—"}));

    // Without a summary there is no text at all, which differs from the empty summary object
    // tested further down.
    EXPECT_EQ(scan_view(tr, std::nullopt, {}, std::nullopt).text, "");
    // The numbers add up as in a real pass: 3 accepted, 2 for review and 2 blocked make the 7 new
    // quests. The two providers listed as missing are what raises the warning.
    const OrderedJson summary = {{"totalScanned", 120}, {"totalNewToBaseline", 7}, {"accepted", 3},
                                 {"review", 2}, {"blocked", 2}, {"providersMissing", {"questiedb", "markers"}}};
    const ScanView missing = scan_view(tr, summary, {}, OrderedJson{{"dbVersion", "2026.10.18-1"}});
    EXPECT_TRUE(missing.warning);
    EXPECT_EQ(missing.text,
              "Local scan: 7 quests new vs baseline — 3 pass, 2 need review, 2 blocked.\n"
              "Scanned 120 quests — 7 new vs baseline • 0 approved fixes • 0 rejected • installed pack 2026.10.18-1\n"
              "Provider data missing: questiedb, markers. Install a snapshot folder below or fetch the source on the "
              "Online page — otherwise those quests cannot be scanned.");
    // An empty object still counts as a scan. Its absent totals read as 0 in the first line but as
    // "none" in the second, and with no missing providers the warning stays off.
    const ScanView unknown = scan_view(tr, OrderedJson::object(), {}, std::nullopt);
    EXPECT_FALSE(unknown.warning);
    EXPECT_EQ(unknown.text,
              "Local scan: 0 quests new vs baseline — 0 pass, 0 need review, 0 blocked.\n"
              "Scanned none quests — none new vs baseline • 0 approved fixes • 0 rejected • installed pack none");

    // The journal's last local scan, past a later remote refresh.
    const OrderedJson journal = {
        {"scans",
         {{{"utc", "2026-10-01T00:00:00+00:00"}, {"totalScanned", 10}, {"totalNew", 1}},
          {{"utc", "2026-10-02T00:00:00+00:00"}, {"totalScanned", 90}, {"totalNew", 4}, {"accepted", 1},
           {"review", 2}, {"blocked", 1}, {"providersMissing", {"eq"}}},
          {{"utc", "2026-10-03T00:00:00+00:00"}, {"kind", "remote_refresh"}, {"summary", OrderedJson::object()}}}}};
    // The expected scan is the middle one: neither the oldest nor the last entry, which has no
    // totals. The journal's totalNew comes back as totalNewToBaseline, the key that scan_view is
    // given above.
    const std::optional<OrderedJson> last = summary_of_journal_scan(journal);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ((*last)["totalScanned"], 90);
    EXPECT_EQ((*last)["totalNewToBaseline"], 4);
    EXPECT_EQ((*last)["providersMissing"], OrderedJson::array({"eq"}));
    // An empty journal gives no value, and scan_view turns a missing summary into an empty text.
    EXPECT_FALSE(summary_of_journal_scan(OrderedJson{{"scans", OrderedJson::array()}}).has_value());
}

}  // namespace
}  // namespace helmdeck
