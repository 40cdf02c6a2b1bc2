// The side-file store over a real store file: records in and out, the unmatched list, light
// rows, and the links of NFO records and images to items.
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/ShareStoreFixture.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts items and side files into the share's store, links them through the manager, and then
// checks the entities inside the context. A link call names a record or an image, an item and the
// side file it came from; it changes the store only when item and side file both exist, so tests
// insert those first. Linking also marks the side file as matched, which takes it off the
// unmatched list. The helpers return ids or plain structs, so a test can hold them outside the
// context and fetch the live row again when it needs one.
class SideFileStore : public ShareStore {
protected:
    // Stores a scanned item under a new id and returns that id. -1 leaves a season or episode
    // number unset. The function returns a value, so it cannot use ASSERT: a failed save is
    // recorded with its path, and the test runs on with an id that has no row.
    UUID item(const std::string& path, int64_t season = -1, int64_t episode = -1) {
        auto m = scanned(path);
        m.id = UUID();
        m.seasonNumber = season;
        m.episodeNumber = episode;
        auto saved = manager->saveNewMediaItem(m, std::nullopt, std::nullopt, true);
        EXPECT_TRUE(saved && *saved) << path;
        return m.id;
    }
    // Stores a side-file record and returns the same struct for later comparison. With no source
    // it belongs to the fixture's share. Passing nullopt as localPath makes a file without a local
    // copy, and withRealPath = false leaves realPath empty. A path ending in ".nfo" becomes an nfo
    // file and every other path an image. The insert's result is not looked at here, so a failed
    // insert shows up only in the caller's checks.
    LocalScrapperFileInfo sideFile(const std::string& path, std::optional<std::string> localPath = "/copy",
                                   std::optional<UUID> source = std::nullopt, bool withRealPath = true) {
        LocalScrapperFileInfo info;
        info.id = UUID();
        info.fileSourceID = source.value_or(share.id);
        info.fileSourceProviderType = FileSourceProviderType::SMB;
        info.fileName = std::filesystem::path(path).filename().string();
        info.fileType = path.ends_with(".nfo") ? LocalInfoFileType::nfo : LocalInfoFileType::image;
        info.path = path;
        if (withRealPath) info.realPath = path;
        info.localPath = std::move(localPath);
        manager->insertLocalScrapperFileInfo(info);
        return info;
    }
    // Fetches the item's entity and runs body on it inside the context's block; the reference must
    // not be kept after that. ASSERT returns from the lambda only, so a missing row skips body and
    // records a failure, while the calling test goes on.
    template <class F> void onRow(const UUID& id, F body) {
        ctx->performAndWait([&] {
            auto row = manager->fetchMediaItemEntity(id, false);
            ASSERT_TRUE(row && *row);
            body(**row);
        });
    }
    // Does for side files what onRow does for items. A missing row is a failure here, whereas
    // matched turns it into false.
    template <class F> void onSideFile(const UUID& id, F body) {
        ctx->performAndWait([&] {
            auto row = manager->fetchLocalScrapperFileInfoEntity(id);
            ASSERT_TRUE(row && *row);
            body(**row);
        });
    }
    // Gives false both for a side file that is not matched and for one that is not stored. The
    // answer is copied into a local, because the lambda cannot return it through performAndWait
    // here.
    bool matched(const UUID& id) {
        bool value = false;
        ctx->performAndWait([&] {
            auto row = manager->fetchLocalScrapperFileInfoEntity(id);
            value = row && *row && (*row)->hasMatched();
        });
        return value;
    }
};

// The three calls pass the same record id, so the first stores the row and the next two must find
// it again: one row, three items pointing at it.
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

// The item is 1x5 and the record says 2x5, so the season becomes 2 and the episode stays 5.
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

// Each half leaves out one partner. With an unknown item, the known side file must stay unmatched;
// with an unknown side file, the known item must get no film.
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
    // Counted after both film links, so a record stored by either of them and left without an
    // owner would be seen.
    EXPECT_EQ(count("LocalMovieInfoEntity"), 0);
    onRow(id, [&](MediaItemEntity& row) { EXPECT_FALSE(row.localMovieInfo()); });
}

