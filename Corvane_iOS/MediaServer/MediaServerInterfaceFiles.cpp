/*
 * Registers the views and screens of the media server UI by name, so that nibs and storyboard
 * scenes are built in code. MediaServerNC::make runs the registration before it asks the
 * "MediaServer" storyboard for its root screen, since the lookup depends on it. The chooser's view
 * tree is handed over as a function and is not built during registration.
 */
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/MediaServer/MediaServerListVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaServerAddVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Corvane_iOS/MediaServer/PlexServerListVC.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

namespace {

// The chooser: a bar with Cancel and Done over the table of the account's servers.
std::vector<std::shared_ptr<UIView>> plexServerListVCNib() {
    auto root = UIView::make({0, 0, 375, 667});
    root->setBackgroundColor(UIColor::systemBackground());
    auto bar = std::make_shared<UINavigationBar>(CGRect{0, 0, 375, UINavigationBar::barHeight});
    bar->accessibilityIdentifier = "plexservers.navibar";
    bar->backButton()->setHidden(true);
    bar->titleLabel()->setText(localized("MediaServer.Plex.ChooseServers"));
    auto cancel = UIButton::make(UIButton::ButtonType::system);
    cancel->accessibilityIdentifier = "plexservers.cancel";
    cancel->setTitle(localized("Alert.Action.Cancel"));
    cancel->setFrame({8, 0, 80, UINavigationBar::barHeight});
    cancel->autoresizingMask = UIViewAutoresizing::flexibleTopMargin;
    auto done = UIButton::make(UIButton::ButtonType::system);
    done->accessibilityIdentifier = "plexservers.done";
    done->setTitle(localized("Home.EditCorvane.Done"));
    done->titleLabel()->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    // The frame is laid out for a bar 375 wide: x is 375 - 88 = 287 and the button ends at 367,
    // leaving the same 8 points at the right that Cancel has at the left. The flexible left margin
    // keeps that gap when the bar widens; the flexible top margin keeps the button at the bottom
    // when it grows taller.
    done->setFrame({375 - 88, 0, 80, UINavigationBar::barHeight});
    done->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleTopMargin;
    bar->addSubview(cancel);
    bar->addSubview(done);
    auto table = std::make_shared<UITableView>();
    table->accessibilityIdentifier = "serverListTableView";
    root->addSubview(table);
    // Added after the table so that the bar lies in front where the two overlap.
    root->addSubview(bar);
    return {root};
}

} // namespace

std::shared_ptr<MediaServerNC> MediaServerNC::make() {
    registerMediaServerInterfaceFiles();
    auto board = UIStoryboard::named("MediaServer");
    auto root = board ? board->instantiateViewController("MediaServerListVC") : nullptr;
    // If the board or the scene isn't found, the list is made directly, so the controller still
    // gets a root.
    return std::make_shared<MediaServerNC>(root ? root : MediaServerListVC::make());
}

void MediaServerNC::viewDidLoad() {
    UINavigationController::viewDidLoad();
    applyMediaServerBarLook(*navigationBar());
}

void registerMediaServerInterfaceFiles() {
    static std::once_flag once;
    // Repeated calls do nothing, and a concurrent first call waits until the registrations are
    // complete. Nothing called in here may call this function again: re-entering call_once on the
    // same flag deadlocks.
    std::call_once(once, [] {
        registerMediaServerCellNibs();
        UINib::registerNib(PlexServerListVC::className, plexServerListVCNib);
        UIStoryboard::registerViewController("MediaServer", "MediaServerListVC", [] { return MediaServerListVC::make(); });
        UIStoryboard::registerViewController("MediaServer", MediaServerAddVC::className,
                                             [] { return MediaServerAddVC::make(); });
        // This scene comes wrapped in its own navigation controller, unlike the two above.
        UIStoryboard::registerViewController("MediaServer", "MediaServerCombinedSearchNC", [] {
            return std::make_shared<MediaServerCombinedSearchNC>(std::make_shared<MediaServerCombinedSearchVC>());
        });
        registerMediaServerTabBarScreens();
        registerMediaServerSmallViewNibs();
        registerMediaServerHomeScreens();
    });
}
