/*
 * Builds the four navigation controllers of the "Main" interface and runs the tab bar over them.
 * Loading the view decorates each tab and restores the saved index; each later selection writes
 * that index back. Once the view appears, the stored media server is presented again, but only if
 * the restored or chosen tab is the media-server one. Tapping an item plays one shared bounce
 * animation on its icon.
 */
#include "Corvane_iOS/App/Launch/MainTabVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Home/HomeNC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Corvane_iOS/Settings/SettingsNC.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBarItem.h"

#include <algorithm>

// The animation is made once here and reused for every tap; the other constructor delegates to
// this one so that it is set there too.
MainTabVC::MainTabVC() : bounceAnimation_(MediaServerTabBarVC::makeBounceAnimation()) {}

MainTabVC::MainTabVC(const std::vector<std::shared_ptr<UIViewController>>& tabs) : MainTabVC() {
    setViewControllers(tabs);
}

namespace {
std::shared_ptr<UIViewController> buildMainTabVC() {
    // The tab order of the main interface file: Home, Files, Media servers, Settings (index 3).
    auto home = HomeNC::make();
    auto files = FilesNC::make();
    auto servers = MediaServerNC::make();
    auto settings = SettingsNC::make();
    // The home screen keeps its bar: its logo and menu live there.
    for (auto nav : {std::static_pointer_cast<UINavigationController>(files),
                     std::static_pointer_cast<UINavigationController>(servers),
                     std::static_pointer_cast<UINavigationController>(settings)})
        nav->setNavigationBarHidden(true, false);
    // The order of this list is what the saved tab index refers to, so reordering it would make an
    // index stored earlier open another tab.
    return std::make_shared<MainTabVC>(std::vector<std::shared_ptr<UIViewController>>{home, files, servers, settings});
}

struct Decoration {
    const char* title;
    const char* image;
    const char* selectedImage;
};

// Tabs are told apart by class and not by position, so the decoration survives a change of order.
// An empty result leaves the child's tab item as it is.
std::optional<Decoration> decorationFor(const UIViewController& vc) {
    if (dynamic_cast<const HomeNC*>(&vc)) return Decoration{"Home.Title", "ic_tabbar_home_unselected", "ic_tabbar_home_selected"};
    if (dynamic_cast<const FilesNC*>(&vc))
        return Decoration{"FileSource.Title", "ic_tabbar_files_unselected", "ic_tabbar_files_selected"};
    if (dynamic_cast<const MediaServerNC*>(&vc))
        return Decoration{"MediaServer.Title", "ic_tabbar_mediaserver_unselected", "ic_tabbar_mediaserver_selected"};
    if (dynamic_cast<const SettingsNC*>(&vc))
        return Decoration{"Settings.Title", "ic_tabbar_preferences_unselected", "ic_tabbar_preferences_selected"};
    return std::nullopt;
}
} // namespace

void MainTabVC::registerInterfaceFile() {
    UIStoryboard::registerViewController("Main", "MainTabVC", buildMainTabVC, true);
}

void MainTabVC::viewDidLoad() {
    UITabBarController::viewDidLoad();
    // The controller is its own delegate; this is what brings selections to
    // tabBarControllerDidSelect, where the index is stored.
    delegate = std::dynamic_pointer_cast<UITabBarControllerDelegate>(shared());
    // The platform's newest systems make the root compact across on every device.
    UITraitOverrides overrides = traitOverrides();
    // The current overrides are copied, changed in this one field and set again, which keeps the
    // others.
    overrides.horizontalSizeClass = UIUserInterfaceSizeClass::compact;
    setTraitOverrides(overrides);

    if (!children().empty()) {
        for (auto& child : children()) {
            auto d = decorationFor(*child);
            if (!d) continue;
            auto item = child->tabBarItem();
            item->title = localized(d->title);
            item->image = UIImage::named(d->image);
            item->selectedImage = UIImage::named(d->selectedImage);
        }
        int64_t stored = CXDefaults::integer("selectedTabIndex", 0);
        // The stored index may not fit the present tabs: with four children 0 to 3 are accepted,
        // while -1 or 4 falls through to the current selection.
        if (stored >= 0 && stored < int64_t(children().size())) setSelectedIndex(size_t(stored));
        else setSelectedIndex(selectedIndex());
    }

    UITabBarAppearance appearance;
    appearance.configureWithDefaultBackground();
    appearance.stackedLayoutAppearance.normal.titleTextAttributes.foregroundColor = UIColor::named("TabbarTintColor");
    tabBar()->setStandardAppearance(appearance);
    // The scroll-edge appearance is set too, so the bar looks the same whether or not content lies
    // beneath it.
    tabBar()->setScrollEdgeAppearance(appearance);
    tabBar()->isTranslucent = true;
    tabBar()->refresh();
}

void MainTabVC::viewDidAppear(bool animated) {
    UITabBarController::viewDidAppear(animated);
    // Each step from here needs the one before: a missing or unreadable id, a failed lookup or a
    // server that no longer exists ends the reopening without a message.
    auto stored = CXDefaults::string("selectedMediaServerId");
    if (!stored) return;
    auto id = UUID::fromString(*stored);
    if (!id) return;
    auto server = LocalDBManager::shared().fetchMediaServer(*id);
    if (!server || !*server) return;
    auto board = UIStoryboard::named("MediaServer");
    auto vc = board ? std::dynamic_pointer_cast<MediaServerTabBarVC>(board->instantiateViewController("MediaServerTabBarVC"))
                    : nullptr;
    if (!vc) return;
    // The server is assigned before the presentation, so the screen has it when its view loads.
    vc->mediaServer = *server;
    // The cast doubles as a test of the selected tab: on any other tab it gives null and nothing
    // is presented.
    auto nav = std::dynamic_pointer_cast<MediaServerNC>(selectedViewController());
    if (!nav || nav->viewControllers().empty()) return;
    nav->viewControllers().front()->present(vc, false);
}

void MainTabVC::tabBarControllerDidSelect(UITabBarController& controller, UIViewController&) {
    CXDefaults::set(int64_t(controller.selectedIndex()), "selectedTabIndex");
}

void MainTabVC::tabBarDidSelectItem(UITabBar& bar, UITabBarItem& item) {
    auto& items = bar.items();
    // The item is matched by address, since the callback hands over a reference and no index.
    auto it = std::find_if(items.begin(), items.end(), [&](auto& i) { return i.get() == &item; });
    if (it == items.end()) return;
    size_t index = size_t(it - items.begin());
    // The buttons follow one leading background view.
    if (index + 1 >= bar.subviews().size()) return;
    // Item 0 has its button at subview 1, so the item at index 3 needs at least five subviews; the
    // check above returns when the bar has fewer.
    auto& button = bar.subviews()[index + 1];
    for (auto& sub : button->subviews()) {
        // Only the first image view among the button's direct subviews bounces; a label is passed
        // over.
        if (std::dynamic_pointer_cast<UIImageView>(sub)) {
            sub->layer().add(bounceAnimation_);
            return;
        }
    }
}
