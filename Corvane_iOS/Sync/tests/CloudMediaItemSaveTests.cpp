// Media items created on another device, saved here with their TMDB information: the metadata
// paths, one request per show and season, repeats, unknown file sources, failed and late answers,
// failed saves, and what the screens and the settings are told.

#include "Corvane_iOS/Sync/tests/CloudWriterTestSupport.h"

#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/Dispatch/Clock.h"

namespace cloudwriters {
namespace {

using Save = CloudWriterTest;

// Six items cover each metadata path in one batch: a movie, two episodes of one season, an item
// with both ids, one without ids, and one whose source is disabled here. Three of them name movie
// 949 and two name season 1 of show 1396, so one movie row and one show row are expected.
TEST_F(Save, ItemsAreStoredWithTheirMovieOrShowAndNeverPushedBack) {
    proxy.serve("GET", movieEndpoint(949), answer(movieData(949, "Heat", 10)));
    proxy.serve("GET", showEndpoint(1396, 1), answer(showData(1396, "Breaking Bad", 1)));
    auto heat = movie("Heat.mkv", 949);
    auto pilot = episode("BB.S01E01.mkv", 1396, 1, 1);
    auto second = episode("BB.S01E02.mkv", 1396, 1, 2);
    auto both = movie("Both.mkv", 949);
    both.tmdbTVId = 4242; // the movie id wins: no show request
    auto plain = cloudItem("Holiday.mkv");
    auto archived = movie("Old.mkv", 949);
    archived.fileSourceID = disabledSource.id; // the cloud says enabled; the source here is not
    // The count is read just before the save, so only a push caused by the batch itself can make
    // the later comparison fail.
    const auto pushesBefore = pushesSoFar();
    const auto mainThread = std::this_thread::get_id();

    // A result of true means that no item of the batch was left for another delivery. The
    // unknown-source and refused-save tests below get false for the same call.
    auto outcome = save({heat, pilot, second, both, plain, archived});
    ASSERT_EQ(outcome, true);

    auto h = stored(heat.id);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->movieTmdbID, 949);
    // The 10 is the third argument of movieData above, so this shows that the answer's collection
    // was linked as well as the movie.
    EXPECT_EQ(h->collectionTmdbID, 10);
    EXPECT_EQ(h->movieGenres, 2u);
    EXPECT_EQ(h->movieCredits, 1u);
    EXPECT_FALSE(h->showTmdbID);
    for (const auto* ep : {&pilot, &second}) {
        auto e = stored(ep->id);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->showTmdbID, 1396);
        EXPECT_EQ(e->showSeasons, std::vector<int64_t>{1});
        EXPECT_FALSE(e->isScrapedFailed);
    }
    EXPECT_EQ(rows(TVInfoEntity::entityName), 1);
    EXPECT_EQ(rows(MovieInfoEntity::entityName), 1) << "the movie row is shared";
    EXPECT_EQ(proxy.requests(showEndpoint(1396, 1)).size(), 1u) << "the second episode comes from the cache";
    // rfind with start 0 gives 0 only when the endpoint begins with the prefix. A request for show
    // 4242 is therefore caught whatever season it names.
    for (const auto& request : proxy.requests())
        EXPECT_NE(request.endpoint.rfind("tv/4242/", 0), 0u) << request.endpoint;
    auto b = stored(both.id);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->movieTmdbID, 949);
    EXPECT_FALSE(b->showTmdbID);
    auto p = stored(plain.id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, "Video");
    EXPECT_TRUE(p->isEnable);
    auto a = stored(archived.id);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isEnable) << "the file source's state wins over the cloud's";
    EXPECT_EQ(pushesSoFar(), pushesBefore) << "nothing goes back to the cloud";

    // Told once around the batch, counted per item, all on the batch's thread.
    auto starts = notes(kCloudSyncStart), finishes = notes(kCloudSyncFinished),
         changes = notes(kScrapperChanged);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(finishes.size(), 1u);
    // With six items that makes 1 + 6 = 7. The plain item and the disabled one count as finished
    // like the rest.
    EXPECT_EQ(changes.size(), 7u) << "once for the found count, once per finished item";
    EXPECT_NE(starts[0].thread, mainThread);
    EXPECT_EQ(finishes[0].thread, starts[0].thread);
    EXPECT_EQ(MediaScrapper::shared().foundFileCount, 0) << "reset once no cloud apply is left";
    EXPECT_EQ(SyncEngine::shared().syncingItemCount(), 0);
    EXPECT_TRUE(logged("[LocalDBManager+Cloud] saveCloudMediaItemsToLocal 6"));
    auto lastTile = pendingUpdate();
    ASSERT_TRUE(lastTile);
    EXPECT_EQ(lastTile->mediaItemID, archived.id) << "the last item saved is announced";
    // Both dates are optionals, and two empty ones would compare equal. The first must be known to
    // hold a value before the comparison below means anything.
    ASSERT_TRUE(SharedSettings::lastCloudSyncDate());
    EXPECT_EQ(SharedSettings::lastCorvaneUpdateDate(), SharedSettings::lastCloudSyncDate());
}

