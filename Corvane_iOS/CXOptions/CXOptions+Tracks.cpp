// Which audio stream the player core opens, and where the user's track choices are remembered:
// the options' item copy, the played media-server versions, the played TV seasons, the
// library and the store of downloaded subtitles. Also the now-playing title and artwork.

#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/App/Foundation/URLUtilities.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/ChineseVariants.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "KZPlayerCore/Core/URLHelpers.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/MediaPlayer/MPMediaItemArtwork.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/UIKit/UIImage.h"

#include <cstdio>

// The closures and blocks in this code that need the options hold them weakly, so they do not
// delay this line.
CXOptions::~CXOptions() {
    std::printf("!!! [CXOptions] deinit\n");
}

// ---- Stream tests and look-ups ---------------------------------------------------------------

bool CXOptions::isSimplifiedChineseStream(const KZMediaStream& stream) {
    // The title is asked before the language code, so a telling title is enough even when the code
    // is missing or says something else.
    if (hasSimplifiedChineseTitleWord(stream.name())) return true;
    auto code = stream.languageCode();
    return code && isSimplifiedChineseLanguage(*code);
}

bool CXOptions::isTraditionalChineseStream(const KZMediaStream& stream) {
    // The same order as for simplified: title first, then code. A stream with neither is not
    // counted as Chinese by either test.
    if (hasTraditionalChineseTitleWord(stream.name())) return true;
    auto code = stream.languageCode();
    return code && isTraditionalChineseLanguage(*code);
}

namespace {

// The index refers to the whole list. Null entries are skipped but still counted, so the result
// can be used directly on the vector that was passed in.
template <class Test>
std::optional<int> firstIndex(const std::vector<std::shared_ptr<KZMediaStream>>& streams, Test test) {
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i] && test(*streams[i])) return static_cast<int>(i);
    return std::nullopt;
}

} // namespace

std::optional<int>
CXOptions::firstSimplifiedChineseStreamIndex(const std::vector<std::shared_ptr<KZMediaStream>>& streams) {
    return firstIndex(streams, isSimplifiedChineseStream);
}

std::optional<int>
CXOptions::firstTraditionalChineseStreamIndex(const std::vector<std::shared_ptr<KZMediaStream>>& streams) {
    return firstIndex(streams, isTraditionalChineseStream);
}

// Turns the "not found" of the index search into a null pointer, which callers test instead of an
// optional.
std::shared_ptr<KZMediaStream>
CXOptions::firstSimplifiedChineseStream(const std::vector<std::shared_ptr<KZMediaStream>>& streams) {
    auto index = firstSimplifiedChineseStreamIndex(streams);
    return index ? streams[*index] : nullptr;
}

std::shared_ptr<KZMediaStream>
CXOptions::firstTraditionalChineseStream(const std::vector<std::shared_ptr<KZMediaStream>>& streams) {
    auto index = firstTraditionalChineseStreamIndex(streams);
    return index ? streams[*index] : nullptr;
}

// The name must match exactly; of several streams with one name the first is returned.
std::optional<int> CXOptions::streamIndex(const std::string& named,
                                          const std::vector<std::shared_ptr<KZMediaStream>>& streams) {
    return firstIndex(streams, [&](const KZMediaStream& stream) { return stream.name() == named; });
}

// Compares only the path part of the address, which suits local files. For web addresses, which
// may differ only in host or query, callers pass their own key to the overload below.
std::shared_ptr<URLSubtitleInfo>
CXOptions::subtitleInfo(const std::string& downloadPath,
                        const std::vector<std::shared_ptr<URLSubtitleInfo>>& infos) {
    return subtitleInfo(
        downloadPath, [](const URL& url) { return url.path(); }, infos);
}

// The key function is applied to each info's address, and the text to match must already be in the
// same form. The first match wins and null entries are skipped.
std::shared_ptr<URLSubtitleInfo>
CXOptions::subtitleInfo(const std::string& matching, const std::function<std::string(const URL&)>& key,
                        const std::vector<std::shared_ptr<URLSubtitleInfo>>& infos) {
    for (auto& info : infos)
        if (info && key(info->downloadURL()) == matching) return info;
    return nullptr;
}

// ---- The audio stream to open ----------------------------------------------------------------

