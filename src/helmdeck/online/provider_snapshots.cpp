/*
 * Locates a provider's snapshots and derives the names under which downloaded files are stored.
 * The two naming functions each reduce their input to a last segment and share one filter, which
 * falls back to the file key when the result can't serve as a file name. The lookups read the
 * directory on each call and treat an unreadable folder as one without snapshots.
 */
#include "helmdeck/online/provider_snapshots.hpp"

#include <array>

#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

bool is_device_name(std::string_view name) {
    // Windows reserves these names whatever extension follows them.
    const std::string stem = utf8::ascii_upper(std::string(name.substr(0, name.find('.'))));
    static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (auto reserved : plain)
        if (stem == reserved) return true;
    // Matches COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 are ordinary names.
    if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' && stem[3] <= '9')
        return true;
    return false;
}

std::string safe_name(const std::string& key, std::string_view segment) {
    std::string name;
    for (char c : segment)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
            name += c;
    // Tested after the filtering, because dropping characters can produce a reserved name: "C ON"
    // becomes "CON".
    if (name.empty() || name == "." || name == ".." || is_device_name(name)) return key + ".lua";
    return name;
}

std::string_view last_segment(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

fs::path provider_cache_folder(const fs::path& online_cache, const std::string& provider_id) {
    return online_cache / provider_id;
}

std::optional<std::string> newest_snapshot_id(const fs::path& provider_folder) {
    std::error_code ec;
    std::optional<std::string> newest;
    for (fs::directory_iterator it(provider_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_directory(type_ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Names are compared, not dates. As "l" sorts after the hex digits, a "local_" snapshot
        // beats one named by a hash.
        if (!newest || name > *newest) newest = name;
    }
    return newest;
}

std::optional<fs::path> newest_snapshot(const fs::path& online_cache, const std::string& provider_id) {
    const fs::path folder = provider_cache_folder(online_cache, provider_id);
    if (const auto id = newest_snapshot_id(folder)) return folder / *id;
    return std::nullopt;
}

std::string repo_file_name(const std::string& key, std::string_view repo_path) {
    return safe_name(key, last_segment(repo_path));
}

std::string url_file_name(const std::string& key, std::string_view url) {
    // Cut first, so that a "://" or "/" inside a query is not taken for part of the path. A path
    // of /a/b.lua/?v=2 ends up as b.lua.
    std::string_view path = url.substr(0, url.find_first_of("?#"));
    const auto scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        // Only the path counts: an address without one has no file segment.
        const auto path_start = path.find('/', scheme + 3);
        // Without this, a bare host name would be stored as the file name; the empty path leads to
        // the key plus ".lua".
        path = path_start == std::string_view::npos ? std::string_view() : path.substr(path_start);
    }
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return safe_name(key, last_segment(path));
}

}  // namespace helmdeck
