// Pause, resume, seeks, speed, stepping through the item lists, source switches, and the two
// progress timers with the media-server report.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/MediaRelay.h"

#include <charconv>
#include <cmath>

namespace {

// Log lines use the same text as the engine commands, so a logged target reads exactly like the
// one sent.
std::string logNumber(double value) { return MPVPlayerManager::commandNumber(value); }

// Reads the property as a node so that a missing value stays apart from a real 0. reachedFraction
// relies on that difference. Whole-number nodes are widened to double; any other node type counts
// as missing.
std::optional<double> readNumber(const MPVManager& mpv, const char* name) {
    auto node = mpv.getNode(name);
    if (!node) return std::nullopt;
    if (auto d = node->get<double>()) return *d;
    if (auto i = node->get<int64_t>()) return static_cast<double>(*i);
    return std::nullopt;
}

// The index of the current entry in a list that holds more than one, or none.
template <class List, class Match> std::optional<size_t> indexIn(const List& list, Match match) {
    // The first match wins, so with duplicates the earlier entry counts as the current one. The
    // size of the list is tested by the callers, before they use the index.
    for (size_t i = 0; i < list.size(); ++i)
        if (match(list[i])) return i;
    return std::nullopt;
}

// The ends do not wrap around. In a list of 3, index 1 gives 2 or 0, index 2 has no next and index
// 0 has no previous. The index is unsigned, so it must be tested against 0 before 1 is taken off.
template <class List> std::optional<size_t> neighbour(const List& list, std::optional<size_t> index, bool next) {
    if (!index) return std::nullopt;
    if (next) return *index + 1 < list.size() ? std::optional<size_t>(*index + 1) : std::nullopt;
    return *index > 0 ? std::optional<size_t>(*index - 1) : std::nullopt;
}

} // namespace

