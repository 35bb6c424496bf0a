// The quest-site import's sources: the player's input, saved pages, pasted
// text, staging and the collection over them and the tooltip.
#include <gtest/gtest.h>

#include "helmdeck/questsite/import_build.hpp"
#include "helmdeck/questsite/page/pasted_text.hpp"
#include "helmdeck/questsite/page/quest_page.hpp"
#include "helmdeck/questsite/source_input.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

using namespace helmdeck;

namespace {

// Checks how the quest-site import turns raw input into staged data. Input is first classified,
// then saved pages and pasted text are parsed into the same ParsedFields, which build_import
// stages as supported and unsupported lists with a provenance hash. gather runs that path over a
// page, a text and a tooltip fetcher, and promote_pins afterwards turns map pins into markers on
// the staged result. The fetchers passed in are canned or failing ones, and the page files are
// read from the fixtures directory.
std::string fixture(const char* name) {
    return read_file(std::filesystem::path(HELMDECK_FIXTURES_DIR) / "questsite" / name);
}

// Expected URLs are this prefix plus the id, whatever host, letter case or trailing path the input
// had.
const char* QUEST_URL = "https://www.wowhead.com/zozezod/quest=";

// The lambda keeps its own copy of the payload and ignores the id it is asked for, so one fetcher
// answers any quest.
TooltipFetcher canned(Json payload) {
    return [payload](std::int64_t) { return TooltipFetch{payload, std::nullopt}; };
}

}  // namespace

TEST(SourceInput, ClassifiesEachKindOfInput) {
    struct Case {
        std::string input;
        std::string kind;
        std::optional<std::int64_t> qid;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"  12345 ", "qid", 12345, ""},
        {"0", "error", std::nullopt, "bad_qid"},
        {"000", "error", std::nullopt, "bad_qid"},
        {std::string(30, '9'), "error", std::nullopt, "bad_qid"},
        {"", "error", std::nullopt, "empty"},
        {" \n\t ", "error", std::nullopt, "empty"},
        {"https://www.wowhead.com/zozezod/quest=4021/the-sludge-fen/#comments:id=5", "url", 4021, ""},
        {"HTTP://WOWHEAD.COM/ZOZEZOD/QUEST=77?x=1", "url", 77, ""},
        {"https://de.wowhead.com/zozezod/quest=5#c", "url", 5, ""},
        {"https://www.wowhead.com/zozezod/npc=3412/ruga", "error", std::nullopt, "not_zozezod_url"},
        {"https://www.wowhead.com/classic/quest=5", "error", std::nullopt, "not_zozezod_url"},
        {"https://www.wowhead.com/zozezod/quest=0", "error", std::nullopt, "bad_qid"},
        {"https://example.org/zozezod/quest=5", "text", 7, ""},
        {"https://www.wowhead.com.evil.example/zozezod/quest=5", "text", 7, ""},
        {"<HTML><body>x</body>", "html", std::nullopt, ""},
        {"saved from www.wowhead.com <p>x</p>", "html", std::nullopt, ""},
        {"Selftest Quest - Quest\nLevel 20", "text", 7, ""},
    };
    for (const Case& c : cases) {
        // The 7 is the quest id already known to the caller. Text carries no id of its own and
        // takes it, while a URL or a bare number keeps its own, such as 4021.
        const SourceInput got = parse_source_input(c.input, 7);
        EXPECT_EQ(got.kind, c.kind) << c.input;
        EXPECT_EQ(got.reason, c.reason) << c.input;
        // Rows of these two kinds must set qid, because the expected URL dereferences it.
        if (c.kind == "url" || c.kind == "qid") {
            EXPECT_EQ(got.qid, c.qid) << c.input;
            // The upper-case address without www, ending in QUEST=77?x=1, must still come out as
            // the lower-case prefix followed by 77.
            EXPECT_EQ(got.url, QUEST_URL + std::to_string(*c.qid)) << c.input;
        }
        if (c.kind == "text") EXPECT_EQ(got.qid, c.qid) << c.input;
        if (c.kind == "html" || c.kind == "text") EXPECT_EQ(got.raw, std::string(utf8::ascii_trim(c.input)));
    }
}

