/*
 * Finds interface texts by key in per-language tables, picks plural forms and fills named
 * placeholders. A language code becomes its position in LANGS, and that position selects the
 * table. Translator holds nothing but this index, in an atomic, so tr and tr_count can read it
 * while another thread switches the language. Both go through translate and end at the key itself
 * when no table has a text, so a missing entry shows up as its key and not as an error.
 */
#include "helmdeck/frame/translation.hpp"

#include <algorithm>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {
namespace {

int language_index(std::string_view code) {
    for (std::size_t i = 0; i < LANGS.size(); ++i)
        if (LANGS[i] == code) return static_cast<int>(i);
    return -1;
}

// The cases follow the order of LANGS, so a language added there needs its case here at the same
// position. The -1 of an unknown code falls to default and gives an empty table, in which
// find_text finds nothing.
std::span<const catalogue::CatalogueEntry> table_at(int index) {
    switch (index) {
        case 0: return catalogue::english_texts();
        case 1: return catalogue::german_texts();
        case 2: return catalogue::czech_texts();
        default: return {};
    }
}

std::optional<std::string_view> find_text(std::span<const catalogue::CatalogueEntry> table,
                                          std::string_view key) {
    // Binary search: the table has to be sorted by key in string_view order, or existing keys can
    // be missed. lower_bound stops at the first key not less than the one sought, hence the
    // equality check after it.
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const catalogue::CatalogueEntry& e, std::string_view k) { return e.key < k; });
    if (it == table.end() || it->key != key) return std::nullopt;
    return it->text;
}

// ASCII ranges only, independent of the locale; a byte of a multi-byte UTF-8 character ends a
// name.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The placeholder that starts at text[open] ('{'): its name and the index just
// past its '}', or nothing when the brace does not open a placeholder.
std::optional<std::pair<std::string_view, std::size_t>> placeholder_at(std::string_view text, std::size_t open) {
    std::size_t end = open + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    // Refuses an empty name ("{}"), a name cut off by the end of the text ("{abc") and one stopped
    // by another character ("{a b}").
    if (end == open + 1 || end >= text.size() || text[end] != '}') return std::nullopt;
    return std::make_pair(text.substr(open + 1, end - open - 1), end + 1);
}

}  // namespace

std::string lang_name(std::string_view code) {
    for (const auto& entry : LANG_NAMES)
        if (entry.code == code) return std::string(entry.name);
    return std::string(code);
}

bool is_language(std::string_view code) { return language_index(code) >= 0; }

std::span<const catalogue::CatalogueEntry> catalogue_texts(std::string_view code) {
    return table_at(language_index(code));
}

std::optional<std::string_view> catalogue_text(std::string_view code, std::string_view key) {
    return find_text(catalogue_texts(code), key);
}

std::vector<std::string> placeholder_names(std::string_view text) {
    std::vector<std::string> names;
    // The search resumes one character after the brace, not after the placeholder, so in "{{n}"
    // the brace at 0 is skipped and the one at 1 still gives "n".
    for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
        const auto found = placeholder_at(text, i);
        if (!found) continue;
        std::string name(found->first);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::string fill_placeholders(std::string_view text, const TrArgs& args) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('{', pos);
        if (open == std::string_view::npos) break;
        const auto found = placeholder_at(text, open);
        if (!found) {
            // A stray brace cannot be filled: the text stays as it is.
            return std::string(text);
        }
        const auto value = std::find_if(args.begin(), args.end(),
                                        [&](const auto& arg) { return arg.first == found->first; });
        // Drops what out holds so far: a text is filled completely or comes back untouched.
        if (value == args.end()) return std::string(text);
        out.append(text.substr(pos, open - pos));
        out += value_text(value->second);
        // Goes on behind the closing brace in the source text, so an inserted value that itself
        // contains "{x}" is not filled again.
        pos = found->second;
    }
    out.append(text.substr(std::min(pos, text.size())));
    return out;
}

Translator::Translator(std::string language) { set_language(language); }

bool Translator::set_language(const std::string& code) {
    const int index = language_index(code);
    // An unknown code becomes 0, which keeps the index within LANGS and lets language() use it
    // unchecked. Relaxed order is enough because the index publishes no other data; the tables are
    // constant.
    language_index_.store(index < 0 ? 0 : index, std::memory_order_relaxed);
    return index >= 0;
}

bool Translator::set_language(const std::string& code, Settings& settings) {
    const bool known = set_language(code);
    settings.set(setting::language, language());
    settings.save();
    return known;
}

void Translator::init_from_settings(const Settings& settings) {
    const auto stored = settings.get(setting::language);
    set_language(stored);
}

std::string Translator::language() const {
    return std::string(LANGS[static_cast<std::size_t>(language_index_.load(std::memory_order_relaxed))]);
}

std::string translate(std::span<const catalogue::CatalogueEntry> active,
                      std::span<const catalogue::CatalogueEntry> fallback, std::string_view key,
                      const TrArgs& args) {
    std::optional<std::string_view> text = find_text(active, key);
    if (!text) text = find_text(fallback, key);
    if (!text) return std::string(key);
    if (args.empty()) return std::string(*text);
    return fill_placeholders(*text, args);
}

int plural_form(std::string_view language, long long count) {
    if (count == 1) return 0;
    if (language == "cs") return count >= 2 && count <= 4 ? 1 : 2;
    return 1;
}

// For "a|b|c", form 1 starts at 2 and ends before the bar at 3, giving "b"; form 2 starts at 4,
// finds no further bar and takes the rest. The result is a view into text, so text must outlive
// it.
std::string_view plural_text(std::string_view text, int form) {
    std::size_t start = 0;
    for (int i = 0; i < form; ++i) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) break;  // fewer forms: the last
        start = bar + 1;
    }
    const std::size_t end = text.find('|', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string Translator::tr_count(std::string_view key, long long count, TrArgs args) const {
    // Called without values, so all the forms arrive with their braces intact; the form is chosen
    // first and filled afterwards.
    const std::string forms = tr(key);
    // Appended last, and fill_placeholders takes the first match, so an "n" already in args takes
    // precedence.
    args.emplace_back("n", count);
    return fill_placeholders(plural_text(forms, plural_form(language(), count)), args);
}

std::string Translator::tr(std::string_view key, const TrArgs& args) const {
    const int index = language_index_.load(std::memory_order_relaxed);
    return translate(table_at(index), catalogue::english_texts(), key, args);
}

}  // namespace helmdeck