int CXOptions::preferredAudioStreamId(const std::vector<std::shared_ptr<KZMediaStream>>& streams,
                                      const std::optional<std::string>&) {
    // A remembered choice goes before every language rule. It is stored as position + 1, so a
    // remembered 3 opens the stream at index 2.
    if (auto remembered = rememberedAudioIndex()) {
        int64_t i = *remembered - 1;
        // Out of range falls to the first stream, not to the language rules.
        return i >= 0 && i < static_cast<int64_t>(streams.size()) ? static_cast<int>(i) : 0;
    }
    // Without a matching language the first stream is opened. An empty list also gives 0, so the
    // result alone does not prove that a stream exists.
    return languagePreferredAudioIndex(streams).value_or(0);
}

// An empty result means the item cannot be tied to a server, and then no media-server record is
// made for it.
std::optional<UUID> CXOptions::currentMediaServerId() const {
    if (plexServerFileProvider) return plexServerFileProvider->mediaServerId;
    if (mediaServerFileProvider) return mediaServerFileProvider->mediaServerId();
    return std::nullopt;
}

// Builds only the identity of a record: key and server id, with no remembered choice in it.
// Callers use it to find the stored record or to update it. An address ending in "/stream?x=1"
// with the source id "s7" gives a key ending in "/stream - s7", so a changed query still finds the
// same record. If any part is missing, the callers fall back to the item or the library.
std::optional<CachedPlayedMediaServerItem>
CXOptions::makeCachedPlayedMediaServerItem(const PlayableMediaItem& item) {
    if (!item.isFromMediaServer) return std::nullopt;
    auto withoutQuery = absoluteStringWithoutQuery(item.url);
    if (!withoutQuery || !item.mediaServerMediaSourceId) return std::nullopt;
    auto serverId = currentMediaServerId();
    if (!serverId) return std::nullopt;
    CachedPlayedMediaServerItem record;
    record.mediaServerItemKey = *withoutQuery + " - " + *item.mediaServerMediaSourceId;
    record.mediaServerId = *serverId;
    return record;
}

std::optional<int64_t> CXOptions::rememberedAudioIndex() {
    if (!playableMediaItem) return std::nullopt;
    if (auto built = makeCachedPlayedMediaServerItem(*playableMediaItem)) {
        for (auto& stored : SharedSettings::playedMediaServerItems())
            // The server's record decides, even when it remembers nothing.
            if (stored.mediaServerItemKey == built->mediaServerItemKey) return stored.lastLoadAudioIndex;
    }
    auto own = playableMediaItem->lastLoadAudioIndex;
    // Numbers start at 1, so 0 or less means that nothing was remembered and the language rules
    // apply. A 0 in a server's record is passed on as it is: preferredAudioStreamId turns it into
    // -1, which is out of range, and opens the first stream.
    return own && *own > 0 ? own : std::nullopt;
}

// Finds a stream by the preferred language first, then lets the audio title remembered for the TV
// season replace it. The season is looked at even if no language matched. An empty result leaves
// the choice to the caller.
std::optional<int>
CXOptions::languagePreferredAudioIndex(const std::vector<std::shared_ptr<KZMediaStream>>& streams) {
    std::optional<int> result;
    if (!streams.empty()) {
        auto simplified = firstSimplifiedChineseStreamIndex(streams);
        auto traditional = firstTraditionalChineseStreamIndex(streams);
        auto preferred = CXSettings::defaultAudioTrackLanguage();
        bool anyChinese = simplified || traditional;
        // With a Chinese preference the wanted variant is taken, or else the other one. If neither
        // is present, the search by code in the last branch is still tried.
        if (preferred == subtitleLanguageIdChi() && anyChinese) {
            result = simplified ? simplified : traditional;
        } else if (preferred == subtitleLanguageIdZht() && anyChinese) {
            result = traditional ? traditional : simplified;
        } else {
            result = firstIndex(streams, [&](const KZMediaStream& stream) {
                auto code = stream.languageCode();
                if (!code) return false;
                // A prefix is enough: with an id of "en", the codes "en" and "en-US" both match.
                // Streams without a code are passed over.
                return code->rfind(preferred.id, 0) == 0 || code->rfind(preferred.iso639Language, 0) == 0;
            });
        }
    }
    if (!playableMediaItem) return result;
    // A season is remembered by the track's title and not by its number, so the choice carries
    // over to an episode whose streams come in another order.
    auto season = CachedPlayedTVItem::fromPlayableMediaItem(*playableMediaItem, currentMediaServerId());
    if (!season) return result;
    for (auto& stored : SharedSettings::playedTVItems()) {
        if (!(stored == *season)) continue;
        if (stored.lastLoadAudioTitle && !stored.lastLoadAudioTitle->empty())
            if (auto named = streamIndex(*stored.lastLoadAudioTitle, streams)) return named;
        // Only the first record equal to this season is used. If its title is empty or not among
        // the streams, the language result stands.
        break;
    }
    return result;
}

