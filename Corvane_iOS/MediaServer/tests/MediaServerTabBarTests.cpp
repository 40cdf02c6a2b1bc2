// The server tab bar: tabs by kind, their feeding, switching in place, the once-asked Quit and
// the icon bounce, over the real store and user defaults.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerFavoriteVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchVC.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace {

// Presents a real MediaServerTabBarVC over the server list, drives it by taps and by
// setMediaServer, then reads back its tabs, their root screens, the stored keys and the icon
// layers. A test calls open() before titles(), screen() or tapTab(), since these read the shared
// tabs pointer that open() fills. Loads, slides and bounces move on through settle() and
// host->advance(), so the assertions come after one of them. The last test needs no tab bar and
// puts each navigation controller on the host by itself.
class MediaServerTabBar : public MediaServerScreenTest {
protected:
    void SetUp() override {
        MediaServerScreenTest::SetUp();
        // User defaults outlast a test. A flag left from an earlier run would make the first Quit
        // leave without its alert, so it is cleared before and after each test.
        UserDefaults::standard()->removeObject("hasLoadMediaServerQuitAlert");
        registerMediaServerInterfaceFiles();
    }
    void TearDown() override {
        // tabs is null in a test that never called open(), and it has no presenter once Quit or
        // the test itself has dismissed it. Only a tab bar still on screen is dismissed.
        if (tabs && tabs->presentingViewController()) tabs->dismiss(false);
        tabs.reset();
        UserDefaults::standard()->removeObject("hasLoadMediaServerQuitAlert");
        MediaServerScreenTest::TearDown();
    }
    // The tab bar presented over the server list, as the list opens it.
    void open(const MediaServer& server) {
        // The list has to be on screen first, because it is the presenter below.
        show();
        tabs = std::dynamic_pointer_cast<MediaServerTabBarVC>(
            UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerTabBarVC"));
        ASSERT_TRUE(tabs);
        // The server is assigned before the presentation, so the tabs are built for its kind and
        // Home loads for it. Later switches go through setMediaServer() instead.
        tabs->mediaServer = server;
        list->present(tabs, false);
        settle();
    }
    // Keeps the order of the bar, so comparing with a list checks the tabs' positions as well as
    // their presence.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& item : tabs->tabBar()->items()) out.push_back(item->title);
        return out;
    }
    // Looks only at the root of each tab's navigation stack and returns the first one of the
    // wanted type. A null result means that no tab holds such a screen, which is how the tests
    // show that Plex has no Favourites.
    template <class Screen> std::shared_ptr<Screen> screen() const {
        for (const auto& tab : tabs->viewControllers())
            if (auto nav = std::dynamic_pointer_cast<UINavigationController>(tab))
                if (auto s = std::dynamic_pointer_cast<Screen>(nav->viewControllers().front())) return s;
        return nullptr;
    }
    void tapTab(size_t index) {
        auto& bar = *tabs->tabBar();
        // The bar's first subview is not a tab, so tab 0 is subview 1. Tapping tab 3 reads subview
        // 4 and needs at least five subviews.
        ASSERT_LT(index + 1, bar.subviews().size());
        ASSERT_TRUE(host->tap(*bar.subviews()[index + 1]));
        settle();
    }
    std::shared_ptr<MediaServerTabBarVC> tabs;
};

const std::vector<std::string> kAllTabs = {"Home", "Favourites", "Search", "Quit"};
// Without Favourites the indexes shift: tab 1 is Search here but Favourites in the full set, and
// Quit is 2 instead of 3.
const std::vector<std::string> kPlexTabs = {"Home", "Search", "Quit"};

