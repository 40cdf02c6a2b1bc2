/*
 * Starts playback on the classic or the core engine and closes a running player before another one
 * opens. Each entry reads the engine setting: the classic way presents a fresh screen and hands it
 * the request once it is visible, while the core way continues on the global queue. Media-server
 * and library items put their core screen up first unless forNavigate is set; URLs and display
 * items pass that flag to their resolver. The launcher holds the presenting screen, options and
 * view model weakly, so the queued closures must own whatever has to outlive the call. Closing a
 * player stops its engine first, then dismisses the screen, and only then continues.
 */
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayStartSteps.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cstdio>

// The object is never deleted, which is why closures all over this class may capture `this` raw
// and run later on another queue.
PlayLauncher& PlayLauncher::shared() {
    // Lives for the process and stays registered for network changes.
    static PlayLauncher* launcher = new PlayLauncher();
    return *launcher;
}

// Runs inside the initialisation of the static in shared(), so nothing called from here may call
// shared() again: re-entering a static's initialisation is undefined in C++.
PlayLauncher::PlayLauncher() {
    // handleNetworkChanged calls this function without testing it, so it is set before the
    // observer below is registered.
    networkStatus = [] { return NetworkInfoDetector::shared().storedStatusType(); };
    // Every options object is made by this launcher for its screen, so it is set before any is.
    CXOptions::currentPlayViewModel = [this] { return playViewModel.lock(); };
    CXLogger::info("[PlayLauncher] init");
    setupSubtitleFonts();
    // Never removed: the launcher lives as long as the process.
    NotificationCenter::defaultCenter()->addObserver(kNotificationNetworkChanged, nullptr, nullptr,
                                                     [this](const Notification&) { handleNetworkChanged(); });
}

bool PlayLauncher::usesCoreEngine() {
    bool byDefault = RunEnvCurrent() == RunEnv::testFlight;
    return CXDefaults::boolForKey("use2_0Core", byDefault);
}

// ---- Entries -------------------------------------------------------------------------------

void PlayLauncher::startPlayURL(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                                URLPlayRequest request) {
    // The hook comes before the engine check, so a recorded start reaches neither engine.
    if (auto hook = urlStartHook) return hook(from, request);
    std::weak_ptr<UIViewController> weakFrom = from;
    if (!usesCoreEngine()) {
        // The request is moved into the closure, and the return below keeps the core path from
        // using the emptied one.
        presentClassic(weakFrom, [request = std::move(request)](VideoPlayerVC& screen) {
            screen.playFileObject(request);
        });
        return;
    }
    std::printf(">>> startPlayURL\n");
    // The closure is mutable so that the request can be moved on to the resolver; a const capture
    // would be copied instead.
    DispatchQueue::global()->async([this, weakFrom, forNavigate, request = std::move(request)]() mutable {
        launchURLOnCore(weakFrom, forNavigate, std::move(request));
    });
}

void PlayLauncher::startPlayMediaServerItem(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                                            const MediaServerItem& item,
                                            const std::optional<MediaServerMediaSource>& mediaSource,
                                            std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider,
                                            std::shared_ptr<PlexServerFileProvider> plexServerFileProvider,
                                            std::vector<MediaServerItem> itemList) {
    if (auto hook = mediaServerStartHook) {
        hook({from, forNavigate, item, mediaSource, std::move(mediaServerFileProvider),
              std::move(plexServerFileProvider), std::move(itemList)});
        return;
    }
    std::weak_ptr<UIViewController> weakFrom = from;
    if (!usesCoreEngine()) {
        // Everything is captured by value: the closure runs after the screen has been presented,
        // when the references passed to this method may no longer be valid.
        presentClassic(weakFrom, [=](VideoPlayerVC& screen) {
            screen.playMediaServerItem(item, mediaSource, mediaServerFileProvider, plexServerFileProvider,
                                       itemList);
        });
        return;
    }
    fromVC = from;
    // The position starts at -1 and stays so when the item is not in the list. A match at the
    // third entry gives 2. Id and type must both agree, so an entry with the same id but another
    // type is passed over.
    auto index = std::make_shared<int>(-1);
    auto found = std::find_if(itemList.begin(), itemList.end(), [&](const MediaServerItem& other) {
        return other.id == item.id && other.type == item.type;
    });
    if (found != itemList.end()) *index = static_cast<int>(found - itemList.begin());
    // When navigating, the open screen and its options are reused. Otherwise new options are made,
    // and the queued closure must own them: currentCXOptions is weak, so without that capture they
    // would be destroyed at the end of this block, before the screen is presented.
    if (!forNavigate) {
        auto options = std::make_shared<CXOptions>();
        currentCXOptions = options;
        std::string title = item.originalTitle.value_or("");
        DispatchQueue::main()->async(
            [this, weakFrom, title, options] { presentCoreScreen(weakFrom, title, options); });
    }
    // Copied on the calling thread, so the background resolution works with the value at the start
    // and does not read the launcher's member from another queue.
    int lastIndex = lastMediaServerMediaSourceIndex;
    DispatchQueue::global()->async([this, weakFrom, item, mediaSource, mediaServerFileProvider, plexServerFileProvider,
                                    index, lastIndex, itemList = std::move(itemList)] {
        resolveMediaServerItem(weakFrom, item, mediaSource, mediaServerFileProvider, plexServerFileProvider, index,
                               lastIndex, itemList);
    });
}

