/*
 * Checks how one Plex metadata entry, given as JSON text, becomes a MediaServerItem with its ids,
 * times, people, media sources, subtitles and links. The item tests go through map(), which parses
 * the text and maps it with the server details from context(), and then compare single fields.
 * Expected picture links come from image(), which repeats the base address and encoded token of
 * that context, so changing one means changing the other. The last two tests call the link
 * builders directly, since the rules on paths and encoding show best on bare links.
 */
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;

namespace {

// Ends in "/" because expected file links are made by appending a path without its leading slash,
// as in base + "library/parts/1/2/file.mkv". Without it host and path would run together.
const std::string base = "http://127.0.0.1:32400/";

// The space in the token appears as plex%20tok in links, so a token put in unencoded fails the
// comparison. The expected picture sizes derive from 1920 by 1080: in full for backdrops and
// playlists, halved to 960 by 540 for an episode's thumb, halved and turned to 540 by 960 for
// portraits.
MediaServerPlexContext context() {
    return {*URL::string(base), "plex tok", 1920, 1080};
}

// Appends the path as it stands, so it suits paths that need no percent encoding; the test of
// encoded values writes its link out in full. The order of the query items is part of the
// comparison, with url last.
std::string image(const std::string& path, int w, int h) {
    return base + "photo/:/transcode?width=" + std::to_string(w) + "&height=" + std::to_string(h) +
           "&minSize=1&upscale=1&X-Plex-Token=plex%20tok&url=" + path;
}

// A text that maps to nothing records a failure but does not end the test: the caller gets a
// default item and goes on checking it, and the empty optional is not read. A text that is meant
// to give no item must call the mapping directly instead.
MediaServerItem map(const std::string& text) {
    auto item = mediaServerItemFromPlexMetadata(json::parse(text), context());
    EXPECT_TRUE(item);
    return item ? *item : MediaServerItem();
}

// Durations and offsets are in milliseconds, the three dates in seconds since 1970 and bit rates
// in thousands of bits per second. The item's duration of 5999 is short enough for truncation to
// show; the first media has its own, 5999000.
const char* movie = R"({
  "ratingKey": "100", "key": "/library/metadata/100", "guid": "plex://movie/1", "type": "movie",
  "title": "Film", "year": 2001, "duration": 5999, "viewOffset": 2999, "viewCount": 1,
  "addedAt": 1700000000, "updatedAt": 1700000100, "lastViewedAt": 1700000200,
  "summary": "Plot", "tagline": "Tag", "contentRating": "PG", "rating": 7.85, "audienceRating": 7.85,
  "librarySectionID": 3, "librarySectionTitle": "Films", "librarySectionKey": "/library/sections/3",
  "art": "/library/metadata/100/art/1", "thumb": "/library/metadata/100/thumb/1",
  "Genre": [{"tag": "Drama"}, {}, {"tag": 5}, {"tag": "War"}],
  "Country": [{"tag": "France"}, {"tag": "Italy"}],
  "Director": [{"id": 9, "tag": "Dee", "tagKey": "k9", "thumb": "/p/9"}],
  "Role": [{"id": 1, "tag": "Ann", "role": "Lead"}, {"tag": "No Id"},
           {"id": 2, "tag": "Bo", "thumb": "file:///etc/hostname"},
           {"id": 3, "tag": "Cy", "thumb": "https://images.example/cy.jpg"}],
  "Marker": [{"type": "intro", "startTimeOffset": 0, "endTimeOffset": 30000},
             {"type": "intro", "startTimeOffset": 0, "endTimeOffset": 45500},
             {"type": "credits", "startTimeOffset": 5000000, "endTimeOffset": 5999000}],
  "Media": [
    {"id": 11, "videoResolution": "1080", "bitrate": 8500, "container": "mkv", "duration": 5999000,
     "Part": [{"key": "/library/parts/1/2/file.mkv", "file": "/data/Film.mkv", "size": 123456,
               "Stream": [
                 {"id": 21, "streamType": 1, "codec": "h264", "index": 0, "bitrate": 8000, "width": 1920,
                  "height": 1080, "frameRate": 23.976, "colorTrc": "bt709", "scanType": "progressive"},
                 {"id": 22, "streamType": 2, "codec": "aac", "index": 1, "channels": 6, "bitrate": 0,
                  "languageCode": "eng", "language": "English", "default": true},
                 {"id": 23, "streamType": 3, "codec": "srt", "index": 2, "displayTitle": "Embedded"},
                 {"id": 24, "streamType": 3, "codec": "srt", "key": "/library/streams/24",
                  "displayTitle": "English"},
                 {"id": 25, "streamType": 3, "codec": "", "key": "/library/streams/25", "displayTitle": "X"}]}]},
    {"id": 12, "videoResolution": "4k", "bitrate": 30000, "Part": [{"key": "library/parts/3/4/file.mkv"}]},
    {"id": 13, "bitrate": 3000, "Part": [{"key": "", "Stream": []}]},
    {"videoResolution": "sd", "Part": []}]
})";

} // namespace