TEST_F(MediaServerTabBar, ShowsTheTabsOfTheServersKindAndFeedsEachScreen) {
    struct Case {
        MediaServerType type;
        std::vector<std::string> tabs;
    };
    for (const auto& c : std::vector<Case>{{MediaServerType::Emby, kAllTabs},
                                           {MediaServerType::Jellyfin, kAllTabs},
                                           {MediaServerType::FNOS, kAllTabs},
                                           {MediaServerType::Plex, kPlexTabs}}) {
        SCOPED_TRACE(rawValue(c.type));
        // The rounds share one store, so each starts with its own server alone.
        clearServers();
        auto server = c.type == MediaServerType::Plex ? addPlex("P", "plex-1")
                                                       : addServer(c.type, "S", "127.0.0.1", 1);
        open(server);
        EXPECT_EQ(titles(), c.tabs);
        // Quit is known by its tag, as its index depends on the kind of server.
        EXPECT_EQ(tabs->tabBar()->items().back()->tag, MediaServerTabBarVC::quitTabTag);
        EXPECT_EQ(tabs->selectedIndex(), 0u);
        auto home = screen<MediaServerHomeVC>();
        auto search = screen<MediaServerSearchVC>();
        ASSERT_TRUE(home && search);
        EXPECT_EQ(home->mediaServer->id, server.id);
        EXPECT_EQ(home->navigationItem.title, server.name) << "Home loaded for the server it was given first";
        EXPECT_EQ(search->mediaServer->id, server.id);
        // The screens hold the tab bar weakly, so the pointer is locked before it is compared.
        EXPECT_EQ(home->tabBarVC.lock(), tabs);
        EXPECT_EQ(search->tabBarVC.lock(), tabs);
        EXPECT_TRUE(std::dynamic_pointer_cast<MediaServerHomeNC>(home->navigationController()->shared()));
        EXPECT_TRUE(std::dynamic_pointer_cast<MediaServerSearchNC>(search->navigationController()->shared()));
        auto favorites = screen<MediaServerFavoriteVC>();
        // One check for both directions: the Emby-type kinds must have the screen and Plex must
        // not.
        EXPECT_EQ(favorites != nullptr, c.type != MediaServerType::Plex);
        if (favorites) {
            EXPECT_TRUE(std::dynamic_pointer_cast<MediaServerFavoriteNC>(tabs->viewControllers()[1]));
            EXPECT_EQ(favorites->mediaServer->id, server.id);
            EXPECT_EQ(favorites->tabBarVC.lock(), tabs);
        }
        EXPECT_EQ(tabs->tabBar()->standardAppearance().stackedLayoutAppearance.normal.titleTextAttributes.foregroundColor,
                  UIColor::named("TabbarTintColor"));
        // TearDown dismisses only the last tab bar. Each round takes its own down before open()
        // presents the next over the list and replaces the pointer.
        tabs->dismiss(false);
        settle();
    }
}

