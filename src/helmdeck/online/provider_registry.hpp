#pragma once
// The provider registry: the four built-in public quest-data sources in the
// order the online check visits them, then the sources the user registered,
// kept in "state/online_custom_providers.json" as
//   {"providers": {bare id: description, ...}}   (registration order).
// A user-added provider is known to the rest of the program as "custom_"
// followed by its bare id; that id names its snapshot folder and its rows in
// the reports.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr std::array<std::string_view, 3> SUPPORTED_PARSERS = {"questiedb", "generic_records",
                                                                      "everythingquests"};
inline constexpr const char* CUSTOM_PROVIDERS_FILE = "online_custom_providers.json";
inline constexpr const char* CUSTOM_ID_PREFIX = "custom_";

// One provider of the merged table. A repository source has `repo` and
// `files` (file key -> path inside the repository); an address source has
// `urls` (file key -> https address). Keys keep the provider description's order.
struct Provider {
    std::string id;  // the merged id ("custom_..." for a user-added one)
    std::string title;
    std::optional<std::string> repo;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> urls;
    std::string parser;
    bool custom = false;
    // A user-added provider's stored description as read (its fields are checked
    // again when the check reaches it); null for a built-in one.
    OrderedJson description;

    bool is_repository_source() const { return repo.has_value(); }
};

// The built-in table in check order.
const std::vector<Provider>& builtin_providers();
bool is_builtin_provider_id(std::string_view id);

// A user-added provider description as a JSON object:
//   title (text, not blank, at most 80 characters), parser (one of
//   SUPPORTED_PARSERS), trusted (exactly true), custom (set when stored), and
//   either repo ("owner/name") with files {key: path}, or urls {key: https
//   address}; repo wins when both are given.
// The error codes of every broken rule in a fixed order (a code may appear
// twice); empty when the provider description is valid.
std::vector<std::string> validate_custom_provider(const std::string& id, const OrderedJson& description);

bool is_custom_provider_id(std::string_view bare_id);  // 2 to 41 of [a-z0-9_-], first [a-z0-9]
bool is_file_key(std::string_view key);                 // [a-z][a-z0-9_]{0,24}

// The merged-table form of a stored description (lenient: fields of the wrong type
// are left empty; the check validates the provider description before using it).
Provider custom_provider(const std::string& bare_id, const OrderedJson& description);

class ProviderRegistry {
public:
    // `state_dir`: the workspace's "state" folder.
    explicit ProviderRegistry(std::filesystem::path state_dir);

    // Bare id -> description, in file order. A missing, unreadable or invalid file
    // gives an empty map; only entries whose id keeps the id rule and whose
    // value is an object with a non-empty text title are kept.
    OrderedJson custom_providers() const;

    // The built-in table, then every user-added provider in file order. The
    // file is read afresh on every call.
    std::vector<Provider> all_providers() const;

    // Registers a provider; returns its full id ("custom_" + the bare id,
    // trimmed and lower-cased). Throws ValueError with the codes joined by
    // commas when the provider description is invalid, ValueError "ERR_DUPLICATE" when the
    // id is taken; IoError when the file cannot be written.
    std::string add_custom_provider(const std::string& id, const OrderedJson& description);

    // Removes a provider by bare or full id; false when it is not stored
    // (the file is then left untouched).
    bool remove_custom_provider(const std::string& id);

    std::filesystem::path file() const { return state_dir_ / CUSTOM_PROVIDERS_FILE; }

private:
    void write(const OrderedJson& providers) const;
    std::filesystem::path state_dir_;
};

}  // namespace helmdeck
