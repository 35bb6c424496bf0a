// fixturegen fuzz-seeds OUT: the seed sets of the fuzz targets, one folder
// per set under OUT, each holding small valid inputs of one decoder made by
// the program's own writers from a small demo world (fuzz/targets.cmake
// names the set each target starts from). The same build gives the same
// bytes.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "casc/blp_writer.hpp"
#include "casc/casc_writer.hpp"
#include "casc/demo_tiles.hpp"
#include "generators.hpp"
#include "quest_world.hpp"
#include "saved_variables.hpp"
#include "wdb_writer.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/sharing/route_share.hpp"
#include "helmdeck/support/codec/base85.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/rebuild/rebuild_report.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"

namespace fixturegen {
namespace {

namespace fs = std::filesystem;

// The cache files' separator in a quest_cache seed (see fuzz/targets/quest_cache.cpp).
constexpr const char* CACHE_SEPARATOR = "\n--8<--\n";

// The one way the functions below put out a seed: they build bytes in memory, or files under a
// scratch folder, and pass them to add. It does not delete the scratch folder; gen_fuzz_seeds made
// that and removes it.
class SeedWriter {
public:
    SeedWriter(fs::path out, fs::path scratch) : out_(std::move(out)), scratch_(std::move(scratch)) {}
    // A second seed with the same set and name replaces the first, which is why many callers put a
    // running number in the name.
    void add(const std::string& set, const std::string& name, const std::string& bytes) const {
        helmdeck::write_file_atomic(out_ / set / name, bytes);
    }
    // A fresh folder of its own for writers that need files.
    fs::path scratch(const std::string& name) const {
        // An existing folder is returned with its contents, so each caller needs a name of its own
        // for it to start empty.
        const fs::path dir = scratch_ / name;
        fs::create_directories(dir);
        return dir;
    }

private:
    fs::path out_;
    fs::path scratch_;
};

// Shared by the share seeds and the profile store's seed, so both sets describe the same
// character.
helmdeck::PersonalProfile seed_profile() {
    helmdeck::ProfileOptions options;
    options.playstyle = "SOLO";
    return helmdeck::make_profile("Seed", "NIGHTELF", "DRUID", 1, 12, options);
}

// The route id and the time are passed in as fixed text, so they do not differ between runs. The
// caller gives the id of the profile the route belongs to.
helmdeck::RouteDraft seed_route(const std::string& profile_id) {
    helmdeck::RouteDraft r = helmdeck::make_route(profile_id, "Teldrassil", 1, 12, "R-SEED", "2026-12-01T10:00:00+00:00");
    for (const helmdeck::QuestId id : {456, 457, 3116}) r.quests.push_back({id, ""});
    return r;
}

// Writes a small repository and sorts its files into sets by extension. The returned folder is
// read again by provider_seeds and route_maintenance_seeds, so it has to outlive this call.
fs::path lua_and_bundle_seeds(const SeedWriter& seeds) {
    const fs::path repo = seeds.scratch("repo");
    QuestWorldOptions world;
    // The small counts keep the inputs short. quest_cache_seeds and evidence_seeds build their
    // worlds with the same two numbers.
    world.catalog_quests = 40;
    world.new_quests = 2;
    write_repo(repo, world, default_standins());
    for (const auto& entry : fs::recursive_directory_iterator(repo)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const std::string bytes = helmdeck::read_file(entry.path());
        if (entry.path().extension() == ".lua") seeds.add("lua", name, bytes);
        if (entry.path().extension() == ".json") seeds.add("bundle", name, bytes);
    }
    // The reader's forms in small: every literal, nesting, comments, globals.
    seeds.add("lua", "forms.lua",
              "-- comment\nA = { 1, 2.5, -3e2, 0x1F, \"s\\n\\065\", 'q', [[long]], true, false, nil,\n"
              "  [10] = { x = 0.5, [\"y\"] = 1 }, nested = { { {} } } }\nB = 7 --[[ block ]] C = \"\\z\n  x\"\n");
    // One route with both forms of a step: quest 456 alone, and quest 457 with a nested object
    // that names a different quest, 3116.
    seeds.add("bundle", "tiny.json",
              R"({"routes":[{"profile":"NIGHTELF_DRUID_SOLO","levels":"1-12","steps":[{"quest":456},)"
              R"({"quest":457,"complete":{"quest":3116}}]}]})");
    return repo;
}

// The providers' data files of the same small world, as the providers ship them.
void provider_seeds(const SeedWriter& seeds, const fs::path& repo) {
    const fs::path out = seeds.scratch("providers");
    // Needs the repository that lua_and_bundle_seeds has already written; an empty folder would
    // not do.
    write_providers(out, repo, 3, "raw");
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_regular_file() && entry.path().extension() == ".lua")
            seeds.add("providers", entry.path().filename().string(), helmdeck::read_file(entry.path()));
    }
}

