// The player's own brightness across showings of the core screen: the hosting controller
// applies the brightness the user chose last time and, as the screen goes, brings back the
// interface's, which must not be taken for the user's choice.

#include "Corvane_iOS/VideoPlayer/KZHostingController.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "KZPlayerUI/PlayerBrightnessObserver.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIScreen.h"

#include <gtest/gtest.h>

namespace {

struct Settings {
    ~Settings() {
        for (const char* key : {SettingKeysLumora::enablePlayerBrightness, SettingKeysLumora::playerBrightness,
                                SettingKeysLumora::userInterfaceBrightness})
            KZDefaults::set(std::optional<PropertyListValue>(), key);
        while (MainLoop::drain() > 0) {
        }
    }
};

std::shared_ptr<KZHostingController> showing() {
    auto model = std::make_shared<KZPlayerViewModel>(std::nullopt, "", std::vector<SubtitleParam>{},
                                                     KZPlayerViewModel::ListItems{}, KZPlayerViewModel::Versions{});
    auto root = KZPlayerView::make(model, std::make_shared<KZOptions>());
    return std::make_shared<KZHostingController>(root);
}

} // namespace

TEST(PlayerBrightness, TheInterfacesBrightnessComingBackIsNotRememberedForThePlayer) {
    Settings restore;
    KZDefaults::setEnablePlayerBrightness(true);
    // As the launcher does before presenting.
    UIScreen::main()->setBrightness(0.7);
    KZDefaults::setUserInterfaceBrightness(0.7);

    auto first = showing();
    first->viewDidAppear(false);
    EXPECT_EQ(UIScreen::main()->brightness(), 0.7) << "nothing remembered yet";
    UIScreen::main()->setBrightness(0.2); // the user's choice while playing
    EXPECT_EQ(KZDefaults::playerBrightness(), 0.2);
    first->viewWillDisappear(false);
    EXPECT_EQ(UIScreen::main()->brightness(), 0.7) << "the interface's brightness is back";
    EXPECT_EQ(KZDefaults::playerBrightness(), 0.2) << "and the player's choice is kept";
    EXPECT_FALSE(first->rootView()->playerBrightnessObserver()->isRecording());
    first.reset();

    auto second = showing();
    second->viewDidAppear(false);
    EXPECT_EQ(UIScreen::main()->brightness(), 0.2) << "the next showing starts at the player's brightness";
    EXPECT_TRUE(second->rootView()->playerBrightnessObserver()->isRecording());
    second->viewWillDisappear(false);
    EXPECT_EQ(KZDefaults::playerBrightness(), 0.2);
}
