#include "KZPlayerUI/KZPlayerView.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Core/URLHelpers.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerUI/ConnectivityMonitor.h"
#include "KZPlayerUI/FileDropModifier.h"
#include "KZPlayerUI/KZCoreVideoView.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KeyResponder.h"
#include "KZPlayerUI/LoadingProgressView.h"
#include "KZPlayerUI/MultiGestureView.h"
#include "KZPlayerUI/OSDView.h"
#include "KZPlayerUI/PlayerBrightnessObserver.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/SubtitleSearchView.h"
#include "KZPlayerUI/VideoControllerView.h"
#include "Platform/Declarative/Alert.h"
#include "Platform/Declarative/Gestures.h"
#include "Platform/Declarative/Sheet.h"
#include "Platform/Declarative/SystemChrome.h"
#include "Platform/Declarative/Views.h"
#include "Platform/MediaPlayer/MPVolumeView.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIViewController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

// The root's body: the view owns the screen's objects, the body reads them.
struct KZPlayerViewBody {
    std::weak_ptr<KZPlayerView> owner;
    AnyView body(ViewContext& context) const {
        auto view = owner.lock();
        return view ? view->content(context) : EmptyView();
    }
};

namespace {

std::string failureMessage(const URL& url) {
    if (!url.isFileURL()) return ResourceBundle::localized("Failed to load file, pelase check network");
    // Only the one placeholder is filled: a translated text is never a printf format.
    std::string text = ResourceBundle::localized("Failed to load file %@");
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, url.lastPathComponent());
    return text;
}

// The UI kit video view inside the declarative screen: made by the root when the first url
// arrives, so the bridge only places it.
struct VideoViewBridge final : UIViewRepresentable {
    std::shared_ptr<UIView> videoView;
    std::shared_ptr<UIView> makeUIView(Context&) const override { return videoView; }
    void updateUIView(UIView&, Context&) const override {}
};

using CoordinatorPtr = std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>;

// Up and down move the system volume by a tenth; nothing without the volume view.
void nudgeVolume(const CoordinatorPtr& coordinator, float step) {
    if (!coordinator->mpVolumeView) return;
    coordinator->mpVolumeView->setVolume(std::clamp(coordinator->mpVolumeView->volume() + step, 0.0f, 1.0f));
}

// The five key handlers: space plays or pauses; a run of arrows shows its jump as it grows
// and performs it once at the end; up and down change the volume.
KeyResponder keyHandlers(const CoordinatorPtr& coordinator) {
    std::weak_ptr<PlayerLayerCoordinatorView::Coordinator> weak = coordinator;
    KeyResponder keys;
    keys.onPressSpace = [weak] {
        if (auto c = weak.lock()) c->togglePlayPause(true);
    };
    keys.onArrowDelta = [weak](int delta) {
        auto c = weak.lock();
        if (!c) return;
        c->setMaskShow(false, true);
        if (const auto& layer = c->playerLayer()) layer->pause();
        // Both directions jump by the forward interval.
        int64_t seconds = std::abs(int64_t(delta)) * KZDefaults::defaultJumpInterval();
        c->showOSD(OSDMessage{delta >= 1 ? OSDMessageType::swipeProgressForward : OSDMessageType::swipeProgressRewind,
                              std::to_string(seconds)},
                   true);
    };
    keys.onArrowEnd = [weak](int delta) {
        // A jump past the range of an int is held at its end.
        int64_t seconds = int64_t(delta) * KZDefaults::defaultJumpInterval();
        seconds = std::clamp<int64_t>(seconds, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (auto c = weak.lock()) c->skip(int(seconds));
    };
    keys.onArrowUp = [weak] {
        if (auto c = weak.lock()) nudgeVolume(c, 0.1f);
    };
    keys.onArrowDown = [weak] {
        if (auto c = weak.lock()) nudgeVolume(c, -0.1f);
    };
    return keys;
}

} // namespace

