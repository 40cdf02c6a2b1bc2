// Every text key the program's own sources ask for has an entry in the table its lookup reads:
// a missing entry shows the raw key on screen.

#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct AskedKeys {
    std::set<std::string> app;     // localized("...")
    std::set<std::string> player;  // ResourceBundle::localized("..."), the player screen's own table
};

// The literal keys of the sources under `folder`, leaving out tests and fuzz targets.
void scan(const fs::path& folder, AskedKeys& keys) {
    static const std::regex call(R"re((ResourceBundle::)?\blocalized\(\s*"((?:[^"\\]|\\.)*)"\s*[,)])re");
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        auto name = it->path().filename().string();
        if (it->is_directory() && (name == "tests" || name == "fuzz")) {
            it.disable_recursion_pending();
            continue;
        }
        auto ext = it->path().extension();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(it->path());
        std::stringstream text;
        text << in.rdbuf();
        auto source = text.str();
        for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m)
            ((*m)[1].matched ? keys.player : keys.app).insert((*m)[2].str());
    }
}

AskedKeys askedKeys() {
    const char* root = std::getenv("LUMORA_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "LUMORA_SOURCE_DIR names the source tree";
    AskedKeys keys;
    if (!root) return keys;
    for (const char* module : {"Corvane_iOS", "KZPlayerUI", "KZPlayerCore", "ArdoMPV", "ArdoFileProvider",
                               "ArdoSubtitleManager_iOS", "ScrapperNameAnalyzer", "Platform"})
        scan(fs::path(root) / module, keys);
    return keys;
}

TEST(StringTables, EveryKeyTheAppAsksForHasAnEnglishText) {
    auto keys = askedKeys();
    // The scan itself must see the screens' texts, or the check below proves nothing.
    ASSERT_GT(keys.app.size(), 300u);
    ASSERT_TRUE(keys.app.count("Alert.Title.Info"));

    const std::string absent = "\x01absent";
    std::string missing;
    for (const auto& key : keys.app)
        if (Bundle::main().localizedString(key, absent) == absent) missing += "\n  " + key;
    EXPECT_TRUE(missing.empty()) << "keys in no string table:" << missing;
}

TEST(StringTables, EveryKeyThePlayerScreenAsksForIsInItsTable) {
    auto keys = askedKeys();
    ASSERT_TRUE(keys.player.count("Playback Error"));

    auto file = fs::path(Bundle::main().resourcePath()) / "KZPlayerUI_KZPlayerUI.bundle" / "Strings" / "en.json";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    auto table = nlohmann::json::parse(in);
    std::string missing;
    for (const auto& key : keys.player)
        if (!table.contains(key)) missing += "\n  " + key;
    EXPECT_TRUE(missing.empty()) << "keys not in " << file << ":" << missing;
}

}  // namespace
