/*
 * Turns one media item into the settings the player core runs with, and carries playback results
 * back to the local library, to an Emby or Plex server and to Trakt. setupOptions() reads the item
 * first; the open callback then fills in the real duration, which later calls divide by to get the
 * watched fraction. A stop goes through recordPlayProgress(), which picks server or library, while
 * position updates write to the library directly. The error flag on the screen's view model gates
 * both. Server calls run on the task pool with copies of the item and clients, so they never touch
 * the options' fields.
 */
#include "Corvane_iOS/CXOptions/CXOptions.h"

#include "KZPlayerUI/KZDefaults.h"

#include "ArdoMPV/ArdoDefaults.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "KZPlayerCore/Subtitles/AssrtSubtitleDataSource.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerCore/Subtitles/OpenSubtitleDataSource.h"

#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

CXOptions::CXOptions() = default;

namespace {
// Asks the launcher's slot afresh on each call. The slot is tested first because calling an empty
// std::function throws; callers must still handle a null model.
std::shared_ptr<KZPlayerViewModel> playViewModel() {
    return CXOptions::currentPlayViewModel ? CXOptions::currentPlayViewModel() : nullptr;
}

bool breaksLines(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Adds "name: value" unless the value would split the header text; the value is never logged,
// it may be a credential.
void addLine(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
    if (breaksLines(value)) {
        CXLogger::warning("[CXOptions] left out the request header " + name +
                          ": its value holds a line break");
        return;
    }
    lines.push_back(name + ": " + value);
}

// The shortest decimal text that reads back as the same number.
std::string shortest(double value) {
    // to_chars writes no terminating zero, so the string is built from the range up to end. 1.5
    // gives "1.5", where the to_string fallback would give "1.500000".
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

constexpr double kPlayedFraction = 0.95;

// Plex timeline calls take whole milliseconds while the rest of this code works in seconds:
// 12.3459 becomes 12345.
int64_t milliseconds(double seconds) {
    return static_cast<int64_t>(seconds * 1000.0); // toward zero
}

// Called before the matching server request is sent, so listeners see the new fraction without
// waiting for a reply. The notification therefore doesn't show that the server accepted it. It is
// posted from a task-pool thread.
void postServerProgress(double progress, const std::string& itemId) {
    NotificationCenter::defaultCenter()->post("kNotificationMediaServerProgressChanged", nullptr,
                                              {{"progress", progress}, {"mediaServerItemId", itemId}});
}

} // namespace

namespace {

// Each backslash-comma back to a comma; other escapes are part of the value and stay.
std::string unescapedListValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash and the character after it are consumed as a pair, so the second one can't
        // start another escape. "a\,b" becomes "a,b", while "a\\,b" keeps both backslashes and its
        // comma. A lone backslash at the very end has no partner and is copied as it is.
        if (value[i] == '\\' && i + 1 < value.size()) {
            if (value[i + 1] != ',') out += value[i];
            out += value[++i];
            continue;
        }
        out += value[i];
    }
    return out;
}

} // namespace

// The first matching source wins and the others are skipped, so the order of the tests matters: an
// item with a basic token gets only its Authorization line, even when it also comes from a media
// server. An item matching no case yields an empty list, which setupOptions() takes as "no
// headers".
std::vector<std::string> CXOptions::requestHeaderLines(const PlayableMediaItem& item) {
    std::vector<std::string> lines;
    if (item.isBaiduStream) {
        addLine(lines, "User-Agent", item.baiduDriveUserAgentHeader);
    } else if (item.basicAccessToken) {
        addLine(lines, "Authorization", "Basic " + *item.basicAccessToken);
    } else if (item.bearerAccessToken) {
        addLine(lines, "Authorization", "Bearer " + *item.bearerAccessToken);
    } else if (item.isFromMediaServer) {
        addLine(lines, "User-Agent", "Lumora/" + SharedUtils::appVersion());
        if (item.embyAccessToken && !item.embyAccessToken->empty())
            addLine(lines, "X-Emby-Token", *item.embyAccessToken);
        // embyAPIHeader is written for the classic player's comma-separated list; this engine
        // sends one header per line, so it gets the plain value back.
        if (item.embyAPIHeader && !item.embyAPIHeader->empty())
            addLine(lines, "X-Emby-Authorization", unescapedListValue(*item.embyAPIHeader));
    } else if (item.isFrom115) {
        addLine(lines, "User-Agent", "Lumora/" + SharedUtils::appVersion());
    }
    return lines;
}