std::shared_ptr<KZPlayerView> KZPlayerView::make(std::shared_ptr<KZPlayerViewModel> playerViewModel,
                                                 std::shared_ptr<KZOptions> options,
                                                 std::shared_ptr<ConnectivityMonitor> connectivityMonitor) {
    if (!connectivityMonitor) connectivityMonitor = ConnectivityMonitor::shared();
    auto view = std::make_shared<KZPlayerView>(std::move(playerViewModel), std::move(options),
                                               std::move(connectivityMonitor));
    view->setRootView(AnyView(KZPlayerViewBody{view}));
    view->observe();
    return view;
}

KZPlayerView::KZPlayerView(std::shared_ptr<KZPlayerViewModel> playerViewModel,
                           std::shared_ptr<KZOptions> options,
                           std::shared_ptr<ConnectivityMonitor> connectivityMonitor)
    : HostingView(EmptyView()), playerViewModel_(std::move(playerViewModel)), options_(std::move(options)),
      playerCoordinator_(std::make_shared<PlayerLayerCoordinatorView::Coordinator>()),
      connectivityMonitor_(std::move(connectivityMonitor)),
      playerBrightnessObserver_(std::make_shared<PlayerBrightnessObserver>()) {
    playerCoordinator_->playerViewModel = playerViewModel_;
    playerViewModel_->coordinator = playerCoordinator_;
    playerCoordinator_->options = options_;
    playerCoordinator_->engineFactory = engineFactory;
    setBackgroundColor(UIColor::black());
}

KZPlayerView::~KZPlayerView() {
    subscriptions_.clear();
    if (videoView_) videoView_->dismantle();
}

void KZPlayerView::observe() {
    std::weak_ptr<KZPlayerView> weak = std::static_pointer_cast<KZPlayerView>(shared_from_this());
    // The url is handed over as it is assigned (subscribers hear it before it is stored).
    subscriptions_.push_back(playerViewModel_->url.sink([weak](const std::optional<URL>& url) {
        auto self = weak.lock();
        if (self && url) self->show(*url);
    }));
}

