/*
 * Runs the per-server screen around one Home tab. setMediaServer records the server, and
 * showServer builds the tab on its first call and reuses it afterwards. A server may be set before
 * the view loads; viewDidLoad then shows it. The storyboard registration has to run before the
 * screen is asked for by name.
 */
#include "Corvane_iOS/SharedUI/StandIns/TabScreenStandIns.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/SharedUI/AppNavigationBarAppearance.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>

// Without key times the values are evenly spaced: 1.3 is reached at 0.1 s, 0.9 at 0.2 s, and the
// final 1.0 leaves the icon at its own size.
std::shared_ptr<CAKeyframeAnimation> makeTabBarBounceAnimation() {
    auto anim = CAKeyframeAnimation::make("transform.scale");
    anim->values = {1.0, 1.3, 0.9, 1.0};
    anim->duration = 0.3;
    anim->calculationMode = CAKeyframeAnimation::CalculationMode::cubic;
    return anim;
}

void MediaServerTabBarVC::setMediaServer(const MediaServer& server) {
    // Only the ids are compared, so the same server with changed details does not replace the one
    // held.
    if (mediaServer && mediaServer->id == server.id) return;
    mediaServer = server;
    CXDefaults::set(std::optional<std::string>(server.id.uuidString()), "selectedMediaServerId");
    if (isViewLoaded()) showServer();
}

void MediaServerTabBarVC::showServer() {
    // The Home tab keeps its screen across switches, so that a switch drops the old
    // server's results there and starts the new server's load at once.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(viewControllers().empty() ? nullptr : viewControllers().front());
    // The home is the root of the stack, so it is found even when other screens are pushed over
    // it.
    auto home = nav ? std::dynamic_pointer_cast<MediaServerHomeVC>(nav->viewControllers().front()) : nullptr;
    if (!home) {
        home = MediaServerHomeVC::make();
        home->mediaServer = mediaServer;
        // shared_from_this needs a shared_ptr that already owns the screen, as the registered
        // factory creates with make_shared.
        home->tabBarVC = std::static_pointer_cast<MediaServerTabBarVC>(shared_from_this());
        nav = std::make_shared<UINavigationController>(home);
        applyAppNavigationBarAppearance(*nav->navigationBar());
        setViewControllers({nav});
        return;
    }
    home->mediaServer = mediaServer;
    if (home->isViewLoaded()) home->reloadForCurrentServer();
}

void MediaServerTabBarVC::viewDidLoad() {
    UITabBarController::viewDidLoad();
    showServer();
    tabBar()->setHidden(true);
    auto quit = UIButton::make();
    quit->setTitle(localized("Alert.Action.Cancel"));
    quit->accessibilityIdentifier = "mediaserver.quit";
    const CGRect b = view()->bounds();
    // 52 is the button's height of 44 plus a gap of 8: a view 800 high puts it at 748. The
    // flexible top margin keeps that gap when the view grows, and max stops a negative position in
    // a view without height.
    quit->setFrame({8, std::max(0.0, b.height() - 52), 120, 44});
    quit->autoresizingMask = UIViewAutoresizing::flexibleTopMargin;
    // A plain pointer, because the button lives in the screen's own view: a strong reference would
    // make the screen keep itself alive.
    MediaServerTabBarVC* self = this;
    quit->addTarget([self](UIControl&) {
        CXDefaults::set(std::nullopt, "selectedMediaServerId");
        self->dismiss(true);
    }, UIControlEvents::touchUpInside);
    view()->addSubview(quit);
}

void registerMediaServerStandInScreens() {
    UIStoryboard::registerViewController("MediaServer", "MediaServerTabBarVC", [] {
        auto vc = std::make_shared<MediaServerTabBarVC>();
        vc->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        return vc;
    });
}
