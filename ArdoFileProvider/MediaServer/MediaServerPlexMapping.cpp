#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"

#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "Platform/Foundation/URLComponents.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace MediaServerJSON;
using nlohmann::json;

namespace {

Date unixDate(int64_t seconds) {
    return Date::fromTimeIntervalSince1970(static_cast<double>(seconds));
}

std::optional<MediaServerItemType> plexType(const json& o) {
    auto word = text(o, "type");
    if (!word) return MediaServerItemType::PlexFolder;
    if (*word == "movie") return MediaServerItemType::Movie;
    if (*word == "episode") return MediaServerItemType::Episode;
    if (*word == "season") return MediaServerItemType::Season;
    if (*word == "show") return MediaServerItemType::Series;
    if (*word == "playlist") return MediaServerItemType::PlexPlaylist;
    if (*word == "collection") return MediaServerItemType::PlexMovieCollection;
    if (*word == "tag") {
        auto tagType = integer(o, "tagType");
        if (!tagType) return MediaServerItemType::Video;
        if (*tagType == 6) return MediaServerItemType::Actor;
        if (*tagType == 4) return MediaServerItemType::Director;
        return std::nullopt;
    }
    return MediaServerItemType::Video;
}

std::optional<int64_t> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    size_t start = (*text)[0] == '-' || (*text)[0] == '+' ? 1 : 0;
    if (start == text->size()) return std::nullopt;
    for (size_t i = start; i < text->size(); ++i)
        if ((*text)[i] < '0' || (*text)[i] > '9') return std::nullopt;
    try {
        return std::stoll(*text);
    } catch (...) {
        return std::nullopt;
    }
}

void fillByType(MediaServerItem& item, const json& o) {
    switch (*item.type) {
    case MediaServerItemType::Episode:
        item.seriesName = text(o, "grandparentTitle");
        item.seasonName = text(o, "parentTitle");
        item.seriesId = text(o, "grandparentRatingKey");
        item.seasonId = text(o, "parentRatingKey");
        item.indexNumber = integer(o, "index");
        item.parentIndexNumber = integer(o, "parentIndex");
        break;
    case MediaServerItemType::Season:
        item.seriesName = text(o, "parentTitle");
        item.seriesId = text(o, "parentRatingKey");
        item.indexNumber = integer(o, "index");
        item.childCount = integer(o, "leafCount");
        break;
    case MediaServerItemType::Series:
        item.indexNumber = integer(o, "index");
        item.childCount = integer(o, "childCount");
        break;
    case MediaServerItemType::PlexPlaylist:
        item.childCount = integer(o, "leafCount");
        break;
    case MediaServerItemType::PlexMovieCollection:
        item.childCount = decimal(text(o, "childCount"));
        item.indexNumber = integer(o, "index");
        item.minYear = text(o, "minYear");
        item.maxYear = text(o, "maxYear");
        break;
    default:
        break;
    }
}

} // namespace

std::optional<std::string> plexImageLink(const MediaServerPlexContext& context, const std::string& imagePath,
                                         int64_t width, int64_t height) {
    auto parts =
        URLComponents::string(context.baseURL.appendingPathComponent("photo/:/transcode").absoluteString());
    if (!parts) return std::nullopt;
    parts->setQueryItems(std::vector<URLQueryItem>{
        {"width", std::to_string(width)},
        {"height", std::to_string(height)},
        {"minSize", "1"},
        {"upscale", "1"},
        {"X-Plex-Token", context.token},
        {"url", imagePath},
    });
    auto url = parts->url();
    if (!url) return std::nullopt;
    return url->absoluteString();
}

