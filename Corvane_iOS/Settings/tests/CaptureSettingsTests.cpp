// The capture settings: fresh defaults, each menu storing its value, and stored values that are
// no choice (a number, a format, another kind) marking nothing and keeping the title.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/Settings/CaptureSettingsVC.h"

using CaptureSettings = SettingsScreenTest;

TEST_F(CaptureSettings, FreshInstallShowsAndMarksTheDefaults) {
    auto screen = push<CaptureSettingsVC>("CaptureSettingsVC");
    ASSERT_TRUE(screen);
    struct Case {
        // A pointer to a member lets the table name a button without a screen;
        // `(*screen).*c.button` picks it from the pushed one.
        std::weak_ptr<UIButton> CaptureSettingsVC::*button;
        std::string title;
        std::vector<std::string> all;
    };
    for (const auto& c : {Case{&CaptureSettingsVC::imageFormatBtn, "jpg", {"jpg", "png"}},
                          Case{&CaptureSettingsVC::imageFPSBtn, "10fps", {"5fps", "10fps", "15fps"}},
                          Case{&CaptureSettingsVC::imageResolutionBtn, "360p", {"144p", "240p", "360p", "480p"}}}) {
        auto button = ((*screen).*c.button).lock();
        EXPECT_EQ(button->title(UIControlState::normal), c.title);
        // Comparing the whole list also shows that no second entry is marked beside the default.
        EXPECT_EQ(marked(*button), std::vector<std::string>{c.title});
        EXPECT_EQ(titles(*button), c.all);
        EXPECT_TRUE(button->showsMenuAsPrimaryAction);
    }
}

TEST_F(CaptureSettings, ChoicesStoreTheirValue) {
    auto screen = push<CaptureSettingsVC>("CaptureSettingsVC");
    ASSERT_TRUE(screen);
    choose(*screen->imageFormatBtn.lock(), "png");
    EXPECT_EQ(CXDefaults::string("imageFormatMPV"), "png");
    EXPECT_EQ(screen->imageFormatBtn.lock()->title(UIControlState::normal), "png");
    EXPECT_EQ(marked(*screen->imageFormatBtn.lock()), std::vector<std::string>{"png"});
    choose(*screen->imageResolutionBtn.lock(), "480p");
    // Compares the stored value with its type: it has to be the integer 480, so the text "480p"
    // from the menu would fail.
    EXPECT_EQ(CXDefaults::object("GifRES"), std::optional<PropertyListValue>(PropertyListValue(int64_t(480))));
    choose(*screen->imageFPSBtn.lock(), "15fps");
    EXPECT_EQ(CXDefaults::optionalInteger("GifFPS"), 15);
    EXPECT_EQ(screen->imageFPSBtn.lock()->title(UIControlState::normal), "15fps");
}

TEST_F(CaptureSettings, StoredValuesThatAreNoChoice) {
    // The values are stored before the screen is pushed, so that it loads with them. 12 is none of
    // 5, 10 and 15, so no rate is marked.
    CXDefaults::set(int64_t(12), "GifFPS");
    // A text where a number belongs. It is not converted; the row falls back to its default, which
    // happens to be 360 as well.
    CXDefaults::set(std::optional<std::string>("360"), "GifRES");
    // An unknown format is still shown as the title, because the stored text itself is the title,
    // but no menu entry matches it.
    CXDefaults::set(std::optional<std::string>("webp"), "imageFormatMPV");
    auto screen = push<CaptureSettingsVC>("CaptureSettingsVC");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->imageFPSBtn.lock()->title(UIControlState::normal), "10fps") << "the storyboard's title stays";
    EXPECT_TRUE(marked(*screen->imageFPSBtn.lock()).empty());
    EXPECT_EQ(marked(*screen->imageResolutionBtn.lock()), std::vector<std::string>{"360p"}) << "a text reads as the default";
    EXPECT_EQ(screen->imageFormatBtn.lock()->title(UIControlState::normal), "webp");
    EXPECT_TRUE(marked(*screen->imageFormatBtn.lock()).empty());
}

TEST_F(CaptureSettings, ScreenshotsLightAndDark) {
    for (bool dark : {false, true}) {
        auto screen = push<CaptureSettingsVC>("CaptureSettingsVC");
        ASSERT_TRUE(screen);
        host->setDarkAppearance(dark);
        settle();
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("settings-capture") + (dark ? "-dark" : "-light")))
                         .has_value());
        // Dropping the host ends this turn's window, so the next push starts in a new one and not
        // on top of this screen.
        host.reset();
    }
}
