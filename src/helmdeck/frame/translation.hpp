#pragma once
// The translation catalogue and its lookup. The catalogue's texts are
// compiled in and never change; a Translator holds the active language,
// which the window thread sets and any thread may read.

#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/frame/catalogue/translation_tables.hpp"

namespace helmdeck {

class Settings;

// The languages, in the order the settings page offers them.
inline constexpr std::array<std::string_view, 3> LANGS{"en", "de", "cs"};

struct LanguageName {
    std::string_view code;
    std::string_view name;
};
inline constexpr std::array<LanguageName, 3> LANG_NAMES{{
    {"en", "English"},
    {"de", "Deutsch"},
    {"cs", "Čeština"},
}};

// The display name of a language code, or the code itself when it is unknown.
std::string lang_name(std::string_view code);

// Whether `code` is one of LANGS.
bool is_language(std::string_view code);

// The catalogue table of one language (sorted by key); empty for an unknown code.
std::span<const catalogue::CatalogueEntry> catalogue_texts(std::string_view code);

// The text of `key` in one language's table, without fallback.
std::optional<std::string_view> catalogue_text(std::string_view code, std::string_view key);

// The placeholder names of a text ("{count}" gives "count"), in order of
// appearance, each once.
std::vector<std::string> placeholder_names(std::string_view text);

// Named placeholder values: {"count", 3}, {"name", "Elwynn"}.
using TrArgs = std::vector<std::pair<std::string, Json>>;

// Fills every "{name}" of `text` with the plain text form of its value.
// Values the text does not name are ignored; when a placeholder has no value
// the text comes back unfilled, braces and all.
std::string fill_placeholders(std::string_view text, const TrArgs& args);

// The form a count takes in a language: English and German (and any other
// code) form 0 for one and 1 for every other count; Czech form 0 for one, 1
// for two to four and 2 for every other count (zero included).
int plural_form(std::string_view language, long long count);

// Form `form` of a text whose forms are separated by "|" (a text without one
// is its only form); the last form when the text holds fewer.
std::string_view plural_text(std::string_view text, int form);

// The lookup over explicit tables: `active`, then `fallback`, then the key
// itself; fills the placeholders when values are given.
std::string translate(std::span<const catalogue::CatalogueEntry> active,
                      std::span<const catalogue::CatalogueEntry> fallback, std::string_view key,
                      const TrArgs& args = {});

class Translator {
public:
    explicit Translator(std::string language = "en");

    // Activates `code` when it is one of LANGS, else English; returns whether
    // `code` was known.
    bool set_language(const std::string& code);
    // The same, and stores the activated code under "language" in the
    // settings, which are saved at once (an unknown code stores "en").
    bool set_language(const std::string& code, Settings& settings);
    // Activates the language stored under "language"; anything that is not a
    // code of LANGS activates English, and nothing is written back.
    void init_from_settings(const Settings& settings);

    // The active language code.
    std::string language() const;
    std::string current() const { return language(); }

    // Looks the key up in the active language, then English, then returns the
    // key itself; without values the text comes back unfilled.
    std::string tr(std::string_view key, const TrArgs& args = {}) const;
    // A count's text: the form of `key`'s text that the active language's
    // rule picks for `count`, with "{n}" the count and `args` filled.
    std::string tr_count(std::string_view key, long long count, TrArgs args = {}) const;

private:
    std::atomic<int> language_index_{0};
};

}  // namespace helmdeck