// ---- Remembering -----------------------------------------------------------------------------

const std::shared_ptr<DispatchQueue>& CXOptions::rememberQueue() {
    // One serial queue for all options objects, created on first use. The pointer is never
    // deleted, so the queue can still be used while the program's static objects are being
    // destroyed.
    static const auto queue = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::make("com.lumora.CXOptions.remember", DispatchQueue::Attributes::serial));
    return *queue;
}

// Runs a step on the serial queue and waits for it, so steps never overlap and may refer to the
// caller's locals. A caller already on the queue runs the step directly: waiting for a serial
// queue from within itself would never end.
void CXOptions::remembering(const std::function<void()>& step) {
    if (rememberQueue()->isCurrent()) {
        step();
        return;
    }
    rememberQueue()->sync(step);
}

// Stores the choice in the item copy and then in one of two places: the media server's record, or
// the library when there is no such record. For a TV season the track's title is stored as well.
// An empty track leaves everything as it was.
void CXOptions::rememberAudioTrack(const std::optional<SelectedAudioTrack>& track) {
    if (!track) return;
    remembering([&] {
        // Index 0 becomes 1, which keeps 0 free for "nothing remembered"; preferredAudioStreamId
        // takes the 1 off again.
        int64_t n = static_cast<int64_t>(track->index) + 1;
        if (!playableMediaItem) return;
        playableMediaItem->lastLoadAudioIndex = n;
        if (auto built = makeCachedPlayedMediaServerItem(*playableMediaItem)) {
            SharedSettings::updatePlayedMediaServerItem(
                *built, [n](CachedPlayedMediaServerItem& record) { record.lastLoadAudioIndex = n; });
        } else if (auto id = playableMediaItem->mediaItemId) {
            // The library is updated on another queue, so the caller waiting for this step does
            // not wait for the database too. The block holds copies and does not need the options
            // any more.
            DispatchQueue::global()->async(
                [id = *id, n] { LocalDBManager::shared().updateLastAudioIndex(id, n); });
        }
        auto season = CachedPlayedTVItem::fromPlayableMediaItem(*playableMediaItem, currentMediaServerId());
        // A track without its stream has no title to remember; the number stored above still
        // counts.
        if (!season || !track->audioStream) return;
        std::string name = track->audioStream->name();
        SharedSettings::updatePlayedTVItem(
            *season, [&](CachedPlayedTVItem& record) { record.lastLoadAudioTitle = name; });
    });
}

// The entry for callers outside the remember queue. Code already inside a step calls
// rememberMainSubtitleStep itself.
void CXOptions::rememberMainSubtitle(const LastLoadSubtitle& subtitle) {
    remembering([&] { rememberMainSubtitleStep(subtitle); });
}

// To be called only within remembering(), which keeps the item copy and the records from being
// changed by two steps at once. Media-server items go to their record, others with a library id to
// the library; the item copy is updated in both cases.
void CXOptions::rememberMainSubtitleStep(const LastLoadSubtitle& subtitle) {
    if (!playableMediaItem) return;
    playableMediaItem->lastLoadMainSubtitle = subtitle;
    if (auto built = makeCachedPlayedMediaServerItem(*playableMediaItem)) {
        SharedSettings::updatePlayedMediaServerItem(
            *built, [&](CachedPlayedMediaServerItem& record) { record.lastLoadMainSubtitle = subtitle; });
    } else if (auto id = playableMediaItem->mediaItemId) {
        DispatchQueue::global()->async(
            [id = *id, subtitle] { LocalDBManager::shared().updateLastMainSubtitle(id, subtitle); });
    }
}

// Does two things in one step: the file joins the item's stored subtitles, so that
// externalSubtitleParams offers it again, and it becomes the subtitle to start with. Either alone
// would not be enough to restore it.
void CXOptions::rememberExternalSubtitle(const std::string& path) {
    remembering([&] {
        // Kept below Documents, so the file is found again after the container moved.
        std::string stored = relativePathToDocuments(path);
        if (playableMediaItem)
            ArdoSubtitleCacher::shared().addSubtitles({stored}, playableMediaItem->cacheKey());
        LastLoadSubtitle subtitle;
        subtitle.url = stored;
        subtitle.isExternal = true;
        // Once it lies on disk it is a local file, even if it was downloaded. The online mark
        // would send it to the comparison with the server's links in autoloadExternalSubtitle.
        subtitle.isOnline = false;
        rememberMainSubtitleStep(subtitle);
    });
}

