#include "KZPlayerUI/KZPlayerView.h"

#include "KZPlayerUI/ConnectivityMonitor.h"
#include "KZPlayerUI/KZCoreVideoView.h"
#include "KZPlayerUI/LoadingProgressView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIViewController.h"

// The root's body: the view owns the screen's objects, the body reads them.
struct KZPlayerViewBody {
    std::weak_ptr<KZPlayerView> owner;
    AnyView body(ViewContext& context) const {
        auto view = owner.lock();
        return view ? view->content(context) : EmptyView();
    }
};

namespace {

// The UI kit video view inside the declarative screen: made by the root when the first url
// arrives, so the bridge only places it.
struct VideoViewBridge final : UIViewRepresentable {
    std::shared_ptr<KZCoreVideoView> videoView;
    std::shared_ptr<UIView> makeUIView(Context&) const override { return videoView; }
    void updateUIView(UIView&, Context&) const override {}
};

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
      connectivityMonitor_(std::move(connectivityMonitor)) {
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
    bool hasURL = context.read(playerViewModel_->url).has_value();
    AnyView loading =
        AnyView(LoadingProgressView{playerCoordinator_}).id("loading").accessibilityIdentifier("loading");
    std::vector<AnyView> layers{Color(UIColor::black())};
    if (hasURL && videoView_) {
        auto bridge = std::make_shared<VideoViewBridge>();
        bridge->videoView = videoView_;
        layers.push_back(Representable(bridge).id("video"));
        loading = loading.opacity(playerCoordinator_->isLoading() ? 1 : 0);
    }
    layers.push_back(loading);
    return ZStack(std::move(layers)).environmentObject(connectivityMonitor_);
}

std::shared_ptr<UIView> KZPlayerView::loadingView() {
    return viewWithIdentifier("loading");
}

void KZPlayerView::show(const URL& url) {
    if (!videoView_) {
        videoView_ = KZCoreVideoView::make(playerCoordinator_, playerViewModel_, options_);
        std::weak_ptr<KZPlayerView> weak = std::static_pointer_cast<KZPlayerView>(shared_from_this());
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
    videoView_->update(url, playerViewModel_->subtitles.get());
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
