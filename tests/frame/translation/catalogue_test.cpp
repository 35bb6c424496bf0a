// The catalogue as a whole: the same key set in every language, no empty
// text, the same placeholders per key, and the texts that must stand as given.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helmdeck/frame/translation.hpp"

namespace helmdeck {
namespace {

// One run of keys that share a first component. The count repeats what rests already holds, so a
// word lost or added by mistake in the long lists shows up as a mismatch; a change to the
// catalogue has to touch both. A rest may have dots of its own: "header" with "sources.local"
// gives header.sources.local.
struct KeyGroup {
    const char* prefix;  // first component; empty for the keys without one
    int count;
    const char* rests;   // the rest of each key, blank-separated
};

// Every key of the catalogue, by first component.
const KeyGroup kKeyGroups[] = {
    {"app", 17,
         "title subtitle wdb_started wdb_decoding prepare rebuild_log validate_log "
         "testlab manifest_files rebuild_done err_title jobqueue jobqueue_locked "
         "no_overrides bundle_missing rebuild validate "},
    {"nav", 29,
         "simple advanced to_advanced to_simple home overview myprofiles routebuilder "
         "findquests newquests woevidence myroutes export settings online wowcache "
         "conflicts evidence waypoints routeeditor routes testlab bugs release backup log "
         "map verify99 dbupdate "},
    {"status", 3,
         "ready cancel cancelled "},
    {"header", 4,
         "sources sources.local sources.unsupported lastcheck "},
    {"home", 27,
         "welcome intro profile profile.desc newroute newroute.desc findquests "
         "findquests.desc review review.desc myroutes myroutes.desc export export.desc "
         "settings addon.required addon.desc addon.download addon.error donate "
         "donate.error settings.desc advanced_hint status.none status.line dbupdate "
         "dbupdate.desc "},
    {"bugreport", 13,
         "title open category level zone profile quest description public required "
         "confirm cancel openerror "},
    {"profile", 28,
         "title new edit duplicate delete rename name faction race class level_start "
         "level_end zone playstyle solo group professions empty routes confirm_delete "
         "saved invalid name_required level_bad col.name col.levels col.zone col.routes "},
    {"race", 10,
         "HUMAN DWARF NIGHTELF GNOME HIGH_ORDER_SKYBORNE ORC UNDEAD TAUREN TROLL "
         "WINDSHAPER_SKYBORNE "},
    {"class", 9,
         "WARRIOR PALADIN HUNTER ROGUE PRIEST SHAMAN MAGE WARLOCK DRUID "},
    {"faction", 2,
         "Alliance Horde "},
    {"rb", 41,
         "title route new open rename duplicate delete save saved empty quests steps add "
         "remove up down undo redo optimize validate export show_on_map coverage "
         "pick_profile need_profile no_route in_route official map_missing marker_pickup "
         "marker_turnin marker_objective unknown_location validation_ok validation_fail "
         "delete_confirm optimized already_optimal draft validated exported "},
    {"qp", 23,
         "title search add close col.qid col.name col.zone col.min col.level col.xp "
         "col.state col.pickup col.why f.all f.recommended f.unassigned f.class f.zone "
         "f.level f.hide_assigned loading none added "},
    {"st", 8,
         "RECOMMENDED AVAILABLE IN_ROUTE IN_OFFICIAL REVIEW BLOCKED COMPLETED "
         "ACTIVE_QUEST "},
    {"why", 19,
         "OTHER_FACTION RACE_OR_CLASS_RESTRICTED NOT_SOLO UNKNOWN_LEVEL TOO_HIGH_LEVEL "
         "PICKUP_WAYPOINT_UNVERIFIED TURNIN_WAYPOINT_UNVERIFIED PREREQUISITES_NEED_REVIEW "
         "QUEST_ZONE_UNKNOWN IN_ROUTE IN_OFFICIAL CLASS_QUEST NEAR_LEVEL IN_ZONE VERIFIED "
         "CHAIN COMPLETED_IN_GAME ACTIVE_IN_GAME USER_VERIFIED "},
    {"imp", 58,
         "button title scanning none folder browse col.name col.realm col.class col.level "
         "col.fresh col.completeness preview partial_warn full_ok identity_only "
         "identity_partial errors done_n active_n ready_n level_xp level_only action "
         "act_create act_link act_none seed_route confirm cancel done no_ident "
         "mtime_hours mtime_days mtime_now unlink unlinked imported_badge done_title "
         "res.character res.saved res.counts res.profile_created res.profile_updated "
         "res.profile_linked res.profile_none res.route_created res.route_none "
         "route.no_active route.all_blocked route.no_profile route.no_progress "
         "exists_title exists_ask act_update act_separate open_profile build_route "},
    {"flt", 23,
         "search select_all blanks apply clear clear_all op.eq op.gt op.lt op.between min "
         "max value bad_num bad_range m.contains m.exact col.completion col.official "
         "col.inroute col.classq col.verified col.faction "},
    {"filt", 2,
         "YES NO "},
    {"val", 16,
         "PROFILE LEGAL_PROFILE FACTION LEVEL PREREQ PREREQ_MISSING DUPLICATE SOLO "
         "ENDPOINT ORDER WIRE FIRST_STEP_GATE OBJECTIVES_UNKNOWN EMPTY NAME ok_quest "},
    {"sev", 2,
         "error warn "},
    {"exp", 14,
         "title addon what dest not_found zip install done zip_done blocked backed_up "
         "reload dryrun confirm_install "},
    {"map", 33,
         "title zone reset markers pickup turnin objectives route missing missing_list "
         "zozezod_blocker coverage no_data npc confidence expand search_quest show_hidden "
         "hidden_zones quest_pick extract extract_progress extract_no_client extract_done "
         "src_client_full src_client_partial src_classic src_none partial src_none_zone "
         "coverage_classic empty_guide empty_guide_info "},
    {"rev", 33,
         "title count passed review blocked hint hydrate_hint f.all run f.already_routed "
         "accept dismiss verified edit_verify st.none st.draft st.approved st.rejected "
         "st.needs advisory adv.invalid adv.needs_more_evidence adv.recommend_only sync "
         "sync.running sync.done sync.summary sync.err.no_beta_sv sync.err.sv_missing "
         "sync.err.sv_read wow submit stats "},
    {"woev", 25,
         "title hint c.qids c.proposals c.conflicts c.trusted source f.all f.has_start "
         "f.has_end f.both f.conflict f.trusted f.unverified f.match f.different "
         "f.canonical_missing f.no_proposal col.start col.end col.trust col.canon "
         "col.builds col.events col.last "},
    {"v99", 32,
         "title run.online run.cache export export.running export.done export.line "
         "running done noreport summary online.ok online.off online.skip matrix "
         "gapproposal g.questIdAndGate g.start g.objectives g.end g.navigable f.all "
         "f.gate f.start f.objectives f.end f.conflict f.missing f.single col.missing "
         "col.cats col.provs "},
    {"qe", 116,
         "title meta_level races classes prereqs candidate adv.title adv.needed "
         "adv.proposals wow.title wow.role wow.cand wow.use wow.nonpc wow.unverified "
         "wow.untrusted_note wow.approx wow.origin wowhead wowhead_search wowhead_warn "
         "source_url note pickup objectives turnin etype eid ename zone xy unknown_hint "
         "obj_cols add_obj pick_map picking map_hint clear remove save_draft approve "
         "reject needs_evidence saved_draft approved rejected marked_needs diff_title "
         "warnings origin_draft origin_candidate origin_shipped origin_none "
         "current_status reject_confirm undo undone nothing_to_undo import_wowhead "
         "wowhead_noapi whi.title whi.input_hint whi.quest_ctx whi.fetch whi.open_html "
         "whi.all_files whi.paste_label whi.analyze_paste whi.preview whi.apply "
         "whi.summary whi.prov whi.unsupported whi.unsupported_list whi.apply_hint "
         "whi.applied whi.bad_input whi.no_fields whi.fetching whi.qid_mismatch "
         "whi.origin whi.loc.title whi.loc.tab_pickup whi.loc.tab_objective "
         "whi.loc.tab_turnin whi.loc.objective whi.loc.cur whi.loc.noobj "
         "whi.loc.open_page whi.loc.saved_html whi.loc.capture whi.loc.use_sel "
         "whi.loc.clear whi.loc.add whi.loc.paste_hint whi.loc.open_hint "
         "whi.loc.not_entity whi.loc.nopins whi.loc.loaded whi.loc.quest_page "
         "whi.loc.typed whi.loc.switch_hint whi.loc.badcoords whi.loc.needzone "
         "whi.loc.added whi.loc.captured whi.loc.capture_hint whi.loc.needsel "
         "whi.loc.cantuse whi.vs.verified whi.vs.needs_review whi.vs.unknown_zone "
         "whi.vs.classic_only whi.vs.out_of_range whi.vs.evidence whi.vs.manual "},
    {"ez", 28,
         "title steps step1_lbl step2_lbl step3_lbl step4_lbl character character_hint "
         "import need_profile profile_ok route new_route open_route name band "
         "route_created next back quests_hint need_quests preview_title save_draft "
         "draft_saved export_hint take do turn "},
    {"set", 20,
         "title language font_scale wow_dir browse restart_hint saved wow_cache wl_db "
         "snapshot_path output_path reset font.normal font.large font.largest "
         "info.version info.data info.repo info.addons info.last_online "},
    {"work", 1,
         "running "},
    {"db", 77,
         "title button intro status.installed status.path status.lastcheck none yes no "
         "warn.wowrunning warn.noaddons warn.unsigned warn.downgrade warn.same install "
         "rollback rollback.ask local local.none local.ask local.ask_count local.done diff.title "
         "diff.added diff.changed diff.removed diff.conflicts col.change col.count "
         "col.detail changelog diag manifest result.feed result.ok result.bad result.partial result.sig "
         "consent.title consent installed installed.restart rolledback noserver norelease "
         "local_scan.title local_scan.intro local_scan.run local_scan.review "
         "local_scan.import local_scan.import_err local_scan.imported local_scan.result "
         "local_scan.missing col.provider col.state col.snapshot col.fetched col.files "
         "src.installed src.bundled src.missing remote.run remote.last remote.never "
         "feeddir feeddir.browse feeddir.hint warn.devkey status.feed status.feed_url "
         "status.feed_check src.localfeed src.https src.official src.none scan.stats "},
    {"studio", 7,
         "edit class col.level col.min col.qid lvl_max lvl_min "},
    {"online", 23,
         "add add.title add.name add.url add.type add.parser add.trust add.save "
         "add.err_name add.err_url add.err_parser add.saved type.quests type.endpoints "
         "type.mixed parser.generic parser.questiedb parser.everythingquests src.custom "
         "src.remove src.trusted src.untrusted src.unsupported "},
    {"share", 19,
         "button import title import_title code_hint copy save_file copied saved author "
         "paste_hint browse preview preview_line unknown_qids import_btn profile err done "},
    {"col", 34,
         "profile edits file size suite name zone trust severity band bands reasons "
         "records events profiles mode targets decision old new result task created "
         "detail status source sources field kind faction endpoints verdict excl "
         "profiles_in "},
    {"rt", 17,
         "planner_fail report title title_easy rebuild hint cells result pending affected "
         "new_route kept req_fail untouched not_installed bands override "},
    {"re", 43,
         "block_msg ledger_log ledger_msg paste_go pick_first races save_aborted "
         "saved_msg undo_log title sel qid add_sel paste picked picked_list sel2 bands "
         "anchor placement preview s3 save save_partial ledger retract restore undo "
         "save_file paste_title paste_result paste_line eval_add need_sel need_preview "
         "cancelled blocked saved_log saved saved_n file_saved file_saved2 unsaved_close "},
    {"rel", 15,
         "build zip_line approve manifest note items need_zip approved heading start start_detail start_log "
         "hash_start hash_detail hash_log "},
    {"tl", 8,
         "summary val_frozen val_staged title run findings suite missing "},
    {"wc", 10,
         "wl_db pick_lua pick_wdb scan title wdb_file no_scan new changed results "},
    {"count", 1,
         "records "},
    {"filter", 1,
         "all "},
    {"search", 1,
         "label "},
    {"page", 2,
         "dev dev_note "},
    {"log", 4,
         "queue run cancel_sel ops "},
    {"bk", 1,
         "created "},
    {"ov", 19,
         "title head intro s1_t s1_d s1_btn s2_t s2_d s2_btn s3_t s3_d s3_btn s4_t s4_d "
         "s4_btn bugs adv_hint status_none status_line "},
    {"onl", 32,
         "title check empty summary st.new st.changed st.review ct.new ct.field "
         "conf.agree conf.name_conflict conf.single conf.newqid conf.known unsupported "
         "failed_head failed_line failed_status p.baseline p.baseline_loading p.checking "
         "p.custom_urls p.done p.done_failed p.done_unsupported p.download p.download_at "
         "p.error p.line p.ok p.reading p.unsupported "},
    {"op", 4,
         "late_label online online_detail online_started "},
    {"st2", 1,
         "search "},
    {"tb", 7,
         "new new_sub conf conf_sub name_conflict multi_src diff_line "},
    {"bc", 13,
         "intro ack reject note findings summary pick note_title note_prompt import_sv "
         "subtitle d.no_shipped d.sightings "},
    {"ev", 6,
         "title prepare prepare_btn known empty stats "},
    {"qa", 53,
         "title steps s1 find hint s2 pick_char auto_band mandatory s3 save s4 none "
         "missing load_new enter found not_in_db selected wp_unknown pick_quest pick_rc "
         "pick_band what_else checking check_fail r_illegal r_band r_endpoint r_protected "
         "r_prereq r_conflict r_dup no_notes dup_warn cannot verdict_ok verdict_review "
         "verdict_line verify_first review_title review_body changed save_blocked "
         "save_fail saved_log saved save_first rebuild_title rebuild_body rebuild_started "
         "busy preparing "},
    {"obs", 9,
         "title intro optin payload export done err none needdata "},
    {"", 12,
         "ok cancel save close delete back error warning info yes no loading "},
};

// Keys that belong to the catalogue although no screen shows them.
const char* const kUnshownKeys =
    "nav.findquests nav.myroutes nav.export home.export home.export.desc "
    "home.advanced_hint rb.route rb.open rb.save rb.saved rb.steps rb.show_on_map "
    "rb.pick_profile rb.in_route rb.official rb.map_missing rb.marker_objective "
    "qp.f.level why.IN_ROUTE why.NEAR_LEVEL why.CHAIN imp.errors imp.unlink imp.unlinked "
    "imp.imported_badge val.PREREQ val.ok_quest exp.addon exp.dryrun map.markers "
    "map.zozezod_blocker map.npc map.expand rev.accept rev.dismiss qe.remove "
    "qe.wowhead_noapi set.browse delete back loading work.running online.add.type "
    "online.add.err_parser online.type.quests online.type.endpoints online.type.mixed "
    "online.parser.generic online.parser.questiedb online.parser.everythingquests "
    "online.src.trusted online.src.untrusted online.src.unsupported ov.title tb.new "
    "tb.conf ev.title ev.known rel.items rt.req_fail rt.untouched rt.override tl.missing "
    "re.title re.paste_title re.eval_add re.need_sel re.cancelled re.blocked re.saved_n "
    "re.file_saved re.file_saved2 db.status.feed_url "
    ;

// Extraction splits at any run of whitespace, so the blank at the end of a list makes no empty
// word. The lists are joined from several literals, and each literal must end in a blank: without
// it, the last word of one and the first word of the next would fuse into a single key.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    // The read is the loop condition, so the loop stops at the first failed extraction and a text
    // without words gives an empty vector.
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Builds the full keys from the groups. The result is a set because the order of the lists above
// is not the order of the tables; as sets, the two can be compared directly.
std::set<std::string> expected_keys() {
    std::set<std::string> keys;
    // An empty prefix is recognised by its first character being the terminator. Such a group
    // gives its words unchanged, so "ok" stays "ok", while "app" and "title" become "app.title".
    // Joining with a dot regardless would yield ".ok", which is no key.
    for (const auto& group : kKeyGroups)
        for (const auto& rest : words(group.rests))
            keys.insert(*group.prefix ? std::string(group.prefix) + "." + rest : rest);
    return keys;
}

// Collects the keys of one language as strings of their own, independent of the table. The set
// hides a key that occurs twice, so a caller that cares about repeats has to compare the set's
// size with the table's, as the key-set test does.
std::set<std::string> keys_of(std::string_view lang) {
    std::set<std::string> keys;
    for (const auto& entry : catalogue_texts(lang)) keys.insert(std::string(entry.key));
    return keys;
}

// Cuts at the first dot, so db.status.feed_url counts under "db" and not under "db.status". A key
// without a dot, such as "loading", gives the empty string. That is the same prefix the last group
// carries, and the two must agree for the counts to match.
std::string prefix_of(const std::string& key) {
    const auto dot = key.find('.');
    return dot == std::string::npos ? "" : key.substr(0, dot);
}

// Works in two steps: first the lists above are checked against their own counts, then the table
// of each language against the lists. A failure in the first step points to an uneven edit of the
// lists, one in the second to a language that lacks a key or has one too many.
TEST(TranslationCatalogue, EveryLanguageHoldsTheWholeKeySetWithItsPrefixCounts) {
    const auto expected = expected_keys();
    ASSERT_EQ(expected.size(), 1054u);
    std::map<std::string, int> declared;
    for (const auto& group : kKeyGroups) {
        // The words are counted before they go through a set, so a word written twice in a group
        // counts twice here.
        EXPECT_EQ(static_cast<int>(words(group.rests).size()), group.count) << group.prefix;
        // Assignment by prefix keeps the later count if two groups share a prefix. Each prefix
        // therefore has to stay in a single group; new keys go into the group that exists.
        declared[group.prefix] = group.count;
    }
    // Reading an absent entry through operator[] would insert a zero, and that zero would then
    // take part in the comparison with counted. The group without a prefix has filled the entry by
    // now, so the map stays as it is.
    EXPECT_EQ(declared[""], 12);
    for (const auto lang : LANGS) {
        const auto keys = keys_of(lang);
        EXPECT_EQ(keys, expected) << lang;
        // Equal sets do not rule out a repeat: a table with the keys a, a, b gives a set of two,
        // but its own size is three.
        EXPECT_EQ(keys.size(), catalogue_texts(lang).size()) << lang << ": a key occurs twice";
        std::map<std::string, int> counted;
        // A prefix enters the map with its first key, starting from zero. A group that a language
        // lacks altogether is thus absent here but present in declared, and the maps differ; an
        // unexpected prefix makes them differ the other way round.
        for (const auto& key : keys) ++counted[prefix_of(key)];
        EXPECT_EQ(counted, declared) << lang;
    }
}

// Bisection discards half of the table at each step on the strength of one comparison, so an entry
// out of order can make keys unfindable although they are in the table. The comparison is strict,
// which also rules out equal neighbours.
TEST(TranslationCatalogue, TablesAreSortedForBisection) {
    for (const auto lang : LANGS) {
        const auto table = catalogue_texts(lang);
        // Starts at 1 because each step looks back at i - 1; a table with one entry or none passes
        // without a comparison. A key that is the beginning of another comes first, so
        // header.sources must stand before header.sources.local.
        for (std::size_t i = 1; i < table.size(); ++i)
            EXPECT_LT(table[i - 1].key, table[i].key) << lang << " at " << table[i].key;
    }
}

// Looks the keys up in English alone. The key-set test holds the other languages to the same set,
// so a key found here belongs to them too. Removing one of these keys as unused takes an edit of
// this list, the groups and the tables.
TEST(TranslationCatalogue, UnshownKeysBelongToTheCatalogue) {
    const auto unshown = words(kUnshownKeys);
    // Repeats are dropped before the size is taken, so writing one key twice cannot make up for
    // another that was lost.
    const std::set<std::string> distinct(unshown.begin(), unshown.end());
    EXPECT_EQ(distinct.size(), 73u);
    const auto english = keys_of("en");
    // EXPECT goes on after a failure, so a single run names each key that is gone, not just the
    // first.
    for (const auto& key : distinct) EXPECT_TRUE(english.count(key)) << key;
}

// Finds malformed placeholders by subtraction instead of parsing them. Braces around something
// that is not a name, as in "{x y}", are not reported by placeholder_names, so they are not
// removed and the search at the end finds them.
TEST(TranslationCatalogue, TextsAreNonEmptyAndBracesOnlyOpenPlaceholders) {
    for (const auto lang : LANGS)
        for (const auto& entry : catalogue_texts(lang)) {
            EXPECT_FALSE(entry.text.empty()) << lang << " " << entry.key;
            // Removing every well-formed placeholder leaves no brace behind.
            std::string rest(entry.text);
            // For "Sources: {usable}/{total} usable" the names are usable and total; taking out
            // both tokens leaves "Sources: / usable", which passes. The names come from the
            // untouched entry and not from rest, so erasing does not disturb the loop.
            for (const auto& name : placeholder_names(entry.text)) {
                const std::string token = "{" + name + "}";
                // A name is reported once however often it occurs, so the loop has to clear all
                // its places: "{n} and {n}" has one name but two tokens. Each search starts from
                // the front again, since erasing shifts the text, and each round shortens the
                // text, so the loop ends.
                for (auto at = rest.find(token); at != std::string::npos; at = rest.find(token)) rest.erase(at, token.size());
            }
            // find_first_of looks for either character, so a lone closing brace fails just as a
            // lone opening one does.
            EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << lang << " " << entry.key;
        }
}

// English is the reference: its names make up the totals, and each language is then held to the
// same names, key by key. Comparing sets leaves a translation free in word order, as in "Review
// {count} New Quests" and "{count} neue Quests prüfen", and free to use a name more than once.
TEST(TranslationCatalogue, PlaceholdersCountAndMatchAcrossLanguages) {
    std::set<std::string> names;
    int keys_with_placeholders = 0;
    for (const auto& entry : catalogue_texts("en")) {
        const auto english = placeholder_names(entry.text);
        // Counts texts, not placeholders. The English header.sources adds one here but brings two
        // names, usable and total, to the set below. A name used by several keys is held there
        // once, so neither total can be derived from the other.
        if (!english.empty()) ++keys_with_placeholders;
        names.insert(english.begin(), english.end());
        const std::set<std::string> english_set(english.begin(), english.end());
        for (const auto lang : LANGS) {
            const auto text = catalogue_text(lang, entry.key);
            if (!text) continue;  // a missing key is caught by the key-set test
            const auto other = placeholder_names(*text);
            // A difference in either direction fails. A name found in just one translation would
            // get no value from a caller that follows the English text, and a single missing value
            // leaves the whole text unfilled, as the lookup tests show. A name lost in translation
            // would silently drop the value from the text.
            EXPECT_EQ(std::set<std::string>(other.begin(), other.end()), english_set) << lang << " " << entry.key;
        }
    }
    // Both totals come from English alone and are fixed numbers. Adding an English text with a
    // placeholder moves the first; the second moves only when the name itself is new to the
    // catalogue. Either change has to be carried over here.
    EXPECT_EQ(keys_with_placeholders, 190);
    EXPECT_EQ(names.size(), 152u);
}

// Pins the full wording in each language, down to blanks and accents. The blank at the start of
// header.sources.unsupported is part of the text, so trimming the tables would fail here.
TEST(TranslationCatalogue, GivenTextsStandAsGiven) {
    // One column per language, filled by hand. Adding a code to LANGS does not extend this test; a
    // new language needs a column here and a comparison in the loop.
    struct Row {
        const char* key;
        const char* en;
        const char* de;
        const char* cs;
    };
    const Row rows[] = {
        {"app.title", "Wayloft Helmdeck", "Wayloft Helmdeck", "Wayloft Helmdeck"},
        {"home.review", "Review {count} New Quests", "{count} neue Quests prüfen", "Zkontrolovat {count} nových questů"},
        {"set.language", "Language / Jazyk / Sprache", "Sprache / Language / Jazyk", "Jazyk / Language / Sprache"},
        {"header.sources.unsupported", " ({n} unsupported)", " ({n} nicht unterstützt)", " ({n} nepodporováno)"},
        {"status.cancelled", "Cancelled by user", "Vom Benutzer abgebrochen", "Zrušeno uživatelem"},
    };
    for (const auto& row : rows) {
        // The lookup gives an optional, so a key that is missing compares unequal to the expected
        // text and is reported as an ordinary failure; nothing is dereferenced.
        EXPECT_EQ(catalogue_text("en", row.key), row.en);
        EXPECT_EQ(catalogue_text("de", row.key), row.de);
        EXPECT_EQ(catalogue_text("cs", row.key), row.cs);
    }
}

// Demands one line break with text on both sides. The wording is fixed in English alone: a
// translation may say it in its own words but has to keep the two-line shape.
TEST(TranslationCatalogue, TextsShownOnTwoLinesHoldTheirLineBreakInEveryLanguage) {
    const struct {
        const char* key;
        const char* en;
    } rows[] = {
        {"app.bundle_missing", "Bundle does not exist: {path}\nRun the rebuild in Route Builder first."},
        {"exp.confirm_install", "Install {n} route(s) into {path}?\nA backup of any previous version is made first."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(catalogue_text("en", row.key), row.en);
        for (const auto lang : LANGS) {
            // A missing key becomes an empty text. That has no line break, so it fails at the
            // assertion below instead of reading an empty optional.
            const std::string text(catalogue_text(lang, row.key).value_or(""));
            const auto at = text.find('\n');
            // ASSERT leaves the test at once, because the checks below need a real position: npos
            // + 1 wraps round to 0, and they would report nonsense. The price is that the
            // languages and rows after the failing one are not looked at in that run.
            ASSERT_NE(at, std::string::npos) << lang << " " << row.key;
            // The second search starts one past the first break, so it cannot find that break
            // again. If the break is the last character, the start equals the size, which find
            // accepts and answers with npos.
            EXPECT_EQ(text.find('\n', at + 1), std::string::npos) << lang << " " << row.key;
            // With "ab\ncd" the break is at 2, and 2 > 0 and 3 < 5 both hold. A text "\ncd" fails
            // here with 0, and "ab\n" fails at the next check, where 3 is not below 3.
            EXPECT_GT(at, 0u) << lang << " " << row.key;
            EXPECT_LT(at + 1, text.size()) << lang << " " << row.key;
        }
    }
}

TEST(TranslationCatalogue, LanguagesAndDisplayNames) {
    // Compared as a sequence, so the order of the codes is fixed as well as the selection. Moving
    // a language within LANGS fails here even though the other tests in this suite, which loop
    // over it, would still pass.
    EXPECT_EQ(std::vector<std::string_view>(LANGS.begin(), LANGS.end()),
              (std::vector<std::string_view>{"en", "de", "cs"}));
    // Each language is named in its own words, whichever language is active. A code that is not
    // known comes back unchanged, the empty one included, and case matters: "EN" is not taken for
    // "en".
    const std::pair<const char*, const char*> cases[] = {
        {"en", "English"}, {"de", "Deutsch"}, {"cs", "Čeština"}, {"xx", "xx"}, {"", ""}, {"EN", "EN"}};
    for (const auto& [code, name] : cases) EXPECT_EQ(lang_name(code), name) << code;
}

}  // namespace
}  // namespace helmdeck
