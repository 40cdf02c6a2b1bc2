/*
 * Runs the tab bar of one open server, from building its tabs to quitting. The registered scene
 * factory assembles the tabs, loadView hands the server to their root screens before any of them
 * loads, and setMediaServer later swaps the server in the same tabs. Each tap on Quit passes
 * through two callbacks, tabBarDidSelectItem and then the delegate's veto, which share one stored
 * flag; their order decides whether a tap asks or quits. The selected server's id is stored on a
 * switch and cleared on quitting.
 */
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerFavoriteVC.h"
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr const char* kSelectedServerKey = "selectedMediaServerId";
constexpr const char* kQuitAlertShownKey = "hasLoadMediaServerQuitAlert";

// Gives the root of the tab's navigation stack, whatever is pushed above it, since the root is
// what tells the tabs apart. A tab without a navigation controller, or with an empty one, gives
// null.
std::shared_ptr<UIViewController> topScreen(const std::shared_ptr<UIViewController>& tab) {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(tab);
    return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
}

// The default tag 0 keeps an ordinary tab from being taken for Quit.
void decorate(UIViewController& tab, const char* titleKey, const char* image, const char* selectedImage, int tag = 0) {
    auto item = tab.tabBarItem();
    item->title = localized(titleKey);
    item->image = UIImage::named(image);
    item->selectedImage = UIImage::named(selectedImage);
    item->tag = tag;
}

// Used both for the first set of tabs and when Favourites returns after a Plex server. Gives null
// if the storyboard is missing or its scene is of another class; callers then go on without the
// tab.
std::shared_ptr<MediaServerFavoriteNC> makeFavoritesTab() {
    auto board = UIStoryboard::named("MediaServer");
    return board ? std::dynamic_pointer_cast<MediaServerFavoriteNC>(
                       board->instantiateViewController(MediaServerFavoriteNC::className))
                 : nullptr;
}

} // namespace

std::shared_ptr<CAKeyframeAnimation> MediaServerTabBarVC::makeBounceAnimation() {
    auto anim = CAKeyframeAnimation::make("transform.scale");
    anim->values = {1.0, 1.3, 0.9, 1.0};
    anim->duration = 0.3;
    anim->calculationMode = CAKeyframeAnimation::CalculationMode::cubic;
    return anim;
}

MediaServerTabBarVC::MediaServerTabBarVC() : bounceAnimation(makeBounceAnimation()) {}

MediaServerTabBarVC::MediaServerTabBarVC(const std::vector<std::shared_ptr<UIViewController>>& tabs)
    : MediaServerTabBarVC() {
    setViewControllers(tabs);
}

void MediaServerTabBarVC::loadView() {
    // The selected tab's view loads with this controller's, so its screens get the server first.
    prepareTabs();
    UITabBarController::loadView();
}

void MediaServerTabBarVC::prepareTabs() {
    // The tab goes before the loop below, so a Plex server never reaches a Favourites screen here.
    // The size check keeps the index in range when there are fewer than two tabs.
    if (mediaServer && mediaServer->type == MediaServerType::Plex && viewControllers().size() > favoritesTabIndex)
        removeViewController(favoritesTabIndex);

    auto self = std::static_pointer_cast<MediaServerTabBarVC>(shared());
    for (const auto& tab : viewControllers()) {
        // Quit is a plain view controller with no navigation stack, so it only needs its title.
        if (!std::dynamic_pointer_cast<UINavigationController>(tab)) {
            tab->tabBarItem()->title = localized("MediaServer.Quit.Title");
            continue;
        }
        auto screen = topScreen(tab);
        if (auto home = std::dynamic_pointer_cast<MediaServerHomeVC>(screen)) {
            home->mediaServer = mediaServer;
            home->tabBarVC = self;
            tab->tabBarItem()->title = localized("MediaServer.Home.Title");
        } else if (auto favorites = std::dynamic_pointer_cast<MediaServerFavoriteVC>(screen)) {
            favorites->mediaServer = mediaServer;
            favorites->tabBarVC = self;
            tab->tabBarItem()->title = localized("MediaServer.Favorite.Title");
        } else if (auto search = std::dynamic_pointer_cast<MediaServerSearchVC>(screen)) {
            search->mediaServer = mediaServer;
            search->tabBarVC = self;
            tab->tabBarItem()->title = localized("MediaServer.Search.Title");
        }
    }
}

