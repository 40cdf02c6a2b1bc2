// The general screen and the custom speed alert in the desktop window, used as a person uses
// them through the window host's own event handling: a switch clicked, the library sort chosen
// twice from its menu (the order arrow flips), the width stepper's plus clicked, and a speed
// typed into the alert and confirmed with Return, then another typed and dropped with Escape.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Settings/AboutVC.h"
#include "Corvane_iOS/Settings/CustomizeSpeedAlert.h"
#include "Corvane_iOS/Settings/DeviceFeatures.h"
#include "Corvane_iOS/Settings/GeneralSettingsVC.h"
#include "Corvane_iOS/Settings/PlaybackSettingsVC.h"
#include "Corvane_iOS/Settings/ResourceSettingsVC.h"
#include "Corvane_iOS/Settings/SettingsNC.h"
#include "Corvane_iOS/Settings/SettingsVC.h"
#include "Corvane_iOS/Settings/ThirdPartyViewController.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Foundation/FileManager.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/DesktopWindow.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace desktop;

using SettingsWindow = SettingsScreenTest;

TEST_F(SettingsWindow, ASwitchASortAStepperAndTheSpeedAlertWithTheMouseAndKeys) {
    Window desktop(30);
    nav = std::make_shared<UINavigationController>(UIViewController::make());
    ASSERT_EQ(desktop.open({390, 844}, nav), std::nullopt);
    // The app's delegate with a classic player open, as when the alert is used from the player.
    auto previous = UIApplication::shared().delegate;
    auto app = std::make_shared<AppDelegate>();
    app->connectedWindowScene = desktop.host.scene();
    UIApplication::shared().delegate = app;
    auto player = MPVPlayerManager::make(MetalRenderView::make({{0, 0}, {390, 220}}));
    player->mpvManager->setString("ao", "null");
    app->associatedPlayerManager = player;
    struct Restore {
        std::shared_ptr<UIApplicationDelegate> delegate;
        ~Restore() { UIApplication::shared().delegate = delegate; }
    } restore{previous};

    auto screen = std::dynamic_pointer_cast<GeneralSettingsVC>(
        UIStoryboard::named("Settings")->instantiateViewController("GeneralSettingsVC"));
    ASSERT_TRUE(screen);
    nav->pushViewController(screen, false);
    ASSERT_TRUE(desktop.pump([&] { return screen->isVisible(); }));

    auto spoiler = screen->hideSpoilerSwitch.lock();
    click(desktop.centre(*spoiler));
    ASSERT_TRUE(desktop.pump([&] { return spoiler->isOn(); }));
    EXPECT_TRUE(CXDefaults::boolForKey("hideSpoiler", false));

    auto sort = screen->mediaSortTypeBtn.lock();
    auto order = screen->mediaSortOrderImgView.lock();
    for (const char* expected : {"arrow.up", "arrow.down"}) {
        click(desktop.centre(*sort));
        ASSERT_TRUE(desktop.pump([] { return UIMenuView::current() != nullptr; }));
        auto row = UIMenuView::current()->row(localized("MediaSort.DateAdded"));
        ASSERT_TRUE(row);
        click(desktop.centre(*row));
        ASSERT_TRUE(desktop.pump([&] { return order->image() == UIImage::systemImage(expected); })) << expected;
        ASSERT_TRUE(desktop.pump([] { return UIMenuView::current() == nullptr; }));
    }
    EXPECT_EQ(CXDefaults::optionalInteger("mediaSortOrderType"), 1);

    // The plus half of the stepper.
    auto stepper = screen->concurrencyStepper.lock();
    desktop.ui->layoutIfNeeded();
    const auto frame = stepper->convert(stepper->bounds(), nullptr);
    click({frame.maxX() - frame.width() / 4, frame.midY()});
    ASSERT_TRUE(desktop.pump([&] { return screen->concurrencyNumLabel.lock()->text() == "4"; }));
    EXPECT_EQ(CXDefaults::optionalInteger("maxConcurrentDownloadCount"), 4);

    // The alert: the field takes the keyboard at once; its text is replaced and Return confirms.
    auto alert = loadFromNib<CustomizeSpeedAlert>();
    ASSERT_TRUE(alert);
    alert->show();
    auto field = alert->speedTextField.lock();
    ASSERT_TRUE(desktop.pump([&] { return field->isFirstResponder() && alert->alpha() == 1; }));
    for (size_t i = field->text().value_or("").size(); i > 0; --i) key(SDLK_BACKSPACE);
    typeText("1.25x");
    ASSERT_TRUE(desktop.pump([&] { return field->text() == std::optional<std::string>("1.25x"); }));
    key(SDLK_RETURN);
    ASSERT_TRUE(desktop.pump([&] { return !alert->superview(); }));
    EXPECT_NEAR(player->mpvManager->getDouble("speed"), 1.25, 1e-9);
    EXPECT_NEAR(CXDefaults::doubleForKey("playbackSpeed", 0), 1.25, 1e-9);

    auto dropped = loadFromNib<CustomizeSpeedAlert>();
    ASSERT_TRUE(dropped);
    dropped->show();
    auto other = dropped->speedTextField.lock();
    ASSERT_TRUE(desktop.pump([&] { return other->isFirstResponder(); }));
    typeText("5");
    ASSERT_TRUE(desktop.pump([&] { return other->text().value_or("").ends_with("5"); }));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(desktop.pump([&] { return !dropped->superview(); }));
    EXPECT_NEAR(player->mpvManager->getDouble("speed"), 1.25, 1e-9) << "Escape applies nothing";
    EXPECT_NEAR(CXDefaults::doubleForKey("playbackSpeed", 0), 1.25, 1e-9);
}