void PlayLauncher::startPlayDisplayItem(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                                        const DisplayMediaItem& displayMediaItem,
                                        std::vector<PlaylistPlayableMediaItem> playlistMediaItems) {
    std::weak_ptr<UIViewController> weakFrom = from;
    if (!usesCoreEngine()) {
        presentClassic(weakFrom, [=](VideoPlayerVC& screen) {
            screen.playDisplayMediaItem(displayMediaItem, playlistMediaItems);
        });
        return;
    }
    std::printf("startPlayDisplayItem(from:forNavigate:displayMediaItem:playlistMediaItems:): "
                "startPlayDisplayItem\n");
    // The list moves into a shared box, so the queued closure and the resolver work on one vector
    // instead of copies.
    auto box = std::make_shared<std::vector<PlaylistPlayableMediaItem>>(std::move(playlistMediaItems));
    fromVC = from;
    // No screen is presented here, unlike for media-server and library items: forNavigate goes to
    // the resolver along with the tile.
    DispatchQueue::global()->async([this, weakFrom, forNavigate, displayMediaItem, box] {
        resolveDisplayItem(weakFrom, forNavigate, displayMediaItem, box);
    });
}

void PlayLauncher::startPlayMediaItem(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                                      const MediaItem& mediaItem,
                                      std::vector<PlaylistPlayableMediaItem> playlist,
                                      std::optional<CloudDriveMediaSource> selectedCloudMediaSource) {
    std::weak_ptr<UIViewController> weakFrom = from;
    if (!usesCoreEngine()) {
        presentClassic(weakFrom, [=](VideoPlayerVC& screen) {
            screen.playMediaItem(mediaItem, playlist, selectedCloudMediaSource);
        });
        return;
    }
    fromVC = from;
    // As for media-server items, -1 stands for "not in the playlist"; here the library id alone
    // decides the match.
    auto index = std::make_shared<int>(-1);
    auto found = std::find_if(playlist.begin(), playlist.end(), [&](const PlaylistPlayableMediaItem& entry) {
        return entry.mediaItemId == mediaItem.id;
    });
    if (found != playlist.end()) *index = static_cast<int>(found - playlist.begin());
    if (!forNavigate) {
        // The closure below keeps these options alive until the screen is presented, as the member
        // holds them only weakly. The title is empty because the item has yet to be resolved.
        auto options = std::make_shared<CXOptions>();
        currentCXOptions = options;
        DispatchQueue::main()->async([this, weakFrom, options] { presentCoreScreen(weakFrom, "", options); });
    }

    // The other versions of the same video, when the caller did not bring them.
    auto box = std::make_shared<MediaItem>(mediaItem);
    // Works on the copy in the box. The plain `mediaItem` handed to the resolver beside it stays
    // as the caller gave it.
    PlayStartSteps::findLibraryVersions(*box);
    DispatchQueue::global()->async([this, box, weakFrom, mediaItem, playlist = std::move(playlist),
                                    selectedCloudMediaSource, index]() mutable {
        resolveLibraryItem(box, weakFrom, mediaItem, std::move(playlist), selectedCloudMediaSource, index);
    });
}

bool PlayLauncher::isPlayerShowing() const {
    auto window = UIApplication::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return false;
    // The two engines are tested differently: the classic screen must itself be the top-most one,
    // while the core screen counts for as long as its navigation controller is alive, whatever
    // lies over it.
    if (std::dynamic_pointer_cast<VideoPlayerVC>(topMostViewController(root))) return true;
    auto model = playViewModel.lock();
    return model && model->wrappedNavigationController.lock() != nullptr;
}

namespace {

// The controllers presented over `root`, lowest first, through the screens the user sees (a
// navigation controller's visible one, a tab bar's selected one), as topMostViewController
// descends.
std::vector<std::shared_ptr<UIViewController>> presentedChain(const std::shared_ptr<UIViewController>& root) {
    std::vector<std::shared_ptr<UIViewController>> chain;
    auto vc = root;
    while (vc) {
        // Presented controllers are looked for first, and only they enter the chain; navigation
        // and tab controllers are just passed through. A tab bar whose selected screen presents a
        // player that shows an alert gives player, alert. The walk ends at a plain controller that
        // presents nothing, or when a container has no current child.
        if (auto presented = vc->presentedViewController()) {
            chain.push_back(presented);
            vc = presented;
        } else if (auto nav = std::dynamic_pointer_cast<UINavigationController>(vc)) {
            vc = nav->visibleViewController();
        } else if (auto tab = std::dynamic_pointer_cast<UITabBarController>(vc)) {
            vc = tab->selectedViewController();
        } else {
            break;
        }
    }
    return chain;
}

} // namespace

