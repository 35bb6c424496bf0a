#pragma once
// The translation catalogue and its lookup. The catalogue's texts are
// compiled in and never change; a Translator holds the active language,
// which the window thread sets and any thread may read.

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/support/json_writer.hpp"

namespace helmdeck {

// Named placeholder values: {"count", 3}, {"name", "Elwynn"}.
using TrArgs = std::vector<std::pair<std::string, Json>>;

class Translator {
public:
    explicit Translator(std::string language = "en");

    // Sets the active language; an unknown code leaves it unchanged and returns false.
    bool set_language(const std::string& code);
    std::string language() const;

    // Looks the key up in the active language, then English, then returns the
    // key itself; fills the named placeholders.
    std::string tr(std::string_view key, const TrArgs& args = {}) const;

private:
    std::atomic<int> language_index_{0};
};

}  // namespace helmdeck
