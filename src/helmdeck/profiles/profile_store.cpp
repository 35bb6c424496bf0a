/*
 * Holds the personal profiles on top of a keyed record store, which does the file work, and adds
 * validation and a listing by name. The constructor loads at once, so the store is usable as soon
 * as it exists. New and copied profiles both enter through upsert, which throws before the record
 * store is touched.
 */
#include "helmdeck/profiles/profile_store.hpp"

#include <algorithm>

#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

ProfileStore::ProfileStore(std::filesystem::path file, JsonStoreFile::MoveFunction move)
    : store_(std::move(file), PROFILE_STORE_KIND, "profiles", std::move(move)) {
    load();
}

void ProfileStore::load() { store_.load(); }

void ProfileStore::save() { store_.save(); }

std::vector<PersonalProfile> ProfileStore::list() const {
    // Each name is folded once instead of at every comparison, and profiles are copied only after
    // sorting.
    std::vector<std::pair<std::string, const PersonalProfile*>> keyed;
    for (const auto& p : store_.records()) keyed.emplace_back(unicode::casefold(p.name), &p);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PersonalProfile> out;
    for (const auto& [_, p] : keyed) out.push_back(*p);
    return out;
}

std::optional<PersonalProfile> ProfileStore::get(const std::string& profile_id) const { return store_.get(profile_id); }

PersonalProfile ProfileStore::upsert(const PersonalProfile& profile) {
    const auto problems = validate_profile(profile);
    if (!problems.empty()) {
        std::string message;
        for (const auto& code : problems) message += (message.empty() ? "" : ";") + code;
        throw ProfileInvalidError(message);
    }
    return store_.upsert(profile);
}

PersonalProfile ProfileStore::duplicate(const std::string& profile_id, const std::optional<std::string>& name) {
    // The copy is validated too, so a name pushed past 60 characters by its suffix is refused.
    return upsert(store_.copy_of(profile_id, name));
}

bool ProfileStore::remove(const std::string& profile_id) { return store_.remove(profile_id); }

}  // namespace helmdeck
