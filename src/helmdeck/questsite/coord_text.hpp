#pragma once
// Map points the player pastes: "40.2, 30.1", "[40.2, 30.1]", "40.2/30.1"
// or "x=40.2 y=30.1", one per line or separated by ";", in percent of the
// zone map. All or nothing: the first bad piece rejects the whole text.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace helmdeck {

struct CoordText {
    std::vector<std::pair<double, double>> points;
    std::string error;  // empty when the text was read
    bool ok() const { return error.empty(); }
};

CoordText parse_coord_text(std::string_view text);

}  // namespace helmdeck
