// Screenshots of the panel's three pages over a playing fixture, light and dark; a reviewer
// looks at build/<dir>/screenshots/classic-settings-*.png.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

TEST_F(PanelTest, EachPageInLightAndDark) {
    startPlayer();
    auto panel = openPanel();
    const char* names[] = {"video", "subtitles", "audio"};
    for (int page = 0; page < 3; ++page) {
        tap(*panel->typeBtns[page]);
        for (bool dark : {false, true}) {
            host_.setDarkAppearance(dark);
            host_.advance(0.1);
            std::string name = std::string("classic-settings-") + names[page] + (dark ? "-dark" : "-light");
            ASSERT_EQ(host_.saveSnapshot(screenshotPath(name)), std::nullopt) << name;
        }
        host_.setDarkAppearance(false);
    }
    tap(*panel->subtitleBackgroundColorBtn);
    ASSERT_EQ(host_.saveSnapshot(screenshotPath("classic-settings-colour-picker")), std::nullopt);
}
