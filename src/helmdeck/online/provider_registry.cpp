/*
 * Supplies the list of providers, a fixed built-in table followed by custom ones kept in a JSON
 * file, and checks descriptions before they are stored. Adding and removing both read the stored
 * set, change it in memory and write it back. Reading is lenient and skips entries it cannot use,
 * while adding is strict and reports error codes. The registry keeps no copy of the file's
 * contents, so each call sees what is on disk at that moment.
 */
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <algorithm>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/store/json_store_file.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// The owner part of the built-in repositories on the code-hosting site.
constexpr const char* kBuiltinOwner = "wayloft-zozezod";

Provider builtin(std::string id, std::string title, std::string repo_name,
                 std::vector<std::pair<std::string, std::string>> files, std::string parser) {
    Provider p;
    p.id = std::move(id);
    p.title = std::move(title);
    p.repo = std::string(kBuiltinOwner) + "/" + repo_name;
    p.files = std::move(files);
    p.parser = std::move(parser);
    return p;
}

// Tests ASCII ranges directly, so the result does not depend on the locale.
bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_repo_part(std::string_view part) {
    if (part.empty()) return false;
    bool only_dots = true;
    for (char c : part) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok) return false;
        if (c != '.') only_dots = false;
    }
    // "." and ".." would change the address built from the repository.
    return !only_dots;
}

bool is_repo_text(const OrderedJson& repo) {
    if (!repo.is_string()) return false;
    const std::string& text = repo.get_ref<const std::string&>();
    // The text is split at the first slash. A second slash falls into the latter part and is
    // refused there, so "a/b" passes and "a/b/c" does not.
    const auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    return is_repo_part(std::string_view(text).substr(0, slash)) && is_repo_part(std::string_view(text).substr(slash + 1));
}

bool is_repo_path(const OrderedJson& path) {
    if (!path.is_string()) return false;
    const std::string& text = path.get_ref<const std::string&>();
    // Also guarantees that the text is not empty, which the access to `text[0]` below relies on.
    if (unicode::trim(text).empty()) return false;
    // Two dots are refused wherever they stand, so a file name such as "a..b" fails as well.
    return text.find("..") == std::string::npos && text[0] != '/';
}

bool is_https_address(const OrderedJson& url) {
    return url.is_string() && url.get_ref<const std::string&>().rfind("https://", 0) == 0;
}

// Null, an empty text, an empty list or object, false and 0 all count as not given. An empty
// `repo` beside a filled `urls` therefore selects the addresses. Validation and `custom_provider`
// both decide with this function, so they take the same branch.
bool truthy(const OrderedJson* value) {
    if (!value || value->is_null()) return false;
    if (value->is_string()) return !value->get_ref<const std::string&>().empty();
    if (value->is_object() || value->is_array()) return !value->empty();
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    return true;
}

// The pointer leads into `description` and is valid only while that object lives unchanged.
const OrderedJson* member(const OrderedJson& description, const char* key) {
    if (!description.is_object()) return nullptr;
    const auto it = description.find(key);
    return it == description.end() ? nullptr : &*it;
}

// Entries whose value is not a text are dropped without an error; reporting them is left to
// validation.
std::vector<std::pair<std::string, std::string>> text_map(const OrderedJson* value) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!value || !value->is_object()) return out;
    for (const auto& [key, v] : value->items())
        if (v.is_string()) out.emplace_back(key, v.get<std::string>());
    return out;
}

}  // namespace

const std::vector<Provider>& builtin_providers() {
    // Built once, on the first call, and shared afterwards, so the returned reference stays valid.
    // The file keys and their order matter to the normalizer: "questiedb" is read through the key
    // "quest", and "generic_records" through the first file.
    static const std::vector<Provider> table = {
        builtin("questiedb_zozezod", "QuestieDB Zozezod", "QuestieDB",
                {{"quest", "data/Zozezod/zozezodQuestDB.lua"},
                 {"npc", "data/Zozezod/zozezodNpcDB.lua"},
                 {"item", "data/Zozezod/zozezodItemDB.lua"},
                 {"object", "data/Zozezod/zozezodObjectDB.lua"}},
                "questiedb"),
        builtin("everythingquests", "EverythingQuests", "EverythingQuests",
                {{"available", "Data/QuestAvailable_Zozezod.lua"},
                 {"turnin", "Data/QuestTurnIn_Zozezod.lua"},
                 {"sources", "Data/QuestSources_Zozezod.lua"}},
                "everythingquests"),
        builtin("zozezod_quest_markers", "zozezod-quest-markers", "forever-quest-markers",
                {{"quests", "Database/ZozezodQuests.lua"}}, "generic_records"),
        builtin("wowforever_builds", "WoWZozezodBuilds-Addon", "WoWZozezodBuilds-Addon",
                {{"questdata", "QuestData.lua"}}, "generic_records"),
    };
    return table;
}

