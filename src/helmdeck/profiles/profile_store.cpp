#include "helmdeck/profiles/profile_store.hpp"

#include <algorithm>

#include "helmdeck/support/unicode.hpp"

namespace helmdeck {

ProfileStore::ProfileStore(std::filesystem::path file, JsonStoreFile::MoveFunction move)
    : file_(std::move(file), PROFILE_STORE_KIND, "profiles", std::move(move)) {
    load();
}

void ProfileStore::load() {
    profiles_.clear();
    for (auto& [id, record] : file_.load()) {
        PersonalProfile p = profile_from_json(record);
        p.profile_id = id;  // the map key is the id
        profiles_.push_back(std::move(p));
    }
}

void ProfileStore::save() {
    std::vector<std::pair<std::string, Json>> records;
    for (const auto& p : profiles_) records.emplace_back(p.profile_id, profile_to_json(p));
    file_.save(records);
}

std::vector<PersonalProfile> ProfileStore::list() const {
    std::vector<std::pair<std::string, const PersonalProfile*>> keyed;
    for (const auto& p : profiles_) keyed.emplace_back(unicode::casefold(p.name), &p);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PersonalProfile> out;
    for (const auto& [_, p] : keyed) out.push_back(*p);
    return out;
}

std::optional<PersonalProfile> ProfileStore::get(const std::string& profile_id) const {
    for (const auto& p : profiles_)
        if (p.profile_id == profile_id) return p;
    return std::nullopt;
}

PersonalProfile ProfileStore::upsert(const PersonalProfile& profile) {
    const auto problems = validate_profile(profile);
    if (!problems.empty()) {
        std::string message;
        for (const auto& code : problems) message += (message.empty() ? "" : ";") + code;
        throw ProfileInvalidError(message);
    }
    PersonalProfile stored = profile;
    if (stored.profile_id.empty()) stored.profile_id = new_profile_id();
    stored.updated_utc = now_utc();
    if (stored.created_utc.empty()) stored.created_utc = stored.updated_utc;
    const auto it = std::find_if(profiles_.begin(), profiles_.end(),
                                 [&](const PersonalProfile& p) { return p.profile_id == stored.profile_id; });
    const std::vector<PersonalProfile> before = profiles_;
    if (it != profiles_.end())
        *it = stored;
    else
        profiles_.push_back(stored);
    try {
        save();
    } catch (...) {
        profiles_ = before;  // memory stays what the file holds
        throw;
    }
    return stored;
}

PersonalProfile ProfileStore::duplicate(const std::string& profile_id, const std::optional<std::string>& name) {
    const auto source = get(profile_id);
    if (!source) throw KeyError(profile_id);
    PersonalProfile copy = *source;
    copy.profile_id = new_profile_id();
    copy.name = unicode::trim(name ? *name : source->name + " (copy)");
    copy.created_utc = now_utc();
    return upsert(copy);
}

bool ProfileStore::remove(const std::string& profile_id) {
    const auto it = std::find_if(profiles_.begin(), profiles_.end(),
                                 [&](const PersonalProfile& p) { return p.profile_id == profile_id; });
    if (it == profiles_.end()) return false;
    const PersonalProfile removed = *it;
    const auto at = profiles_.erase(it);
    try {
        save();
    } catch (...) {
        profiles_.insert(at, removed);
        throw;
    }
    return true;
}

}  // namespace helmdeck
