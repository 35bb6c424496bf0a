/*
 * Both formats are parsed in the same way: the text is cut into line views, unusable lines are
 * skipped rather than refused, and the kept parts are copied into maps. The results therefore do
 * not depend on the input's lifetime, while the line views do. Missing products, columns and keys
 * are left for the caller to notice.
 */
#include "helmdeck/archive/casc_config.hpp"

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

// Text ending in a newline yields a last empty line, and empty text yields one empty line; both
// parsers skip those.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// Empty fields are kept, so a||b gives three fields and values stay under their column names.
std::vector<std::string> split_bar(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        fields.emplace_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return fields;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<BuildInfoRow> parse_build_info(std::string_view text, const std::string& product) {
    std::vector<std::string> names;
    bool header = false;
    for (std::string_view line : lines_of(text)) {
        if (trim(line).empty() || line.front() == '#') continue;
        if (!header) {
            for (const std::string& field : split_bar(line)) names.push_back(field.substr(0, field.find('!')));
            header = true;
            continue;
        }
        const std::vector<std::string> values = split_bar(line);
        BuildInfoRow row;
        // A short row leaves its last columns out of the map, and extra values are ignored.
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) row[names[i]] = values[i];
        const auto it = row.find("Product");
        if (it != row.end() && it->second == product) return row;
    }
    return std::nullopt;
}

BuildConfig parse_build_config(std::string_view text) {
    BuildConfig config;
    for (std::string_view line : lines_of(text)) {
        // For "root = aa bb" eq is 4 and the rest starts at 7, giving the key root and the values
        // aa and bb.
        const std::size_t eq = line.find(" = ");
        if (eq == std::string_view::npos) continue;
        std::vector<std::string> values;
        std::string_view rest = line.substr(eq + 3);
        std::size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && blank(rest[i])) ++i;
            const std::size_t start = i;
            while (i < rest.size() && !blank(rest[i])) ++i;
            if (i > start) values.emplace_back(rest.substr(start, i - start));
        }
        // A key with nothing after the separator is stored with an empty list, and a repeated key
        // replaces the earlier one.
        config[std::string(trim(line.substr(0, eq)))] = std::move(values);
    }
    return config;
}

std::filesystem::path build_config_path(const std::filesystem::path& data_dir, const std::string& build_key) {
    const std::string a = build_key.substr(0, 2);
    // substr throws when it starts past the end, so a key under two characters needs the guard.
    const std::string b = build_key.size() > 2 ? build_key.substr(2, 2) : std::string();
    return data_dir / "config" / a / b / build_key;
}

std::string read_text_replacing(const std::filesystem::path& file) {
    return utf8::repaired(read_file(file));
}

}  // namespace helmdeck