// Each of the two files left out differs from the waiting one in a single respect: one has no
// local copy, the other is already linked. Only the file that meets both conditions is listed.
TEST_F(SideFileStore, TheUnmatchedListLeavesOutMatchedFilesAndFilesWithoutACopy) {
    auto waiting = sideFile("/M/a-poster.jpg");
    auto noCopy = sideFile("/M/b-poster.jpg", std::nullopt);
    auto done = sideFile("/M/c-poster.jpg");
    // An image link is enough to mark the file as matched; no NFO record is involved.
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
    // Three files are stored, two of them ending in ".nfo". The suffix alone still gives 3, so it
    // is ignored without a prefix. "/A" gives 2, "/A" with ".nfo" gives 1, and "/a" gives 0
    // because letter case counts in the prefix.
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
    // A path with no row is a successful read that holds nothing, not an error.
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
}

// The moment the links stamp on a side file, pinned so it can be compared.
struct PinnedClock {
    // The quarter second is exact in a double, so the stored update date can be compared for
    // equality.
    static constexpr double seconds = 1800000000.25;
    // The provider is set through a static call and so reaches every Date user in the process. The
    // destructor clears it, also when an ASSERT leaves the test early, so the pinned time does not
    // reach later tests.
    PinnedClock() { Date::setNowProvider([] { return seconds; }); }
    ~PinnedClock() { Date::setNowProvider({}); }
};

// Id and name copied out of a linked record, so that four unrelated entity types can be checked by
// the same code. Both fields are empty when there is no link.
struct LinkedRow {
    std::optional<UUID> id;
    std::optional<std::string> name;
};
// Works for any entity with id() and name(). An absent relationship gives an empty LinkedRow
// instead of a null dereference, so the comparison with the expected id fails cleanly.
template <class Row> LinkedRow linked(const std::shared_ptr<Row>& row) {
    if (!row) return {};
    return {row->id(), row->name()};
}

