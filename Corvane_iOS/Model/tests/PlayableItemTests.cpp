// Playable items: identity, the subtitle cache key, and the three builders (library items with
// the show read from the real library store, bare URLs, media-server items). Titles come from
// the English string table ("S%lld E%lld", "Special E%lld").
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Platform/CoreData/NSManagedObjectContext.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

URL url(const std::string& text) {
    return *URL::string(text);
}

TEST(PlayableItem, EqualByURLAlone) {
    auto a = PlayableMediaItem::fromURL(url("https://h/v.mkv?token=1"));
    auto b = a;
    b.title = "Other";
    b.mediaItemId = UUID();
    b.progress = 0.5;
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == PlayableMediaItem::fromURL(url("https://h/v.mkv?token=2")));
}

TEST(PlayableItem, CacheKeys) {
    auto plain = PlayableMediaItem::fromURL(url("https://h/v.mkv"));
    EXPECT_EQ(plain.cacheKey(), sha256String(""));
    plain.path = "/p/a.mkv";
    auto drive = plain;
    drive.cloudDriveFileID = "F1";
    auto emptyID = plain;
    emptyID.cloudDriveFileID = "";
    auto server = plain;
    server.isFromMediaServer = true;
    server.mediaServerItemId = "item-42";
    server.mediaServerMediaSourceId = "v1";

    // Digests of "/p/a.mkv" and of "F1/p/a.mkv".
    const std::string pathDigest = "75073803f2ef5cfa66743509e967a45b086268e13bbe8a5329e378bb02a70b29";
    struct Case { const char* name; const PlayableMediaItem& item; std::string key; };
    const Case cases[] = {
        {"plain path", plain, pathDigest},
        {"drive with an id", drive, "58afe5b602595665a873dbb309b043392a3861b7162aa86b5c7c991bb82abb6a"},
        {"drive with an empty id", emptyID, pathDigest},
        // The server's id stays readable in front of the digest.
        {"media server", server, "item-42" + pathDigest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item.cacheKey(), c.key);
    }
    // Two versions of one server path share their key.
    auto otherVersion = server;
    otherVersion.mediaServerMediaSourceId = "v2";
    EXPECT_EQ(server.cacheKey(), otherVersion.cacheKey());

    // Only a drive file with an id was keyed differently before.
    ASSERT_TRUE(drive.legacyCacheKey());
    EXPECT_EQ(*drive.legacyCacheKey(), sha256String("F1") + "/p/a.mkv");
    EXPECT_FALSE(plain.legacyCacheKey());
    EXPECT_FALSE(emptyID.legacyCacheKey());
    EXPECT_FALSE(server.legacyCacheKey());
}

TEST(PlayableItem, EveryRecordCarriesTheBaiduAgentWithTheSystemVersion) {
    const auto& v = ServiceLinks::systemVersion();
    std::string expected = "xpanvideo;lumora;1.0.0;macOS;" + std::to_string(v.majorVersion) + "." +
                           std::to_string(v.minorVersion) + "." + std::to_string(v.patchVersion) + ";ts";
    EXPECT_GT(v.majorVersion, 0); // a Linux kernel always has one
    EXPECT_EQ(PlayableMediaItem::fromURL(url("https://h/a")).baiduDriveUserAgentHeader, expected);
    MediaItem item;
    EXPECT_EQ(PlayableMediaItem::fromMediaItem(item, url("file:///a.mkv")).baiduDriveUserAgentHeader,
              expected);
    MediaServerItem server;
    EXPECT_EQ(PlayableMediaItem::fromMediaServerItem(server, {}, {}, {}, url("https://s/v"), {})
                  ->baiduDriveUserAgentHeader,
              expected);
}

TEST(PlayableItem, BareURL) {
    auto item = PlayableMediaItem::fromURL(url("file:///videos/Movie.mkv"));
    EXPECT_EQ(item.title, "Movie.mkv");
    EXPECT_EQ(item.fileName, "");
    EXPECT_EQ(item.fileExtension, "");
    EXPECT_EQ(item.seasonNumber, -1);
    EXPECT_EQ(item.episodeNumber, -1);
    EXPECT_FALSE(item.lastLoadAudioIndex);
    EXPECT_FALSE(item.mediaType);
    EXPECT_FALSE(item.openWithInfo);
}

TEST(PlayableItem, SearchTags) {
    struct Case {
        int64_t season, episode;
        const char* tag;
    } cases[] = {
        {1, 2, "S01E02"}, {12, 103, "S12E103"}, {0, 5, "S00E05"}, {9, 10, "S09E10"}, {10, 9, "S10E09"}};
    for (auto& c : cases)
        EXPECT_EQ(PlayableMediaItem::searchTag(c.season, c.episode), c.tag);
}

