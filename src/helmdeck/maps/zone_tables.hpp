#pragma once
// The zone tables: the zone maps of the game by uiMap id. ZONE_FOLDERS names
// the 51 overworld and battleground maps with the folder (and tile-name
// prefixes) of their upstream artwork, ZOZEZOD_ONLY the zones that exist only
// in the Zozezod edition, INSTANCE_MAPS the instance interior maps, which are
// never offered as overworld zones. All constants.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace helmdeck {

struct ZoneFolder {
    long long map_id;
    std::string_view name;    // display name
    std::string_view folder;  // upstream artwork folder, spelled as upstream spells it
    // Tile-name prefixes to try in order; none given means the folder name.
    std::array<std::string_view, 2> prefixes;
};

struct NamedMap {
    long long map_id;
    std::string_view name;
};

inline constexpr std::array<ZoneFolder, 51> ZONE_FOLDERS{{
    {1411, "Durotar", "Durotar", {}},
    {1412, "Mulgore", "Mulgore", {}},
    {1413, "The Barrens", "Barrens", {}},
    {1414, "Kalimdor", "Kalimdor", {}},
    {1415, "Eastern Kingdoms", "Azeroth", {}},
    {1416, "Alterac Mountains", "Alterac", {}},
    {1417, "Arathi Highlands", "Arathi", {}},
    {1418, "Badlands", "Badlands", {}},
    {1419, "Blasted Lands", "BlastedLands", {}},
    {1420, "Tirisfal Glades", "Tirisfal", {}},
    {1421, "Silverpine Forest", "Silverpine", {}},
    {1422, "Western Plaguelands", "WesternPlaguelands", {}},
    {1423, "Eastern Plaguelands", "EasternPlaguelands", {}},
    {1424, "Hillsbrad Foothills", "Hilsbrad", {}},
    {1425, "The Hinterlands", "Hinterlands", {}},
    {1426, "Dun Morogh", "DunMorogh", {}},
    {1427, "Searing Gorge", "SearingGorge", {}},
    {1428, "Burning Steppes", "BurningSteppes", {}},
    {1429, "Elwynn Forest", "Elwynn", {}},
    {1430, "Deadwind Pass", "DeadwindPass", {}},
    {1431, "Duskwood", "Duskwood", {}},
    {1432, "Loch Modan", "LochModan", {}},
    {1433, "Redridge Mountains", "Redridge", {}},
    {1434, "Stranglethorn Vale", "Stranglethorn", {}},
    {1435, "Swamp of Sorrows", "SwampOfSorrows", {}},
    {1436, "Westfall", "Westfall", {}},
    {1437, "Wetlands", "Wetlands", {}},
    {1438, "Teldrassil", "Teldrassil", {}},
    {1439, "Darkshore", "Darkshore", {}},
    {1440, "Ashenvale", "Ashenvale", {}},
    {1441, "Thousand Needles", "Thousandneedles", {"Thousandneedles", "ThousandNeedles"}},
    {1442, "Stonetalon Mountains", "StonetalonMountains", {}},
    {1443, "Desolace", "Desolace", {}},
    {1444, "Feralas", "Feralas", {}},
    {1445, "Dustwallow Marsh", "Dustwallow", {}},
    {1446, "Tanaris", "Tanaris", {}},
    {1447, "Azshara", "Aszhara", {}},
    {1448, "Felwood", "Felwood", {}},
    {1449, "Un'Goro Crater", "UngoroCrater", {}},
    {1450, "Moonglade", "Moonglade", {}},
    {1451, "Silithus", "Silithus", {}},
    {1452, "Winterspring", "Winterspring", {}},
    {1453, "Stormwind City", "Stormwind", {}},
    {1454, "Orgrimmar", "Ogrimmar", {}},
    {1455, "Ironforge", "Ironforge", {}},
    {1456, "Thunder Bluff", "ThunderBluff", {}},
    {1457, "Darnassus", "DARNASSIS", {"Darnassis"}},
    {1458, "Undercity", "Undercity", {}},
    {1459, "Alterac Valley", "AlteracValley", {}},
    {1460, "Warsong Gulch", "WarsongGulch", {}},
    {1461, "Arathi Basin", "ArathiBasin", {}},
}};

inline constexpr std::array<NamedMap, 1> ZOZEZOD_ONLY{{
    {2521, "Zephras Isle"},
}};

inline constexpr std::array<NamedMap, 19> INSTANCE_MAPS{{
    {35, "Molten Core"},
    {220, "Sunken Temple"},
    {226, "Gnomeregan"},
    {230, "Uldaman"},
    {234, "Dire Maul"},
    {242, "Blackrock Depths"},
    {280, "Maraudon"},
    {300, "Zul'Farrak (interior)"},
    {317, "Scholomance"},
    {491, "Razorfen Kraul"},
    {719, "Blackfathom Deeps"},
    {721, "Gnomeregan (interior)"},
    {722, "Razorfen Downs"},
    {796, "Scarlet Monastery"},
    {947, "Ahn'Qiraj"},
    {1337, "Uldaman (interior)"},
    {2017, "Stratholme"},
    {2437, "Ragefire Chasm"},
    {2557, "Dire Maul (interior)"},
}};

const ZoneFolder* zone_folder(long long map_id);
std::optional<std::string_view> zozezod_only_name(long long map_id);
std::optional<std::string_view> instance_map_name(long long map_id);

// The prefixes of a row in the order to try them (the folder name when the
// row gives none).
std::vector<std::string_view> tile_prefixes(const ZoneFolder& row);

}  // namespace helmdeck
