#include "KZPlayerUI/PlayerLayerCoordinatorView.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Player/VideoOutput.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/MediaPlayer/MPVolumeView.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

namespace {

// The last seconds of an item a seek never lands in, so that it still ends normally.
constexpr double endMargin = 5.0;

// A one-shot block on the main queue after `seconds`; cancelled with the returned handle.
AnyCancellable delayedOnMain(double seconds, std::function<void()> block) {
    auto item = DispatchQueue::main()->asyncAfter(seconds, std::move(block));
    return AnyCancellable([item] { item->cancel(); });
}

std::shared_ptr<UIView> videoViewOf(const KZPlayerLayer& layer) {
    return std::dynamic_pointer_cast<UIView>(layer.player()->view());
}

} // namespace

std::shared_ptr<UIView> PlayerLayerCoordinatorView::makeUIView() const {
    return coordinator->makePlayerView(url, options);
}

void PlayerLayerCoordinatorView::updateUIView(const std::shared_ptr<UIView>&) const {
    auto& layer = coordinator->playerLayer();
    if (layer && layer->url() == url) return;
    coordinator->makePlayerView(url, options);
}

void PlayerLayerCoordinatorView::dismantleUIView(const std::shared_ptr<UIView>&,
                                                 const std::shared_ptr<Coordinator>& coordinator) {
    coordinator->teardown();
}

Coordinator::Coordinator() {
    publishes(isLocked, showAdvancedSubtitleSettings, showSkipSettings, subDelay_, state, playbackState,
              playbackVolume_, isMuted_, isSlidingProgressTracker, isScaleAspectFill_, isSearchOnlineSubtitle,
              playbackRate_, isMaskShow_, osdMsg, isOsdShow, isNtwkResource, showPlaylistScrollView);
}

Coordinator::~Coordinator() {
    // A layer that outlives the screen must not report to a coordinator that is gone.
    if (playerLayer_) playerLayer_->setDelegate({});
}

void Coordinator::setPlayerLayer(std::shared_ptr<KZPlayerLayer> layer) {
    auto previous = std::exchange(playerLayer_, std::move(layer));
    if (previous && previous != playerLayer_) {
        previous->setDelegate({});
        previous->pause();
    }
}

void Coordinator::setSubDelay(double value) {
    subDelay_.set(value);
    if (playerLayer_) playerLayer_->subManager()->subDelay = subDelay_.get();
}

void Coordinator::setPlaybackVolume(float value) {
    playbackVolume_.set(value);
    if (playerLayer_) playerLayer_->player()->setPlaybackVolume(playbackVolume_.get());
}

void Coordinator::setIsMuted(bool value) {
    isMuted_.set(value);
    if (playerLayer_) playerLayer_->player()->setIsMuted(isMuted_.get());
}

void Coordinator::setIsScaleAspectFill(bool value) {
    isScaleAspectFill_.set(value);
    if (playerLayer_)
        setContentMode(isScaleAspectFill_.get() ? UIViewContentMode::scaleAspectFill
                                                : UIViewContentMode::scaleAspectFit);
}

void Coordinator::setPlaybackRate(float value) {
    playbackRate_.set(value);
    if (playerLayer_) playerLayer_->player()->setPlaybackRate(playbackRate_.get());
}

void Coordinator::setIsMaskShow(bool value) {
    bool changed = isMaskShow_.get() != value;
    isMaskShow_.set(value);
    if (changed) setMaskShow(value, true);
    if (!isMaskShow_.get()) showPlaylistScrollView.set(false);
}

std::shared_ptr<UIView> Coordinator::makePlayerView(const URL& url, std::shared_ptr<KZOptions> layerOptions) {
    if (!playerLayer_ || !(playerLayer_->url() == url)) {
        if (playerLayer_) {
            // Detached during the change, so the reports of the old item's end do not reach
            // the screen as if the new one had ended.
            playerLayer_->setDelegate({});
            playerLayer_->set(url, std::move(layerOptions));
            playerLayer_->setDelegate(weak_from_this());
        } else {
            setPlayerLayer(
                engineFactory
                    ? KZPlayerLayer::make(url, std::move(layerOptions), weak_from_this(), engineFactory)
                    : KZPlayerLayer::make(url, std::move(layerOptions), weak_from_this()));
        }
        std::weak_ptr<Coordinator> weak = weak_from_this();
        DispatchQueue::main()->async([weak, url] {
            if (auto self = weak.lock()) self->updateIsNtwkResource(url);
        });
    }
    return videoViewOf(*playerLayer_);
}