// Walks one tab bar through Plex, the same Plex, Emby, Jellyfin and Plex again. Screens are
// compared by pointer, which tells a screen that was kept and fed anew from one that was made
// again.
TEST_F(MediaServerTabBar, SwitchingServersRebuildsTheTabsInPlace) {
    auto plex = addPlex("P", "plex-1");
    auto emby = addServer(MediaServerType::Emby, "E", "127.0.0.1", 1);
    auto jelly = addServer(MediaServerType::Jellyfin, "J", "127.0.0.2", 1);
    open(plex);
    auto home = screen<MediaServerHomeVC>();
    auto search = screen<MediaServerSearchVC>();
    // Tab 1 is Search on Plex. Leaving tab 0 makes the later return to it visible.
    tapTab(1);
    ASSERT_EQ(tabs->selectedIndex(), 1u);

    // Same id: nothing changes, not even the selected tab.
    tabs->setMediaServer(plex);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // Neither open() nor a switch to the same id writes the key; only a real change of server
    // does.
    EXPECT_FALSE(CXDefaults::string("selectedMediaServerId"));

    tabs->setMediaServer(emby);
    settle();
    EXPECT_EQ(titles(), kAllTabs);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), emby.id.uuidString());
    EXPECT_EQ(screen<MediaServerHomeVC>(), home) << "Home stays the same screen";
    EXPECT_EQ(screen<MediaServerSearchVC>(), search);
    EXPECT_EQ(home->mediaServer->id, emby.id);
    EXPECT_EQ(home->navigationItem.title, "E") << "Home reloaded for the new server";
    EXPECT_EQ(search->mediaServer->id, emby.id);
    auto favorites = screen<MediaServerFavoriteVC>();
    ASSERT_TRUE(favorites);
    // The new Favourites tab has its server already, but its view loads only when the tab is first
    // selected, so the flag turns with the tap below.
    EXPECT_FALSE(favorites->hasLoad);
    tapTab(1);
    ASSERT_TRUE(favorites->hasLoad);
    // An empty result means that the picture was saved.
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-tabbar-favourites")).has_value());
    EXPECT_EQ(favorites->mediaServer->id, emby.id);
    EXPECT_EQ(favorites->tabBarVC.lock(), tabs);
    EXPECT_EQ(favorites->navigationItem.title, emby.name);

    // Emby to Jellyfin keeps the Favourites screen and rebuilds its bar, as its view loaded.
    tabs->setMediaServer(jelly);
    settle();
    EXPECT_EQ(screen<MediaServerFavoriteVC>(), favorites);
    EXPECT_EQ(favorites->mediaServer->id, jelly.id);
    EXPECT_EQ(favorites->navigationItem.title, jelly.name);
    EXPECT_TRUE(favorites->mediaServerItemSectionList.empty());
    // Favourites was selected before this switch, so index 0 shows that a change between two kinds
    // with equal tabs resets the selection too.
    EXPECT_EQ(tabs->selectedIndex(), 0u);

    tabs->setMediaServer(plex);
    settle();
    EXPECT_EQ(titles(), kPlexTabs);
    EXPECT_EQ(screen<MediaServerFavoriteVC>(), nullptr);
    EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), plex.id.uuidString());
}

TEST_F(MediaServerTabBar, TheFirstQuitAsksOnceAndEveryLaterQuitLeavesAtOnce) {
    auto emby = addServer(MediaServerType::Emby, "E", "127.0.0.1", 1);
    // Set by hand because open() does not write it. The end of the test can then show that leaving
    // clears it and that cancelling does not.
    CXDefaults::set(std::optional<std::string>(emby.id.uuidString()), "selectedMediaServerId");
    open(emby);
    // Quit is the last tab: with four tabs this is index 3.
    const size_t quit = tabs->viewControllers().size() - 1;
    tapTab(quit);
    auto alert = CXAlert::shared();
    ASSERT_TRUE(alert->superview());
    EXPECT_EQ(alert->titleLabel->text(), localized("MediaServer.QuitAlert.Title"));
    EXPECT_EQ(alert->messageLabel->text(), localized("MediaServer.QuitAlert.Message"));
    EXPECT_EQ(alert->confirmBtn->currentTitle(), localized("MediaServer.QuitAlert.ConfirmBtn"));
    EXPECT_EQ(tabs->selectedIndex(), 0u) << "the current tab stays";
    // The bar marks its item separately from the controller's selectedIndex, so both must still
    // point at Home after the refused switch.
    EXPECT_EQ(tabs->tabBar()->selectedItem(), tabs->tabBar()->items()[0]);
    EXPECT_EQ(list->presentedViewController(), tabs);
    // Read while the alert is still up: the flag is written when the question is shown, so
    // cancelling also uses up the one time it is asked.
    EXPECT_TRUE(CXDefaults::boolForKey("hasLoadMediaServerQuitAlert", false)) << "set whatever the answer";

    ASSERT_TRUE(host->tap(*alert->cancelBtn));
    host->advance(0.4);
    settle();
    EXPECT_EQ(list->presentedViewController(), tabs);
    EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), emby.id.uuidString());

    tapTab(quit);
    host->advance(0.6);
    settle();
    // The second tap brings no alert back, and the tab bar is gone without any answer being given.
    EXPECT_FALSE(alert->superview());
    EXPECT_EQ(list->presentedViewController(), nullptr);
    EXPECT_FALSE(CXDefaults::string("selectedMediaServerId"));
}

