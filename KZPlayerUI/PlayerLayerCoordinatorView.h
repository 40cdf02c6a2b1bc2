#pragma once
// The player screen's hub. The coordinator owns the screen's one KZPlayerLayer and is its
// delegate; it publishes the playback state and the shared UI state that every view of the
// screen reads (and many write), and offers the commands the views call instead of touching
// the layer. A changed URL reuses the layer (set(url:options:)); a second layer is never made
// while one exists. Every command that needs the layer does nothing without one.
//
// PlayerLayerCoordinatorView is the bridge that puts the layer's video view into the screen:
// make, update (a new URL) and dismantle (teardown).
//
// Main thread only: the views, the layer's reports and the delayed hides all run there.

#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/OSDMessage.h"
#include "KZPlayerUI/TimeInfo.h"
#include "Platform/Declarative/ObservableObject.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <optional>

class KZOptions;
class KZPlayerLayer;
class KZPlayerViewModel;
class MPVolumeView;
class UIView;

struct PlayerLayerCoordinatorView {
    class Coordinator;

    std::shared_ptr<Coordinator> coordinator;
    URL url;
    std::shared_ptr<KZOptions> options;

    std::shared_ptr<Coordinator> makeCoordinator() const { return coordinator; }
    // The coordinator's layer for `url`, made on first display; returns its video view.
    std::shared_ptr<UIView> makeUIView() const;
    // Hands a URL that differs from the layer's to the same layer.
    void updateUIView(const std::shared_ptr<UIView>& view) const;
    static void dismantleUIView(const std::shared_ptr<UIView>& view,
                                const std::shared_ptr<Coordinator>& coordinator);
};