void Coordinator::updateIsNtwkResource(const URL& url) {
    isNtwkResource.set(!url.isFileURL());
}

void Coordinator::teardown() {
    onStateChanged = nullptr;
    onPlay = nullptr;
    onFinish = nullptr;
    onBufferChanged = nullptr;
    if (playerLayer_) {
        playerLayer_->setIsPipActive(false);
        playerLayer_->stop();
    }
    setPlayerLayer(nullptr);
    if (delayHideCancellable) delayHideCancellable->cancel();
    if (osdDelayHideCancellable) osdDelayHideCancellable->cancel();
}

void Coordinator::play() {
    if (playerLayer_) playerLayer_->play();
}

void Coordinator::stop() {
    if (playerLayer_) playerLayer_->stop();
}

void Coordinator::pause(bool byUser) {
    if (playerLayer_) playerLayer_->pause();
    if (!byUser) return;
    auto model = playerViewModel.lock();
    if (!model || model->isLoadingPlayItem) return;
    model->manualPauseTime.set(playerLayer_ ? playerLayer_->player()->playheadTime() : -1.0);
}

void Coordinator::togglePlayPause(bool showOSDMessage) {
    bool pausing = playerLayer_ && playerLayer_->player()->isPlaying();
    if (pausing)
        pause(true);
    else if (playerLayer_)
        playerLayer_->play();
    if (showOSDMessage)
        showOSD(OSDMessage{pausing ? OSDMessageType::pause : OSDMessageType::play, std::nullopt}, true);
}

bool Coordinator::itemLoading() const {
    auto model = playerViewModel.lock();
    return model && model->isLoadingPlayItem;
}

std::optional<double> Coordinator::seekTarget(double to) const {
    if (itemLoading() || !std::isfinite(to)) return std::nullopt;
    double total = static_cast<double>(timeModel->total.get());
    // The end margin needs a known total; an unknown one (0) would send every seek before 0.
    if (total > 0 && to >= total - endMargin) to = total - endMargin;
    return std::max(to, 0.0);
}

void Coordinator::seek(double to) {
    auto target = seekTarget(to);
    if (!target || !playerLayer_) return;
    playerLayer_->seek(*target, true, seekAnswer(playerLayer_, [](bool) {}));
}

std::function<void(bool)> Coordinator::seekAnswer(const std::shared_ptr<KZPlayerLayer>& layer,
                                                  std::function<void(bool)> then) {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    std::weak_ptr<KZPlayerLayer> seeked = layer;
    return [weak, seeked, then = std::move(then)](bool finished) {
        auto self = weak.lock();
        auto layer = seeked.lock();
        // Refused, not superseded: a later seek keeps the engine seeking, and one asked before
        // the media is open or after its end is carried out by the layer. The play goes on from
        // where it was, as it would have from the target (a jump pauses while it is chosen).
        if (!finished && self && layer && layer == self->playerLayer_ && layer->player()->isReadyToPlay() &&
            layer->player()->playbackState() != MediaPlaybackState::seeking &&
            layer->state().get() != KZPlayerState::playFinished) {
            self->showOSD(OSDMessage{OSDMessageType::pureText, ResourceBundle::localized("Cannot seek here")},
                          true);
            layer->play();
        }
        then(finished);
    };
}

void Coordinator::skip(int seconds) {
    if (!playerLayer_ || itemLoading()) return;
    seek(playerLayer_->player()->playheadTime() + seconds);
}

void Coordinator::seekAsync(double to, std::function<void()> done) {
    auto target = seekTarget(to);
    if (!target || !playerLayer_) {
        if (done) done();
        return;
    }
    playerLayer_->seekAsync(*target, true, seekAnswer(playerLayer_, [done = std::move(done)](bool) {
        if (done) done();
    }));
}