TEST(SavedPage, ReadsTheSelftestQuestPage) {
    const ParsedFields f = parse_html(fixture("selftest_quest.html"));
    EXPECT_EQ(f.name, "Selftest Quest");
    EXPECT_EQ(f.level, 20);
    EXPECT_FALSE(f.minLevel) << "a required level of 0 stages nothing";
    ASSERT_TRUE(f.pickup);
    EXPECT_EQ(f.pickup->entityType, "NPC");
    EXPECT_EQ(f.pickup->entityId, 3412);
    EXPECT_EQ(f.pickup->name, "Ruga Ragetotem");
    ASSERT_TRUE(f.turnin);
    EXPECT_EQ(f.turnin->entityId, 3413);
    EXPECT_EQ(f.turnin->name, "Sorek");
    ASSERT_TRUE(f.objectives);
    EXPECT_EQ(*f.objectives, std::vector<std::string>{"Bring 5 Selftest Feathers to Sorek."});
    // The fixture has no pins of its own, so the promotion test can append a script and know that
    // both resulting markers come from it.
    EXPECT_TRUE(f.pin_blocks.empty());
}

TEST(SavedPage, NameAndFactsRules) {
    // The title rule never reaches past the title element.
    EXPECT_EQ(parse_html("<title>Alpha</title><p>Beta - Quest</p><h1>Gamma</h1>").name, "Gamma");
    // The name ends at the first dash that is followed by the word Quest, so the second dash and
    // the X go as well. Long dashes count like hyphens.
    EXPECT_EQ(parse_html("<title>Ünïcode — Quest – X</title>").name, "Ünïcode");
    // A hyphen inside a word is no separator, even when the letters after it begin with Quest.
    EXPECT_EQ(parse_html("<title>A-Questing - Quest</title>").name, "A-Questing");
    // Without a title element the og:title content is used, with its entities decoded and the same
    // suffix cut off.
    EXPECT_EQ(parse_html(R"(<meta property="og:title" content="From &amp; OG - Quest - X">)").name, "From & OG");
    EXPECT_FALSE(parse_html("<p>nothing</p>").name);
    // Later cells win, "Requires level" wins over "Required level", links
    // outside the zozezod folder give no entity.
    const ParsedFields f = parse_html(
        "<th>Level</th><td>5</td><th> LEVEL </th> <td>7</td><th>Requires level</th><td>4</td>"
        "<th>Required level</th><td>3</td>"
        R"(<th>Starts</th><td><a href="/classic/npc=1">Old</a></td>)"
        R"(<th>Completion</th><td><a href="/zozezod/object=55">Chest</a> and <a href="/zozezod/item=9">Key</a></td>)"
        "<th>Plain<b>x</b></th><td>9</td>");
    // Header cells match after trimming and without regard to case, so the second Level cell
    // replaces 5 with 7. The 9 under the header with nested markup has no effect.
    EXPECT_EQ(f.level, 7);
    EXPECT_EQ(f.minLevel, 4);
    EXPECT_FALSE(f.pickup);
    // turnin is the first linked entity of the cell, while turninEntities keeps both in page
    // order.
    ASSERT_TRUE(f.turnin);
    EXPECT_EQ(f.turnin->entityType, "OBJECT");
    ASSERT_EQ(f.turninEntities.size(), 2u);
    EXPECT_EQ(f.turninEntities[1].entityType, "ITEM");
    EXPECT_EQ(f.turninEntities[1].name, "Key");
    // Objectives split at line breaks when the block has no list items.
    const ParsedFields g = parse_html("<h3>OBJECTIVES</h3><div>Kill 3<br>Loot 2<br/> <br></div>");
    // The blank piece between the last two breaks is dropped and gives no empty objective.
    EXPECT_EQ(*g.objectives, (std::vector<std::string>{"Kill 3", "Loot 2"}));
}

