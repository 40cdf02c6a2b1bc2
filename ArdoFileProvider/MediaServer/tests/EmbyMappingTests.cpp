#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

const std::string base = "http://127.0.0.1:8096/emby/";

MediaServerEmbyContext context(bool funOS = false) {
    MediaServerEmbyContext c{*URL::string(base), {}, funOS};
    c.authQueryParams = {{"X-Emby-Client", "Lumora"}, {"X-Emby-Token", "tok"}, {"api_key", "tok"}};
    return c;
}

MediaServerItem map(const std::string& text, bool funOS = false) {
    auto item = mediaServerItemFromEmbyJSON(json::parse(text), context(funOS));
    EXPECT_TRUE(item);
    return item ? *item : MediaServerItem();
}

// An episode with two versions, each with streams; the first has an external subtitle.
const char* episode = R"({
  "Id": "ep 1", "Name": "Pilot", "Type": "Episode", "MediaType": "Video", "CanDownload": true,
  "RunTimeTicks": 72000000000, "SeriesId": "s1", "SeriesName": "Show", "SeasonId": "se1",
  "IndexNumber": 1, "ParentIndexNumber": 2, "SeriesPrimaryImageTag": "sp",
  "DateCreated": "2023-05-01T10:20:30.1234567Z",
  "ImageTags": {"Primary": "", "Thumb": "th", "Logo": 5},
  "BackdropImageTags": ["b 1", ""],
  "ParentBackdropItemId": "s1", "ParentBackdropImageTags": ["pb"],
  "ParentThumbImageTag": "pt",
  "UserData": {"Played": false, "PlayedPercentage": 37.5, "PlaybackPositionTicks": 123456789,
               "PlayCount": 2, "IsFavorite": true, "LastPlayedDate": "2024-01-02T03:04:05Z"},
  "Genres": ["Drama", "Crime"], "CriticRating": 7.5, "CommunityRating": 8.1,
  "ExternalUrls": [{"Name": "IMDb", "Url": "https://imdb.example/t"}],
  "People": [{"Id": "p1", "Name": "Ann", "Role": "Lead", "Type": "Actor", "PrimaryImageTag": ""},
             {"Name": "no id"}, {"Id": "p2", "Type": "Grip"}],
  "Studios": [{"Id": 42, "Name": "ACME"}, {"Id": "st", "Name": "B"}, {"Id": 1.5, "Name": "bad"}],
  "Chapters": [{"MarkerType": "IntroEnd", "StartPositionTicks": 600000000},
               {"MarkerType": "IntroEnd", "StartPositionTicks": 900000000},
               {"MarkerType": "CreditsStart", "StartPositionTicks": 0},
               {"MarkerType": "Chapter", "StartPositionTicks": 50}],
  "MediaSources": [
    {"Id": "src1", "Name": "1080p", "Container": "mkv", "RunTimeTicks": 72000000000, "Bitrate": 8000000,
     "Protocol": "File", "SupportsDirectPlay": true,
     "MediaStreams": [
       {"Type": "Video", "Codec": "h264", "Index": 0, "Width": 1920, "Height": 1080, "AverageFrameRate": 23.976,
        "ColorTransfer": "bt709"},
       {"Type": "Audio", "Codec": "aac", "Index": 1, "Channels": 6, "Language": "eng"},
       {"Type": "Subtitle", "Codec": "srt", "Index": 2, "IsExternal": true, "Path": "/media/show/ep1.en.srt"},
       {"Type": "Subtitle", "Codec": "ass", "IsExternal": true, "Path": "/media/show/no-index.ass"},
       {"Type": "Subtitle", "Codec": "srt", "Index": 4, "IsExternal": false, "Path": "/media/show/in.srt"},
       {"Type": "Subtitle", "Codec": "", "Index": 5, "IsExternal": true, "Path": "/media/show/nocodec.srt"}]},
    {"Id": "src2", "Name": "4K", "MediaStreams": [{"Type": "Video", "Codec": "hevc", "Index": 0}]},
    {"Name": "no id", "MediaStreams": [{"Type": "Subtitle", "Codec": "srt", "Index": 0, "IsExternal": true,
                                         "Path": "/x.srt"}]}]
})";

} // namespace

