#pragma once
// The switches of the page-building self-check, read from the whole command
// line. The geometry switches are kept in their order (each is applied);
// for the valued switches the last occurrence counts. Values that must be
// numbers are checked when the run reads them (selftest_numbers), so that a
// malformed one ends the run where the self-check reads its switches.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace helmdeck {

struct SelftestSwitches {
    std::vector<std::string> geometries;  // "--selftest-geometry=", every occurrence
    std::vector<std::string> shots;       // "--selftest-shot=", page ids
    std::vector<std::string> map_ids;     // "--selftest-mapzone=", map ids as given
    std::optional<std::string> wh;        // "--selftest-wh=", a quest id as given
    std::optional<bool> simple;           // "--selftest-simple" true, "--selftest-advanced" false; the last counts
    bool whloc = false;
    bool route = false;
    bool sync = false;
    bool verify99 = false;
    bool playable = false;
};

SelftestSwitches read_selftest_switches(const std::vector<std::string>& args);

// The numbers the run needs of the switches.
struct SelftestNumbers {
    std::vector<std::int64_t> map_ids;
    std::optional<std::int64_t> wh;
};
// Throws ValueError naming the switch when a map id or the quest id is not
// a whole decimal number.
SelftestNumbers selftest_numbers(const SelftestSwitches& switches);

}  // namespace helmdeck