std::string MPVPlayerManager::commandNumber(double value) {
    char text[40];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string out(text, end);
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// The order matters. The timers go first, then the progress is saved while the engine still has
// the file open, and only then is the engine stopped. From here on isVideoStopped keeps startLoad
// from handing a file to the engine.
void MPVPlayerManager::stop(bool saveProgress) {
    if (syncPlayTimeTimer) syncPlayTimeTimer->invalidate();
    if (syncMediaServerPlayTimeTimer) syncMediaServerPlayTimeTimer->invalidate();
    if (saveProgress) savePlayProgress(false, false);
    isLoadingNextMediaItem = false;
    isVideoStopped = true;
    mpvManager->command("stop", {}, true);
    // The play has ended: the item's relay answers nothing more, its subtitle copies go.
    relay_.reset();
    subtitleCopies_.clear();
    removeRemoteCommands();
}

// With both timers ended, the report sent here is the last periodic one until resume starts them
// again. It carries the current position and the paused state.
void MPVPlayerManager::pause(bool byUser) {
    mpvManager->setFlag("pause", true);
    if (byUser) isPlayingBeforeActive = false;
    if (syncPlayTimeTimer) syncPlayTimeTimer->invalidate();
    if (syncMediaServerPlayTimeTimer) syncMediaServerPlayTimeTimer->invalidate();
    CXLogger::info("Update media server progress by pause: " + logNumber(mpvManager->getDouble("time-pos")));
    reportMediaServerProgress(std::nullopt, true);
}

// At the end of the file, clearing the pause flag alone would play nothing, so the play first goes
// back to 0. That seek is a reporting one: it also drops pendingResumeAt_ and tells the server
// about position 0.
void MPVPlayerManager::resume(bool report) {
    if (mpvManager->getFlag("eof-reached")) seekTo(0, true);
    mpvManager->setFlag("pause", false);
    startProgressTimers();
    if (report) {
        CXLogger::info("Update media server progress by resume: " + logNumber(mpvManager->getDouble("time-pos")));
        reportMediaServerProgress(std::nullopt, false);
    }
}

// True means that the caller must leave the position alone; the screen has been told by then. The
// target is an absolute position in seconds, so seekBy has to add its step to the current position
// first.
bool MPVPlayerManager::refusesSeek(double target) {
    if (mpvManager->canSeekTo(target)) return false;
    CXLogger::info("A seek to " + logNumber(target) +
                   " is refused: the stream cannot be read from there again");
    if (auto screen = videoDelegate.lock()) screen->seekWasRefused();
    return true;
}

// The refusal comes before any state changes: a refused seek keeps pendingResumeAt_ and sends no
// report.
void MPVPlayerManager::seekTo(double seconds, bool report) {
    if (refusesSeek(seconds)) return;
    // The user's seek goes elsewhere than the resume point: its landing is what to keep.
    if (report) pendingResumeAt_.reset();
    mpvManager->command("seek", {commandNumber(seconds), "absolute"}, false, [](int) {});
    if (report) {
        CXLogger::info("Update media server progress by seek: " + logNumber(seconds));
        // The target is passed along because the seek may still be under way, when time-pos would
        // give the old place.
        reportMediaServerProgress(seconds, false);
    }
}

// A step back that would pass the start becomes a seek to 0: at 4 seconds, a step of -10 gives -6.
// At 60 seconds the same step goes out as a relative seek. A step forward skips the first test
// without reading the position.
void MPVPlayerManager::seekBy(double seconds) {
    // Only a step back can pass the start. A read of the position (like a waited command) waits
    // for libmpv's core, which is busy while the last seek of a burst decodes: each step of a
    // burst would go out late by that much.
    if (seconds < 0 && mpvManager->getDouble("time-pos") + seconds < 0) {
        seekTo(0, false);
        return;
    }
    // Only a stream that can only be read on needs the target: the read waits for libmpv's core.
    if (mpvManager->isLinearStream() && refusesSeek(mpvManager->getDouble("time-pos") + seconds)) return;
    pendingResumeAt_.reset();
    const double now = Date::now().timeIntervalSince1970();
    // The first step of a burst is exact, and those that follow within 0.2 seconds use the
    // engine's cheaper default for relative seeks. Steps at 10.00, 10.15 and 10.50 go out as
    // exact, plain, exact, as the gaps are 0.15 and 0.35. The gap is measured from the step
    // before, not from the start of the burst.
    const char* flag = now - lastSeekTime < 0.2 ? "relative" : "relative+exact";
    mpvManager->asyncCommand("seek", {commandNumber(seconds), flag}, false, 0);
    lastSeekTime = now;
}

// With remember false only the engine changes, and the stored speed stays what it was.
void MPVPlayerManager::setPlaybackSpeed(double speed, bool remember) {
    if (remember) CXDefaults::set(speed, "playbackSpeed");
    mpvManager->setDouble("speed", speed);
}

// ---- Item lists -----------------------------------------------------------------------------

namespace {

// Where the current item stands in each of the three lists. An index is absent when the item has
// no key for that list or is not found in it.
struct Lists {
    std::optional<size_t> library, folder, server;
};

} // namespace

// Each list is searched by its own key: the database id, the file name or path, and the server's
// item id. Without a current item all three stay empty, so no list has a neighbour.
static Lists currentIndexes(const MPVPlayerManager& m) {
    Lists found;
    const auto& item = m.currentPlayableMediaItem;
    if (!item) return found;
    if (item->mediaItemId)
        found.library = indexIn(m.playableMediaItemList, [&](const PlaylistPlayableMediaItem& e) {
            return e.mediaItemId == *item->mediaItemId;
        });
    // Either the name or the path is enough for a match, so of two entries with the same name the
    // first one is taken. Null entries are skipped.
    found.folder = indexIn(m.playableFileObjectList, [&](const std::shared_ptr<FileObject>& f) {
        return f && (f->name() == item->fileName || f->path() == item->path);
    });
    if (item->mediaServerItemId)
        found.server = indexIn(m.mediaServerItemList,
                               [&](const MediaServerItem& e) { return e.id == *item->mediaServerItemId; });
    return found;
}

// The first list with at least two entries decides alone, in the order library, folder, server. If
// the current item is not in that list the answer is false, and the later lists are not asked.
bool MPVPlayerManager::hasAdjacentItem(bool next) const {
    auto at = currentIndexes(*this);
    if (playableMediaItemList.size() >= 2) return neighbour(playableMediaItemList, at.library, next).has_value();
    if (playableFileObjectList.size() > 1) return neighbour(playableFileObjectList, at.folder, next).has_value();
    if (mediaServerItemList.size() > 1) return neighbour(mediaServerItemList, at.server, next).has_value();
    return false;
}

// The list supplies only the id, and the record itself is fetched from the database at the time of
// the call. A failed fetch and a record that no longer exists both give none.
std::optional<MediaItem> MPVPlayerManager::adjacentMediaItem(bool next) const {
    if (playableMediaItemList.size() < 2) return std::nullopt;
    auto index = neighbour(playableMediaItemList, currentIndexes(*this).library, next);
    if (!index) return std::nullopt;
    auto item = LocalDBManager::shared().fetchMediaItem(playableMediaItemList[*index].mediaItemId, false);
    return item.ok() ? *item : std::nullopt;
}

std::shared_ptr<FileObject> MPVPlayerManager::adjacentFileObject(bool next) const {
    if (playableFileObjectList.size() < 2) return nullptr;
    auto index = neighbour(playableFileObjectList, currentIndexes(*this).folder, next);
    // A null entry beside the current one gives the same answer as no neighbour.
    return index ? playableFileObjectList[*index] : nullptr;
}

std::optional<MediaServerItem> MPVPlayerManager::adjacentMediaServerItem(bool next) const {
    if (mediaServerItemList.size() < 2) return std::nullopt;
    auto index = neighbour(mediaServerItemList, currentIndexes(*this).server, next);
    return index ? std::optional<MediaServerItem>(mediaServerItemList[*index]) : std::nullopt;
}

// Tries the library, then the server list, then the folder, and goes on to the next kind whenever
// one has no neighbour. isLoadingNextMediaItem is set before the screen is called, because the
// load it starts clears the flag again in startLoad. When no list has a neighbour the flag is
// cleared here.
void MPVPlayerManager::playAdjacentItem(bool next) {
    auto screen = videoDelegate.lock();
    if (auto item = adjacentMediaItem(next)) {
        isLoadingNextMediaItem = true;
        if (screen) screen->playMediaItemOnMain(*item, selectedCloudMediaSource);
        return;
    }
    if (auto item = adjacentMediaServerItem(next)) {
        isLoadingNextMediaItem = true;
        if (screen)
            screen->playMediaServerItemOnMain(*item, std::nullopt, mediaServerFileProvider, plexServerFileProvider,
                                              mediaServerItemList);
        return;
    }
    if (auto file = adjacentFileObject(next)) {
        isLoadingNextMediaItem = true;
        if (screen) screen->playFileObjectOnMain(file, playableFileObjectList);
        return;
    }
    isLoadingNextMediaItem = false;
}

// The share of the item already played, from 0 to 1. It is none only when the engine gives no
// remaining time and the duration is unknown too, so that a caller can keep an older value instead
// of writing 0.
std::optional<double> MPVPlayerManager::reachedFraction() const {
    auto position = readNumber(*mpvManager, "time-pos");
    auto remaining = readNumber(*mpvManager, "time-remaining");
    const double duration = currentDuration;
    if (!remaining) {
        if (duration <= 0) return std::nullopt;
        return position && *position > 0 ? std::min(*position / duration, 1.0) : 0.0;
    }
    const double p = position.value_or(0);
    if (*remaining <= 0) return 1.0;
    if (p <= 0) return 0.0;
    // Without a known duration the total is position plus remaining: 30 played and 90 left give 30
    // / 120 = 0.25. The cap covers a position slightly past the duration.
    return std::min(p / (duration > 0 ? duration : p + *remaining), 1.0);
}

// Nothing happens, not even the pause, unless the current item has a server id that is in the
// list.
void MPVPlayerManager::switchMediaServerMediaSource(const MediaServerMediaSource& source) {
    if (!currentPlayableMediaItem || !currentPlayableMediaItem->mediaServerItemId) return;
    const std::string id = *currentPlayableMediaItem->mediaServerItemId;
    auto found = std::find_if(mediaServerItemList.begin(), mediaServerItemList.end(),
                              [&](const MediaServerItem& e) { return e.id == id; });
    if (found == mediaServerItemList.end()) return;
    // Pausing first reports the position under the old source and its session, while the current
    // item still holds them. The fraction is then written into the list entry itself, so both the
    // item and the list given to the screen carry it.
    pause(true);
    // An unknown fraction keeps what the list entry had.
    if (auto reached = reachedFraction()) found->progress = *reached;
    isLoadingNextMediaItem = true;
    if (auto screen = videoDelegate.lock())
        screen->playMediaServerItemOnMain(*found, source, mediaServerFileProvider, plexServerFileProvider,
                                          mediaServerItemList);
}

// The record is fetched before the pause, so a failed fetch leaves the play running. There are two
// ways on: a file found in the folder list is played as a file object, otherwise the record is
// played with the chosen source.
void MPVPlayerManager::switchCloudDriveMediaSource(const CloudDriveMediaSource& source) {
    if (!currentPlayableMediaItem || !currentPlayableMediaItem->mediaItemId) return;
    auto fetched = LocalDBManager::shared().fetchMediaItem(*currentPlayableMediaItem->mediaItemId, false);
    if (!fetched.ok() || !*fetched) return;
    // A copy: the progress set on it below goes to the screen with the record, and this method
    // does not write it to the database.
    MediaItem record = **fetched;
    pause(true);
    isLoadingNextMediaItem = true;
    auto screen = videoDelegate.lock();
    auto file = std::find_if(playableFileObjectList.begin(), playableFileObjectList.end(),
                             [&](const std::shared_ptr<FileObject>& f) { return f && f->name() == record.fileName; });
    if (file != playableFileObjectList.end()) {
        // A file object is handed over without a fraction, so the progress is saved before the
        // screen switches.
        savePlayProgress(false, false);
        if (screen) screen->playFileObjectOnMain(*file, playableFileObjectList);
        return;
    }
    if (auto reached = reachedFraction()) record.progress = *reached;
    if (screen) screen->playMediaItemOnMain(record, source);
}

// Items without a database id are passed over.
void MPVPlayerManager::markCurrentItemRecentlyPlayed() {
    if (!currentPlayableMediaItem || !currentPlayableMediaItem->mediaItemId) return;
    LocalDBManager::shared().markDisplayableInRecently(*currentPlayableMediaItem->mediaItemId);
}

// ---- Timers and reports ---------------------------------------------------------------------

void MPVPlayerManager::startProgressTimers() {
    // The timers hold the player only weakly, so a running timer does not keep it alive. Each old
    // timer is ended before its successor is made, otherwise two calls in a row would leave two of
    // them ticking.
    std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
    if (syncPlayTimeTimer) syncPlayTimeTimer->invalidate();
    syncPlayTimeTimer = Timer::scheduledTimer(0.5, true, [weak](const std::shared_ptr<Timer>&) {
        auto self = weak.lock();
        if (!self) return;
        const double position = self->mpvManager->getDouble("time-pos");
        self->updatePlayTime(position);
        // Measures the distance from the last saved position, not the time passed. A jump by a
        // seek in either direction therefore leads to a save at the next tick, while a position
        // that stands still leads to none.
        if (std::fabs(position - self->lastPositionSave_) >= positionSaveInterval) self->savePlayPosition();
    });
    if (syncMediaServerPlayTimeTimer) syncMediaServerPlayTimeTimer->invalidate();
    syncMediaServerPlayTimeTimer = Timer::scheduledTimer(10, true, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->reportMediaServerProgress(std::nullopt, false);
    });
}

