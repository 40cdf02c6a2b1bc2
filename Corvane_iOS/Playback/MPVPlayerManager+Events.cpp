// The controller's reactions to the engine's events: the file-loaded sequence, continuous play
// when the engine goes idle, load failure, end of file, pause, seeking, size and colour changes.
//
// The engine reports on its own queue; every reaction that reads or writes the controller's
// state runs on the main queue, in the engine's order, so that the state has one owner.

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/Playback/DisplayHelper.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Playback/PlayerCapture.h"
#include "Corvane_iOS/Playback/PlayerPip.h"
#include "Corvane_iOS/Playback/PlayerScreenFlags.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/UIKit/UIApplication.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Whole milliseconds for a report; a time that is not a number or out of range sends 0.
int64_t wholeMilliseconds(double seconds) {
    const double ms = seconds * 1000;
    if (!std::isfinite(ms) || ms >= 9.2e18 || ms <= -9.2e18) return 0;
    return static_cast<int64_t>(ms);
}

// Fills the placeholders of a translated text in order: a translated text is never a printf
// format.
std::string filled(std::string text, const std::vector<std::string>& values) {
    size_t from = 0;
    for (const auto& value : values) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// "The server host:port cannot be reached.", none for an address without a host.
std::optional<std::string> unreachableServerText(const URL& url) {
    std::string server = url.host().value_or("");
    if (server.empty()) return std::nullopt;
    if (auto port = url.port()) server += ":" + std::to_string(*port);
    return filled(localized("Player.Playback.Failed.ServerUnreachable"), {server});
}

std::string logNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Thumbnails of played items are made one at a time, away from the engine's events: a slow
// server must not hold the move to the next item.
const std::shared_ptr<DispatchQueue>& thumbnailQueue() {
    static const auto queue = DispatchQueue::make("com.lumora.classic.thumbnails");
    return queue;
}

} // namespace