void Coordinator::skipAsync(int seconds, std::function<void()> done) {
    if (!playerLayer_ || itemLoading()) {
        if (done) done();
        return;
    }
    seekAsync(playerLayer_->player()->playheadTime() + seconds, std::move(done));
}

bool Coordinator::isLoading() const {
    return playbackState.get() == MediaPlaybackState::seeking || ::isInProgress(state.get());
}

UIViewContentMode Coordinator::contentMode() const {
    if (!playerLayer_) return UIViewContentMode::scaleAspectFit;
    return static_cast<UIViewContentMode>(playerLayer_->player()->contentMode());
}

void Coordinator::setContentMode(UIViewContentMode mode) {
    if (playerLayer_) playerLayer_->player()->setContentMode(static_cast<int>(mode));
}

double Coordinator::brightness() const {
    return UIScreen::main()->brightness();
}

void Coordinator::setBrightness(double value) {
    UIScreen::main()->setBrightness(value);
}

float Coordinator::systemVolume() const {
    return mpVolumeView ? mpVolumeView->volume() : 1.0f;
}

void Coordinator::toggleMask() {
    if (isMaskShow_.get() && showPlaylistScrollView.get()) {
        showPlaylistScrollView.set(false);
        return;
    }
    setIsMaskShow(!isMaskShow_.get());
}

void Coordinator::setMaskShow(bool show, bool autoHide) {
    if (isMaskShow_.get() != show) setIsMaskShow(show);
    // A pending hide is left in place when the mask goes: it finds the mask hidden.
    if (!show) return;
    delayHideCancellable.reset();
    if (!autoHide) return;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    delayHideCancellable =
        delayedOnMain(KZOptions::classSettings().autoHidePlaybackControlSeconds.get(), [weak] {
            if (auto self = weak.lock()) self->handleMaskAutoHide();
        });
}

void Coordinator::restartMaskAutoHide() {
    setMaskShow(isMaskShow_.get(), true);
}

void Coordinator::handleMaskAutoHide() {
    if (isPopupMenuShow || isSlidingProgressTracker.get() || showAdvancedSubtitleSettings.get() ||
        showSkipSettings.get() || showPlaylistScrollView.get()) {
        setMaskShow(isMaskShow_.get(), true);
        return;
    }
    setIsMaskShow(false);
}

void Coordinator::showOSD(std::optional<OSDMessage> message, bool autoHide) {
    osdMsg.set(std::move(message));
    isOsdShow.set(true);
    if (!autoHide) return;
    osdDelayHideCancellable.reset();
    std::weak_ptr<Coordinator> weak = weak_from_this();
    osdDelayHideCancellable = delayedOnMain(2, [weak] {
        if (auto self = weak.lock()) self->handleOSDAutoHide();
    });
}

void Coordinator::handleOSDAutoHide() {
    if (inSwipeGesture || inLongPressGesture) {
        std::printf(">>> showOsd hidden by swipe or long press\n");
        std::fflush(stdout);
        return;
    }
    osdMsg.set(std::nullopt);
}

// Layer reports.

void Coordinator::player(const std::shared_ptr<KZPlayerLayer>& layer, KZPlayerState newState) {
    if (onStateChanged) onStateChanged(layer, newState);
    state.set(newState);
    if (newState == KZPlayerState::inited) {
        doneSkipIntro = false;
        doneSkippedEnd = false;
    }
    if (newState == KZPlayerState::readyToPlay) {
        if (KZDefaults::boolForKey(SettingKeysLumora::enableRememberPlaybackSpeed, true)) {
            double speed = KZDefaults::doubleForKey(SettingKeysLumora::playbackSpeed, 0);
            setPlaybackRate(speed == 0 ? 1.0f : static_cast<float>(speed));
        }
    } else if (newState == KZPlayerState::preparing && !isMaskShow_.get()) {
        setIsMaskShow(true);
    }
}

