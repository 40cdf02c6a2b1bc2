/*
 * Drives the settings panel with no display, stepping the host's clock by hand so that animations
 * end before the next step. SetUp clears the settings, installs an app delegate and gives the host
 * an empty presenter. A test then calls startPlayer() if it needs an engine, and openPanel(),
 * which sets the panel the control helpers work on. tap() goes through reveal(), and choose() and
 * typeInto() build on tap(), while slide() acts on the slider directly. TearDown closes a panel
 * left open and restores the delegate and settings.
 */
#pragma once
// The settings panel presented as the player screen presents it, in a headless desktop-sized
// window, over a real controller and engine (or with none attached). Helpers tap controls the
// way a user does: pages are switched and scrolled to the control first.

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Corvane_iOS/SharedUI/ActionViewTransitionManager.h"
#include "Corvane_iOS/VideoPlayer/VideoSettingsVC.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

class PanelTest : public ::testing::Test {
protected:
    // Every key the panel reads or writes starts absent.
    static constexpr const char* panelKeys[] = {
        "SelectedVideoSettingsIndex", "lockVideoColor", "enableAutoSkipIntroCreditTime",
        "enableCustomIntroCreditTime", "enableCustomEndCreditTime", "customIntroCreditTime", "customEndCreditTime",
        "enableDefaultLandscapeDisplay", "lockSubtitleDelay", "subtitleDelay", "enableOverwriteAssStyleMPV",
        "enablePositionForStyledSubtitle", "subtitlePositionMPV", "subtitleScaleFactorValueMPV",
        "subtitleFontColorMPV", "subtitleBorderColorMPV", "subtitleBackgroundColorMPV",
        "subtitleBorderWidthValueMPV", "lockAudioDelay", "audioDelay", "lockAudioEQ", "audioEQdbListMPV",
        "videoColorBrightnessMPV", "videoColorContrastMPV", "videoColorSaturationMPV", "videoColorHUEMPV",
        "videoColorGammaMPV", "use2_0Core"};

    void SetUp() override {
        registerAppInterfaceFiles();
        for (const char* key : panelKeys) CXDefaults::set(std::nullopt, key);
        previousDelegate_ = UIApplication::shared().delegate;
        app_ = std::make_shared<AppDelegate>();
        app_->connectedWindowScene = host_.scene();
        UIApplication::shared().delegate = app_;
        // openPanel() builds the panel by storyboard name, so its interface file has to be
        // registered first.
        VideoSettingsVC::registerInterfaceFile();
        presenter_ = UIViewController::make();
        host_.setRoot(presenter_);
        host_.drain();
    }

    void TearDown() override {
        // A test may have dismissed the panel itself; one that is no longer presented is not
        // dismissed again.
        if (panel_ && panel_->presentingViewController()) {
            panel_->dismiss(false);
            host_.advance(0.5);
        }
        // The panel is let go before the player whose controller it works on.
        panel_.reset();
        player_.reset();
        UIApplication::shared().delegate = previousDelegate_;
        for (const char* key : panelKeys) CXDefaults::set(std::nullopt, key);
    }