TEST(PastedText, ReadsLinesOfThePage) {
    const ParsedFields f = parse_text(
        "\n  Wayloft menu\nSelftest Quest – Quest – Zozezod\nQuest Level: 12\nRequires level 10\n"
        "Starts: Ruga\nStarts: Someone else\nEnds: Sorek\nObjectives\n- Kill 5 boars\n• Bring the tusks\n"
        "Description\nNot an objective\n");
    // The menu line comes first in the text, but a line with the Quest suffix is preferred as the
    // name.
    EXPECT_EQ(f.name, "Selftest Quest");
    EXPECT_EQ(f.level, 12);
    EXPECT_EQ(f.minLevel, 10);
    ASSERT_TRUE(f.pickup);
    // The first Starts line wins here, unlike the Level cells of a saved page, where the later one
    // does.
    EXPECT_EQ(f.pickup->name, "Ruga");
    // Pasted text has no links, so an endpoint is only a name: the id stays unset and the type
    // empty.
    EXPECT_FALSE(f.pickup->entityId);
    EXPECT_EQ(f.pickup->entityType, "");
    EXPECT_EQ(f.turnin->name, "Sorek");
    // Both bullet styles are stripped, and the Description heading ends the list.
    EXPECT_EQ(*f.objectives, (std::vector<std::string>{"Kill 5 boars", "Bring the tusks"}));

    const std::string long_line(130, 'n');
    // With no title line the first line serves as the name, cut from 130 to 120 characters.
    EXPECT_EQ(parse_text(long_line + "\nmore").name, std::string(120, 'n'));
    EXPECT_FALSE(parse_text(" \n \n").name);
    EXPECT_FALSE(parse_text("Level 99999999999999999999999").level) << "no number past 64 bits";
}

TEST(Staging, ListsWhatWasFoundAndWhatWasNot) {
    ParsedFields f;
    // A name of blanks counts as not found, and so does the pickup below, which has a type but
    // neither id nor name. The turn-in is accepted on its name alone.
    f.name = "  ";
    f.level = 20;
    f.turnin = EndpointEntity{"", std::nullopt, "Sorek", std::nullopt};
    f.pickup = EndpointEntity{"NPC", std::nullopt, "", std::nullopt};
    f.objectives = std::vector<std::string>{std::string(200, 'o')};
    const StagedImport s = build_import(0, "text", "raw", f);
    // Quest id 0 means no known quest, so neither an id nor a URL is staged.
    EXPECT_FALSE(s.qid);
    EXPECT_FALSE(s.url);
    // The number in brackets is how many objectives were found. The unset minimum level appears in
    // neither list.
    EXPECT_EQ(s.supported, (std::vector<std::string>{"level", "turnin", "objectives[1]"}));
    EXPECT_EQ(s.unsupported, (std::vector<std::string>{"name", "pickup"}));
    EXPECT_EQ((*s.fields.objectives)[0].desc, std::string(160, 'o'));
    EXPECT_EQ(s.provenance.sha256, sha256_hex("raw"));
    // The 32 characters are 26 of date and time, down to microseconds, and 6 of UTC offset, which
    // is why the offset is read from position 26.
    EXPECT_EQ(s.provenance.observedUtc.size(), 32u);
    EXPECT_EQ(s.provenance.observedUtc.substr(26), "+00:00");
}

TEST(Gather, SavedPageWinsOverTextAndTooltip) {
    const std::string page = fixture("selftest_quest.html");
    const StagedImport off = gather(90001, failing_fetcher("off"), page);
    EXPECT_EQ(off.fields.name, "Selftest Quest");
    EXPECT_EQ(off.fields.level, 20);
    EXPECT_EQ(off.fields.pickup->entityId, 3412);
    EXPECT_EQ(off.fields.turnin->entityId, 3413);
    EXPECT_EQ(off.supported, (std::vector<std::string>{"name", "level", "pickup", "turnin", "objectives[1]"}));
    EXPECT_TRUE(off.unsupported.empty());
    // A failed tooltip fetch is still recorded as a source, with its reason after the colon.
    EXPECT_EQ(off.provenance.kind, "html+tooltip-api:off");
    EXPECT_EQ(off.provenance.sources, (std::vector<std::string>{"html", "tooltip-api:off"}));
    // With several sources the hash covers the page alone, not the merged fields.
    EXPECT_EQ(off.provenance.sha256, sha256_hex(page));
    EXPECT_EQ(off.url, std::string(QUEST_URL) + "90001");
    EXPECT_EQ(off.client, "zozezod");

    const Json payload = {{"name", "Tooltip Name"}, {"tooltip", "Tooltip Name<br>Requires level 18<br>"}};
    // No page is given this time, so the text ranks first and its name beats the tooltip's. The
    // tooltip still fills the minimum level, which the text lacks.
    const StagedImport both = gather(90001, canned(payload), std::nullopt, std::string("Typed - Quest\nEnds: Zed"));
    EXPECT_EQ(both.fields.name, "Typed");
    EXPECT_EQ(both.fields.minLevel, 18);
    EXPECT_EQ(both.provenance.kind, "text+tooltip-api");
}

