/*
 * Checks string and resource lookup through the shared Bundle::main(), using a small resource tree
 * built in the temporary folder. The fixture writes the JSON tables, points LUMORA_RESOURCES at
 * them, sets the preferred languages and only then reloads the bundle; teardown restores both
 * settings and reloads again. Bundle, environment and language list are shared by the whole
 * process, so a test that changes a table, the variable or the languages calls reload() before it
 * checks the outcome.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class BundleTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process reuse the path, so TearDown has to remove it.
        root_ = fs::temp_directory_path() / ("lumora-bundle-" + std::to_string(::getpid()));
        // Creating the innermost folder makes its parents too. put() creates no folders and does
        // not report a stream that failed to open, so they must exist first.
        fs::create_directories(root_ / "Strings" / "Player");
        put("Strings/en.json", R"({"home.title": "Home", "only.english": "English only"})");
        put("Strings/zh-Hans.json", R"({"home.title": "首页"})");
        put("Strings/Player/en.json", R"({"home.title": "Player home"})");
        setenv("LUMORA_RESOURCES", root_.c_str(), 1);
        // There is no table for zh-Hans-CN itself, so the bundle has to match it to zh-Hans.json.
        Locale::setPreferredLanguages(std::vector<std::string>{"zh-Hans-CN", "en-US"});
        Bundle::main().reload();
    }
    void TearDown() override {
        unsetenv("LUMORA_RESOURCES");
        Locale::setPreferredLanguages(std::nullopt);
        Bundle::main().reload();
        fs::remove_all(root_);
    }
    void put(const std::string& name, const std::string& text) { std::ofstream(root_ / name) << text; }

    fs::path root_;
};

TEST_F(BundleTests, LooksUpPreferredThenEnglishThenKey) {
    Bundle& b = Bundle::main();
    EXPECT_EQ(b.preferredLocalization(), "zh-Hans");
    EXPECT_EQ(b.localizedString("home.title"), "首页");
    EXPECT_EQ(b.localizedString("only.english"), "English only");
    EXPECT_EQ(b.localizedString("missing.key"), "missing.key");
    EXPECT_EQ(b.localizedString("missing.key", "Fallback"), "Fallback");
    // The Player table exists in English only. The lookup falls back to English inside that table
    // and does not borrow the Chinese "home.title" of the default one.
    EXPECT_EQ(b.localizedString("home.title", {}, "Player"), "Player home");
    EXPECT_EQ(b.localizedString("home.title", {}, "Localizable"), "首页");
    EXPECT_EQ(NSLocalizedString("home.title"), "首页");
    EXPECT_EQ(b.localizations(), (std::vector<std::string>{"en", "zh-Hans"}));

    Locale::setPreferredLanguages(std::vector<std::string>{"fr-FR"});
    b.reload();
    EXPECT_EQ(b.preferredLocalization(), "en");
    EXPECT_EQ(b.localizedString("home.title"), "Home");
}

TEST_F(BundleTests, MalformedTableFallsBackInsteadOfFailing) {
    // The value is a number instead of a string, so this file yields no Chinese title and the
    // English table answers.
    put("Strings/zh-Hans.json", R"({"home.title": 42})");
    Bundle::main().reload();
    EXPECT_EQ(Bundle::main().localizedString("home.title"), "Home");
    EXPECT_FALSE(StringTable::parse("[1, 2]"));
    EXPECT_FALSE(StringTable::parse("{"));
    // Keys are flat: the dot belongs to the key "a.b", so looking up "a" alone finds nothing.
    auto table = StringTable::parse(R"({"a.b": "x"})");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->lookup("a.b"), "x");
    EXPECT_FALSE(table->lookup("a"));
}

TEST_F(BundleTests, IdentityAndResources) {
    Bundle& b = Bundle::main();
    EXPECT_EQ(b.bundleIdentifier(), "com.lumora.app");
    EXPECT_EQ(b.shortVersionString(), "1.0.0");
    EXPECT_FALSE(b.bundleVersion().empty());
    // Written after SetUp's reload and still found below, so path() must not depend on a file list
    // taken at reload time.
    put("sfic.lua", "-- script");
    EXPECT_EQ(b.path("sfic", "lua"), (root_ / "sfic.lua").string());
    EXPECT_EQ(b.url("sfic", "lua")->path(), (root_ / "sfic.lua").string());
    EXPECT_FALSE(b.path("absent", "lua"));

    // Without the variable, the source tree's resources (which hold the English table).
    unsetenv("LUMORA_RESOURCES");
    b.reload();
    EXPECT_TRUE(b.path("en", "json", "Strings")) << b.resourcePath();
}

} // namespace
