// The three ways a playable item is made: from a library item, a bare URL, a media-server item.
#include "Corvane_iOS/Model/PlayableMediaItem.h"

#include "Corvane_iOS/App/Foundation/ServiceSlot.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Bundle.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowercased(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes of non-ASCII names can have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The last component and the extension of a path or file name, as a path (no URL decoding).
URL asPath(const std::string& path) {
    // The added slash makes a bare name absolute, so it is not resolved against the current
    // directory; false marks it as no directory.
    return URL::fileURLWithPath(path.starts_with("/") ? path : "/" + path, false);
}

// Pads but never cuts: 7 gives "07", 12 gives "12" and 123 gives "123". The callers here pass
// numbers from 0 up.
std::string twoDigits(int64_t n) {
    return (n <= 9 ? "0" : "") + std::to_string(n);
}

bool isShowType(MediaType type) {
    return type == MediaType::TVEpisode || type == MediaType::TV || type == MediaType::TVSeason;
}

// An external file when a path is remembered, else an embedded track when an index is.
std::optional<LastLoadSubtitle> remembered(const std::optional<std::string>& path, int64_t index) {
    // A path wins even when an index is stored as well. An index below 1 counts as nothing
    // remembered, so 0 never selects a track.
    if (path && !path->empty()) return LastLoadSubtitle{*path, std::nullopt, true, false};
    if (index >= 1) return LastLoadSubtitle{std::nullopt, index, false, false};
    return std::nullopt;
}

// Never destroyed: a scrape or a sync task still running at exit may set or read it.
ServiceSlot<PlayableMediaItem::ShowReader>& showReaderSlot = *new ServiceSlot<PlayableMediaItem::ShowReader>();

// Gives nothing both when no reader was set and when the one set is an empty function, which would
// throw if called.
std::optional<MediaItemTVInfo> readShow(const std::optional<UUID>& id) {
    auto reader = showReaderSlot.get();
    if (!reader || !*reader) return std::nullopt;
    return (*reader)(id);
}

} // namespace

std::string PlayableMediaItem::seasonEpisodeText(int64_t season, int64_t episode) {
    // Season 0 holds the specials; its format receives the episode alone, so the first placeholder
    // there stands for the episode and not the season.
    if (season == 0)
        return ModelSupport::formatted(
            Bundle::main().localizedString("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail.Special"),
            {episode});
    return ModelSupport::formatted(
        Bundle::main().localizedString("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail"), {season, episode});
}

// Season 1, episode 2 gives "S01E02". Unlike seasonEpisodeText this is not localised, so the
// search name keeps one form in every language.
std::string PlayableMediaItem::searchTag(int64_t season, int64_t episode) {
    return "S" + twoDigits(season) + "E" + twoDigits(episode);
}

// Has to be called before fromMediaItem for an episode to get its tmdbID; until then readShow
// finds nothing and the field keeps its default.
void PlayableMediaItem::setShowReader(ShowReader reader) {
    showReaderSlot.set(std::move(reader));
}

