// fixturegen cache OUT [options]: a quest cache folder (the three WDB files)
// built from the demo quest world, valid or broken in one named way, and
// optionally the matching baseline catalogue.
//
//   --case NAME     what to write (default "valid"; --list shows them all)
//   --seed N        world seed
//   --catalog N     catalogue records of the world (default 4200)
//   --new N         quests only the client knows (default 12)
//   --quests N      exactly N quest records in the cache
//   --build N       client build of the three files (default 70450)
//   --layout L      "flat" (files in OUT) or "client" (OUT/Cache/WDB/enUS)
//   --lua FILE      also write the world's catalogue to FILE
//
// Standard output: a JSON manifest {"case", "folder", "questRecords",
// "badQuests": {id: kind}} so tests know which records were broken.

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

#include "generators.hpp"
#include "option_numbers.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "quest_world.hpp"
#include "wdb_writer.hpp"

namespace fixturegen {
namespace {

using wdb::CacheFiles;
using wdb::QuestPayload;

// Overwrites four bytes in place, lowest byte first, so 101 becomes 65 00 00 00 and -1 becomes
// four FF bytes. The payload must already reach offset + 4; nothing is appended or checked here.
void patch_i32(std::string& payload, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        payload[offset + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
}

// The callers patch the first objective at offsets counted from byte 488, so there must be an
// objective and no display spells in front of it. Takes its argument by value, leaving the
// caller's payload as it was.
QuestPayload one_objective_payload(QuestPayload p) {
    if (p.objectives.empty()) p.objectives.push_back({0, 448, 5, {448}, "Demo creature slain"});
    p.display_spell_count = 0;
    return p;
}

// A payload whose text-length block sits behind a conditional prefix and
// passes at two later offsets: the outer block's last text holds a second,
// complete block with its own title.
std::string two_candidate_payload(QuestPayload p) {
    p.objectives.clear();
    p.display_spell_count = 0;
    const std::string inner_title = "Echo of the Demo Roads";  // even length keeps the inner block ASCII
    std::string inner(12, '\0');
    // Stores the length without its lowest bit: 22 characters give 11. An odd length would lose
    // that bit here. The other eleven bytes stay zero, which leaves the inner block's remaining
    // texts empty.
    inner[0] = static_cast<char>(inner_title.size() / 2);
    inner += inner_title;
    p.texts = {};
    p.texts[0] = "Demo Twin Offsets";
    p.texts[8] = inner;
    p.conditional_prefix = std::string("\xFF\xFF\xFF", 3);
    return wdb::encode_quest(p);
}

// Each kind of broken quest payload, built from a valid one.
const std::map<std::string, std::function<std::string(const QuestPayload&)>>& bad_payloads() {
    // Built once, on first use. The map iterates by name, not in the order written here, so the
    // bad-quests case gives bad-utf8-title to the first record and empty-title to the second. A
    // kind added here joins that case by itself and raises the number of records it needs.
    static const std::map<std::string, std::function<std::string(const QuestPayload&)>> table = {
        {"short", [](const QuestPayload&) { return std::string(487, '\x11'); }},
        {"spell-count", [](const QuestPayload& p) {
             std::string s = wdb::encode_quest(p);
             // Patched after encoding, so the count claims 101 while the spells in the payload
             // stay as they were.
             patch_i32(s, 64, 101);
             return s;
         }},
        {"objective-count", [](const QuestPayload& p) {
             QuestPayload q = p;
             // Sets the count apart from the list of objectives, which is not extended to match.
             q.objective_count = 101;
             return wdb::encode_quest(q);
         }},
        {"visual-count", [](const QuestPayload& p) {
             const QuestPayload q = one_objective_payload(p);
             std::string s = wdb::encode_quest(q);
             // Byte 521 starts the first objective's visual count.
             patch_i32(s, 488 + 33, -1);
             return s;
         }},
        {"objective-text", [](const QuestPayload& p) {
             QuestPayload q = one_objective_payload(p);
             q.texts = {};
             q.texts[0] = "x";
             std::string s = wdb::encode_quest(q);
             // The objective's text length points past the payload's end.
             const std::size_t len_at = 488 + 41 + 4 * q.objectives[0].visuals.size();
             s[len_at] = static_cast<char>(0xFF);
             // With one visual the length byte sits at 488 + 41 + 4 = 533. The cut leaves at most
             // 40 bytes from there on, fewer than the 255 it claims.
             return s.substr(0, len_at + 40);
         }},
        {"text-mismatch", [](const QuestPayload& p) { return wdb::encode_quest(p) + std::string(3, '\x7F'); }},
        {"empty-title", [](const QuestPayload& p) {
             QuestPayload q = p;
             q.texts[0].clear();
             return wdb::encode_quest(q);
         }},
        {"trailing-blank-title", [](const QuestPayload& p) {
             QuestPayload q = p;
             q.texts[0] += " ";
             return wdb::encode_quest(q);
         }},
        {"nonprintable-title", [](const QuestPayload& p) {
             QuestPayload q = p;
             // C2 A0 is the UTF-8 form of the no-break space, so this title is valid UTF-8 and
             // differs from the bad-utf8-title kind below.
             q.texts[0] = "Demo\xC2\xA0Title";
             return wdb::encode_quest(q);
         }},
        {"bad-utf8-title", [](const QuestPayload& p) {
             QuestPayload q = p;
             // The byte FF occurs nowhere in valid UTF-8.
             q.texts[0] = "Demo \xFF Title";
             return wdb::encode_quest(q);
         }},
        {"two-candidates", [](const QuestPayload& p) { return two_candidate_payload(p); }},
    };
    return table;
}

// Valid but unusual quest payloads.
std::string conditional_prefix_payload(const QuestPayload& p) {
    QuestPayload q = p;
    q.conditional_prefix = std::string("\xFF\xFF\xFF\xFF\xFF", 5);
    return wdb::encode_quest(q);
}

// What a case may change before anything is encoded: the three files, and the map from quest id to
// broken kind that ends up in the manifest. The map starts as an object so that a case without
// broken quests still reports {}.
struct Context {
    CacheFiles files;
    helmdeck::OrderedJson bad = helmdeck::OrderedJson::object();
};

// Builds the payload afresh from the world instead of decoding the record's bytes. An id the world
// does not know gives a default payload.
QuestPayload payload_of(const Context&, const QuestWorld& world, std::uint32_t id) {
    const Quest* q = world.quest(static_cast<int>(id));
    return q ? wdb::quest_payload(*q) : QuestPayload{};
}

// Breaks consecutive records from `first` on, one per entry of `kinds`, and notes each in the
// manifest map. The size check comes before any change: 11 kinds on a cache cut to 5 records throw
// and leave it untouched. Record ids are kept, only payloads are replaced.
void break_quests(Context& ctx, const QuestWorld& world, const std::vector<std::string>& kinds, std::size_t first = 0) {
    auto& records = ctx.files.quests.records;
    if (records.size() < first + kinds.size()) throw std::invalid_argument("cache has too few quest records for this case");
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        wdb::Record& r = records[first + i];
        r.payload = bad_payloads().at(kinds[i])(payload_of(ctx, world, r.id));
        ctx.bad[std::to_string(r.id)] = kinds[i];
    }
}

// Uses a single kind because these cases are about the number of failures: 10 breaks records 0 to
// 9.
void break_count(Context& ctx, const QuestWorld& world, int failures) {
    break_quests(ctx, world, std::vector<std::string>(static_cast<std::size_t>(failures), "short"));
}

using CaseFn = std::function<void(Context&, const QuestWorld&)>;

// Maps a case name to its --list description and the function that alters the cache. Some names
// also matter in gen_cache: the "health-" prefix fixes the record count, while short-header and
// only-questcache get their effect when the files are written. Renaming one of these means
// changing both places.
const std::map<std::string, std::pair<std::string, CaseFn>>& cases() {
    static const std::map<std::string, std::pair<std::string, CaseFn>> table = {
        {"valid", {"a valid cache without end markers", [](Context&, const QuestWorld&) {}}},
        {"end-marker", {"valid, every file ending in an end marker and zero bytes", [](Context& c, const QuestWorld&) {
             for (auto* f : {&c.files.quests, &c.files.creatures, &c.files.objects}) {
                 f->end_marker = true;
                 f->trailer = std::string(13, '\0');
             }
         }}},
        {"marker-garbage", {"a non-zero byte after the quest file's end marker", [](Context& c, const QuestWorld&) {
             c.files.quests.end_marker = true;
             // The explicit length is needed because the literal starts with a zero byte; without
             // it the string would be empty.
             c.files.quests.trailer = std::string("\0\0\x01", 3);
         }}},
        {"bad-magic", {"the quest file carries the creature file's magic",
                       [](Context& c, const QuestWorld&) { c.files.quests.magic = "BOMW"; }}},
        {"unsupported-build", {"all three files of build 70000", [](Context& c, const QuestWorld&) {
             c.files.quests.build = c.files.creatures.build = c.files.objects.build = 70000;
         }}},
        {"mixed-builds", {"game object file of build 70009, the others 70450", [](Context& c, const QuestWorld&) {
             // Sets the common build too, so the files still differ when --build asks for 70009.
             c.files.quests.build = c.files.creatures.build = 70450;
             c.files.objects.build = 70009;
         }}},
        {"short-header", {"a creature file of 20 bytes", [](Context& c, const QuestWorld&) {
             c.files.creatures.records.clear();  // written below as a cut header
         }}},
        {"record-overrun", {"the last quest record claims more bytes than the file holds",
                            [](Context& c, const QuestWorld&) {
                                auto& r = c.files.quests.records.back();
                                // Only the claimed size grows: a 500-byte payload declares 540. It
                                // has to be the last record, since an earlier one would run into
                                // its successor instead of the end of the file. At least one quest
                                // record must be left.
                                r.declared_size = static_cast<std::uint32_t>(r.payload.size() + 40);
                            }}},
        {"partial-zero", {"a quest record with id 0 and a non-zero size", [](Context& c, const QuestWorld&) {
             // Goes in at index 1, behind a normal record, so the cache needs at least one. The
             // manifest's record count includes it.
             c.files.quests.records.insert(c.files.quests.records.begin() + 1, wdb::Record{0, std::string(12, '\x01')});
         }}},
        {"trailing-bytes", {"five bytes after the last game object record",
                            [](Context& c, const QuestWorld&) { c.files.objects.trailer = "\x01\x02\x03\x04\x05"; }}},
        {"bad-quests", {"one quest record of each broken kind, within the health gate", [](Context& c, const QuestWorld& w) {
             std::vector<std::string> kinds;
             for (const auto& [kind, _] : bad_payloads()) kinds.push_back(kind);
             break_quests(c, w, kinds);
             auto& records = c.files.quests.records;
             // The next record after the broken ones gets the unusual but valid prefix and is not
             // listed as bad. With no record to spare this is skipped.
             if (records.size() > kinds.size()) {
                 wdb::Record& r = records[kinds.size()];
                 r.payload = conditional_prefix_payload(payload_of(c, w, r.id));
             }
         }}},
        {"health-edge", {"100 quest records, 10 of them broken (passes the health gate)",
                         [](Context& c, const QuestWorld& w) { break_count(c, w, 10); }}},
        {"health-over", {"100 quest records, 11 of them broken (fails the health gate)",
                         [](Context& c, const QuestWorld& w) { break_count(c, w, 11); }}},
        {"creature-name-empty", {"a creature whose name length is 1 (an empty name)", [](Context& c, const QuestWorld&) {
             c.files.creatures.records.push_back({999001, wdb::encode_creature("")});
         }}},
        {"creature-name-zero", {"a creature whose name length is 0", [](Context& c, const QuestWorld&) {
             std::string p = wdb::encode_creature("Nameless");
             // Zeroes the length at byte 4 but leaves the name's bytes in the payload.
             patch_i32(p, 4, 0);
             c.files.creatures.records.push_back({999002, p});
         }}},
        {"gameobject-unterminated", {"a game object name without its zero byte", [](Context& c, const QuestWorld&) {
             // Put together by hand, as the string's own terminator is not copied into the
             // payload.
             c.files.objects.records.push_back({999003, std::string(8, '\x01') + "Open Chest"});
         }}},
        {"only-questcache", {"the quest file alone", [](Context&, const QuestWorld&) {}}},
    };
    return table;
}

struct Options {
    std::string out;
    std::string case_name = "valid";
    QuestWorldOptions world;
    // Negative keeps every record of the world's cache; 0 is a real count and empties the quest
    // file.
    int quests = -1;
    std::uint32_t build = wdb::kDefaultBuild;
    std::string layout = "flat";
    std::string lua;
    bool list = false;
};

// Falls back on the initial values in Options, which keeps these defaults in one place. Case and
// layout names are not checked here; gen_cache does that.
Options parse(const Command& cmd) {
    Options o;
    o.out = cmd.find("OUT").value_or("");
    o.case_name = cmd.find("--case").value_or(o.case_name);
    o.world = world_options(cmd);
    o.quests = cmd.find<int>("--quests").value_or(o.quests);
    o.build = cmd.find<std::uint32_t>("--build").value_or(o.build);
    o.layout = cmd.find("--layout").value_or(o.layout);
    o.lua = cmd.find("--lua").value_or(o.lua);
    o.list = cmd.has("--list");
    return o;
}

}  // namespace

// Builds the world, cuts the quest records to the wanted number, applies the case, writes the
// files and prints the manifest. A missing OUT returns 2, while an unknown case or layout, or too
// large a count, throws before any file is written.
int gen_cache(const Command& cmd) {
    const Options o = parse(cmd);
    // Handled before the check of OUT, so --list works alone.
    if (o.list) {
        for (const auto& [name, entry] : cases()) std::printf("%-24s %s\n", name.c_str(), entry.first.c_str());
        return 0;
    }
    if (o.out.empty()) {
        std::fputs("usage: fixturegen cache OUT [--case NAME] [--seed N] [--catalog N] [--new N] [--quests N]"
                   " [--build N] [--layout flat|client] [--lua FILE] | --list\n",
                   stderr);
        return 2;
    }
    const auto found = cases().find(o.case_name);
    if (found == cases().end()) throw std::invalid_argument("unknown case " + o.case_name + " (see --list)");
    // Health cases always use 100 records, whatever --quests says, so that 10 and 11 failures fall
    // on either side of the gate.
    const bool health_case = o.case_name.rfind("health-", 0) == 0;
    const int quest_records = health_case ? 100 : o.quests;

    const QuestWorld world = build_quest_world(o.world);
    Context ctx;
    ctx.files = wdb::cache_from_world(world, o.build);
    auto& records = ctx.files.quests.records;
    if (quest_records >= 0) {
        // The count can shorten the cache but not extend it; resize would otherwise add blank
        // records.
        if (static_cast<std::size_t>(quest_records) > records.size())
            throw std::invalid_argument("the world's cache holds only " + std::to_string(records.size()) + " quests");
        records.resize(static_cast<std::size_t>(quest_records));
    }
    // Must follow the cut, so that the last record and the record count a case works with are the
    // final ones, and precede the encoding below.
    found->second.second(ctx, world);

    const std::filesystem::path folder =
        o.layout == "client" ? std::filesystem::path(o.out) / "Cache" / "WDB" / "enUS" : std::filesystem::path(o.out);
    if (o.layout != "client" && o.layout != "flat") throw std::invalid_argument("unknown layout " + o.layout);
    // Files already in the folder are not removed, so the quest file stands alone only in a fresh
    // folder.
    if (o.case_name == "only-questcache") {
        helmdeck::write_file_atomic(folder / "questcache.wdb", wdb::encode_file(ctx.files.quests));
    } else {
        wdb::write_cache(ctx.files, folder);
        // Has to come after write_cache, which would otherwise put the full creature file back
        // over the 20-byte one.
        if (o.case_name == "short-header")
            helmdeck::write_file_atomic(folder / "creaturecache.wdb", wdb::encode_file(ctx.files.creatures).substr(0, 20));
    }
    // Comes from the world, not from the altered cache, so neither the case nor --quests affects
    // it.
    if (!o.lua.empty()) helmdeck::write_file_atomic(o.lua, quest_catalog_lua(world));

    helmdeck::OrderedJson manifest;
    manifest["case"] = o.case_name;
    manifest["folder"] = folder.string();
    // Read after the case has run, through a reference to the same list that was written.
    manifest["questRecords"] = records.size();
    // Lists records broken through break_quests; damage done by other cases, such as
    // record-overrun, does not appear.
    manifest["badQuests"] = ctx.bad;
    std::printf("%s\n", helmdeck::pretty_json(manifest).c_str());
    return 0;
}

}  // namespace fixturegen