AnyView KZPlayerView::content(ViewContext& context) {
    // Loading follows the state and the playback state, not the time.
    context.read(playerCoordinator_->state);
    context.read(playerCoordinator_->playbackState);
    const std::optional<URL> url = context.read(playerViewModel_->url);
    bool hasURL = url.has_value();
    AnyView loading =
        AnyView(LoadingProgressView{playerCoordinator_}).id("loading").accessibilityIdentifier("loading");
    std::vector<AnyView> layers{Color(UIColor::black())};
    if (hasURL && videoView_) {
        auto bridge = std::make_shared<VideoViewBridge>();
        bridge->videoView = videoView_;
        // A failed item: the playback alert, whose "OK" closes the screen. The error's own
        // words are not shown: the message is the same for every failure of an address, and
        // names the file for a local one (the network has no part in it). A reason the screen
        // knows (nothing to play, the server gone) follows it.
        context.read(videoView_->showErrorAlert);
        std::string message = failureMessage(*url);
        if (const auto& reason = videoView_->failureReason()) message += "\n" + *reason;
        std::weak_ptr<KZCoreVideoView> video = videoView_;
        AlertButton ok{ResourceBundle::localized("OK"), AlertButton::Role::standard, [video] {
                           if (auto view = video.lock()) view->dismissScreen();
                       }};
        layers.push_back(alert(Representable(bridge), ResourceBundle::localized("Playback Error"),
                               Binding<bool>::to(videoView_->showErrorAlert), {ok}, message)
                             .id("video"));
        loading = loading.opacity(playerCoordinator_->isLoading() ? 1 : 0);
    }
    layers.push_back(loading);
    if (hasURL && videoView_) {
        bool locked = context.read(playerCoordinator_->isLocked);
        bool osdShown = context.read(playerCoordinator_->isOsdShow);
        bool maskShown = context.read(playerCoordinator_->isMaskShow());
        auto focusableView = context.state(std::optional<FocusableView>());
        // The on-screen display: shown and hidden by the coordinator, eased in and out.
        layers.push_back(AnyView(OSDView{playerCoordinator_})
                             .opacity(osdShown ? 1 : 0)
                             .animation(0.25, UIViewAnimationOptions::curveEaseInOut, osdShown)
                             .allowsHitTesting(false)
                             .id("osdLayer"));
        // Gestures and keys, out of reach while locked.
        auto keyBridge = std::make_shared<VideoViewBridge>();
        keyBridge->videoView = keyView_;
        double side = deviceTypeOf(context.environment()) == UIUserInterfaceIdiom::pad ? 40 : 12;
        layers.push_back(ZStack({MultiGestureView::bridge(gestureView_), Representable(keyBridge).allowsHitTesting(false)})
                             .allowsHitTesting(!locked)
                             .focused(focusableView.binding(), FocusableView{FocusableView::Kind::gesture})
                             .padding(UIEdgeInsets{40, side, 40, side})
                             .id("gestureLayer"));
        if (maskShown) {
            std::vector<AnyView> overlay;
            if (!locked) overlay.push_back(Color(UIColor(0, 0, 0, 0.2)).allowsHitTesting(false));
            std::weak_ptr<KZPlayerView> weak = std::static_pointer_cast<KZPlayerView>(shared_from_this());
            overlay.push_back(VideoControllerView(playerCoordinator_, playerViewModel_, focusableView.binding(),
                                                  "KZPlayerView", [weak] {
                                                      if (auto self = weak.lock()) self->dismissScreen();
                                                  }));
            // Files dropped on the controls open as the item or as its subtitle.
            layers.push_back(onFileDropped(ZStack(std::move(overlay)),
                                           [weak](const URL& url) {
                                               if (auto self = weak.lock()) self->onFileDrop(url);
                                           })
                                 .id("controlOverlay"));
        }
        std::optional<FocusableView> focused = focusableView.get();
        // The online subtitle search, made afresh each time it opens.
        context.read(playerCoordinator_->isSearchOnlineSubtitle);
        auto coordinator = playerCoordinator_;
        auto model = playerViewModel_;
        SheetOptions searchOptions;
        searchOptions.detents = {PresentationDetent::medium, PresentationDetent::large};
        searchOptions.prefersDarkColorScheme = true;
        // The pointer moving over the screen shows the controls and keeps them up while it moves
        // (once they hid on their timer, a click on a control would only bring them back), and
        // leaving hides them. A menu of the controls covers the screen, so the pointer going onto
        // it leaves too: the controls stay, as hiding them would take the open menu's commands.
        AnyView playing = onContinuousHover(::statusBarHidden(ZStack(std::move(layers))), [coordinator](bool active) {
            if (!active) {
                if (!coordinator->isPopupMenuShow) coordinator->setIsMaskShow(false);
            } else if (!coordinator->isMaskShow().get()) coordinator->setIsMaskShow(true);
            else coordinator->restartMaskAutoHide();
        });
        AnyView screen = sheet(
            playing, Binding<bool>::to(playerCoordinator_->isSearchOnlineSubtitle),
            [coordinator, model] {
                return AnyView(SubtitleSearchView::make(coordinator, model, model->searchText.get()))
                    .font(UIFont::systemFont(13));
            },
            searchOptions);
        return screen.environmentObject(connectivityMonitor_)
            .onChange(focused, [focused] {
                std::printf("new focusableView: %s\n",
                            focused ? std::to_string(int(focused->kind)).c_str() : "nil");
            });
    }
    return ZStack(std::move(layers)).environmentObject(connectivityMonitor_);
}

std::shared_ptr<UIView> KZPlayerView::loadingView() {
    return viewWithIdentifier("loading");
}