class LibraryBuilder : public ::testing::Test {
protected:
    // A show in the shared library store with season 1 (episode 2: TMDB 9002) and season 0
    // (episode 5: TMDB 9005).
    void SetUp() override {
        MediaItemTVInfo show;
        show.name = "Show";
        showId = show.id;
        MediaItemTVSeasonInfo s1, s0;
        s1.seasonNumber = 1;
        s0.seasonNumber = 0;
        MediaItemTVEpisodeInfo e2, e5;
        e2.episodeNumber = 2;
        e2.tmdbID = 9002;
        e5.episodeNumber = 5;
        e5.tmdbID = 9005;
        auto ctx = LocalDBManager::shared().managedContext();
        ctx->performAndWait([&] {
            auto showRow = ctx->insertNew<TVInfoEntity>();
            showRow->fill(show);
            auto s1Row = ctx->insertNew<TVSeasonInfoEntity>();
            s1Row->fill(s1);
            auto s0Row = ctx->insertNew<TVSeasonInfoEntity>();
            s0Row->fill(s0);
            auto e2Row = ctx->insertNew<TVEpisodeInfoEntity>();
            e2Row->fill(e2);
            s1Row->addEpisodesObject(e2Row);
            auto e5Row = ctx->insertNew<TVEpisodeInfoEntity>();
            e5Row->fill(e5);
            s0Row->addEpisodesObject(e5Row);
            showRow->setSeasons({s1Row, s0Row});
        });
        ASSERT_TRUE(LocalDBManager::shared().coreDataStack().saveContext());
    }

    MediaItem episode(int64_t season, int64_t number) {
        MediaItem item;
        item.type = MediaType::TVEpisode;
        item.fileName = "show.s01e02.MKV";
        item.path = "/TV/show.s01e02.MKV";
        item.realPath = "/real/TV/show.s01e02.MKV";
        item.fileSourceID = UUID();
        item.fileSourceProviderID = UUID();
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.seasonNumber = season;
        item.episodeNumber = number;
        item.tvInfoId = showId;
        item.tvInfoName = "Show";
        item.tvInfoOverview = "About the show";
        item.tvInfoPosterImage = url("/poster.jpg");
        item.progress = 0.25;
        return item;
    }

    UUID showId;
};

TEST_F(LibraryBuilder, AnEpisodeGetsItsTextsArtworkAndTheEpisodesTmdbId) {
    auto m = episode(1, 2);
    auto u = url("smb://nas/TV/show.s01e02.MKV");
    auto item = PlayableMediaItem::fromMediaItem(m, u);
    EXPECT_EQ(item.url, u);
    EXPECT_EQ(item.originalURL, u);
    EXPECT_EQ(item.mediaItemId, m.id);
    EXPECT_EQ(item.mediaType, MediaType::TVEpisode);
    EXPECT_EQ(item.title, "Show S1 E2");
    EXPECT_EQ(item.subtitleSearchName, "Show S01E02");
    EXPECT_EQ(item.fileExtension, "mkv");
    EXPECT_EQ(item.realPath, "/real/TV/show.s01e02.MKV");
    EXPECT_EQ(item.fileSourceType, FileSourceProviderType::SMB);
    EXPECT_EQ(item.fileSourceId, m.fileSourceID);
    EXPECT_EQ(item.progress, 0.25);
    EXPECT_EQ(item.overview, "About the show");
    EXPECT_EQ(item.tvInfoId, showId.uuidString());
    EXPECT_EQ(item.posterImage, tmdbOriginalImageResource(url("/poster.jpg")).downloadURL);
    EXPECT_FALSE(item.backdropImage);
    EXPECT_TRUE(item.needGetThumbnail); // no backdrop at all
    EXPECT_EQ(item.tmdbID, 9002);
    EXPECT_FALSE(item.isFromMediaServer);
    EXPECT_FALSE(item.isFrom115);
    EXPECT_FALSE(item.duration); // no local information
}