// The settings root in the desktop window: a sub-screen opened with the mouse, a row's action
// reached with the arrows and the space bar, its alert dropped with Escape, and Escape back.
TEST_F(SettingsWindow, TheRootOpensTheResourcesWithTheMouseAndARowActionWithKeys) {
    const std::string caches = FileManager::defaultManager().cachesDirectory();
    std::filesystem::create_directories(caches + "/images");
    std::ofstream(caches + "/images/kept.bin") << "cached";
    Window desktop(30);
    auto tab = SettingsNC::make();
    nav = tab;
    ASSERT_EQ(desktop.open({390, 844}, tab), std::nullopt);
    auto previous = UIApplication::shared().delegate;
    auto app = std::make_shared<AppDelegate>();
    app->connectedWindowScene = desktop.host.scene();
    UIApplication::shared().delegate = app;
    struct Restore {
        std::shared_ptr<UIApplicationDelegate> delegate;
        ~Restore() { UIApplication::shared().delegate = delegate; }
    } restore{previous};

    auto root = std::dynamic_pointer_cast<SettingsVC>(tab->topViewController());
    ASSERT_TRUE(root);
    ASSERT_TRUE(desktop.pump([&] { return root->isVisible(); }));
    std::shared_ptr<UITableViewCell> resourceRow;
    for (const auto& [cell, segue] : root->segues)
        if (segue.identifier == "resource")
            for (const auto& section : root->staticSections)
                for (const auto& row : section.rows)
                    if (row.get() == cell) resourceRow = row;
    ASSERT_TRUE(resourceRow);
    desktop.ui->layoutIfNeeded();
    click(desktop.centre(*resourceRow));
    std::shared_ptr<ResourceSettingsVC> resources;
    ASSERT_TRUE(desktop.pump([&] {
        resources = std::dynamic_pointer_cast<ResourceSettingsVC>(tab->topViewController());
        return resources && resources->isVisible() && resources->isFirstResponder();
    }));

    // Down to the cache row (the fourth), then the space bar presses its button.
    for (int i = 0; i < 4; ++i) key(SDLK_DOWN);
    key(SDLK_SPACE);
    auto alert = CXAlert::shared();
    ASSERT_TRUE(desktop.pump([&] { return alert->superview() && alert->alpha() == 1; }));
    EXPECT_EQ(alert->messageLabel->text(), localized("ClearCacheAlert.Title"));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(desktop.pump([&] { return !alert->superview(); }));
    EXPECT_TRUE(std::filesystem::exists(caches + "/images/kept.bin")) << "Escape clears nothing";

    key(SDLK_ESCAPE);
    ASSERT_TRUE(desktop.pump([&] { return tab->topViewController() == root && root->isVisible(); }));
}

