/*
 * Finds the game's AddOns folder and tells from a process listing whether a game client runs.
 * Folder hints become an ordered candidate list, which detection then probes on disk. The running
 * check takes its listing from a callable, so it works on any text source, and a process table can
 * be wrapped as one.
 */
#include "helmdeck/export/game_client_checks.hpp"

#include <algorithm>
#include <system_error>

#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

std::vector<fs::path> default_game_install_folders() {
#ifdef _WIN32
    return {"H:\\World of Warcraft\\_classic_beta_", "C:\\World of Warcraft\\_classic_beta_",
            "D:\\World of Warcraft\\_classic_beta_"};
#else
    return {};
#endif
}

namespace {

// A trailing separator leaves filename() empty, so the parent's name is compared instead:
// "D:/x/AddOns/" is kept as it is, while "D:/x" becomes "D:/x/Interface/AddOns".
fs::path as_addons_folder(const std::string& setting) {
    fs::path p(setting);
    fs::path last = p.filename();
    if (last.empty()) last = p.parent_path().filename();
    if (utf8::ascii_lower(last.string()) == "addons") return p;
    return p / "Interface" / "AddOns";
}

}  // namespace

std::vector<fs::path> addons_dir_candidates(const AddonsFolderHints& hints) {
    std::vector<fs::path> candidates;
    if (!hints.wow_addons_path.empty()) candidates.push_back(as_addons_folder(hints.wow_addons_path));
    if (!hints.wow_dir.empty()) candidates.push_back(as_addons_folder(hints.wow_dir));
    for (const auto& game : hints.default_game_folders) candidates.push_back(game / "Interface" / "AddOns");
    return candidates;
}

std::optional<fs::path> detect_addons_dir(const AddonsFolderHints& hints) {
    const std::vector<fs::path> candidates = addons_dir_candidates(hints);
    std::error_code ec;
    // A first full pass lets a later candidate that holds "Wayloft" win over an earlier, merely
    // existing folder; probe errors count as no folder.
    for (const auto& c : candidates)
        if (fs::is_directory(c / "Wayloft", ec)) return c;
    for (const auto& c : candidates)
        if (fs::is_directory(c, ec)) return c;
    return std::nullopt;
}

bool listing_names_game_client(const std::string& listing) {
    // The names searched for are lower case, so the listing must be lowered too.
    const std::string text = utf8::ascii_lower(utf8::repaired(listing));
    for (const char* name : {"wow.exe", "wowclassic.exe", "wowt.exe", "world of warcraft"})
        if (text.find(name) != std::string::npos) return true;
    return false;
}

bool wow_is_running(const ProcessListSource& source) {
    if (!source) return false;
    try {
        const auto listing = source();
        return listing && listing_names_game_client(*listing);
    } catch (...) {
        return false;  // the check never fails: an unreadable list means not running
    }
}

// The table is captured by reference and must outlive the returned source; each call lists it
// afresh.
ProcessListSource process_list_source(const ProcessTable& table) {
    return [&table]() -> std::optional<std::string> {
        std::string listing;
        for (const auto& p : table.list()) listing += p.name + " " + p.command + "\n";
        return listing;
    };
}

}  // namespace helmdeck
