/*
 * Turns one Emby-format item object into a record, then derives the links that need several of its
 * fields. Plain fields are copied first; artwork, download and subtitle links follow, because they
 * use the ids, media type and media sources already read. Image links are built as text straight
 * from the base URL, while download and subtitle links go through a stricter builder that can
 * refuse a component. The result depends on the object, the context and the genre parent id passed
 * in.
 */
#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"

#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "Platform/Foundation/PercentEncoding.h"

using namespace MediaServerJSON;
using nlohmann::json;

namespace {

// The division by this is between integers and drops the fraction: 25,000,000 ticks become 2
// seconds.
constexpr int64_t ticksPerSecond = 10'000'000;

// Makes an empty image tag count as a missing one, so no link is built from it.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

// Keeps the order of the tags, which matters because the first link can become the item's poster.
// A missing list gives an empty result. The owner is the item the tags belong to, which may be a
// parent of the item being read.
std::vector<std::string> imageLinks(const URL& base, const std::string& owner, const json& object,
                                    const char* key) {
    std::vector<std::string> out;
    if (auto tags = textList(object, key))
        for (const auto& tag : *tags)
            if (!tag.empty()) out.push_back(embyImageLink(base, owner, "Backdrop", tag));
    return out;
}

// `base` with the components appended, each one path segment, and `query` as its query. The
// ids come from the server's answer: one that is no segment (".."), or holds "/", must not
// reach another address under the same host, which would get the token in the query.
std::optional<URL> linkUnder(const URL& base, const std::vector<std::string>& components,
                             std::vector<URLQueryItem> query) {
    // Adds the slash a base may lack, so the first component does not run into the base's last
    // segment.
    std::string text = base.absoluteString();
    if (text.empty() || text.back() != '/') text += '/';
    for (size_t i = 0; i < components.size(); ++i) {
        // One refused component drops the whole link. Components "Items", "7" and "Download" give
        // "<base>Items/7/Download", the slash being put before each component but the first.
        auto segment = mediaServerPathSegment(components[i]);
        if (!segment) return std::nullopt;
        text += (i > 0 ? "/" : "") + *segment;
    }
    auto url = URL::string(text);
    if (!url) return std::nullopt;
    URLComponents parts(*url);
    parts.setQueryItems(std::move(query));
    return parts.url();
}

} // namespace

// Unlike linkUnder, this adds no slash after the base, so a base without a final "/" would give a
// wrong path.
std::string embyImageLink(const URL& baseURL, const std::string& ownerId, const char* kind,
                          const std::string& tag) {
    // These characters have a meaning of their own in a query: a raw "&" would end the tag and a
    // "+" may be read as a space. With them removed from the allowed set, the tag "a+b" is sent as
    // "a%2Bb".
    static const CharacterSet tagAllowed = CharacterSet::urlQueryAllowed().removing("&+#=");
    return baseURL.absoluteString() + "Items/" + percentEncodedPathSegment(ownerId) + "/Images/" + kind +
           "?tag=" + addingPercentEncoding(tag, tagAllowed).value_or("");
}

MediaServerExternalUrl externalUrlFromEmbyJSON(const json& object) {
    return {text(object, "Name"), text(object, "Url")};
}

// The id may come as text or as a number; 42 is kept as "42", so later code handles one kind of
// id.
std::optional<MediaServerStudio> studioFromEmbyJSON(const json& object) {
    MediaServerStudio studio;
    if (auto id = text(object, "Id"))
        studio.id = *id;
    else if (auto number = integer(object, "Id"))
        studio.id = std::to_string(*number);
    else
        return std::nullopt;
    studio.name = text(object, "Name");
    return studio;
}

std::optional<MediaServerPeople> peopleFromEmbyJSON(const json& object, const URL& baseURL) {
    auto id = text(object, "Id");
    if (!id) return std::nullopt;
    MediaServerPeople person;
    person.id = *id;
    person.name = text(object, "Name");
    person.role = text(object, "Role");
    // Without a text type the person keeps the record's default type.
    if (auto type = text(object, "Type")) person.type = MediaServerPeopleTypeFromRawValue(*type);
    // Any text tag, the empty one included, gives the person's picture link.
    if (auto tag = text(object, "PrimaryImageTag"))
        person.primaryImage = embyImageLink(baseURL, *id, "Primary", *tag);
    person.isPlex = false;
    return person;
}