// Copies the library record first, then derives names, remembered tracks and artwork from it. The
// address to play comes from the caller and is also kept as originalURL; nothing in the record
// replaces it.
PlayableMediaItem PlayableMediaItem::fromMediaItem(const MediaItem& m, const URL& u) {
    PlayableMediaItem item(u);
    item.originalURL = u;
    item.mediaItemId = m.id;
    item.mediaType = m.type;
    item.path = m.path;
    item.realPath = m.realPath;
    item.cloudDriveFileID = m.cloudDriveFileID;
    item.seasonNumber = m.seasonNumber;
    item.episodeNumber = m.episodeNumber;
    item.progress = m.progress;
    item.relatedMediaItemSources = m.relatedMediaItemSources;
    item.fileSourceProviderId = m.fileSourceProviderID;
    item.fileSourceId = m.fileSourceID;
    item.fileSourceType = m.fileSourceProviderType;
    item.fileName = m.fileName.value_or("");
    // "Film.MKV" gives "mkv". Without a file name the extension keeps its default.
    if (!item.fileName.empty()) item.fileExtension = lowercased(asPath(item.fileName).pathExtension());

    // Flags and sizes missing from the file's details become false or 0; without any details the
    // item's own defaults stay.
    if (const auto& info = m.localInfo) {
        item.isHDR = info->isHDR.value_or(false);
        item.isDolbyVision = info->isDolbyVision.value_or(false);
        item.isDolbyVisionP5 = info->isDolbyVisionP5.value_or(false);
        item.hasFFmpegInfo = info->hasFFmpegInfo.value_or(false);
        item.duration = info->duration.value_or(0);
        item.videoWidth = info->width.value_or(0);
        item.videoHeight = info->height.value_or(0);
        item.fileSize = info->fileSize;
        item.createDate = info->createDate;
        item.updateDate = info->updateDate;
    }

    // A show's name beats a movie's, which beats the file's.
    std::string base = item.fileName;
    // The later assignment wins, so the order of these two lines sets the precedence.
    if (m.movieInfo && m.movieInfo->name) base = *m.movieInfo->name;
    if (m.tvInfoName) base = *m.tvInfoName;
    // Season 0 and episode 0 count as numbered; a negative value in either means the number is not
    // known.
    const bool numbered = m.seasonNumber >= 0 && m.episodeNumber >= 0;
    if (numbered && isShowType(m.type)) {
        // For base "Show", season 1 and episode 2 the search name is "Show S01E02", while the
        // title carries the localised text instead.
        item.title = base + " " + seasonEpisodeText(m.seasonNumber, m.episodeNumber);
        item.subtitleSearchName = base + " " + searchTag(m.seasonNumber, m.episodeNumber);
    } else {
        item.title = base;
        item.subtitleSearchName = base;
    }

    item.needGetThumbnail = m.isMissingArtwork();
    item.lastLoadAudioIndex = m.lastAudioIndex;
    item.lastLoadMainSubtitle = remembered(m.lastMainSubtitlePath, m.lastMainSubtitleIndex);
    item.lastLoadSecondSubtitle = remembered(m.lastSecondSubtitlePath, m.lastSecondSubtitleIndex);

    auto poster = [](const std::optional<URL>& image) -> std::optional<URL> {
        if (!image) return std::nullopt;
        return tmdbOriginalImageResource(*image).downloadURL;
    };
    auto backdrop = [](const std::optional<URL>& image) -> std::optional<URL> {
        if (!image) return std::nullopt;
        return tmdbW500ImageResource(*image).downloadURL;
    };
    // A movie without movieInfo also fails the show test below, so its overview, images and tmdbID
    // stay at their defaults.
    if (m.type == MediaType::Movie && m.movieInfo) {
        item.overview = m.movieInfo->overview;
        item.posterImage = poster(m.movieInfo->posterImage);
        item.backdropImage = backdrop(m.movieInfo->backdropImage);
        item.tmdbID = m.movieInfo->tmdbID;
    } else if (isShowType(m.type)) {
        item.overview = m.tvInfoOverview;
        if (m.tvInfoId) item.tvInfoId = m.tvInfoId->uuidString();
        item.posterImage = poster(m.tvInfoPosterImage);
        item.backdropImage = backdrop(m.tvInfoBackdropImage);
        // The show is read only for a numbered entry, as nothing but the episode's tmdbID is taken
        // from it. The other show fields come straight from the library item.
        if (numbered) {
            auto show = readShow(m.tvInfoId);
            if (show && show->seasonInfoList) {
                for (const auto& season : *show->seasonInfoList) {
                    if (season.seasonNumber != m.seasonNumber) continue;
                    if (season.episodeInfoList)
                        for (const auto& episode : *season.episodeInfoList)
                            if (episode.episodeNumber == m.episodeNumber) {
                                item.tmdbID = episode.tmdbID;
                                break;
                            }
                    // The search ends at the first season with the right number, even if the
                    // episode is not in it; tmdbID then stays as it was.
                    break;
                }
            }
        }
    }
    item.isFrom115 = item.fileSourceType == FileSourceProviderType::Drive115;
    return item;
}

// Only the address and a title are known here. No library or server id is set, and
// subtitleSearchName is not filled from the title.
PlayableMediaItem PlayableMediaItem::fromURL(const URL& url) {
    PlayableMediaItem item(url);
    item.title = url.lastPathComponent();
    return item;
}

