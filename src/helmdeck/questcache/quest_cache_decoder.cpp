/*
 * Turns the raw bytes of three cache files into a CacheEvidence and renders that as JSON.
 * decode_cache finds the folder and reads the files; decode_cache_files splits each into records,
 * requires one supported build across them, parses the payloads and fills the statistics last,
 * from the parsed lists. Records are views into the WdbFileBytes, so those bytes must stay alive
 * and unchanged until parsing ends, while the evidence holds its own strings. An exception from
 * one quest record costs only that quest, but a bad creature or object record, like a bad file,
 * ends the decode.
 */
#include "helmdeck/questcache/quest_cache_decoder.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <unordered_map>

#include "helmdeck/questcache/cache_title_text.hpp"
#include "helmdeck/support/json/json_members.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

// Little-endian read: the loop starts at the highest byte, so bytes 01 02 00 00 give 0x201, or
// 513. There is no bounds check; the caller must already know that at + 4 bytes exist.
std::uint32_t u32_at(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::int32_t i32_at(std::string_view b, std::size_t at) { return static_cast<std::int32_t>(u32_at(b, at)); }
// The low half comes first, so this needs eight readable bytes from `at`.
std::uint64_t u64_at(std::string_view b, std::size_t at) {
    return static_cast<std::uint64_t>(u32_at(b, at)) | (static_cast<std::uint64_t>(u32_at(b, at + 4)) << 32);
}

std::string hex_of(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// b'TSQW' style: printable ASCII as it is, other bytes as \xNN.
std::string byte_text(std::string_view bytes) {
    std::string out = "b'";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
            out.push_back(static_cast<char>(c));
        } else if (c == '\\' || c == '\'') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x" + hex_of(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    return out + "'";
}

std::string list_text(const std::vector<std::uint32_t>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
    return out + "]";
}

// Puts the file's label in front of the message, so that an error tells which of the three files
// is at fault.
[[noreturn]] void bad_file(const WdbFileBytes& file, const std::string& what) {
    throw WdbFormatError(file.label + ": " + what);
}

// ---- quest payloads ---------------------------------------------------------

struct TextBlock {
    std::array<std::string, 9> texts;
};

// The nine texts at an exact offset, with every check of the standard
// layout; throws QuestPayloadError with the first failed check.
TextBlock decode_text_block(std::string_view p, std::size_t offset) {
    // The offset is compared first because the unsigned subtraction would wrap for an offset past
    // the end and make the check pass.
    if (offset > p.size() || p.size() - offset < TEXT_LENGTH_BYTES)
        throw QuestPayloadError("text-length bit block exceeds payload");
    const auto lengths = read_msb_bits(p, offset);
    // Summed in 64 bits and compared for equality, not just for fitting: the nine texts must use
    // up the payload to its last byte. This is what lets the loop below cut with substr without
    // checking each length again.
    std::uint64_t sum = 0;
    for (auto l : lengths) sum += l;
    const std::size_t remaining = p.size() - offset - TEXT_LENGTH_BYTES;
    if (sum != remaining)
        throw QuestPayloadError("text block mismatch " + std::to_string(sum) + " != " + std::to_string(remaining));
    TextBlock block;
    std::size_t at = offset + TEXT_LENGTH_BYTES;
    for (std::size_t i = 0; i < 9; ++i) {
        const std::string_view raw = p.substr(at, lengths[i]);
        // Invalid UTF-8 rejects the whole block instead of being repaired as objective texts are,
        // since bad bytes here are a sign that the offset is wrong.
        if (auto error = cache_text::utf8_error(raw)) throw QuestPayloadError(*error);
        block.texts[i] = std::string(raw);
        at += lengths[i];
    }
    // Only the title is held to these stricter rules; the other eight texts may be empty. The
    // rules also help the prefix scan turn down offsets whose lengths add up by chance.
    const std::string& title = block.texts[0];
    if (title.empty() || utf8::length(title) > 512 || unicode::trim(title) != title)
        throw QuestPayloadError("invalid title");
    for (std::size_t pos = 0; pos < title.size();)
        if (!cache_text::is_printable(utf8::decode_next(title, pos))) throw QuestPayloadError("non-printable title");
    return block;
}

// Quick test of an offset for the prefix scan: the length sum must fit
// before anything is decoded.
bool block_fits(std::string_view p, std::size_t offset) {
    // Needs offset <= p.size(), or the subtraction wraps; the scan guarantees it by stopping at
    // `last`. It applies the same sum rule as decode_text_block but copies no text and throws
    // nothing, which keeps trying many offsets cheap.
    if (p.size() - offset < TEXT_LENGTH_BYTES) return false;
    const auto lengths = read_msb_bits(p, offset);
    std::uint64_t sum = 0;
    for (auto l : lengths) sum += l;
    return sum == p.size() - offset - TEXT_LENGTH_BYTES;
}

// A decoded block with the way it was found; `unparsed` is the number of bytes skipped between the
// end of the objectives and the block.
struct LocatedTexts {
    TextBlock block;
    std::string layout;
    std::int64_t unparsed = 0;
};

// Tries the block right after the objectives, and only if that fails tries each later offset. A
// scan result counts only when exactly one offset passes; none or several is an error, because
// choosing among candidates would be a guess.
LocatedTexts locate_quest_text_block(std::string_view p, std::size_t expected) {
    std::string first_error;
    try {
        return {decode_text_block(p, expected), "STANDARD", 0};
    } catch (const QuestPayloadError& e) {
        first_error = e.what();
    }
    int passing = 0;
    LocatedTexts found;
    if (p.size() >= TEXT_LENGTH_BYTES) {
        const std::size_t last = p.size() - TEXT_LENGTH_BYTES;
        // Starts one past `expected`, which has already failed. If `expected` lies beyond `last`,
        // the loop does not run and the count stays 0.
        for (std::size_t offset = expected + 1; offset <= last; ++offset) {
            if (!block_fits(p, offset)) continue;
            try {
                TextBlock block = decode_text_block(p, offset);
                // The first match is kept, but the scan goes on to the end, since a second match
                // must be seen to make the result ambiguous. A block found at 530 when 520 was
                // expected gives unparsed = 10.
                if (++passing == 1) {
                    found.block = std::move(block);
                    found.unparsed = static_cast<std::int64_t>(offset - expected);
                }
            } catch (const QuestPayloadError&) {
            }
        }
    }
    if (passing == 1) {
        found.layout = "CONDITIONAL_PREFIX_SCAN";
        return found;
    }
    // Reports why the expected offset failed together with the candidate count, so that 0 (nothing
    // fits) can be told from 2 or more (ambiguous).
    throw QuestPayloadError(first_error + "; conditional-prefix candidates=" + std::to_string(passing));
}

// Reads `count` variable-length rows and moves `offset` past each one, so on return it stands
// where the text block is expected. The caller has limited `count` to 0..100; with 0 the offset is
// left alone, even if it is already past the end.
std::vector<CacheObjective> parse_objectives(std::string_view p, std::size_t& offset, std::int32_t count) {
    std::vector<CacheObjective> rows;
    for (std::int32_t index = 1; index <= count; ++index) {
        const std::string prefix = "objective " + std::to_string(index);
        const std::size_t start = offset;
        // Covers all the fixed reads below, the furthest of which ends at start + 37.
        if (start > p.size() || p.size() - start < 41) throw QuestPayloadError(prefix + " header exceeds payload");
        CacheObjective row;
        row.index = index;
        row.type = i32_at(p, start + 4);
        row.target_id = i32_at(p, start + 9);
        row.amount = i32_at(p, start + 13);
        const std::int32_t visuals = i32_at(p, start + 33);
        // Bounding the count before multiplying keeps a negative or huge value from turning into a
        // wrapped size in the next step.
        if (visuals < 0 || visuals > 100)
            throw QuestPayloadError(prefix + " has unreasonable visual count " + std::to_string(visuals));
        // The row is 41 fixed bytes, four bytes per visual, a length byte, one byte that is
        // skipped, then the text. With start 488, two visuals and length 5, header is 537, the
        // text begins at 539 and the next row at 544.
        const std::size_t header = start + 41 + 4 * static_cast<std::size_t>(visuals);
        if (header > p.size() || p.size() - header < 2) throw QuestPayloadError(prefix + " text header exceeds payload");
        const std::size_t length = static_cast<unsigned char>(p[header]);
        const std::size_t text_at = header + 2;
        if (p.size() - text_at < length) throw QuestPayloadError(prefix + " text exceeds payload");
        row.text = utf8::repaired(p.substr(text_at, length));
        // Other types keep entity_type empty, which later decides both the JSON key for the target
        // and whether the row counts as typed.
        switch (row.type) {
            case 0: row.entity_type = "NPC"; break;
            case 1: row.entity_type = "ITEM"; break;
            case 2: row.entity_type = "OBJECT"; break;
            default: break;
        }
        rows.push_back(std::move(row));
        offset = text_at + length;
    }
    return rows;
}

// ---- files ------------------------------------------------------------------

struct FileWalk {
    // The records are views into the WdbFileBytes passed to walk_file, so a FileWalk must not
    // outlive it.
    WdbFileInfo info;
    std::vector<WdbRecord> records;
};

FileWalk walk_file(const WdbFileBytes& file, const WdbKind& kind) {
    FileWalk walk;
    walk.info.name = kind.file_name;
    // file_header runs first because it rejects files shorter than the header, which iter_records
    // by itself would return as having no records.
    walk.info.header = file_header(file);
    // Compares the raw bytes, not header.magic, where bytes outside ASCII have already been
    // replaced.
    const std::string_view found = std::string_view(file.bytes).substr(0, 4);
    if (found != kind.magic)
        bad_file(file, std::string("expected magic ") + byte_text(kind.magic) + ", got " + byte_text(found));
    walk.records = iter_records(file);
    walk.info.sha256 = sha256_hex(file.bytes);
    walk.info.records = static_cast<std::int64_t>(walk.records.size());
    return walk;
}

// Keeps a list in first-seen order with one entry per id; `index` maps an id to its position in
// that same list. Ids 7, 9, 7 leave two entries, 7 with its second value and then 9. The index
// must belong to this list and start empty with it.
template <class T>
void store(std::vector<std::pair<std::uint32_t, T>>& list, std::unordered_map<std::uint32_t, std::size_t>& index,
           std::uint32_t id, T value) {
    const auto [it, fresh] = index.emplace(id, list.size());
    if (fresh) list.emplace_back(id, std::move(value));
    else list[it->second].second = std::move(value);  // a later record replaces, keeping the first place
}

}  // namespace