// Runs on each half-second tick. The setting chooses whether the second time shown is the
// remaining time or the duration; the fraction is always taken from the duration.
void MPVPlayerManager::updatePlayTime(double position) {
    const double duration = currentDuration;
    const double second =
        CXDefaults::integer("progressBarTimeType", 0) == 1 ? mpvManager->getDouble("time-remaining") : duration;
    // Only a positive position is kept, so a reading of 0 does not wipe out the last real one.
    // This happens before the screen is looked up, so it works without a screen as well.
    if (position > 0) lastPlayedPosition = position;
    auto screen = videoDelegate.lock();
    if (!screen) return;
    const double x = std::max(position, 0.0);
    // At 45 of 180 seconds the fraction is 0.25. A duration of 0 means it is not known yet, and
    // gives 0 instead of a division by zero.
    const float fraction = duration == 0 ? 0.0f : static_cast<float>(x) / static_cast<float>(duration);
    screen->playTimeDidUpdate(MediaTime(x), MediaTime(second), fraction);
}

// Without a given position the engine's own is reported, raised to 0 if negative. seekTo passes
// its target instead.
void MPVPlayerManager::reportMediaServerProgress(std::optional<double> position, bool paused) {
    const double current = std::max(mpvManager->getDouble("time-pos"), 0.0);
    auto server = mediaServerFileProvider;
    const auto& item = currentPlayableMediaItem;
    // The report needs the item, source and session ids together. Items that do not come from a
    // media server end here, which is why pause, resume and seekTo can call this for any item.
    if (!server || !item || !item->isFromMediaServer || !item->mediaServerMediaSourceId ||
        item->mediaServerMediaSourceId->empty() || !item->mediaServerItemId || !item->mediaServerPlaySessionId)
        return;
    const double reported = position.value_or(current);
    const std::string itemId = *item->mediaServerItemId, sourceId = *item->mediaServerMediaSourceId,
                      sessionId = *item->mediaServerPlaySessionId;
    CXLogger::debug("Media Server Progress Update Start: " + logNumber(reported) + ", itemId:" + itemId +
                    ", mediaSource: " + sourceId + ", playSessionId: " + sessionId);
    const double duration = currentDuration;
    // The work holds copies of the ids and its own reference to the server, and not the player. It
    // can finish after the item has changed or the player is gone, and still reports the play it
    // was made for.
    DispatchQueue::global()->async([server, itemId, sourceId, sessionId, paused, reported, duration] {
        server->reportPlaybackProgress(itemId, sourceId, sessionId, paused, reported, duration,
                                       [](std::optional<NSError> error) {
                                           // A failed report is neither logged nor repeated here;
                                           // during play the timer sends a newer position within
                                           // 10 seconds.
                                           if (!error) CXLogger::debug("Media Server Progress Update Succeed");
                                       });
    });
}