std::optional<URL> plexPartLink(const MediaServerPlexContext& context, const std::string& key) {
    if (key.empty()) return std::nullopt;
    // The key ("/library/parts/1/2/file.mkv") stays under the base's own path: each of its
    // segments is encoded as one, and a key with a "." or ".." segment gives no link, since
    // the token goes with it.
    std::string text = context.baseURL.absoluteString();
    if (text.empty() || text.back() != '/') text += '/';
    std::string_view path = key;
    if (path.front() == '/') path.remove_prefix(1);
    for (bool first = true;; first = false) {
        auto slash = path.find('/');
        auto segment = mediaServerPathSegment(path.substr(0, slash));
        if (!segment) return std::nullopt;
        text += (first ? "" : "/") + *segment;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    auto url = URL::string(text);
    if (!url) return std::nullopt;
    URLComponents parts(*url);
    parts.setQueryItems(std::vector<URLQueryItem>{{"X-Plex-Token", context.token}});
    return parts.url();
}

std::optional<MediaServerPeople> peopleFromPlexTag(const json& tag, MediaServerPeopleType type) {
    auto id = integer(tag, "id");
    if (!id) return std::nullopt;
    MediaServerPeople person;
    person.id = std::to_string(*id);
    person.name = text(tag, "tag");
    person.role = text(tag, "role");
    person.tagKey = text(tag, "tagKey");
    person.type = type;
    person.primaryImage = pictureAddress(tag, "thumb");
    person.isPlex = true;
    return person;
}

std::optional<MediaServerItem> mediaServerItemFromPlexMetadata(const json& o,
                                                               const MediaServerPlexContext& context) {
    std::optional<std::string> id = text(o, "ratingKey");
    if (!id)
        if (auto number = integer(o, "id")) id = std::to_string(*number);
    if (!id) id = text(o, "key");
    if (!id) return std::nullopt;

    MediaServerItem item(*id, "");
    if (auto title = text(o, "title"))
        item.name = *title;
    else if (auto tag = text(o, "tag"))
        item.name = *tag;
    item.canDownload = true;
    item.canDelete = true;

    item.plexGuid = text(o, "guid");
    item.plexParentGuid = text(o, "parentGuid");
    item.playlistItemID = integer(o, "playlistItemID");
    item.originalTitle = text(o, "originalTitle").value_or("");
    item.key = text(o, "key");
    item.parentKey = text(o, "parentKey");
    item.sectionKey = text(o, "librarySectionKey");
    item.sectionTitle = text(o, "librarySectionTitle");
    item.productionYear = integer(o, "year");
    if (auto ms = integer(o, "duration")) item.duration = *ms / 1000;

    item.type = plexType(o);
    using T = MediaServerItemType;
    if (item.type != T::PlexPlaylist) {
        item.isPlayed = integer(o, "viewCount").value_or(0) > 0;
        if (item.type == T::Series || item.type == T::Season) {
            auto leaves = integer(o, "leafCount");
            auto viewed = integer(o, "viewedLeafCount");
            if (leaves && viewed) item.isPlayed = *leaves == *viewed;
        }
    }
    if (item.type) fillByType(item, o);

    if (auto added = integer(o, "addedAt")) item.creationDate = unixDate(*added);
    if (auto updated = integer(o, "updatedAt")) item.modifiedDate = unixDate(*updated);
    if (auto viewed = integer(o, "lastViewedAt")) item.lastPlayedDate = unixDate(*viewed);
    if (auto tagline = text(o, "tagline")) item.taglines = std::vector<std::string>{*tagline};
    item.officialRating = text(o, "contentRating");
    if (auto rating = number(o, "rating")) {
        double tenfold = std::trunc(*rating * 10.0);
        if (std::isfinite(tenfold) && tenfold >= -9.2233720368547758e18 && tenfold < 9.2233720368547758e18)
            item.criticRating = static_cast<int64_t>(tenfold);
    }
    item.communityRating = number(o, "audienceRating");
    if (auto countries = o.find("Country"); countries != o.end())
        item.productionLocations = readPlexTextTags(*countries);

    const bool isEpisode = item.type == T::Episode;
    if (auto art = text(o, "art")) {
        if (auto link = plexImageLink(context, *art, context.artWidth, context.artHeight))
            (isEpisode ? item.parentBackdropImages : item.backdropImages) = {*link};
    }
    if (isEpisode)
        if (auto thumb = text(o, "grandparentThumb"))
            item.seriesPrimaryImage = plexImageLink(context, *thumb, 540, 960);
    if (auto thumb = text(o, "thumb")) {
        auto link =
            isEpisode ? plexImageLink(context, *thumb, 960, 540) : plexImageLink(context, *thumb, 540, 960);
        if (link) {
            item.primaryImage = link;
            if (isEpisode) item.backdropImages = {*link};
        }
    }
    if (item.type == T::PlexPlaylist)
        if (auto composite = text(o, "composite"))
            if (auto link = plexImageLink(context, *composite, context.artWidth, context.artHeight)) {
                item.primaryImage = link;
                item.backdropImages = {*link};
            }

    item.overview = text(o, "summary");
    // Both truncated to whole seconds first. A zero duration gives no progress, and an offset
    // past the end counts as fully watched rather than more than the whole.
    if (auto offset = integer(o, "viewOffset"); offset && item.duration && *item.duration > 0)
        item.progress =
            std::clamp(static_cast<double>(*offset / 1000) / static_cast<double>(*item.duration), 0.0, 1.0);

    if (auto genres = o.find("Genre"); genres != o.end()) item.genres = readPlexTags(*genres);
    for (const json* tag : objectList(o, "Director"))
        if (auto person = peopleFromPlexTag(*tag, MediaServerPeopleType::Director))
            item.people.push_back(*person);
    for (const json* tag : objectList(o, "Role"))
        if (auto person = peopleFromPlexTag(*tag, MediaServerPeopleType::Actor))
            item.people.push_back(*person);

    item.mediaSources = readMediaServerRecords<MediaServerMediaSource>(
        o, "Media", [](const json& e) { return std::optional(MediaServerMediaSource::fromPlexMedia(e)); });
    for (auto& source : item.mediaSources)
        if (source.key && !source.key->empty()) source.downloadURL = plexPartLink(context, *source.key);

    for (const auto& source : item.mediaSources) {
        if (!source.id) continue;
        std::vector<MediaServerExternalUrl> links;
        for (const auto& stream : externalSubtitleStreams(source.mediaStreams)) {
            if (!stream.key || !stream.displayTitle || !stream.codec || stream.codec->empty()) continue;
            if (auto link = plexPartLink(context, *stream.key))
                links.push_back({*stream.displayTitle + "." + *stream.codec, link->absoluteString()});
        }
        if (!links.empty()) item.mediaSourceSubtitleURLDict[*source.id] = std::move(links);
    }

    item.librarySectionID = integer(o, "librarySectionID");
    for (const json* marker : objectList(o, "Marker")) {
        auto kind = text(*marker, "type");
        if (kind == "intro") {
            if (auto end = integer(*marker, "endTimeOffset"))
                item.introTime = static_cast<double>(*end) / 1000.0;
        } else if (kind == "credits") {
            if (auto start = integer(*marker, "startTimeOffset"))
                item.endCreditTime = static_cast<double>(*start) / 1000.0;
        }
    }
    return item;
}