TEST(PlexItemMapping, MovieWithMediaPartsStreamsAndPeople) {
    MediaServerItem item = map(movie);
    EXPECT_EQ(item.id, "100");
    EXPECT_EQ(item.name, "Film");
    EXPECT_EQ(item.type, MediaServerItemType::Movie);
    EXPECT_EQ(item.plexGuid, "plex://movie/1");
    EXPECT_FALSE(item.plexParentGuid);
    EXPECT_EQ(item.originalTitle, ""); // missing gives the empty text
    EXPECT_EQ(item.canDownload, true);
    EXPECT_EQ(item.canDelete, true);
    // The viewCount of 1 makes the movie played, even though its viewOffset says it was left
    // partway through.
    EXPECT_EQ(item.isPlayed, true);
    // 5999 ms is cut to whole seconds, giving 5 and not 6.
    EXPECT_EQ(item.duration, 5);
    EXPECT_EQ(item.progress, 0.4); // 2 s of 5 s, both truncated first
    EXPECT_EQ(item.creationDate->timeIntervalSince1970(), 1700000000.0);
    EXPECT_EQ(item.lastPlayedDate->timeIntervalSince1970(), 1700000200.0);
    EXPECT_EQ(item.taglines, std::vector<std::string>{"Tag"});
    // The critic rating is on a scale of 100 and whole: 7.85 times 10 is 78.5, kept as 78. The
    // community rating below keeps its value unchanged.
    EXPECT_EQ(item.criticRating, 78);
    EXPECT_EQ(item.communityRating, 7.85);
    EXPECT_EQ(item.librarySectionID, 3);
    EXPECT_EQ(item.sectionKey, "/library/sections/3");
    // The genre with no tag and the one whose tag is a number are skipped and the others stay.
    // Countries are stricter: there a value that is not text loses the whole list.
    EXPECT_EQ(item.genres, (std::vector<std::string>{"Drama", "War"}));
    EXPECT_EQ(item.productionLocations, (std::vector<std::string>{"France", "Italy"}));
    // Of the two intro markers the second counts, and its end is taken: 45500 ms is 45.5 s.
    EXPECT_EQ(item.introTime, 45.5);
    // For credits the start of the marker is taken, not its end: 5000000 ms is 5000 s.
    EXPECT_EQ(item.endCreditTime, 5000.0);

    // Images through the transcoder; a movie's thumb is asked in portrait.
    EXPECT_EQ(item.backdropImages,
              std::vector<std::string>{image("/library/metadata/100/art/1", 1920, 1080)});
    EXPECT_EQ(item.primaryImage, image("/library/metadata/100/thumb/1", 540, 960));

    // Directors before actors; a role without an id is skipped.
    ASSERT_EQ(item.people.size(), 4u);
    EXPECT_EQ(item.people[0].type, MediaServerPeopleType::Director);
    // The answer gives the person's id as the number 9; the item holds it as text.
    EXPECT_EQ(item.people[0].id, "9");
    // A person's picture stays the server's path here, while the item's own pictures become
    // transcoder links.
    EXPECT_EQ(item.people[0].primaryImage, "/p/9");
    EXPECT_EQ(item.people[0].tagKey, "k9");
    EXPECT_TRUE(item.people[0].isPlex);
    EXPECT_EQ(item.people[1].type, MediaServerPeopleType::Actor);
    EXPECT_EQ(item.people[1].role, "Lead");
    // A picture the app would read from its own disk is none; a web address is kept.
    EXPECT_EQ(item.people[2].name, "Bo");
    EXPECT_FALSE(item.people[2].primaryImage);
    EXPECT_EQ(item.people[3].primaryImage, "https://images.example/cy.jpg");

    ASSERT_EQ(item.mediaSources.size(), 4u);
    const auto& first = item.mediaSources[0];
    EXPECT_EQ(first.id, "11");
    // The name joins the resolution, in capitals and with a P after a plain number, and the bit
    // rate with one decimal: "1080" and 8500 give "1080P 8.5 Mbps".
    EXPECT_EQ(first.name, "1080P 8.5 Mbps");
    EXPECT_EQ(first.videoResolution, "1080P");
    EXPECT_EQ(first.bitrate, 8'500'000);
    EXPECT_EQ(first.duration, 5999);
    EXPECT_EQ(first.path, "/data/Film.mkv");
    EXPECT_EQ(first.size, 123456);
    ASSERT_TRUE(first.downloadURL);
    EXPECT_EQ(first.downloadURL->absoluteString(),
              base + "library/parts/1/2/file.mkv?X-Plex-Token=plex%20tok");

    // All five streams are kept, even the subtitle with an empty codec; the filter for usable
    // subtitles applies to the separate list of subtitle links.
    ASSERT_EQ(first.mediaStreams.size(), 5u);
    const auto& video = first.mediaStreams[0];
    EXPECT_EQ(video.id, 21);
    EXPECT_EQ(video.type, MediaServerStreamType::Video);
    EXPECT_EQ(video.bitRate, 8'000'000);
    EXPECT_EQ(video.averageFrameRate, 23.976);
    EXPECT_EQ(video.colorTrc, "bt709");
    // colorTrc fills its own field and does not stand in for the missing colorTransfer.
    EXPECT_FALSE(video.colorTransfer);
    EXPECT_EQ(video.isExternal, false);
    const auto& audio = first.mediaStreams[1];
    EXPECT_FALSE(audio.bitRate); // 0 is no bit rate
    EXPECT_EQ(audio.language, "eng");
    EXPECT_EQ(audio.displayLanguage, "English");
    EXPECT_EQ(audio.isDefault, true);
    // A stream with a key of its own is external: stream 24 has one, while the video stream above
    // has none.
    EXPECT_EQ(first.mediaStreams[3].isExternal, true);
    // The missing index stays empty; a 0 here would collide with the index of the video stream.
    EXPECT_FALSE(first.mediaStreams[3].index);

    // External subtitles only, named title.codec; none without a codec.
    ASSERT_EQ(item.mediaSourceSubtitleURLDict.size(), 1u);
    // The subtitle lists are keyed by the media source's id as text. Of three subtitle streams, 23
    // has no key and 25 no codec, which leaves 24.
    const auto& subtitles = item.mediaSourceSubtitleURLDict.at("11");
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].name, "English.srt");
    EXPECT_EQ(subtitles[0].url, base + "library/streams/24?X-Plex-Token=plex%20tok");

    // A key without its leading "/" keeps its first character.
    const auto& second = item.mediaSources[1];
    // "4k" is put in capitals without a P, and 30000 is written as 30.0, with its decimal even
    // when that is zero.
    EXPECT_EQ(second.name, "4K 30.0 Mbps");
    EXPECT_FALSE(second.videoResolution); // the first part has no stream list
    EXPECT_EQ(second.downloadURL->absoluteString(),
              base + "library/parts/3/4/file.mkv?X-Plex-Token=plex%20tok");

    // A label of the bit rate alone names no resolution.
    const auto& third = item.mediaSources[2];
    EXPECT_EQ(third.name, "3.0 Mbps");
    EXPECT_FALSE(third.videoResolution);
    EXPECT_FALSE(third.downloadURL);

    const auto& fourth = item.mediaSources[3];
    // Without a bit rate the name is the resolution alone, and the missing id stays empty instead
    // of becoming "0" or an empty text.
    EXPECT_EQ(fourth.name, "SD");
    EXPECT_FALSE(fourth.id);
    EXPECT_FALSE(fourth.key);
}