// A release feed of three records: its manifest and its release file.
void release_seeds(const SeedWriter& seeds) {
    const fs::path out = seeds.scratch("feed");
    FeedOptions feed;
    feed.out = out;
    // The options are filled by hand here, past parse_feed's demand for a signing choice. Unsigned
    // needs no key file, and with no key id set the manifest has neither signedBy nor signature.
    feed.signing = Signing::Unsigned;
    feed.records = 3;
    // Besides the two files this prints its JSON summary to standard output, as write_casc does in
    // archive_seeds, so a run of fuzz-seeds is not silent.
    write_feed(feed);
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "manifest.json") seeds.add("manifest", name, helmdeck::read_file(entry.path()));
        if (name == "release.json") seeds.add("release", name, helmdeck::read_file(entry.path()));
    }
}

// Works in memory, without a scratch folder: one world becomes three cache files, which are joined
// into a single seed, and then single record payloads are taken from the same records.
void quest_cache_seeds(const SeedWriter& seeds) {
    QuestWorldOptions options;
    options.catalog_quests = 40;
    options.new_quests = 2;
    wdb::CacheFiles files = wdb::cache_from_world(build_quest_world(options));
    // The cut comes before the encoding, so it limits both the joined cache seed and the payload
    // seeds, which end at quest_7 at the latest.
    if (files.quests.records.size() > 8) files.quests.records.resize(8);
    // The order is quests, creatures, objects, with a separator between neighbours and none at the
    // end. A target that splits this seed has to use the same order and the same separator.
    seeds.add("questcache", "cache", wdb::encode_file(files.quests) + CACHE_SEPARATOR +
                                         wdb::encode_file(files.creatures) + CACHE_SEPARATOR +
                                         wdb::encode_file(files.objects));
    int n = 0;
    for (const auto& r : files.quests.records) seeds.add("questpayload", "quest_" + std::to_string(n++), r.payload);
    n = 0;
    for (const auto& r : files.creatures.records) {
        // Four creature payloads are enough, creature_0 to creature_3. They share the set with the
        // quest payloads, so it also holds records of another type.
        if (n == 4) break;
        seeds.add("questpayload", "creature_" + std::to_string(n++), r.payload);
    }
}

// One route and profile are put out in three forms: the share code, the text of a route file and
// the bare JSON payload.
void share_seeds(const SeedWriter& seeds) {
    const helmdeck::PersonalProfile profile = seed_profile();
    const helmdeck::RouteDraft route = seed_route(profile.profile_id);
    const helmdeck::SharePayload payload = helmdeck::make_payload(route, profile, "Seed");
    seeds.add("share", "code", helmdeck::encode_share(route, profile, "Seed"));
    // The payload goes to JSON text and back through check_payload first, so the file is made from
    // what the checker returns and not from the object built above.
    seeds.add("share", "file.wlroute", helmdeck::wlroute_text(helmdeck::check_payload(
                                           helmdeck::Json::parse(helmdeck::payload_to_json(payload).dump()))));
    seeds.add("sharepayload", "payload.json", helmdeck::payload_to_json(payload).dump());
}

