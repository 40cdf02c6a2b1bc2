// What a freshly loaded file starts with: its audio track, its subtitles (handed over, cached,
// beside the video, remembered, automatic, from the drive or the server, per season), and the
// kept equaliser and delays.

#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/MPVManager.h"
#include "ArdoMPV/MPVProperty.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <unistd.h>

namespace {

// Only the last dot counts: "film.en.srt" gives "film.en", while "film" and ".film" come back
// whole. It expects a bare name, since a dot in a folder name would be found just the same.
std::string withoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// compare() clamps the count to the length of the text, so a text shorter than the prefix is
// simply unequal. An empty prefix matches every text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text must return early: find() would match it at every
// position and the loop would not end.
std::string replacingAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// On iOS "/private/var/x" and "/var/x" name the same file. Both sides of a path comparison have to
// go through here, or the same file looks like two.
std::string withoutPrivate(const std::string& path) {
    return startsWith(path, "/private") ? replacingAll(path, "/private", "") : path;
}

// The folder a path lies in, "" for a bare name.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Normalised like the paths that loadSubtitles compares with it; otherwise the prefix test there
// would miss files inside Documents.
std::string documentsPath() {
    return withoutPrivate(FileManager::defaultManager().documentsDirectory());
}

// Plex is asked first, in the same order as makeCachedPlayedMediaServerItem. The order has to
// agree wherever records are written and looked up. Without either provider there is no id.
std::optional<UUID> serverIdOf(const MPVPlayerManager& player) {
    if (player.plexServerFileProvider) return player.plexServerFileProvider->mediaServerId;
    if (player.mediaServerFileProvider) return player.mediaServerFileProvider->mediaServerId();
    return std::nullopt;
}

// Builds a fresh record from the item and uses it only as a search key for the stored one. The
// result is a copy, so changing it does not change the settings; nullopt means the item yields no
// season or nothing was stored for it.
std::optional<CachedPlayedTVItem> seasonRecord(const MPVPlayerManager& player,
                                               const PlayableMediaItem& item) {
    auto season = CachedPlayedTVItem::fromPlayableMediaItem(item, serverIdOf(player));
    if (!season) return std::nullopt;
    for (const auto& stored : SharedSettings::playedTVItems())
        if (stored == *season) return stored;
    return std::nullopt;
}

// Matches by key alone, which makeCachedPlayedMediaServerItem builds from the address without its
// query and the media source id. An item that is not from a media server yields no key and
// therefore no record.
std::optional<CachedPlayedMediaServerItem> serverRecord(const MPVPlayerManager& player,
                                                        const PlayableMediaItem& item) {
    auto fresh = player.makeCachedPlayedMediaServerItem(item);
    if (!fresh) return std::nullopt;
    for (const auto& stored : SharedSettings::playedMediaServerItems())
        if (stored.mediaServerItemKey == fresh->mediaServerItemKey) return stored;
    return std::nullopt;
}

bool isTablet() {
    return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
}

// Only a web address: the requesting app must not choose a local file or one of the engine's
// own protocols for the player to read.
bool isWebAddress(const std::string& text) {
    auto url = URL::string(text);
    // An address without a host is refused whatever its scheme.
    if (!url || url->host().value_or("").empty()) return false;
    auto scheme = url->scheme().value_or("");
    // Schemes are case-insensitive, so "HTTPS" has to pass as well. The parameter is an unsigned
    // char because tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

} // namespace

// Picks in rising order of precedence: the remembered index or, without one, the preferred
// language, and then the title remembered for the season. It sets "aid" directly instead of
// calling selectAudioTrack, so an automatic pick is not stored as if the user had made it.
void MPVPlayerManager::loadAudioTrack() {
    if (!currentPlayableMediaItem) return;
    // For a server item the settings record is the source of the remembered index, so it replaces
    // whatever the item carried.
    if (auto stored = serverRecord(*this, *currentPlayableMediaItem))
        currentPlayableMediaItem->lastLoadAudioIndex = stored->lastLoadAudioIndex;

    auto select = [this](int64_t id) { mpvManager->setInt("aid", id); };
    const auto remembered = currentPlayableMediaItem->lastLoadAudioIndex;
    auto tracks = audioTracks();
    // An index below 1 counts as nothing remembered and leads to the language choice. A remembered
    // index is sent without checking that the file has such a track.
    if (remembered && *remembered >= 1) {
        select(*remembered);
    } else if (!tracks.empty()) {
        const auto preferred = CXSettings::defaultAudioTrackLanguage();
        // The result points into tracks, which must therefore stay unchanged until the choice is
        // made.
        auto first = [&](auto predicate) -> const AudioTrack* {
            auto it = std::find_if(tracks.begin(), tracks.end(), predicate);
            return it == tracks.end() ? nullptr : &*it;
        };
        auto simplified = first([](const AudioTrack& t) { return t.isSimplifiedChinese; });
        auto traditional = first([](const AudioTrack& t) { return t.isTraditionalChinese; });
        const AudioTrack* chosen = nullptr;
        // For Chinese the script flags decide, and the other script is the substitute: with
        // simplified preferred and only a traditional track present, the traditional one is taken.
        if (preferred == subtitleLanguageIdChi())
            chosen = simplified ? simplified : traditional;
        else if (preferred == subtitleLanguageIdZht())
            chosen = traditional ? traditional : simplified;
        // Also reached for Chinese when no track carries either flag. The codes are compared as
        // prefixes, so a preferred "en" accepts "eng" and "en-US". If nothing fits, the engine
        // keeps its own choice.
        if (!chosen)
            chosen = first([&](const AudioTrack& t) {
                return t.language && (startsWith(*t.language, preferred.id) ||
                                      startsWith(*t.language, preferred.iso639Language));
            });
        if (chosen) select(chosen->id);
    }

    // Runs last so that it overrides the choices above. The season is matched by track title and
    // not by id, because the same track can have another id in the next episode. A title no track
    // bears changes nothing.
    if (auto season = seasonRecord(*this, *currentPlayableMediaItem))
        if (season->lastLoadAudioTitle && !season->lastLoadAudioTitle->empty())
            for (const auto& track : tracks)
                if (track.trackName() == *season->lastLoadAudioTitle) {
                    select(track.id);
                    break;
                }

    // With the lock on, the saved gains are applied again, and a missing or empty list leaves the
    // equaliser as it is. With the lock off, it is removed for the new file.
    if (CXDefaults::boolForKey("lockAudioEQ", false)) {
        auto gains = ArdoMPVSettings::audioEQdbList();
        if (gains && !gains->empty()) applyAudioEqualizer(*gains);
    } else {
        removeAudioEqualizer(true);
    }
    if (CXDefaults::boolForKey("lockAudioDelay", false))
        setAudioDelay(CXDefaults::doubleForKey("audioDelay", 0));
}

// The order matters. Cached and neighbouring files are added first, because a remembered external
// choice can only be found among the loaded tracks. The remembered choice comes next, then the
// automatic one if nothing was restored, then the drive's and the server's subtitles. The season's
// choice comes last and so overrides the selections made before it.
void MPVPlayerManager::loadSubtitles() {
    if (!currentPlayableMediaItem) return;
    // A copy is needed: setMainSubtitleId writes each choice back to currentPlayableMediaItem. The
    // server step near the end still compares with the subtitle remembered before this load, which
    // setMainSubtitleId(0) may have erased from the current item by then.
    PlayableMediaItem item = *currentPlayableMediaItem;

    // A handed-over text ends the method whether it is accepted or not, so none of the steps below
    // run for such an item.
    if (item.openWithInfo && item.openWithInfo->subtitleString) {
        const std::string& text = *item.openWithInfo->subtitleString;
        if (isWebAddress(text))
            addSubtitle(text);
        else
            CXLogger::warning(
                "[MPVPlayerManager] a handed-over subtitle that is not a web address is ignored");
        return;
    }

    // A server item without its id has no key of its own: its cache would be shared.
    const bool hasCacheKey = !item.isFromMediaServer || item.mediaServerItemId;
    const std::string key = item.cacheKey();
    std::vector<std::string> cached;
    if (hasCacheKey) {
        // Entries under the older key are moved before the read, so the lookup by the new key
        // finds them.
        if (auto old = item.legacyCacheKey()) ArdoSubtitleCacher::shared().moveSubtitles(*old, key);
        cached = ArdoSubtitleCacher::shared().cachedSubtitles(key).value_or(std::vector<std::string>{});
    }
    const std::string documents = documentsPath();
    // An entry whose file is gone or unreadable is dropped from the cache and not tried again at
    // the next load. The loop walks a local list, so the removal does not disturb it.
    for (const auto& path : cached) {
        // A subtitle loaded from beside a video outside Documents was remembered by its own path.
        const std::string full = rememberedLocalFilePath(path);
        if (!full.empty() && FileManager::defaultManager().fileExists(full) && ::access(full.c_str(), R_OK) == 0)
            addExternalSubtitle(full, false);
        else
            ArdoSubtitleCacher::shared().removeSubtitle(path, key);
    }

    for (const auto& path : sameFolderSubtitleList) {
        const std::string plain = withoutPrivate(path);
        // Brings the path into the form the cached entries have. With Documents at "/var/D",
        // "/private/var/D/a.srt" is looked up as "/a.srt"; a file outside Documents is looked up
        // by its full path. Without this a cached file would be added twice.
        const std::string relative = startsWith(plain, documents) ? replacingAll(plain, documents, "") : path;
        if (std::find(cached.begin(), cached.end(), relative) != cached.end()) continue;
        addExternalSubtitle(path, false);
    }

    if (auto stored = serverRecord(*this, item)) {
        item.lastLoadMainSubtitle = stored->lastLoadMainSubtitle;
        item.lastLoadSecondSubtitle = stored->lastLoadSecondSubtitle;
    }

    // Cleared only once a remembered main subtitle has really been selected. If its file is no
    // longer among the tracks, the automatic choice still takes place.
    bool needsAutomaticChoice = true;
    if (const auto& main = item.lastLoadMainSubtitle) {
        if (main->isExternal) {
            if (main->url)
                if (auto track = findSubtitleTrack(rememberedLocalFilePath(*main->url), subtitleTracks())) {
                    setMainSubtitleId(track->id);
                    detectSubtitleEncoding(track->externalFilePath, true);
                    needsAutomaticChoice = false;
                }
        } else if (main->internalId && !item.isBaiduStream && !item.isAliyunStream) {
            // Internal ids are not restored for the two kinds of drive stream; those go on to the
            // automatic choice.
            setMainSubtitleId(*main->internalId);
            needsAutomaticChoice = false;
        }
    }
    // The second subtitle is only ever restored here, never chosen automatically, and has no
    // influence on needsAutomaticChoice.
    if (const auto& second = item.lastLoadSecondSubtitle) {
        if (second->isExternal) {
            if (second->url)
                if (auto track = findSubtitleTrack(rememberedLocalFilePath(*second->url), subtitleTracks()))
                    setSecondSubtitleId(track->id);
        } else if (second->internalId) {
            setSecondSubtitleId(*second->internalId);
        }
    }

    const int64_t autoloadType = ArdoMPVSettings::subtitleAutoloadType();
    if (needsAutomaticChoice) {
        // Tries a file named like the video, then a lone external file, and otherwise switches
        // subtitles off. Below 1 this step is skipped, but the internal one after it can still
        // choose.
        if (autoloadType >= 1) {
            auto tracks = subtitleTracks();
            auto match = findSubtitleTrackMatchingFileName(withoutExtension(item.fileName), tracks);
            if (!match) {
                std::vector<SubtitleTrack> external;
                std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(external),
                             [](const SubtitleTrack& t) { return t.isExternal; });
                // A lone subtitle is taken for the video's own unless it came with the folder:
                // there a file of another name is another video's, listed, not switched on. The
                // engine loads the folder's subtitles itself for a file opened any other way
                // (a file handed to the app): those lie beside the video.
                const auto& folder = sameFolderSubtitleList;
                const std::string videoFolder =
                    item.url.isFileURL() ? folderOf(item.url.path()) : std::string();
                auto fromFolder = [&folder, &videoFolder](const SubtitleTrack& t) {
                    // A track without a path cannot be traced to the folder, so it may still count
                    // as the lone subtitle.
                    if (!t.externalFilePath) return false;
                    if (std::find(folder.begin(), folder.end(), *t.externalFilePath) != folder.end())
                        return true;
                    // The test for an empty folder is needed: for a video that is not a local
                    // file, videoFolder is "" and would equal the folder of any bare file name.
                    return !videoFolder.empty() && folderOf(*t.externalFilePath) == videoFolder;
                };
                if (external.size() == 1 && !fromFolder(external.front()))
                    match = external.front();
            }
            if (match) {
                setMainSubtitleId(match->id);
                detectSubtitleEncoding(match->externalFilePath, true);
            } else {
                // Id 0 also makes "sid" read 0, which lets the internal step below pick a track.
                setMainSubtitleId(0);
            }
        }
        if (CXDefaults::boolForKey("enableAutoloadFirstInternalSubtitle", true)) {
            auto current = mainSubtitleId();
            // Steps in only when nothing is selected or the selected track is merely flagged
            // default. A subtitle file matched above and not flagged default therefore stays.
            if (mpvManager->getInt("sid") == 0 || (current && current->isDefault)) {
                std::vector<SubtitleTrack> internal;
                for (const auto& t : subtitleTracks())
                    if (!t.isExternal) internal.push_back(t);
                if (!internal.empty()) {
                    auto first = [&](auto predicate) -> const SubtitleTrack* {
                        auto it = std::find_if(internal.begin(), internal.end(), predicate);
                        return it == internal.end() ? nullptr : &*it;
                    };
                    auto simplified = first([](const SubtitleTrack& t) { return t.isSimplifiedChinese; });
                    auto traditional = first([](const SubtitleTrack& t) { return t.isTraditionalChinese; });
                    const auto preferred = CXSettings::autoloadInternalLanguage();
                    const SubtitleTrack* chosen = nullptr;
                    if (preferred == subtitleLanguageIdChi())
                        chosen = simplified ? simplified : traditional;
                    else if (preferred == subtitleLanguageIdZht())
                        chosen = traditional ? traditional : simplified;
                    // Unlike the audio choice this wants the whole code, so "en" does not accept
                    // "en-US".
                    if (!chosen)
                        chosen = first([&](const SubtitleTrack& t) {
                            return t.lang && (*t.lang == preferred.id || *t.lang == preferred.iso639Language);
                        });
                    // With no track in the preferred language, the first internal one is still
                    // shown.
                    if (!chosen) chosen = &internal.front();
                    setMainSubtitleId(chosen->id);
                }
            }
        } else if (auto current = mainSubtitleId(); current && current->isDefault && !current->isExternal) {
            // With the setting off, an internal track that is selected and flagged default is
            // switched off again; an external one stays.
            setMainSubtitleId(0);
        }
    }

