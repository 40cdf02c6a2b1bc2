// The player's navigation controller: allowed and preferred orientations, the landscape flag
// of the player's view model, and the turn back to portrait.
#include "Corvane_iOS/PlayLauncher/KZNavigationController.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace {

// Checks how the player's navigation controller answers UIKit's orientation questions and how the
// scene turns when it is presented and dismissed. The answers depend on state outside the
// controller: the stored landscape setting, the view model held by PlayLauncher, the side the
// scene is already on, and the app lock together with the device idiom. Tests therefore arrange
// that state before they ask. PlayLauncher is shared, so the fixture drops its view model after
// each test.
class KZNavigation : public KitTest {
protected:
    void TearDown() override { PlayLauncher::shared().playViewModel.reset(); }
};

TEST_F(KZNavigation, OrientationRulesFirstMatchWins) {
    struct Case {
        const char* name;
        // Unset and false are different cases: with no choice by the user, unset allows landscape
        // right alone, while false allows all orientations.
        std::optional<bool> defaultLandscape; // the setting; nullopt: unset
        bool portraitChosen, landscapeChosen;
        unsigned supported;
        UIInterfaceOrientation preferred;
    };
    // The last two rows set the user's choice against the setting, and the choice wins: landscape
    // with the setting off, portrait with it on.
    std::vector<Case> cases = {
        {"defaults", std::nullopt, false, false, UIInterfaceOrientationMask::landscapeRight, UIInterfaceOrientation::landscapeRight},
        {"setting off", false, false, false, UIInterfaceOrientationMask::all, UIInterfaceOrientation::portrait},
        {"user chose landscape", false, false, true, UIInterfaceOrientationMask::landscape, UIInterfaceOrientation::landscapeRight},
        {"user chose portrait", true, true, false, UIInterfaceOrientationMask::portrait, UIInterfaceOrientation::portrait},
    };
    HeadlessHost host({390, 844}, 1, {});
    for (auto& c : cases) {
        if (c.defaultLandscape) CXDefaults::set(*c.defaultLandscape, "enableDefaultLandscapeDisplay");
        else CXDefaults::set(std::nullopt, "enableDefaultLandscapeDisplay");
        // A new model for each row keeps the flags of one row out of the next.
        auto model = std::make_shared<KZPlayerViewModel>();
        model->manuallyChangeToPortrait.set(c.portraitChosen);
        model->manuallyChangeToLandscape.set(c.landscapeChosen);
        PlayLauncher::shared().playViewModel = model;
        KZNavigationController nav;
        EXPECT_EQ(nav.currentOrientation, UIDeviceOrientation::portrait) << c.name;
        EXPECT_EQ(nav.supportedInterfaceOrientations(), c.supported) << c.name;
        EXPECT_EQ(nav.preferredInterfaceOrientationForPresentation(), c.preferred) << c.name;
        EXPECT_FALSE(nav.shouldAutorotate());
        EXPECT_TRUE(nav.prefersStatusBarHidden());
    }
}

TEST_F(KZNavigation, OpensOnTheLandscapeSideTheAppWasIn) {
    HeadlessHost host({844, 390}, 1, {});
    // With the setting off the default landscape rule does not apply, so the side comes from the
    // scene, which starts in landscape because the host is wider than it is high.
    CXDefaults::set(false, "enableDefaultLandscapeDisplay");
    KZNavigationController nav;
    // Interface landscape-right is the device turned left (3): the player keeps that side.
    EXPECT_EQ(nav.currentOrientation, UIDeviceOrientation::landscapeLeft);
    EXPECT_EQ(nav.preferredInterfaceOrientationForPresentation(), UIInterfaceOrientation::landscapeLeft);
}

TEST_F(KZNavigation, PlayerOpensInLandscapeAndTheAppTurnsBackWhenItCloses) {
    HeadlessHost host({390, 844}, 1, {});
    auto model = std::make_shared<KZPlayerViewModel>();
    // The controller is not handed the model. It finds it through the launcher, so the model has
    // to be in place before the player is presented.
    PlayLauncher::shared().playViewModel = model;
    auto root = UIViewController::make();
    host.setRoot(root);
    auto player = std::make_shared<KZNavigationController>(UIViewController::make());
    player->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    root->present(player, true);
    host.advance(0.4);
    EXPECT_EQ(host.scene()->interfaceOrientation(), UIInterfaceOrientation::landscapeRight);
    EXPECT_TRUE(model->isLandscapeUIMode.get());
    // The flag follows the real orientation both ways: the first turn leaves landscape and clears
    // it, the second returns and sets it again.
    host.rotate();
    EXPECT_FALSE(model->isLandscapeUIMode.get());
    host.rotate();
    EXPECT_TRUE(model->isLandscapeUIMode.get());
    player->dismiss(true);
    host.advance(0.4);
    EXPECT_EQ(host.scene()->interfaceOrientation(), UIInterfaceOrientation::portrait);
}

TEST_F(KZNavigation, AppLockKeepsAPhoneUprightButNotAPad) {
    for (auto idiom : {UIUserInterfaceIdiom::phone, UIUserInterfaceIdiom::pad}) {
        HeadlessHost host({390, 844}, 1, {});
        // The idiom is set on the scene before the player is presented, since the lock rule
        // depends on it.
        host.scene()->idiom = idiom;
        auto root = UIViewController::make();
        host.setRoot(root);
        auto player = std::make_shared<KZNavigationController>(UIViewController::make());
        player->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
        root->present(player, false);
        auto lock = PasswordProtectionVC::fromInterfaceFile();
        // The lock becomes a child of the presenting root, not of the player, so the player has to
        // take account of a lock outside its own children.
        root->addChild(lock);
        // On a phone the lock narrows the answer to portrait. On a pad it changes nothing, and the
        // answer is the same as after the lock is removed.
        unsigned expected = idiom == UIUserInterfaceIdiom::phone ? UIInterfaceOrientationMask::portrait
                                                                 : UIInterfaceOrientationMask::landscapeRight;
        EXPECT_EQ(player->supportedInterfaceOrientations(), expected);
        lock->removeFromParent();
        // No time passes between the removal and this call: the answer is worked out when asked
        // for, not kept from before.
        EXPECT_EQ(player->supportedInterfaceOrientations(), UIInterfaceOrientationMask::landscapeRight);
    }
}

} // namespace