// Runs the program's own stores on files below the scratch folder and copies what they wrote. Each
// store lives in a block of its own and is gone before its file is read.
void workspace_seeds(const SeedWriter& seeds) {
    const fs::path ws = seeds.scratch("workspace");
    helmdeck::PathRoots roots;
    roots.workspace = ws / "ws";
    roots.pkg_dir = ws / "pkg";
    roots.repo_root = ws / "repo";
    // All roots lie below the scratch folder, so none of this touches a real workspace.
    roots.install_root = roots.workspace;
    const helmdeck::Paths paths = helmdeck::Paths::from_roots(roots);
    {
        helmdeck::Settings settings(paths);
        settings.set(helmdeck::setting::language, "de");
        // The letters outside ASCII put multi-byte UTF-8 into a path value.
        settings.set(helmdeck::setting::wow_dir, "C:/Hry/Světy");
        settings.save();
    }
    seeds.add("settings", "settings.json", helmdeck::read_file(paths.settings_path));

    {
        // There is no save call here, nor for the profile and route stores below: their files have
        // to be complete by the end of the block. The settings and corrections are saved
        // explicitly.
        helmdeck::JobQueue queue(helmdeck::job_queue_path(paths));
        // One job with arguments and one without, so the file shows both forms.
        queue.submit("scan", helmdeck::OrderedJson{{"folder", "x"}});
        queue.submit("rebuild");
    }
    seeds.add("jobs", "queue.json", helmdeck::read_file(helmdeck::job_queue_path(paths)));

    // The stores' seeds start with the byte that picks the store (see fuzz/targets/stores.cpp).
    const fs::path state = ws / "state";
    {
        helmdeck::CorrectionStore store(helmdeck::CorrectionStore::default_path(state));
        helmdeck::QuestCorrection record = helmdeck::QuestCorrection::blank(1413);
        record.set_pickup(helmdeck::make_endpoint("NPC", 3, "Gornek", 1413, 0.5, 0.3));
        store.approve(record, "seed");
        store.save();
    }
    // The byte is 0 for corrections, 1 for profiles and 2 for routes. It is built with a count
    // because a plain \"\\0\" literal would be taken as an empty string and the byte would be
    // lost.
    seeds.add("stores", "corrections", std::string(1, '\0') +
                                           helmdeck::read_file(helmdeck::CorrectionStore::default_path(state)));
    const fs::path profiles_file = state / "profiles.json";
    const fs::path routes_file = state / "routes.json";
    // Declared outside the blocks because the route saved below must name the profile under the id
    // that the profile store returned.
    std::string profile_id;
    {
        helmdeck::ProfileStore store(profiles_file);
        profile_id = store.upsert(seed_profile()).profile_id;
    }
    seeds.add("stores", "profiles", std::string(1, '\1') + helmdeck::read_file(profiles_file));
    {
        helmdeck::RouteStore store(routes_file);
        store.upsert(seed_route(profile_id));
    }
    seeds.add("stores", "routes", std::string(1, '\2') + helmdeck::read_file(routes_file));
}

// Inputs that once reached a recursion or a quadratic scan: a long line and
// deep nesting, in the form each reader takes.
void long_and_deep_seeds(const SeedWriter& seeds) {
    seeds.add("lua", "long_change.lua",
              "WayloftCharDB = { guideProgress = { r = { entry = { changes = { \"QUEST TURNED IN:" +
                  std::string(20000, ' ') + "77\" } } } } }\n");
    // Balanced braces, 300 levels deep, so the input can be read to its end if the depth is
    // accepted. The next seed opens 3001 braces and closes none.
    seeds.add("lua", "deep.lua", "WayloftCharDB = " + std::string(300, '{') + std::string(300, '}') + "\n");
    seeds.add("evidence", "deep.lua", "WayloftDB = { records = " + std::string(3000, '{') + "\n");
    // Besides the 20000-character title, mapID is a quoted real where questID is a plain number,
    // and the time has eleven digits, more than 32 bits can hold.
    seeds.add("evidence", "long_string.lua",
              "WayloftDB = { [\"records\"] = { { [\"event\"] = \"GIVER\", [\"title\"] = \"" + std::string(20000, 'x') +
                  "\", [\"questID\"] = 5, [\"mapID\"] = \"14.5\", [\"x\"] = 1, [\"y\"] = 1, [\"time\"] = 17773778000 } } }\n");
    // Each comment holds a single quote mark, so a scanner that looks for strings inside comments
    // loses its place. By the key table, entry 5 gives its fields by position, name \"Five\" and
    // level 7, while entry 6 names them.
    seeds.add("providers", "commented.lua",
              "-- Don't edit by hand\nQuestieDB.questKeys = {\n  ['name'] = 1, --[[ it's ]]\n  ['questLevel'] = 2,\n}\n"
              "[5] = {\"Five\", 7}, -- a quote ' here\n[6] = { name = \"Six\", questLevel = 3 }\n");
}