void KZPlayerView::show(const URL& url) {
    std::weak_ptr<KZPlayerView> weak = std::static_pointer_cast<KZPlayerView>(shared_from_this());
    if (!videoView_) {
        videoView_ = KZCoreVideoView::make(playerCoordinator_, playerViewModel_, options_);
        videoView_->dismiss = [weak] {
            if (auto self = weak.lock()) self->dismissScreen();
        };
        // While locked the overlay is out of reach: a tap on the video brings the locked layout.
        videoView_->addGestureRecognizer(
            std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
                auto self = weak.lock();
                if (self && self->playerCoordinator_->isLocked.get()) self->playerCoordinator_->toggleMask();
            }));
    }
    if (!gestureView_) {
        gestureView_ = MultiGestureView::make(LongPressDragState::inactive(), false, SwipeGestureType::unknown,
                                              playerCoordinator_);
        auto keys = keyHandlers(playerCoordinator_).makeUIView();
        keys->onCloseOverlay = [weak] {
            auto self = weak.lock();
            return self && self->closeOverlay();
        };
        keys->onEscape = [weak] {
            if (auto self = weak.lock()) self->dismissScreen();
        };
        keyView_ = keys;
    }
    videoView_->update(url, playerViewModel_->subtitles.get());
}

void KZPlayerView::onFileDrop(const URL& url) {
    if (isAudio(url) || isMovie(url)) {
        playerViewModel_->url.set(url);
        playerViewModel_->title.set(url.lastPathComponent());
        KZLogger::info("Open URL: " + url.absoluteString() + " as media", "KZPlayerUI/KZPlayerView", "onFileDrop(_:)",
                       309);
        return;
    }
    KZLogger::info("Open URL: " + url.absoluteString() + " as subtitle", "KZPlayerUI/KZPlayerView", "onFileDrop(_:)",
                   311);
    auto info = std::make_shared<URLSubtitleInfo>(url);
    if (const auto& layer = playerCoordinator_->playerLayer()) layer->subManager()->setSelectedSubInfo(info);
}

bool KZPlayerView::closeOverlay() {
    if (auto menu = UIMenuView::current()) {
        menu->accessibilityPerformEscape();
        return true;
    }
    auto& c = *playerCoordinator_;
    for (Published<bool>* panel : {&c.isSearchOnlineSubtitle, &c.showAdvancedSubtitleSettings, &c.showSkipSettings}) {
        if (!panel->get()) continue;
        panel->set(false);
        return true;
    }
    return false;
}

void KZPlayerView::dismissScreen() {
    if (auto nav = playerViewModel_->wrappedNavigationController.lock()) {
        // From the presenter, so that whatever the screen itself presents goes too.
        if (auto presenter = nav->presentingViewController())
            presenter->dismiss(true);
        else
            nav->dismiss(true);
        return;
    }
    if (dismiss) dismiss();
}

void KZPlayerView::didMoveToWindow() {
    HostingView::didMoveToWindow();
    if (!window()) return;
    for (UIResponder* next = nextResponder(); next; next = next->nextResponder()) {
        if (auto* controller = dynamic_cast<UIViewController*>(next)) {
            if (auto* nav = controller->navigationController()) nav->setNavigationBarHidden(true, false);
            return;
        }
    }
}

void KZPlayerView::layoutSubviews() {
    HostingView::layoutSubviews();
    liftSubtitlesOverControls();
}

// The core draws its cues at the bottom of the video, where the control bar (and the skip
// buttons over it, or the unlock panel) sits while the controls show: the cues' area ends
// above them then, and reaches the bottom again once they hide.
void KZPlayerView::liftSubtitlesOverControls() {
    const auto& layer = playerCoordinator_->playerLayer();
    auto overlay = layer ? layer->subtitleViewController()->view() : nullptr;
    UIView* host = overlay ? overlay->superview() : nullptr;
    if (!host) return;
    CGRect area = host->bounds();
    double bottom = area.maxY();
    if (playerCoordinator_->isMaskShow().get())
        for (const char* id : {"controlBar", "skipIntroButton", "skipEndButton", "unlockPanel"}) {
            auto controls = viewWithIdentifier(id);
            if (controls && controls->window() && !controls->isHidden())
                bottom = std::min(bottom, controls->convert(controls->bounds(), host).minY());
        }
    area.size.height = std::max(0.0, bottom - area.minY());
    if (!(overlay->frame() == area)) overlay->setFrame(area);
}
