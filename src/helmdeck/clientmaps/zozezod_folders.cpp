/*
 * Holds the fixed table of zones and their folder chains, built once on first use and then shared
 * by lookups. Most chains follow one naming pattern and are generated from a base name; the rest
 * are spelled out. The order within a chain is the order of preference, so moving a name changes
 * which artwork is chosen.
 */
#include "helmdeck/clientmaps/zozezod_folders.hpp"

#include <algorithm>
#include <utility>

namespace helmdeck {
namespace {

std::vector<ClientZone> build_table() {
    // Most zones try the 6.0 folder of their base name, then the base name.
    static const std::pair<long long, const char*> base_named[] = {
        {1411, "durotar"},         {1412, "mulgore"},        {1413, "barrens"},
        {1414, "kalimdor"},        {1416, "alterac"},        {1417, "arathi"},
        {1418, "badlands"},        {1419, "blastedlands"},   {1420, "tirisfal"},
        {1421, "silverpine"},      {1422, "westernplaguelands"}, {1423, "easternplaguelands"},
        {1424, "hillsbrad"},       {1425, "hinterlands"},    {1426, "dunmorogh"},
        {1427, "searinggorge"},    {1428, "burningsteppes"}, {1429, "elwynn"},
        {1430, "deadwindpass"},    {1431, "duskwood"},       {1432, "lochmodan"},
        {1433, "redridge"},        {1434, "stranglethorn"},  {1435, "swampofsorrows"},
        {1436, "westfall"},        {1437, "wetlands"},       {1438, "teldrassil"},
        {1439, "darkshore"},       {1440, "ashenvale"},      {1441, "thousandneedles"},
        {1443, "desolace"},        {1444, "feralas"},        {1446, "tanaris"},
        {1448, "felwood"},         {1449, "ungorocrater"},   {1450, "moonglade"},
        {1451, "silithus"},        {1452, "winterspring"},   {1456, "thunderbluff"},
        {1457, "darnassus"},       {1458, "undercity"},
    };
    std::vector<ClientZone> table;
    // {1411, "durotar"} becomes zone 1411 with the chain "durotar_c60", "durotar".
    for (const auto& [id, base] : base_named) table.push_back({id, {std::string(base) + "_c60", base}});
    // These zones do not fit the pattern: they have a further fallback, a plain name that differs
    // from the 6.0 one, or just a single folder. An id listed here must stay out of the list
    // above, or the table would hold it twice and a lookup would find just one of the two.
    table.push_back({1415, {"easternkingdoms_c60", "easternkingdoms", "azeroth"}});
    table.push_back({1442, {"stonetalonmountain_c60", "stonetalonmountains"}});
    table.push_back({1445, {"dustwallowmarsh_c60", "dustwallow"}});
    table.push_back({1447, {"azshara_c60"}});
    table.push_back({1453, {"stormwindcity_c60", "stormwindcity", "stormwind"}});
    table.push_back({1454, {"orgrimmar_c60", "orgrimmar", "von_orgrimmar"}});
    table.push_back({1455, {"ironforge_c60", "ironforge", "oldironforge"}});
    table.push_back({1459, {"alteracvalley_c60", "alteracvalleyclassic", "alteracvalley"}});
    table.push_back({1460, {"warsonggulch_c60", "warsonggulch", "warsonggulchupdate"}});
    table.push_back({1461, {"arathibasin_c60", "arathibasin", "arathibasinupdate"}});
    table.push_back({2521, {"zephrasisle"}});
    // The rows added by hand come after the generated ones, 1415 after 1458 for example, so the
    // ascending order exists only after this sort.
    std::sort(table.begin(), table.end(), [](const ClientZone& a, const ClientZone& b) { return a.map_id < b.map_id; });
    return table;
}

}  // namespace

// The static is initialised once, even with several threads calling, and is never changed
// afterwards. References and pointers into it therefore stay valid until the program shuts down.
const std::vector<ClientZone>& zozezod_folders() {
    static const std::vector<ClientZone> table = build_table();
    return table;
}

// Returns a pointer into the shared table, which the caller must not delete; an id outside the
// table gives a null pointer.
const ClientZone* client_zone(long long map_id) {
    for (const ClientZone& zone : zozezod_folders())
        if (zone.map_id == map_id) return &zone;
    return nullptr;
}

}  // namespace helmdeck
