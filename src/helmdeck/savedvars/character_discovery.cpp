/*
 * Turns configured and usual paths into flavour folders, and walks such folders for character
 * files. find_wow_flavors gathers candidates, brings each to one absolute spelling and expands
 * install folders into their sub-folders; its result can be handed to discover_characters, which
 * descends through account, realm and character folders and builds one row per file found. Both
 * share the helpers below: a question about a single path answers false on an error, while
 * sub_folders throws IoError when a folder cannot be opened, which the first function absorbs and
 * the second lets through.
 */
#include "helmdeck/savedvars/character_discovery.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

std::vector<std::string> FlavorSearch::default_install_folders() {
    return {"H:\\World of Warcraft\\_classic_beta_", "C:\\World of Warcraft\\_classic_beta_",
            "D:\\World of Warcraft\\_classic_beta_", "E:\\World of Warcraft\\_classic_beta_"};
}

namespace {

// The error_code form keeps an absent drive or a denied path from throwing; such a path just
// counts as no folder.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The sub-folders of a folder in name order; throws IoError when an existing
// folder cannot be listed.
std::vector<fs::path> sub_folders(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) throw IoError("cannot list " + dir.string() + ": " + ec.message());
    for (const auto& entry : it) {
        std::error_code kind_ec;
        if (entry.is_directory(kind_ec)) out.push_back(entry.path());
    }
    // Directory iteration has no defined order, so this sort is what makes the order of the
    // results repeatable.
    std::sort(out.begin(), out.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return out;
}

bool looks_like_install(const fs::path& dir) {
    if (is_dir(dir / "Data")) return true;
    std::error_code ec;
    // Stepping with increment(ec) instead of a range-for means a failure halfway ends the search
    // with false rather than an exception.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        if (it->is_directory(kind_ec) && it->path().filename().string().starts_with("_")) return true;
    }
    return false;
}

}  // namespace

std::vector<fs::path> find_wow_flavors(const FlavorSearch& search) {
    std::vector<fs::path> candidates;
    for (const std::string* setting : {&search.wow_dir, &search.wow_addons_path}) {
        if (setting->empty()) continue;
        const fs::path p(*setting);
        candidates.push_back(p);
        // A setting that ends in "Interface/AddOns" reaches its flavour folder two levels up. For
        // a setting that is itself a flavour folder, the parent is the install folder, so sibling
        // flavours are found too.
        candidates.push_back(p.parent_path());
        candidates.push_back(p.parent_path().parent_path());
    }
    for (const auto& folder : search.install_folders) candidates.emplace_back(folder);

    std::vector<fs::path> flavors;
    std::set<std::string> seen;
    auto add = [&](const fs::path& dir) {
        if (!is_dir(dir / "WTF")) return;
        if (seen.insert(dir.string()).second) flavors.push_back(dir);
    };
    for (const auto& candidate : candidates) {
        if (candidate.empty()) continue;
        std::error_code ec;
        fs::path dir = fs::absolute(candidate, ec);
        if (ec) continue;
        dir = dir.lexically_normal();
        // "C:/Games/" normalises to a path with an empty last part. Dropping it gives the same
        // spelling as "C:/Games", which the text comparison in add needs to recognise a repeat.
        if (!dir.empty() && !dir.has_filename()) dir = dir.parent_path();
        if (!is_dir(dir)) continue;
        if (!is_dir(dir / "WTF") && looks_like_install(dir)) {
            std::vector<fs::path> subs;
            try {
                subs = sub_folders(dir);
            } catch (const IoError&) {
                // An install folder that cannot be listed is passed over so that the remaining
                // candidates still get their turn.
                continue;
            }
            for (const auto& sub : subs) add(sub);
        } else {
            add(dir);
        }
    }
    return flavors;
}

std::vector<CharacterScanRow> discover_characters(const std::vector<fs::path>& flavors) {
    std::vector<CharacterScanRow> rows;
    for (const auto& flavor : flavors) {
        const fs::path accounts = flavor / "WTF" / "Account";
        if (!is_dir(accounts)) continue;
        for (const auto& account : sub_folders(accounts)) {
            if (account.filename() == "SavedVariables") continue;
            for (const auto& realm : sub_folders(account)) {
                if (realm.filename() == "SavedVariables") continue;
                for (const auto& character : sub_folders(realm)) {
                    const fs::path file = character / "SavedVariables" / "Wayloft.lua";
                    std::error_code ec;
                    if (!fs::is_regular_file(file, ec)) continue;
                    const FileStamp stamp = file_stamp(file, ec);
                    // A file that disappears between the check and the stamp is left out instead
                    // of ending the scan.
                    if (ec) continue;
                    CharacterScanRow row;
                    row.account = account.filename().string();
                    row.realm_dir = realm.filename().string();
                    row.char_dir = character.filename().string();
                    row.flavor = flavor.string();
                    row.path = file.string();
                    // Nanoseconds become seconds: 1,500,000,000 gives 1.5.
                    row.mtime = static_cast<double>(stamp.mtime_ns) / 1e9;
                    row.size = stamp.size;
                    rows.push_back(std::move(row));
                }
            }
        }
    }
    return rows;
}

}  // namespace helmdeck
