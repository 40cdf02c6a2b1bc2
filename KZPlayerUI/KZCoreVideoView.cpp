/*
 * Hosts the video view and reacts to what the playback layer reports. `update` stores the
 * subtitles, installs the coordinator's hooks and makes or refreshes the video view. After that
 * the hooks drive the rest: readiness sets up subtitles and title, and the end of an item leads to
 * an error alert, the next playlist item or leaving the screen.
 */
#include "KZPlayerUI/KZCoreVideoView.h"

#include "KZPlayerCore/Core/CurrentLanguage.h"
#include "KZPlayerCore/Core/DynamicInfo.h"
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"
#include "KZPlayerCore/Player/VideoOutput.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "Platform/CoreMedia/MediaEnd.h"
#include "Platform/UIKit/UIAlertController.h"

#include <cstdlib>
#include <sstream>

namespace {
constexpr const char* logFile = "KZPlayerUI/KZCoreVideoView";
}

std::shared_ptr<KZCoreVideoView>
KZCoreVideoView::make(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator,
                      std::shared_ptr<KZPlayerViewModel> viewModel, std::shared_ptr<KZOptions> options) {
    return std::make_shared<KZCoreVideoView>(std::move(coordinator), std::move(viewModel),
                                             std::move(options));
}

KZCoreVideoView::KZCoreVideoView(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator,
                                 std::shared_ptr<KZPlayerViewModel> viewModel,
                                 std::shared_ptr<KZOptions> options)
    : coordinator_(std::move(coordinator)), viewModel_(std::move(viewModel)), options_(std::move(options)) {
    setBackgroundColor(UIColor::black());
}

void KZCoreVideoView::update(const URL& url, std::vector<SubtitleParam> subtitles) {
    subtitles_ = std::move(subtitles);
    // Subtitles and hooks are in place before the bridge is used, so a state change raised while
    // the video view is being made already finds both.
    installHooks();
    PlayerLayerCoordinatorView bridge{coordinator_, url, options_};
    if (videoView_) {
        bridge.updateUIView(videoView_);
        return;
    }
    videoView_ = bridge.makeUIView();
    // With no view made, `videoView_` stays null and the next update tries again.
    if (!videoView_) return;
    videoView_->setFrame(bounds());
    videoView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    addSubview(videoView_);
}

void KZCoreVideoView::layoutSubviews() {
    UIView::layoutSubviews();
    if (videoView_) videoView_->setFrame(bounds());
}

void KZCoreVideoView::didMoveToWindow() {
    // This is also called when the view leaves its window; the check skips that case, when there
    // is no window to take traits from.
    if (window()) setSubtitleTraitCollection(traitCollection());
}

void KZCoreVideoView::traitCollectionDidChange(const UITraitCollection* previous) {
    UIView::traitCollectionDidChange(previous);
    if (window()) setSubtitleTraitCollection(traitCollection());
}

void KZCoreVideoView::dismantle() {
    PlayerLayerCoordinatorView::dismantleUIView(videoView_, coordinator_);
}

void KZCoreVideoView::installHooks() {
    // Weak: the coordinator outlives no screen, but its hooks must not keep this view alive.
    std::weak_ptr<KZCoreVideoView> weak = std::static_pointer_cast<KZCoreVideoView>(shared_from_this());
    coordinator_->onStateChanged = [weak](const std::shared_ptr<KZPlayerLayer>& layer, KZPlayerState state) {
        if (auto self = weak.lock()) self->handleStateChanged(layer, state);
    };
    // Captures nothing of this view, so it needs no weak pointer.
    coordinator_->onBufferChanged = [](int count, double consumeTime) {
        std::ostringstream line;
        line << "bufferedCount " << count << ", consumeTime " << consumeTime;
        KZLogger::info(line.str(), logFile);
    };
    coordinator_->onFinish = [weak](const std::shared_ptr<KZPlayerLayer>& layer,
                                    const std::optional<NSError>& error) {
        if (auto self = weak.lock()) self->handleFinish(layer, error);
    };
}

void KZCoreVideoView::handleStateChanged(const std::shared_ptr<KZPlayerLayer>& layer, KZPlayerState state) {
    // Every other state is ignored. The external subtitles wait for readiness because they go into
    // the subtitle manager of the layer that reports it.
    if (state != KZPlayerState::readyToPlay || !layer) return;
    auto& manager = layer->subManager();
    for (auto& param : subtitles_) {
        auto info = std::make_shared<URLSubtitleInfo>(param.url.absoluteString(),
                                                      param.name.value_or(param.url.lastPathComponent()),
                                                      param.url, param.headers, "", 0, "", "");
        manager->addSubInfo(info);
    }
    // Selection follows the loop above so that the subtitles just added are among the candidates.
    if (options_)
        manager->setSelectedSubInfo(
            options_->preferredSubtitleInfo(manager->subInfos().get(), currentLanguage()));

    // A title that is already set wins over the one in the media's metadata.
    if (!viewModel_->title.get().empty()) return;
    auto info = layer->player()->dynamicInfo();
    if (!info) return;
    auto metadata = info->metadata();
    auto title = metadata.find("title");
    if (title == metadata.end()) return;
    KZLogger::debug("title empty, update video title to [" + title->second + "] parse from metadata",
                    logFile);
    viewModel_->title.set(title->second);
}