TEST_F(MediaServerTabBar, EveryTappedTabBouncesItsIconOnTheClock) {
    auto emby = addServer(MediaServerType::Emby, "E", "127.0.0.1", 1);
    open(emby);
    // Finds the image view inside a tab's button, with the same offset of one as tapTab(). Gives
    // null if the button has none.
    auto icon = [&](size_t i) {
        for (auto& sub : tabs->tabBar()->subviews()[i + 1]->subviews())
            if (std::dynamic_pointer_cast<UIImageView>(sub)) return sub;
        return std::shared_ptr<UIView>();
    };
    ASSERT_TRUE(icon(0) && icon(2));
    // Tab 2 comes twice because a tap on the tab already selected must bounce as well. Ending on 0
    // gives the selection checked after the loop.
    for (size_t tapped : {2u, 2u, 0u}) {
        SCOPED_TRACE(tapped);
        tapTab(tapped);
        ASSERT_TRUE(icon(tapped)->layer().hasAnimations());
        EXPECT_FALSE(icon(1)->layer().hasAnimations());
        host->advance(0.1);
        // The presentation layer holds the value in flight, and transform.a is the horizontal
        // scale: 1.3 after 0.1 s, 0.9 after 0.2 s, and no animation left after 0.35 s. The next
        // round therefore sees only its own bounce.
        EXPECT_NEAR(icon(tapped)->layer().presentation().transform.a, 1.3, 0.01);
        host->advance(0.1);
        EXPECT_NEAR(icon(tapped)->layer().presentation().transform.a, 0.9, 0.01);
        host->advance(0.15);
        EXPECT_FALSE(icon(tapped)->layer().hasAnimations());
    }
    EXPECT_EQ(tabs->selectedIndex(), 0u);
}

TEST_F(MediaServerTabBar, TheTabsBarsGetTheirLookBackButNotOnTheDetailPage) {
    for (const char* identifier :
         {"MediaServerHomeNC", "MediaServerFavoriteNC", "MediaServerSearchNC", "MediaServerCombinedSearchNC"}) {
        SCOPED_TRACE(identifier);
        auto nav = std::dynamic_pointer_cast<UINavigationController>(
            UIStoryboard::named("MediaServer")->instantiateViewController(identifier));
        ASSERT_TRUE(nav);
        hostOrPhone().setRoot(nav);
        settle();
        auto bar = nav->navigationBar();
        // Gives no value when the bar has no standard appearance, so a missing look fails the
        // comparison instead of crashing.
        auto look = [&] { return bar->standardAppearance() ? bar->standardAppearance()->backgroundColor : std::nullopt; };
        EXPECT_EQ(look(), UIColor::named("NaviBgColor"));
        // A clear background is planted so that a restored look can be told from one that was
        // never touched.
        UINavigationBarAppearance clear;
        clear.backgroundColor = UIColor::clear();
        bar->setStandardAppearance(clear);
        nav->pushViewController(std::make_shared<MediaServerItemDetailVC>(), false);
        settle();
        EXPECT_EQ(look(), UIColor::clear()) << "the detail page keeps its own bar";
        EXPECT_EQ(nav->preferredStatusBarStyle(), nav->topViewController()->preferredStatusBarStyle());
        nav->popToRootViewController(false);
        settle();
        EXPECT_EQ(look(), UIColor::named("NaviBgColor")) << "back from the detail page";
        // The pop has just put the look back, so it is spoiled again; otherwise the push of an
        // ordinary page would prove nothing.
        bar->setStandardAppearance(clear);
        nav->pushViewController(std::make_shared<UIViewController>(), false);
        settle();
        EXPECT_EQ(look(), UIColor::named("NaviBgColor"));
        EXPECT_EQ(bar->scrollEdgeAppearance()->backgroundColor, UIColor::named("NaviBgColor"));
        EXPECT_EQ(bar->standardAppearance()->titleColor, UIColor::named("TextColor"));
        EXPECT_EQ(bar->standardAppearance()->shadowColor, UIColor::separator());
        EXPECT_EQ(bar->tintColor(), *UIColor::named("TextColor"));
    }
}

} // namespace
