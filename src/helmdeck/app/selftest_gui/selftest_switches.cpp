/*
 * Command line parsing runs in two stages. The first walks the arguments once, matches whole
 * switches by equality and valued ones by their prefix, and stores the values as text. The second
 * turns the stored map ids and quest id into integers and throws on the first one that does not
 * parse. Arguments that match nothing are passed over.
 */
#include "helmdeck/app/selftest_gui/selftest_switches.hpp"

#include <string_view>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

// The comma-separated pieces of a value, trimmed, empty ones dropped.
std::vector<std::string> comma_list(std::string_view value) {
    std::vector<std::string> out;
    // The last piece has no comma after it: `substr(0, npos)` takes the whole rest and the loop
    // ends. "1440, ,947" gives "1440" and "947".
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view piece = utf8::ascii_trim(value.substr(0, comma));
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return out;
}

// The result is a view into `arg`, so callers copy what they keep. An empty value, as in
// "--selftest-wh=", is still a match and differs from nullopt.
std::optional<std::string_view> value_of(std::string_view arg, std::string_view prefix) {
    if (arg.substr(0, prefix.size()) != prefix) return std::nullopt;
    return arg.substr(prefix.size());
}

std::int64_t number_of(const std::string& switch_name, const std::string& text) {
    const std::optional<std::int64_t> n = int64_from_digits(utf8::ascii_trim(text));
    if (!n) throw ValueError(switch_name + " needs a number, not '" + text + "'");
    return *n;
}

}  // namespace

SelftestSwitches read_selftest_switches(const std::vector<std::string>& args) {
    SelftestSwitches s;
    for (const std::string& arg : args) {
        // Geometries are appended, while the lists below are assigned whole: a later
        // "--selftest-shot=" with nothing after it empties an earlier list.
        if (auto v = value_of(arg, "--selftest-geometry=")) s.geometries.emplace_back(*v);
        else if (auto v = value_of(arg, "--selftest-shot=")) s.shots = comma_list(*v);
        else if (auto v = value_of(arg, "--selftest-mapzone=")) s.map_ids = comma_list(*v);
        else if (auto v = value_of(arg, "--selftest-wh=")) s.wh = std::string(*v);
        else if (arg == "--selftest-simple") s.simple = true;
        else if (arg == "--selftest-advanced") s.simple = false;
        else if (arg == "--selftest-whloc") s.whloc = true;
        else if (arg == "--selftest-route") s.route = true;
        else if (arg == "--selftest-sync") s.sync = true;
        else if (arg == "--selftest-verify99") s.verify99 = true;
        else if (arg == "--selftest-playable") s.playable = true;
    }
    return s;
}

SelftestNumbers selftest_numbers(const SelftestSwitches& switches) {
    SelftestNumbers n;
    for (const std::string& id : switches.map_ids) n.map_ids.push_back(number_of("--selftest-mapzone", id));
    if (switches.wh) n.wh = number_of("--selftest-wh", *switches.wh);
    return n;
}

}  // namespace helmdeck