void MediaServerTabBarVC::viewDidLoad() {
    UITabBarController::viewDidLoad();
    // Without the delegate the veto in tabBarControllerShouldSelect would not be asked, and the
    // first tap on Quit would show no alert.
    delegate = std::dynamic_pointer_cast<UITabBarControllerDelegate>(shared());
    UITraitOverrides overrides = traitOverrides();
    // A compact width keeps the bar from the side-by-side icon and title layout of regular widths;
    // the title colour below is set for the stacked layout only.
    overrides.horizontalSizeClass = UIUserInterfaceSizeClass::compact;
    setTraitOverrides(overrides);

    UITabBarAppearance appearance;
    appearance.configureWithDefaultBackground();
    appearance.stackedLayoutAppearance.normal.titleTextAttributes.foregroundColor = UIColor::named("TabbarTintColor");
    tabBar()->setStandardAppearance(appearance);
    // The same appearance for both states, so the bar does not turn transparent when the content
    // is scrolled to its end.
    tabBar()->setScrollEdgeAppearance(appearance);
    tabBar()->refresh();
}

// Compares ids only, so a server with the same id but edited fields counts as already open and
// changes nothing. For another server the tabs are adjusted first, then the server is stored, then
// handed to the screens.
void MediaServerTabBarVC::setMediaServer(const MediaServer& server) {
    if (mediaServer && mediaServer->id == server.id) return;
    auto self = std::static_pointer_cast<MediaServerTabBarVC>(shared());
    // Taken before mediaServer is overwritten. Going from Plex to Plex, or between two other
    // kinds, leaves the tabs as they are.
    const bool wasPlex = mediaServer && mediaServer->type == MediaServerType::Plex;
    const bool isPlex = server.type == MediaServerType::Plex;
    if (!wasPlex && isPlex && viewControllers().size() > favoritesTabIndex) {
        removeViewController(favoritesTabIndex);
    } else if (wasPlex && !isPlex) {
        if (auto favorites = makeFavoritesTab()) {
            if (auto screen = std::dynamic_pointer_cast<MediaServerFavoriteVC>(topScreen(favorites))) {
                screen->mediaServer = server;
                // The loop below passes on only the server, so a newly made Favourites screen gets
                // its link to this controller here.
                screen->tabBarVC = self;
            }
            insertViewController(favorites, favoritesTabIndex);
        }
    }
    mediaServer = server;
    CXDefaults::set(std::optional<std::string>(server.id.uuidString()), kSelectedServerKey);

    for (const auto& tab : viewControllers()) {
        auto screen = topScreen(tab);
        if (auto home = std::dynamic_pointer_cast<MediaServerHomeVC>(screen)) {
            home->mediaServer = server;
            // A home whose view has not loaded yet loads for its server when it does.
            if (home->isViewLoaded()) home->reloadForCurrentServer();
        } else if (auto favorites = std::dynamic_pointer_cast<MediaServerFavoriteVC>(screen)) {
            favorites->mediaServer = server;
            // Favourites refreshes just its navigation bar here, while Home reloads as a whole.
            if (favorites->hasLoad) favorites->setupNavigationBar();
        } else if (auto search = std::dynamic_pointer_cast<MediaServerSearchVC>(screen)) {
            search->mediaServer = server;
        }
    }
    // Home is the first tab in every set the scene factory builds, and removing or inserting
    // Favourites at index 1 does not move it.
    setSelectedIndex(0);
}

void MediaServerTabBarVC::quit() {
    // An empty value clears the stored id, so the server does not count as open at the next
    // launch.
    CXDefaults::set(std::optional<std::string>(), kSelectedServerKey);
    dismiss(true);
}