void Coordinator::player(const std::shared_ptr<KZPlayerLayer>&, double currentTime, double playableTime,
                         double totalTime) {
    if (onPlay) onPlay(currentTime, totalTime);
    double currentCeil = std::ceil(currentTime);
    double totalCeil = std::ceil(totalTime);
    auto fitsInt64 = [](double v) {
        return std::isfinite(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0;
    };
    if (!fitsInt64(currentCeil) || !fitsInt64(totalCeil)) return;
    auto total = std::max<int64_t>(static_cast<int64_t>(totalCeil), 0);
    auto current = std::clamp<int64_t>(static_cast<int64_t>(currentCeil), 0, total);
    if (timeModel->current.get() != static_cast<float>(current))
        timeModel->current.set(static_cast<float>(current));
    if (totalCeil <= 0)
        timeModel->total.set(timeModel->current.get());
    else if (timeModel->total.get() != static_cast<float>(total))
        timeModel->total.set(static_cast<float>(total));
    timeModel->playable.set(static_cast<float>(playableTime));

    if (!KZDefaults::boolForKey(SettingKeysLumora::enableAutoSkipIntroCreditTime, false)) return;
    if (shouldSkipIntro() && !doneSkipIntro) {
        doneSkipIntro = true;
        skipIntro();
        showOSD(OSDMessage{OSDMessageType::pureText, ResourceBundle::localized("Auto skipped intro time")},
                true);
    }
    if (shouldSkipEndCredits() && !doneSkippedEnd) {
        doneSkippedEnd = true;
        skipEndCredits();
        showOSD(OSDMessage{OSDMessageType::pureText, ResourceBundle::localized("Auto skipped end time")},
                true);
    }
}

void Coordinator::player(const std::shared_ptr<KZPlayerLayer>& layer, const std::optional<NSError>& finish) {
    if (onFinish) onFinish(layer, finish);
}

void Coordinator::player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState changedPlaybackState) {
    playbackState.set(changedPlaybackState);
}

void Coordinator::player(const std::shared_ptr<KZPlayerLayer>&, int bufferedCount, double consumeTime) {
    if (onBufferChanged) onBufferChanged(bufferedCount, consumeTime);
}

// Skips.

std::optional<double> Coordinator::introEnd() const {
    if (KZDefaults::boolForKey(SettingKeysLumora::enableCustomIntroCreditTime, false)) {
        double custom = KZDefaults::doubleForKey(SettingKeysLumora::customIntroCreditTime, 0);
        if (custom > 0) return custom;
    }
    auto model = playerViewModel.lock();
    if (model && model->mediaItemIntroTime && *model->mediaItemIntroTime > 0)
        return model->mediaItemIntroTime;
    return std::nullopt;
}

bool Coordinator::shouldSkipIntro() const {
    if (doneSkipIntro || itemLoading()) return false;
    float total = timeModel->total.get();
    float current = timeModel->current.get();
    if (!(total > 0 && current > 0)) return false;
    if (playerViewModel.expired()) return false;
    auto end = introEnd();
    return end && *end > current;
}

bool Coordinator::shouldSkipEndCredits() const {
    if (doneSkippedEnd || itemLoading()) return false;
    float total = timeModel->total.get();
    float current = timeModel->current.get();
    if (!(total > 0 && current > 0)) return false;
    if (auto model = playerViewModel.lock()) {
        auto start = model->endCreditTime(*timeModel);
        if (start && *start <= current) return true;
    }
    return current / total >= 0.9f;
}

void Coordinator::skipIntro() {
    auto end = introEnd();
    if (!playerViewModel.expired() && end) seek(*end);
}

void Coordinator::skipEndCredits() {
    auto model = playerViewModel.lock();
    auto start = model ? model->endCreditTime(*timeModel) : std::nullopt;
    bool reached = start && *start > 0;
    float total = timeModel->total.get();
    if (!reached && !(total > 0 && timeModel->current.get() / total >= 0.9f)) return;
    if (KZDefaults::boolForKey(SettingKeysLumora::enablePlayContinuously, true) && model &&
        model->playlistItems.get().size() > 1 && !model->isLastPlayListItem()) {
        stop();
        model->playNextItem();
        return;
    }
    seek(static_cast<double>(total));
}
