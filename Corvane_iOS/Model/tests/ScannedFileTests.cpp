// A newly scanned video file becomes a media item.
#include "Corvane_iOS/Model/MediaItem.h"

#include <gtest/gtest.h>

namespace {

// path and realPath differ, so a test can tell which of them an item took. No creation date is
// set, which the fallback to the modification date relies on.
VideoFileObject file(FileSourceProviderType kind) {
    VideoFileObject f;
    f.id = "drive-file-id";
    f.name = "Heat.1995.mkv";
    f.path = "/Movies/Heat.1995.mkv";
    f.realPath = "/real/Movies/Heat.1995.mkv";
    f.fileParent = "/Movies";
    f.modifiedDate = Date::fromTimeIntervalSinceReferenceDate(1000);
    f.contentHash = "abc";
    f.fileSourceType = kind;
    return f;
}

VideoMetaData probe() {
    VideoMetaData p;
    p.name = "Heat.1995.mkv";
    p.duration = 10260;
    p.fileSize = 4000000000LL;
    p.videoResolution = std::pair{1920.0, 1080.0};
    p.isHDRVideo = true;
    p.hasFFmpegInfo = true;
    return p;
}

// WebDAV here against the SMB files most tests pass: an item has to take its provider type from
// the source and not from the file.
FileSource source() {
    FileSource s;
    s.providerType = FileSourceProviderType::WebDAV;
    return s;
}

// The type goes into both the result and its analysis. The year and the movie and show records
// stay unset; KindRules adds the records case by case.
TMDBScrapeResult result(MediaType type, std::optional<int64_t> season, std::optional<int64_t> episode) {
    TMDBScrapeResult r;
    r.mediaType = type;
    FileNameExtractedMediaInfo analysis;
    analysis.title = "Heat";
    analysis.season = season;
    analysis.episode = episode;
    analysis.mediaType = type;
    r.fileNameExtractedMediaInfo = analysis;
    return r;
}

} // namespace

TEST(ScannedFile, WithoutScrapeResult) {
    auto item = MediaItem::fromVideoFile(file(FileSourceProviderType::SMB), source(), std::nullopt, probe(),
                                         std::nullopt);
    EXPECT_EQ(item.type, MediaType::Video);
    EXPECT_FALSE(item.tmdbSearchTitle);
    EXPECT_FALSE(item.tmdbSearchYear);
    // These numbers use -1 for "none", while the search title and year above are absent
    // altogether.
    EXPECT_EQ(item.relatedTmdbTVID, -1);
    EXPECT_EQ(item.episodeNumber, -1);
    EXPECT_EQ(item.seasonNumber, -1);
    EXPECT_EQ(item.isScrapedFailed, false);
    EXPECT_FALSE(item.movieInfo || item.tvInfoId || item.tvInfoTmdbId);
    ASSERT_TRUE(item.localInfo);
    EXPECT_EQ(item.localInfo->resolution, "1080p");
    EXPECT_EQ(item.fileSourceProviderType, FileSourceProviderType::WebDAV);
    EXPECT_EQ(item.fileCreateDate, item.fileUpdateDate) << "no creation date: the modification date";
    EXPECT_TRUE(item.isEnable && item.displayableInRecently && !item.watched && !item.isPrivacy);
    EXPECT_EQ(item.lastAudioIndex, -1);
    EXPECT_EQ(item.contentHash, "abc");
}