namespace {

// "name.srt", then "name 2.srt", "name 3.srt", ... in the same folder.
std::string numberedName(const std::string& name, int number) {
    // Numbers below 2 leave the name alone. The number goes before the last dot, so "a.en.srt"
    // with 2 becomes "a.en 2.srt"; a name like ".srt" or one without a dot gets it at the end.
    if (number < 2) return name;
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + " " + std::to_string(number);
    return name.substr(0, dot) + " " + std::to_string(number) + name.substr(dot);
}

} // namespace

// Splits the target into folder and name. When safeFileName gives no name, the one suggested with
// the download is used.
void CXOptions::downloadSubtitle(const URL& from, const URL& to) {
    downloadSubtitle(from, to.deletingLastPathComponent(), safeFileName(to.lastPathComponent()));
}

// Downloads to a temporary place, moves the file into the folder under a free name and then has it
// remembered on the main thread. The file is kept even if the options are gone by then; only the
// remembering is left out.
void CXOptions::downloadSubtitle(const URL& from, const URL& folder, const std::optional<std::string>& name) {
    std::weak_ptr<CXOptions> weakSelf = weak_from_this();
    urlDownloadTemporarily(from, std::nullopt, [weakSelf, folder, name](Result<DownloadedFile> file) {
        if (!file) {
            CXLogger::error("[CXOptions] subtitle download failed: " + file.error().localizedDescription());
            return;
        }
        auto& files = FileManager::defaultManager();
        std::string folderPath = folder.path();
        std::string fileName = name.value_or(file->fileName);
        // Another subtitle already holds the name: this one goes beside it under a free name,
        // and the file actually written is the one remembered.
        std::optional<std::string> written;
        // Tries the plain name first and then numbers up to 1000, and stops as soon as a move
        // succeeds.
        for (int number = 1; number <= 1000 && !written; ++number) {
            std::string target = folderPath + "/" + numberedName(fileName, number);
            // A name that would lead out of the folder, for example one with a slash in it, ends
            // the loop, and the download counts as not kept.
            if (URL::fileURLWithPath(target).deletingLastPathComponent().path() != folderPath) break;
            if (files.fileExists(target)) continue;
            // moveItem returns an error, so an empty result means success. If the move fails,
            // perhaps because the name was taken after the check above, the next number is tried.
            if (!files.moveItem(file->fileURL.path(), target)) written = target;
        }
        if (!written) {
            CXLogger::error("[CXOptions] could not keep the downloaded subtitle " + fileName);
            return;
        }
        // The remembering steps belong to the main thread, with the item copy.
        DispatchQueue::main()->async([weakSelf, path = *written] {
            if (auto self = weakSelf.lock()) self->rememberExternalSubtitle(path);
        });
    });
}

// ---- Now playing -----------------------------------------------------------------------------

void CXOptions::setupNowPlayingInfo() {
    // The title is set even when there is no poster; only the artwork depends on it.
    if (!playableMediaItem) return;
    overrideNowPlayingItemTitle = std::optional<std::string>(playableMediaItem->title);
    auto poster = playableMediaItem->posterImage;
    if (!poster) return;
    std::weak_ptr<CXOptions> weakSelf = weak_from_this();
    // The image is fetched when this closure is called, not here. The closure is stored in the
    // options themselves, so holding them strongly would form a cycle and they would never be
    // freed.
    nowPlayingItemArtworkUpdateClosure = std::function<void()>([weakSelf, poster = *poster] {
        CXUtils::fetchData(poster, [weakSelf](std::shared_ptr<UIImage> image) {
            if (auto self = weakSelf.lock()) self->updateNowPlayingArtwork(image);
        });
    });
}

void CXOptions::updateNowPlayingArtwork(const std::shared_ptr<UIImage>& image) {
    // A failed fetch arrives as a null image and leaves the present artwork untouched.
    if (!image) return;
    // The same image is returned for every requested size; the closure shares ownership of it, so
    // it lives as long as the artwork.
    auto artwork = std::make_shared<MPMediaItemArtwork>(image->size(), [image](CGSize) { return image; });
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    auto info = center.nowPlayingInfo();
    // Without now-playing information there is nothing to decorate.
    if (!info) return;
    (*info)[MPMediaItemPropertyArtwork] = artwork;
    // The information is read, extended by one entry and set back whole, so the title and the
    // other entries already there are kept.
    center.setNowPlayingInfo(std::move(info));
}
