#pragma once
// The one record both players open: what to play (url), how to reach it (authorization values,
// stream flags, user agent), what to show, where to resume, which tracks to restore, and which
// library item, media-server item or drive file it stands for so that position, track choices
// and watched state can be written back. A plain value: each holder changes its own copy.
//
// Two records are the same item when their URLs are (nothing else is compared).

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct MediaItemTVInfo;

struct PlayableMediaItem {
    // The blank record: nothing known but the address. Every builder starts from it.
    explicit PlayableMediaItem(URL url);

    URL url;
    std::optional<OpenWithParams> openWithInfo;
    // The file's own resolved link; kept when url is replaced by one of a drive's play sources.
    std::optional<URL> originalURL;
    std::optional<UUID> mediaItemId;
    std::optional<std::string> mediaServerItemId;
    std::optional<std::string> mediaServerMediaSourceId;
    std::optional<MediaType> mediaType;
    bool isFromMediaServer = false;
    std::optional<UUID> fileSourceProviderId;
    std::optional<UUID> fileSourceId;
    std::optional<FileSourceProviderType> fileSourceType;
    std::string path;
    std::string realPath;
    std::optional<std::string> cloudDriveFileID;
    std::string subtitleSearchName;
    std::string title;
    std::string fileName;
    std::string fileExtension;  // lower case, no dot; "strm" marks a link file
    int64_t seasonNumber = -1;  // -1 when unknown, 0 for specials
    int64_t episodeNumber = -1; // -1 when unknown
    double progress = 0;        // fraction of duration watched
    std::optional<double> duration;
    bool isDolbyVision = false;
    bool isHDR = false;
    bool isDolbyVisionP5 = false;
    bool hasFFmpegInfo = false;
    std::optional<int64_t> videoWidth;
    std::optional<int64_t> videoHeight;
    std::optional<int64_t> fileSize;
    std::optional<int64_t> videoDisplayWidth;
    std::optional<int64_t> videoDisplayHeight;
    int64_t videoIntentedRotate = 0; // the stored key is spelled so
    std::optional<int64_t> lastLoadAudioIndex;
    std::optional<LastLoadSubtitle> lastLoadMainSubtitle;
    std::optional<LastLoadSubtitle> lastLoadSecondSubtitle;
    std::optional<Date> createDate;
    std::optional<Date> updateDate;
    bool needGetThumbnail = false;
    std::optional<std::string> bearerAccessToken;
    std::optional<std::string> basicAccessToken;
    std::optional<std::string> embyAccessToken;
    std::optional<std::string> embyAPIHeader;
    std::optional<std::string> mediaServerPlaySessionId;
    bool isBaiduStream = false;
    std::string baiduDriveUserAgentHeader;
    bool isAliyunStream = false;
    std::optional<std::string> overview;
    std::optional<URL> posterImage;
    std::optional<URL> backdropImage;
    std::vector<MediaItemSource> relatedMediaItemSources;
    std::optional<double> introTime;
    std::optional<double> endCreditTime;
    std::optional<int64_t> tmdbID;
    // The show's key for the per-season track choices.
    std::optional<std::string> tvInfoId;
    bool isFrom115 = false;
    std::optional<std::string> episodeName;

    bool operator==(const PlayableMediaItem& other) const {
        return url.absoluteString() == other.url.absoluteString();
    }

    // Where the online subtitle search keeps the subtitles downloaded for this item: for a
    // media-server item its id in the clear followed by the digest of the path; for a drive
    // file the digest of its drive id followed by the path; else the digest of the path.
    std::string cacheKey() const;
    // The key earlier versions filed a drive file's subtitles under (the digest of the id, then the
    // raw path); none for other items, whose key did not change.
    std::optional<std::string> legacyCacheKey() const;

    // "xpanvideo;lumora;1.0.0;macOS;<os major.minor.patch>;ts", sent for Baidu streams.
    static const std::string& baiduUserAgent();

    // A library item and the URL resolved for it. Reads the show from the library for TV
    // items (blocking on the store's context).
    static PlayableMediaItem fromMediaItem(const MediaItem& mediaItem, const URL& url);
    // How fromMediaItem reads a show from the library: the store sets it when it is made
    // (LocalDBManager::shared); before that no show is found.
    using ShowReader = std::function<std::optional<MediaItemTVInfo>(const std::optional<UUID>& tvInfoId)>;
    static void setShowReader(ShowReader reader);
    // A bare URL: titled by its last path component, nothing else known.
    static PlayableMediaItem fromURL(const URL& url);
    // A media-server item and the chosen version (sourceId) or stream; none when neither a
    // stream URL nor a matching version with a download address is there.
    static std::optional<PlayableMediaItem>
    fromMediaServerItem(const MediaServerItem& item, const std::optional<std::string>& accessToken,
                        const std::optional<std::string>& escapedAuthorization,
                        const std::optional<std::string>& sourceId, const std::optional<URL>& streamURL,
                        const std::optional<std::string>& playSessionId);

    // The episode texts both the builders and the up-next entries compose, for season S and
    // episode E (both 0 or more): the localised season-episode text, and the search tag
    // "S01E02" (numbers up to 9 get one leading zero).
    static std::string seasonEpisodeText(int64_t season, int64_t episode);
    static std::string searchTag(int64_t season, int64_t episode);
};

// Keys are the field names. Optional fields are left out when absent; the others are required.
// Enumerations by case name; nested records in their own forms.
// (A serializer of its own: the record has no blank state without a URL.)
NLOHMANN_JSON_NAMESPACE_BEGIN
template <> struct adl_serializer<PlayableMediaItem> {
    static void to_json(json& j, const PlayableMediaItem& value);
    static PlayableMediaItem from_json(const json& j);
};
NLOHMANN_JSON_NAMESPACE_END
