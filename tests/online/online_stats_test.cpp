// The online statistics over a hand-made candidate report: title folding,
// the deduplicated summary, the result rows with their codes and catalogue
// columns, the literal-to-code tables, missing or damaged reports, and the
// cache that computes the views again only when a file changed.

#include <gtest/gtest.h>

#include <limits>

#include "helmdeck/online/online_stats.hpp"
#include "helmdeck/online/statusmap.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// The cases fix which spellings count as one title, since agreement between providers is decided
// on the folded form. Case is folded, ß becomes ss, and each run of characters other than a-z and
// 0-9 becomes one space, with the ends trimmed.
TEST(OnlineStats, NormalizeTitle) {
    // "Žluťoučký kůň" shows that accented letters act as separators and are not reduced to their
    // base letter: Ž drops off the front, ť, č and the "ý " run each turn into one space, and ůň
    // drops off the end, leaving "lu ou k k". A title of nothing but punctuation folds to the
    // empty string, as an empty one does.
    const std::pair<const char*, const char*> cases[] = {
        {"Wanted - X", "wanted x"},     {"WANTED: X", "wanted x"},  {"  Straße  ", "strasse"},
        {"STRASSE", "strasse"},         {"Hunted X", "hunted x"},   {"a--b__c 12", "a b c 12"},
        {"Žluťoučký kůň", "lu ou k k"}, {"!!!", ""},                {"", ""},
    };
    for (const auto& [raw, folded] : cases) EXPECT_EQ(online_stats::normalize_title(raw), folded) << raw;
}

TEST(OnlineStats, StatusMapTables) {
    // A status that is already a code, or that the table does not know, comes back unchanged, so
    // "odd" stays "odd". This differs from the change and confidence tables below, which answer
    // unknown text with an empty code.
    const std::pair<const char*, const char*> statuses[] = {
        {"NOVÝ", "NEW"}, {"ZMĚNA", "CHANGED"}, {"KE KONTROLE", "REVIEW"}, {"-", "NONE"}, {"NEW", "NEW"}, {"odd", "odd"}};
    for (const auto& [raw, code] : statuses) EXPECT_EQ(status_code(raw), code) << raw;

    // The match is case-sensitive: "ZMĚNA minLevel" gives FIELD with the rest of the text as its
    // argument, while the lower-case "změna minLevel" gives neither code nor argument. The other
    // known literals carry no argument.
    const struct {
        const char* raw;
        ChangeCode code;
    } changes[] = {
        {"NOVÝ quest", {"NEW_QUEST", std::nullopt}},
        {"nový qid", {"NEW_QID", std::nullopt}},
        {"Status→Unknown", {"STATUS_UNKNOWN", std::nullopt}},
        {"ZMĚNA minLevel", {"FIELD", "minLevel"}},
        {"změna minLevel", {std::nullopt, std::nullopt}},
        {"something", {std::nullopt, std::nullopt}},
    };
    for (const auto& c : changes) EXPECT_EQ(change_code(c.raw), c.code) << c.raw;

    // The agreement text must start with its number, which becomes the argument and may have
    // several digits, as 12 shows. With "x3" in front or no digits at all the result is empty. Two
    // wordings, one Czech and one partly English, share the code SINGLE.
    const struct {
        const char* raw;
        ConfidenceCode code;
    } confidences[] = {
        {"3 zdroje souhlasí s názvem", {"AGREE", 3}},
        {"12 zdroje souhlasí s názvem", {"AGREE", 12}},
        {"x3 zdroje souhlasí s názvem", {std::nullopt, std::nullopt}},
        {" zdroje souhlasí s názvem", {std::nullopt, std::nullopt}},
        {"1 zdroj – potřebuje review", {"SINGLE", std::nullopt}},
        {"SINGLE_SOURCE – needs review", {"SINGLE", std::nullopt}},
        {"KONFLIKT názvů mezi zdroji", {"NAME_CONFLICT", std::nullopt}},
        {"nový záznam", {"NEW", std::nullopt}},
        {"nový qid", {"NEW_QID", std::nullopt}},
        {"known", {"KNOWN", std::nullopt}},
        {"unknown text", {std::nullopt, std::nullopt}},
    };
    for (const auto& c : confidences) EXPECT_EQ(confidence_code(c.raw), c.code) << c.raw;

    EXPECT_EQ(source_parts("Alpha (nepodporovaný formát)"), std::make_pair(std::string("Alpha"), true));
    EXPECT_EQ(source_parts("Alpha"), std::make_pair(std::string("Alpha"), false));
    // Only the suffix is cut off and reported by the flag, so a label made of the suffix alone
    // leaves an empty name with the flag still true.
    EXPECT_EQ(source_parts(" (nepodporovaný formát)"), std::make_pair(std::string(""), true));
}