// ---- public pieces ------------------------------------------------------------

std::array<std::uint32_t, 9> read_msb_bits(std::string_view p, std::size_t offset) {
    // Reads nine unsigned numbers packed without gaps, highest bit first. The widths in
    // Q_TEXT_LENGTH_BITS add up to 89 bits, so the last one ends in the twelfth byte and 7 bits
    // stay unread. The caller must make sure that TEXT_LENGTH_BYTES bytes exist at the offset.
    std::array<std::uint32_t, 9> out{};
    std::size_t bit = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        std::uint32_t value = 0;
        for (int k = 0; k < Q_TEXT_LENGTH_BITS[i]; ++k, ++bit) {
            const unsigned char byte = static_cast<unsigned char>(p[offset + bit / 8]);
            // `bit` runs on across the fields, so a field may start inside a byte. Bytes 05 80
            // give the 9-bit first field 000001011, or 11, and the second field starts at bit 1 of
            // the second byte.
            value = (value << 1) | ((byte >> (7 - bit % 8)) & 1U);
        }
        out[i] = value;
    }
    return out;
}

WdbHeader file_header(const WdbFileBytes& file) {
    const std::string_view b = file.bytes;
    if (b.size() < WDB_HEADER_SIZE) bad_file(file, "WDB header is too short");
    WdbHeader h;
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) h.magic.push_back(static_cast<char>(c));
        else utf8::append(h.magic, utf8::REPLACEMENT);
    }
    h.build = u32_at(b, 4);
    h.header_hex = hex_of(b.substr(0, WDB_HEADER_SIZE));
    return h;
}