// The archive storage of the demo client and its structures in small: the
// build info and configuration, index files, BLTE blocks in every chunk
// mode, the encoding file, the root manifest, TVFS listings, BLP textures
// of every encoding and the tile manifest.
void archive_seeds(const SeedWriter& seeds) {
    namespace casc = fixturegen::casc;
    // The whole demo client is written, but only its build info, configuration and index files
    // become seeds. The other sets below are made directly from the writers, which keeps them
    // small.
    const fs::path client = seeds.scratch("client");
    write_casc(client, "wow_classic_beta", "1.15.0.60001");
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(client)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const std::string bytes = helmdeck::read_file(entry.path());
        // Configuration files are known by their place: from config/ab/cd/KEY, three steps up lead
        // to \"config\". Index files get the number after their extension, so equal names from
        // different folders stay apart; the counter is shared, so either kind may skip numbers.
        if (name == ".build.info") seeds.add("cascconfig", "build.info", bytes);
        else if (entry.path().parent_path().parent_path().parent_path().filename() == "config")
            seeds.add("cascconfig", "config_" + std::to_string(n++), bytes);
        else if (entry.path().extension() == ".idx") seeds.add("cascindex", name + std::to_string(n++), bytes);
    }
    // Four texts in four modes give seeds 0 to 15, numbered text * 4 + mode: seed 6 is \"x\" in
    // chunked form. The last text is 5004 bytes, long and repetitive with a different end.
    const std::string texts[] = {"", "x", "Wayloft archive storage", std::string(5000, 'q') + "tail"};
    n = 0;
    for (const std::string& text : texts)
        for (casc::Blte mode : {casc::Blte::single_plain, casc::Blte::single_zlib, casc::Blte::chunked, casc::Blte::nested})
            seeds.add("blte", std::to_string(n++), casc::blte_encode(text, mode));
    std::string deep = casc::blte_encode("core", casc::Blte::single_plain);
    // Each turn puts 9 bytes in front: the magic, a header size of zero, which means one chunk
    // without a table, and the mode \"F\" for a nested block. Twelve turns add 108 bytes around
    // the plain \"core\" block.
    for (int depth = 0; depth < 12; ++depth) deep = std::string("BLTE") + std::string(4, '\0') + "F" + deep;
    seeds.add("blte", "deep", deep);

    const std::string a = casc::key16("a"), b = casc::key16("b"), c = casc::key16("c");
    seeds.add("cascencoding", "small", casc::encoding_file({{a, {casc::key16("ea")}}, {b, {casc::key16("eb"), casc::key16("eb2")}}}));
    // Each encoded key here is also the content key of another entry, a to b to c and back to a,
    // so following them round never ends.
    seeds.add("cascencoding", "pages", casc::encoding_file({{a, {b}}, {b, {c}}, {c, {a}}}, 1));
    // The ids 1, 5 and 6 have one gap and one pair of neighbours; the next seed leaps from 2 to
    // 40000 in its second block and gives its two blocks different flags.
    seeds.add("cascroot", "named", casc::root_manifest({{{{1, a}, {5, b}, {6, c}}, true}}));
    seeds.add("cascroot", "two_blocks", casc::root_manifest({{{{1, a}}, false}, {{{2, b}, {40000, c}}, true}}));
    // Nine bytes, as long as the keys of the plain files beside it. The first byte is the only one
    // that differs from the run of letters.
    const std::string nested_key = std::string(1, '\x01') + std::string(8, 'n');
    seeds.add("casctvfs", "flat", casc::tvfs_manifest({{"a/b.txt", std::string(9, 'k')}, {"c", std::string(9, 'm')}}));
    seeds.add("casctvfs", "nested", casc::tvfs_manifest({{"sub", nested_key}, {"interface/x.blp", std::string(9, 'k')}}));

    n = 0;
    for (const casc::BlpKind kind : {casc::BlpKind::palette, casc::BlpKind::palette_alpha8, casc::BlpKind::dxt1,
                                     casc::BlpKind::dxt3, casc::BlpKind::dxt5, casc::BlpKind::argb8888}) {
        // Raised before use, so the six encodings take tiles 1 to 6 and each shows a different
        // picture, at an edge of 16 pixels instead of the client's 256.
        ++n;
        seeds.add("blp", casc::blp_kind_name(kind), casc::encode_blp(casc::demo_tile(1411, n, 16), kind));
    }
    seeds.add("tiles", "zozezod_tiles.json", casc::demo_manifest_json());
}

