// The tab-bar root: decoration, the remembered tab, the icon bounce, reopening the last media
// server, and its screenshots with the shared alert in both appearances.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Corvane_iOS/Settings/SettingsNC.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace {

using MainTab = KitTest;

// Puts the tab-bar root on a headless host and checks both what it shows and what it leaves in the
// stored defaults. Each test builds the root with mainInterface, installs it with host.setRoot and
// then taps or moves the host's time forward. One root hands its state to the next through the
// keys "selectedTabIndex" and "selectedMediaServerId", so a test that depends on a key writes it
// before it builds the root.
std::shared_ptr<MainTabVC> mainInterface() {
    // The main interface file knows every tab, so the launch registers it.
    registerAppInterfaceFiles();
    // The cast gives null if the storyboard's initial controller is of another class.
    return std::dynamic_pointer_cast<MainTabVC>(UIStoryboard::named("Main")->instantiateInitialViewController());
}

TEST_F(MainTab, DecoratesTheFourTabsByClass) {
    HeadlessHost host;
    auto tabs = mainInterface();
    ASSERT_NE(tabs, nullptr);
    host.setRoot(tabs);
    std::vector<std::string> titles;
    for (auto& item : tabs->tabBar()->items()) {
        // Titles are gathered in bar order, so the single comparison below checks their number and
        // order as well as their text.
        titles.push_back(item->title);
        EXPECT_NE(item->image, nullptr) << item->title;
        EXPECT_NE(item->selectedImage, nullptr) << item->title;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Home", "Files", "Media Servers", "Settings"}));
    EXPECT_NE(std::dynamic_pointer_cast<SettingsNC>(tabs->viewControllers()[3]), nullptr);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(tabs->traitCollection().horizontalSizeClass, UIUserInterfaceSizeClass::compact);
    EXPECT_EQ(tabs->tabBar()->standardAppearance().stackedLayoutAppearance.normal.titleTextAttributes.foregroundColor,
              UIColor::named("TabbarTintColor"));
    EXPECT_TRUE(tabs->tabBar()->isTranslucent);
    // A child of another class is left as it is.
    auto plain = UIViewController::make();
    plain->title = "Plain";
    // Built straight from a list of children, without the storyboard or a host; loadViewIfNeeded
    // is enough to run the decoration. The plain child's tab item keeps the title taken from the
    // controller and gets no image.
    auto other = std::make_shared<MainTabVC>(std::vector<std::shared_ptr<UIViewController>>{plain});
    other->loadViewIfNeeded();
    EXPECT_EQ(plain->tabBarItem()->title, "Plain");
    EXPECT_EQ(plain->tabBarItem()->image, nullptr);
}

TEST_F(MainTab, RemembersTheSelectedTabAndIgnoresAnIndexOutOfRange) {
    {
        // The block ends this host and its root before the next one is built, so the next root can
        // learn the selection only from the defaults.
        HeadlessHost host;
        auto tabs = mainInterface();
        host.setRoot(tabs);
        // Tab i has its button at subview i + 1 of the bar, so subview 3 selects index 2.
        host.tap(*tabs->tabBar()->subviews()[3]);
        EXPECT_EQ(tabs->selectedIndex(), 2u);
        // The fallback of -1 is no valid index, so a missing key cannot pass for a stored tab.
        EXPECT_EQ(CXDefaults::integer("selectedTabIndex", -1), 2);
    }
    CXDefaults::set(int64_t(3), "selectedTabIndex");
    {
        HeadlessHost host;
        auto tabs = mainInterface();
        host.setRoot(tabs);
        EXPECT_EQ(tabs->selectedIndex(), 3u);
    }
    // The four tabs have indices 0 to 3. An index of 7 selects nothing, and the root stays on the
    // first tab.
    CXDefaults::set(int64_t(7), "selectedTabIndex");
    {
        HeadlessHost host;
        auto tabs = mainInterface();
        host.setRoot(tabs);
        EXPECT_EQ(tabs->selectedIndex(), 0u);
    }
}

TEST_F(MainTab, TappingATabBouncesOnlyItsIcon) {
    HeadlessHost host;
    auto tabs = mainInterface();
    host.setRoot(tabs);
    // The icon is the first subview of the tab's button, and the button of tab i is subview i + 1
    // of the bar. So icon(1) belongs to the button at subviews()[2], which is the one tapped
    // below.
    auto icon = [&](size_t i) { return tabs->tabBar()->subviews()[i + 1]->subviews()[0]; };
    ASSERT_NE(std::dynamic_pointer_cast<UIImageView>(icon(1)), nullptr);
    host.tap(*tabs->tabBar()->subviews()[2]);
    EXPECT_TRUE(icon(1)->layer().hasAnimations());
    EXPECT_FALSE(icon(0)->layer().hasAnimations());
    host.advance(0.1);
    // The presentation layer holds the value in mid-animation: 0.1 s after the tap the icon is
    // scaled to about 1.3.
    EXPECT_NEAR(icon(1)->layer().presentation().transform.a, 1.3, 0.01);
    // This makes 0.35 s since the tap, by which time the bounce has been removed from the layer.
    host.advance(0.25);
    EXPECT_FALSE(icon(1)->layer().hasAnimations());
    // The tab is already selected by now, so the bounce answers the tap and not a change of
    // selection.
    host.tap(*tabs->tabBar()->subviews()[2]);
    EXPECT_TRUE(icon(1)->layer().hasAnimations());
}

TEST_F(MainTab, ReopensTheLastMediaServerOnlyOverTheMediaServerTab) {
    MediaServerConfig config;
    config.server = "jellyfin.local";
    config.httpScheme = SchemaType::http;
    config.httpPort = 8096;
    config.user = "kim";
    config.password = "secret";
    auto added = LocalDBManager::shared().addMediaServer(MediaServerType::Jellyfin, "Living Room Jellyfin", config);
    ASSERT_TRUE(added.ok());
    auto server = *added;
    // Reopening takes both keys: the id of a stored server, and index 2, the Media Servers tab.
    // The blocks below change one of them at a time.
    CXDefaults::set(std::optional<std::string>(server.id.uuidString()), "selectedMediaServerId");
    CXDefaults::set(int64_t(2), "selectedTabIndex");
    {
        HeadlessHost host;
        auto tabs = mainInterface();
        host.setRoot(tabs);
        // The server's screen is presented over the first controller of the tab's navigation
        // stack, not pushed onto it, so it is looked up through presentedViewController.
        auto root = std::dynamic_pointer_cast<MediaServerNC>(tabs->selectedViewController())->viewControllers().front();
        auto shown = std::dynamic_pointer_cast<MediaServerTabBarVC>(root->presentedViewController());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->mediaServer->name, "Living Room Jellyfin");
        // The first Quit asks and stays; confirming leaves and clears the key, so coming back
        // does not reopen the server.
        UserDefaults::standard()->removeObject("hasLoadMediaServerQuitAlert");
        auto& bar = *shown->tabBar();
        ASSERT_EQ(bar.items().back()->tag, MediaServerTabBarVC::quitTabTag);
        // With n items the last tab, index n - 1, has its button at subview n, so the item count
        // itself is the subview index.
        ASSERT_TRUE(host.tap(*bar.subviews()[bar.items().size()]));
        host.drain();
        ASSERT_TRUE(CXAlert::shared()->superview());
        EXPECT_EQ(root->presentedViewController(), shown);
        // The flag is stored as soon as the question is shown, before it is answered.
        EXPECT_TRUE(CXDefaults::boolForKey("hasLoadMediaServerQuitAlert", false));
        ASSERT_TRUE(host.tap(*CXAlert::shared()->confirmBtn));
        host.advance(0.4);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_FALSE(CXDefaults::string("selectedMediaServerId").has_value());
    }
    CXDefaults::set(std::optional<std::string>(server.id.uuidString()), "selectedMediaServerId");
    // The id is valid again, but the first tab is selected, so none of the four tabs may present
    // anything.
    CXDefaults::set(int64_t(0), "selectedTabIndex");
    {
        HeadlessHost host;
        auto tabs = mainInterface();
        host.setRoot(tabs);
        for (auto& child : tabs->viewControllers())
            EXPECT_EQ(std::dynamic_pointer_cast<UINavigationController>(child)->viewControllers().front()->presentedViewController(),
                      nullptr);
    }
    // The first value does not parse as an id. The second is well formed but newly made, so no
    // stored server has it.
    for (std::string stored : {std::string("not-a-uuid"), UUID().uuidString()}) {
        CXDefaults::set(std::optional<std::string>(stored), "selectedMediaServerId");
        CXDefaults::set(int64_t(2), "selectedTabIndex");
        HeadlessHost host;
        auto tabs = mainInterface();
        host.setRoot(tabs);
        auto root = std::dynamic_pointer_cast<MediaServerNC>(tabs->selectedViewController())->viewControllers().front();
        EXPECT_EQ(root->presentedViewController(), nullptr) << stored;
        EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), stored); // the key remains
    }
    // The database is a shared instance, so the row added above is taken out again.
    LocalDBManager::shared().removeMediaServer(server.id);
}

