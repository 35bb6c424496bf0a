/*
 * Turns quest, creature and game object data into the bytes of the client's cache files.
 * cache_from_world converts each cached quest with quest_payload and encode_quest, then adds the
 * creatures and objects those quests target. encode_file puts a header before the finished
 * records, and write_cache stores the three results. The encoders append in field order, so
 * resizing one field shifts whatever follows it.
 */
#include "wdb_writer.hpp"

#include <set>
#include <stdexcept>

#include "helmdeck/support/file_io.hpp"

namespace fixturegen::wdb {
namespace {

// Shifts the low byte out first, so the result is little-endian on any host: 70450 (0x00011332)
// becomes 32 13 01 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_i32(std::string& out, std::int32_t v) { put_u32(out, static_cast<std::uint32_t>(v)); }
void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Bytes the reader skips: a fixed, recognisable filler.
void put_filler(std::string& out, std::size_t n) {
    // The value follows the position in the output, not the count within this call: at offset 12
    // the filler starts with A5, since 12 % 7 is 5. Changing an earlier field's width therefore
    // also changes later filler.
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(0xA0 + (out.size() % 7)));
}

// Packs the nine lengths back to back, high bit first, with no byte alignment. The widths add up
// to 89 bits, so the last 7 of the 96 stay zero. A first text of 5 bytes is 000000101 in 9 bits,
// giving 02 in byte 0 and setting the top bit of byte 1.
std::string text_length_block(const std::array<std::string, 9>& texts) {
    std::string block(12, '\0');
    int bit = 0;
    for (int t = 0; t < 9; ++t) {
        const std::uint64_t len = texts[static_cast<std::size_t>(t)].size();
        const int width = kTextWidths[t];
        if (len >= (1ULL << width)) throw std::invalid_argument("text " + std::to_string(t) + " too long for its field");
        for (int b = width - 1; b >= 0; --b, ++bit) {
            if ((len >> b) & 1) block[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(1 << (7 - bit % 8));
        }
    }
    return block;
}

}  // namespace

std::string encode_quest(const QuestPayload& q) {
    std::string out;
    put_filler(out, 8);
    put_i32(out, q.quest_level);
    put_filler(out, 4);
    put_i32(out, q.required_level);
    put_filler(out, 4);
    put_i32(out, q.zone_or_sort);
    put_filler(out, 8);
    put_i32(out, q.next_in_chain);
    put_filler(out, 24);
    put_i32(out, q.display_spell_count);
    put_filler(out, 368);
    // A non-negative objective_count is written as it is, even when it disagrees with the list,
    // which is still written in full.
    put_i32(out, q.objective_count >= 0 ? q.objective_count : static_cast<std::int32_t>(q.objectives.size()));
    put_u64(out, q.allowable_races);
    put_filler(out, 40);
    // A spell count outside 1 to 100 still goes into its field above but adds no 12-byte entries:
    // 3 adds 36 bytes, 101 adds none.
    const int spells = q.display_spell_count > 0 && q.display_spell_count <= 100 ? q.display_spell_count : 0;
    put_filler(out, 12 * static_cast<std::size_t>(spells));
    for (const Objective& o : q.objectives) {
        // The length goes out as a single byte below, so 256 would wrap to 0.
        if (o.text.size() > 255) throw std::invalid_argument("objective text too long");
        put_filler(out, 4);
        put_i32(out, o.type);
        put_filler(out, 1);
        put_i32(out, o.target_id);
        put_i32(out, o.amount);
        put_filler(out, 16);
        put_i32(out, static_cast<std::int32_t>(o.visuals.size()));
        put_filler(out, 4);
        for (std::int32_t v : o.visuals) put_i32(out, v);
        out.push_back(static_cast<char>(o.text.size()));
        put_filler(out, 1);
        out += o.text;
    }
    out += q.conditional_prefix;
    out += text_length_block(q.texts);
    for (const std::string& t : q.texts) out += t;
    return out;
}

std::string encode_creature(const std::string& name) {
    std::string out;
    put_filler(out, 4);
    put_u32(out, static_cast<std::uint32_t>(name.size() + 1));
    put_filler(out, 7);
    out += name;
    out.push_back('\0');
    put_filler(out, 6);
    return out;
}

// There is no length field here, unlike in encode_creature, so the terminator is what ends the
// name.
std::string encode_gameobject(const std::string& name) {
    std::string out;
    put_filler(out, 8);
    out += name;
    out.push_back('\0');
    put_filler(out, 5);
    return out;
}

std::string encode_file(const CacheFile& file) {
    std::string out = file.magic;
    out.resize(4, '\0');
    put_u32(out, file.build);
    for (int i = 0; i < 16; ++i) out.push_back(static_cast<char>(i * 17));
    for (const Record& r : file.records) {
        put_u32(out, r.id);
        put_u32(out, r.declared_size.value_or(static_cast<std::uint32_t>(r.payload.size())));
        out += r.payload;
    }
    if (file.end_marker) out.append(8, '\0');
    out += file.trailer;
    return out;
}

QuestPayload quest_payload(const Quest& quest) {
    QuestPayload p;
    p.quest_level = quest.cache_quest_level();
    p.required_level = quest.cache_min_level();
    p.zone_or_sort = quest.area_id;
    p.next_in_chain = quest.next_in_chain;
    p.allowable_races = quest.race_mask;
    p.display_spell_count = static_cast<std::int32_t>(quest.id % 3 == 0 ? 1 : 0);
    for (const QuestObjective& o : quest.objectives) {
        Objective w;
        w.type = o.type;
        w.target_id = o.target_id;
        w.amount = o.amount;
        w.text = o.text;
        if (o.type == 0) w.visuals = {o.target_id};
        p.objectives.push_back(w);
    }
    p.texts[0] = quest.cache_name();
    p.texts[1] = quest.objective_text;
    p.texts[2] = quest.description;
    p.texts[3] = "Return to the quest giver.";
    return p;
}

CacheFiles cache_from_world(const QuestWorld& world, std::uint32_t build) {
    CacheFiles files;
    files.quests.build = files.creatures.build = files.objects.build = build;
    // Sets drop repeated targets and yield ids in ascending order, so the record order does not
    // depend on quest order.
    std::set<int> creatures, objects;
    for (const Quest& q : world.quests) {
        if (!q.in_client_cache) continue;
        files.quests.records.push_back({static_cast<std::uint32_t>(q.id), encode_quest(quest_payload(q))});
        for (const QuestObjective& o : q.objectives) {
            if (o.type == 0) creatures.insert(o.target_id);
            if (o.type == 2) objects.insert(o.target_id);
        }
    }
    // The lookup result is dereferenced directly, so the world must hold each targeted creature,
    // and likewise each object below.
    for (int id : creatures)
        files.creatures.records.push_back({static_cast<std::uint32_t>(id), encode_creature(world.creature(id)->name)});
    for (int id : objects)
        files.objects.records.push_back({static_cast<std::uint32_t>(id), encode_gameobject(world.object(id)->name)});
    return files;
}

void write_cache(const CacheFiles& files, const std::filesystem::path& folder) {
    helmdeck::write_file_atomic(folder / "questcache.wdb", encode_file(files.quests));
    helmdeck::write_file_atomic(folder / "creaturecache.wdb", encode_file(files.creatures));
    helmdeck::write_file_atomic(folder / "gameobjectcache.wdb", encode_file(files.objects));
}

}  // namespace fixturegen::wdb