// The evidence collector's account file of the demo game folder.
void evidence_seeds(const SeedWriter& seeds) {
    const fs::path game = seeds.scratch("game");
    QuestWorldOptions options;
    options.catalog_quests = 40;
    options.new_quests = 2;
    write_saved_variables(build_quest_world(options), game);
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
        const std::string bytes = helmdeck::read_file(entry.path());
        // A plain text search keeps the account files that mention records and drops other Lua
        // files in the tree.
        if (bytes.find("records") != std::string::npos) seeds.add("evidence", "account_" + std::to_string(n++), bytes);
    }
}

// Addresses of the release feed: a manifest address and a file reference on
// the next line; paths below the local feed's base.
void feed_address_seeds(const SeedWriter& seeds) {
    // The pairs vary how the file is named: relative to the manifest, on another host, and without
    // a scheme. In the third, the feed's host stands before an \"@\", where URL syntax puts the
    // user part, so the host is the name after it. The last has a trailing dot on the host and
    // encoded dots in the path.
    const char* pairs[] = {
        "https://feed.example.org/db/stable/manifest.json\n../releases/2026.10.18-1/release.json",
        "https://Feed.Example.org:8443/m.json\nhttps://cdn.example.net/r.json",
        "https://feed.example.org/m.json\nhttps://feed.example.org%2F@evil.example/r.json",
        "https://[::1]/m.json\n//cdn.example.net/r.json",
        "https://feed.example.org./m.json\nr%2e%2e/x.json",
    };
    int n = 0;
    for (const char* pair : pairs) seeds.add("feedurls", std::to_string(n++), pair);
    // Decoded, the third path is db/../outside.json, which still ends inside the base, while the
    // fourth climbs one level above it. In the last, %5C is a backslash, which separates folders
    // on Windows but is part of a name on POSIX.
    const char* paths[] = {"db/stable/manifest.json", "db/releases/r.json", "db/%2e%2e/outside.json", "db/../../outside.json",
                           "db%5Cstable%5Cmanifest.json"};
    n = 0;
    for (const char* path : paths) seeds.add("localfeed", std::to_string(n++), path);
}

void codec_seeds(const SeedWriter& seeds) {
    // The lengths matter for base85, which works on groups of four bytes: 0 has no group, 1 is a
    // partial one, 300 is exactly 75, and 5 leaves one byte over. The last text is also not valid
    // UTF-8.
    const std::string texts[] = {"", "a", "Wayloft route text, repeated; Wayloft route text, repeated.",
                                 std::string(300, '\0'), "\xff\xfe\xfd\x01\x02"};
    int n = 0;
    for (const std::string& text : texts) {
        const std::string name = std::to_string(n++);
        seeds.add("zlib", name, helmdeck::zlib_compress(text));
        // Encodes the text itself and not the compressed bytes, so the two sets do not depend on
        // each other.
        seeds.add("base85", name, helmdeck::base85::encode(text));
    }
}

// Tooltip answers of the quest site: payloads with HTML and references.
void tooltip_seeds(const SeedWriter& seeds) {
    // Mixes two spellings of the line break with a named entity, a hexadecimal one, one without
    // its semicolon and a reference to character 0.
    seeds.add("tooltip", "answered.json",
              R"({"name":"Boar Trouble","tooltip":"<b>Boar Trouble</b><br />Requires level 10<br>)"
              R"(Objectives:<br>- Kill 5 boars &amp; wolves &#x2014; &notin &#0;"})");
    seeds.add("tooltip", "unnamed.json", R"({"name":"","tooltip":"<br/>"})");
    // Bare HTML without the JSON around it. The number is above 1114111, the last Unicode code
    // point, and the final tag is never closed.
    seeds.add("tooltip", "html.txt", "a<br>b &ampx &#99999999; <unclosed");
}