namespace {

// No picture on screen and the clock never moved: nothing of the item was seen or heard.
bool playedNothing(const KZPlayerLayer& layer) {
    auto player = layer.player();
    if (!player) return false;
    if (auto view = player->view(); view && view->videoFrame()) return false;
    return !(player->playheadTime() > 0);
}

// The core's failure for an input that holds, or gave, nothing to play.
bool isNothingToPlay(const NSError& error) {
    return error.domain == KZErrorErrorDomain && error.code == static_cast<long>(KZErrorCode::noStream);
}

// A read of the media that failed (the core's demuxing failure), as opposed to a file it
// cannot decode.
bool isReadFailure(const NSError& error) {
    return error.domain == KZErrorErrorDomain && error.code == static_cast<long>(KZErrorCode::demuxingFailed);
}

// "The file ends at 0:10 of 0:30." for the layer's failure of an input that ran out early.
std::optional<std::string> earlyEndText(const NSError& error) {
    auto reached = error.userInfo.find(KZEarlyEndReachedKey);
    auto length = error.userInfo.find(KZEarlyEndLengthKey);
    if (reached == error.userInfo.end() || length == error.userInfo.end()) return std::nullopt;
    // Only the two placeholders are filled, in order: a translated text is never a printf format.
    std::string text = ResourceBundle::localized("The file ends at %@ of %@.");
    size_t from = 0;
    for (const auto& seconds : {reached->second, length->second}) {
        const auto at = text.find("%@", from);
        if (at == std::string::npos) break;
        const std::string shown = playTimeText(std::strtod(seconds.c_str(), nullptr));
        text.replace(at, 2, shown);
        // The search resumes behind the inserted text, so a time is never scanned for a
        // placeholder. In the English text the first one is at 17; "0:10" replaces it, `from`
        // becomes 21 and the second is found at 25.
        from = at + shown.size();
    }
    return text;
}

} // namespace

void KZCoreVideoView::handleFinish(const std::shared_ptr<KZPlayerLayer>& layer,
                                   const std::optional<NSError>& error) {
    // The model is held weakly and may be gone; each use below checks for that.
    auto model = coordinator_->playerViewModel.lock();
    const auto player = layer ? layer->player() : nullptr;
    // An item that ends having shown no picture and played no sound failed: moving on would
    // play another file in place of the one chosen, without a word.
    const bool nothingPlayed = !error && player && playedNothing(*layer);
    if (error || nothingPlayed) {
        const std::optional<URL> url = viewModel_->url.get();
        // Not every error gets a reason below, so one left from an earlier failure must not
        // linger.
        failureReason_.reset();
        // `nothingPlayed` implies that there is no error, so wherever it is false in this chain
        // `error` holds a value and can be dereferenced. The early end is tested before the read
        // failure, so an error carrying both times is explained by them, whatever its code.
        if (nothingPlayed || isNothingToPlay(*error)) {
            failureReason_ = ResourceBundle::localized("The file ends before its first picture or sound.");
        } else if (auto early = earlyEndText(*error)) {
            failureReason_ = early;
        } else if (isReadFailure(*error) && url && !url->isFileURL() && url->host()) {
            // Only the one placeholder is filled: a translated text is never a printf format.
            std::string text = ResourceBundle::localized("The server %@ cannot be reached.");
            // The port is added only when the URL names one: host "nas" with port 8080 gives
            // "nas:8080", without a port just "nas".
            std::string server = *url->host() + (url->port() ? ":" + std::to_string(*url->port()) : "");
            if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, server);
            failureReason_ = text;
        }
        // A source that broke off mid-play keeps where it got to: the error flag set below
        // makes the layer's stop record nothing, so the position is recorded now.
        const double reached = player ? player->playheadTime() : 0;
        // The flag is read before it is set below, so further failures reported while it is still
        // set do not record the position again.
        if (error && reached > 0 && layer && (!model || !model->occurErrorWhenPlayCurrentItem))
            layer->options()->playerDidFinished(reached);
        if (model) model->occurErrorWhenPlayCurrentItem = true;
        if (coordinator_->playerLayer()) coordinator_->playerLayer()->pause();
        // An error supplies its own text, with `failureReason_` as an optional explanation beside
        // it. When nothing was played there is no error, and the reason set above becomes the
        // message itself.
        errorMessage_ = error ? error->localizedDescription() : failureReason_.value_or("");
        // Raised last, so that whoever reacts to it finds the message and the reason already
        // filled in.
        showErrorAlert.set(true);
        return;
    }
    // Moving on takes a living model, the continuous play setting, more than one item and a
    // current item that is not the last. Otherwise a normal end closes the screen.
    if (model && KZDefaults::boolForKey(SettingKeysLumora::enablePlayContinuously, true) &&
        model->playlistItems.get().size() > 1 && !model->isLastPlayListItem()) {
        // The finished layer is stopped before the model switches items, so the stop still applies
        // to the old one.
        if (coordinator_->playerLayer()) coordinator_->playerLayer()->stop();
        model->playNextItem();
        return;
    }
    dismissScreen();
}

// Walks up the chain of presented controllers from the navigation controller and returns the first
// alert, or null if there is none or the navigation controller is gone.
std::shared_ptr<UIAlertController> KZCoreVideoView::errorAlert() const {
    auto nav = viewModel_->wrappedNavigationController.lock();
    std::shared_ptr<UIViewController> top = nav;
    while (top) {
        if (auto alert = std::dynamic_pointer_cast<UIAlertController>(top)) return alert;
        top = top->presentedViewController();
    }
    return nullptr;
}

void KZCoreVideoView::dismissScreen() {
    if (auto nav = viewModel_->wrappedNavigationController.lock()) {
        // The presenter is asked first, which takes down the navigation controller with anything
        // shown on top of it. Without a navigation controller the `dismiss` callback, if set, has
        // to close the screen.
        if (auto presenter = nav->presentingViewController())
            presenter->dismiss(true);
        else
            nav->dismiss(true);
        return;
    }
    if (dismiss) dismiss();
}