TEST(EmbyItemMapping, EpisodeWithVersionsStreamsAndLinks) {
    MediaServerItem item = map(episode);
    EXPECT_EQ(item.id, "ep 1");
    EXPECT_EQ(item.type, MediaServerItemType::Episode);
    EXPECT_EQ(item.duration, 7200);
    EXPECT_EQ(item.indexNumber, 1);
    EXPECT_EQ(item.parentIndexNumber, 2);

    // Artwork: empty primary tag falls back to the first backdrop; ids are one path segment.
    ASSERT_EQ(item.backdropImages.size(), 1u);
    EXPECT_EQ(item.backdropImages[0], base + "Items/ep%201/Images/Backdrop?tag=b%201");
    EXPECT_EQ(item.primaryImage, item.backdropImages[0]);
    EXPECT_EQ(item.thumbImage, base + "Items/ep%201/Images/Thumb?tag=th");
    EXPECT_FALSE(item.logoImage); // a number is no tag
    EXPECT_EQ(item.seriesPrimaryImage, base + "Items/s1/Images/Primary?tag=sp");
    EXPECT_EQ(item.parentBackdropImages, std::vector<std::string>{base + "Items/s1/Images/Backdrop?tag=pb"});
    EXPECT_FALSE(item.parentThumbImage); // no owner id

    // User data: ticks become whole seconds, the percentage a fraction.
    EXPECT_EQ(item.isPlayed, false);
    EXPECT_EQ(item.progress, 0.375);
    EXPECT_EQ(item.playbackPositionTicks, 12);
    EXPECT_EQ(item.playCount, 2);
    EXPECT_EQ(item.isFavorite, true);
    ASSERT_TRUE(item.lastPlayedDate);
    EXPECT_EQ(item.lastPlayedDate->timeIntervalSince1970(), 1704164645.0);
    ASSERT_TRUE(item.creationDate);
    EXPECT_NEAR(item.creationDate->timeIntervalSince1970(), 1682936430.123, 1e-6);
    EXPECT_EQ(item.modifiedDate, item.creationDate);

    EXPECT_EQ(item.genres, (std::vector<std::string>{"Drama", "Crime"}));
    EXPECT_FALSE(item.criticRating); // a fraction is no integer
    EXPECT_EQ(item.communityRating, 8.1);
    ASSERT_EQ(item.externalUrls.size(), 1u);
    EXPECT_EQ(item.externalUrls[0].url, "https://imdb.example/t");

    // People without an id are left out; an unknown job leaves the type empty.
    ASSERT_EQ(item.people.size(), 2u);
    EXPECT_EQ(item.people[0].type, MediaServerPeopleType::Actor);
    EXPECT_EQ(item.people[0].primaryImage, base + "Items/p1/Images/Primary?tag=");
    EXPECT_FALSE(item.people[0].isPlex);
    EXPECT_FALSE(item.people[1].type);
    ASSERT_EQ(item.studios.size(), 2u);
    EXPECT_EQ(item.studios[0].id, "42");
    EXPECT_EQ(item.studios[1].id, "st");

    // Markers: the last intro wins, a marker at 0 ticks is none.
    EXPECT_EQ(item.introTime, 90.0);
    EXPECT_FALSE(item.endCreditTime);
    EXPECT_EQ(item.partCount, 1);

    // Versions and streams in order.
    ASSERT_EQ(item.mediaSources.size(), 3u);
    const auto& first = item.mediaSources[0];
    EXPECT_EQ(first.duration, 7200);
    EXPECT_EQ(first.bitrate, 8'000'000);
    EXPECT_EQ(first.sourceProtocol, "File");
    ASSERT_EQ(first.mediaStreams.size(), 6u);
    EXPECT_EQ(first.mediaStreams[0].type, MediaServerStreamType::Video);
    EXPECT_EQ(first.mediaStreams[0].colorTransfer, "bt709");
    EXPECT_FALSE(first.mediaStreams[0].colorTrc);
    EXPECT_EQ(first.mediaStreams[1].channels, 6);
    EXPECT_EQ(first.mediaStreams[2].fileName, "ep1.en.srt");

    // Download links: identity query then the version id; none without a version id.
    ASSERT_TRUE(first.downloadURL);
    EXPECT_EQ(
        first.downloadURL->absoluteString(),
        base + "Items/ep%201/Download?X-Emby-Client=Lumora&X-Emby-Token=tok&api_key=tok&mediaSourceId=src1");
    EXPECT_TRUE(item.mediaSources[1].downloadURL);
    EXPECT_FALSE(item.mediaSources[2].downloadURL);

    // Subtitle links: only external subtitles with index, codec and file name.
    ASSERT_EQ(item.mediaSourceSubtitleURLDict.size(), 1u);
    const auto& subtitles = item.mediaSourceSubtitleURLDict.at("src1");
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].name, "ep1.en.srt");
    EXPECT_EQ(
        subtitles[0].url,
        base + "Videos/ep%201/src1/Subtitles/2/Stream.srt?X-Emby-Client=Lumora&X-Emby-Token=tok&api_key=tok");
}