// A report of five providers: three with records, one whose files parsed to
// none, one that failed.
OrderedJson fixture_report() {
    // The two counts are taken from the lengths of the id lists, so a report built here is
    // consistent until a test overwrites one of them. The sample is passed separately and holds
    // the old and new value of each changed field.
    auto comparison = [](int records, std::vector<int> fresh, OrderedJson names, std::vector<int> changed,
                         OrderedJson sample) {
        return OrderedJson{{"providerRecords", records}, {"overlap", 0},
                           {"newToBaseline", fresh.size()}, {"newIdList", fresh},
                           {"names", std::move(names)},     {"changedQuests", changed.size()},
                           {"changedQuestIds", changed},    {"changedSample", std::move(sample)}};
    };
    OrderedJson report = OrderedJson::object();
    report["kind"] = "ONLINE_QUEST_DB_CANDIDATE";
    report["generatedAt"] = "2026-12-01T10:00:00.000000+00:00";
    report["baseline"] = {{"path", "quest.lua"}, {"records", 4321}, {"sha256", "0123456789abcdef0123456789abcdef"}};
    // Beta is inserted before Alpha on purpose of order: OrderedJson keeps insertion order, and
    // the tests below expect both the provider list and the choice between two providers' values
    // to follow the report and not the alphabet.
    report["providers"] = OrderedJson::object();
    report["providers"]["beta"] = {{"title", "Beta"}, {"error", nullptr}, {"sha", "bbbbbbbbbbbbbbbbbbbb"},
                                   {"upstreamDate", "2026-11-30"}, {"status", "OK"}, {"parsedQuestRecords", 40}};
    report["providers"]["alpha"] = {{"title", "Alpha"}, {"error", nullptr}, {"sha", "aaaaaaaaaaaaaaaaaaaa"},
                                    {"upstreamDate", nullptr}, {"status", "OK"}, {"parsedQuestRecords", 50}};
    // Gamma has neither a sha nor parsedQuestRecords, so its record count has to come from
    // providerRecords in the comparison, which is 30.
    report["providers"]["gamma"] = {{"title", "Gamma"}, {"error", nullptr}, {"status", "OK"}};
    report["providers"]["delta"] = {{"title", "Delta"}, {"error", nullptr}, {"status", "UNSUPPORTED_FORMAT"},
                                    {"parsedQuestRecords", 0}};
    // A non-null error is what makes this provider a failed one. It has no status of its own and
    // gets no entry in the comparison.
    report["providers"]["epsilon"] = {{"title", "Epsilon"}, {"error", "ConnectionError: offline"}};
    report["comparison"] = OrderedJson::object();
    // The names also cover quest 7, which is changed and not new, because rows for changed fields
    // need a name too. Titles 100 and 101 differ from Alpha's in opposite ways: "WANTED: X" and
    // "Wanted - X" fold alike, "Hunted X" and "Wanted X" do not.
    report["comparison"]["beta"] = comparison(
        40, {100, 101, 102},
        {{"100", "WANTED: X"}, {"101", "Hunted X"}, {"102", "STRASSE"}, {"7", "Seven"}}, {7},
        OrderedJson::array({{{"qid", 7}, {"fields", {{"minLevel", {{"baseline", 8}, {"candidate", 10}}}}}}}));
    // Alpha lists 104 and 105 as new without naming them, and gives quest 7 a minLevel of 9 where
    // Beta says 10. These cover the unnamed quest and the field reported twice.
    report["comparison"]["alpha"] = comparison(
        50, {100, 101, 102, 104, 105}, {{"100", "Wanted - X"}, {"101", "Wanted X"}, {"102", "Straße"}, {"7", "Seven A"}},
        {7, 9},
        OrderedJson::array({{{"qid", 7},
                             {"fields", {{"name", {{"baseline", "Seven"}, {"candidate", "Seven A"}}},
                                         {"minLevel", {{"baseline", 8}, {"candidate", 9}}}}}},
                            {{"qid", 9}, {"fields", {{"questLevel", {{"baseline", 3}, {"candidate", 4}}}}}}}));
    report["comparison"]["gamma"] =
        comparison(30, {102, 103}, {{"102", "strasse"}, {"103", "Lonely"}}, {}, OrderedJson::array());
    report["comparison"]["delta"] = comparison(0, {}, OrderedJson::object(), {}, OrderedJson::array());
    return report;
}