// Only season 1 is served here, so an item with season -1 gets its show only if the writer
// replaces the number before it builds the request.
TEST_F(Save, ANegativeSeasonAsksForSeasonOne) {
    proxy.serve("GET", showEndpoint(42, 1), answer(showData(42, "Show", 1)));
    auto item = episode("Show.E01.mkv", 42, -1, 1);
    ASSERT_EQ(save({item}), true);
    EXPECT_EQ(proxy.requests(showEndpoint(42, 1)).size(), 1u);
    auto s = stored(item.id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->showTmdbID, 42);
}

TEST_F(Save, RepeatsAndEmptyBatchesChangeNothing) {
    auto item = cloudItem("Once.mkv");
    ASSERT_EQ(save({item}), true);
    // The first save has posted its own notifications. They are cleared so that the checks in the
    // loop see only what the repeat and the empty batch post.
    clearNotes();
    // An applied batch would reset this count to 0 and write the sync date, as the first test
    // shows. The odd 5 and the missing date therefore reveal any batch that is handled as real
    // work.
    MediaScrapper::shared().foundFileCount = 5;
    SharedSettings::setLastCloudSyncDate(std::nullopt);

    // The first batch holds an item already stored and the second holds nothing. Both answer true,
    // because there is nothing left to apply.
    for (const auto& batch : {std::vector<CloudSyncMediaItem>{item}, std::vector<CloudSyncMediaItem>{}}) {
        EXPECT_EQ(save(batch), true);
        EXPECT_TRUE(notes(kCloudSyncStart).empty());
        EXPECT_TRUE(notes(kScrapperChanged).empty());
        EXPECT_EQ(MediaScrapper::shared().foundFileCount, 5);
        EXPECT_FALSE(SharedSettings::lastCloudSyncDate());
    }
    EXPECT_TRUE(logged(
        "[LocalDBManager+Cloud] saveCloudMediaItemsToLocal, no need to save duplicated cloud media items"));
    EXPECT_EQ(rows(MediaItemEntity::entityName), 1);
}

// Both calls are made before either is waited for, so the second batch can meet an id that is
// claimed but not yet in the store. A check against stored rows alone would not be enough to
// prevent a second request and a second row.
TEST_F(Save, TwoBatchesWithOneIdSaveItOnce) {
    proxy.serve("GET", showEndpoint(77, 2), answer(showData(77, "Twice", 2)));
    auto item = episode("Twice.S02E01.mkv", 77, 2, 1);
    auto first = std::make_shared<Outcome>(), second = std::make_shared<Outcome>();
    writers->saveCloudMediaItemsToLocal({item}, first->completion());
    writers->saveCloudMediaItemsToLocal({item}, second->completion());
    EXPECT_EQ(first->wait(), true);
    // The batch that does not get the id still completes with true. It treats the item as a
    // repeat, not as a failure.
    EXPECT_EQ(second->wait(), true);
    EXPECT_EQ(proxy.requests(showEndpoint(77, 2)).size(), 1u) << "only one batch takes the id";
    EXPECT_EQ(rows(MediaItemEntity::entityName), 1);
}