bool is_builtin_provider_id(std::string_view id) {
    const auto& table = builtin_providers();
    return std::any_of(table.begin(), table.end(), [&](const Provider& p) { return p.id == id; });
}

// Allows 2 to 41 characters with a letter or digit first. "my-addon_2" passes; "a" is too short
// and "-x" starts wrongly. The length test comes first, so `id[0]` exists when it is read.
bool is_custom_provider_id(std::string_view id) {
    if (id.size() < 2 || id.size() > 41 || !is_lower_alnum(id[0])) return false;
    return std::all_of(id.begin() + 1, id.end(), [](char c) { return is_lower_alnum(c) || c == '_' || c == '-'; });
}

// Stricter than the id rule: at most 25 characters, a letter first and no hyphen. "quest_2"
// passes, "2quest" and "quest-a" do not.
bool is_file_key(std::string_view key) {
    if (key.empty() || key.size() > 25 || key[0] < 'a' || key[0] > 'z') return false;
    return std::all_of(key.begin() + 1, key.end(), [](char c) { return is_lower_alnum(c) || c == '_'; });
}

// Collects the codes of all checks instead of stopping at the first, and an empty result means
// valid. A code can occur more than once: a "questiedb" description with a repository but no files
// gives ERR_FILES twice.
std::vector<std::string> validate_custom_provider(const std::string& id, const OrderedJson& description) {
    std::vector<std::string> codes;
    if (!is_custom_provider_id(id)) codes.push_back("ERR_ID");
    const OrderedJson* title = member(description, "title");
    if (!title || !title->is_string() || unicode::trim(title->get_ref<const std::string&>()).empty())
        codes.push_back("ERR_TITLE");
    // The length comes from `utf8::length`, not from the byte count, and is taken before trimming:
    // 80 is accepted and 81 is not.
    if (title && title->is_string() && utf8::length(title->get_ref<const std::string&>()) > 80)
        codes.push_back("ERR_TITLE");
    const OrderedJson* parser = member(description, "parser");
    if (!parser || !parser->is_string() ||
        std::find(SUPPORTED_PARSERS.begin(), SUPPORTED_PARSERS.end(), parser->get_ref<const std::string&>()) ==
            SUPPORTED_PARSERS.end())
        codes.push_back("ERR_PARSER");
    const OrderedJson* trusted = member(description, "trusted");
    // Only the JSON boolean true is accepted; 1 or the text "true" gives the code.
    if (!trusted || !trusted->is_boolean() || !trusted->get<bool>()) codes.push_back("ERR_TRUST");

    const OrderedJson* repo = member(description, "repo");
    const OrderedJson* files = member(description, "files");
    const OrderedJson* urls = member(description, "urls");
    // Remembers which map names the files, so the last check works for both a repository and
    // direct addresses.
    const OrderedJson* keys_of = nullptr;
    // A given repository wins. The `urls` beside it are not checked, and `custom_provider` does
    // not read them either.
    if (truthy(repo)) {
        if (!is_repo_text(*repo)) codes.push_back("ERR_REPO");
        if (!files || !files->is_object() || files->empty()) {
            codes.push_back("ERR_FILES");
        } else {
            for (const auto& [key, path] : files->items())
                if (!is_file_key(key) || !is_repo_path(path)) {
                    codes.push_back("ERR_FILES");
                    // One bad entry is enough, so several bad entries still add a single code
                    // here.
                    break;
                }
        }
        keys_of = files;
    } else if (truthy(urls)) {
        // `truthy` has already ruled out an empty object, so the loop below sees at least one
        // entry.
        if (!urls->is_object()) {
            codes.push_back("ERR_FILES");
        } else {
            for (const auto& [key, url] : urls->items())
                if (!is_file_key(key) || !is_https_address(url)) {
                    codes.push_back("ERR_FILES");
                    break;
                }
        }
        keys_of = urls;
    } else {
        codes.push_back("ERR_FILES");
    }
    // `normalize_provider` reads nothing but the key "quest" for this parser, so a description
    // without it could give no records.
    if (parser && parser->is_string() && parser->get_ref<const std::string&>() == "questiedb" &&
        !(keys_of && keys_of->is_object() && keys_of->contains("quest")))
        codes.push_back("ERR_FILES");
    return codes;
}