    if (item.isAliyunStream) {
        for (const auto& subtitle : cloudDriveSubtitleList) {
            bool select = false;
            // needsAutomaticChoice stays true even when the steps above picked a track
            // automatically, so a drive subtitle can still be selected after them. Only a restored
            // choice prevents it.
            if (needsAutomaticChoice && autoloadType >= 1) {
                const auto language = subtitle.language.value_or("");
                select = language == "chi" || language == "zho" || cloudDriveSubtitleList.size() == 1;
            }
            addCloudDriveSubtitle(subtitle, select);
        }
    }

    if (item.isFromMediaServer) {
        std::vector<ServerSubtitle> fetched;
        for (size_t i = 0; i < mediaServerExternalSubtitleList.size(); ++i) {
            const auto& external = mediaServerExternalSubtitleList[i];
            if (!external.url) continue;
            const bool automatic = needsAutomaticChoice && i == 0 && autoloadType > 0;
            const auto& remembered = item.lastLoadMainSubtitle;
            // Remembered without the token (older records with it): compared without it.
            const bool select = (remembered && remembered->isOnline && remembered->url &&
                                 mediaServerLinkWithoutToken(*remembered->url) ==
                                     mediaServerLinkWithoutToken(*external.url)) ||
                                automatic;
            fetched.push_back({*external.url, external.name, select});
        }
        if (!fetched.empty()) addMediaServerSubtitles(fetched);
    }