void PlayLauncher::closePlayerThen(std::function<void(const std::shared_ptr<UIViewController>&)> then) {
    auto window = UIApplication::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) {
        // `then` must accept null: it receives none here, and also when the window has gone by the
        // end of the dismissal.
        then(nullptr);
        return;
    }
    auto model = playViewModel.lock();
    auto coreScreen = model ? model->wrappedNavigationController.lock() : nullptr;
    // The lowest player of the presentation chain: what it presents (an alert, a panel) goes
    // with it.
    std::shared_ptr<UIViewController> player;
    for (auto& vc : presentedChain(root)) {
        // A screen already on its way out is passed over, so it is not stopped and dismissed a
        // second time.
        if (vc->isBeingDismissed()) continue;
        if (std::dynamic_pointer_cast<VideoPlayerVC>(vc) || (coreScreen && vc == coreScreen)) {
            player = vc;
            break;
        }
    }
    // Empty when no player was found, and also when the one found no longer has a presenter.
    // Either way there is nothing to dismiss, and the top-most screen is used instead.
    auto presenter = player ? player->presentingViewController() : nullptr;
    if (!presenter) {
        auto top = topMostViewController(root);
        // An alert waiting for its answer (the first run's question) or a screen on its way in
        // or out cannot show a player: one presented over the alert would go with it, and the
        // core screen needs a navigation controller. The file plays once the screen settled.
        auto asking = std::dynamic_pointer_cast<UIAlertController>(top);
        // The question says that a video waits for its answer, else nothing shows the file came.
        const std::string waits = localized("PlayLauncher.WaitsForAnswer");
        // This method runs again every 0.2 seconds while the alert is open, so the text is
        // searched for first. "Choose" gains the waiting line once; the next run finds it and
        // leaves the message alone.
        if (asking && !asking->isBeingDismissed() && asking->message.value_or("").find(waits) == std::string::npos)
            asking->setMessage(asking->message && !asking->message->empty() ? *asking->message + "\n\n" + waits
                                                                           : waits);
        if (top && (asking || top->isBeingPresented() || top->isBeingDismissed())) {
            // The retry starts from the beginning, because another player or window may have
            // appeared meanwhile. `then` moves along with it and is not called in this round.
            DispatchQueue::main()->asyncAfter(0.2, [this, then = std::move(then)]() mutable {
                closePlayerThen(std::move(then));
            });
            return;
        }
        then(top);
        return;
    }
    // The engine is stopped before the dismissal, while its screen still exists. In the other
    // branch `model` cannot be null: a player that is not a classic screen was matched through
    // coreScreen, which came from the model.
    if (auto classic = std::dynamic_pointer_cast<VideoPlayerVC>(player)) {
        auto manager = classic->playerManager();
        manager->stop(true);
        manager->stopManually = true;
    } else if (auto coordinator = model->coordinator.lock()) {
        // The layer's stop saves the progress through the options.
        if (auto layer = coordinator->playerLayer()) layer->stop();
    }
    std::weak_ptr<UIWindow> weakWindow = window;
    // The presenter's dismissal takes the player and everything above it. `then` waits for the
    // completion, since a screen still animating out cannot take a new one, and the top-most
    // screen is looked up afresh because the old one may have gone with the player.
    presenter->dismiss(true, [weakWindow, then = std::move(then)] {
        auto window = weakWindow.lock();
        auto root = window ? window->rootViewController() : nullptr;
        then(root ? topMostViewController(root) : nullptr);
    });
}

// ---- Classic engine ------------------------------------------------------------------------

void PlayLauncher::presentClassic(const std::weak_ptr<UIViewController>& from,
                                  std::function<void(VideoPlayerVC&)> play) {
    DispatchQueue::main()->async([from, play = std::move(play)] {
        VideoPlayerVC::registerInterfaceFile();
        auto storyboard = UIStoryboard::named(VideoPlayerVC::storyboardName);
        auto screen = std::dynamic_pointer_cast<VideoPlayerVC>(
            storyboard ? storyboard->instantiateViewController(VideoPlayerVC::identifier) : nullptr);
        // When the storyboard or the screen cannot be made, `play` is never called and nothing is
        // presented.
        if (!screen) return;
        // Its own close stops the engine and saves the progress: a sheet's generic close
        // (Escape) would leave it playing unseen.
        screen->isModalInPresentation = true;
        // Without a presenter nothing can be shown (every entry, not only the URL one).
        auto presenter = from.lock();
        if (!presenter) return;
        // Playback starts only in the presentation's completion, once the screen is up. The weak
        // reference keeps that closure from prolonging the life of a screen that was closed before
        // then.
        std::weak_ptr<VideoPlayerVC> weakScreen = screen;
        presenter->present(screen, true, [weakScreen, play] {
            if (auto screen = weakScreen.lock()) play(*screen);
        });
    });
}
