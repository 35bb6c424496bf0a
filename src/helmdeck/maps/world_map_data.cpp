/*
 * Builds the zone list and the quest lists of the map page from a game data snapshot. Zone ids
 * come from quest endpoints, are named and checked against the zone tables and the artwork
 * provenance, and end up sorted by folded name. The quest lookup indexes the catalogue once, in
 * its constructor; its queries read those indexes, collect quest ids and pass them through one
 * shared sort that also makes the labels. Search text must arrive trimmed and folded, since it is
 * compared as given.
 */
#include "helmdeck/maps/world_map_data.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "helmdeck/maps/zone_tables.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

std::string trim_text(std::string_view text) {
    // std::isspace is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::vector<ZoneEntry> world_map_zones(const GameDataSnapshot& game_data, const MapFolders& folders) {
    std::map<long long, std::string> names;
    for (const auto& [id, name] : game_data.zones.u2n.ordered()) names.emplace(id, name);
    // The set drops repeated ids and yields them in ascending order, which the stable sort below
    // keeps for zones with equal folded names.
    std::set<long long> ids;
    for (const auto& [qid, pair] : game_data.endpoints) {
        if (pair.pickup && pair.pickup->mapID) ids.insert(*pair.pickup->mapID);
        if (pair.turnin && pair.turnin->mapID) ids.insert(*pair.turnin->mapID);
    }
    std::vector<ZoneEntry> zones;
    for (const long long id : ids) {
        ZoneEntry zone;
        zone.map_id = id;
        zone.name = zone_display_name(id, names);
        zone.folded = fold_case(zone.name);
        const bool named = names.count(id) || zone_folder(id) || zozezod_only_name(id);
        // An instance map stays unsupported even when it has a name. Artwork is not looked up for
        // it or for an unnamed id.
        if (!instance_map_name(id) && named) {
            const MapProvenance provenance = map_provenance(folders, id);
            zone.supported = provenance.path.has_value();
            zone.partial = zone.supported && provenance.source == std::string(SOURCE_CLIENT) && !provenance.complete;
        }
        zones.push_back(std::move(zone));
    }
    std::stable_sort(zones.begin(), zones.end(),
                     [](const ZoneEntry& a, const ZoneEntry& b) { return a.folded < b.folded; });
    return zones;
}

std::string zone_label(const ZoneEntry& zone, const Translator& tr) {
    if (!zone.supported) return zone.name + "  \u26a0";
    if (zone.partial) return zone.name + "  " + tr.tr("map.partial");
    return zone.name;
}

namespace {

std::string level_suffix(const CatalogRecord& record) {
    return record.questLevel ? "  \u00b7  Lv " + std::to_string(*record.questLevel) : std::string();
}

}  // namespace

std::string quest_label(const CatalogRecord& record) {
    // An unnamed quest 7 of level 12 reads "Quest 7  (7)  ·  Lv 12".
    const std::string name = record.name.empty() ? "Quest " + std::to_string(record.id) : record.name;
    return name + "  (" + std::to_string(record.id) + ")" + level_suffix(record);
}

std::string quest_heading(const CatalogRecord& record) {
    const std::string name = record.name.empty() ? "Quest" : record.name;
    return name + "  (QID " + std::to_string(record.id) + ")" + level_suffix(record);
}

QuestLookup::QuestLookup(std::shared_ptr<const GameDataSnapshot> game_data) : game_data_(std::move(game_data)) {
    for (const auto& [qid, record] : game_data_->catalog) {
        order_.push_back(qid);
        folded_.emplace(qid, fold_case(record.name));
        const EndpointPair& pair = game_data_->endpoint(qid);
        // A quest that starts and ends on the same map must be listed there once, so its map ids
        // go through a set.
        std::set<long long> maps;
        if (pair.pickup && pair.pickup->mapID) maps.insert(*pair.pickup->mapID);
        if (pair.turnin && pair.turnin->mapID) maps.insert(*pair.turnin->mapID);
        for (const long long map : maps) by_map_[map].push_back(qid);
    }
}

QuestEntry QuestLookup::entry(QuestId qid) const {
    const CatalogRecord* record = game_data_->quest(qid);
    return {qid, record ? quest_label(*record) : "Quest " + std::to_string(qid) + "  (" + std::to_string(qid) + ")"};
}

std::vector<QuestEntry> QuestLookup::sorted(std::vector<QuestId> qids) const {
    // Equal names keep their incoming order. folded_.at throws for an unknown id, so callers pass
    // only ids that the constructor indexed.
    std::stable_sort(qids.begin(), qids.end(), [this](QuestId a, QuestId b) { return folded_.at(a) < folded_.at(b); });
    std::vector<QuestEntry> out;
    out.reserve(qids.size());
    for (const QuestId qid : qids) out.push_back(entry(qid));
    return out;
}

std::vector<QuestEntry> QuestLookup::quests_on_map(long long map_id) const {
    auto it = by_map_.find(map_id);
    return it == by_map_.end() ? std::vector<QuestEntry>{} : sorted(it->second);
}

std::vector<QuestEntry> QuestLookup::search(std::string_view text) const {
    std::vector<QuestId> hits;
    std::optional<QuestId> by_id;
    if (const auto qid = int64_from_digits(text); qid && folded_.count(*qid)) {
        by_id = *qid;
        hits.push_back(*qid);
    }
    for (const QuestId qid : order_) {
        // The cap applies before sorting, so a broad text keeps the first matches in catalogue
        // order, not the first by name. An id hit takes one of the 200 places.
        if (hits.size() >= QUEST_SEARCH_CAP) break;
        if (qid == by_id) continue;
        if (folded_.at(qid).find(text) != std::string::npos) hits.push_back(qid);
    }
    return sorted(std::move(hits));
}

}  // namespace helmdeck
