// The core-engine screen's hosting controller: dark and black, the player's brightness while it
// is shown and the app's when it leaves (a stored 0 is full brightness), the launcher's view
// model told whether the new size is landscape, and the presented flag cleared when it goes.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/VideoPlayer/KZHostingController.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

// A size change's coordinator that runs its completions when told.
class SizeChange : public UIViewControllerTransitionCoordinator {
public:
    // Keeps the completion and drops the animation block, which these tests do not need. Returning
    // at once leaves the transition open until finish is called.
    bool animateAlongsideTransition(Block, Block completion) override {
        completions.push_back(std::move(completion));
        return true;
    }
    // Empty completions are passed over, and the list is cleared so that a second call runs
    // nothing twice.
    void finish() {
        for (auto& completion : completions)
            if (completion) completion(Context{});
        completions.clear();
    }
    std::vector<Block> completions;
};

} // namespace

class HostingControllerTest : public PanelTest {
protected:
    // Cleared around each test, because a brightness stored by one would change what the next one
    // shows.
    static constexpr const char* keys[] = {"enablePlayerBrightness", "playerBrightness", "userInterfaceBrightness"};
    void SetUp() override {
        PanelTest::SetUp();
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        model_ = std::make_shared<KZPlayerViewModel>();
        // The launcher and the fixture share one model. The controller's work shows up in the
        // flag, which the tests read through model_.
        PlayLauncher::shared().playViewModel = model_;
    }
    void TearDown() override {
        // The dismissal is skipped when the test has already closed the controller. The launcher's
        // model is reset only after the controller is released.
        if (hosting_ && hosting_->presentingViewController()) hosting_->dismiss(false);
        host_.advance(0.5);
        hosting_.reset();
        PlayLauncher::shared().playViewModel.reset();
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        PanelTest::TearDown();
    }
    // Hands back a reference into hosting_, which must not be used once hosting_ is reset.
    KZHostingController& present() {
        hosting_ = std::make_shared<KZHostingController>(KZPlayerView::make(model_, std::make_shared<KZOptions>()));
        hosting_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        presenter_->present(hosting_, false);
        host_.advance(0.3);
        return *hosting_;
    }
    // Takes the controller off the screen but keeps it alive in hosting_, so callers that want it
    // gone reset the pointer themselves.
    void close() {
        hosting_->dismiss(false);
        host_.advance(0.5);
    }
    std::shared_ptr<KZPlayerViewModel> model_;
    std::shared_ptr<KZHostingController> hosting_;
};

TEST_F(HostingControllerTest, DarkAndBlackAndThePresentedFlagGoesWithIt) {
    // Set by hand, because the screen is presented here directly and not through the launcher.
    isPlayerPresented = true;
    auto& hosting = present();
    EXPECT_EQ(hosting.traitOverrides().userInterfaceStyle, UIUserInterfaceStyle::dark);
    EXPECT_EQ(hosting.view()->backgroundColor(), UIColor::black());
    close();
    // The flag is checked only after the fixture's own reference is dropped and the queued work
    // has run.
    hosting_.reset();
    host_.drain();
    EXPECT_FALSE(isPlayerPresented);
}

TEST_F(HostingControllerTest, BrightnessIsThePlayersWhileShownAndTheAppsAfter) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<double> player, app;
        double shown, after;
    };
    // The two values stand alone. With nothing stored, the screen stays at 0.55 while the player
    // is shown but goes to full when it leaves. With the setting off, the stored 0.3 and 0.8 are
    // ignored and 0.55 remains throughout.
    const Case cases[] = {
        {"both stored", true, 0.3, 0.8, 0.3, 0.8},
        {"a stored 0 is full brightness", true, 0.0, 0.0, 1.0, 1.0},
        {"no player brightness yet", true, std::nullopt, std::nullopt, 0.55, 1.0},
        {"off: never touched", false, 0.3, 0.8, 0.55, 0.55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXDefaults::set(c.enabled, "enablePlayerBrightness");
        if (c.player) CXDefaults::set(*c.player, "playerBrightness");
        else CXDefaults::set(std::nullopt, "playerBrightness");
        if (c.app) CXDefaults::set(*c.app, "userInterfaceBrightness");
        else CXDefaults::set(std::nullopt, "userInterfaceBrightness");
        // The start value differs from every stored one and from full brightness, so a screen that
        // was left alone can be told from one that was set.
        UIScreen::main()->setBrightness(0.55);
        present();
        EXPECT_DOUBLE_EQ(UIScreen::main()->brightness(), c.shown);
        close();
        EXPECT_DOUBLE_EQ(UIScreen::main()->brightness(), c.after);
        hosting_.reset();
    }
}

TEST_F(HostingControllerTest, ASizeChangeSetsTheLandscapeFlagOnceItIsOver) {
    auto& hosting = present();
    // Landscape means wider than high: the 600 by 600 square counts as not landscape.
    struct Case {
        CGSize size;
        bool landscape;
    } cases[] = {{{900, 400}, true}, {{400, 900}, false}, {{600, 600}, false}};
    for (const auto& c : cases) {
        // The flag starts as the opposite of the expected result, so each case has to change it,
        // and a change made too early is caught.
        model_->isLandscapeUIMode.set(!c.landscape);
        SizeChange change;
        hosting.viewWillTransitionToSize(c.size, change);
        EXPECT_EQ(model_->isLandscapeUIMode.get(), !c.landscape) << "not before the transition is over";
        change.finish();
        EXPECT_EQ(model_->isLandscapeUIMode.get(), c.landscape) << c.size.width;
    }
    // Without a view model the completion does nothing.
    PlayLauncher::shared().playViewModel.reset();
    SizeChange change;
    // The launcher has lost the model, but model_ still keeps it alive, so the test can see that
    // nothing was written. This size would otherwise have set the flag to true.
    hosting.viewWillTransitionToSize({900, 400}, change);
    model_->isLandscapeUIMode.set(false);
    change.finish();
    EXPECT_FALSE(model_->isLandscapeUIMode.get());
}