// Does not validate. Stored descriptions reach it with only their id and title checked, so a
// member of the wrong type leaves its field at the default instead of throwing.
Provider custom_provider(const std::string& bare_id, const OrderedJson& description) {
    Provider p;
    p.id = CUSTOM_ID_PREFIX + bare_id;
    p.custom = true;
    // The whole description is kept too, including members that have no field of their own.
    p.description = description;
    const OrderedJson* title = member(description, "title");
    if (title && title->is_string()) p.title = title->get<std::string>();
    const OrderedJson* parser = member(description, "parser");
    if (parser && parser->is_string()) p.parser = parser->get<std::string>();
    const OrderedJson* repo = member(description, "repo");
    if (truthy(repo)) {
        p.repo = repo->is_string() ? repo->get<std::string>() : std::string();
        p.files = text_map(member(description, "files"));
    } else {
        p.urls = text_map(member(description, "urls"));
    }
    return p;
}

ProviderRegistry::ProviderRegistry(fs::path state_dir) : state_dir_(std::move(state_dir)) {}

// Reads the file on each call. A file that is absent, not valid JSON or without a `providers`
// object gives an empty result, so callers need not tell a first run from a damaged file.
OrderedJson ProviderRegistry::custom_providers() const {
    OrderedJson out = OrderedJson::object();
    const auto text = try_read_file(file());
    if (!text) return out;
    const OrderedJson doc = parse_ordered_json_or_discarded(*text);
    if (doc.is_discarded() || !doc.is_object()) return out;
    const auto providers = doc.find("providers");
    if (providers == doc.end() || !providers->is_object()) return out;
    for (const auto& [id, description] : providers->items()) {
        // An id outside the rule would name a folder outside "online_cache".
        if (!is_custom_provider_id(id) || !description.is_object()) continue;
        const auto title = description.find("title");
        // An entry without a usable title is skipped on its own, and the others are still
        // returned.
        if (title == description.end() || !title->is_string() || title->get_ref<const std::string&>().empty()) continue;
        out[id] = description;
    }
    return out;
}

std::vector<Provider> ProviderRegistry::all_providers() const {
    // A copy, so appending does not touch the shared built-in table. Built-in providers come
    // first, then the custom ones.
    std::vector<Provider> out = builtin_providers();
    // Must be a named local: `items()` refers to the object it is called on, and a temporary would
    // be gone before the loop ran.
    const OrderedJson custom = custom_providers();
    for (const auto& [id, description] : custom.items()) out.push_back(custom_provider(id, description));
    return out;
}

// Takes the complete set of custom providers, not just the changed entry.
void ProviderRegistry::write(const OrderedJson& providers) const {
    JsonStoreFile store(file(), "");
    store.load();  // a damaged file is moved aside instead of being overwritten
    store.save(OrderedJson{{"providers", providers}});
}

std::string ProviderRegistry::add_custom_provider(const std::string& id, const OrderedJson& description) {
    // Done before validation, which accepts lower case only: " My-Addon " is stored as "my-addon".
    const std::string bare = utf8::ascii_lower(std::string(utf8::ascii_trim(id)));
    // Something other than an object becomes an empty one. Setting a member on it would otherwise
    // throw, whereas now the missing members are reported as codes.
    OrderedJson stored = description.is_object() ? description : OrderedJson::object();
    stored["custom"] = true;
    const auto codes = validate_custom_provider(bare, stored);
    if (!codes.empty()) {
        std::string message;
        // Joins the codes into one message, for example "ERR_ID,ERR_TITLE".
        for (const auto& code : codes) message += (message.empty() ? "" : ",") + code;
        throw ValueError(message);
    }
    OrderedJson providers = custom_providers();
    // The bare id is also compared with the built-in ones, so "everythingquests" is refused
    // although the prefix would keep the two apart.
    if (providers.contains(bare) || is_builtin_provider_id(CUSTOM_ID_PREFIX + bare) || is_builtin_provider_id(bare))
        throw ValueError("ERR_DUPLICATE");
    providers[bare] = std::move(stored);
    // The id is returned only after the write, so a failure to save reaches the caller as an
    // exception.
    write(providers);
    return CUSTOM_ID_PREFIX + bare;
}

bool ProviderRegistry::remove_custom_provider(const std::string& id) {
    std::string bare = id;
    // Both forms of the id are accepted, with and without the prefix. Unlike adding, this neither
    // trims nor lowers the text, so it must match the stored key exactly.
    if (bare.rfind(CUSTOM_ID_PREFIX, 0) == 0) bare = bare.substr(std::string_view(CUSTOM_ID_PREFIX).size());
    OrderedJson providers = custom_providers();
    // An id that is not stored returns before the write and leaves the file untouched.
    if (!providers.contains(bare)) return false;
    providers.erase(bare);
    write(providers);
    return true;
}

}  // namespace helmdeck
