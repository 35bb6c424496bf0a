#pragma once
// The file of all personal profiles, "state/personal_profiles.json": one
// object {kind, schemaVersion, profiles: {id: profile}} written with sorted
// keys and two-space indentation. The memory copy is the truth while the
// program runs; every change is written at once. Other top-level keys of a
// loaded file are kept.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/support/store/keyed_record_store.hpp"

namespace helmdeck {

inline constexpr const char* PROFILE_STORE_KIND = "WAYLOFT_PERSONAL_PROFILES";
// The store's place below the workspace folder.
inline constexpr const char* PROFILE_STORE_PATH = "state/personal_profiles.json";

// A profile refused by upsert; the message is its problem codes joined by ";".
HELMDECK_ERROR_TYPE(ProfileInvalidError, ValueError);

// How a profile is kept in the store's file.
struct ProfileRecords {
    static std::string& id(PersonalProfile& p) { return p.profile_id; }
    static const std::string& id(const PersonalProfile& p) { return p.profile_id; }
    static PersonalProfile from_json(const Json& j) { return profile_from_json(j); }
    static Json to_json(const PersonalProfile& p) { return profile_to_json(p); }
    static std::string new_id() { return new_profile_id(); }
    static std::string now() { return now_utc(); }
};

class ProfileStore {
public:
    explicit ProfileStore(std::filesystem::path file, JsonStoreFile::MoveFunction move = {});

    // Reads the file again: missing, unreadable, foreign or non-object files
    // give an empty store (see JsonStoreFile for what is moved aside).
    void load();
    // Writes the whole store atomically.
    void save();

    // All profiles by case-folded name; equal names keep the store's order.
    std::vector<PersonalProfile> list() const;
    std::optional<PersonalProfile> get(const std::string& profile_id) const;
    // Validates (ProfileInvalidError), gives a missing id a fresh one, stamps
    // updatedUtc (and createdUtc when missing), stores, saves and returns the
    // stored copy. No other field is normalised.
    PersonalProfile upsert(const PersonalProfile& profile);
    // A copy under a fresh id named `name` or "<name> (copy)", stored through
    // upsert. KeyError when the id is unknown.
    PersonalProfile duplicate(const std::string& profile_id, const std::optional<std::string>& name = std::nullopt);
    // Removes and saves; false (and nothing written) when the id is unknown.
    // The profile's routes are left to RouteStore::delete_for_profile.
    bool remove(const std::string& profile_id);

    const std::filesystem::path& file() const { return store_.file(); }

private:
    KeyedRecordStore<PersonalProfile, ProfileRecords> store_;
};

}  // namespace helmdeck
