// The module's resource bundle and its time text.

#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/ViewUtilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The fraction is dropped, not rounded, so 59.9 stays at 00:59. Hours appear from 3600 on and are
// not padded, while minutes and seconds are: 36005 = 10 * 3600 + 5 gives 10:00:05. For -61 both
// parts carry the sign, -1 minute and -1 second.
TEST(ScreenResources, TimeTextTruncatesToWholeSeconds) {
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {{59.9f, "00:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {36005, "10:00:05"},
                 {0, "00:00"},     {-61, "-1:-1"},  {125.5f, "02:05"}};
    for (auto& c : cases)
        EXPECT_EQ(formatTime(c.seconds), c.text) << c.seconds;
}

// Three digits are doubled, so F0F reads as FF00FF; with eight, the first pair is alpha, and 80
// gives 128 / 255.
TEST(ScreenResources, ColoursFromHexTexts) {
    struct Case {
        const char* hex;
        UIColor want;
    } cases[] = {
        {"7B7B7B", UIColor(123 / 255.0, 123 / 255.0, 123 / 255.0, 1)},
        {"#F0F", UIColor(1, 0, 1, 1)},
        {"80FF0000", UIColor(1, 0, 0, 128 / 255.0)},
        {"12345", UIColor(1 / 255.0, 1 / 255.0, 0, 1 / 255.0)}, // no layout of 5 digits
        {"", UIColor(1 / 255.0, 1 / 255.0, 0, 1 / 255.0)},
    };
    for (auto& c : cases) {
        UIColor got = colorFromHex(c.hex);
        EXPECT_NEAR(got.red, c.want.red, 1e-9) << c.hex;
        EXPECT_NEAR(got.green, c.want.green, 1e-9) << c.hex;
        EXPECT_NEAR(got.blue, c.want.blue, 1e-9) << c.hex;
        EXPECT_NEAR(got.alpha, c.want.alpha, 1e-9) << c.hex;
    }
}

TEST(ScreenResources, BundleIsFoundAtTheFirstCandidateThatHoldsIt) {
    auto root = fs::temp_directory_path() / ("kzplayerui-bundle-" + std::to_string(::getpid()));
    // Declared before the folders are made, so the tree is removed even when a failed ASSERT
    // returns early.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{root};
    fs::create_directories(root / "main");
    fs::create_directories(root / "library" / ResourceBundle::bundleName / "Strings");
    fs::create_directories(root / "program" / ResourceBundle::bundleName);
    // The temporary stream closes at the end of this statement, so the table is on disk before the
    // bundle reads it.
    std::ofstream(root / "library" / ResourceBundle::bundleName / "Strings" / "en.json")
        << R"({"Playback Error": "Playback failed"})";

    // The first folder doesn't exist and the second lacks the bundle; the last two both hold it,
    // so order decides.
    auto found = ResourceBundle::find({(root / "absent").string(), (root / "main").string(),
                                       (root / "library").string(), (root / "program").string()});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (root / "library" / ResourceBundle::bundleName).string());
    ResourceBundle bundle(found);
    EXPECT_EQ(bundle.localizedString("Playback Error"), "Playback failed");
    // A key without an entry comes back as its own text, as it does below with no bundle path.
    EXPECT_EQ(bundle.localizedString("Not in the table"), "Not in the table");
    EXPECT_FALSE(ResourceBundle::find({(root / "main").string()}));
    EXPECT_EQ(ResourceBundle(std::nullopt).localizedString("OK"), "OK");
}

TEST(ScreenResources, TheBuiltModuleFindsItsOwnBundle) {
    ASSERT_TRUE(ResourceBundle::shared().path()) << "searched: " << ResourceBundle::candidateFolders().size();
    // Key and text differ in spelling, so an echoed key would fail here: the table must have been
    // read.
    EXPECT_EQ(ResourceBundle::localized("Failed to load file, pelase check network"),
              "Failed to load file, please check network");
}

} // namespace