void CXOptions::setupOptions() {
    if (!playableMediaItem) {
        assert(false && "[CXOptions] not exist playableMediaItem");
        CXLogger::error("[CXOptions] not exist playableMediaItem");
        return;
    }
    // Works on a copy, so the fields read below all belong to the same item.
    PlayableMediaItem item = *playableMediaItem;
    // The service credentials are settings of the installation, never part of the source.
    auto assrt = std::make_shared<AssrtSubtitleDataSource>(AssrtSubtitleDataSource::defaultAPIToken());
    auto openSubtitles = std::make_shared<OpenSubtitleDataSource>(OpenSubtitleDataSource::defaultAPIKey());

    auto lines = requestHeaderLines(item);

    hardwareDecoding = ArdoDefaults::getDefaultsBool("enableHardwareAccelerationMPV", true);
    customSkipForwardInterval = static_cast<double>(CXDefaults::integer("DefaultJumpInterval", 10));
    customSkipBackwardInterval = static_cast<double>(CXDefaults::integer("DefaultRewindJumpInterval", 10));

    // Through the launcher's slot, so that neither the options nor a closed screen is kept alive.
    overrideRemoteCommandNextTrackAction = std::function<void()>([] {
        // The model is looked up when the command arrives, not when the options are set up, so the
        // command acts on the screen that is up at that moment, or does nothing without one.
        if (auto model = playViewModel()) model->playNextItem();
    });
    overrideRemoteCommandPreviousTrackAction = std::function<void()>([] {
        if (auto model = playViewModel()) model->playPreviousItem();
    });

    // Resuming needs the user setting, a known positive duration and a fraction strictly between 0
    // and 1. A progress of 0.25 in a 7200 second item starts at 1800; a finished item, stored as
    // 1, starts from the beginning. The value is assigned even when it is 0, since these options
    // are reused and would otherwise keep the previous item's start.
    double start = 0;
    if (CXDefaults::boolForKey("enableResumeLastPlaybackPostion", true) && item.duration &&
        item.progress > 0 && item.progress < 1 && *item.duration > 0)
        start = item.progress * *item.duration;
    startAtTime = start;

    KZOptions::classSettings().autoHidePlaybackControlSeconds.set(
        static_cast<double>(CXDefaults::integer("defaultAutoHideInterval", 5)));
    autoRotate = false;

    avFmtCtxOptions.modify([&](OptionDictionary& options) {
        if (lines.empty()) {
            // The options object serves several items in turn, so headers left by the previous
            // one, credentials included, must be removed when this item needs none.
            options.erase("headers");
        } else {
            // Every line ends in CR LF, the last one too, because the headers travel as one block
            // of text.
            std::string text;
            for (auto& line : lines)
                text += line + "\r\n";
            options["headers"] = text;
        }
        options["fileName"] = item.fileName;
    });

    externalSubtitleDataSource = std::vector<std::shared_ptr<SubtitleDataSource>>{assrt, openSubtitles};
    subtitleScale = KZDefaults::subtitleScale();
    subtitleVerticalOffset = KZDefaults::subtitlePosition();
}

// ---- Playback callbacks ----------------------------------------------------------------------

