// Tracks, chapters and subtitle selection read from the engine, and the remembered choices.

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/MPVManager.h"
#include "ArdoMPV/MPVProperty.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/App/Foundation/URLUtilities.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileNameMatching.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Playback/PathText.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <cmath>

using namespace PathText;

namespace {

// A string_view does not turn into a std::string by itself, and the engine's reads want the
// latter.
std::string n(std::string_view name) {
    return std::string(name);
}

// The folder is cut off first, so a dot in a folder name is not taken for the extension:
// "/a.b/film.en.srt" gives "film.en".
std::string fileNameWithoutExtension(const std::string& path) {
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Picks the nearest listed rate: 23.98 becomes 23.976 and 240 becomes 120. On a tie the earlier
// entry stays because the comparison is strict. An unknown rate that reads as 0 ends up as 23.976.
float snappedFrameRate(double fps) {
    static const double standard[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 120};
    double best = standard[0];
    for (double rate : standard)
        if (std::fabs(rate - fps) < std::fabs(best - fps)) best = rate;
    return static_cast<float>(best);
}

bool isTablet() {
    return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
}

} // namespace

// ---- Reads --------------------------------------------------------------------------------

std::optional<VideoTrack> MPVPlayerManager::videoTrackInfo() const {
    // Describes the first video track and ignores further ones. Codec and frame rate come from the
    // engine, while duration, name and size come from the current item and stay empty without one.
    auto& mpv = *mpvManager;
    const int64_t count = mpv.getInt(n(MPVProperty::trackListCount));
    for (int64_t i = 0; i < count; ++i) {
        if (mpv.getString(MPVProperty::trackListNType(i)) != "video") continue;
        const int64_t id = mpv.getInt(MPVProperty::trackListNId(i));
        auto title = mpv.getString(MPVProperty::trackListNTitle(i));
        auto codec = mpv.getString(MPVProperty::trackListNCodec(i));
        const double fps = mpv.getDouble(MPVProperty::trackListNDemuxFps(i));
        // This is a property of the playing video as a whole, not of the track at this index.
        const int64_t bitrate = mpv.getInt("video-bitrate");
        const auto& item = currentPlayableMediaItem;
        return VideoTrack(id, title, codec, snappedFrameRate(fps), bitrate,
                          item ? item->duration : std::nullopt, item ? item->fileName : "",
                          item ? item->videoWidth : std::nullopt, item ? item->videoHeight : std::nullopt);
    }
    return std::nullopt;
}

// Reads the engine's list anew at each call, so it includes files added a moment ago.
// loadSubtitles depends on that, as it looks for tracks right after adding them.
std::vector<SubtitleTrack> MPVPlayerManager::subtitleTracks() const {
    auto& mpv = *mpvManager;
    std::vector<SubtitleTrack> tracks;
    // A track read from a copy is known by what it was copied from.
    auto externalName = [&](int64_t i) -> std::optional<std::string> {
        auto name = mpv.getString(MPVProperty::trackListNExternalFilename(i));
        if (name) return subtitleCopies_.shownAs(*name);
        return name;
    };
    const int64_t count = mpv.getInt(n(MPVProperty::trackListCount));
    for (int64_t i = 0; i < count; ++i) {
        if (mpv.getString(MPVProperty::trackListNType(i)) != "sub") continue;
        // A track without a source index reads as none, not as index 0.
        std::optional<int64_t> srcId;
        if (auto node = mpv.getNode(MPVProperty::trackListNSrcId(i)))
            if (auto value = node->get<int64_t>()) srcId = *value;
        tracks.emplace_back(
            mpv.getInt(MPVProperty::trackListNId(i)), srcId, mpv.getString(MPVProperty::trackListNTitle(i)),
            mpv.getString(MPVProperty::trackListNLang(i)), mpv.getFlag(MPVProperty::trackListNDefault(i)),
            mpv.getFlag(MPVProperty::trackListNForced(i)), mpv.getFlag(MPVProperty::trackListNSelected(i)),
            mpv.getFlag(MPVProperty::trackListNExternal(i)), externalName(i));
    }
    return tracks;
}

// Looks up the track whose id the given property holds, such as "sid". An id that no subtitle
// track bears, as when subtitles are off, gives nullopt.
std::optional<SubtitleTrack> MPVPlayerManager::subtitleTrack(const std::string& idProperty) const {
    auto tracks = subtitleTracks();
    if (tracks.empty()) return std::nullopt;
    const int64_t id = mpvManager->getInt(idProperty);
    auto found =
        std::find_if(tracks.begin(), tracks.end(), [&](const SubtitleTrack& t) { return t.id == id; });
    return found == tracks.end() ? std::nullopt : std::optional<SubtitleTrack>(*found);
}

std::vector<AudioTrack> MPVPlayerManager::audioTracks() const {
    auto& mpv = *mpvManager;
    std::vector<AudioTrack> tracks;
    const int64_t count = mpv.getInt(n(MPVProperty::trackListCount));
    if (count <= 0) return tracks;
    // The bitrate of the audio being played: the engine has no per-track figure.
    const int64_t bitRate = mpv.getInt(n(MPVProperty::audioBitrate));
    for (int64_t i = 0; i < count; ++i) {
        if (mpv.getString(MPVProperty::trackListNType(i)) != "audio") continue;
        tracks.emplace_back(mpv.getInt(MPVProperty::trackListNId(i)), mpv.getString(MPVProperty::trackListNTitle(i)),
                            mpv.getString(MPVProperty::trackListNLang(i)),
                            mpv.getString(MPVProperty::trackListNCodec(i)),
                            mpv.getInt(MPVProperty::trackListNDemuxSamplerate(i)),
                            mpv.getInt(MPVProperty::trackListNDemuxChannelCount(i)), bitRate,
                            mpv.getString(MPVProperty::trackListNDemuxChannels(i)),
                            mpv.getFlag(MPVProperty::trackListNDefault(i)));
    }
    return tracks;
}

// 0 means no point is set, 1 only the start, 2 that the end is set: a=12, b=0 gives 1, and a=12,
// b=30 gives 2. Zero stands for "unset", so a start at exactly 0 is not counted.
int MPVPlayerManager::abLoopState() const {
    const double a = mpvManager->getDouble("ab-loop-a");
    const double b = mpvManager->getDouble("ab-loop-b");
    if (a == 0 && b == 0) return 0;
    return b != 0 ? 2 : 1;
}

std::vector<MediaChapter> MPVPlayerManager::chapters() const {
    auto& mpv = *mpvManager;
    std::vector<MediaChapter> list;
    const int64_t count = mpv.getInt(n(MPVProperty::chapterListCount));
    for (int64_t i = 0; i < count; ++i) {
        auto title = mpv.getString(MPVProperty::chapterListNTitle(i));
        // A chapter without a title gets the localized default with its zero-based index in place
        // of "%d". A translation lacking the placeholder is used as it stands.
        if (!title) {
            std::string format = localized("Chapter.Title.Default");
            auto at = format.find("%d");
            title = at == std::string::npos ? format : format.replace(at, 2, std::to_string(i));
        }
        list.push_back({*title, MediaTime(mpv.getDouble(MPVProperty::chapterListNTime(i))), i});
    }
    return list;
}

// ---- Subtitle selection ---------------------------------------------------------------------

namespace {

// Nullopt stands for "no subtitle" and is stored as such. An external file is known by its path,
// because its id depends on the order in which files were added; an internal track is known by its
// id. The path is kept relative to Documents, since the absolute location of an iOS container can
// change.
std::optional<LastLoadSubtitle> choiceFor(const std::optional<SubtitleTrack>& track, int64_t id) {
    if (id <= 0 || !track) return std::nullopt;
    LastLoadSubtitle choice;
    if (track->isExternal) {
        if (!track->externalFilePath) return std::nullopt;
        choice.url = relativePathToDocuments(*track->externalFilePath);
        choice.isExternal = true;
    } else {
        choice.internalId = track->id;
    }
    return choice;
}

} // namespace

// The engine is set first and the track then read back, so what is remembered is the track now in
// use. Automatic choices made by loadSubtitles also pass through here and are remembered for the
// item, but not for the season; that is left to selectMainSubtitle.
void MPVPlayerManager::setMainSubtitleId(int64_t id) {
    mpvManager->setInt("sid", id);
    rememberSubtitleChoice(choiceFor(mainSubtitleId(), id));
    if (isTablet()) setSubtitlePosition(ArdoMPVSettings::subtitlePosition());
    if (auto screen = videoDelegate.lock()) screen->subtitleTracksDidChange();
}

void MPVPlayerManager::setSecondSubtitleId(int64_t id) {
    mpvManager->setInt("secondary-sid", id);
    rememberSecondSubtitleChoice(choiceFor(secondSubtitleId(), id));
}

// The value is stored only while the lock is on, which is also the only case in which
// loadSubtitles reads it back.
void MPVPlayerManager::setSubtitleDelay(double seconds) {
    mpvManager->setDouble("sub-delay", seconds);
    if (CXDefaults::boolForKey("lockSubtitleDelay", false)) CXDefaults::set(seconds, "subtitleDelay");
}

// Three values are kept apart: the position asked for, which is saved; the one meant for this
// track, kept in subtitlePositionSent_; and the one the engine gets after the lift is taken off.
void MPVPlayerManager::setSubtitlePosition(int64_t position) {
    int64_t sent = position;
    if (isTablet()) {
        if (auto track = mainSubtitleId()) {
            // The title is tried first and the file path second, since a title need not end in an
            // extension.
            std::string ext = extensionOf(track->title.value_or(""));
            if (ext.empty() && track->externalFilePath) ext = extensionOf(*track->externalFilePath);
            // On tablets these formats stay at 100 unless the setting allows them to be moved.
            if (ext == "sub" || ext == "sup" || ext == "ass")
                sent = CXDefaults::boolForKey("enablePositionForStyledSubtitle", false) ? position : 100;
        }
    }
    subtitlePositionSent_ = sent;
    // Position 90 with a lift of 15 is sent as 75; position 5 with the same lift would be negative
    // and is sent as 0.
    mpvManager->setInt("sub-pos", std::max<int64_t>(0, sent - subtitleLift_));
    // Saves the requested position, not the forced 100 or the lifted value, so the next plain-text
    // track gets the user's own setting back.
    ArdoMPVSettings::setSubtitlePosition(position);
}

// Works from subtitlePositionSent_ and not from the saved position, so a styled track keeps its
// 100 as the base. Going back to a lift of 0 restores the earlier place exactly.
void MPVPlayerManager::setSubtitleLift(int64_t points) {
    if (points == subtitleLift_) return;
    subtitleLift_ = points;
    mpvManager->setInt("sub-pos", std::max<int64_t>(0, subtitlePositionSent_ - subtitleLift_));
}

// ---- Remembered choices ---------------------------------------------------------------------

std::optional<CachedPlayedMediaServerItem>
MPVPlayerManager::makeCachedPlayedMediaServerItem(const PlayableMediaItem& item) const {
    // Nullopt tells the callers to use the local database instead. An item counts as a server item
    // here only if its address, its media source id and a provider are all present.
    if (!item.isFromMediaServer) return std::nullopt;
    auto key = absoluteStringWithoutQuery(item.url);
    if (!key || !item.mediaServerMediaSourceId) return std::nullopt;
    std::optional<UUID> serverId;
    if (plexServerFileProvider)
        serverId = plexServerFileProvider->mediaServerId;
    else if (mediaServerFileProvider)
        serverId = mediaServerFileProvider->mediaServerId();
    if (!serverId) return std::nullopt;
    CachedPlayedMediaServerItem record;
    // The query is left out of the address, so a changed token still leads to the same record. The
    // source id keeps several versions of one title apart.
    record.mediaServerItemKey = *key + " - " + *item.mediaServerMediaSourceId;
    record.mediaServerId = *serverId;
    return record;
}

namespace {

// Takes the provider in the same order as the id in makeCachedPlayedMediaServerItem, so records
// are written and found under the same server.
std::optional<UUID> serverIdOf(const std::shared_ptr<PlexServerFileProvider>& plex,
                               const std::shared_ptr<MediaServerFileProvider>& server) {
    if (plex) return plex->mediaServerId;
    if (server) return server->mediaServerId();
    return std::nullopt;
}

enum class Which { main, second };

// Puts the choice on the current item first, then stores it in one place only: the settings for a
// server item, the database for a library item. An empty choice is stored too and thereby erases
// the earlier one.
void remember(MPVPlayerManager& player, const std::optional<LastLoadSubtitle>& choice, Which which) {
    auto& current = player.currentPlayableMediaItem;
    if (!current) return;
    (which == Which::main ? current->lastLoadMainSubtitle : current->lastLoadSecondSubtitle) = choice;
    const PlayableMediaItem item = *current;
    if (auto record = player.makeCachedPlayedMediaServerItem(item)) {
        SharedSettings::updatePlayedMediaServerItem(*record, [&](CachedPlayedMediaServerItem& stored) {
            (which == Which::main ? stored.lastLoadMainSubtitle : stored.lastLoadSecondSubtitle) = choice;
        });
        return;
    }
    if (!item.mediaItemId) return;
    const UUID id = *item.mediaItemId;
    // The database write leaves the calling thread. The block captures plain values and no player,
    // so the choice is saved even if the player closes meanwhile.
    DispatchQueue::global()->async([id, choice, which] {
        auto& store = LocalDBManager::shared();
        // A row that is gone keeps the choice on the current item only.
        if (which == Which::main)
            (void)store.updateLastMainSubtitle(id, choice);
        else
            (void)store.updateLastSecondSubtitle(id, choice);
    });
}

} // namespace

void MPVPlayerManager::rememberSubtitleChoice(const std::optional<LastLoadSubtitle>& choice) {
    remember(*this, choice, Which::main);
}

void MPVPlayerManager::rememberSecondSubtitleChoice(const std::optional<LastLoadSubtitle>& choice) {
    remember(*this, choice, Which::second);
}

// Compares the text exactly, so the caller has to expand a remembered path to its full form first.
// The static list can come from any earlier subtitleTracks() call.
std::optional<SubtitleTrack> MPVPlayerManager::findSubtitleTrack(const std::string& externalPath,
                                                                 const std::vector<SubtitleTrack>& tracks) {
    for (const auto& t : tracks)
        if (t.externalFilePath && *t.externalFilePath == externalPath) return t;
    return std::nullopt;
}

std::optional<SubtitleTrack>
MPVPlayerManager::findSubtitleTrackMatchingFileName(const std::string& name,
                                                    const std::vector<SubtitleTrack>& tracks) {
    // Internal tracks are passed over. When several files fit, the first in the engine's order is
    // taken.
    for (const auto& t : tracks)
        if (t.isExternal && t.externalFilePath &&
            fileNamesMatch(name, fileNameWithoutExtension(*t.externalFilePath)))
            return t;
    return std::nullopt;
}

std::optional<SubtitleTrack>
MPVPlayerManager::findSubtitleTrackByDisplayName(const std::string& displayName,
                                                 const std::vector<SubtitleTrack>& tracks) {
    // The counterpart of selectMainSubtitle, which stores rememberedTitle(); both sides must use
    // the same title or the season's choice is not found again.
    for (const auto& t : tracks)
        if (!t.isExternal && t.rememberedTitle() == displayName) return t;
    return std::nullopt;
}

// ---- Track choices --------------------------------------------------------------------------

void MPVPlayerManager::selectAudioTrack(int64_t id) {
    // The choice is stored for the item and, by track title, for the season, before the engine is
    // switched.
    if (currentPlayableMediaItem) {
        currentPlayableMediaItem->lastLoadAudioIndex = id;
        const PlayableMediaItem item = *currentPlayableMediaItem;
        // Server items go to the settings at once, library items to the database in the
        // background.
        if (auto record = makeCachedPlayedMediaServerItem(item)) {
            SharedSettings::updatePlayedMediaServerItem(
                *record, [id](CachedPlayedMediaServerItem& stored) { stored.lastLoadAudioIndex = id; });
        } else if (item.mediaItemId) {
            std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
            const UUID mediaItemId = *item.mediaItemId;
            DispatchQueue::global()->async([weak, mediaItemId, id] {
                if (auto self = weak.lock()) self->persistAudioIndex(mediaItemId, id);
            });
        }
        const auto serverId = serverIdOf(plexServerFileProvider, mediaServerFileProvider);
        // Switching audio off leaves the season's title untouched. The season keeps a title and
        // not an id because loadAudioTrack has to find the same track in another episode's list.
        if (id > 0) {
            auto tracks = audioTracks();
            auto track = std::find_if(tracks.begin(), tracks.end(), [id](const AudioTrack& t) { return t.id == id; });
            if (track != tracks.end())
                if (auto season = CachedPlayedTVItem::fromPlayableMediaItem(item, serverId))
                    SharedSettings::updatePlayedTVItem(*season, [name = track->trackName()](CachedPlayedTVItem& stored) {
                        stored.lastLoadAudioTitle = name;
                    });
        }
    }
    // Stands outside the test for a current item, so the engine is switched even when there is
    // nothing to remember it for.
    mpvManager->setInt("aid", id);
}

void MPVPlayerManager::persistAudioIndex(const UUID& mediaItemId, int64_t index) {
    // The store keeps a 16-bit index: one beyond that range is not written.
    if (index < INT16_MIN || index > INT16_MAX) return;
    (void)LocalDBManager::shared().updateLastAudioIndex(mediaItemId, index);
}

// Does what setMainSubtitleId does and also records the choice for the season. loadSubtitles calls
// only the latter, so an automatic pick for one episode does not become the rule for the others.
void MPVPlayerManager::selectMainSubtitle(int64_t id) {
    setMainSubtitleId(id);
    if (!currentPlayableMediaItem) return;
    const auto serverId = serverIdOf(plexServerFileProvider, mediaServerFileProvider);
    auto tracks = subtitleTracks();
    auto found =
        std::find_if(tracks.begin(), tracks.end(), [&](const SubtitleTrack& t) { return t.id == id; });
    std::string remembered;
    if (found != tracks.end()) {
        // External files are not carried over to the other episodes.
        if (found->isExternal) return;
        remembered = found->rememberedTitle();
    } else if (id == 0) {
        // "0" is stored as the sign for "switched off", which loadSubtitles turns back into id 0.
        // An empty text would not do, since it is skipped there as nothing remembered.
        remembered = "0";
    } else {
        // An id that is neither 0 nor in the list leaves the season's record as it was, although
        // the engine has already been given the id.
        return;
    }
    if (auto season = CachedPlayedTVItem::fromPlayableMediaItem(*currentPlayableMediaItem, serverId))
        SharedSettings::updatePlayedTVItem(
            *season, [&](CachedPlayedTVItem& stored) { stored.lastLoadInternalSubtitleTitle = remembered; });
}