// A missing type, or one that is not text, gives a folder, while an unlisted text such as "clip"
// gives a video. A tag is decided by its tagType; 5 still gives an item, but one with no type, so
// nullopt in this table does not mean that the mapping failed.
TEST(PlexItemMapping, TypeTable) {
    struct Case {
        const char* object;
        std::optional<MediaServerItemType> type;
    } cases[] = {
        {R"({"ratingKey":"1"})", MediaServerItemType::PlexFolder},
        {R"({"ratingKey":"1","type":7})", MediaServerItemType::PlexFolder},
        {R"({"ratingKey":"1","type":"movie"})", MediaServerItemType::Movie},
        {R"({"ratingKey":"1","type":"episode"})", MediaServerItemType::Episode},
        {R"({"ratingKey":"1","type":"season"})", MediaServerItemType::Season},
        {R"({"ratingKey":"1","type":"show"})", MediaServerItemType::Series},
        {R"({"ratingKey":"1","type":"playlist"})", MediaServerItemType::PlexPlaylist},
        {R"({"ratingKey":"1","type":"collection"})", MediaServerItemType::PlexMovieCollection},
        {R"({"id":1,"type":"tag","tagType":6})", MediaServerItemType::Actor},
        {R"({"id":1,"type":"tag","tagType":4})", MediaServerItemType::Director},
        {R"({"id":1,"type":"tag","tagType":5})", std::nullopt},
        {R"({"id":1,"type":"tag"})", MediaServerItemType::Video},
        {R"({"key":"/k","type":"clip"})", MediaServerItemType::Video},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map(c.object).type, c.type) << c.object;
}