// Walks records of a 4-byte id, a 4-byte length and the payload, starting after the header. The
// walk may end at an all-zero tail or exactly at the end of the file; anything else throws. The
// payloads point into file.bytes and are not copied.
std::vector<WdbRecord> iter_records(const WdbFileBytes& file) {
    const std::string_view b = file.bytes;
    const std::size_t size = b.size();
    const std::string of = "/" + std::to_string(size);
    std::vector<WdbRecord> records;
    std::size_t offset = WDB_HEADER_SIZE;
    while (offset <= size && size - offset >= 8) {
        const std::uint32_t id = u32_at(b, offset);
        const std::uint32_t length = u32_at(b, offset + 4);
        if (id == 0 && length == 0) {
            // An id and length of zero end the list only if everything after them is zero too, so
            // that records behind a stray gap are not silently dropped.
            if (std::any_of(b.begin() + static_cast<std::ptrdiff_t>(offset), b.end(), [](char c) { return c != 0; }))
                bad_file(file, "zero sentinel followed by non-zero data at " + std::to_string(offset) + of);
            return records;
        }
        if (id == 0 || length == 0) bad_file(file, "unexpected partial zero record at " + std::to_string(offset) + of);
        // Computed in 64 bits so that a length near the 32-bit limit cannot wrap and slip past the
        // check. A 100-byte payload at offset 24 ends at 132.
        const std::uint64_t end = static_cast<std::uint64_t>(offset) + 8 + length;
        if (end > size)
            bad_file(file, "record " + std::to_string(id) + " exceeds EOF (" + std::to_string(end) + ">" +
                               std::to_string(size) + ")");
        records.push_back({id, b.substr(offset + 8, length)});
        offset = static_cast<std::size_t>(end);
    }
    // Reached with one to seven bytes left over, too few for another id and length. A file that
    // ends exactly after a record is accepted without a zero tail.
    if (offset < size) bad_file(file, "parser stopped at " + std::to_string(offset) + of);
    return records;
}