void CXOptions::playerDidOpenedItem(const std::shared_ptr<KZPlayerItem>& item) {
    // The base class handles the event before anything is added here; the two callbacks below keep
    // the same order.
    KZOptions::playerDidOpenedItem(item);
    setupNowPlayingInfo();
    // The metrics are read here, on the calling thread, and only the computed difference goes to
    // the main queue.
    auto metrics = timeMetrics.get();
    double costs = metrics.sourceReadyTime - metrics.prepareTime;
    // The item and the screen's published state belong to the main queue, not to the core's
    // open thread.
    std::weak_ptr<CXOptions> weakOptions = weak_from_this();
    DispatchQueue::main()->async([weakOptions, costs] {
        // The fallback text stays when the options are gone or the item has no source type. The
        // flags below are cleared either way, because the model is reached through the launcher's
        // slot and not through these options.
        std::string type = "unknow";
        if (auto self = weakOptions.lock(); self && self->playableMediaItem && self->playableMediaItem->fileSourceType)
            type = rawValue(*self->playableMediaItem->fileSourceType);
        CXLogger::info("[CXOptions] playerDidOpenedItem costs " + shortest(costs) + ", play item type: " + type);
        if (auto model = playViewModel()) model->isLoadingPlayItem = false;
        if (auto model = playViewModel()) model->occurErrorWhenPlayCurrentItem = false;
    });
    // Without an item there is nothing to measure or report, but the flags above are still
    // cleared.
    if (!item) return;
    std::weak_ptr<CXOptions> weakSelf = weak_from_this();
    // Duration and size are taken as plain values, so the queued block doesn't have to hold the
    // player item.
    double duration = item->duration();
    CGSize size = item->naturalSize();
    // The options' fields are main-thread state: the item is read and completed there, the
    // library and the server are reached from the task pool.
    DispatchQueue::main()->async([weakSelf, duration, size] {
        auto self = weakSelf.lock();
        if (!self || !self->playableMediaItem) return;
        // An unknown length reported as 0 leaves the duration the item already had. The write must
        // come before the copy on the next line, so that the library and server receive the
        // measured value.
        if (duration > 0) self->playableMediaItem->duration = duration;
        PlayableMediaItem playing = *self->playableMediaItem;
        double startAt = self->startAtTime.get();
        auto emby = self->mediaServerFileProvider;
        auto plex = self->plexServerFileProvider;
        DispatchQueue::global()->async([playing, size, startAt, emby, plex] {
            // A size of 0 by 0 means no picture was found, and the library's stored values are
            // then left alone. One nonzero side is enough to write.
            if (!(size.width == 0 && size.height == 0) && playing.mediaItemId && playing.duration)
                // The HDR flags are the library's own, carried by the item, so opening never clears them.
                LocalDBManager::shared().updatePlaybackMediaInfo(
                    *playing.mediaItemId, static_cast<int64_t>(size.width), static_cast<int64_t>(size.height),
                    *playing.duration, playing.isHDR, playing.isDolbyVision);
            if (playing.isFromMediaServer && playing.mediaServerMediaSourceId &&
                !playing.mediaServerMediaSourceId->empty() && playing.mediaServerItemId &&
                playing.mediaServerPlaySessionId) {
                CXLogger::info("[CXOptions] Update media server progress when playing: " + shortest(startAt));
                if (emby)
                    emby->reportPlaybackStart(*playing.mediaServerItemId, *playing.mediaServerMediaSourceId,
                                              *playing.mediaServerPlaySessionId, startAt,
                                              [](std::optional<NSError> error) {
                                                  if (error)
                                                      CXLogger::error(
                                                          "[CXOptions] Update media server progress with error: " +
                                                          error->localizedDescription());
                                              });
            }
            // Tested on its own, not as an alternative to the report above. The true argument
            // marks playback as running; recordPlayProgress() passes false at the stop.
            if (plex && playing.mediaServerItemId && playing.duration) {
                CXLogger::info("[CXOptions] Update media server progress plex when playing: " + shortest(startAt));
                plex->reportTimeline(*playing.mediaServerItemId, milliseconds(startAt),
                                     milliseconds(*playing.duration), true, [](std::optional<NSError> error) {
                                         if (error)
                                             CXLogger::error(
                                                 "[CXOptions] Update media server progress plex with error: " +
                                                 error->localizedDescription());
                                     });
            }
        });
    });
}

void CXOptions::playerDidFinished(double at) {
    KZOptions::playerDidFinished(at);
    auto model = playViewModel();
    // With no screen there is no error flag to consult, and the progress is recorded.
    if (model && model->occurErrorWhenPlayCurrentItem) {
        CXLogger::info("playerDidFinished ignore record time with error");
        return;
    }
    recordPlayProgress(at);
}

void CXOptions::playerDidReachPosition(double at) {
    KZOptions::playerDidReachPosition(at);
    auto model = playViewModel();
    if (model && model->occurErrorWhenPlayCurrentItem) return;
    // The negated comparisons also reject NaN, which a plain "<= 0" test would let through. 600
    // seconds of 2400 is stored as 0.25, and 0.97 stays 0.97 here, since rounding up to 1 is left
    // to the stop.
    if (!playableMediaItem || playableMediaItem->isFromMediaServer || !playableMediaItem->mediaItemId ||
        !playableMediaItem->duration || !(*playableMediaItem->duration > 0) || !(at > 0))
        return;
    LocalDBManager::shared().updateMediaItemsPlayingProgress({*playableMediaItem->mediaItemId},
                                                             at / *playableMediaItem->duration);
}

