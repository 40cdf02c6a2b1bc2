/*
 * Gives the settings tests one fixture that builds a storyboard screen, shows it, and reads or
 * drives its menus and table. A test calls push, which makes the window on first use and puts the
 * screen on a new navigation controller. After that it can call settle and leaveAndReturn, which
 * need the window and the controller that push left in host and nav. The static helpers work
 * without either member. Tests that open a desktop window set nav themselves and leave host empty.
 */
#pragma once
// A settings screen pushed on a navigation controller in a headless window, over the standard
// user defaults with the screens' keys removed before and after each test.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITableViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class SettingsScreenTest : public ::testing::Test {
protected:
    // The settings reach every test through the same user defaults, so a key a screen writes that
    // is missing here would carry its value into the next test.
    static constexpr const char* kKeys[] = {
        "hideSpoiler", "mediaSortType", "mediaSortOrderType", "fileSortType", "fileSortOrderType", "appearanceType",
        "localLanguageType", "useLocalScrapperImagesFirst", "useLocalScrapperNfoFirst", "allowsCellularAccess",
        "maxConcurrentDownloadCount", "showDownloadFloatingWindow", "pauseDownloadingWhilePlaying",
        "DefaultJumpInterval", "DefaultRewindJumpInterval", "defaultCloudDrivePlaybackType", "resumePlaySetType",
        "enablePlayContinuously", "enableAutoSkipIntroCreditTime", "playInBackground", "enableRememberPlaybackSpeed",
        "enableVibrationFeedback", "enableCellularSwitchoverAlert", "enableHardwareAccelerationMPV",
        "enableAutoDeinterlanceMPV", "MpvCacheInDir", "MpvCacheMiB", "MpvCacheSeconds", "use2_0Core",
        "defaultAutoHideInterval", "progressBarTimeType", "LongPressSpeed", "showCaptureButtons", "playbackControlBG",
        "doubleTapJump", "enableDefaultLandscapeDisplay", "showProgressImage", "enablePlayerBrightness",
        "imageFormatMPV", "GifFPS", "GifRES", "subtitleAutoloadTypeMPV", "enableAutoloadFirstInternalSubtitle",
        "autoloadInternalLanguage", "searchLanguageFirstly", "defaultAudioTrackLanguage", "playbackSpeed"};

    void SetUp() override {
        registerAppInterfaceFiles();
        clear();
    }
    void TearDown() override {
        // Queued work runs while the screens and the window still exist, and the keys are cleared
        // last so that anything this work stores goes too. The host is empty when the test used a
        // desktop window or never pushed.
        if (host) host->drain();
        nav.reset();
        host.reset();
        clear();
    }
    static void clear() {
        for (const char* key : kKeys) CXDefaults::set(std::nullopt, key);
    }

    // The storyboard's screen pushed over a plain root, shown and laid out.
    template <class Screen>
    std::shared_ptr<Screen> push(const std::string& identifier) {
        // The window is reused by later pushes in the same test; a test that resets host gets a
        // new one here.
        if (!host) host = std::make_unique<HeadlessHost>();
        auto board = UIStoryboard::named("Settings");
        EXPECT_TRUE(board);
        auto screen = board ? std::dynamic_pointer_cast<Screen>(board->instantiateViewController(identifier)) : nullptr;
        EXPECT_TRUE(screen) << identifier;
        if (!screen) return nullptr;
        nav = std::make_shared<UINavigationController>(UIViewController::make());
        host->setRoot(nav);
        host->drain();
        nav->pushViewController(screen, false);
        settle();
        return screen;
    }
    // Away to another screen and back, as the user leaves and returns.
    void leaveAndReturn() {
        nav->pushViewController(UIViewController::make(), false);
        settle();
        nav->popViewController(false);
        settle();
    }
    void settle() {
        // Queued work comes first because it can change views, and the layout then covers those
        // changes.
        host->drain();
        host->window()->layoutIfNeeded();
    }

    // The titles of the actions that are on, in menu order. A button without a menu gives the same
    // empty list as a menu with nothing marked, so a test that cares must check the menu itself.
    static std::vector<std::string> marked(const UIButton& button) {
        std::vector<std::string> on;
        if (button.menu)
            for (const auto& action : button.menu->allActions())
                if (action->state == UIAction::State::on) on.push_back(action->title);
        return on;
    }
    static std::vector<std::string> titles(const UIButton& button) {
        std::vector<std::string> out;
        if (button.menu)
            for (const auto& action : button.menu->allActions()) out.push_back(action->title);
        return out;
    }
    // Chooses the menu's action of this title, as a tap in the opened menu does.
    static void choose(const UIButton& button, const std::string& title) {
        // A failed assertion here ends this helper but not the test that called it. With duplicate
        // titles the first action is performed.
        ASSERT_TRUE(button.menu);
        for (const auto& action : button.menu->allActions())
            if (action->title == title) return action->perform();
        FAIL() << "no action " << title;
    }
    // The rows and heights the table lays out, per section.
    static std::vector<int> rowCounts(UITableViewController& screen) {
        auto table = screen.tableView();
        std::vector<int> counts;
        for (int s = 0; s < screen.numberOfSections(*table); ++s) counts.push_back(screen.numberOfRowsInSection(*table, s));
        return counts;
    }
    // Rows whose own height is under one point, as a hidden static row has. A row for which the
    // screen gives no height is left out, not counted as zero.
    static std::vector<IndexPath> collapsedRows(UITableViewController& screen) {
        auto table = screen.tableView();
        std::vector<IndexPath> out;
        for (int s = 0; s < screen.numberOfSections(*table); ++s)
            for (int r = 0; r < screen.numberOfRowsInSection(*table, s); ++r)
                if (auto h = screen.heightForRowAt(*table, IndexPath::forRow(r, s)); h && *h < 1)
                    out.push_back(IndexPath::forRow(r, s));
        return out;
    }
    // With LUMORA_BUILD_DIR set to "out", the name "a" gives "out/screenshots/a.png"; without the
    // variable the path starts at the working directory.
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<UINavigationController> nav;
};