// Each kind links its record as "First" to item a, then under the same id as "Second" to item b.
// One row must remain, and a must read "Second" too, although only b was in the second call,
// because both items point at the same row.
TEST_F(SideFileStore, EachKindOfRecordIsStoredOnceRefreshedOnEachLinkAndMarksItsSideFile) {
    PinnedClock clock;
    struct Kind {
        // Also the name given to count and a folder in the paths below, which keeps the four kinds
        // apart in the one store they share.
        const char* entity;
        // Links a record with recordID and this name.
        std::function<void(LocalDBManager&, const UUID&, const std::string&, const UUID&, const UUID&)> link;
        // The two readers look at the link from both ends: the item and the side file must lead to
        // the same record.
        std::function<LinkedRow(MediaItemEntity&)> onItem;
        std::function<LinkedRow(LocalScrapperFileInfoEntity&)> onSideFile;
    };
    const std::vector<Kind> kinds = {
        {"LocalMovieInfoEntity",
         [](LocalDBManager& m, const UUID& id, const std::string& name, const UUID& item, const UUID& side) {
             LocalMovieInfo r;
             r.id = id;
             r.name = name;
             m.linkLocalMovieInfo(r, item, side);
         },
         [](MediaItemEntity& e) { return linked(e.localMovieInfo()); },
         [](LocalScrapperFileInfoEntity& e) { return linked(e.localMovieInfo()); }},
        {"LocalTVInfoEntity",
         [](LocalDBManager& m, const UUID& id, const std::string& name, const UUID& item, const UUID& side) {
             LocalTVInfo r;
             r.id = id;
             r.name = name;
             m.linkLocalTVInfo(r, item, side);
         },
         [](MediaItemEntity& e) { return linked(e.localTVInfo()); },
         [](LocalScrapperFileInfoEntity& e) { return linked(e.localTVInfo()); }},
        {"LocalTVSeasonInfoEntity",
         [](LocalDBManager& m, const UUID& id, const std::string& name, const UUID& item, const UUID& side) {
             LocalTVSeasonInfo r;
             r.id = id;
             r.seasonNumber = 1;
             r.name = name;
             m.linkLocalTVSeasonInfo(r, item, side);
         },
         [](MediaItemEntity& e) { return linked(e.localTVSeasonInfo()); },
         [](LocalScrapperFileInfoEntity& e) { return linked(e.localTVSeasonInfo()); }},
        {"LocalTVEpisodeInfoEntity",
         [](LocalDBManager& m, const UUID& id, const std::string& name, const UUID& item, const UUID& side) {
             LocalTVEpisodeInfo r;
             r.id = id;
             r.seasonNumber = 1;
             r.episodeNumber = 1;
             r.name = name;
             m.linkLocalTVEpisodeInfo(r, item, side);
         },
         [](MediaItemEntity& e) { return linked(e.localTVEpisodeInfo()); },
         [](LocalScrapperFileInfoEntity& e) { return linked(e.localTVEpisodeInfo()); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.entity);
        // Made anew for each kind but shared by both links within it; the repeated id is what
        // makes the second call a refresh and not a new row.
        const UUID id;
        auto nfo = sideFile(std::string("/TV/") + kind.entity + "/a.nfo");
        // Both items are already 1x1, the numbers the season and episode records carry, so those
        // links have no numbers to change.
        auto a = item(std::string("/TV/") + kind.entity + "/a.mkv", 1, 1);
        auto b = item(std::string("/TV/") + kind.entity + "/b.mkv", 1, 1);
        kind.link(*manager, id, "First", a, nfo.id);
        // The same record, changed since, linked to a second item.
        kind.link(*manager, id, "Second", b, nfo.id);
        EXPECT_EQ(count(kind.entity), 1);
        for (const auto& itemID : {a, b})
            onRow(itemID, [&](MediaItemEntity& row) {
                auto l = kind.onItem(row);
                EXPECT_EQ(l.id, std::optional<UUID>(id));
                EXPECT_EQ(l.name, std::optional<std::string>("Second"));
            });
        onSideFile(nfo.id, [&](LocalScrapperFileInfoEntity& row) {
            EXPECT_EQ(kind.onSideFile(row).id, std::optional<UUID>(id));
            EXPECT_TRUE(row.hasMatched());
            // Equal to the pinned time, so the stamp was taken from Date's clock during a link.
            EXPECT_EQ(row.updateDate(), std::optional<Date>(Date(PinnedClock::seconds)));
        });
    }
}

// Season and episode are decided separately. In the fourth case the item has neither number and
// the record has only season 3, so the item ends as season 3 with its episode still -1.
TEST_F(SideFileStore, AnEpisodeLinkCopiesOnlyNumbersThatAreSetAndDiffer) {
    struct Case {
        // Read each row as the item's numbers before the link, the numbers in the record, and the
        // item's numbers afterwards.
        int64_t itemSeason, itemEpisode, nfoSeason, nfoEpisode, season, episode;
    } cases[] = {
        {1, 5, 1, 5, 1, 5},    // nothing differs
        {1, 5, -1, 7, 1, 7},   // an unset season keeps the item's
        {1, 5, 0, 0, 0, 0},    // 0 is a number (specials)
        {-1, -1, 3, -1, 3, -1},
        {4, 9, -1, -1, 4, 9},
    };
    // Numbers the paths, so each case gets its own item and side file though all of them stay in
    // the same store.
    int n = 0;
    for (const auto& c : cases) {
        const auto name = "/TV/Show/e" + std::to_string(++n);
        SCOPED_TRACE(testing::Message() << c.itemSeason << "x" << c.itemEpisode << " <- " << c.nfoSeason << "x"
                                        << c.nfoEpisode);
        auto nfo = sideFile(name + ".nfo");
        auto id = item(name + ".mkv", c.itemSeason, c.itemEpisode);
        LocalTVEpisodeInfo episode;
        episode.id = UUID();
        episode.seasonNumber = c.nfoSeason;
        episode.episodeNumber = c.nfoEpisode;
        manager->linkLocalTVEpisodeInfo(episode, id, nfo.id);
        onRow(id, [&](MediaItemEntity& row) {
            EXPECT_EQ(row.seasonNumber(), c.season);
            EXPECT_EQ(row.episodeNumber(), c.episode);
        });
    }
}

TEST_F(SideFileStore, AnImageIsAddedToEachItemOnceAndLinksNoRecord) {
    PinnedClock clock;
    auto poster = sideFile("/M/poster.jpg");
    auto a = item("/M/a.mkv");
    auto b = item("/M/b.mkv");
    manager->linkLocalImage(a, poster.id);
    // The same link again: item a must still list the poster once. The link to b then shows that
    // one poster can serve several items.
    manager->linkLocalImage(a, poster.id);
    manager->linkLocalImage(b, poster.id);
    for (const auto& id : {a, b})
        onRow(id, [&](MediaItemEntity& row) {
            auto images = row.localImagesList();
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images.front()->id(), std::optional<UUID>(poster.id));
            EXPECT_FALSE(row.localMovieInfo());
        });
    onSideFile(poster.id, [&](LocalScrapperFileInfoEntity& row) {
        EXPECT_TRUE(row.hasMatched());
        EXPECT_EQ(row.updateDate(), std::optional<Date>(Date(PinnedClock::seconds)));
        // The side file is matched although it leads to no record, so hasMatched alone does not
        // tell that one of these four is set.
        EXPECT_FALSE(row.localMovieInfo() || row.localTVInfo() || row.localTVSeasonInfo() ||
                     row.localTVEpisodeInfo());
    });
    for (const char* entity :
         {"LocalMovieInfoEntity", "LocalTVInfoEntity", "LocalTVSeasonInfoEntity", "LocalTVEpisodeInfoEntity"})
        EXPECT_EQ(count(entity), 0) << entity;
    // Once linked, the poster is no longer offered for matching, and it was the only side file in
    // the store.
    auto unmatched = manager->fetchUnmatchedLocalScrapperFileInfos(share.id);
    ASSERT_TRUE(unmatched.ok());
    EXPECT_TRUE(unmatched->empty());
}