// Vetoes only the first tap on Quit. On that tap the flag is still false: tabBarDidSelectItem does
// nothing about quitting, then this shows the alert, sets the flag and returns false, so the
// current tab stays. On the next tap the flag is true: tabBarDidSelectItem quits at once, and this
// returns true.
bool MediaServerTabBarVC::tabBarControllerShouldSelect(UITabBarController&, UIViewController&) {
    auto item = tabBar()->selectedItem();
    if (!item || item->tag != quitTabTag || CXDefaults::boolForKey(kQuitAlertShownKey, false)) return true;
    std::weak_ptr<MediaServerTabBarVC> weak = std::static_pointer_cast<MediaServerTabBarVC>(shared());
    CXAlert::show(localized("MediaServer.QuitAlert.Title"), localized("MediaServer.QuitAlert.Message"),
                  CXAlertType::warning, localized("MediaServer.QuitAlert.ConfirmBtn"), std::nullopt, std::nullopt, true,
                  [weak] {
                      if (auto self = weak.lock()) self->quit();
                  });
    // Set once the alert is shown, not when it is confirmed: after a cancelled alert, the next tap
    // quits without asking.
    CXDefaults::set(true, kQuitAlertShownKey);
    return false;
}

void MediaServerTabBarVC::tabBarDidSelectItem(UITabBar& bar, UITabBarItem& item) {
    // Read before the veto runs for this tap, so the first Quit only asks.
    if (item.tag == quitTabTag && CXDefaults::boolForKey(kQuitAlertShownKey, false)) quit();
    auto& items = bar.items();
    // Items are matched by address, as titles and tags need not be unique.
    auto it = std::find_if(items.begin(), items.end(), [&](auto& i) { return i.get() == &item; });
    if (it == items.end()) return;
    const size_t index = size_t(it - items.begin());
    // The bar's first subview is its background; the buttons follow in item order.
    if (index + 1 >= bar.subviews().size()) return;
    // The item at index 2 has its button at subview 3. Only the first image view in the button
    // bounces; its title stays still.
    for (auto& sub : bar.subviews()[index + 1]->subviews()) {
        if (std::dynamic_pointer_cast<UIImageView>(sub)) {
            sub->layer().add(bounceAnimation);
            return;
        }
    }
}

// Registering again has no effect. The tab bar scene looks up the other scenes when it is
// instantiated, so they have to be registered by then.
void registerMediaServerTabBarScreens() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerMediaServerFavoriteScreen();
        registerMediaServerSearchScreen();
        UIStoryboard::registerViewController("MediaServer", MediaServerHomeNC::className, [] {
            return std::make_shared<MediaServerHomeNC>(MediaServerHomeVC::make());
        });
        UIStoryboard::registerViewController("MediaServer", MediaServerFavoriteNC::className, [] {
            auto nav = std::make_shared<MediaServerFavoriteNC>(std::make_shared<MediaServerFavoriteVC>());
            decorate(*nav, "MediaServer.Favorite.Title", "ic_tabbar_ms_favorite_unselected",
                     "ic_tabbar_ms_favorite_selected");
            return nav;
        });
        UIStoryboard::registerViewController("MediaServer", MediaServerTabBarVC::className, [] {
            auto board = UIStoryboard::named("MediaServer");
            auto home = std::dynamic_pointer_cast<UINavigationController>(
                board->instantiateViewController(MediaServerHomeNC::className));
            decorate(*home, "MediaServer.Home.Title", "ic_tabbar_home_unselected", "ic_tabbar_home_selected");
            auto search = std::dynamic_pointer_cast<UINavigationController>(
                board->instantiateViewController(MediaServerSearchNC::className));
            decorate(*search, "MediaServer.Search.Title", "ic_tabbar_ms_search_unselected",
                     "ic_tabbar_ms_search_selected");
            // Its view is not meant to be seen: the tag on its item is what makes a tap quit.
            auto quitTab = std::make_shared<UIViewController>();
            decorate(*quitTab, "MediaServer.Quit.Title", "ic_tabbar_ms_quit", "ic_tabbar_ms_quit",
                     MediaServerTabBarVC::quitTabTag);
            std::vector<std::shared_ptr<UIViewController>> tabs{home};
            // Pushed right after Home so that it lands at favoritesTabIndex, where the Plex
            // handling removes it and puts it back.
            if (auto favorites = makeFavoritesTab()) tabs.push_back(favorites);
            tabs.push_back(search);
            tabs.push_back(quitTab);
            auto vc = std::make_shared<MediaServerTabBarVC>(tabs);
            vc->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
            return vc;
        });
    });
}