TEST(OnlineStats, SummaryCountsUniqueIdsAndAgreement) {
    // The second argument holds ids already in the baseline. The providers list six distinct new
    // ids, 100 to 105, and 105 is taken out. Id 7 is not among the new ones, so it changes no new
    // count, and it still counts as changed below.
    const OnlineSummary s = classify_online_report(fixture_report(), {105, 7});
    ASSERT_TRUE(s.present);
    EXPECT_EQ(s.generated_at, "2026-12-01T10:00:00.000000+00:00");
    EXPECT_EQ(s.baseline_records, 4321);
    // The baseline hash is cut to its first 16 characters, the provider hashes further down to 10.
    EXPECT_EQ(s.baseline_sha, "0123456789abcdef");
    // Downloaded means without an error, so Delta counts here although it gave no records. It is
    // missing from the usable providers, which are three.
    EXPECT_EQ(s.providers_downloaded, 4);
    EXPECT_EQ(s.providers_failed, 1);
    EXPECT_EQ(s.errors, std::vector<std::string>{"epsilon: ConnectionError: offline"});
    EXPECT_EQ(s.providers_with_usable_records, 3);
    EXPECT_EQ(s.unsupported_format_providers, std::vector<std::string>{"delta"});
    // 100 (two titles fold alike), 102 (three providers, one title) verified;
    // 101 a name conflict; 103 one provider; 104 no name; 105 in the baseline.
    EXPECT_EQ(s.new_unique, 5);
    EXPECT_EQ(s.verified_new, 2);
    EXPECT_EQ(s.verified_new_ids, (std::vector<std::int64_t>{100, 102}));
    EXPECT_EQ(s.name_conflict_new_ids, std::vector<std::int64_t>{101});
    // Whatever is new and not verified needs review: 5 - 2 = 3, namely 101, 103 and 104. The name
    // conflict is part of this number and not added to it.
    EXPECT_EQ(s.needs_review_new, 3);
    // Occurrences add up each provider's own count, so an id three providers list counts three
    // times, and the baseline ids passed in do not lower the sum: Alpha still adds 5 with 105
    // among them.
    EXPECT_EQ(s.occurrence_new_sum, 3 + 5 + 2);
    EXPECT_EQ(s.occurrence_changed_sum, 3);
    EXPECT_EQ(s.changed_unique, 2);
    // Each field of each provider's sample counts: one from Beta and three from Alpha. The
    // minLevel of quest 7 is therefore counted twice.
    EXPECT_EQ(s.field_changes_total, 4);

    ASSERT_EQ(s.per_provider.size(), 4u);
    EXPECT_EQ(s.per_provider[0].id, "beta");
    EXPECT_EQ(s.per_provider[0].sha, "bbbbbbbbbb");
    EXPECT_EQ(s.per_provider[0].date, "2026-11-30");
    EXPECT_EQ(s.per_provider[2].id, "gamma");
    EXPECT_EQ(s.per_provider[2].records, 30);  // from the comparison without parsedQuestRecords
    EXPECT_EQ(s.per_provider[2].sha, std::nullopt);
    EXPECT_EQ(s.per_provider[3].status, "UNSUPPORTED_FORMAT");
    EXPECT_FALSE(s.per_provider[3].usable);
    // The lookup covers the providers that were downloaded, so a caller must handle a null pointer
    // even for an id that stands in the report.
    EXPECT_EQ(s.provider("epsilon"), nullptr);
    // The provider that failed is kept apart, with its error.
    ASSERT_EQ(s.failed_providers.size(), 1u);
    EXPECT_EQ(s.failed_providers[0].id, "epsilon");
    EXPECT_EQ(s.failed_providers[0].status, FAILED_STATUS);
    EXPECT_EQ(s.failed_providers[0].error, "ConnectionError: offline");
    EXPECT_EQ(s.failed_providers[0].records, 0);

    const OrderedJson json = s.to_json();
    // Both keys carry the same number, the deduplicated count of new ids.
    EXPECT_EQ(json["newToSource"], 5);
    EXPECT_EQ(json["newToWayloftUnique"], 5);
    EXPECT_EQ(json["providersParsedAtFileLevel"], 4);
    std::vector<std::string> order;
    for (const auto& [id, entry] : json["perProvider"].items()) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"beta", "alpha", "gamma", "delta"}));
    // Comparing the dumped text also fixes the order of the keys, and shows that an absent date is
    // written as null and not left out.
    EXPECT_EQ(json["perProvider"]["alpha"].dump(),
              R"({"title":"Alpha","status":"OK","sha":"aaaaaaaaaa","date":null,"records":50,"usable":true,"error":null})");

    // Without baseline ids every new id of the report counts.
    EXPECT_EQ(classify_online_report(fixture_report(), {}).new_unique, 6);
}