TEST_F(Save, AnItemOfAnUnknownSourceIsLeftForTheNextDelivery) {
    // This source exists only as a value in the test until it is inserted further down, so the
    // first save cannot find it in the store.
    auto later = source("Later", true);
    auto orphan = cloudItem("Orphan.mkv");
    orphan.fileSourceID = later.id;
    auto fine = cloudItem("Fine.mkv");

    EXPECT_EQ(save({orphan, fine}), false) << "an item left unapplied keeps the change token";
    EXPECT_FALSE(stored(orphan.id));
    EXPECT_TRUE(stored(fine.id));
    // The id must not stay in the set of claimed ids. If it did, the next delivery of the orphan
    // would be dropped as a duplicate and the item would never be stored.
    EXPECT_FALSE(manager->newCloudSyncMediaItemIds->contains(orphan.id));
    EXPECT_EQ(notes(kCloudSyncStart).size(), 1u);
    EXPECT_EQ(notes(kScrapperChanged).size(), 2u) << "found 2, finished 1";
    EXPECT_TRUE(logged("[LocalDBManager+Cloud] file source not exist, Optional(" + later.id.uuidString() +
                       ") 2 [\""));

    // The source arrives in the store before the engine's list is reloaded: saved at once.
    insert<FileSourceEntity>(later);
    EXPECT_EQ(save({orphan}), true);
    auto s = stored(orphan.id);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isEnable);
}

// With no source there is no source state to override the item's own, so the false sent by the
// cloud is kept. In the first test the disabled source decided against the cloud's value instead.
TEST_F(Save, ItemsWithoutAFileSourceKeepTheirOwnState) {
    auto loose = cloudItem("Loose.mkv");
    loose.fileSourceID = std::nullopt;
    loose.isEnable = false;
    ASSERT_EQ(save({loose}), true);
    auto s = stored(loose.id);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->isEnable);
}

// Items that arrive in one batch under a private folder of their own source are stored hidden;
// a folder of another source, or a name that merely starts with the folder's, hides nothing.
TEST_F(Save, ItemsUnderTheirSourcesPrivateFolderArriveHidden) {
    // Builds a private folder that belongs to the given source, so the same helper can make one
    // folder that should match the items and one that should not.
    auto folder = [&](const FileSource& of, const std::string& path) {
        PrivacyFolder f;
        f.id = UUID();
        f.fileSourceID = of.id;
        f.fileSourceProviderID = provider.id;
        f.fileSourceProviderType = FileSourceProviderType::WebDAV;
        f.path = path;
        f.createDate = f.updateDate = Date::now();
        return f;
    };
    // The folder path starts with /dav, while stored item paths start at /Movies, as the trigger
    // in a later test shows. Matching has to allow for that difference, or Private/a.mkv would
    // stay visible.
    insert<PrivacyFolderEntity>(folder(enabledSource, "/dav/Movies/Private"));
    insert<PrivacyFolderEntity>(folder(disabledSource, "/dav/Movies/Shared"));
    // PrivateEye.mkv is the boundary case: its path begins with the same characters as the folder
    // but has no separator after them. Shared/c.mkv lies under a folder path that belongs to the
    // other source.
    struct Case {
        const char* file;
        bool hidden;
    } cases[] = {
        {"Private/a.mkv", true}, {"Private/Deep/b.mkv", true}, {"PrivateEye.mkv", false},
        {"Shared/c.mkv", false}, {"Open.mkv", false},
    };
    std::vector<CloudSyncMediaItem> items;
    for (const auto& c : cases)
        items.push_back(cloudItem(c.file));
    ASSERT_EQ(save(items), true);
    for (size_t i = 0; i < items.size(); ++i) {
        auto s = stored(items[i].id);
        ASSERT_TRUE(s) << cases[i].file;
        EXPECT_EQ(s->isPrivacy, cases[i].hidden) << cases[i].file;
    }
}

struct FailedAnswer {
    const char* name;
    ScrapperProxyFake::Response response;
};