TEST_F(LibraryBuilder, SpecialsUnknownNumbersAndOtherTypes) {
    auto special = PlayableMediaItem::fromMediaItem(episode(0, 5), url("file:///a.mkv"));
    EXPECT_EQ(special.title, "Show Special E5");
    EXPECT_EQ(special.subtitleSearchName, "Show S00E05");
    EXPECT_EQ(special.tmdbID, 9005);

    auto unknown = PlayableMediaItem::fromMediaItem(episode(1, -1), url("file:///a.mkv"));
    EXPECT_EQ(unknown.title, "Show");
    EXPECT_EQ(unknown.subtitleSearchName, "Show");
    EXPECT_FALSE(unknown.tmdbID);

    auto missingEpisode = PlayableMediaItem::fromMediaItem(episode(1, 7), url("file:///a.mkv"));
    EXPECT_EQ(missingEpisode.title, "Show S1 E7");
    EXPECT_FALSE(missingEpisode.tmdbID);

    auto video = episode(1, 2);
    video.type = MediaType::Video;
    auto plain = PlayableMediaItem::fromMediaItem(video, url("file:///a.mkv"));
    EXPECT_EQ(plain.title, "Show");
    EXPECT_FALSE(plain.overview);
    EXPECT_FALSE(plain.tvInfoId);
    EXPECT_FALSE(plain.tmdbID);
}

TEST_F(LibraryBuilder, AMovieByItsInformationWithLocalFactsAndRememberedTracks) {
    MediaItem m;
    m.type = MediaType::Movie;
    m.fileName = "heat";
    m.fileSourceProviderType = FileSourceProviderType::Drive115;
    MediaItemMovieInfo info;
    info.name = "Heat";
    info.overview = "Crime";
    info.posterImage = url("/p.jpg");
    info.backdropImage = url("/b.jpg");
    info.tmdbID = 949;
    m.movieInfo = info;
    MediaItemLocalInfo local;
    local.isHDR = true;
    local.width = 3840;
    local.fileSize = 1000;
    m.localInfo = local;
    m.lastAudioIndex = 2;
    m.lastMainSubtitleIndex = 0;
    m.lastSecondSubtitleIndex = 3;
    m.lastSecondSubtitlePath = "";

    auto item = PlayableMediaItem::fromMediaItem(m, url("https://drive/heat"));
    EXPECT_EQ(item.title, "Heat");
    EXPECT_EQ(item.subtitleSearchName, "Heat");
    EXPECT_EQ(item.fileExtension, ""); // a name without an extension
    EXPECT_EQ(item.overview, "Crime");
    EXPECT_EQ(item.tmdbID, 949);
    EXPECT_EQ(item.posterImage, tmdbOriginalImageResource(url("/p.jpg")).downloadURL);
    EXPECT_EQ(item.backdropImage, tmdbW500ImageResource(url("/b.jpg")).downloadURL);
    EXPECT_FALSE(item.needGetThumbnail);
    EXPECT_TRUE(item.isHDR);
    EXPECT_FALSE(item.isDolbyVision);
    EXPECT_EQ(item.duration, 0);
    EXPECT_EQ(item.videoWidth, 3840);
    EXPECT_EQ(item.videoHeight, 0);
    EXPECT_EQ(item.fileSize, 1000);
    EXPECT_TRUE(item.isFrom115);
    EXPECT_EQ(item.lastLoadAudioIndex, 2);
    EXPECT_FALSE(item.lastLoadMainSubtitle); // index 0 and no path: nothing remembered
    ASSERT_TRUE(item.lastLoadSecondSubtitle);
    EXPECT_EQ(item.lastLoadSecondSubtitle->internalId, 3);
    EXPECT_FALSE(item.lastLoadSecondSubtitle->isExternal);

    m.lastMainSubtitlePath = "Subs/heat.srt";
    m.tvInfoName = "A Show";
    auto external = PlayableMediaItem::fromMediaItem(m, url("https://drive/heat"));
    ASSERT_TRUE(external.lastLoadMainSubtitle);
    EXPECT_EQ(external.lastLoadMainSubtitle->url, "Subs/heat.srt");
    EXPECT_TRUE(external.lastLoadMainSubtitle->isExternal);
    EXPECT_FALSE(external.lastLoadMainSubtitle->isOnline);
    EXPECT_EQ(external.title, "A Show"); // a show's name beats a movie's
}

MediaServerItem serverEpisode() {
    MediaServerItem i;
    i.id = "ep-1";
    i.name = "Pilot";
    i.path = "/media/show/s01e02.mkv";
    i.type = MediaServerItemType::Episode;
    i.seriesName = "Show";
    i.seasonId = "season-9";
    i.parentIndexNumber = 1;
    i.indexNumber = 2;
    i.duration = 1500;
    i.size = 2000;
    i.progress = 0.1;
    i.overview = "First";
    i.primaryImage = "https://emby/Items/ep-1/Images/Primary?tag=a";
    i.seriesPrimaryImage = "https://emby/Items/show/Images/Primary?tag=b";
    i.introTime = 30;
    MediaServerMediaSource first, second;
    first.id = "v1";
    first.path = "/media/show/s01e02.mkv";
    first.container = "MKV";
    first.downloadURL = url("https://emby/Videos/ep-1/stream?static=true");
    second.id = "v2";
    second.path = std::string();
    i.mediaSources = {first, second};
    return i;
}

