/*
 * Turns candidate data into the exact bytes of the staged files: numbers, line breaks, Lua
 * strings, source hashes and packed endpoint rows. A packed row is built in two stages, first the
 * raw record of each resolved side and then the escaping for a Lua literal, so that the separators
 * survive between records and fields. Nothing here keeps state or touches a file.
 */
#include "helmdeck/discovery/artifact_text.hpp"

#include <charconv>
#include <cstdio>

namespace helmdeck {

namespace {

constexpr char RECORD_SEP = '\x1e';
constexpr char UNIT_SEP = '\x1f';

void append_decimal_escape(std::string& out, unsigned char c) {
    // Room for the backslash, three digits and the terminator; a byte is at most 255, so it fits.
    // The fixed width keeps a digit that follows apart: byte 10 before "5" becomes \0105, which
    // Lua reads as \010 and then 5.
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
    out += buf;
}

// A separator left inside a value would split it in two and shift every field after it.
std::string field(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == RECORD_SEP || c == UNIT_SEP) c = ' ';
    return out;
}

// The record of one side, or nothing.
std::optional<std::string> side_record(const EndpointSlot& slot, const char* role) {
    std::optional<std::int64_t> map;
    std::optional<double> x, y;
    std::string entity, name, families;
    // The status alone is not enough: the matching payload must be there too, or the side yields
    // no record.
    if (slot.status == slot_status::SHIPPED && slot.shipped) {
        const ShippedEndpoint& e = *slot.shipped;
        map = e.mapID;
        x = e.x;
        y = e.y;
        entity = e.entity;
        name = e.name;
        // resolve_slot leaves the families of a shipped slot empty, so this fixed word fills the
        // field.
        families = "PHASE2";
    } else if (slot.status == slot_status::CONSENSUS && slot.pin) {
        const Pin& p = *slot.pin;
        map = p.mapID;
        x = p.x;
        y = p.y;
        entity = p.entity.value_or("");
        name = p.entityName.value_or("");
        for (const std::string& f : slot.families) {
            if (!families.empty()) families += '+';
            families += f;
        }
    } else {
        return std::nullopt;
    }
    // A map is required, but coordinates are not: a missing x or y becomes an empty field.
    if (!map) return std::nullopt;
    // Without a name, the part after the colon stands in: "NPC:123" gives "123", and an entity
    // without a colon is used whole.
    if (name.empty()) {
        const std::size_t colon = entity.find(':');
        name = colon == std::string::npos ? entity : entity.substr(colon + 1);
    }
    // A record has these nine fields in this order; empty ones keep their place, because a reader
    // can only tell fields apart by position.
    const std::string fields[] = {role, "E", std::to_string(*map), x ? fixed4(*x) : "", y ? fixed4(*y) : "",
                                  field(entity), field(name), "C", field(families)};
    std::string out;
    for (const std::string& f : fields) {
        if (&f != &fields[0]) out += UNIT_SEP;
        out += f;
    }
    return out;
}

}  // namespace

std::string platform_lines(std::string_view text) {
    // With LF as the platform's break the text is already right, and a plain copy skips the scan.
    if (LINE_BREAK == "\n") return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += LINE_BREAK;
        else out += c;
    }
    return out;
}

std::string fixed4(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    // to_chars writes no terminator, so result.ptr marks where the text ends.
    return std::string(buf, result.ptr);
}

std::string lua_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Unsigned, because the bytes of non-ASCII letters could otherwise be negative and be
        // escaped as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (u < 0x20) append_decimal_escape(out, u);
        else out += c;
    }
    out += '"';
    return out;
}

std::string source_hashes_comment(const SourceHashes& hashes) {
    Json object = Json::object();
    for (const auto& [k, v] : hashes) object[k] = v;
    JsonFormat format;
    format.sort_keys = true;
    format.ensure_ascii = true;
    format.spaced = true;
    return write_json(object, format);
}

OrderedJson source_hashes_json(const SourceHashes& hashes) {
    static const char* const order[] = {"everythingquests", "zozezod_quest_markers", "questiedb_zozezod", "phase2"};
    OrderedJson out = OrderedJson::object();
    for (const char* key : order)
        if (const auto it = hashes.find(key); it != hashes.end()) out[key] = it->second;
    // The map's own order places phase2 before the provider keys that sort after it, hence the
    // fixed list first; the contains test keeps this pass from writing those keys again.
    for (const auto& [k, v] : hashes)
        if (!out.contains(k)) out[k] = v;
    return out;
}

std::string packed_endpoint_row(const CandidateRecord& c) {
    std::string out;
    // Pointers in the pairs avoid copying the slots. A side without a record leaves no separator
    // behind.
    for (const auto& [slot, role] : {std::pair{&c.pickup, "p"}, std::pair{&c.turnin, "t"}})
        if (const auto record = side_record(*slot, role)) {
            if (!out.empty()) out += RECORD_SEP;
            out += *record;
        }
    return out;
}

std::string escape_packed_row(std::string_view row) {
    std::string out;
    out.reserve(row.size() + 8);
    for (char c : row) {
        const auto u = static_cast<unsigned char>(c);
        // Unlike lua_quoted, this lets the two separators through raw and adds no surrounding
        // quotes; the caller writes those.
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (u < 0x20 && c != RECORD_SEP && c != UNIT_SEP) append_decimal_escape(out, u);
        else out += c;
    }
    return out;
}

}  // namespace helmdeck