// The override ledger's inputs: a ledger of every kind of step, edit specs,
// pasted ids, a mandatory class-chain file; and what the route tools hand
// back: bundles in the planner's action form and validator reports.
void route_maintenance_seeds(const SeedWriter& seeds, const fs::path& repo) {
    helmdeck::OverrideLedger ledger = helmdeck::empty_ledger();
    helmdeck::NewEditFields f;
    f.questId = 456;
    f.inclusion = helmdeck::ledger::REQUIRE;
    // Edit ids are fixed, so the ledger does not change from run to run and the RETRACT step can
    // name the second edit.
    f.editId = "E0123456789";
    f.profileMode = helmdeck::ledger::SELECTED;
    f.profileKeys = {"ORC:WARRIOR", "ORC:PALADIN"};
    f.factions = {"Horde"};
    helmdeck::apply_op(ledger, helmdeck::ledger::ADD_EDIT, helmdeck::new_edit(f));
    // Without this reset the second edit would inherit the first one's profile keys and faction.
    f = {};
    f.questId = 457;
    f.inclusion = helmdeck::ledger::REMOVE;
    f.editId = "EABCDEF0123";
    f.bandMode = helmdeck::ledger::SELECTED;
    f.bandIndexes = {3, 99};
    f.placement = helmdeck::ledger::BAND;
    f.bandIndex = 2;
    f.note = "Grünes Tal";
    helmdeck::apply_op(ledger, helmdeck::ledger::ADD_EDIT, helmdeck::new_edit(f));
    // Comes after both additions, since it refers to an edit by id and passes no edit of its own.
    // The ledger thus holds two additions and a retraction.
    helmdeck::apply_op(ledger, helmdeck::ledger::RETRACT, std::nullopt, "EABCDEF0123");
    seeds.add("ledger", "ledger.json", helmdeck::ledger_text(ledger));
    seeds.add("ledger", "foreign.json", R"({"kind": "OTHER", "edits": {}})");
    {
        // The staged rebuild's report as the review package's changelog reads it.
        helmdeck::RebuildReport report;
        // at() throws for a name the report does not hold, so a misspelt profile stops the run
        // instead of adding a new entry.
        report.rebuilt.at("Human_Warrior") = {1, 7};
        report.blocked.at("Orc_Shaman") = {helmdeck::block_code::PROFILE_BUILD_FAILED};
        report.patchedKeptFrozen = {helmdeck::RouteCell{"Human_Warrior", 20}};
        seeds.add("rebuildreport", "report.json", helmdeck::report_text(report));
        seeds.add("rebuildreport", "malformed.json", R"({"rebuilt": {"a": 1}, "patchedKeptFrozen": {}})");
    }

    // The leading byte tells the three inputs of this set apart: 0 for an edit spec, 1 for pasted
    // text, 2 for the mandatory file. Quest ids appear both as numbers and as strings.
    seeds.add("editinputs", "spec.json",
              std::string(1, '\0') + R"({"qids": [456, "457"], "inclusion": "REQUIRE", "profileMode": "SELECTED",)"
                                      R"( "profileKeys": ["ORC:WARRIOR"], "placement": "BAND", "bandIndex": 4})");
    // Several separators, a word, a repeated 123, an empty line and a number too large for a
    // signed 64-bit integer.
    seeds.add("editinputs", "paste.txt", std::string(1, '\1') + "123, 456;abc 123\n\n789 99999999999999999999");
    seeds.add("editinputs", "mandatory.json",
              std::string(1, '\2') + R"({"groups": [{"id": "W", "class": "WARRIOR", "races": ["ORC"], "members": [456, "457"]}]})");

    // The file comes from the repository written for the first sets, so the scratch folder must
    // still be there.
    const std::string frozen = helmdeck::read_file(repo / "reports" / "v3_route_sections.json");
    seeds.add("routetools", "frozen.json", std::string(1, '\0') + frozen);
    // The second action has its quest id only inside completionCondition. The escapes stay as
    // typed in the raw literal, so a JSON reader turns the notes into \"T65 T104\".
    seeds.add("routetools", "small.json",
              std::string(1, '\0') + R"({"routes": [{"profile": {"key": "ORC:WARRIOR"}, "levelRange": {"start": 1},)"
                                      R"( "actions": [{"actionType": "PICKUP", "questId": 5}, {"actionType": "TURNIN",)"
                                      R"( "completionCondition": {"questId": 5}}], "notes": "T65 T\u0031\u00304"}], "phase4": {}})");
    // The level range is given once as a pair and once as an object with only a start. Byte 1
    // marks a validator report; the bundles above have 0.
    seeds.add("routetools", "report.json",
              std::string(1, '\1') + R"({"severityCounts": {"HIGH": 1}, "routes": [{"profile": "ORC:WARRIOR", "levelRange": [1, 7],)"
                                      R"( "findings": [{"severity": "HIGH", "kind": "BAND_INCOMPLETE", "detail": "q"}]},)"
                                      R"( {"profile": "A", "levelRange": {"start": 30}, "findings": []}],)"
                                      R"( "missingProfiles": [], "legalProfileCount": 56})");
}

