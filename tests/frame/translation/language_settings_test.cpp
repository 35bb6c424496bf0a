// The active language and the settings: stored on a pick, read at start,
// an unknown stored code starts in English and stays in the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// The framework makes a new fixture for each test, so a test starts without a settings file until
// it writes one.
class LanguageSettings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        PathRoots roots;
        roots.workspace = dir_ / "ws";
        roots.pkg_dir = dir_ / "pkg";
        roots.repo_root = dir_ / "repo";
        roots.install_root = roots.workspace;
        paths_ = Paths::from_roots(roots);
    }
    // Reads the file and not a Settings object, so a pick that was set in memory but never saved
    // is noticed. An absent entry gives null.
    Json stored_language() const { return Json::parse(read_file(paths_.settings_path)).value(std::string(setting::language.key()), Json()); }
    void store_language(const Json& value) {
        // This object is gone before the test opens its own, which therefore has to get the value
        // from the file.
        Settings settings(paths_);
        settings.store(setting::language.key(), value);  // any JSON, as a hand-edited file may hold
        settings.save();
    }

    ScratchDir scratch_;
    std::filesystem::path dir_;
    Paths paths_;
};

TEST_F(LanguageSettings, PickingALanguageStoresAndSavesTheActivatedCode) {
    // What is stored is the code that became active, not the one picked: "xx" leaves "en" in the
    // file.
    const std::pair<const char*, const char*> cases[] = {{"de", "de"}, {"cs", "cs"}, {"xx", "en"}, {"en", "en"}};
    for (const auto& [picked, stored] : cases) {
        Settings settings(paths_);
        // Starting in Czech shows that the call itself made the switch to English.
        Translator translator("cs");
        translator.set_language(picked, settings);
        EXPECT_EQ(translator.language(), stored) << picked;
        EXPECT_EQ(stored_language(), stored) << picked;
        EXPECT_EQ(settings.get(setting::language), stored) << picked;
    }
}

TEST_F(LanguageSettings, StartingReadsTheStoredCodeAndNeverWritesBack) {
    // Wrong case, null and a number all count as unknown; none of them is an error.
    const std::pair<Json, const char*> cases[] = {
        {"de", "de"}, {"cs", "cs"}, {"en", "en"}, {"xx", "en"}, {"", "en"}, {nullptr, "en"}, {42, "en"}, {"DE", "en"}};
    for (const auto& [stored, active] : cases) {
        store_language(stored);
        const std::string before = read_file(paths_.settings_path);
        Settings settings(paths_);
        Translator translator("cs");
        translator.init_from_settings(settings);
        EXPECT_EQ(translator.language(), active) << stored.dump();
        // The full text is compared, so even a rewrite with equal values but other spacing would
        // fail.
        EXPECT_EQ(read_file(paths_.settings_path), before) << stored.dump();
    }
}

TEST_F(LanguageSettings, NoSettingsFileStartsInEnglish) {
    Settings settings(paths_);
    // Begins in German, so English cannot be a mere leftover.
    Translator translator("de");
    translator.init_from_settings(settings);
    EXPECT_EQ(translator.language(), "en");
    EXPECT_EQ(translator.tr("status.cancelled"), "Cancelled by user");
}

}  // namespace
}  // namespace helmdeck