class PlayerLayerCoordinatorView::Coordinator final : public ObservableObject,
                                                      public KZPlayerLayerDelegate,
                                                      public std::enable_shared_from_this<Coordinator> {
public:
    Coordinator();
    ~Coordinator() override;

    // Replacing the layer detaches the old one (no delegate) and pauses it.
    const std::shared_ptr<KZPlayerLayer>& playerLayer() const { return playerLayer_; }
    void setPlayerLayer(std::shared_ptr<KZPlayerLayer> layer);

    std::weak_ptr<KZPlayerViewModel> playerViewModel;
    Published<bool> isLocked{false};
    bool inSwipeGesture = false;
    bool inLongPressGesture = false;
    Published<bool> showAdvancedSubtitleSettings{false};
    Published<bool> showSkipSettings{false};
    Published<KZPlayerState> state{KZPlayerState::inited};
    Published<MediaPlaybackState> playbackState{MediaPlaybackState::idle};
    float volumeTrackValue = 1.0f;
    Published<bool> isSlidingProgressTracker{false};
    Published<bool> isSearchOnlineSubtitle{false};
    Published<std::optional<OSDMessage>> osdMsg;
    Published<bool> isOsdShow{false};
    // The current media is not a file.
    Published<bool> isNtwkResource{false};
    std::shared_ptr<MPVolumeView> mpVolumeView;
    // A menu of the controls is open; the mask does not hide meanwhile.
    bool isPopupMenuShow = false;
    Published<bool> showPlaylistScrollView{false};
    const std::shared_ptr<TimeInfo> timeModel = std::make_shared<TimeInfo>();
    std::shared_ptr<KZOptions> options;
    // When set, the layer is made with this engine (the benchmark stamps the frames on their
    // way to the screen); otherwise with the layer's own.
    KZPlayerLayer::EngineFactory engineFactory;
    // The automatic skips already made for the current item.
    bool doneSkipIntro = false;
    bool doneSkippedEnd = false;

    // Hooks: every tick (current, total), the end of the item, every state change, every
    // buffering report. The core video view sets the last three.
    std::function<void(double, double)> onPlay;
    std::function<void(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>&)> onFinish;
    std::function<void(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState)> onStateChanged;
    std::function<void(int, double)> onBufferChanged;

    // Published values whose writes also reach the engine (stored first, then copied there).
    const Published<double>& subDelay() const { return subDelay_; }
    void setSubDelay(double value);
    const Published<float>& playbackVolume() const { return playbackVolume_; }
    void setPlaybackVolume(float value);
    const Published<bool>& isMuted() const { return isMuted_; }
    void setIsMuted(bool value);
    const Published<bool>& isScaleAspectFill() const { return isScaleAspectFill_; }
    void setIsScaleAspectFill(bool value);
    const Published<float>& playbackRate() const { return playbackRate_; }
    void setPlaybackRate(float value);
    // The control overlay. A changed value shows it with a fresh automatic hide, or hides it
    // with the play-list strip.
    const Published<bool>& isMaskShow() const { return isMaskShow_; }
    void setIsMaskShow(bool value);

    // Prepares the layer for `url` and returns the engine's video view.
    std::shared_ptr<UIView> makePlayerView(const URL& url, std::shared_ptr<KZOptions> options);
    // Hooks off, picture in picture off, layer stopped and released, pending hides cancelled.
    void teardown();

    void play();
    void stop();
    // A pause by the user also tells the view model where it paused.
    void pause(bool byUser);
    void togglePlayPause(bool showOSD);
    // Never lands within the last 5 s of a known total nor before 0; dropped while an item loads.
    void seek(double to);
    void skip(int seconds);
    // The awaitable forms: `done` runs once, on the main thread, when the seek ended or was
    // dropped.
    void seekAsync(double to, std::function<void()> done);
    void skipAsync(int seconds, std::function<void()> done);

    // Loading view shown: seeking, or inited, preparing or buffering.
    bool isLoading() const;
    UIViewContentMode contentMode() const;
    void setContentMode(UIViewContentMode mode);
    double brightness() const;
    void setBrightness(double value);
    // The volume view's slider, or 1 without a volume view (0 when it holds no slider).
    float systemVolume() const;

    void toggleMask();
    void setMaskShow(bool show, bool autoHide);
    void restartMaskAutoHide();
    void showOSD(std::optional<OSDMessage> message, bool autoHide);

    // The automatic and manual skips of intro and end credits.
    bool shouldSkipIntro() const;
    bool shouldSkipEndCredits() const;
    void skipIntro();
    void skipEndCredits();

    // KZPlayerLayerDelegate.
    void player(const std::shared_ptr<KZPlayerLayer>& layer, KZPlayerState state) override;
    void player(const std::shared_ptr<KZPlayerLayer>& layer, double currentTime, double playableTime,
                double totalTime) override;
    void player(const std::shared_ptr<KZPlayerLayer>& layer, const std::optional<NSError>& finish) override;
    void player(const std::shared_ptr<KZPlayerLayer>& layer,
                MediaPlaybackState changedPlaybackState) override;
    void player(const std::shared_ptr<KZPlayerLayer>& layer, int bufferedCount, double consumeTime) override;

private:
    void handleMaskAutoHide();
    void handleOSDAutoHide();
    void updateIsNtwkResource(const URL& url);
    std::optional<double> introEnd() const;
    std::optional<double> seekTarget(double to) const;
    // The completion of a seek asked of `layer`: a refusal is said on the screen, then `then` runs.
    std::function<void(bool)> seekAnswer(const std::shared_ptr<KZPlayerLayer>& layer, std::function<void(bool)> then);
    bool itemLoading() const;

    std::shared_ptr<KZPlayerLayer> playerLayer_;
    Published<double> subDelay_{0};
    Published<float> playbackVolume_{1.0f};
    Published<bool> isMuted_{false};
    Published<bool> isScaleAspectFill_{false};
    Published<float> playbackRate_{1.0f};
    Published<bool> isMaskShow_{false};
    std::optional<AnyCancellable> osdDelayHideCancellable;
    std::optional<AnyCancellable> delayHideCancellable;
};