// Decodes a single quest record. The fixed fields come first, followed by display-spell entries of
// 12 bytes, the objectives and the text block; each part's start depends on the size of the one
// before, so the order of the calls matters.
CacheQuest parse_quest_payload(std::string_view p) {
    // Makes the fixed-offset reads in this function valid: the last of them, the race mask, ends
    // at byte 448, below the 488 required here.
    if (p.size() < Q_OBJECTIVES) throw QuestPayloadError("quest payload too short: " + std::to_string(p.size()));
    const std::int32_t objective_count = i32_at(p, 436);
    const std::int32_t spell_count = i32_at(p, 64);
    if (spell_count < 0 || spell_count > 100)
        throw QuestPayloadError("unreasonable display-spell count " + std::to_string(spell_count));
    // Two display spells move the start of the objectives from 488 to 512. The result may lie past
    // the end of the payload; the functions that receive it check for that.
    std::size_t offset = Q_OBJECTIVES + 12 * static_cast<std::size_t>(spell_count);
    if (objective_count < 0 || objective_count > 100)
        throw QuestPayloadError("unreasonable objective count " + std::to_string(objective_count));
    CacheQuest q;
    q.objectives = parse_objectives(p, offset, objective_count);
    LocatedTexts texts = locate_quest_text_block(p, offset);
    q.quest_level = i32_at(p, 8);
    q.required_level = i32_at(p, 16);
    q.zone_or_sort = i32_at(p, 24);
    const std::int32_t next = i32_at(p, 36);
    if (next != 0) q.next_in_chain = next;
    q.allowable_races_raw = u64_at(p, 440);
    q.name = std::move(texts.block.texts[0]);
    // An empty text is stored as absent, so readers need not tell empty from missing. Texts 3 to 8
    // are checked with the block but not kept.
    if (!texts.block.texts[1].empty()) q.objective_text = std::move(texts.block.texts[1]);
    if (!texts.block.texts[2].empty()) q.quest_description = std::move(texts.block.texts[2]);
    q.text_layout = texts.layout;
    q.unparsed_conditional_bytes = texts.unparsed;
    return q;
}