TEST(ScannedFile, KindRules) {
    TMDBMovieInfo movie;
    movie.id = 949;
    TMDBTVInfo show;
    show.id = 1396;
    show.name = "Breaking Bad";
    show.posterPath = "/p.jpg";
    // The season and episode columns are the expected values, -1 for none. A movie or a collection
    // drops them. A show keeps whichever is known, but only with a show record: no season and
    // episode 5 give -1 and 5. A plain video needs both: episode 5 alone gives -1 and -1, while 2
    // and 5 stay as they are.
    struct Case {
        const char* name;
        TMDBScrapeResult scrape;
        bool withMovie, withShow;
        int64_t season, episode;
        // The collection row attaches both records and expects neither on the item: a record is
        // taken over only when the scraped type is the matching one.
        bool movieSet, showSet;
    } cases[] = {
        {"movie without record", result(MediaType::Movie, 1, 2), false, false, -1, -1, false, false},
        {"movie with season and episode", result(MediaType::Movie, 1, 2), true, false, -1, -1, true, false},
        {"show, episode only", result(MediaType::TV, std::nullopt, 5), false, true, -1, 5, false, true},
        {"show without record", result(MediaType::TV, 1, 5), false, false, -1, -1, false, false},
        {"video, episode only", result(MediaType::Video, std::nullopt, 5), false, false, -1, -1, false,
         false},
        {"video, season and episode", result(MediaType::Video, 2, 5), false, false, 2, 5, false, false},
        {"collection", result(MediaType::MovieCollection, 2, 5), true, true, -1, -1, false, false},
    };
    // Taken by value, because the records are added to the case's own scrape result.
    for (auto c : cases) {
        if (c.withMovie) c.scrape.movieInfo = movie;
        if (c.withShow) c.scrape.tvInfo = show;
        auto item = MediaItem::fromVideoFile(file(FileSourceProviderType::SMB), source(), std::nullopt,
                                             probe(), c.scrape);
        // The scraped type stands even when no record came with it.
        EXPECT_EQ(item.type, c.scrape.mediaType) << c.name;
        EXPECT_EQ(item.seasonNumber, c.season) << c.name;
        EXPECT_EQ(item.episodeNumber, c.episode) << c.name;
        EXPECT_EQ(item.movieInfo.has_value(), c.movieSet) << c.name;
        EXPECT_EQ(item.tvInfoId.has_value(), c.showSet) << c.name;
        EXPECT_EQ(item.tmdbSearchTitle, "Heat") << c.name;
        // The analysis has no year, and through a scrape result it stays absent.
        // AnalysisAloneBuilder expects -1 in the same situation.
        EXPECT_FALSE(item.tmdbSearchYear) << c.name;
        if (c.showSet) {
            EXPECT_EQ(item.tvInfoTmdbId, 1396);
            EXPECT_EQ(item.tvInfoName, "Breaking Bad");
            // The poster path becomes a URL just as it is, with no image host put in front.
            EXPECT_EQ(item.tvInfoPosterImage->absoluteString(), "/p.jpg");
        }
    }
}

TEST(ScannedFile, FileKindDecidesIdAndPaths) {
    auto url = URL::fileURLWithPath("/home/user/Documents/Heat.1995.mkv", false);
    using T = FileSourceProviderType;
    for (auto kind : FileSourceProviderTypeAllCases) {
        // The url is passed for every kind, which shows that only Local makes use of it.
        auto item = MediaItem::fromVideoFile(file(kind), std::nullopt, url, probe(), std::nullopt);
        // Four kinds leave the drive's file id out and the rest of the case list carries it. A
        // kind added to the list is expected to carry it too, unless it is named here.
        bool byId = kind != T::Local && kind != T::SMB && kind != T::Dropbox && kind != T::otherDrives;
        EXPECT_EQ(item.cloudDriveFileID.has_value(), byId) << rawValue(kind);
        // For a local file both paths come from the url, and the two in the file object are
        // ignored.
        if (kind == T::Local) {
            EXPECT_EQ(item.path, "/home/user/Documents/Heat.1995.mkv");
            EXPECT_EQ(item.realPath, "/home/user/Documents/Heat.1995.mkv");
        } else {
            EXPECT_EQ(item.path, "/Movies/Heat.1995.mkv") << rawValue(kind);
            EXPECT_EQ(item.realPath, "/real/Movies/Heat.1995.mkv") << rawValue(kind);
        }
        EXPECT_EQ(item.fileName, "Heat.1995.mkv");
        EXPECT_EQ(item.fileParent, "/Movies");
        // Without a source these three stay empty together, although the file object itself names
        // a kind.
        EXPECT_FALSE(item.fileSourceID || item.fileSourceProviderID || item.fileSourceProviderType);
    }
    // With no url, a local file falls back to the path in the file object.
    auto local = MediaItem::fromVideoFile(file(T::Local), std::nullopt, std::nullopt, probe(), std::nullopt);
    EXPECT_EQ(local.path, "/Movies/Heat.1995.mkv");
}