void CXOptions::recordPlayProgress(double time) {
    if (!playableMediaItem || !playableMediaItem->duration) return;
    PlayableMediaItem item = *playableMediaItem;
    double duration = *item.duration;
    // An item of unknown length would count as fully watched at any stop.
    if (!(duration > 0)) return;
    // A NaN time keeps the fraction the item already carried, and a zero or negative one gives 0.
    // In a 7200 second item, 3600 gives 0.5 and 6900 gives about 0.958, which passes the played
    // limit.
    double progress = std::isnan(time) ? item.progress : (time > 0 ? time / duration : 0.0);

    if (item.isFromMediaServer) {
        auto embyClient = mediaServerFileProvider;
        auto plexClient = plexServerFileProvider;
        DispatchQueue::global()->async([embyClient, plexClient, item, progress, time, duration] {
            // The empty fallback is never sent, because both branches below require the id to be
            // present.
            const std::string itemId = item.mediaServerItemId.value_or("");
            if (embyClient && item.mediaServerMediaSourceId && !item.mediaServerMediaSourceId->empty() &&
                item.mediaServerItemId && item.mediaServerPlaySessionId) {
                auto emby = embyClient;
                std::string sourceId = *item.mediaServerMediaSourceId;
                std::string session = *item.mediaServerPlaySessionId;
                // A fraction of 0 matches neither this case nor the next, so a stop at the very
                // start sends nothing to the server.
                if (progress > 0 && progress <= kPlayedFraction) {
                    postServerProgress(progress, itemId);
                    CXLogger::info("Update media server progress by save last position: " + shortest(time));
                    // The stop report is sent from this call's completion, so it follows the
                    // progress report. The completion ignores the error, so the stop goes out even
                    // when the progress report failed.
                    emby->reportPlaybackProgress(
                        itemId, sourceId, session, false, time, duration,
                        [emby, itemId, sourceId, session, time](std::optional<NSError>) {
                            CXLogger::debug("Media Server Progress Stop Start: " + shortest(time) +
                                            ", itemId:" + itemId + ", mediaSource: " + sourceId +
                                            ", playSessionId: " + session);
                            emby->reportPlaybackStopped(itemId, sourceId, session, time,
                                                        [](std::optional<NSError> error) {
                                                            // The resume list is announced as changed only after
                                                            // the server has accepted the stop, so that a
                                                            // listener reloading it can find the new position.
                                                            if (error) return;
                                                            CXLogger::debug(
                                                                "[CXOptions] Media Server Progress Stop Succeed");
                                                            NotificationCenter::defaultCenter()->post(
                                                                "kNotificationMediaServerResumeItemChanged");
                                                        });
                        });
                } else if (progress > kPlayedFraction) {
                    postServerProgress(1.0, itemId);
                    // The played mark goes first and the stop follows from its completion,
                    // whatever the result, with position 0 in place of the real stop time.
                    emby->markPlayed(itemId, [emby, itemId, sourceId, session](std::optional<NSError>) {
                        emby->reportPlaybackStopped(itemId, sourceId, session, 0, {});
                    });
                }
            } else if (plexClient && item.mediaServerItemId) {
                auto plex = plexClient;
                if (progress > 0 && progress <= kPlayedFraction) {
                    postServerProgress(progress, itemId);
                    CXLogger::info("[CXOptions] Update media server progress plex: " + shortest(time));
                    plex->reportTimeline(itemId, milliseconds(time), milliseconds(duration), false, {});
                } else if (progress > kPlayedFraction) {
                    postServerProgress(1.0, itemId);
                    plex->scrobble(itemId, {});
                }
            }
        });
        return;
    }

    if (!item.mediaItemId) return;
    // Rounding to exactly 1 is what makes the equality test for Trakt below reliable.
    if (progress > kPlayedFraction) progress = 1;
    LocalDBManager::shared().updateMediaItemsProgress({*item.mediaItemId}, progress);
    if (progress == 1 && item.mediaType && item.tmdbID)
        SharedUtils::syncTraktWatchedStatus(true, *item.mediaType, {*item.tmdbID});
    // A stop at 0 is still written to the library above, but is not announced as recent play.
    if (progress > 0) NotificationCenter::defaultCenter()->post("kRecentlyPlayedUpdated");
}