TEST(MediaServerBuilder, AnEpisodeWithItsChosenVersion) {
    auto item = PlayableMediaItem::fromMediaServerItem(
        serverEpisode(), "token", "MediaBrowser Client=\"Lumora\"", "v1", std::nullopt, "session-1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->url.absoluteString(), "https://emby/Videos/ep-1/stream?static=true");
    EXPECT_TRUE(item->isFromMediaServer);
    EXPECT_EQ(item->mediaServerItemId, "ep-1");
    EXPECT_EQ(item->mediaServerMediaSourceId, "v1");
    EXPECT_EQ(item->mediaServerPlaySessionId, "session-1");
    EXPECT_EQ(item->embyAccessToken, "token");
    EXPECT_EQ(item->path, "/media/show/s01e02.mkv");
    EXPECT_EQ(item->realPath, item->path);
    EXPECT_EQ(item->fileName, "s01e02.mkv");
    EXPECT_EQ(item->fileExtension, "mkv");
    EXPECT_EQ(item->title, "Show S1 E2 - Pilot");
    EXPECT_EQ(item->subtitleSearchName, "Show S01E02");
    EXPECT_EQ(item->mediaType, MediaType::TV);
    EXPECT_EQ(item->tvInfoId, "season-9");
    EXPECT_EQ(item->duration, 1500);
    EXPECT_EQ(item->fileSize, 2000);
    EXPECT_EQ(item->introTime, 30);
    EXPECT_EQ(item->posterImage->absoluteString(),
              "https://emby/Items/show/Images/Primary?tag=b&maxWidth=400");
    EXPECT_FALSE(item->backdropImage);
    EXPECT_FALSE(item->mediaItemId);
    EXPECT_FALSE(item->lastLoadAudioIndex);
}

TEST(MediaServerBuilder, SpecialsMissingNumbersUnknownTypesAndMissingVersions) {
    auto special = serverEpisode();
    special.parentIndexNumber = 0;
    auto item = PlayableMediaItem::fromMediaServerItem(special, {}, {}, "v1", std::nullopt, {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Show Special E2"); // without the episode's name

    auto noSeason = serverEpisode();
    noSeason.parentIndexNumber.reset();
    item = PlayableMediaItem::fromMediaServerItem(noSeason, {}, {}, "v1", std::nullopt, {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Pilot");
    EXPECT_EQ(item->seasonNumber, -1);
    EXPECT_EQ(item->mediaType, MediaType::TV);

    auto unknownType = serverEpisode();
    unknownType.type.reset();
    item = PlayableMediaItem::fromMediaServerItem(unknownType, {}, {}, "v1", std::nullopt, {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->mediaType, MediaType::Video);
    EXPECT_EQ(item->title, "Pilot");
    EXPECT_EQ(item->overview, "First");
    EXPECT_EQ(item->posterImage->absoluteString(),
              "https://emby/Items/ep-1/Images/Primary?tag=a&maxWidth=400");
    EXPECT_FALSE(item->tvInfoId);

    auto collection = serverEpisode();
    collection.type = MediaServerItemType::PlexMovieCollection;
    EXPECT_EQ(PlayableMediaItem::fromMediaServerItem(collection, {}, {}, "v1", std::nullopt, {})->mediaType,
              MediaType::MovieCollection);

    // No stream and no matching version with a download address: nothing to play.
    EXPECT_FALSE(PlayableMediaItem::fromMediaServerItem(serverEpisode(), {}, {}, "v9", std::nullopt, {}));
    EXPECT_FALSE(PlayableMediaItem::fromMediaServerItem(serverEpisode(), {}, {}, "v2", std::nullopt, {}));
    EXPECT_FALSE(
        PlayableMediaItem::fromMediaServerItem(serverEpisode(), {}, {}, std::nullopt, std::nullopt, {}));

    // A stream URL wins, and the version is still looked up for its name and container.
    item = PlayableMediaItem::fromMediaServerItem(serverEpisode(), {}, {}, "v1",
                                                  url("https://emby/hls/master.m3u8"), {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->url.absoluteString(), "https://emby/hls/master.m3u8");
    EXPECT_EQ(item->fileExtension, "mkv");
    item = PlayableMediaItem::fromMediaServerItem(serverEpisode(), {}, {}, "v9",
                                                  url("https://emby/hls/master.m3u8"), {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->fileExtension, "");
}

} // namespace
