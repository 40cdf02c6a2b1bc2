// The seeded detail library as the store's detail read gives it back: what the page's tests
// rely on is really in the store (credits of every job, two versions, a collection with and
// without backdrops, specials and a season without files, thumbnails on disk, hidden items).
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/StoreFile.h"
#include "tests/support/seed/DetailLibrarySeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// Gives each test a store of its own instead of the app's shared one. The seeded library holds the
// names and ids to look up, while reads go through manager().
class DetailSeed : public ::testing::Test {
protected:
    // The store's file is named after the running test, so two tests do not work on the same one.
    // The stack has to exist before the seed can write to it.
    void SetUp() override {
        manager_ = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>(
            "Corvane", freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        library = seedDetailLibrary(*manager_);
    }
    LocalDBManager& manager() { return *manager_; }
    SeededDetailLibrary library;

private:
    std::unique_ptr<LocalDBManager> manager_;
};

// Folds repeated jobs into one entry, so two directors count once. Comparing the result with a
// full set catches an unexpected job as well as a missing one.
std::set<CreditJob> jobsOf(const std::vector<MediaItemCreditInfo>& credits) {
    std::set<CreditJob> jobs;
    for (const auto& c : credits) jobs.insert(c.job);
    return jobs;
}

TEST_F(DetailSeed, TheMovieHasEveryJobAndTwoVersions) {
    auto detail = manager().fetchDisplayMediaItemDetail(library.tile(SeededDetailLibrary::movie));
    EXPECT_EQ(detail.type, MediaType::Movie);
    ASSERT_TRUE(detail.movieMediaItem && detail.movieMediaItem->movieInfo);
    const auto& credits = detail.movieMediaItem->movieInfo->creditInfoList;
    ASSERT_TRUE(credits);
    EXPECT_EQ(jobsOf(*credits), (std::set<CreditJob>{CreditJob::Director, CreditJob::Producer, CreditJob::Writer,
                                                      CreditJob::Novel, CreditJob::Cast, CreditJob::GuestStar}));
    EXPECT_NE(credits->front().job, CreditJob::Director) << "the stored order does not start with the director";
    // At least one credit has no person record, so readers of personInfo have to cope with it
    // being unset.
    EXPECT_TRUE(std::any_of(credits->begin(), credits->end(), [](auto& c) { return !c.personInfo; }));
    EXPECT_EQ(detail.movieMediaItem->relatedMediaItemSources.size(), 2u);
}

TEST_F(DetailSeed, TheCollectionListsItsMoviesSomeWithoutBackdrops) {
    auto detail = manager().fetchDisplayMediaItemDetail(library.tile(SeededDetailLibrary::collection));
    EXPECT_EQ(detail.type, MediaType::MovieCollection);
    ASSERT_TRUE(detail.movieCollectionInfo);
    EXPECT_EQ(detail.movieCollectionInfo->name, SeededDetailLibrary::collection);
    ASSERT_TRUE(detail.movieCollectionInfo->mediaItems);
    std::vector<std::string> names;
    int withoutBackdrop = 0;
    for (const auto& item : *detail.movieCollectionInfo->mediaItems) {
        ASSERT_TRUE(item.movieInfo);
        names.push_back(item.movieInfo->name.value_or(""));
        if (!item.movieInfo->backdropImage) ++withoutBackdrop;
    }
    // Both lists are sorted before they are compared: the test checks which movies belong to the
    // collection, not the order the store returns them in.
    std::sort(names.begin(), names.end());
    auto expected = library.collectionMovies;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(withoutBackdrop, int(library.collectionMoviesWithoutBackdrop.size()));
    // Keeps the check above from passing as 0 == 0, which it would if the seed gave every movie a
    // backdrop.
    EXPECT_GT(withoutBackdrop, 0);
}

TEST_F(DetailSeed, TheShowHasSpecialsNumberedSeasonsAndOneWithoutFiles) {
    DisplayMediaItem tile = library.tile(SeededDetailLibrary::show);
    auto detail = manager().fetchDisplayMediaItemDetail(tile);
    // Seasons with files, specials last; the season without files is not offered.
    EXPECT_EQ(detail.seasonNumberList, (std::vector<int64_t>{1, 2, 0}));
    // Ties the seed's named season to the list above, so changing that season's number cannot
    // quietly leave it on offer.
    EXPECT_EQ(std::count(detail.seasonNumberList.begin(), detail.seasonNumberList.end(), library.seasonWithoutFiles), 0);
    int stills = 0, unnamed = 0, episodes = 0;
    bool seasonCredits = false, episodeCredits = false;
    for (int64_t number : detail.seasonNumberList) {
        SCOPED_TRACE(number);
        // The local tile is reused for every read, so both numbers are set again each round; the
        // episode number must not carry over from the tile the seed gave.
        tile.seasonNumber = number;
        tile.episodeNumber = -1;
        auto page = manager().fetchDisplayMediaItemDetail(tile);
        EXPECT_EQ(page.currentSeasonNumber, number);
        ASSERT_TRUE(page.tvInfo && page.tvInfo->seasonInfoList);
        // A read returns just the season asked for, so the totals below have to be summed over one
        // read per season.
        ASSERT_EQ(page.tvInfo->seasonInfoList->size(), 1u);
        const auto& season = page.tvInfo->seasonInfoList->front();
        if (season.creditInfoList && !season.creditInfoList->empty()) seasonCredits = true;
        ASSERT_TRUE(season.episodeInfoList);
        for (const auto& e : *season.episodeInfoList) {
            ++episodes;
            EXPECT_TRUE(e.mediaItem) << "only episodes with a file are listed";
            if (e.stillImage) ++stills;
            if (!e.name) ++unnamed;
            if (e.creditInfoList && !e.creditInfoList->empty()) episodeCredits = true;
        }
    }
    // One special, two episodes of season 1 and two of season 2 make 1 + 2 + 2 = 5.
    EXPECT_EQ(episodes, 5) << "S00E01, S01E01, S01E02, S02E01 and S02E02; not S01E03, which has no file";
    EXPECT_GT(stills, 0);
    // Together with the check above this demands a mix: some episodes have a still and some have
    // none, so both forms of an episode can be tested.
    EXPECT_LT(stills, episodes);
    EXPECT_EQ(unnamed, 1);
    EXPECT_TRUE(seasonCredits);
    EXPECT_TRUE(episodeCredits);
}

// Reads each hidden item twice, and the flag is the only difference between the reads. The
// filtered read must succeed with an empty result, not fail, so ok() is checked apart from the
// value.
TEST_F(DetailSeed, HiddenItemsAreStoredButNotVisible) {
    for (const char* file : {SeededDetailLibrary::disabledFile, SeededDetailLibrary::privateFile}) {
        SCOPED_TRACE(file);
        const UUID id = library.itemIDs.at(file);
        auto all = manager().fetchMediaItem(id, false);
        ASSERT_TRUE(all.ok() && *all);
        auto visible = manager().fetchMediaItem(id, true);
        ASSERT_TRUE(visible.ok());
        EXPECT_FALSE(*visible);
    }
    // The counterpart: an ordinary video passes the same filter, so the empty results above come
    // from the items being hidden and not from a filter that drops everything.
    auto video = manager().fetchMediaItem(library.itemIDs.at(SeededDetailLibrary::video), true);
    ASSERT_TRUE(video.ok() && *video);
}

TEST_F(DetailSeed, ThumbnailsAreFoundByTheManagersRule) {
    // Clears pictures left by earlier runs, so what is found below was written by this test.
    std::filesystem::remove_all(FFmpegThumbnailManager::shared().thumbnailDirectory().path());
    writeDetailThumbnails(library);
    // With an empty list the loop would check nothing and the test would still pass.
    ASSERT_FALSE(library.thumbnailFiles.empty());
    for (const auto& file : library.thumbnailFiles) {
        SCOPED_TRACE(file);
        // The picture is looked up through the manager instead of by a known file name, so a seed
        // that names its files by another rule fails here.
        auto url = FFmpegThumbnailManager::shared().cachedThumbnailURL(library.path(file), std::nullopt);
        ASSERT_TRUE(url);
        auto picture = UIImage::fromFile(url->path());
        ASSERT_TRUE(picture);
        // Reading the width shows that the file decodes as a picture and does not merely exist.
        EXPECT_EQ(picture->pixelWidth(), 320);
    }
}

} // namespace