std::string parse_creature_name(std::string_view p) {
    if (p.size() < 15) throw WdbFormatError("creature payload too short");
    const std::uint32_t length = u32_at(p, 4);
    // Zero is tested first because length - 1 would wrap. The stored length counts one byte more
    // than the name: 6 means the five bytes from offset 15, and 1 gives an empty name.
    if (length < 1 || length - 1 > p.size() - 15) throw WdbFormatError("invalid creature name length " + std::to_string(length));
    return utf8::repaired(p.substr(15, length - 1));
}

std::string parse_gameobject_name(std::string_view p) {
    if (p.size() < 9) throw WdbFormatError("gameobject payload too short");
    // The search starts at byte 8, where the name begins, so zeros in the fields before it are
    // ignored. A zero right at 8 gives an empty name.
    const std::size_t zero = p.find('\0', 8);
    if (zero == std::string_view::npos) throw WdbFormatError("gameobject name terminator missing");
    return utf8::repaired(p.substr(8, zero - 8));
}

// Builds an id that changes when the content of a file does: the build, a colon and the first 16
// hex digits of a hash over the three file hashes. If a hash is missing or the number of files is
// not three, the result is the bare build number.
std::string snapshot_id_of(std::uint32_t build, const std::vector<WdbFileInfo>& files) {
    std::vector<const WdbFileInfo*> sorted;
    for (const auto& f : files) {
        if (f.sha256.empty()) return std::to_string(build);
        sorted.push_back(&f);
    }
    if (sorted.size() != WDB_MAGICS.size()) return std::to_string(build);
    // Sorting by name makes the id independent of the order in which the files are passed. Only
    // pointers are sorted, so the caller's list stays as it is.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
    std::string joined;
    for (std::size_t i = 0; i < sorted.size(); ++i) joined += (i ? "|" : "") + sorted[i]->sha256;
    return std::to_string(build) + ":" + sha256_hex(joined).substr(0, 16);
}

fs::path cache_folder_of(const fs::path& path) {
    std::error_code ec;
    // A bare file name has an empty parent path, so "." stands in for it. A path that does not
    // exist or cannot be examined is returned unchanged, and find_cache_files then reports it.
    if (fs::is_regular_file(path, ec)) return path.parent_path().empty() ? fs::path(".") : path.parent_path();
    return path;
}

fs::path find_cache_files(const fs::path& folder, const std::string& locale) {
    const std::array<fs::path, 4> candidates = {folder, folder / locale, folder / "WDB" / locale,
                                                folder / "Cache" / "WDB" / locale};
    for (const fs::path& c : candidates) {
        bool all = true;
        for (const WdbKind& kind : WDB_MAGICS) {
            // The error_code overload does not throw, so a folder that cannot be read counts as
            // lacking the file and the next candidate is tried.
            std::error_code ec;
            if (!fs::is_regular_file(c / kind.file_name, ec)) all = false;
        }
        if (all) return c;
    }
    std::string checked;
    for (std::size_t i = 0; i < candidates.size(); ++i) checked += (i ? ", " : "") + candidates[i].string();
    throw WdbNotFoundError("Could not find WDB files under " + folder.string() + ". Checked: " + checked);
}

CacheEvidence decode_cache(const fs::path& path, const std::string& locale) {
    const fs::path folder = find_cache_files(cache_folder_of(path), locale);
    std::array<WdbFileBytes, 3> files;
    for (std::size_t i = 0; i < WDB_MAGICS.size(); ++i) {
        const fs::path file = folder / WDB_MAGICS[i].file_name;
        // The path becomes the label that bad_file puts in its messages. `files` lives until
        // decode_cache_files returns, which keeps the record views valid.
        files[i] = {file.string(), read_file(file)};
    }
    return decode_cache_files(files, locale);
}

