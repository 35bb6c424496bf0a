/*
 * Exercises the table of built-in providers and the registry that adds user-defined ones from a
 * JSON file. Most descriptions start from one valid repository source and are altered by a field
 * or two, so an expected code can be traced to its change. An add passes through validation, then
 * the duplicate check, then the write; listing and removal work on the same file. Some tests write
 * that file directly, and a registry object made beforehand has to pick up the new text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::OrderedJson;
using Codes = std::vector<std::string>;

namespace {

// Must stay valid under validate_custom_provider: if it broke a rule, the extra code would show up
// in the cases built on it.
OrderedJson repo_description() {
    return OrderedJson::parse(R"({"title": "My Source", "parser": "generic_records", "trusted": true,
                                  "repo": "someone/quests", "files": {"quests": "Data/Quests.lua"}})");
}

// A null value removes the key instead of storing null. The description is taken by value, so
// calls can be nested to change two fields without touching the caller's copy.
OrderedJson with(OrderedJson description, const std::string& key, OrderedJson value) {
    if (value.is_null()) description.erase(key);
    else description[key] = std::move(value);
    return description;
}

// Turns a refusal into its text for comparison. ValueError alone is caught; another exception ends
// the test. An accepted description stays in the registry and affects later calls in the same
// test.
std::string add_refusal(helmdeck::ProviderRegistry& registry, const std::string& id, const OrderedJson& description) {
    try {
        registry.add_custom_provider(id, description);
    } catch (const helmdeck::ValueError& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace

TEST(ProviderRegistry, BuiltinTableInCheckOrder) {
    const auto& table = helmdeck::builtin_providers();
    ASSERT_EQ(table.size(), 4u);
    // The order carries meaning: detect_provider settles a tie in favour of the earlier entry. The
    // status rows are sorted by id instead.
    const char* ids[] = {"questiedb_zozezod", "everythingquests", "zozezod_quest_markers", "wowforever_builds"};
    const char* names[] = {"/QuestieDB", "/EverythingQuests", "/forever-quest-markers", "/WoWZozezodBuilds-Addon"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table[i].id, ids[i]);
        ASSERT_TRUE(table[i].repo.has_value());
        // Checks the end of the repository name and leaves the owner before the slash open.
        EXPECT_TRUE(table[i].repo->ends_with(names[i])) << *table[i].repo;
    }
    EXPECT_EQ(table[0].files.front(), (std::pair<std::string, std::string>{"quest", "data/Zozezod/zozezodQuestDB.lua"}));
    EXPECT_EQ(table[1].parser, "everythingquests");
    EXPECT_EQ(table[3].files.size(), 1u);
}

TEST(ProviderRegistry, ValidationCodesInRuleOrder) {
    const std::string title80(80, 't'), title81(81, 't');
    struct Case {
        const char* name;
        std::string id;
        OrderedJson description;
        Codes codes;
    };
    // The expected codes follow a fixed order: id, title, parser, trust, repository, files. The id
    // cases set a length of 2 to 41 characters, and either a repository with files or a map of
    // addresses will do as a source. Codes are not merged: questiedb with an empty files map gives
    // ERR_FILES twice.
    const std::vector<Case> cases = {
        {"valid repository description", "my_source", repo_description(), {}},
        {"valid address description", "ab",
         OrderedJson::parse(R"({"title":"T","parser":"questiedb","trusted":true,"urls":{"quest":"https://x.org/q.lua"}})"), {}},
        {"one character id", "a", repo_description(), {"ERR_ID"}},
        {"leading underscore", "_ab", repo_description(), {"ERR_ID"}},
        {"leading hyphen", "-ab", repo_description(), {"ERR_ID"}},
        {"accented id", "caf\xC3\xA9", repo_description(), {"ERR_ID"}},
        {"blank in id", "a b", repo_description(), {"ERR_ID"}},
        {"41 characters", std::string(41, 'a'), repo_description(), {}},
        {"42 characters", std::string(42, 'a'), repo_description(), {"ERR_ID"}},
        {"title of 80", "ab", with(repo_description(), "title", title80), {}},
        {"title of 81", "ab", with(repo_description(), "title", title81), {"ERR_TITLE"}},
        {"title of 80 accented letters", "ab", with(repo_description(), "title", [] {
             // The letter takes two bytes in UTF-8, so 80 of them are 160 bytes and still pass:
             // the limit counts characters.
             std::string t;
             for (int i = 0; i < 80; ++i) t += "\xC3\xA9";
             return t;
         }()), {}},
        {"blank title", "ab", with(repo_description(), "title", "   "), {"ERR_TITLE"}},
        {"title not text", "ab", with(repo_description(), "title", 5), {"ERR_TITLE"}},
        {"no title, not trusted", "ab", with(with(repo_description(), "title", nullptr), "trusted", false),
         {"ERR_TITLE", "ERR_TRUST"}},
        {"unknown parser", "ab", with(repo_description(), "parser", "markers"), {"ERR_PARSER"}},
        {"trusted as text", "ab", with(repo_description(), "trusted", "true"), {"ERR_TRUST"}},
        {"repository without owner", "ab", with(repo_description(), "repo", "quests"), {"ERR_REPO"}},
        {"repository part of dots", "ab", with(repo_description(), "repo", "someone/.."), {"ERR_REPO"}},
        {"repository with a blank", "ab", with(repo_description(), "repo", "some one/quests"), {"ERR_REPO"}},
        {"path with ..", "ab", with(repo_description(), "files", {{"quests", "Data/../x.lua"}}), {"ERR_FILES"}},
        {"absolute path", "ab", with(repo_description(), "files", {{"quests", "/etc/passwd"}}), {"ERR_FILES"}},
        {"blank path", "ab", with(repo_description(), "files", {{"quests", " "}}), {"ERR_FILES"}},
        {"bad file key", "ab", with(repo_description(), "files", {{"Quests", "a.lua"}, {"9x", "b.lua"}}), {"ERR_FILES"}},
        {"file key of 26", "ab", with(repo_description(), "files", {{"a" + std::string(25, 'b'), "a.lua"}}), {"ERR_FILES"}},
        {"address not https", "ab",
         OrderedJson::parse(R"({"title":"T","parser":"generic_records","trusted":true,"urls":{"q":"http://x.org/q"}})"),
         {"ERR_FILES"}},
        {"no source", "ab", with(repo_description(), "repo", nullptr), {"ERR_FILES"}},
        {"questiedb without quest key", "ab",
         OrderedJson::parse(R"({"title":"T","parser":"questiedb","trusted":true,"urls":{"data":"https://x.org/q"}})"),
         {"ERR_FILES"}},
        {"questiedb with empty files", "ab", with(with(repo_description(), "parser", "questiedb"), "files", OrderedJson::object()),
         {"ERR_FILES", "ERR_FILES"}},
        {"everything wrong", "A", OrderedJson::parse(R"({"title":"","parser":1,"trusted":1,"repo":"x"})"),
         {"ERR_ID", "ERR_TITLE", "ERR_PARSER", "ERR_TRUST", "ERR_REPO", "ERR_FILES"}},
    };
    // Comparing whole vectors checks order and repeats, not just which codes occur.
    for (const auto& c : cases) EXPECT_EQ(helmdeck::validate_custom_provider(c.id, c.description), c.codes) << c.name;
}

TEST(ProviderRegistry, AddStoresTrimmedLowerCaseIdAndRefusesDuplicates) {
    ScratchDir dir;
    helmdeck::ProviderRegistry registry(dir.path());
    // Blanks are cut before the id is checked, or the spaces would give ERR_ID. The caller gets
    // the id back with custom_ in front.
    EXPECT_EQ(registry.add_custom_provider("  My_Source ", repo_description()), "custom_my_source");
    EXPECT_EQ(add_refusal(registry, "my_source", repo_description()), "ERR_DUPLICATE");
    // A built-in id is refused too, even though the prefix would keep the two apart.
    EXPECT_EQ(add_refusal(registry, "questiedb_zozezod", repo_description()), "ERR_DUPLICATE");
    // Validation comes first: a bad description under a taken id reports its codes.
    EXPECT_EQ(add_refusal(registry, "my_source", with(with(repo_description(), "title", ""), "trusted", false)),
              "ERR_TITLE,ERR_TRUST");

    // The file keeps the id without custom_, and the registry adds the custom flag to the
    // description. The text is compared exactly, so key order, indentation and the final line
    // break belong to the format.
    const std::string stored = helmdeck::read_file(registry.file());
    OrderedJson expected = {{"providers", {{"my_source", repo_description()}}}};
    expected["providers"]["my_source"]["custom"] = true;
    EXPECT_EQ(stored, helmdeck::pretty_json(expected) + "\n");

    const auto all = registry.all_providers();
    // Added providers follow the four built-in ones, so the new one is at index 4.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[4].id, "custom_my_source");
    EXPECT_EQ(all[4].repo.value_or(""), "someone/quests");
    EXPECT_TRUE(all[4].custom);

    // Removal takes the id with or without the prefix. The second call returns false because the
    // entry has gone, not because the prefix is missing, as the abc case shows.
    EXPECT_TRUE(registry.remove_custom_provider("custom_my_source"));
    EXPECT_FALSE(registry.remove_custom_provider("my_source"));
    EXPECT_EQ(registry.all_providers().size(), 4u);
    registry.add_custom_provider("abc", repo_description());
    EXPECT_TRUE(registry.remove_custom_provider("abc"));
}

TEST(ProviderRegistry, DamagedOrForeignFilesYieldTheBuiltinsOnly) {
    ScratchDir dir;
    helmdeck::ProviderRegistry registry(dir.path());
    // Damage at four depths: text that is not JSON, a root that is not an object, providers as an
    // array, and entries that are bad one by one. The last text holds a non-object, an empty
    // title, an id shaped like a path and an id with a capital.
    const std::string texts[] = {
        "{not json",
        "[1, 2]",
        R"({"providers": []})",
        R"({"providers": {"ab": "not a map", "cd": {"title": ""}, "../../x": {"title": "Escape"}, "Up": {"title": "x"}}})",
    };
    for (const auto& text : texts) {
        // The registry was built before this text was written, so the checks below also depend on
        // it reading the file again.
        dir.write(helmdeck::CUSTOM_PROVIDERS_FILE, text);
        EXPECT_EQ(registry.all_providers().size(), 4u) << text;
        EXPECT_TRUE(registry.custom_providers().empty()) << text;
    }
    // A kept entry without parser or source passes the reading; its check fails later.
    dir.write(helmdeck::CUSTOM_PROVIDERS_FILE, R"({"providers": {"ab": {"title": "Bare"}}})");
    const auto all = registry.all_providers();
    ASSERT_EQ(all.size(), 5u);
    // A missing parser reads as empty text and does not cause the entry to be dropped.
    EXPECT_EQ(all[4].parser, "");
    // Removing an unknown id leaves the file as it is.
    const std::string before = helmdeck::read_file(registry.file());
    // The text is compared as a whole afterwards, so a rewrite that changed the layout or lost an
    // entry would show.
    EXPECT_FALSE(registry.remove_custom_provider("zz"));
    EXPECT_EQ(helmdeck::read_file(registry.file()), before);
}

TEST(ProviderRegistry, ACorruptFileIsMovedAsideBeforeAnAddWritesOverIt) {
    ScratchDir dir;
    helmdeck::ProviderRegistry registry(dir.path());
    dir.write(helmdeck::CUSTOM_PROVIDERS_FILE, "{damaged");
    // The damaged text cannot be merged with the new entry, so writing in place would lose it. Set
    // aside, its bytes stay available for repair by hand, and the new file starts with this one
    // entry.
    registry.add_custom_provider("ab", repo_description());
    EXPECT_EQ(helmdeck::read_file(dir / "online_custom_providers.corrupt.json"), "{damaged");
    EXPECT_EQ(registry.custom_providers().size(), 1u);
}
