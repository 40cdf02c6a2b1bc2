// Saving how far an item got: library, media server, Trakt.

#include "ArdoMPV/MPVManager.h"
#include "ArdoMPV/MPVProperty.h"
#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cmath>
#include <cstdio>

namespace {

// Whole numbers may arrive as integer nodes, so both kinds are accepted. Any other kind counts as
// unavailable.
std::optional<double> readNumber(const MPVManager& mpv, std::string_view name) {
    // A read through getDouble gives 0 for "unavailable": the node tells them apart.
    auto node = mpv.getNode(std::string(name));
    if (!node) return std::nullopt;
    if (auto d = node->get<double>()) return *d;
    if (auto i = node->get<int64_t>()) return static_cast<double>(*i);
    return std::nullopt;
}

// Six significant digits, so 12345.678 becomes "12345.7". That is enough for the log lines it
// serves.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

// Gives the share played, from 0 to 1, or nullopt when nothing should be saved. Nullopt and 0
// differ: 0 overwrites the stored progress, nullopt leaves it alone.
std::optional<double> MPVPlayerManager::progressToSave(std::optional<double> position,
                                                       std::optional<double> remaining, double duration,
                                                       bool isEnd, bool isSkipToEnd) {
    const double pos = position.value_or(0);
    const double rem = remaining.value_or(0);
    // Without a position or remaining time nothing is known, and saving 0 would erase the stored
    // place. Only isEnd gets past this; isSkipToEnd alone does not.
    if (pos == 0 && rem == 0 && !isEnd) return std::nullopt;
    // Without the remaining time the duration has to be known, even at the end. 30 s of 120 s
    // gives 0.25.
    if (!remaining) {
        if (duration <= 0) return std::nullopt;
        if (isEnd || isSkipToEnd) return 1.0;
        return pos > 0 ? std::min(pos / duration, 1.0) : 0.0;
    }
    double progress;
    if (rem > 0) {
        // Before the file-loaded handling has stored a duration, the two reads give it.
        const double length = duration > 0 ? duration : pos + rem;
        // With position 30, remaining 90 and no duration yet, the length is 120 and the result
        // 0.25. The cap covers a position beyond the stored duration.
        progress = pos > 0 ? std::min(pos / length, 1.0) : 0.0;
    } else {
        // A remaining time that was read but is not above zero means the end has been reached.
        progress = 1.0;
    }
    if (isEnd || isSkipToEnd) progress = 1.0;
    return progress;
}

// Reads the engine, turns the numbers into a share and hands it on. Server items are reported from
// a background queue, while library items are written here at once.
void MPVPlayerManager::savePlayProgress(bool isEnd, bool skipToEnd) {
    // Set before the returns below and not cleared here, so later saves count as skipped to the
    // end too.
    if (skipToEnd) isSkipToEnd = true;
    auto pos = readNumber(*mpvManager, MPVProperty::timePos);
    // A source that broke off leaves the engine without a position: the last one played is kept.
    if (!pos && !isEnd) pos = lastPlayedPosition;
    const auto rem = readNumber(*mpvManager, MPVProperty::timeRemaining);
    const double duration = currentDuration;
    if (!currentPlayableMediaItem || isVideoStopped) return;
    // The copy travels with the background block, which thus reports this item even if another one
    // has started by then.
    const PlayableMediaItem item = *currentPlayableMediaItem;
    auto progress = progressToSave(pos, rem, duration, isEnd, isSkipToEnd);
    if (!progress) return;
    double p = *progress;

    if (item.isFromMediaServer) {
        // Held weakly so that a waiting report does not keep a closed player alive; if the player
        // is gone, the report is dropped.
        std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
        const double position = pos.value_or(0);
        DispatchQueue::global()->async([weak, item, p, position, duration] {
            if (auto self = weak.lock()) self->saveMediaServerProgress(item, p, position, duration);
        });
        return;
    }
    if (!item.mediaItemId) return;
    // Anything above 0.95 counts as watched and is stored as exactly 1, which the comparison for
    // Trakt below relies on: 0.96 becomes 1, 0.95 stays.
    if (p > 0.95) p = 1;
    LocalDBManager::shared().updateMediaItemsProgress({*item.mediaItemId}, p);
    if (p == 1 && item.mediaType && item.tmdbID)
        SharedUtils::syncTraktWatchedStatus(true, *item.mediaType, {*item.tmdbID});
    if (p > 0) NotificationCenter::defaultCenter()->post("kRecentlyPlayedUpdated");
}

// Records the place during play for library items only, and only once the file has loaded. It
// writes the bare share, without the rounding up to 1 that savePlayProgress does.
void MPVPlayerManager::savePlayPosition() {
    if (!currentPlayableMediaItem || isVideoStopped || isVideoLoadFailed || !isVideoLoaded) return;
    const PlayableMediaItem& item = *currentPlayableMediaItem;
    if (item.isFromMediaServer || !item.mediaItemId) return;
    const auto pos = readNumber(*mpvManager, MPVProperty::timePos);
    const double duration = currentDuration;
    // The negated comparisons also refuse NaN, which would pass a plain "<= 0" test.
    if (!pos || !(*pos > 0) || !(duration > 0)) return;
    // Until a resume has landed, the early positions of the file must not overwrite the saved
    // place. With a target of 600 s, 597 is ignored; 598 is accepted and ends the wait.
    if (pendingResumeAt_) {
        if (*pos + 2 < *pendingResumeAt_) return;
        pendingResumeAt_.reset();
    }
    // The engine may report one landing twice: the place is written once.
    if (std::fabs(*pos - lastPositionSave_) < 0.5) return;
    lastPositionSave_ = *pos;
    // The watched mark, Trakt and the cloud are for the end or the stop of the play.
    LocalDBManager::shared().updateMediaItemsPlayingProgress({*item.mediaItemId}, *pos / duration);
}

// Called from a background queue with values taken beforehand. A share of 0 reports nothing to
// either kind of server.
void MPVPlayerManager::saveMediaServerProgress(const PlayableMediaItem& item, double p, double pos,
                                               double duration) {
    auto center = NotificationCenter::defaultCenter();
    auto progressChanged = [&](double value, const std::string& itemId) {
        center->post("kNotificationMediaServerProgressChanged", nullptr,
                     {{"progress", value}, {"mediaServerItemId", itemId}});
    };
    auto resumeChanged = [](std::optional<NSError> error) {
        if (!error) NotificationCenter::defaultCenter()->post("kNotificationMediaServerResumeItemChanged");
    };

    // The callbacks hold this shared pointer, so the provider outlives the player until its last
    // report is answered.
    auto server = mediaServerFileProvider;
    if (server && item.mediaServerMediaSourceId && !item.mediaServerMediaSourceId->empty() &&
        item.mediaServerItemId && item.mediaServerPlaySessionId) {
        const std::string itemId = *item.mediaServerItemId;
        const std::string sourceId = *item.mediaServerMediaSourceId;
        const std::string sessionId = *item.mediaServerPlaySessionId;
        if (p > 0 && p <= 0.95) {
            progressChanged(p, itemId);
            CXLogger::info("Update media server progress by save last position: " + seconds(pos));
            // The stop is sent from the answer to the progress report, so the server gets the two
            // in order. It is sent even if the progress report failed.
            server->reportPlaybackProgress(
                itemId, sourceId, sessionId, false, pos, duration, [server, itemId, sourceId, sessionId, pos](std::optional<NSError>) {
                    CXLogger::debug("Media Server Progress Stop Start: " + seconds(pos) + ", itemId:" + itemId +
                                    ", mediaSource: " + sourceId + ", playSessionId: " + sessionId);
                    server->reportPlaybackStopped(itemId, sourceId, sessionId, pos, [](std::optional<NSError> error) {
                        if (error) return;
                        CXLogger::debug("Media Server Progress Stop Succeed");
                        NotificationCenter::defaultCenter()->post("kNotificationMediaServerResumeItemChanged");
                    });
                });
        } else if (p > 0.95) {
            progressChanged(1.0, itemId);
            // Marked as played first, then stopped at position 0, again whatever the first answer
            // was.
            server->markPlayed(itemId, [server, itemId, sourceId, sessionId, resumeChanged](std::optional<NSError>) {
                server->reportPlaybackStopped(itemId, sourceId, sessionId, 0, resumeChanged);
            });
        }
        return;
    }
    auto plex = plexServerFileProvider;
    if (plex && item.mediaServerItemId) {
        const std::string key = *item.mediaServerItemId;
        if (p > 0 && p <= 0.95) {
            progressChanged(p, key);
            CXLogger::info("Update media server progress plex: " + seconds(pos));
            // The timeline takes milliseconds: 12.5 s is sent as 12500.
            plex->reportTimeline(key, static_cast<int64_t>(pos * 1000), static_cast<int64_t>(duration * 1000),
                                 false, resumeChanged);
        } else if (p > 0.95) {
            progressChanged(1.0, key);
            plex->scrobble(key, resumeChanged);
        }
    }
}