    if (CXDefaults::boolForKey("lockSubtitleDelay", false))
        setSubtitleDelay(CXDefaults::doubleForKey("subtitleDelay", 0));

    // selectMainSubtitle stores "0" for subtitles switched off. A track title is tried first, so a
    // track actually titled "0" wins. A title this episode lacks leaves the selection alone.
    if (auto season = seasonRecord(*this, item)) {
        const auto& title = season->lastLoadInternalSubtitleTitle;
        if (title && !title->empty()) {
            if (auto track = findSubtitleTrackByDisplayName(*title, subtitleTracks()))
                setMainSubtitleId(track->id);
            else if (*title == "0")
                setMainSubtitleId(0);
        }
    }
}

// Only a subtitle that was meant to be selected has consequences here. A negative code means the
// engine refused it: the choice is not remembered, and the log gets the redacted address, or a
// fixed text if it cannot be parsed.
void MPVPlayerManager::mediaServerSubtitleDidAdd(int code, bool select, const std::string& url) {
    if (!select) return;
    if (code < 0) {
        auto parsed = URL::string(url);
        CXLogger::error("Unsupported sub: " + (parsed ? parsed->redactedString() : std::string("(no address)")));
        return;
    }
    // An online choice is known by its address alone; loadSubtitles later compares that address
    // without the token.
    LastLoadSubtitle choice;
    choice.url = url;
    choice.isOnline = true;
    rememberSubtitleChoice(choice);
    if (isTablet()) setSubtitlePosition(ArdoMPVSettings::subtitlePosition());
}
