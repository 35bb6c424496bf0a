/*
 * Looks up map ids by linear scan over the constant zone tables; an unknown id gives nullopt or a
 * null pointer, and results refer to static data.
 */
#include "helmdeck/maps/zone_tables.hpp"

namespace helmdeck {
namespace {

template <std::size_t N>
std::optional<std::string_view> name_in(const std::array<NamedMap, N>& table, long long map_id) {
    for (const NamedMap& row : table)
        if (row.map_id == map_id) return row.name;
    return std::nullopt;
}

}  // namespace

const ZoneFolder* zone_folder(long long map_id) {
    for (const ZoneFolder& row : ZONE_FOLDERS)
        if (row.map_id == map_id) return &row;
    return nullptr;
}

std::optional<std::string_view> zozezod_only_name(long long map_id) { return name_in(ZOZEZOD_ONLY, map_id); }

std::optional<std::string_view> instance_map_name(long long map_id) { return name_in(INSTANCE_MAPS, map_id); }

// Empty slots are skipped: map 1457 gives only "Darnassis", 1441 gives both spellings, and 1411
// falls back to its folder, "Durotar".
std::vector<std::string_view> tile_prefixes(const ZoneFolder& row) {
    std::vector<std::string_view> out;
    for (const std::string_view prefix : row.prefixes)
        if (!prefix.empty()) out.push_back(prefix);
    if (out.empty()) out.push_back(row.folder);
    return out;
}

}  // namespace helmdeck