// Picks the media source and the address first, since without an address there is no item to
// build. The plain name is then set as title and replaced further down for numbered episodes.
std::optional<PlayableMediaItem> PlayableMediaItem::fromMediaServerItem(
    const MediaServerItem& i, const std::optional<std::string>& accessToken,
    const std::optional<std::string>& escapedAuthorization, const std::optional<std::string>& sourceId,
    const std::optional<URL>& streamURL, const std::optional<std::string>& playSessionId) {
    const MediaServerMediaSource* source = nullptr;
    for (const auto& candidate : i.mediaSources)
        if (candidate.id == sourceId) {
            source = &candidate;
            break;
        }
    // A given stream address beats the source's download address. If sourceId matches no source,
    // only streamURL can supply one, and without it the result is empty.
    std::optional<URL> address = streamURL;
    if (!address && source) address = source->downloadURL;
    if (!address) return std::nullopt;

    PlayableMediaItem item(*address);
    item.mediaServerItemId = i.id;
    item.path = i.path.value_or("");
    item.realPath = item.path;
    // Missing numbers become -1 and not 0, because 0 is a real season, the specials, and would
    // pass the episode test below.
    item.seasonNumber = i.parentIndexNumber.value_or(-1);
    item.episodeNumber = i.indexNumber.value_or(-1);
    item.progress = i.progress.value_or(0);
    item.fileName = i.fileName.value_or("");
    item.embyAccessToken = accessToken;
    item.embyAPIHeader = escapedAuthorization;
    if (source) {
        // The name of the chosen source's file replaces the item's own, so an entry with several
        // sources shows the one being played. A missing or empty path leaves the first name in
        // place.
        if (source->path && !source->path->empty()) item.fileName = asPath(*source->path).lastPathComponent();
        if (source->container) item.fileExtension = lowercased(*source->container);
    }
    item.duration = static_cast<double>(i.duration.value_or(0));
    item.fileSize = i.size;
    item.title = i.name;
    item.subtitleSearchName = i.name;
    item.isFromMediaServer = true;
    item.mediaServerPlaySessionId = playSessionId;
    item.mediaServerMediaSourceId = sourceId;
    item.introTime = i.introTime;
    item.endCreditTime = i.endCreditTime;

    // An entry without a type is treated as a plain video, like the types the switch does not
    // name.
    if (!i.type) {
        item.mediaType = MediaType::Video;
    } else {
        switch (*i.type) {
        // All three show levels become TV, not TVSeason or TVEpisode, and tvInfoId receives the
        // season's id.
        case MediaServerItemType::Series:
        case MediaServerItemType::Season:
        case MediaServerItemType::Episode:
            item.mediaType = MediaType::TV;
            item.tvInfoId = i.seasonId;
            break;
        case MediaServerItemType::Movie:
            item.mediaType = MediaType::Movie;
            break;
        case MediaServerItemType::PlexMovieCollection:
            item.mediaType = MediaType::MovieCollection;
            break;
        default:
            item.mediaType = MediaType::Video;
        }
        // An episode lacking either number keeps its own name as title and search name.
        if (*i.type == MediaServerItemType::Episode && item.seasonNumber >= 0 && item.episodeNumber >= 0) {
            std::string base = i.seriesName.value_or("");
            item.title = base + " " + seasonEpisodeText(item.seasonNumber, item.episodeNumber);
            // A regular episode ends in its own name, as in "... - Pilot"; a special does not get
            // it.
            if (item.seasonNumber != 0) item.title += " - " + i.name;
            item.subtitleSearchName = base + " " + searchTag(item.seasonNumber, item.episodeNumber);
        }
    }
    item.overview = i.overview;
    // An episode shows the picture of its series; if that is missing, its own primaryImage is not
    // used instead.
    const auto& image = i.type == MediaServerItemType::Episode ? i.seriesPrimaryImage : i.primaryImage;
    // The width is appended as a further parameter, so the image address must already contain a
    // query.
    if (image) item.posterImage = URL::string(*image + "&maxWidth=400");
    return item;
}