// Files are matched to kinds by position, so they must come in WDB_MAGICS order; a swapped pair
// fails the magic check in walk_file.
CacheEvidence decode_cache_files(const std::array<WdbFileBytes, 3>& files, const std::string& locale) {
    std::array<FileWalk, 3> walks;
    for (std::size_t i = 0; i < files.size(); ++i) walks[i] = walk_file(files[i], WDB_MAGICS[i]);

    // A set leaves one element when all three headers agree, and otherwise lists the differing
    // builds in ascending order for the message.
    std::set<std::uint32_t> builds;
    for (const FileWalk& w : walks) builds.insert(w.info.header.build);
    if (builds.size() != 1)
        throw WdbFormatError("WDB files disagree on build: " + list_text({builds.begin(), builds.end()}));
    const std::uint32_t build = *builds.begin();
    if (std::find(WDB_SUPPORTED_BUILDS.begin(), WDB_SUPPORTED_BUILDS.end(), build) == WDB_SUPPORTED_BUILDS.end())
        throw WdbFormatError("WDB build " + std::to_string(build) + " is not validated; supported=" +
                             list_text({WDB_SUPPORTED_BUILDS.begin(), WDB_SUPPORTED_BUILDS.end()}));

    CacheEvidence ev;
    ev.build = build;
    ev.locale = locale;
    for (const FileWalk& w : walks) ev.files.push_back(w.info);

    std::unordered_map<std::uint32_t, std::size_t> index;
    for (const WdbRecord& r : walks[0].records) {
        try {
            // The payload is parsed before store runs, so a record that fails leaves the list
            // untouched. If an earlier record with the same id did parse, that quest stays and the
            // id also appears among the failures.
            store(ev.quests, index, r.id, parse_quest_payload(r.payload));
        } catch (const std::exception& e) {
            ev.parse_failures.push_back({r.id, e.what(), static_cast<std::int64_t>(r.payload.size())});
        }
    }
    // The positions belong to the quest list. Left in place, a creature whose id equals a quest's
    // would be written to that position in the wrong list.
    index.clear();
    // Nothing catches here: one malformed creature or object record ends the whole decode.
    for (const WdbRecord& r : walks[1].records) store(ev.creatures, index, r.id, parse_creature_name(r.payload));
    index.clear();
    for (const WdbRecord& r : walks[2].records) store(ev.objects, index, r.id, parse_gameobject_name(r.payload));

    CacheStats& s = ev.stats;
    // The record counts include repeated ids while parsed_quests counts distinct ones, so parsed
    // quests and failures together can be fewer than the records.
    s.quest_records = walks[0].info.records;
    s.parsed_quests = static_cast<std::int64_t>(ev.quests.size());
    s.parse_failures = static_cast<std::int64_t>(ev.parse_failures.size());
    s.creature_records = walks[1].info.records;
    s.gameobject_records = walks[2].info.records;
    // Runs over the finished list, so a quest that was replaced by a later record does not add to
    // these totals.
    for (const auto& [id, q] : ev.quests) {
        if (q.text_layout == "CONDITIONAL_PREFIX_SCAN") ++s.conditional_prefix_fallbacks;
        for (const CacheObjective& o : q.objectives) {
            ++s.objective_rows;
            if (o.entity_type) ++s.typed_objective_relations;
            ++s.objective_types[o.type];
        }
    }
    ev.snapshot_id = snapshot_id_of(build, ev.files);
    return ev;
}

// ---- JSON form ------------------------------------------------------------------