TEST(PlexItemMapping, IdsNamesAndPlayedStates) {
    struct Case {
        const char* object;
        std::function<void(const MediaServerItem&)> check;
    } cases[] = {
        {R"({"id":7,"key":"/k","tag":"Ann","type":"tag","tagType":6})",
         [](const MediaServerItem& i) {
             // The number in "id" is chosen before "key", which serves as the id when neither
             // "ratingKey" nor "id" is there, as in the next case.
             EXPECT_EQ(i.id, "7");
             EXPECT_EQ(i.name, "Ann");
             EXPECT_EQ(i.isPlayed, false);
         }},
        {R"({"key":"/library/sections/1","type":"show","index":1,"childCount":4,"leafCount":10,"viewedLeafCount":10})",
         [](const MediaServerItem& i) {
             EXPECT_EQ(i.id, "/library/sections/1");
             EXPECT_EQ(i.name, "");
             // A show is played once viewedLeafCount reaches leafCount, here 10 of 10.
             EXPECT_EQ(i.isPlayed, true);
             EXPECT_EQ(i.childCount, 4);
         }},
        {R"({"ratingKey":"s","type":"season","leafCount":10,"viewedLeafCount":9,"viewCount":3,"parentTitle":"Show","parentRatingKey":"p","index":2})",
         [](const MediaServerItem& i) {
             // With 9 of 10 episodes viewed the season is unplayed, whatever its viewCount of 3
             // says.
             EXPECT_EQ(i.isPlayed, false);
             // A season takes its child count from leafCount, whereas the show above has 4 from
             // childCount and not 10.
             EXPECT_EQ(i.childCount, 10);
             EXPECT_EQ(i.seriesName, "Show");
             EXPECT_EQ(i.seriesId, "p");
             EXPECT_EQ(i.indexNumber, 2);
         }},
        {R"({"ratingKey":"pl","type":"playlist","leafCount":3,"viewCount":2,"thumb":"/t","art":"/a","composite":"/c"})",
         [](const MediaServerItem& i) {
             // A playlist has no played state at all, which differs from false, although this one
             // has a viewCount.
             EXPECT_FALSE(i.isPlayed);
             EXPECT_EQ(i.childCount, 3);
             // The composite picture wins over both thumb and art, and serves as primary image and
             // backdrop alike.
             EXPECT_EQ(i.primaryImage, image("/c", 1920, 1080));
             EXPECT_EQ(i.backdropImages, std::vector<std::string>{image("/c", 1920, 1080)});
         }},
        {R"({"ratingKey":"c","type":"collection","childCount":"12","minYear":"1990","maxYear":"2001","index":1})",
         [](const MediaServerItem& i) {
             // A count sent as text is read as a number only if the whole text is one: "12" gives
             // 12, and "12a" in the next case gives nothing rather than 12.
             EXPECT_EQ(i.childCount, 12);
             EXPECT_EQ(i.minYear, "1990");
             EXPECT_EQ(i.maxYear, "2001");
         }},
        {R"({"ratingKey":"c","type":"collection","childCount":"12a"})",
         [](const MediaServerItem& i) { EXPECT_FALSE(i.childCount); }},
        {R"({"ratingKey":"v","type":"movie","viewOffset":2999})",
         [](const MediaServerItem& i) { EXPECT_FALSE(i.progress); }},
        // A duration under one second and an offset past the end: no infinity, no more than whole.
        {R"({"ratingKey":"v","type":"movie","duration":500,"viewOffset":2999})",
         [](const MediaServerItem& i) { EXPECT_FALSE(i.progress); }},
        {R"({"ratingKey":"v","type":"movie","duration":10000,"viewOffset":25000})",
         [](const MediaServerItem& i) { EXPECT_EQ(i.progress, 1.0); }},
        {R"({"ratingKey":"v","type":"movie","rating":1e300,"Country":[{"tag":"A"},{"tag":"B","id":3}]})",
         [](const MediaServerItem& i) {
             // Ten times 1e300 fits no integer, so there is no rating instead of a meaningless
             // converted one.
             EXPECT_FALSE(i.criticRating);
             EXPECT_FALSE(i.productionLocations); // a non-text value in the list
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        c.check(map(c.object));
    }
    // No item without an id: a ratingKey counts only as text and an id only as a number, and this
    // entry has both the wrong way round. The title alone does not save it.
    EXPECT_FALSE(
        mediaServerItemFromPlexMetadata(json::parse(R"({"ratingKey":5,"id":"x","title":"t"})"), context()));
}

TEST(PlexItemMapping, EpisodeArtworkAndParents) {
    MediaServerItem item = map(R"({
      "ratingKey":"e","type":"episode","title":"Ep","grandparentTitle":"Show","parentTitle":"Season 1",
      "grandparentRatingKey":"g","parentRatingKey":"p","index":3,"parentIndex":1,
      "art":"/art","thumb":"/thumb","grandparentThumb":"/gt"})");
    EXPECT_EQ(item.seriesName, "Show");
    EXPECT_EQ(item.seasonName, "Season 1");
    // For an episode the grandparent is the series and the parent the season; for a season, the
    // parent is the series.
    EXPECT_EQ(item.seriesId, "g");
    EXPECT_EQ(item.seasonId, "p");
    EXPECT_EQ(item.indexNumber, 3);
    EXPECT_EQ(item.parentIndexNumber, 1);
    // An episode's "art" is filed as its parent's backdrop, and its own backdrop is the wide
    // thumb, the same link as its primary image.
    EXPECT_EQ(item.parentBackdropImages, std::vector<std::string>{image("/art", 1920, 1080)});
    EXPECT_EQ(item.primaryImage, image("/thumb", 960, 540));
    EXPECT_EQ(item.backdropImages, std::vector<std::string>{image("/thumb", 960, 540)});
    EXPECT_EQ(item.seriesPrimaryImage, image("/gt", 540, 960));
}

// Segments "." and ".." are refused, not resolved, even where the path would stay below the base,
// as in "/library/./streams/1". An already encoded "%2e%2e" has its percent signs encoded again,
// so it reaches the server as a literal name.
TEST(PlexItemMapping, PartKeysStayUnderTheBasePathWithTheirSegmentsEncoded) {
    // The token goes with the link: a key may not climb out of the server's base path.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/library/parts/1/2/file.mkv", "library/parts/1/2/file.mkv"},
        {"/library/parts/1/2/a b?c#d.mkv", "library/parts/1/2/a%20b%3Fc%23d.mkv"},
        {"/library/parts/1/%2e%2e/x", "library/parts/1/%252e%252e/x"},
        {"/../../System/Info", std::nullopt},
        {"/library/parts/../../../System/Info", std::nullopt},
        {"/library/./streams/1", std::nullopt},
    };
    for (const auto& [key, below] : cases) {
        auto link = plexPartLink(context(), key);
        // Ends the test on a mismatch, so that below is read only when it holds a path.
        ASSERT_EQ(link.has_value(), below.has_value()) << key;
        if (link) EXPECT_EQ(link->absoluteString(), base + *below + "?X-Plex-Token=plex%20tok") << key;
    }
}

// A bare "&" would end the url value and start a new query item, so it becomes %26. The "=", "?"
// and "/" may stand in a query value and stay.
TEST(PlexItemMapping, ImageQueryValuesAreEncoded) {
    auto link = plexImageLink(context(), "/lib/a b&c=d?e", 200, 200);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, base +
                         "photo/:/transcode?width=200&height=200&minSize=1&upscale=1&X-Plex-Token=plex%20tok"
                         "&url=/lib/a%20b%26c=d?e");
}