std::optional<MediaServerItem>
mediaServerItemFromEmbyJSON(const json& o, const MediaServerEmbyContext& context,
                            const std::optional<std::string>& genresParentItemId) {
    // The id is required because the item's own image, download and subtitle links are built from
    // it.
    auto id = text(o, "Id");
    if (!id) return std::nullopt;
    const URL& base = context.baseURL;
    MediaServerItem item(*id, text(o, "Name").value_or(""));
    item.genresParentItemId = genresParentItemId;

    item.originalTitle = text(o, "OriginalTitle");
    item.serverId = text(o, "ServerId");
    item.prefix = text(o, "Prefix");
    item.productionYear = integer(o, "ProductionYear");
    item.isFolder = boolean(o, "IsFolder");
    item.canDelete = boolean(o, "CanDelete");
    item.container = text(o, "Container");
    // The duration stays unset for fnOS, whatever the server sends.
    if (!context.isFunOS)
        if (auto ticks = integer(o, "RunTimeTicks")) item.duration = *ticks / ticksPerSecond;
    item.size = integer(o, "Size");
    item.bitRate = integer(o, "Bitrate");
    if (auto type = text(o, "Type")) item.type = MediaServerItemTypeFromRawValue(*type);
    item.mediaType = text(o, "MediaType");
    if (auto collection = text(o, "CollectionType"))
        item.collectionType = MediaServerItemCollectionTypeFromRawValue(*collection);
    item.parentId = text(o, "ParentId");
    item.creationDate = readOptionalDate(text(o, "DateCreated"));
    item.modifiedDate = readOptionalDate(text(o, "DateModified"));
    // Falls back to the creation date, so the modified date is missing just when neither could be
    // read.
    if (!item.modifiedDate) item.modifiedDate = item.creationDate;
    item.endDate = readOptionalDate(text(o, "EndDate"));
    item.premiereDate = readOptionalDate(text(o, "PremiereDate"));
    item.path = text(o, "Path");
    item.fileName = text(o, "FileName");

    if (const json* user = object(o, "UserData")) {
        item.isPlayed = boolean(*user, "Played");
        item.playCount = integer(*user, "PlayCount");
        item.unplayedItemCount = integer(*user, "UnplayedItemCount");
        item.lastPlayedDate = readOptionalDate(text(*user, "LastPlayedDate"));
        // Stored as a fraction: 37.5 percent becomes 0.375. Zero or less leaves the progress
        // unset, so "not started" and "unknown" look the same.
        if (auto percent = number(*user, "PlayedPercentage"); percent && *percent > 0)
            item.progress = *percent / 100.0;
        // The field holds whole seconds in spite of its name: 95,000,000 ticks are stored as 9.
        if (auto ticks = integer(*user, "PlaybackPositionTicks"))
            item.playbackPositionTicks = *ticks / ticksPerSecond;
        item.isFavorite = boolean(*user, "IsFavorite");
    }

    item.seriesName = text(o, "SeriesName");
    item.seriesId = text(o, "SeriesId");
    item.parentBackdropItemId = text(o, "ParentBackdropItemId");
    item.seasonId = text(o, "SeasonId");
    item.seasonName = text(o, "SeasonName");
    item.indexNumber = integer(o, "IndexNumber");
    item.parentIndexNumber = integer(o, "ParentIndexNumber");
    item.parentThumbItemId = text(o, "ParentThumbItemId");

    // Artwork: an item without a poster shows its first backdrop.
    if (const json* tags = object(o, "ImageTags")) {
        if (auto tag = nonEmpty(text(*tags, "Primary")))
            item.primaryImage = embyImageLink(base, *id, "Primary", *tag);
        if (auto tag = nonEmpty(text(*tags, "Thumb")))
            item.thumbImage = embyImageLink(base, *id, "Thumb", *tag);
        if (auto tag = nonEmpty(text(*tags, "Logo"))) item.logoImage = embyImageLink(base, *id, "Logo", *tag);
    }
    item.backdropImages = imageLinks(base, *id, o, "BackdropImageTags");
    // Must come after both the poster and the backdrops are read. The link is copied, so the
    // backdrop also stays in its own list.
    if (!item.primaryImage && !item.backdropImages.empty()) item.primaryImage = item.backdropImages.front();
    if (auto tag = nonEmpty(text(o, "SeriesPrimaryImageTag"))) {
        // The tag needs the item it belongs to: the series when its id is known, else the season.
        // With neither id the tag is dropped.
        if (auto owner = item.seriesId ? item.seriesId : item.seasonId)
            item.seriesPrimaryImage = embyImageLink(base, *owner, "Primary", *tag);
    }
    // These tags belong to the parent, so the links must carry the parent's id and not the item's
    // own.
    if (item.parentBackdropItemId)
        item.parentBackdropImages =
            imageLinks(base, *item.parentBackdropItemId, o, "ParentBackdropImageTags");
    if (item.parentThumbItemId)
        if (auto tag = nonEmpty(text(o, "ParentThumbImageTag")))
            item.parentThumbImage = embyImageLink(base, *item.parentThumbItemId, "Thumb", *tag);

    item.genres = textList(o, "Genres").value_or(std::vector<std::string>{});
    item.childCount = integer(o, "ChildCount");
    item.officialRating = text(o, "OfficialRating");
    item.mediaStreams = readMediaServerRecords<MediaServerMediaStream>(o, "MediaStreams", [](const json& e) {
        return std::optional(MediaServerMediaStream::fromEmbyJSON(e));
    });
    item.mediaSources = readMediaServerRecords<MediaServerMediaSource>(o, "MediaSources", [](const json& e) {
        return std::optional(MediaServerMediaSource::fromEmbyJSON(e));
    });
    item.externalUrls = readMediaServerRecords<MediaServerExternalUrl>(
        o, "ExternalUrls", [](const json& e) { return std::optional(externalUrlFromEmbyJSON(e)); });
    item.criticRating = integer(o, "CriticRating");
    item.communityRating = number(o, "CommunityRating");
    item.productionLocations = textList(o, "ProductionLocations");
    item.overview = text(o, "Overview");
    item.taglines = textList(o, "Taglines");
    item.people = readMediaServerRecords<MediaServerPeople>(
        o, "People", [&base](const json& e) { return peopleFromEmbyJSON(e, base); });
    item.canDownload = boolean(o, "CanDownload").value_or(false);
    item.studios = readMediaServerRecords<MediaServerStudio>(o, "Studios", studioFromEmbyJSON);

    // Links opened without headers carry the identity query; only videos get them.
    const bool isVideo = item.mediaType == "Video";
    // Needs the media sources, media type and download permission read above. A missing permission
    // counts as false and leaves the download links unset.
    if (isVideo && item.canDownload) {
        for (auto& source : item.mediaSources) {
            if (!source.id) continue;
            // A fresh copy for each source: adding to a shared query would pile up the source ids
            // of the earlier ones. The identity parameters stay in front.
            auto query = context.authQueryParams;
            query.emplace_back("mediaSourceId", *source.id);
            source.downloadURL = linkUnder(base, {"Items", *id, "Download"}, std::move(query));
        }
    }
    if (isVideo) {
        for (const auto& source : item.mediaSources) {
            if (!source.id) continue;
            std::vector<MediaServerExternalUrl> links;
            for (const auto& stream : externalSubtitleStreams(source.mediaStreams)) {
                // The index and codec form the address and the file name becomes the link's name,
                // so a stream lacking one of them is skipped. Index 2 with codec "srt" ends in
                // "Subtitles/2/Stream.srt".
                if (!stream.index || !stream.codec || stream.codec->empty() || !stream.fileName) continue;
                auto link = linkUnder(base,
                                      {"Videos", *id, *source.id, "Subtitles", std::to_string(*stream.index),
                                       "Stream." + *stream.codec},
                                      context.authQueryParams);
                // A refused link drops this one stream; the source's other subtitles are still
                // listed.
                if (link) links.push_back({stream.fileName, link->absoluteString()});
            }
            // Sources without a usable link get no entry, so a lookup has to allow for a missing
            // key.
            if (!links.empty()) item.mediaSourceSubtitleURLDict[*source.id] = std::move(links);
        }
    }

    // Chapter markers: the last of each kind wins; a chapter at 0 ticks is no marker.
    for (const json* chapter : objectList(o, "Chapters")) {
        auto marker = text(*chapter, "MarkerType");
        auto ticks = integer(*chapter, "StartPositionTicks");
        if (!marker || !ticks || *ticks < 1) continue;
        // Divided as floating point, so parts of a second survive here: 905,000,000 ticks become
        // 90.5.
        double seconds = static_cast<double>(*ticks) / 10'000'000.0;
        if (*marker == "IntroEnd") item.introTime = seconds;
        if (*marker == "CreditsStart") item.endCreditTime = seconds;
    }
    // An item that names no part count is taken as a single part.
    item.partCount = integer(o, "PartCount").value_or(1);
    return item;
}