TEST(EmbyItemMapping, LinksKeepEveryIdOfTheAnswerInOneSegmentUnderTheBasePath) {
    // Links carry the token in their query: an id with path syntax must not reach another
    // address of the host (behind a proxy with a path prefix, another application).
    struct Case {
        const char* itemId;
        const char* sourceId;
        const char* codec;
        std::optional<std::string> download, subtitle; // below base; none: no link
    };
    const Case cases[] = {
        {"../../System/Info", "s", "srt", "Items/..%2F..%2FSystem%2FInfo/Download",
         "Videos/..%2F..%2FSystem%2FInfo/s/Subtitles/2/Stream.srt"},
        {"ep1", "../../../x?y#z", "srt", "Items/ep1/Download",
         "Videos/ep1/..%2F..%2F..%2Fx%3Fy%23z/Subtitles/2/Stream.srt"},
        {"ep1", "s", "/../../srt", "Items/ep1/Download", "Videos/ep1/s/Subtitles/2/Stream.%2F..%2F..%2Fsrt"},
        {"..", "s", "srt", std::nullopt, std::nullopt},
        // The version id goes in the download link's query, but is a segment of the subtitle's.
        {"ep1", ".", "srt", "Items/ep1/Download", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.itemId) + " " + c.sourceId + " " + c.codec);
        json o = {{"Id", c.itemId},
                  {"Name", "E"},
                  {"Type", "Episode"},
                  {"MediaType", "Video"},
                  {"CanDownload", true},
                  {"MediaSources",
                   {{{"Id", c.sourceId},
                     {"MediaStreams",
                      {{{"Type", "Subtitle"},
                        {"Index", 2},
                        {"Codec", c.codec},
                        {"IsExternal", true},
                        {"Path", "/m/e.srt"}}}}}}}};
        auto item = mediaServerItemFromEmbyJSON(o, context());
        ASSERT_TRUE(item);
        ASSERT_EQ(item->mediaSources.size(), 1u);
        const auto& download = item->mediaSources[0].downloadURL;
        ASSERT_EQ(download.has_value(), c.download.has_value());
        if (download) {
            EXPECT_EQ(download->absoluteString().substr(0, download->absoluteString().find('?')),
                      base + *c.download);
            EXPECT_EQ(download->path().rfind("/emby/", 0), 0u) << download->path();
        }
        auto links = item->mediaSourceSubtitleURLDict.find(c.sourceId);
        ASSERT_EQ(links != item->mediaSourceSubtitleURLDict.end(), c.subtitle.has_value());
        if (c.subtitle) {
            ASSERT_EQ(links->second.size(), 1u);
            const auto& url = *links->second[0].url;
            EXPECT_EQ(url.substr(0, url.find('?')), base + *c.subtitle);
        }
    }
}

TEST(EmbyItemMapping, FnOSItemsHaveNoDurationButTheirVersionsDo) {
    MediaServerItem item = map(episode, true);
    EXPECT_FALSE(item.duration);
    EXPECT_EQ(item.mediaSources[0].duration, 7200);
}

TEST(EmbyItemMapping, LinksOnlyForVideos) {
    struct Case {
        const char* mediaType;
        bool canDownload;
        bool download;
        bool subtitles;
    } cases[] = {
        {"Video", true, true, true},
        {"Video", false, false, true},
        {"video", true, false, false},
        {"Audio", true, false, false},
    };
    for (const auto& c : cases) {
        json o = json::parse(episode);
        o["MediaType"] = c.mediaType;
        o["CanDownload"] = c.canDownload;
        auto item = mediaServerItemFromEmbyJSON(o, context());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->mediaSources[0].downloadURL.has_value(), c.download) << c.mediaType << c.canDownload;
        EXPECT_EQ(!item->mediaSourceSubtitleURLDict.empty(), c.subtitles) << c.mediaType << c.canDownload;
    }
}