// Counts no 64-bit integer holds read as 0, and sums stop at the range's end.
TEST(OnlineStats, CountsOutOfRangeReadAsZeroAndSumsSaturate) {
    OrderedJson report = fixture_report();
    // 1e20 lies above the largest signed 64-bit value, about 9.22e18. The next two lines try an
    // unsigned value above that limit and a double far below the lower one.
    report["baseline"]["records"] = 1e20;
    report["providers"]["beta"]["parsedQuestRecords"] = std::numeric_limits<std::uint64_t>::max();
    report["providers"]["alpha"]["parsedQuestRecords"] = -1e300;
    // The sum reads newToBaseline and not the length of newIdList, which still has three entries
    // here. Two maximum values plus Gamma's 2 would overflow, so the sum has to stay at the
    // maximum.
    report["comparison"]["beta"]["newToBaseline"] = std::numeric_limits<std::int64_t>::max();
    report["comparison"]["alpha"]["newToBaseline"] = std::numeric_limits<std::int64_t>::max();
    report["comparison"]["beta"]["changedQuests"] = 2.9;
    report["comparison"]["beta"]["changedQuestIds"] = {7, std::numeric_limits<std::uint64_t>::max()};
    const OnlineSummary s = classify_online_report(report, {});
    // Beta's valid id 7 and Alpha's 7 and 9 leave two distinct ids. Had the oversized one been
    // kept or wrapped, there would be three.
    EXPECT_EQ(s.changed_unique, 2) << "an id past 64 bits is no quest id";
    EXPECT_EQ(s.baseline_records, 0);
    // The 0 stands although the comparison says 40 records: providerRecords steps in when
    // parsedQuestRecords is absent, not when its value is out of range. With no records the
    // provider is no longer usable.
    EXPECT_EQ(s.per_provider[0].records, 0);
    EXPECT_FALSE(s.per_provider[0].usable);
    EXPECT_EQ(s.per_provider[1].records, 0);
    EXPECT_EQ(s.occurrence_new_sum, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(s.occurrence_changed_sum, 2 + 2);  // 2.9 is cut to 2, alpha's two
}

// Without a field this finds the quest's NEW_QUEST row, with one the row for that changed field.
// New-quest rows have no changeField, hence the lookup with a default. The pointer refers into the
// given vector and is valid only as long as that vector is.
const OnlineRow* row_of(const std::vector<OnlineRow>& rows, std::int64_t qid, const char* field = nullptr) {
    for (const OnlineRow& r : rows)
        if (r["qid"] == qid && (field ? r.value("changeField", "") == field : r["changeCode"] == "NEW_QUEST")) return &r;
    return nullptr;
}

TEST(OnlineStats, RowsOfNewQuestsAndChangedFields) {
    ScratchDir dir;
    dir.write("ws/reports/online_candidate.json", fixture_report().dump());
    // The catalogue is not passed to build_online_rows, which gets the report's path alone, so the
    // DB folder has to sit beside the reports folder for its names and levels to be found.
    dir.write("ws/DB/zozezod/quest.lua",
              "questCatalog = {\n"
              "  [7] = { name = \"Catalogue Seven\", questLevel = 10, minLevel = 8, zone = \"Demo Vale\" },\n"
              "  [104] = { name = \"Catalogue 104\", questLevel = 12 },\n"
              "}\n");
    const std::vector<OnlineRow> rows = build_online_rows(dir / "ws/reports/online_candidate.json");

    // Nine rows come from four sampled fields less one duplicate, plus six new ids. Quest 104
    // keeps its new-quest row although the catalogue lists it, so the catalogue fills columns here
    // and does not filter.
    std::vector<std::string> order;
    for (const OnlineRow& r : rows) order.push_back(std::to_string(r["qid"].get<int>()) + ":" + r.value("changeField", "new"));
    EXPECT_EQ(order, (std::vector<std::string>{"7:minLevel", "7:name", "9:questLevel", "100:new", "101:new", "102:new",
                                               "103:new", "104:new", "105:new"}));

    const OnlineRow* verified = row_of(rows, 102);
    ASSERT_NE(verified, nullptr);
    // The sources are listed by provider id, while the name is Beta's spelling. Columns without a
    // catalogue entry hold the text "-", and confArg repeats the number of agreeing sources as an
    // integer for callers that build their own text.
    EXPECT_EQ(verified->dump(),
              R"({"qid":102,"name":"STRASSE","source":"Alpha + Beta + Gamma","sources":["alpha","beta","gamma"],)"
              R"("questLevel":"-","minLevel":"-","zone":"-","changeType":"NOVÝ quest","oldValue":"-","newValue":"STRASSE",)"
              R"("confidence":"3 zdroje souhlasí s názvem","status":"NOVÝ","statusCode":"NEW","changeCode":"NEW_QUEST",)"
              R"("confCode":"AGREE","confArg":3,"unsupportedSources":[]})");
    const OnlineRow* conflict = row_of(rows, 101);
    EXPECT_EQ((*conflict)["confidence"], "KONFLIKT názvů mezi zdroji");
    EXPECT_EQ((*conflict)["status"], "REVIEW");
    EXPECT_EQ((*conflict)["confCode"], "NAME_CONFLICT");
    EXPECT_EQ((*conflict)["confArg"], nullptr);
    const OnlineRow* single = row_of(rows, 103);
    EXPECT_EQ((*single)["confidence"], "1 zdroj – potřebuje review");
    EXPECT_EQ((*single)["confCode"], "SINGLE");
    EXPECT_EQ((*single)["source"], "Gamma");
    // A quest no provider names takes the catalogue's name and levels.
    const OnlineRow* unnamed = row_of(rows, 104);
    // The name column may fall back to the catalogue, but newValue shows only what a provider
    // supplied and so stays "-". Level columns mix types: a number when known, the text "-" when
    // not.
    EXPECT_EQ((*unnamed)["name"], "Catalogue 104");
    EXPECT_EQ((*unnamed)["newValue"], "-");
    EXPECT_EQ((*unnamed)["questLevel"], 12);
    EXPECT_EQ((*unnamed)["minLevel"], "-");

    // The same field of one quest from two providers: the first provider's row.
    const OnlineRow* min_level = row_of(rows, 7, "minLevel");
    ASSERT_NE(min_level, nullptr);
    EXPECT_EQ((*min_level)["source"], "Beta");
    // Beta's own name goes before the catalogue's "Catalogue Seven". The zone and questLevel below
    // still come from the catalogue, as the providers' samples for this row do not carry them.
    EXPECT_EQ((*min_level)["name"], "Seven");
    EXPECT_EQ((*min_level)["oldValue"], 8);
    EXPECT_EQ((*min_level)["newValue"], 10);
    EXPECT_EQ((*min_level)["changeType"], "ZMĚNA minLevel");
    EXPECT_EQ((*min_level)["confidence"], "SINGLE_SOURCE – needs review");
    EXPECT_EQ((*min_level)["statusCode"], "CHANGED");
    EXPECT_EQ((*min_level)["zone"], "Demo Vale");
    EXPECT_EQ((*min_level)["questLevel"], 10);
    // Named by neither the provider nor the catalogue.
    EXPECT_EQ((*row_of(rows, 9, "questLevel"))["name"], "-");
}

TEST(OnlineStats, AProviderWithoutRecordsIsMarkedInItsLabel) {
    OrderedJson report = fixture_report();
    // Delta still has zero records, yet now lists an id that Gamma lists as well, under the same
    // title.
    report["comparison"]["delta"]["newIdList"] = {103};
    report["comparison"]["delta"]["names"] = {{"103", "Lonely"}};
    const ScratchDir dir;
    dir.write("reports/online_candidate.json", report.dump());
    const auto rows = build_online_rows(dir / "reports/online_candidate.json");
    const OnlineRow* shared = row_of(rows, 103);
    EXPECT_EQ((*shared)["source"], "Delta (nepodporovaný formát) + Gamma");
    EXPECT_EQ((*shared)["unsupportedSources"], OrderedJson::array({"delta"}));
    // The marked provider still counts as a source: Delta and Gamma together make AGREE, where
    // Gamma alone gave SINGLE.
    EXPECT_EQ((*shared)["confCode"], "AGREE");
}

TEST(OnlineStats, MissingDamagedAndEmptyReports) {
    ScratchDir dir;
    const auto report = dir / "reports/online_candidate.json";
    const struct {
        const char* name;
        std::optional<std::string> text;
        // Present means that the file could be read as a JSON object. A report without providers
        // or comparison is therefore present with zero counts, which callers can tell apart from
        // no report at all.
        bool present;
    } cases[] = {
        {"absent", std::nullopt, false},
        {"not JSON", "{\"kind\": ", false},
        {"not an object", "[1, 2]", false},
        {"no comparison", R"({"kind":"ONLINE_QUEST_DB_CANDIDATE","generatedAt":"t"})", true},
    };
    for (const auto& c : cases) {
        // Removing a file that does not exist only returns false, so the first case passes through
        // here without an error.
        std::filesystem::remove(report);
        if (c.text) dir.write("reports/online_candidate.json", *c.text);
        const OnlineSummary s = classify_online_results(report);
        EXPECT_EQ(s.present, c.present) << c.name;
        EXPECT_EQ(s.new_unique, 0) << c.name;
        EXPECT_TRUE(s.per_provider.empty()) << c.name;
        EXPECT_TRUE(s.verified_new_ids.empty()) << c.name;
        // The JSON form is empty exactly when no usable report was found. A present but bare
        // report still gives its keys.
        EXPECT_EQ(s.to_json().empty(), !c.present) << c.name;
        EXPECT_TRUE(build_online_rows(report).empty()) << c.name;
    }
}

TEST(OnlineStats, TheViewsAreComputedAgainOnlyWhenAFileChanged) {
    ScratchDir dir;
    OnlineViews views(dir / "reports/online_candidate.json", dir / "DB/zozezod/quest.lua");
    const auto none = views.summary();
    EXPECT_FALSE(none->present);
    // The two results are compared as pointers, not by content, so equality shows that the stored
    // view was handed out again. The missing report is cached in the same way.
    EXPECT_EQ(views.summary(), none);

    dir.write("reports/online_candidate.json", fixture_report().dump());
    const auto first = views.summary();
    EXPECT_EQ(first->new_unique, 6);
    EXPECT_EQ(views.summary(), first);
    const auto rows = views.rows();
    EXPECT_EQ(rows->size(), 9u);
    EXPECT_EQ(views.rows(), rows);

    // The catalogue appears: 105 is no longer new.
    dir.write("DB/zozezod/quest.lua", "questCatalog = {\n  [105] = { name = \"Known\" },\n}\n");
    // Only the catalogue was written, so this shows that the summary depends on both files. The
    // catalogue's ids serve as the baseline, which takes the count from 6 to 5.
    const auto second = views.summary();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->new_unique, 5);
    // Index 8 is the last row, quest 105. It stays in the rows after leaving the summary's new
    // ids, and takes its name from the catalogue because Alpha gave none.
    EXPECT_EQ((*views.rows())[8]["name"], "Known");

    // A new report.
    OrderedJson report = fixture_report();
    report["comparison"].erase("gamma");
    dir.write("reports/online_candidate.json", report.dump());
    // Without Gamma nobody lists 103, and 105 is still in the catalogue, which leaves 100, 101,
    // 102 and 104.
    EXPECT_EQ(views.summary()->new_unique, 4);
}

