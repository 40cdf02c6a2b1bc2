// Which external subtitles the core player is given, which subtitle it starts with, and how the
// user's choice in the player is remembered.

#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
#include "ArdoMPV/ArdoDefaults.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/FileNameMatching.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "KZPlayerCore/Core/URLHelpers.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"

#include <algorithm>

namespace {

// The characters are taken as unsigned, because tolower is undefined for the negative values a
// plain char can have.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Searching backwards from position 0 can only match at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Another app's request may name a subtitle to load: only a web address is taken, never a file
// on this machine or one of the engines' own protocols.
std::optional<URL> openWithSubtitleURL(const PlayableMediaItem& item) {
    if (!item.openWithInfo || !item.openWithInfo->subtitleString) return std::nullopt;
    const std::string& text = *item.openWithInfo->subtitleString;
    auto url = URL::string(text);
    if (!url) return std::nullopt;
    // Schemes are case-insensitive, so "HTTPS" has to pass as well. An address without a scheme
    // becomes an empty text and is refused.
    auto scheme = lowercased(url->scheme().value_or(""));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!OpenWithParams::isPlayableAddress(text)) return std::nullopt;
    return url;
}

// Cuts at the last dot only: "film.en.srt" gives "film.en". A name without a dot, or with its only
// dot in front such as ".srt", stays whole, so the result is not empty for a name that has
// characters.
std::string fileNameWithoutExtension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "/a/b/film.srt" gives "film"; a path without a slash is treated as a bare name.
std::string lastComponentWithoutExtension(const std::string& path) {
    auto slash = path.rfind('/');
    return fileNameWithoutExtension(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

// Builds the list in a fixed order: the subtitle named by another app, the stored downloads, the
// files from the video's folder, then the cloud drive's or media server's tracks. It also tidies
// the store, as entries whose file cannot be read are removed on the way. Without an item the list
// is empty.
std::vector<SubtitleParam> CXOptions::externalSubtitleParams() {
    std::vector<SubtitleParam> params;
    if (!playableMediaItem) return params;
    const PlayableMediaItem item = *playableMediaItem;
    auto& files = FileManager::defaultManager();

    if (auto url = openWithSubtitleURL(item)) params.push_back({std::nullopt, *url, {}});

    std::string key = item.cacheKey();
    // Must come before the look-up below, or subtitles stored under the old key would not be found
    // under the new one.
    if (auto old = item.legacyCacheKey()) ArdoSubtitleCacher::shared().moveSubtitles(*old, key);
    auto stored = ArdoSubtitleCacher::shared().cachedSubtitles(key).value_or(std::vector<std::string>{});
    // "stored" is this method's own list, so removing an entry from the cacher does not disturb
    // the loop. The removal uses the path as it was stored, not the absolute one made from it.
    for (auto& path : stored) {
        std::string absolute = rememberedLocalFilePath(path);
        if (!absolute.empty() && files.fileExists(absolute) && files.isReadableFile(absolute)) {
            params.push_back({std::nullopt, URL::fileURLWithPath(absolute), {}});
        } else {
            // A download that is gone is not offered again.
            ArdoSubtitleCacher::shared().removeSubtitle(path, key);
        }
    }

    for (auto& path : sameFolderSubtitleList) {
        // Stored paths are relative to Documents, so the folder's path is brought into that form
        // before comparing. A download that lies in the video's own folder is thus listed once.
        if (std::find(stored.begin(), stored.end(), relativePathToDocuments(path)) != stored.end()) continue;
        params.push_back({std::nullopt, URL::fileURLWithPath(path), {}});
    }

    if (item.isAliyunStream)
        for (auto& track : cloudDriveSubtitleList)
            params.push_back({track.language.value_or("udn"), track.url, {}});

    if (item.isFromMediaServer)
        for (auto& subtitle : mediaServerExternalSubtitleList) {
            // An entry without a link, or with one that cannot be parsed, is left out; the others
            // keep the server's order.
            if (!subtitle.url) continue;
            if (auto url = URL::string(*subtitle.url)) params.push_back({subtitle.name, *url, {}});
        }
    return params;
}

// Tries four sources in turn: the subtitle named by another app, the remembered one, an
// automatically chosen external one and an embedded stream. A choice counts only if it is among
// the infos given; otherwise the next source is asked. The second argument is not used. A null
// result means that nothing is to be selected.
std::shared_ptr<SubtitleInfo>
CXOptions::preferredSubtitleInfo(const std::vector<std::shared_ptr<SubtitleInfo>>& infos,
                                 const std::optional<std::string>&) {
    // Embedded streams are collected apart because the remembered number counts only them: an
    // external subtitle standing before them in the list must not shift it.
    std::vector<std::shared_ptr<KZMediaStream>> embedded;
    std::vector<std::shared_ptr<URLSubtitleInfo>> urlInfos;
    std::vector<std::string> localPaths;
    for (auto& info : infos) {
        if (auto stream = std::dynamic_pointer_cast<KZMediaStream>(info)) {
            embedded.push_back(stream);
        } else if (auto urlInfo = std::dynamic_pointer_cast<URLSubtitleInfo>(info)) {
            urlInfos.push_back(urlInfo);
            if (urlInfo->downloadURL().isFileURL()) localPaths.push_back(urlInfo->downloadURL().path());
        }
    }
    // Two ways to compare: web addresses by their full text, query included, and files by their
    // path alone.
    auto fullText = [](const URL& url) { return url.absoluteString(); };
    auto filePath = [](const URL& url) { return url.path(); };

    if (playableMediaItem) {
        if (auto url = openWithSubtitleURL(*playableMediaItem))
            if (auto found = subtitleInfo(url->absoluteString(), fullText, urlInfos)) return found;
    }

    // A remembered subtitle that is no longer on offer does not end the search; the automatic
    // choice follows.
    if (auto remembered = rememberedMainSubtitle()) {
        if (remembered->isExternal) {
            if (remembered->url)
                if (auto found = subtitleInfo(rememberedLocalFilePath(*remembered->url), urlInfos)) return found;
        } else if (remembered->internalId) {
            // Remembered as position + 1, so the first embedded stream (1) is restored too.
            int64_t position = *remembered->internalId - 1;
            // A remembered 3 restores the stream at position 2. A remembered 0 gives -1 and, like
            // a number beyond the end, is passed over.
            if (position >= 0 && position < static_cast<int64_t>(embedded.size())) return embedded[position];
        }
    }

    if (auto automatic = autoloadExternalSubtitle(localPaths)) {
        // The automatic choice is either a local path or a web address in one string; the prefix
        // "http" also covers "https" and decides how it is compared.
        auto found = startsWith(*automatic, "http") ? subtitleInfo(*automatic, fullText, urlInfos)
                                                    : subtitleInfo(*automatic, filePath, urlInfos);
        if (found) return found;
    }
    return autoloadInternalSubtitle(embedded);
}

// For a media-server item with a matching record, that record decides even when it holds no
// subtitle. The item's own copy is used when no record matches.
std::optional<LastLoadSubtitle> CXOptions::rememberedMainSubtitle() {
    if (!playableMediaItem) return std::nullopt;
    if (auto built = makeCachedPlayedMediaServerItem(*playableMediaItem)) {
        for (auto& stored : SharedSettings::playedMediaServerItems())
            if (stored.mediaServerItemKey == built->mediaServerItemKey) return stored.lastLoadMainSubtitle;
    }
    return playableMediaItem->lastLoadMainSubtitle;
}

// Returns a path or an address, not an info. The stages run in order and a later one replaces the
// candidate of an earlier one, so a cloud or server track takes precedence over a local file with
// a matching name.
std::optional<std::string>
CXOptions::autoloadExternalSubtitle(const std::vector<std::string>& localSubtitlePaths) {
    if (!playableMediaItem) return std::nullopt;
    const PlayableMediaItem& item = *playableMediaItem;
    const int64_t autoloadType = ArdoDefaults::getDefaultsInt(SharedUtils::kSubtitleAutoloadTypeKey, 2);
    // Any value of 1 or more turns the automatic choice on, and an unset key counts as 2.
    const bool autoload = autoloadType >= 1;
    std::optional<std::string> candidate;

    if (autoload) {
        std::string videoName = fileNameWithoutExtension(item.fileName);
        // The list order decides between several matching files, because the search stops at the
        // first.
        for (auto& path : localSubtitlePaths)
            if (fileNamesMatch(videoName, lastComponentWithoutExtension(path))) {
                candidate = path;
                break;
            }
        // A lone subtitle is taken for the video's own unless it came with the folder: there a
        // file of another name belongs to another video, and is listed, not chosen.
        if (!candidate && localSubtitlePaths.size() == 1) {
            const bool fromFolder = std::find(sameFolderSubtitleList.begin(), sameFolderSubtitleList.end(),
                                              localSubtitlePaths.front()) != sameFolderSubtitleList.end();
            if (!fromFolder) candidate = localSubtitlePaths.front();
        }
    }

    // A track marked "chi" is taken, or a lone track whatever its language. The loop runs to the
    // end, so the last of several "chi" tracks is kept.
    if (item.isAliyunStream)
        for (auto& track : cloudDriveSubtitleList)
            if (autoload &&
                (track.language == std::optional<std::string>("chi") || cloudDriveSubtitleList.size() == 1))
                candidate = track.url.absoluteString();

    if (item.isFromMediaServer && !mediaServerExternalSubtitleList.empty()) {
        const auto& list = mediaServerExternalSubtitleList;
        auto& remembered = item.lastLoadMainSubtitle;
        std::optional<const MediaServerExternalUrl*> same;
        // This check does not depend on the autoload setting: a server subtitle the user chose
        // before comes back even with autoload off. Only the fallback to the first entry needs the
        // setting.
        if (remembered && remembered->isOnline)
            for (auto& subtitle : list)
                // The classic engine remembers a server's link without its token.
                if (subtitle.url && remembered->url &&
                    mediaServerLinkWithoutToken(*subtitle.url) == mediaServerLinkWithoutToken(*remembered->url))
                    same = &subtitle;
        if (same)
            candidate = (*same)->url;
        else if (autoload)
            candidate = list.front().url;
    }
    return candidate;
}

// With the setting on and at least one embedded stream, this always finds one: by language if
// possible, else the first. The setting counts as on when it was never stored.
std::shared_ptr<KZMediaStream>
CXOptions::autoloadInternalSubtitle(const std::vector<std::shared_ptr<KZMediaStream>>& embeddedStreams) {
    if (!CXDefaults::boolForKey("enableAutoloadFirstInternalSubtitle", true) || embeddedStreams.empty())
        return nullptr;
    auto simplified = firstSimplifiedChineseStream(embeddedStreams);
    auto traditional = firstTraditionalChineseStream(embeddedStreams);
    auto language = CXSettings::autoloadInternalLanguage();
    // The two Chinese variants stand in for each other. If simplified is wanted and only a
    // traditional stream exists, that one is taken before the search by code below.
    if (language == subtitleLanguageIdChi()) {
        if (simplified) return simplified;
        if (traditional) return traditional;
    } else if (language == subtitleLanguageIdZht()) {
        if (traditional) return traditional;
        if (simplified) return simplified;
    }
    // Here the code must equal one of the two forms of the language exactly; a longer code such as
    // one with a region does not match.
    for (auto& stream : embeddedStreams) {
        auto code = stream->languageCode();
        if (code && (*code == language.id || *code == language.iso639Language)) return stream;
    }
    return embeddedStreams.front();
}

// An embedded track is remembered by number and a local file by path, both at once. An online one
// is first downloaded in the background and remembered as a local file afterwards. An empty
// selection changes nothing, so the earlier choice stays remembered.
void CXOptions::rememberSubtitleSelection(const std::optional<SelectedSubtitleTrack>& track) {
    if (!track) return;
    if (track->internalSubIndex) {
        LastLoadSubtitle subtitle;
        // The first stream is stored as 1. preferredSubtitleInfo subtracts the 1 again, so both
        // places have to change together.
        subtitle.internalId = static_cast<int64_t>(*track->internalSubIndex) + 1;
        rememberMainSubtitle(subtitle);
        return;
    }
    auto info = std::dynamic_pointer_cast<URLSubtitleInfo>(track->subtitleInfo);
    if (!info) return;
    URL download = info->downloadURL();
    if (download.isFileURL()) {
        rememberExternalSubtitle(download.path());
        return;
    }
    // A web subtitle without this mark, such as a link that is merely played, is neither saved nor
    // remembered here.
    if (!track->isDownloadSubtitle) return;

    auto folder = CXUtils::onlineSubtitlesFolder();
    if (!folder) {
        CXLogger::error("[CXOptions] no Online_Subs folder: " + folder.error().localizedDescription());
        return;
    }
    // The name comes from an online result: only a plain file name may become the target; the
    // server's suggested name (made safe) stands in for one that is not.
    auto name = safeFileName(info->name());
    // Held weakly, so a waiting block does not keep the options alive. Folder and name are
    // captured by value because this method has returned by the time the block runs.
    std::weak_ptr<CXOptions> weakSelf = weak_from_this();
    DispatchQueue::global()->async([weakSelf, download, folder = *folder, name] {
        if (auto self = weakSelf.lock()) self->downloadSubtitle(download, folder, name);
    });
}