// own and theirs have the same path and differ only in their source, so nothing but the source
// filter can keep them apart.
TEST_F(SideFileStore, LightRowsAndTheUnmatchedListKeepToTheirSource) {
    const UUID other;
    auto own = sideFile("/A/x.nfo");
    // Has a path but no real path: light reads leave this row out, while the unmatched list still
    // returns it.
    auto noRealPath = sideFile("/A/z.nfo", "/copy", std::nullopt, false);
    auto theirs = sideFile("/A/x.nfo", "/copy", other);
    struct Case {
        UUID source;
        std::optional<std::string> prefix, suffix;
        std::vector<UUID> rows;
    } cases[] = {
        {share.id, {}, {}, {own.id}},        // a row without a real path does not convert
        {share.id, "/A", ".NFO", {}},        // the suffix keeps letter case
        {share.id, "/A/", "x.nfo", {own.id}},
        {other, {}, {}, {theirs.id}},
        {UUID(), {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto rows = manager->fetchLocalScrapperFileInfoWithPaths(c.source, c.prefix, c.suffix);
        ASSERT_TRUE(rows.ok());
        // Compared in the order read. No case expects more than one row, so the test does not
        // depend on how the rows are ordered.
        std::vector<UUID> ids;
        for (const auto& row : *rows) {
            ids.push_back(row.id);
            EXPECT_EQ(row.fileSourceID, c.source);
            EXPECT_EQ(row.path, "/A/x.nfo");
            EXPECT_EQ(row.realPath, "/A/x.nfo");
        }
        EXPECT_EQ(ids, c.rows) << c.prefix.value_or("-") << " " << c.suffix.value_or("-");
    }
    // The record without a real path is still waiting for the matcher.
    auto unmatched = manager->fetchUnmatchedLocalScrapperFileInfos(share.id);
    ASSERT_TRUE(unmatched.ok());
    std::vector<UUID> ids;
    for (const auto& info : *unmatched) ids.push_back(info.id);
    // Both lists are sorted by id, since here two rows come back and only which ones matters, not
    // their order.
    std::sort(ids.begin(), ids.end());
    std::vector<UUID> expected{own.id, noRealPath.id};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

} // namespace