namespace {

OrderedJson quest_json(const CacheQuest& q) {
    OrderedJson row;
    row["name"] = q.name;
    row["requiredLevel"] = q.required_level;
    row["questLevel"] = q.quest_level;
    row["zoneOrSort"] = q.zone_or_sort;
    row["nextInChain"] = optional_json(q.next_in_chain);
    row["allowableRacesRaw"] = q.allowable_races_raw;
    row["objectiveText"] = optional_json(q.objective_text);
    row["questDescription"] = optional_json(q.quest_description);
    row["textLayout"] = q.text_layout;
    row["unparsedConditionalBytes"] = q.unparsed_conditional_bytes;
    OrderedJson objectives = OrderedJson::array();
    for (const CacheObjective& o : q.objectives) {
        OrderedJson j;
        j["index"] = o.index;
        j["type"] = o.type;
        j["amount"] = o.amount;
        j["text"] = o.text;
        // The key itself tells the reader whether the id could be typed: type 1 gives entityType
        // "ITEM" with entityID, while type 3 gives only targetID.
        if (o.entity_type) {
            j["entityType"] = *o.entity_type;
            j["entityID"] = o.target_id;
        } else {
            j["targetID"] = o.target_id;
        }
        objectives.push_back(std::move(j));
    }
    row["objectives"] = std::move(objectives);
    return row;
}

}  // namespace

OrderedJson to_json(const CacheEvidence& ev) {
    OrderedJson doc;
    doc["schemaVersion"] = 1;
    OrderedJson source;
    source["kind"] = "DIRECT_ZOZEZOD_CLIENT_CACHE";
    source["build"] = ev.build;
    source["locale"] = ev.locale;
    // A constant, not a check: it holds for evidence from decode_cache_files, which refuses builds
    // outside the supported list.
    source["layoutValidated"] = true;
    OrderedJson files = OrderedJson::object();
    for (const WdbFileInfo& f : ev.files) {
        OrderedJson j;
        j["magic"] = f.header.magic;
        j["build"] = f.header.build;
        j["headerHex"] = f.header.header_hex;
        j["sha256"] = f.sha256;
        j["records"] = f.records;
        files[f.name] = std::move(j);
    }
    source["files"] = std::move(files);
    source["snapshotID"] = ev.snapshot_id;
    doc["source"] = std::move(source);
    OrderedJson policy;
    policy["semantics"] = "Direct Zozezod client cache evidence.";
    policy["coordinates"] = "UNVERIFIED; WDB does not supply trusted entity spawn coordinates.";
    policy["endpoints"] = "Pickup/turn-in relationships are not inferred from questcache.";
    policy["unknownLayout"] = "Held as parseFailures; never guessed.";
    doc["policy"] = std::move(policy);
    const CacheStats& s = ev.stats;
    OrderedJson stats;
    stats["questRecords"] = s.quest_records;
    stats["parsedQuests"] = s.parsed_quests;
    stats["parseFailures"] = s.parse_failures;
    stats["conditionalPrefixFallbacks"] = s.conditional_prefix_fallbacks;
    stats["creatureRecords"] = s.creature_records;
    stats["gameobjectRecords"] = s.gameobject_records;
    stats["objectiveRows"] = s.objective_rows;
    stats["typedObjectiveRelations"] = s.typed_objective_relations;
    OrderedJson types = OrderedJson::object();
    // objective_types is a std::map, so the keys are written in numeric order, 2 before 10,
    // although they become strings.
    for (const auto& [type, count] : s.objective_types) types[std::to_string(type)] = count;
    stats["objectiveTypes"] = std::move(types);
    doc["stats"] = std::move(stats);
    OrderedJson quests = OrderedJson::object();
    // The ids are already unique because store merged the repeats, and the members follow record
    // order instead of being sorted by id.
    for (const auto& [id, q] : ev.quests) append_member(quests, std::to_string(id), quest_json(q));
    doc["quests"] = std::move(quests);
    OrderedJson creatures = OrderedJson::object();
    for (const auto& [id, name] : ev.creatures) append_member(creatures, std::to_string(id), OrderedJson{{"name", name}});
    doc["creatures"] = std::move(creatures);
    OrderedJson objects = OrderedJson::object();
    for (const auto& [id, name] : ev.objects) append_member(objects, std::to_string(id), OrderedJson{{"name", name}});
    doc["objects"] = std::move(objects);
    OrderedJson failures = OrderedJson::array();
    for (const QuestParseFailure& f : ev.parse_failures)
        failures.push_back(OrderedJson{{"questID", f.quest_id}, {"reason", f.reason}, {"payloadSize", f.payload_size}});
    doc["parseFailures"] = std::move(failures);
    return doc;
}

}  // namespace helmdeck
