/*
 * Holds the fixed inputs of the self-check as raw string literals: four saved web pages and one
 * Lua table. The views point at literals, which live as long as the program, so they can be passed
 * on without a copy. Everything between the delimiters is data, so a remark written there would be
 * parsed along with the page. The quest-site steps compare the results with constants of their
 * own, so ids changed here have to be changed there too.
 */
#include "helmdeck/app/selftest_gui/selftest_samples.hpp"

namespace helmdeck::selftest_samples {

// A page without map pins: it names a start NPC, an end NPC and one objective. The import scenario
// applies it and then expects a pickup name in the editor's form.
const std::string_view QUEST_PAGE = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Selftest Quest - Quest - Zozezod WoW Classic</title>
</head>
<body>
<table class="infobox">
<tr><th>Level</th><td>20</td></tr>
<tr><th>Start</th><td><a href="https://www.wowhead.com/zozezod/npc=3412/ruga">Ruga Ragetotem</a></td></tr>
<tr><th>End</th><td><a href="https://www.wowhead.com/zozezod/npc=3413/sorek">Sorek</a></td></tr>
</table>
<h2 class="heading-size-3">Objectives</h2>
<ul><li>Speak with Braug Dimspirit</li></ul>
</body>
</html>
)";

// Two pins on map 1440, given in percent and without a link to an NPC. Having more than one gives
// the location scenario a first and a last marker to tell apart.
const std::string_view QUEST_PAGE_WITH_PINS = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Selftest Quest - Quest - Zozezod WoW Classic</title>
</head>
<body>
<table class="infobox">
<tr><th>Start</th><td><a href="https://www.wowhead.com/zozezod/npc=3412/ruga">Ruga Ragetotem</a></td></tr>
<tr><th>End</th><td><a href="https://www.wowhead.com/zozezod/npc=3413/sorek">Sorek</a></td></tr>
</table>
<h2 class="heading-size-3">Objectives</h2>
<ul><li>Slay 5 boars</li></ul>
<script>
var questMapper = new Mapper({"parent": "mapper-generic", "zone": 1440, "coords": [[61.6, 20.2], [61.0, 21.0]]});
</script>
</body>
</html>
)";

// The canonical link carries the NPC id 3412, the same as the start link of the quest pages. Its
// two points differ from the pins of the quest pages, so a marker's position shows which page it
// came from.
const std::string_view NPC_PAGE = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Ruga Ragetotem - NPC - WoW Classic</title>
<link rel="canonical" href="https://www.wowhead.com/zozezod/npc=3412">
</head>
<body>
<h1>Ruga Ragetotem</h1>
<script>
var npcMapper = new Mapper({"parent": "mapper-generic", "zone": 1440, "coords": [[30.0, 40.0], [55.5, 66.6]]});
</script>
</body>
</html>
)";

// Here the pins are grouped by map id. The one on 947 links NPC 3616, which is also the end NPC in
// the table, while the one on 1440 has no link and sits at the first pin of QUEST_PAGE_WITH_PINS.
// The location scenario depends on this difference when it counts ending pins and leaks.
const std::string_view QUEST_PAGE_WITH_ENDER = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Selftest Quest - Quest - Zozezod WoW Classic</title>
</head>
<body>
<table class="infobox">
<tr><th>Starts</th><td><a href="https://www.wowhead.com/zozezod/npc=3412">Ruga Ragetotem</a></td></tr>
<tr><th>Ends</th><td><a href="https://www.wowhead.com/zozezod/npc=3616">Onu</a></td></tr>
</table>
<script>
var g_mapperData = {"947": [{"coords": [[60.0, 70.0]], "url": "https://www.wowhead.com/zozezod/npc=3616", "name": "Onu"}], "1440": [{"coords": [[61.6, 20.2]]}]};
</script>
</body>
</html>
)";

// Three records on map 1413 with positions in percent. The first two are the start and the turn-in
// of quest 999001 and state how their NPC was attributed. The third, for 999002, has neither that
// field nor a turn-in kind, so the sample covers records with and without them.
const std::string_view SAVED_VARIABLES = R"(WayloftDB = {
 ["betaEvidence"] = {
  ["schema"] = 3,
  ["records"] = {
   {
    ["questID"] = 999001, ["event"] = "GIVER", ["source"] = "QUEST_DETAIL", ["npcID"] = 3429,
    ["targetName"] = "Thork", ["x"] = 51.54, ["y"] = 30.84, ["time"] = 1777415000,
    ["npcAttribution"] = "LIVE_QUEST_UNIT", ["title"] = "Selftest Start",
    ["mapID"] = 1413, ["class"] = "HUNTER", ["race"] = "TAUREN", ["level"] = 21, ["build"] = "70009",
    ["faction"] = "HORDE", ["coordinateSpace"] = "UIMAP_PERCENT", ["session"] = "st-1",
   },
   {
    ["questID"] = 999001, ["event"] = "TURNIN", ["source"] = "QUEST_TURNED_IN", ["npcID"] = 3387,
    ["targetName"] = "Jorn", ["x"] = 44.86, ["y"] = 59.13, ["time"] = 1777419000,
    ["npcAttribution"] = "CORRELATED_ENDER", ["turninKind"] = "DIALOG", ["approximatedPlayerPosition"] = true,
    ["title"] = "Selftest Start",
    ["mapID"] = 1413, ["class"] = "HUNTER", ["race"] = "TAUREN", ["level"] = 21, ["build"] = "70009",
    ["faction"] = "HORDE", ["coordinateSpace"] = "UIMAP_PERCENT", ["session"] = "st-1",
   },
   {
    ["questID"] = 999002, ["event"] = "TURNIN", ["source"] = "QUEST_TURNED_IN", ["npcID"] = 99999,
    ["targetName"] = "Decoy", ["x"] = 10.0, ["y"] = 10.0, ["time"] = 1777420000, ["title"] = "Selftest Legacy",
    ["mapID"] = 1413, ["class"] = "HUNTER", ["race"] = "TAUREN", ["level"] = 21, ["build"] = "70009",
    ["faction"] = "HORDE", ["coordinateSpace"] = "UIMAP_PERCENT", ["session"] = "st-1",
   },
  },
 },
}
)";

}  // namespace helmdeck::selftest_samples