TEST(EmbyItemMapping, KindsAndDefaults) {
    struct Case {
        const char* object;
        std::function<void(const MediaServerItem&)> check;
    } cases[] = {
        {R"({"Id":"v","Name":"Films","Type":"CollectionFolder","CollectionType":"movies","IsFolder":true})",
         [](const MediaServerItem& i) {
             EXPECT_EQ(i.type, MediaServerItemType::CollectionFolder);
             EXPECT_EQ(i.collectionType, MediaServerItemCollectionType::Movies);
             EXPECT_EQ(i.isFolder, true);
         }},
        {R"({"Id":"s","Type":"Series","ChildCount":3,"ProductionLocations":[],"Taglines":["t"],"EndDate":"2020-01-01"})",
         [](const MediaServerItem& i) {
             EXPECT_EQ(i.name, "");
             EXPECT_EQ(i.childCount, 3);
             ASSERT_TRUE(i.productionLocations);
             EXPECT_TRUE(i.productionLocations->empty());
             EXPECT_EQ(i.taglines, std::vector<std::string>{"t"});
         }},
        {R"({"Id":"g","Type":"Genre","Name":"Drama","ImageTags":{"Primary":"p"}})",
         [](const MediaServerItem& i) {
             EXPECT_EQ(i.type, MediaServerItemType::Genre);
             EXPECT_EQ(i.primaryImage, base + "Items/g/Images/Primary?tag=p");
             EXPECT_FALSE(i.productionLocations);
             EXPECT_FALSE(i.taglines);
         }},
        {R"({"Id":"m","Type":"Movie","RunTimeTicks":15,"UserData":{"PlayedPercentage":0},"PartCount":2})",
         [](const MediaServerItem& i) {
             EXPECT_EQ(i.duration, 0);
             EXPECT_FALSE(i.progress);
             EXPECT_EQ(i.partCount, 2);
         }},
        {R"({"Id":"b","Type":"BoxSet","ImageTags":{"Primary":""},"BackdropImageTags":[""]})",
         [](const MediaServerItem& i) {
             EXPECT_FALSE(i.primaryImage);
             EXPECT_TRUE(i.backdropImages.empty());
         }},
        {R"({"Id":"e","Type":"Episode","SeasonId":"se","SeriesPrimaryImageTag":"x","ParentThumbItemId":"pt","ParentThumbImageTag":"t"})",
         [](const MediaServerItem& i) {
             EXPECT_EQ(i.seriesPrimaryImage, base + "Items/se/Images/Primary?tag=x");
             EXPECT_EQ(i.parentThumbImage, base + "Items/pt/Images/Thumb?tag=t");
         }},
        {R"({"Id":"x","Type":"Trailer2","ParentBackdropImageTags":["pb"],"DateModified":"garbage","MediaType":3})",
         [](const MediaServerItem& i) {
             EXPECT_FALSE(i.type);
             EXPECT_TRUE(i.parentBackdropImages.empty());
             EXPECT_FALSE(i.modifiedDate);
             EXPECT_FALSE(i.mediaType);
             EXPECT_FALSE(i.isPlayed || i.playCount || i.progress || i.isFavorite || i.lastPlayedDate);
             EXPECT_EQ(i.canDownload, false);
             EXPECT_EQ(i.partCount, 1);
         }},
        {R"({"Id":"c","Type":"Movie","Chapters":[{"MarkerType":"CreditsStart","StartPositionTicks":36000000000}]})",
         [](const MediaServerItem& i) { EXPECT_EQ(i.endCreditTime, 3600.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        c.check(map(c.object));
    }
}

TEST(EmbyItemMapping, ObjectsWithoutTextIdYieldNoItem) {
    for (const char* object : {R"({"Name":"x"})", R"({"Id":5})", R"({"Id":null})", "[]"})
        EXPECT_FALSE(mediaServerItemFromEmbyJSON(json::parse(object), context())) << object;
}

TEST(EmbyItemMapping, GenresKeepTheirLibrary) {
    auto item = mediaServerItemFromEmbyJSON(json::parse(R"({"Id":"g","Type":"Genre"})"), context(), "lib1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->genresParentItemId, "lib1");
}

TEST(EmbyItemMapping, TypeWordsMatchExactly) {
    struct Case {
        const char* word;
        std::optional<MediaServerItemType> type;
    } cases[] = {
        {"UserView", MediaServerItemType::UserView},
        {"Folder", MediaServerItemType::Folder},
        {"Series", MediaServerItemType::Series},
        {"Season", MediaServerItemType::Season},
        {"Episode", MediaServerItemType::Episode},
        {"Movie", MediaServerItemType::Movie},
        {"Video", MediaServerItemType::Video},
        {"BoxSet", MediaServerItemType::BoxSet},
        {"Playlist", MediaServerItemType::Playlist},
        {"Genre", MediaServerItemType::Genre},
        {"Person", MediaServerItemType::Person},
        {"movie", std::nullopt},
        {"Movie ", std::nullopt},
    };
    for (const auto& c : cases) {
        json o{{"Id", "x"}, {"Type", c.word}};
        auto item = mediaServerItemFromEmbyJSON(o, context());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->type, c.type) << c.word;
    }
}