TEST_F(MainTab, ScreenshotsOfTheRootAndTheSharedAlertInBothAppearances) {
    for (bool dark : {false, true}) {
        HeadlessHost host;
        // The appearance is set before the root is installed, so the bar is drawn in it from the
        // start.
        host.setDarkAppearance(dark);
        auto tabs = mainInterface();
        host.setRoot(tabs);
        std::string suffix = dark ? "dark" : "light";
        auto root = host.snapshot();
        ASSERT_EQ(root->writePNG(screenshotPath("tabbar-root-" + suffix)), std::nullopt);
        // The bar's background follows the appearance; the selected title is tinted.
        auto barPixel = root->pixel(5, int((844 - 10) * 2));
        ASSERT_TRUE(barPixel.has_value());
        EXPECT_EQ(barPixel->red > 0.5, !dark);

        CXAlert::show(std::string("Delete this source?"),
                      std::string("The folder stays on the server. Its library entries are removed from this device."),
                      CXAlertType::warning, std::string("Delete"), std::nullopt);
        host.advance(0.5);
        ASSERT_EQ(host.saveSnapshot(screenshotPath("shared-alert-" + suffix)), std::nullopt);
        // The alert is one shared view, so it is dismissed and given time to leave before this
        // pass's host goes away.
        CXAlert::shared()->dismiss();
        host.advance(0.3);
    }
}

} // namespace
