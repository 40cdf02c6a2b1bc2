#pragma once
// The player screen's root and the app's entry point: it makes the screen's coordinator, links
// it with the shared view model both ways, and stacks the screen over black. Until the view
// model has a url only the loading view shows; then the video (KZCoreVideoView) with the
// loading view over it while the coordinator reports loading. A later url reloads the same
// layer. The layer is torn down with the view.
//
// Over the video lie the on-screen display, the gesture layer with the hardware keys (both
// out of reach while locked) and, while the coordinator shows it, the control overlay. The
// pointer over the screen shows the controls; a video or audio file dropped on the controls
// replaces the item, any other dropped file is shown as the subtitle. While the controls show,
// the cues are drawn above them.
//
// A declarative screen; the video view and the gesture layer are UI kit views embedded in it.
// Main thread.

#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Declarative/HostingView.h"

#include <functional>
#include <memory>
#include <vector>

class ConnectivityMonitor;
class KZCoreVideoView;
class KZOptions;
class MultiGestureView;
class PlayerBrightnessObserver;

class KZPlayerView : public HostingView {
public:
    // The monitor defaults to ConnectivityMonitor::shared().
    static std::shared_ptr<KZPlayerView> make(std::shared_ptr<KZPlayerViewModel> playerViewModel,
                                              std::shared_ptr<KZOptions> options,
                                              std::shared_ptr<ConnectivityMonitor> connectivityMonitor = {});
    KZPlayerView(std::shared_ptr<KZPlayerViewModel> playerViewModel, std::shared_ptr<KZOptions> options,
                 std::shared_ptr<ConnectivityMonitor> connectivityMonitor);
    ~KZPlayerView() override;

    const std::shared_ptr<KZPlayerViewModel>& viewModel() const { return playerViewModel_; }
    const std::shared_ptr<KZOptions>& options() const { return options_; }
    const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator() const {
        return playerCoordinator_;
    }
    // Present once the view model had a url.
    const std::shared_ptr<KZCoreVideoView>& videoView() const { return videoView_; }
    // The loading layer (the spinner's box), once shown.
    std::shared_ptr<UIView> loadingView();

    // A file dropped onto the controls.
    void onFileDrop(const URL& url);
    // The gesture layer, once the video shows.
    const std::shared_ptr<MultiGestureView>& gestureView() const { return gestureView_; }
    // Records the user's brightness while the screen exists (when the setting is on).
    const std::shared_ptr<PlayerBrightnessObserver>& playerBrightnessObserver() const {
        return playerBrightnessObserver_;
    }

    // Escape's first step: closes the topmost thing shown over the video (a menu, then the
    // subtitle search, the subtitle or the skip panel); false when nothing was shown.
    bool closeOverlay();
    // Closes the screen through its navigation controller, else through `dismiss`. Playback
    // itself ends when the view goes.
    void dismissScreen();
    // The environment's dismiss action, for a screen shown without a navigation controller.
    std::function<void()> dismiss;

    // When set, layers are made with this engine (the benchmark and the launcher's tests stamp
    // the frames on their way to the screen); otherwise with the layer's own.
    static inline KZPlayerLayer::EngineFactory engineFactory;

    // The screen covers the whole window: the navigation bar of its container goes.
    void didMoveToWindow() override;
    void layoutSubviews() override;

private:
    void observe();
    void liftSubtitlesOverControls();
    void show(const URL& url);
    AnyView content(ViewContext& context);
    friend struct KZPlayerViewBody;

    std::shared_ptr<KZPlayerViewModel> playerViewModel_;
    std::shared_ptr<KZOptions> options_;
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator_;
    std::shared_ptr<ConnectivityMonitor> connectivityMonitor_;
    std::shared_ptr<KZCoreVideoView> videoView_;
    std::shared_ptr<MultiGestureView> gestureView_;
    std::shared_ptr<UIView> keyView_;
    std::shared_ptr<PlayerBrightnessObserver> playerBrightnessObserver_;
    std::vector<AnyCancellable> subscriptions_;
};