void MPVPlayerManager::onMain(std::function<void(MPVPlayerManager&)> work) {
    std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
    DispatchQueue::main()->async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// ---- Engine events ----------------------------------------------------------------------------

void MPVPlayerManager::mpvPlaybackDidBecomeIdle() {
    onMain([](MPVPlayerManager& self) { self.handleIdle(); });
}

void MPVPlayerManager::mpvFileDidLoad() {
    onMain([](MPVPlayerManager& self) { self.handleFileLoaded(); });
}

void MPVPlayerManager::mpvFileDidFail(FileFailure failure) {
    onMain([failure](MPVPlayerManager& self) {
        isVideoPlaying = false;
        self.isVideoLoadFailed = true;
        self.playbackFailureReason = self.failureReason(failure);
        if (auto screen = self.videoDelegate.lock()) screen->playbackDidFail();
    });
}

std::optional<std::string> MPVPlayerManager::failureReason(FileFailure failure) const {
    switch (failure) {
    case FileFailure::nothingPlayed:
        return localized("Player.Playback.Failed.NothingPlayed");
    case FileFailure::noSoundOutput:
        return localized("Player.Playback.Failed.NoSoundOutput");
    case FileFailure::sourceUnreachable:
        // A relayed item's engine sees only the relay: the origin that failed is the relay's to name.
        if (auto server = relayFailedServer())
            return filled(localized("Player.Playback.Failed.ServerUnreachable"), {*server});
        if (!currentPlayableMediaItem) return std::nullopt;
        return unreachableServerText(currentPlayableMediaItem->url);
    case FileFailure::unknown:
        break;
    }
    return std::nullopt;
}

void MPVPlayerManager::mpvPauseDidChange(bool paused) {
    onMain([paused](MPVPlayerManager& self) { self.handlePauseChange(paused); });
}

void MPVPlayerManager::mpvSpeedDidChange(double speed) {
    onMain([speed](MPVPlayerManager& self) {
        if (auto screen = self.videoDelegate.lock()) screen->playbackSpeedDidChange(speed);
    });
}

void MPVPlayerManager::mpvChapterDidChange(int64_t) {
    onMain([](MPVPlayerManager& self) { self.updatePlayTime(self.mpvManager->getDouble("time-pos")); });
}

void MPVPlayerManager::mpvDidStartSeeking() {
    onMain([](MPVPlayerManager& self) { self.handleSeekStart(); });
}

void MPVPlayerManager::mpvPlaybackDidRestart() {
    onMain([](MPVPlayerManager& self) {
        if (auto screen = self.videoDelegate.lock()) screen->hideLoadingOnMain();
        // The time ticks run only while playing: a seek while paused shows its place here.
        self.updatePlayTime(self.mpvManager->getDouble("time-pos"));
        // Where a seek landed is kept at once.
        self.savePlayPosition();
    });
}

void MPVPlayerManager::mpvFileDidStart(const std::optional<std::string>&) {
    onMain([](MPVPlayerManager& self) {
        self.currentDoviProfile.reset();
        self.playbackFailureReason.reset();
        self.lastPlayedPosition.reset();
        self.lastPositionSave_ = 0;
        self.pendingResumeAt_.reset();
        if (auto screen = self.videoDelegate.lock()) screen->fileDidStart();
    });
}

void MPVPlayerManager::mpvFileDidEnd(FileEndReason reason) {
    if (reason != FileEndReason::eof && reason != FileEndReason::error) return;
    // libmpv ends a file "normally" also when its input ran out early (a cut file, a server
    // that went away): whether it got to the file's end is judged by the position reached,
    // read here, before the engine moves on. The save itself runs where the item lives. An
    // error end saves the progress reached, not marked finished.
    std::optional<double> position;
    if (reason == FileEndReason::eof)
        if (auto node = mpvManager->getNode(std::string(MPVProperty::timePos)))
            if (const double* seconds = node->get<double>()) position = *seconds;
    onMain([reason, position](MPVPlayerManager& self) {
        if (reason == FileEndReason::eof)
            if (auto early = self.earlyEndOfInput(position)) return self.failEarlyEnd(*early);
        self.savePlayProgress(reason == FileEndReason::eof, false);
        // Later saves of this item (the next item's load) must not read the ticks' position.
        self.lastPlayedPosition.reset();
    });
}

std::optional<EarlyEnd> MPVPlayerManager::earlyEndOfInput(std::optional<double> enginePosition) const {
    if (!currentPlayableMediaItem) return std::nullopt;
    const double reached = std::max(enginePosition.value_or(0), lastPlayedPosition.value_or(0));
    const URL& url = currentPlayableMediaItem->url;
    // Only a local file can be asked whether all its bytes are there; a stream's length is
    // what its header said.
    const MediaBytes bytes = url.isFileURL() ? mediaBytesOfFile(url.path()) : MediaBytes::unknown;
    return earlyEnd(reached, currentDuration, bytes);
}

void MPVPlayerManager::failEarlyEnd(const EarlyEnd& end) {
    CXLogger::error("[MPVPlayerManager] the input ended at " + logNumber(end.reached) + " s of " +
                    logNumber(end.length) + " s: the play failed");
    if (end.reached > lastPlayedPosition.value_or(0)) lastPlayedPosition = end.reached;
    savePlayProgress(false, false);
    lastPlayedPosition.reset();
    isVideoPlaying = false;
    // Holds the next item back at the idle state that follows, and keeps the screen open.
    isVideoLoadFailed = true;
    playbackFailureReason =
        filled(localized("Player.Playback.Failed.EndsEarly"), {playTimeText(end.reached), playTimeText(end.length)});
    const std::optional<URL> url =
        currentPlayableMediaItem ? std::optional<URL>(currentPlayableMediaItem->url) : std::nullopt;
    if (auto server = relayFailedServer())
        playbackFailureReason = filled(localized("Player.Playback.Failed.ServerUnreachable"), {*server});
    if (!url || url->isFileURL() || !url->host() || relay_) {
        if (auto screen = videoDelegate.lock()) screen->playbackDidFail();
        return;
    }
    // A stream that broke off names its server when the server has gone: asked off the main
    // thread (up to two seconds), then told on it, unless another item has been loaded since.
    std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
    const uint64_t generation = loadGeneration_;
    DispatchQueue::global()->async([weak, address = *url, generation] {
        const bool gone = MPVManager::serverTakesNoConnection(address.absoluteString());
        DispatchQueue::main()->async([weak, address, generation, gone] {
            auto self = weak.lock();
            if (!self || self->loadGeneration_ != generation) return;
            if (gone)
                if (auto text = unreachableServerText(address)) self->playbackFailureReason = text;
            if (auto screen = self->videoDelegate.lock()) screen->playbackDidFail();
        });
    });
}

void MPVPlayerManager::mpvVideoDidReconfigure() {
    onMain([](MPVPlayerManager& self) { self.updateVideoDisplaySize(); });
}

void MPVPlayerManager::mpvPlaybackSettingsDidChange() {
    onMain([](MPVPlayerManager& self) {
        if (auto receiver = self.playbackSettingDelegate.lock()) receiver->playbackSettingsDidChange();
    });
}

void MPVPlayerManager::mpvVideoPrimariesDidChange() {
    onMain([](MPVPlayerManager& self) { self.handleVideoPrimariesChange(); });
}

void MPVPlayerManager::mpvDolbyVisionDetected(const std::string& profile, const std::string&) {
    onMain([profile](MPVPlayerManager& self) { self.currentDoviProfile = profile; });
}

void MPVPlayerManager::mpvScreenshotDidFinish(int status) {
    onMain([status](MPVPlayerManager& self) {
        if (self.capture) self.capture->handleScreenshotFinished(status);
    });
}

// ---- Reactions ---------------------------------------------------------------------------------

void MPVPlayerManager::handleFileLoaded() {
    auto self = shared_from_this();
    // The helper reconfigured decoding and reloaded the file: its own load event follows.
    if (DisplayHelper::shared().configLavc(self)) return;
    resume(false);
    pendingResetAspectRatio = true;
    isVideoLoaded = true;
    isVideoStopped = false;
    isVideoLoadFailed = false;
    isPlayingBeforeActive = true;
    isLoadingNextMediaItem = false;

    double speed = 1.0;
    if (CXDefaults::boolForKey("enableRememberPlaybackSpeed", true)) {
        speed = CXDefaults::doubleForKey("playbackSpeed", 0);
        if (speed == 0) speed = 1.0;
    }
    setPlaybackSpeed(speed, true);

    auto video = videoTrackInfo();
    PlayerPip::shared().currentTimescale = video && video->fps > 0 ? video->fps : 24.0f;
    if (syncPlayTimeTimer) syncPlayTimeTimer->invalidate();
    if (syncMediaServerPlayTimeTimer) syncMediaServerPlayTimeTimer->invalidate();
    CXUtils::keepScreenAwake();
    mpvManager->isLoadingMedia = false;

    loadAudioTrack();
    loadSubtitles();
    isVideoPlaying = true;
    registerRemoteCommands();
    updateIntroTime();
    if (auto screen = videoDelegate.lock()) screen->videoDidLoad();

    if (!currentPlayableMediaItem) return;
    auto& item = *currentPlayableMediaItem;
    // The stored position is a share of the length known when it was saved.
    const double storedDuration = item.duration.value_or(0);
    const double fileDuration = mpvManager->getDouble("duration");
    // A library file's own length wins over the stored one when they differ by more than an
    // engine's rounding: a file replaced under the same name would otherwise keep the first
    // length (the bar past its end). A media server's stream may be cut or transcoded, so its
    // item keeps the server's length.
    const bool storedIsStale = storedDuration <= 0 ||
                               (!item.isFromMediaServer && std::abs(fileDuration - storedDuration) > 1.0);
    if (fileDuration > 0 && storedIsStale) {
        currentDuration = fileDuration;
        item.duration = fileDuration;
    } else {
        currentDuration = storedDuration;
    }
    updateEndCreditTime();

    const int64_t width = mpvManager->getInt("width");
    const int64_t height = mpvManager->getInt("height");
    item.videoWidth = width;
    item.videoHeight = height;
    if (item.mediaItemId) {
        const UUID id = *item.mediaItemId;
        const double duration = currentDuration;
        const bool hdr = isHDRVideo(), dolbyVision = isDolbyVisionVideo();
        DispatchQueue::global()->async([id, width, height, duration, hdr, dolbyVision] {
            (void)LocalDBManager::shared().updatePlaybackMediaInfo(id, width, height, duration, hdr,
                                                                   dolbyVision);
        });
    }
    onMain([](MPVPlayerManager& player) { player.startProgressTimers(); });

    double resumeAt = 0;
    const double progressBase = storedDuration > 0 ? storedDuration : currentDuration.load();
    if (CXDefaults::boolForKey("enableResumeLastPlaybackPostion", true) && item.progress > 0 &&
        item.progress < 1 && progressBase > 0) {
        resumeAt = item.progress * progressBase;
        pendingResumeAt_ = resumeAt;
        seekTo(resumeAt, false);
    }

    if (item.isFromMediaServer && item.mediaServerMediaSourceId && !item.mediaServerMediaSourceId->empty() &&
        item.mediaServerItemId && item.mediaServerPlaySessionId) {
        CXLogger::debug("Media Server Progress Playing Start: " + logNumber(resumeAt) + ", itemId:" +
                        *item.mediaServerItemId + ", mediaSource: " + *item.mediaServerMediaSourceId +
                        ", playSessionId: " + *item.mediaServerPlaySessionId);
        CXLogger::info("Update media server progress when playing: " + logNumber(resumeAt));
        if (mediaServerFileProvider)
            mediaServerFileProvider->reportPlaybackStart(
                *item.mediaServerItemId, *item.mediaServerMediaSourceId, *item.mediaServerPlaySessionId,
                resumeAt, [](std::optional<NSError> error) {
                    CXLogger::debug("Media Server Progress Playing Succeed");
                    std::printf("%s\n", error ? error->localizedDescription().c_str() : "");
                    std::fflush(stdout);
                });
    }
    if (plexServerFileProvider && item.mediaServerItemId) {
        CXLogger::info("Update media server progress plex when playing: " + logNumber(resumeAt));
        plexServerFileProvider->reportTimeline(
            *item.mediaServerItemId, wholeMilliseconds(resumeAt), wholeMilliseconds(currentDuration), true,
            [](std::optional<NSError> error) {
                if (error) CXLogger::error("Plex timeline report failed: " + error->localizedDescription());
            });
    }
    DispatchQueue::main()->async([] { DisplayHelper::shared().updateConfig(); });
}

void MPVPlayerManager::handleIdle() {
    if (currentPlayableMediaItem) {
        const auto& item = *currentPlayableMediaItem;
        // The requesting app hears of success only for a file that played: a failed load or an
        // early end shows its alert, whose confirmation opens the failure address instead.
        if (item.openWithInfo && item.openWithInfo->onSuccess && !isVideoLoadFailed) {
            const std::string& text = *item.openWithInfo->onSuccess;
            auto url = URL::string(text);
            if (url && OpenWithParams::mayOpenCallback(text)) {
                CXLogger::info("Calling: " + url->redactedString());
                DispatchQueue::main()->async([url = *url] { UIApplication::shared().open(url); });
            } else if (url) {
                CXLogger::warning(
                    "[MPVPlayerManager] the requesting app's callback is not opened: scheme not allowed");
            }
        }
        if (item.needGetThumbnail) {
            const auto source = item.url;
            const auto key = item.path;
            const auto prefix = item.cloudDriveFileID;
            const auto basic = item.basicAccessToken;
            const auto bearer = item.bearerAccessToken;
            thumbnailQueue()->async([source, key, prefix, basic, bearer] {
                (void)FFmpegThumbnailManager::shared().generateThumbnail(source, key, prefix, -1, basic,
                                                                         bearer);
            });
        }
    }
    // A failed item stays with its alert: the next one would play in place of the one the user
    // chose, without a word.
    if (CXDefaults::boolForKey("enablePlayContinuously", true) && !isVideoStopped && !isVideoLoadFailed) {
        CXLogger::info("Player Idle, checking next playable item.");
        playNextItem();
        if (isLoadingNextMediaItem) {
            CXLogger::info("found playable item, continue play.");
            isLoadingNextMediaItem = false;
            return;
        }
    }
    CXUtils::allowScreenSleepIfIdle();
    lastPlayableMediaItem.reset();
    currentPlayableMediaItem.reset();
    currentDisplayWidth.reset();
    currentDisplayHeight.reset();
    playableMediaItemList.clear();
    playableFileObjectList.clear();
    mediaServerItemList.clear();
    isVideoPlaying = false;
    // After a failed load the screen stays with its failure alert.
    if (!isVideoLoadFailed)
        if (auto screen = videoDelegate.lock()) screen->closePlayerOnMain();
}

void MPVPlayerManager::handlePauseChange(bool paused) {
    if (auto screen = videoDelegate.lock()) screen->playbackStateDidChange(paused);
    if (answersRemoteCommands())
        MPNowPlayingInfoCenter::defaultCenter().setPlaybackState(paused ? MPNowPlayingPlaybackState::paused
                                                                        : MPNowPlayingPlaybackState::playing);
    isVideoPlaying = !paused;
    if (paused) {
        savePlayPosition();
        CXUtils::allowScreenSleepIfIdle();
    } else {
        CXUtils::keepScreenAwake();
        isPlayingBeforeActive = true;
    }
}

void MPVPlayerManager::handleSeekStart() {
    if (abLoopState() == 2) {
        const double position = mpvManager->getDouble("time-pos");
        if (position < mpvManager->getDouble("ab-loop-a") || position > mpvManager->getDouble("ab-loop-b"))
            mpvManager->command("ab-loop", {}, true);
    }
    if (auto screen = videoDelegate.lock()) screen->showLoadingOnMain();
}

void MPVPlayerManager::updateVideoDisplaySize() {
    auto& mpv = *mpvManager;
    const int64_t width = mpv.getInt("dwidth");
    const int64_t height = mpv.getInt("dheight");
    // A file's rotation is turned in the engine's filter chain (the display size is then the
    // turned one), or by libmpv's output (then the display size is the stored picture's).
    const int64_t outputRotation = mpv.getInt("video-params/rotate");
    const int64_t rotation = (outputRotation + mpv.filterRotation()) % 360;
    if (width == 0 && height == 0 && mpv.getFlag("core-idle")) return;
    const bool turned = outputRotation == 90 || outputRotation == 270;
    const int64_t displayWidth = turned ? height : width;
    const int64_t displayHeight = turned ? width : height;
    if (currentDisplayWidth == displayWidth && currentDisplayHeight == displayHeight &&
        currentVideoParamsRotation == rotation)
        return;
    currentDisplayWidth = displayWidth;
    currentDisplayHeight = displayHeight;
    currentVideoParamsRotation = rotation;
    if (currentPlayableMediaItem) {
        currentPlayableMediaItem->videoIntentedRotate = rotation;
        currentPlayableMediaItem->videoDisplayWidth = displayWidth;
        currentPlayableMediaItem->videoDisplayHeight = displayHeight;
    }
    if (!pendingResetAspectRatio) return;
    auto& pip = PlayerPip::shared();
    if (pip.isPictureInPictureActive()) {
        pip.bufferDisplayLayer->flush(true, {});
        return;
    }
    const int64_t stored = CXDefaults::integer("videoAspectRatio", 0);
    aspectRatio =
        stored >= 0 && stored <= 5 ? static_cast<VideoAspectRatio>(stored) : VideoAspectRatio::ratio_filling;
    requestVideoLayoutUpdate();
    pendingResetAspectRatio = false;
}

void MPVPlayerManager::handleVideoPrimariesChange() {
    if (currentPlayableMediaItem) {
        currentPlayableMediaItem->isHDR = isHDRVideo();
        currentPlayableMediaItem->isDolbyVision = isDolbyVisionVideo();
    }
    DispatchQueue::main()->async(
        [self = shared_from_this()] { DisplayHelper::shared().tryConfigPeak(self); });
}

bool MPVPlayerManager::isHDRVideo() const {
    auto primaries = mpvManager->getString("video-params/primaries");
    return primaries == "bt.2020" || primaries == "bt.2100";
}

bool MPVPlayerManager::isDolbyVisionVideo() const {
    if (mpvManager->getString("video-params/colormatrix") == "dolbyvision") return true;
    return currentDoviProfile == "5" || currentDoviProfile == "7" || currentDoviProfile == "8";
}

void MPVPlayerManager::didUpdateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails, const std::string&,
                                           int) {
    if (thumbnails.empty()) return;
    std::map<int64_t, FFmpegThumbnail> delivered;
    for (const auto& thumbnail : thumbnails) {
        // A time that names no whole second cannot key a peek.
        if (!thumbnail.image || !std::isfinite(thumbnail.thumbTime) ||
            std::fabs(thumbnail.thumbTime) >= 9.2e18)
            continue;
        delivered[static_cast<int64_t>(thumbnail.thumbTime)] = thumbnail;
    }
    // Peeks arrive on the extractor's queue; the dictionary belongs to the main queue.
    onMain([delivered = std::move(delivered)](MPVPlayerManager& self) {
        for (auto& [key, thumbnail] : delivered)
            self.previewThumbnails[key] = thumbnail;
        std::printf("thumbnail updated: %zu\n", self.previewThumbnails.size());
        std::fflush(stdout);
    });
}

void MPVPlayerManager::didGenerateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails,
                                             const std::string&, bool) {
    std::printf("thumbnail generated: %zu\n", thumbnails.size());
    std::fflush(stdout);
}