// Each kind of bad answer leads to the same stored result. Missing metadata does not fail the
// save, so the item is kept and only marked.
TEST_F(Save, AFailedAnswerStoresAPlainVideoMarkedFailed) {
    const std::vector<FailedAnswer> cases{
        {"not found", ScrapperProxyFake::Response::withStatus(404)},
        {"server error", ScrapperProxyFake::Response::json("{}", 500)},
        {"not JSON", ScrapperProxyFake::fixture("not-json.txt")},
        {"no record", ScrapperProxyFake::Response::json(R"({"code": 3, "msg": "none"})")},
    };
    int64_t id = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is raised here and used again for the item below, so the cases run with 501 to
        // 504. A separate id for each case keeps one answer from serving the next.
        proxy.serve("GET", movieEndpoint(++id), c.response);
        auto item = movie(std::string(c.name) + ".mkv", id);
        ASSERT_EQ(save({item}), true) << "the item is still stored";
        auto s = stored(item.id);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->type, "Video");
        EXPECT_TRUE(s->isScrapedFailed);
        EXPECT_FALSE(s->movieTmdbID);
    }
}

// A show answer is normally shared by the episodes of a batch. The failure here goes to the first
// episode alone, and the second must send its own request and receive the good answer.
TEST_F(Save, AFailedShowAnswerIsNotCached) {
    proxy.serveOnce("GET", showEndpoint(88, 1), ScrapperProxyFake::Response::json("{}", 500));
    proxy.serve("GET", showEndpoint(88, 1), answer(showData(88, "Again", 1)));
    auto first = episode("Again.E01.mkv", 88, 1, 1), next = episode("Again.E02.mkv", 88, 1, 2);
    ASSERT_EQ(save({first, next}), true);
    // Two requests here stand against the single one in the first test, where the first answer was
    // good and could be reused.
    EXPECT_EQ(proxy.requests(showEndpoint(88, 1)).size(), 2u) << "the next episode asks again";
    EXPECT_TRUE(stored(first.id)->isScrapedFailed);
    EXPECT_EQ(stored(next.id)->showTmdbID, 88);
}

TEST_F(Save, AnAnswerAfterTheWaitChangesNothing) {
    // Time moves only when the test advances this clock, so the waits run out at a chosen moment
    // and not after real seconds.
    ScopedManualClock clock(1000);
    proxy.serve("GET", movieEndpoint(949), ScrapperProxyFake::slow(answer(movieData(949, "Heat"))));
    proxy.serve("GET", showEndpoint(5, 1), ScrapperProxyFake::slow(answer(showData(5, "Slow Show", 1))));
    auto late = movie("Late.mkv", 949);
    auto slowEpisode = episode("Slow.E01.mkv", 5, 1, 1);
    auto outcome = std::make_shared<Outcome>();
    // The last argument is the wait for an answer. Both answers are held back, so each item has to
    // run into it.
    writers->saveCloudMediaItemsToLocal({late, slowEpisode}, outcome->completion(), 30);
    // The clock is moved only after the movie request has gone out. Otherwise the wait could end
    // before there was an answer to be late.
    ASSERT_TRUE(proxy.waitForRequests(movieEndpoint(949), 1));
    advanceUntilCalled(clock, *outcome);
    ASSERT_EQ(outcome->wait(), true);
    EXPECT_TRUE(proxy.waitForRequests(showEndpoint(5, 1), 1));
    EXPECT_TRUE(logged("[LocalDBManager+Cloud] get tmdb movie info time out 949"));
    EXPECT_TRUE(logged("[LocalDBManager+Cloud] get tmdb tv info time out 5"));

    // The held answers go out; a batch through the same client afterwards has had its answers,
    // so the late ones have been delivered too.
    proxy.releaseStalled();
    proxy.serve("GET", movieEndpoint(950), answer(movieData(950, "After")));
    // This batch is waited for to its end, which gives the late answers their chance to do harm
    // before the checks below.
    ASSERT_EQ(save({movie("After.mkv", 950)}), true);
    for (const auto* item : {&late, &slowEpisode}) {
        auto s = stored(item->id);
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->movieTmdbID);
        EXPECT_FALSE(s->showTmdbID);
        // A time-out is kept apart from a failed answer: the items lose their links in both cases,
        // but only a failed answer sets the mark.
        EXPECT_FALSE(s->isScrapedFailed) << "stored with what it had when the wait ended";
    }
    EXPECT_EQ(rows(TVInfoEntity::entityName), 0);
}

