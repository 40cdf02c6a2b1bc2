#pragma once
// The tab bar of one open media server, presented over the main tab bar: Home, Favourites (not
// for Plex), Search and Quit. It keeps "selectedMediaServerId" naming the open server so that
// the main tab bar reopens it at the next launch, lets its child screens switch servers in
// place, asks once before the first Quit, and bounces the icon of every tapped tab.
//
// Tabs are told apart by the screen they hold; only Favourites has a fixed place (index 1) and
// Quit the item tag quitTabTag. Main queue only.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UITabBarController.h"

#include <memory>
#include <optional>
#include <vector>

class MediaServerTabBarVC : public UITabBarController, public UITabBarControllerDelegate {
public:
    static constexpr const char* className = "MediaServerTabBarVC";
    static constexpr int quitTabTag = 999;
    static constexpr int favoritesTabIndex = 1;

    // "transform.scale" through 1.0, 1.3, 0.9 and 1.0 in 0.3 s, cubic; the main tab bar's too.
    static std::shared_ptr<CAKeyframeAnimation> makeBounceAnimation();

    MediaServerTabBarVC();
    explicit MediaServerTabBarVC(const std::vector<std::shared_ptr<UIViewController>>& tabs);

    // Set by the opener before presenting; changed afterwards only through setMediaServer.
    std::optional<MediaServer> mediaServer;
    const std::shared_ptr<CAKeyframeAnimation> bounceAnimation;

    // Nothing for the server already open. Otherwise the Favourites tab goes or comes back as
    // the kind needs, every tab gets the server, Home reloads and is selected.
    void setMediaServer(const MediaServer& server);
    // Forgets the open server and dismisses the tab bar, animated.
    void quit();

    void loadView() override;
    void viewDidLoad() override;
    bool tabBarControllerShouldSelect(UITabBarController&, UIViewController&) override;
    void tabBarControllerDidSelect(UITabBarController&, UIViewController&) override {}
    void tabBarDidSelectItem(UITabBar& bar, UITabBarItem& item) override;

private:
    // Drops Favourites for Plex, gives each screen the server and this controller, titles the tabs.
    void prepareTabs();
};

// The storyboard "MediaServer"'s scenes "MediaServerTabBarVC" and "MediaServerFavoriteNC".
void registerMediaServerTabBarScreens();