// What repository tools say of themselves when asked "describe": the
// answer of our stand-ins, and one with a real where an integer belongs.
void tool_description_seeds(const SeedWriter& seeds) {
    seeds.add("tooldescribe", "codec.json",
              R"({"result": {"module": "endpoint_codec", "version": 1, "functions": ["describe"]}})");
    seeds.add("tooldescribe", "sections.json",
              R"({"result": {"module": "build_v3_route_sections", "version": 2.5, "functions": ["describe", 7]}})");
}

// Quest-site sources: saved pages with facts, map scripts and controls,
// pasted page text, player input and pasted coordinates.
void questsite_seeds(const SeedWriter& seeds) {
    // The sources disagree on purpose of variety: the table ends the quest at object 7, the map
    // data at NPC 3616. The coordinate 1e400 is beyond the range of a double.
    seeds.add("questsite", "quest.html",
              "<html><head><title>Seed Quest - Quest - Zozezod</title></head><body><table>"
              R"(<tr><th>Level</th><td>20</td></tr><tr><th>Start</th><td><a href="/zozezod/npc=3412">Ruga</a></td></tr>)"
              R"(<tr><th>End</th><td><a href="/zozezod/object=7">Chest</a></td></tr></table>)"
              "<h2>Objectives</h2><ul><li>Kill 5</li><li>Loot &amp; run</li></ul>"
              R"(<a class="tab selected">Turn in</a><script>new Mapper({zone: 1440, coords: [[61.6,20.2],[1e400,2]]});)"
              R"(var g_mapperData = {"947": [{"coords": [[60, 70]], "url": "/zozezod/npc=3616", "point": "end"}]};)"
              "</script></body></html>");
    // A fragment without html or body tags. The NPC id stands only in the canonical link, and the
    // map entry has no url or point.
    seeds.add("questsite", "npc.html",
              R"(<title>Ruga - NPC - WoW</title><link rel="canonical" href="https://www.wowhead.com/zozezod/npc=3412">)"
              R"(g_mapperData = {"1440": [{"coords": [[30, 40]], "floor": 1}]} dataEnv=8 ?build=11507)");
    seeds.add("questsite", "text.txt",
              "Seed Quest - Quest\nQuest Level: 12\nRequires level 10\nStarts: Ruga\nEnds: Sorek\n"
              "Objectives\n- Kill 5\nRewards\n");
    seeds.add("questsite", "input.txt", "https://www.wowhead.com/zozezod/quest=4021/slug/#c");
    // Three notations for a coordinate pair: with a comma, in brackets with a slash, and as named
    // x and y.
    seeds.add("questsite", "coords.txt", "40.2, 30.1\n[41/31]; x=1 y=2");
}

}  // namespace

// Makes a private scratch folder, runs the seed functions and removes the folder whether they
// succeed or throw. Seeds already written under OUT stay there after a failure.
int gen_fuzz_seeds(const Command& cmd) {
    const fs::path out(cmd.get("OUT"));
    // mkdtemp replaces the six X in place, so this has to be a writable string, and it names the
    // real folder only after the call.
    std::string pattern = (fs::temp_directory_path() / "hk_fuzz_seeds_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    const fs::path scratch(pattern);
    const SeedWriter seeds(out, scratch);
    try {
        // Has to come first of the three that use the repository; the others do not depend on
        // order.
        const fs::path repo = lua_and_bundle_seeds(seeds);
        provider_seeds(seeds, repo);
        release_seeds(seeds);
        quest_cache_seeds(seeds);
        share_seeds(seeds);
        workspace_seeds(seeds);
        codec_seeds(seeds);
        long_and_deep_seeds(seeds);
        archive_seeds(seeds);
        evidence_seeds(seeds);
        feed_address_seeds(seeds);
        tooltip_seeds(seeds);
        route_maintenance_seeds(seeds, repo);
        questsite_seeds(seeds);
        tool_description_seeds(seeds);
    } catch (...) {
        // The error code form keeps a failed clean-up from throwing, so the exception passed on is
        // the one that stopped the run.
        std::error_code ec;
        fs::remove_all(scratch, ec);
        throw;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}

}  // namespace fixturegen