// The about page in the desktop window: the licences button clicked, the page scrolled with the
// wheel and the keys, a link on it clicked (it opens in the browser), and Escape back twice.
TEST_F(SettingsWindow, TheLicencesPageFromTheAboutPageWithTheMouseAndKeys) {
    Window desktop(30);
    nav = std::make_shared<UINavigationController>(UIViewController::make());
    ASSERT_EQ(desktop.open({390, 844}, nav), std::nullopt);
    std::vector<std::string> opened;
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    struct Restore {
        ~Restore() { UIApplication::shared().openURLHandler = nullptr; }
    } restore;
    auto about = std::dynamic_pointer_cast<AboutVC>(UIStoryboard::named("Settings")->instantiateViewController("AboutVC"));
    ASSERT_TRUE(about);
    nav->pushViewController(about, false);
    ASSERT_TRUE(desktop.pump([&] { return about->isVisible(); }));
    desktop.ui->layoutIfNeeded();
    click(desktop.centre(*about->thirdPartyLicenseInfoBtn.lock()));
    std::shared_ptr<ThirdPartyViewController> licences;
    ASSERT_TRUE(desktop.pump([&] {
        licences = std::dynamic_pointer_cast<ThirdPartyViewController>(nav->topViewController());
        return licences && licences->isVisible() && licences->webview.lock() && licences->webview.lock()->isFirstResponder();
    }));
    auto web = licences->webview.lock();

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -5;
    wheel.wheel.preciseY = -5;
    wheel.wheel.mouseX = 195;
    wheel.wheel.mouseY = 400;
    desktop::push(wheel);
    ASSERT_TRUE(desktop.pump([&] { return web->contentOffset().y > 0; }));
    const double wheeled = web->contentOffset().y;
    key(SDLK_SPACE);
    ASSERT_TRUE(desktop.pump([&] { return web->contentOffset().y > wheeled + 300; })) << "space moves a page";

    // The first link on screen, found through the page's own lookup, clicked in the window.
    std::optional<CGPoint> link;
    const CGRect shown = web->bounds();
    for (double y = shown.minY(); y < shown.maxY() && !link; y += 3)
        for (double x = 0; x < shown.width() && !link; x += 3)
            if (web->linkAt({x, y})) link = web->convert(CGPoint{x, y}, nullptr);
    ASSERT_TRUE(link);
    click(*link);
    ASSERT_TRUE(desktop.pump([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u) << opened[0];
    ASSERT_FALSE(desktop.ui->renderImage(1)->writePNG(screenshotPath("settings-licences-window")).has_value());

    key(SDLK_ESCAPE);
    ASSERT_TRUE(desktop.pump([&] { return nav->topViewController() == about && about->isVisible(); }));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(desktop.pump([&] { return nav->viewControllers().size() == 1; })) << "and on back from the about page";
}

// Phone features this machine lacks (vibration, picture in picture, hardware decoding, and
// mobile data while the network has no such link): their rows show off and disabled with the
// reason, a click on the switch changes nothing, and what is stored stays.
TEST_F(SettingsWindow, PhoneOnlySettingsShowOffAndDisabledWithTheirReason) {
    struct Case {
        const char* screen;
        bool coreEngine;
        std::function<std::weak_ptr<UISwitch>(UIViewController&)> control;
        const char* key;
        std::optional<std::string> reason;
    };
    auto playback = [](std::weak_ptr<UISwitch> PlaybackSettingsVC::*outlet) {
        return [outlet](UIViewController& vc) { return dynamic_cast<PlaybackSettingsVC&>(vc).*outlet; };
    };
    const Case cases[] = {
        {"PlaybackSettingsVC", false, playback(&PlaybackSettingsVC::hardwareAccelerateSwitch),
         "enableHardwareAccelerationMPV", DeviceFeatures::whyNoHardwareDecoding()},
        {"PlaybackSettingsVC", false, playback(&PlaybackSettingsVC::cellularAlertSwitch),
         "enableCellularSwitchoverAlert", DeviceFeatures::whyNoMobileData()},
        {"PlaybackSettingsVC", false, playback(&PlaybackSettingsVC::enableVibrationFeedbackSwitch),
         "enableVibrationFeedback", DeviceFeatures::whyNoHaptics()},
        {"PlaybackSettingsVC", true, playback(&PlaybackSettingsVC::playInBGSwitch), "playInBackground",
         DeviceFeatures::whyNoPictureInPicture()},
        {"GeneralSettingsVC", false,
         [](UIViewController& vc) { return dynamic_cast<GeneralSettingsVC&>(vc).cellularAllowedSwitch; },
         "allowsCellularAccess", DeviceFeatures::whyNoMobileData()},
    };
    ASSERT_TRUE(DeviceFeatures::whyNoHaptics() && DeviceFeatures::whyNoHardwareDecoding() &&
                DeviceFeatures::whyNoPictureInPicture())
        << "none of these exists on this platform";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (!c.reason) continue; // a machine with a mobile-data link uses those settings
        clear();
        CXDefaults::set(c.coreEngine, "use2_0Core");
        CXDefaults::set(true, c.key);
        Window desktop(30);
        nav = std::make_shared<UINavigationController>(UIViewController::make());
        ASSERT_EQ(desktop.open({1280, 1000}, nav), std::nullopt);
        auto screen = UIStoryboard::named("Settings")->instantiateViewController(c.screen);
        ASSERT_TRUE(screen);
        nav->pushViewController(screen, false);
        ASSERT_TRUE(desktop.pump([&] { return screen->isVisible(); }));
        auto toggle = c.control(*screen).lock();
        ASSERT_TRUE(toggle);
        EXPECT_FALSE(toggle->isOn()) << "shown off";
        EXPECT_FALSE(toggle->isEnabled());
        SettingsRowCell* row = nullptr;
        for (UIView* up = toggle->superview(); up && !row; up = up->superview()) row = dynamic_cast<SettingsRowCell*>(up);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->noteLabel->isHidden());
        EXPECT_EQ(row->noteLabel->text(), *c.reason);
        pointAndClick(desktop.centre(*toggle));
        for (int turn = 0; turn < 40; ++turn) desktop.host.runOnce(0.01);
        EXPECT_FALSE(toggle->isOn()) << "a click changes nothing";
        EXPECT_EQ(CXDefaults::object(c.key), std::optional<PropertyListValue>(true)) << "the stored value stays";
        nav.reset();
    }
}