    // A controller playing the multi-track fixture, paused once it has shown a frame.
    Player& startPlayer() {
        player_ = std::make_unique<Player>();
        player_->manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::multiAudioMkvWithSubsAndChapters())));
        EXPECT_TRUE(Player::waitFor([&] { return player_->mpv().getDouble("time-pos") > 0; }));
        // Paused, so the position stays put while a test changes settings.
        player_->mpv().setFlag("pause", true);
        EXPECT_TRUE(Player::waitFor([&] { return player_->mpv().getFlag("pause"); }));
        // The controller's file-loaded handling sets this; it is not part of this tree yet.
        player_->manager->isVideoLoaded = true;
        return *player_;
    }
    // player_ is null until startPlayer() has run, so neither this nor manager() may be called
    // before it.
    MPVManager& mpv() { return player_->mpv(); }
    MPVPlayerManager& manager() { return *player_->manager; }

    std::shared_ptr<VideoSettingsVC> openPanel() {
        auto vc = std::dynamic_pointer_cast<VideoSettingsVC>(
            UIStoryboard::named(VideoSettingsVC::storyboardName)->instantiateViewController(VideoSettingsVC::identifier));
        EXPECT_TRUE(vc);
        vc->modalPresentationStyle = UIModalPresentationStyle::custom;
        // The fixture holds the transition object, so it is still there when the panel is
        // dismissed.
        vc->transitioningDelegate = transitions_;
        presenter_->present(vc, true);
        // Steps past the presentation, so the panel is in place when this returns.
        host_.advance(0.6);
        panel_ = vc;
        return vc;
    }
    void closePanel() {
        panel_->dismiss(false);
        host_.advance(0.5);
        // With panel_ null again, TearDown has nothing left to dismiss.
        panel_.reset();
    }

    // Shows the page holding `view` and scrolls it into sight.
    void reveal(UIView& view) {
        UIView* page = view.superview();
        while (page && page->accessibilityIdentifier.rfind("page", 0) != 0) page = page->superview();
        // A view outside the pages, such as one of the page buttons, needs no scrolling and is
        // left where it is.
        if (!page) return;
        // The page number is the last character of the identifier, so page3 gives '3' - '0' = 3 as
        // the index into typeBtns. This holds for one digit, 0 to 9.
        int index = page->accessibilityIdentifier.back() - '0';
        if (!panel_->typeBtns[index]->isSelected()) {
            ASSERT_TRUE(host_.tap(*panel_->typeBtns[index]));
            host_.advance(0.5);
        }
        auto scroll = static_cast<UIScrollView*>(page);
        CGPoint origin = view.convert(CGPoint{0, 0}, page);
        // The 40 points leave some room above the control. An offset of 100 with origin.y 340 asks
        // for 400, and a target outside the scrollable range is clamped.
        scroll->setContentOffset(scroll->clampedOffset({0, scroll->contentOffset().y + origin.y - 40}));
        host_.drain();
    }
    // A failed ASSERT in these void helpers ends the helper and not the test. A test that must
    // stop there has to check for the fatal failure itself.
    void tap(UIView& view) {
        reveal(view);
        ASSERT_TRUE(host_.tap(view)) << view.accessibilityIdentifier;
        host_.advance(0.5);
    }
    // Opens the button's menu and picks the entry with this title.
    void choose(UIButton& button, const std::string& title) {
        tap(button);
        // Asked for after the tap, since the tap is what opens the menu.
        auto menu = UIMenuView::current();
        ASSERT_TRUE(menu) << button.accessibilityIdentifier;
        auto row = menu->row(title);
        ASSERT_TRUE(row) << title;
        ASSERT_TRUE(host_.tap(*row)) << title;
        host_.advance(0.5);
    }
    // Replaces the field's text by typing, then ends editing with return.
    void typeInto(UITextField& field, const std::string& text) {
        // Cleared before the tap, so what is typed becomes the whole text.
        field.setText(std::nullopt);
        tap(field);
        host_.type(text);
        host_.press(UIKey{UIKey::Code::returnKey});
        host_.advance(0.3);
    }
    // A slider moved by the user to `value`.
    static void slide(UISlider& slider, float value) {
        // As in UIKit, setting the value in code sends no action, so valueChanged is sent by hand
        // for the panel to hear of it.
        slider.setValue(value);
        slider.sendActions(UIControlEvents::valueChanged);
    }
    static std::vector<std::string> titles(const UIButton& button) {
        std::vector<std::string> all;
        // A button without a menu gives an empty list, not a failure.
        if (button.menu)
            for (const auto& action : button.menu->allActions()) all.push_back(action->title);
        return all;
    }
    // Gives the titles of the checked entries in menu order, so a test can compare the whole list
    // and also catch a second mark.
    static std::vector<std::string> marked(const UIButton& button) {
        std::vector<std::string> on;
        if (button.menu)
            for (const auto& action : button.menu->allActions())
                if (action->state == UIAction::State::on) on.push_back(action->title);
        return on;
    }
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        // Without the build directory the path is relative: the name equalizer gives
        // ./screenshots/equalizer.png.
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    // Declared first and so destroyed last, after the controllers and the player that were used
    // with it.
    HeadlessHost host_{UIUserInterfaceIdiom::pad, {1280, 800}};
    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<UIApplicationDelegate> previousDelegate_;
    std::shared_ptr<UIViewController> presenter_;
    std::shared_ptr<ActionViewTransitionManager> transitions_ = std::make_shared<ActionViewTransitionManager>();
    std::unique_ptr<Player> player_;
    std::shared_ptr<VideoSettingsVC> panel_;
};