TEST_F(Save, AFailedSaveReportsFailureAndTheItemIsSavedNextTime) {
    auto item = cloudItem("Refused.mkv");
    ASSERT_TRUE(refuseOnStore(storePath, "INSERT", "MediaItemEntity"));
    EXPECT_EQ(save({item}), false);
    EXPECT_FALSE(stored(item.id));
    ASSERT_TRUE(execOnStore(storePath, "DROP TRIGGER refuse_INSERT"));
    EXPECT_EQ(save({item}), true) << "the id was given back";
    // The result above is not proof by itself, since a repeat that is dropped also answers true.
    // Only the stored row shows that the id was released and the item applied.
    EXPECT_TRUE(stored(item.id));
}

// The batch is written together: one refused item must not take the others with it.
TEST_F(Save, AnItemTheStoreRefusesLeavesTheRestOfItsBatchStored) {
    auto before = cloudItem("Before.mkv"), refused = cloudItem("Refused.mkv"), after = cloudItem("After.mkv");
    // The trigger refuses one path only, and that item sits in the middle of the batch. Items on
    // both sides of it are checked, so neither an early stop nor a full rollback would go
    // unnoticed.
    ASSERT_TRUE(execOnStore(storePath, "CREATE TRIGGER refuse_one BEFORE INSERT ON \"MediaItemEntity\" "
                                       "WHEN NEW.\"path\" = '/Movies/Refused.mkv' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_EQ(save({before, refused, after}), false);
    EXPECT_TRUE(stored(before.id));
    EXPECT_FALSE(stored(refused.id));
    EXPECT_TRUE(stored(after.id));
    EXPECT_EQ(rows(MediaItemEntity::entityName), 2);
    // The sum is 1 + 3 = 4: the refused item is counted as finished too, so the progress shown can
    // reach its end.
    EXPECT_EQ(notes(kScrapperChanged).size(), 4u) << "once for the found count, once per item";
    auto lastTile = pendingUpdate();
    ASSERT_TRUE(lastTile);
    EXPECT_EQ(lastTile->mediaItemID, after.id);

    ASSERT_TRUE(execOnStore(storePath, "DROP TRIGGER refuse_one"));
    // All three items are delivered again. The two already stored are dropped as repeats and the
    // refused one is inserted, which brings the rows from 2 to 3.
    EXPECT_EQ(save({before, refused, after}), true) << "only the refused id was given back";
    EXPECT_TRUE(stored(refused.id));
    EXPECT_EQ(rows(MediaItemEntity::entityName), 3);
}

TEST_F(Save, AnotherApplyInFlightKeepsTheCountersAndTheFinish) {
    // Raising the shared count by hand imitates another apply that is still running. This save
    // then brings the count from 1 to 2 and back to 1, never to 0, so it is not the one that
    // closes the round.
    ++SyncEngine::shared().syncingItemCount_;
    ASSERT_EQ(save({cloudItem("During.mkv")}), true);
    EXPECT_TRUE(notes(kCloudSyncFinished).empty());
    // The found and finished counts keep their 1, because they are reset only when the in-flight
    // count reaches 0.
    EXPECT_EQ(MediaScrapper::shared().foundFileCount, 1);
    EXPECT_EQ(MediaScrapper::shared().finishedFileCount, 1);
    EXPECT_TRUE(SharedSettings::lastCloudSyncDate()) << "the dates are written all the same";
    // The engine is shared by the whole program, so the count raised above is taken back for the
    // tests that follow.
    --SyncEngine::shared().syncingItemCount_;
}

} // namespace
} // namespace cloudwriters