TEST(ScannedFile, AnalysisAloneBuilder) {
    FileNameExtractedMediaInfo analysis;
    analysis.title = "Breaking Bad";
    analysis.season = 1;
    analysis.mediaType = MediaType::TV;
    // The last argument is the bare file name analysis, not a scrape result around it.
    auto item = MediaItem::fromVideoFile(file(FileSourceProviderType::SMB), source(), std::nullopt, probe(),
                                         analysis);
    EXPECT_EQ(item.tmdbSearchYear, -1) << "present, -1 without a year";
    EXPECT_EQ(item.type, MediaType::TV);
    // The season is kept without a show record, where a scrape result of type TV would give -1.
    EXPECT_EQ(item.seasonNumber, 1);
    EXPECT_EQ(item.episodeNumber, -1);
    EXPECT_EQ(item.isScrapedFailed, false);
    EXPECT_FALSE(item.tvInfoId || item.movieInfo);
    // Same input, new identity: each call makes fresh ids for the item and its local info, so ids
    // cannot tell that a file was scanned before.
    auto again = MediaItem::fromVideoFile(file(FileSourceProviderType::SMB), source(), std::nullopt, probe(),
                                          analysis);
    EXPECT_NE(item.id, again.id);
    EXPECT_NE(item.localInfo->id, again.localInfo->id);
}

TEST(ScannedFile, ProbeFacts) {
    // The size is width, then height. Turning the picture keeps the label: 1080 x 1920 is still
    // 1080p. The stored width and height are cut to whole numbers, 1279.9 x 719.5 to 1279 and 719,
    // yet the label is 720p. 320 x 200 is labelled 240p, so the label names a class and not the
    // exact height. A size of 0 x 0 counts as unknown, like a missing one.
    struct Case {
        std::optional<std::pair<double, double>> size;
        std::optional<std::string> label;
        int64_t width, height;
    } cases[] = {
        {std::pair{1920.0, 1080.0}, "1080p", 1920, 1080}, {std::pair{1080.0, 1920.0}, "1080p", 1080, 1920},
        {std::pair{0.0, 0.0}, std::nullopt, 0, 0},        {std::nullopt, std::nullopt, 0, 0},
        {std::pair{1279.9, 719.5}, "720p", 1279, 719},    {std::pair{3840.0, 2160.0}, "4K", 3840, 2160},
        {std::pair{2560.0, 1440.0}, "2K", 2560, 1440},    {std::pair{7680.0, 4320.0}, "8K", 7680, 4320},
        {std::pair{640.0, 360.0}, "360p", 640, 360},      {std::pair{320.0, 200.0}, "240p", 320, 200},
    };
    for (const auto& c : cases) {
        VideoMetaData p;
        p.name = "x.mkv";
        p.videoResolution = c.size;
        auto info = MediaItemLocalInfo::fromVideoMetaData(p);
        EXPECT_EQ(info.resolution, c.label);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // Facts that were not set on the probe come out as 0 and false, not as absent values.
        EXPECT_EQ(info.duration, 0.0);
        EXPECT_EQ(info.fileSize, 0);
        EXPECT_EQ(info.isHDR, false);
        EXPECT_EQ(info.name, "x.mkv");
    }
}