TEST(Gather, NoSourceAtAllHashesAnEmptyObject) {
    const StagedImport s = gather(5, failing_fetcher("http_404"));
    EXPECT_TRUE(s.fields.empty());
    EXPECT_EQ(s.unsupported, (std::vector<std::string>{"name", "pickup", "turnin", "objectives"}));
    // This is the SHA-256 of the two characters {}, which stand in when no source delivered
    // anything.
    EXPECT_EQ(s.provenance.sha256, "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
    EXPECT_EQ(s.provenance.kind, "tooltip-api:http_404");
    // A tooltip payload is hashed as the JSON text it stands for.
    const Json payload = {{"name", "Ü"}};
    // The hashed text has a space after the colon and escapes non-ASCII letters. Compact output or
    // raw UTF-8 would give another digest for the same payload.
    EXPECT_EQ(gather(5, canned(payload)).provenance.sha256, sha256_hex(R"({"name": "\u00dc"})"));
}

TEST(Gather, EntityPageGivesSpawnMarkersAndNoFields) {
    const StagedImport s = gather(90001, failing_fetcher("off"), fixture("npc_3412.html"));
    // An NPC page is told apart from a quest page in the kind, and its content goes to markers
    // instead of quest fields.
    EXPECT_EQ(s.provenance.kind, "html-entity+tooltip-api:off");
    EXPECT_FALSE(s.fields.name);
    ASSERT_TRUE(s.markers);
    ASSERT_EQ(s.markers->size(), 2u);
    EXPECT_EQ((*s.markers)[0].entityId, 3412);
    EXPECT_EQ((*s.markers)[0].notes, "spawn pin on NPC 3412 page");
}

TEST(Promotion, TurnsPinsIntoMarkersOnce) {
    const std::string page = fixture("selftest_quest.html");
    const std::string with_pins = page + R"(<script>new Mapper({zone: 1440, coords: [[61.6,20.2],[61.0,21.0]]})</script>)";
    StagedImport s = gather(90001, failing_fetcher("off"), with_pins);
    EXPECT_NE(std::find(s.unsupported.begin(), s.unsupported.end(), "pins(unmapped)"), s.unsupported.end());
    // The set holds the zone id used by the appended script, which lets its two coordinates become
    // markers.
    promote_pins(s, std::set<std::int64_t>{1440});
    ASSERT_TRUE(s.markers);
    ASSERT_EQ(s.markers->size(), 2u);
    for (const LocationMarker& m : *s.markers) {
        // A pin on a quest page does not say whether it marks the pickup, the turn-in or something
        // else, so the role stays unset and the list reports pins(ambiguous) instead of
        // pins(unmapped).
        EXPECT_FALSE(m.role);
        EXPECT_EQ(m.verificationStatus, "EVIDENCE");
        EXPECT_EQ(m.notes, "generic quest-page pin — role unassigned");
        EXPECT_EQ(m.sourceKind, "html+tooltip-api:off");
        EXPECT_EQ(m.snapshotSHA256, s.provenance.sha256);
    }
    EXPECT_EQ(std::count(s.unsupported.begin(), s.unsupported.end(), "pins(unmapped)"), 0);
    EXPECT_EQ(std::count(s.unsupported.begin(), s.unsupported.end(), "pins(ambiguous)"), 1);
    // A second call must change nothing: still two markers, not four, and a single ambiguous
    // entry.
    promote_pins(s, std::set<std::int64_t>{1440});
    EXPECT_EQ(s.markers->size(), 2u);
    EXPECT_EQ(std::count(s.unsupported.begin(), s.unsupported.end(), "pins(ambiguous)"), 1);
}
