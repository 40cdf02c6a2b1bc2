// The side-file store over a real store file: records in and out, the unmatched list, light
// rows, and the links of NFO records and images to items.
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/ShareStoreFixture.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include <gtest/gtest.h>

namespace {

class SideFileStore : public ShareStore {
protected:
    UUID item(const std::string& path, int64_t season = -1, int64_t episode = -1) {
        auto m = scanned(path);
        m.id = UUID();
        m.seasonNumber = season;
        m.episodeNumber = episode;
        auto saved = manager->saveNewMediaItem(m, std::nullopt, std::nullopt, true);
        EXPECT_TRUE(saved && *saved) << path;
        return m.id;
    }
    LocalScrapperFileInfo sideFile(const std::string& path, std::optional<std::string> localPath = "/copy") {
        LocalScrapperFileInfo info;
        info.id = UUID();
        info.fileSourceID = share.id;
        info.fileSourceProviderType = FileSourceProviderType::SMB;
        info.fileName = std::filesystem::path(path).filename().string();
        info.fileType = path.ends_with(".nfo") ? LocalInfoFileType::nfo : LocalInfoFileType::image;
        info.path = path;
        info.realPath = path;
        info.localPath = std::move(localPath);
        manager->insertLocalScrapperFileInfo(info);
        return info;
    }
    template <class F> void onRow(const UUID& id, F body) {
        ctx->performAndWait([&] {
            auto row = manager->fetchMediaItemEntity(id, false);
            ASSERT_TRUE(row && *row);
            body(**row);
        });
    }
    bool matched(const UUID& id) {
        bool value = false;
        ctx->performAndWait([&] {
            auto row = manager->fetchLocalScrapperFileInfoEntity(id);
            value = row && *row && (*row)->hasMatched();
        });
        return value;
    }
};

TEST_F(SideFileStore, OneShowRecordLinkedToThreeItemsIsStoredOnce) {
    auto nfo = sideFile("/TV/Show/tvshow.nfo");
    LocalTVInfo show;
    show.id = UUID();
    show.name = "Show";
    show.tmdbID = 1399;
    std::vector<UUID> items{item("/TV/Show/S1/a.mkv"), item("/TV/Show/S1/b.mkv"), item("/TV/Show/S2/c.mkv")};
    for (const auto& id : items)
        manager->linkLocalTVInfo(show, id, nfo.id);
    EXPECT_EQ(count("LocalTVInfoEntity"), 1);
    for (const auto& id : items)
        onRow(id, [&](MediaItemEntity& row) {
            ASSERT_TRUE(row.localTVInfo());
            EXPECT_EQ(row.localTVInfo()->id(), show.id);
            EXPECT_EQ(row.localTVInfo()->tmdbID(), 1399);
        });
    EXPECT_TRUE(matched(nfo.id));
}

TEST_F(SideFileStore, AnEpisodeLinkTakesOnlyTheNumbersThatDiffer) {
    auto nfo = sideFile("/TV/Show/S1/a.nfo");
    auto id = item("/TV/Show/S1/a.mkv", 1, 5);
    LocalTVEpisodeInfo episode;
    episode.id = UUID();
    episode.seasonNumber = 2;
    episode.episodeNumber = 5;
    episode.name = "Ep";
    manager->linkLocalTVEpisodeInfo(episode, id, nfo.id);
    onRow(id, [&](MediaItemEntity& row) {
        EXPECT_EQ(row.seasonNumber(), 2);
        EXPECT_EQ(row.episodeNumber(), 5);
        ASSERT_TRUE(row.localTVEpisodeInfo());
        EXPECT_EQ(row.localTVEpisodeInfo()->name(), std::optional<std::string>("Ep"));
    });
}

TEST_F(SideFileStore, ALinkToAMissingItemOrSideFileChangesNothing) {
    auto nfo = sideFile("/M/a.nfo");
    auto id = item("/M/a.mkv");
    LocalMovieInfo movie;
    movie.id = UUID();
    movie.name = "A";
    manager->linkLocalMovieInfo(movie, UUID(), nfo.id);
    manager->linkLocalImage(UUID(), nfo.id);
    EXPECT_FALSE(matched(nfo.id));
    manager->linkLocalMovieInfo(movie, id, UUID());
    EXPECT_EQ(count("LocalMovieInfoEntity"), 0);
    onRow(id, [&](MediaItemEntity& row) { EXPECT_FALSE(row.localMovieInfo()); });
}

TEST_F(SideFileStore, TheUnmatchedListLeavesOutMatchedFilesAndFilesWithoutACopy) {
    auto waiting = sideFile("/M/a-poster.jpg");
    auto noCopy = sideFile("/M/b-poster.jpg", std::nullopt);
    auto done = sideFile("/M/c-poster.jpg");
    manager->linkLocalImage(item("/M/c.mkv"), done.id);
    auto list = manager->fetchUnmatchedLocalScrapperFileInfos(share.id);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 1u);
    const auto& back = list->front();
    EXPECT_EQ(back.id, waiting.id);
    EXPECT_EQ(back.fileName, waiting.fileName);
    EXPECT_EQ(back.fileType, LocalInfoFileType::image);
    EXPECT_EQ(back.fileSourceProviderType, FileSourceProviderType::SMB);
    EXPECT_EQ(back.localPath, std::optional<std::string>("/copy"));
    (void)noCopy;
}

TEST_F(SideFileStore, LightRowsTakeASuffixOnlyWithAPrefix) {
    sideFile("/A/x.nfo");
    sideFile("/A/y.jpg");
    sideFile("/B/x.nfo");
    struct Case {
        std::optional<std::string> prefix, suffix;
        size_t rows;
    } cases[] = {{{}, {}, 3}, {{}, ".nfo", 3}, {"/A", {}, 2}, {"/A", ".nfo", 1}, {"/a", {}, 0}};
    for (const auto& c : cases) {
        auto rows = manager->fetchLocalScrapperFileInfoWithPaths(share.id, c.prefix, c.suffix);
        ASSERT_TRUE(rows.ok());
        EXPECT_EQ(rows->size(), c.rows) << c.prefix.value_or("-") << " " << c.suffix.value_or("-");
    }
    auto found = manager->fetchLocalScrapperFileInfo(share.id, "/B/x.nfo");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->realPath, std::optional<std::string>("/B/x.nfo"));
    auto none = manager->fetchLocalScrapperFileInfo(share.id, "/C/x.nfo");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
}

} // namespace
