#include "Corvane_iOS/Model/PlayableMediaItem.h"

#include "ArdoFileProvider/Drives/BaiduClientUserAgent.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/ModelCoding.h"

// Every stored field, in the record's order; each name is also its JSON key.
#define PLAYABLE_MEDIA_ITEM_FIELDS(X)                                                                        \
    X(url)                                                                                                   \
    X(openWithInfo)                                                                                          \
    X(originalURL)                                                                                           \
    X(mediaItemId)                                                                                           \
    X(mediaServerItemId)                                                                                     \
    X(mediaServerMediaSourceId)                                                                              \
    X(mediaType)                                                                                             \
    X(isFromMediaServer)                                                                                     \
    X(fileSourceProviderId)                                                                                  \
    X(fileSourceId)                                                                                          \
    X(fileSourceType)                                                                                        \
    X(path)                                                                                                  \
    X(realPath)                                                                                              \
    X(cloudDriveFileID)                                                                                      \
    X(subtitleSearchName)                                                                                    \
    X(title)                                                                                                 \
    X(fileName)                                                                                              \
    X(fileExtension)                                                                                         \
    X(seasonNumber)                                                                                          \
    X(episodeNumber)                                                                                         \
    X(progress)                                                                                              \
    X(duration)                                                                                              \
    X(isDolbyVision)                                                                                         \
    X(isHDR)                                                                                                 \
    X(isDolbyVisionP5)                                                                                       \
    X(hasFFmpegInfo)                                                                                         \
    X(videoWidth)                                                                                            \
    X(videoHeight)                                                                                           \
    X(fileSize)                                                                                              \
    X(videoDisplayWidth)                                                                                     \
    X(videoDisplayHeight)                                                                                    \
    X(videoIntentedRotate)                                                                                   \
    X(lastLoadAudioIndex)                                                                                    \
    X(lastLoadMainSubtitle)                                                                                  \
    X(lastLoadSecondSubtitle)                                                                                \
    X(createDate)                                                                                            \
    X(updateDate)                                                                                            \
    X(needGetThumbnail)                                                                                      \
    X(bearerAccessToken)                                                                                     \
    X(basicAccessToken)                                                                                      \
    X(embyAccessToken)                                                                                       \
    X(embyAPIHeader)                                                                                         \
    X(mediaServerPlaySessionId)                                                                              \
    X(isBaiduStream)                                                                                         \
    X(baiduDriveUserAgentHeader)                                                                             \
    X(isAliyunStream)                                                                                        \
    X(overview)                                                                                              \
    X(posterImage)                                                                                           \
    X(backdropImage)                                                                                         \
    X(relatedMediaItemSources)                                                                               \
    X(introTime)                                                                                             \
    X(endCreditTime)                                                                                         \
    X(tmdbID)                                                                                                \
    X(tvInfoId)                                                                                              \
    X(isFrom115)                                                                                             \
    X(episodeName)

PlayableMediaItem::PlayableMediaItem(URL url)
    : url(std::move(url)), baiduDriveUserAgentHeader(baiduUserAgent()) {}

const std::string& PlayableMediaItem::baiduUserAgent() {
    // The provider's streaming request sends this same text.
    return ::baiduClientUserAgent();
}

std::string PlayableMediaItem::cacheKey() const {
    if (isFromMediaServer) return mediaServerItemId.value_or("") + sha256String(path);
    // An empty drive id names no file: keyed by the path alone.
    if (cloudDriveFileID && !cloudDriveFileID->empty()) return sha256String(*cloudDriveFileID + path);
    return sha256String(path);
}

std::optional<std::string> PlayableMediaItem::legacyCacheKey() const {
    if (isFromMediaServer || !cloudDriveFileID || cloudDriveFileID->empty()) return std::nullopt;
    return sha256String(*cloudDriveFileID) + path;
}

void nlohmann::adl_serializer<PlayableMediaItem>::to_json(nlohmann::json& j, const PlayableMediaItem& v) {
    j = nlohmann::json::object();
#define PUT_FIELD(name) ModelCoding::put(j, #name, v.name);
    PLAYABLE_MEDIA_ITEM_FIELDS(PUT_FIELD)
#undef PUT_FIELD
}

PlayableMediaItem nlohmann::adl_serializer<PlayableMediaItem>::from_json(const nlohmann::json& j) {
    ModelCoding::requireObject(j);
    URL url = [&] {
        URL read = *URL::string("x:");
        ModelCoding::get(j, "url", read);
        return read;
    }();
    PlayableMediaItem v(url);
#define GET_FIELD(name) ModelCoding::get(j, #name, v.name);
    PLAYABLE_MEDIA_ITEM_FIELDS(GET_FIELD)
#undef GET_FIELD
    return v;
}