TEST(OnlineStats, ChangedFieldsKeepEveryProvidersSample) {
    // Unlike the result rows, this list is not reduced to one entry per quest and field: both
    // minLevel values for quest 7 stay. The order is that of the report, down to the fields within
    // a sample.
    const std::vector<ChangedField> changes = changed_fields(fixture_report());
    std::vector<std::string> seen;
    for (const ChangedField& c : changes)
        seen.push_back(c.provider + " " + std::to_string(c.qid) + " " + c.field + " " + c.baseline.dump() + " " +
                       c.candidate.dump());
    EXPECT_EQ(seen, (std::vector<std::string>{"beta 7 minLevel 8 10", "alpha 7 name \"Seven\" \"Seven A\"",
                                              "alpha 7 minLevel 8 9", "alpha 9 questLevel 3 4"}));
    EXPECT_TRUE(changed_fields(OrderedJson::object()).empty());
}

TEST(OnlineStats, TheQuestCacheComparisonsCountOfChangedRecords) {
    // The sources are tried in turn: changedQuests in the diff, then changed in the diff, then
    // changedQuests in the semantic delta. The first that is a list gives its length, so the first
    // full case yields 3 and not 1. A diff that cannot be parsed is passed over like a missing
    // one.
    const struct {
        const char* name;
        std::optional<std::string> diff;
        std::optional<std::string> semantic;
        long long count;
    } cases[] = {
        {"no reports", std::nullopt, std::nullopt, 0},
        {"diff lists changedQuests", R"({"changedQuests": [1, 2, 3], "changed": [1]})", R"({"changedQuests": [1]})", 3},
        {"diff lists changed", R"({"changed": [{"qid": 1}, {"qid": 2}]})", std::nullopt, 2},
        {"diff counts only: the semantic delta's list",
         R"({"compared": [], "summary": {"changedFields": 9}})",
         R"({"addedQuests": [], "changedQuests": [{"qid": 4, "name": "x", "changes": []}]})", 1},
        {"a count is not a list", R"({"changedQuests": 5})", std::nullopt, 0},
        {"damaged diff", "{broken", R"({"changedQuests": [1, 2]})", 2},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps a report written for one from being found by the
        // next.
        ScratchDir dir;
        if (c.diff) dir.write("reports/diff.json", *c.diff);
        if (c.semantic) dir.write("reports/semantic_delta.json", *c.semantic);
        EXPECT_EQ(wdb_changed_count(dir / "reports"), c.count) << c.name;
        // The views get no path to these comparison files and look for them in the folder of the
        // online report, which itself need not exist.
        OnlineViews views(dir / "reports/online_candidate.json", dir / "DB/zozezod/quest.lua");
        EXPECT_EQ(views.wdb_changed(), c.count) << c.name;
    }
    // The views see a new comparison.
    ScratchDir dir;
    OnlineViews views(dir / "reports/online_candidate.json", dir / "DB/zozezod/quest.lua");
    EXPECT_EQ(views.wdb_changed(), 0);
    dir.write("reports/diff.json", R"({"changedQuests": [1, 2, 3, 4]})");
    // The same object answered 0 a moment ago, so the cached count must notice a file that did not
    // exist when it was first asked.
    EXPECT_EQ(views.wdb_changed(), 4);
    EXPECT_TRUE(views.changes()->empty());
    dir.write("reports/online_candidate.json", fixture_report().dump());
    // Four entries and not the three rows for changed fields, because the views pass on each
    // provider's sample.
    EXPECT_EQ(views.changes()->size(), 4u);
}

}  // namespace
}  // namespace helmdeck
