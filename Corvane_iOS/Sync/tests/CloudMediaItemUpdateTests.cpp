// Stored media items updated from newer cloud copies: the fields written, the items left alone,
// the file-source switch, the re-link to stored or new movies and shows with its season clean-up,
// failed and slow answers, failed saves, and store reads while an answer is awaited.

#include "Corvane_iOS/Sync/tests/CloudWriterTestSupport.h"

namespace cloudwriters {
namespace {

using Update = CloudWriterTest;

// The item as the other device changed it: a later updateDate.
CloudSyncMediaItem changed(CloudSyncMediaItem v, double seconds = 1000) {
    // With the default of 1000 seconds the date becomes 1700001100. Tests pass a larger value, or
    // set a date directly, when one copy has to be later than another.
    v.updateDate = Date(1700000100 + seconds);
    return v;
}
// A moved metadata date makes the update look for links again, while changed alone only writes
// fields. The update date is raised too, so that the copy counts as newer than the stored row.
CloudSyncMediaItem metadataMoved(CloudSyncMediaItem v, double seconds = 1000) {
    v = changed(std::move(v), seconds);
    // The default gives 1700001050, which is 50 seconds before the update date of the same copy.
    // The two dates differ, so a test can tell which of them was stored.
    v.metadataUpdateDate = Date(1700000050 + seconds);
    return v;
}

// Four copies go in: one with progress, one with other fields, one with an unchanged date and one
// whose row does not exist. Only the first two may write anything.
TEST_F(Update, NewerCopiesWriteTheirFieldsAndOthersAreLeftAlone) {
    auto played = cloudItem("Played.mkv"), renamed = cloudItem("Renamed.mkv"), same = cloudItem("Same.mkv");
    MediaItemLocalInfo info;
    info.name = "Renamed.mkv";
    info.width = 1280;
    renamed.localInfo = info;
    for (const auto* v : {&played, &renamed, &same})
        store(*v);

    auto p = changed(played);
    p.progress = 0.5;
    p.watched = true;
    p.localInfo = info; // the row has no local info: none is made
    auto r = changed(renamed);
    r.tmdbSearchTitle = "Renamed";
    // These numbers do not fit in 16 bits. They are stored at the nearest limit: -70000 becomes
    // -32768, and the season 40000 and the width 90000 below become 32767.
    r.tmdbSearchYear = -70000;
    r.seasonNumber = 40000;
    r.episodeNumber = 3;
    // A missing show id is stored as -1, which the check on the stored row expects below.
    r.relatedTmdbTVID = std::nullopt;
    r.localInfo->width = 90000;
    // This size is above the 32-bit limit of 4294967295 and must come back unchanged, so the
    // clamping of the width must not be applied to it.
    r.localInfo->fileSize = 123456789012;
    r.localInfo->name = "Renamed again.mkv";
    auto s = same; // same update date: dropped whatever else differs
    s.progress = 0.9;
    auto missing = changed(cloudItem("Missing.mkv"));
    const auto mainThread = std::this_thread::get_id();

    // The copy without a row does not make the result false. An update leaves it alone and does
    // not turn it into an insert.
    ASSERT_EQ(update({p, r, s, missing}), true);

    auto storedPlayed = stored(played.id);
    EXPECT_EQ(storedPlayed->progress, 0.5);
    EXPECT_TRUE(storedPlayed->watched);
    EXPECT_EQ(storedPlayed->updateDate, p.updateDate);
    EXPECT_FALSE(storedPlayed->localName);
    auto storedRenamed = stored(renamed.id);
    EXPECT_EQ(storedRenamed->tmdbSearchTitle, "Renamed");
    EXPECT_EQ(storedRenamed->tmdbSearchYear, -32768) << "clamped, never wrapped";
    EXPECT_EQ(storedRenamed->seasonNumber, 32767);
    EXPECT_EQ(storedRenamed->episodeNumber, 3);
    EXPECT_EQ(storedRenamed->relatedTmdbTVID, -1);
    EXPECT_EQ(storedRenamed->localWidth, 32767);
    EXPECT_EQ(storedRenamed->localFileSize, 123456789012);
    EXPECT_EQ(storedRenamed->localName, "Renamed again.mkv");
    EXPECT_EQ(stored(same.id)->progress, 0);
    EXPECT_FALSE(stored(missing.id));
    EXPECT_EQ(rows(MediaItemEntity::entityName), 3) << "nothing is inserted";

    auto starts = notes(kCloudSyncStart);
    ASSERT_EQ(starts.size(), 1u) << "three items or more";
    EXPECT_EQ(starts[0].thread, mainThread) << "posted by the caller";
    ASSERT_EQ(notes(kRecentlyPlayedUpdated).size(), 1u);
    EXPECT_NE(notes(kRecentlyPlayedUpdated)[0].thread, mainThread);
    EXPECT_EQ(notes(kCloudSyncFinished).size(), 1u);
    EXPECT_FALSE(MediaScrapper::shared().existUpdatedAction()) << "no metadata moved";
    // The log counts the two kinds of change apart: one item with new progress and one with other
    // fields. The dropped copy and the missing row are in neither number.
    EXPECT_TRUE(logged("Update Media Item From iCloud: updated media items progress 1"));
    EXPECT_TRUE(logged("Update Media Item From iCloud: updated media items other properties 1"));
    EXPECT_TRUE(logged("Update Media Item From iCloud: update and refresh UI 1/2"));
    EXPECT_TRUE(logged("Update Media Item From iCloud: update and do not refresh UI 2/2"));
}

// One item is below the three from which a start is posted, yet the finish must still come,
// because the in-flight count falls to 0 all the same.
TEST_F(Update, SmallBatchesPostNoStartButStillFinish) {
    auto item = cloudItem("Small.mkv");
    store(item);
    auto c = changed(item);
    c.displayableInRecently = false;
    ASSERT_EQ(update({c}), true);
    EXPECT_TRUE(notes(kCloudSyncStart).empty());
    EXPECT_EQ(notes(kCloudSyncFinished).size(), 1u);
    EXPECT_EQ(notes(kRecentlyPlayedUpdated).size(), 1u) << "the recently-played flag moved";
    EXPECT_FALSE(stored(item.id)->displayableInRecently);
    // The completion must be called even when there is nothing to do, or a caller that waits for
    // it would never go on.
    EXPECT_EQ(update({}), true) << "an empty list completes";
}

TEST_F(Update, AnEnabledStateChangeSwitchesItsSourceAndKeepsTheOtherChanges) {
    auto first = cloudItem("First.mkv"), neighbour = cloudItem("Neighbour.mkv");
    auto elsewhere = cloudItem("Elsewhere.mkv");
    // This item belongs to the other source. It shows first that a switch stays within one source,
    // and later that a disabled source can be switched on again.
    elsewhere.fileSourceID = disabledSource.id;
    for (const auto* v : {&first, &neighbour, &elsewhere})
        store(*v);

    auto off = changed(first);
    off.isEnable = false;
    off.progress = 0.7; // came with the switch
    // This copy has the later date, 1700002100 against 1700001100, and still does not decide the
    // switch. The position in the list counts and not the date.
    auto conflicting = changed(neighbour, 2000);
    conflicting.isEnable = std::nullopt; // "on", but later in the list: the first item of the source decides
    conflicting.watched = true;
    ASSERT_EQ(update({off, conflicting}), true);

    auto f = stored(first.id), n = stored(neighbour.id);
    EXPECT_FALSE(f->isEnable);
    // The neighbour follows its source although its own copy asked for the opposite, because the
    // state belongs to the source and is applied to its items together.
    EXPECT_FALSE(n->isEnable);
    EXPECT_EQ(f->progress, 0.7) << "the switch no longer drops the progress that came with it";
    EXPECT_TRUE(n->watched);
    EXPECT_FALSE(stored(elsewhere.id)->isEnable) << "another source is not touched";
    EXPECT_TRUE(logged("Update Media Item From iCloud: enable/disable media items 2"));

    // No enabled state at all counts as on: the disabled source's items come back.
    auto back = changed(elsewhere);
    back.isEnable = std::nullopt;
    // The copy has no update date either, so the switch must be applied without a comparison of
    // dates.
    back.updateDate = std::nullopt;
    ASSERT_EQ(update({back}), true);
    EXPECT_TRUE(stored(elsewhere.id)->isEnable);
}

TEST_F(Update, AMovieRelinkCleansTheOldSeasonAndMakesTheMovieRows) {
    proxy.serve("GET", movieEndpoint(949), answer(movieData(949, "Heat", 10)));
    // Season 1 has this single file and season 2 has two. When one file of each season moves to a
    // movie, only season 1 is left without files.
    auto only = episode("Only.S01E01.mkv", 1396, 1, 1);
    auto shared1 = episode("Shared.S02E01.mkv", 1396, 2, 1),
         shared2 = episode("Shared.S02E02.mkv", 1396, 2, 2);
    store(only, showData(1396, "Breaking Bad", 1));
    store(shared1, showData(1396, "Breaking Bad", 2));
    store(shared2, showData(1396, "Breaking Bad", 2));
    // Checks the starting point: the show has gained both seasons. Without this, a season missing
    // at the end could simply never have been stored.
    ASSERT_EQ(stored(only.id)->showSeasons, (std::vector<int64_t>{1, 2}));

    auto toMovie = metadataMoved(only);
    toMovie.tmdbTVId = std::nullopt;
    toMovie.tmdbMovieId = 949;
    toMovie.seasonNumber = -1;
    auto alsoMovie = metadataMoved(shared1);
    // With both ids present the item must become a movie, the same precedence that newly saved
    // items follow.
    alsoMovie.tmdbTVId = 1396; // both ids: the movie wins
    alsoMovie.tmdbMovieId = 949;
    ASSERT_EQ(update({toMovie, alsoMovie}), true);

    auto m = stored(only.id);
    EXPECT_EQ(m->type, "Movie");
    EXPECT_EQ(m->movieTmdbID, 949);
    EXPECT_EQ(m->collectionTmdbID, 10);
    EXPECT_EQ(m->movieGenres, 2u);
    EXPECT_EQ(m->movieCredits, 1u);
    EXPECT_FALSE(m->showTmdbID);
    EXPECT_EQ(m->metadataUpdateDate, toMovie.metadataUpdateDate);
    EXPECT_EQ(stored(shared1.id)->movieTmdbID, 949);
    EXPECT_EQ(stored(shared2.id)->showSeasons, std::vector<int64_t>{2})
        << "the season left by its only file goes; the shared one stays";
    EXPECT_EQ(rows(MovieInfoEntity::entityName), 1);
    // Both items ask for the movie, so there are two requests but only one row: the second finds
    // the row that the first one made.
    EXPECT_EQ(proxy.requests(movieEndpoint(949)).size(), 2u);
    auto tile = pendingUpdate();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->mediaItemID, shared1.id) << "the last re-linked item";
}

TEST_F(Update, AStoredMovieIsLinkedUnchanged) {
    auto first = cloudItem("First.mkv"), second = cloudItem("Second.mkv");
    store(first, std::nullopt, movieData(949, "Heat"));
    store(second);
    // The served title differs from the stored one on purpose. If the link also copied the answer
    // into the existing row, the name check below would show it.
    proxy.serve("GET", movieEndpoint(949), answer(movieData(949, "Heat (renamed)")));
    auto linked = metadataMoved(second);
    linked.tmdbMovieId = 949;
    ASSERT_EQ(update({linked}), true);
    auto s = stored(second.id);
    EXPECT_EQ(s->movieTmdbID, 949);
    EXPECT_EQ(s->movieName, "Heat") << "the stored row's fields are not updated";
    EXPECT_EQ(rows(MovieInfoEntity::entityName), 1);
}

TEST_F(Update, EpisodesOfOneSeasonShareOneFetchAndAStoredShowGainsTheSeason) {
    proxy.serve("GET", showEndpoint(1396, 2), answer(showData(1396, "Breaking Bad", 2)));
    // Stores show 1396 with season 1 only, so the batch has to add season 2 to a show that already
    // exists.
    auto known = episode("BB.S01E01.mkv", 1396, 1, 1);
    store(known, showData(1396, "Breaking Bad", 1));
    auto a = cloudItem("Clip.A.mkv"), b = cloudItem("Clip.B.mkv");
    store(a);
    store(b);
    std::vector<CloudSyncMediaItem> moved;
    int64_t number = 0;
    for (const auto* v : {&a, &b}) {
        // Both plain clips become episodes of season 2, with the episode numbers 1 and 2 from the
        // counter.
        auto m = metadataMoved(*v);
        m.tmdbTVId = 1396;
        m.seasonNumber = 2;
        m.episodeNumber = ++number;
        moved.push_back(m);
    }
    ASSERT_EQ(update(moved), true);

    EXPECT_EQ(proxy.requests(showEndpoint(1396, 2)).size(), 1u);
    EXPECT_TRUE(logged("getTVInfoWithSeasonNumber - Succeed to get TMDB TV info from cache by id: 1396 - 2"));
    for (const auto* v : {&a, &b}) {
        auto s = stored(v->id);
        EXPECT_EQ(s->type, "TV");
        EXPECT_EQ(s->showTmdbID, 1396);
        EXPECT_EQ(s->seasonNumber, 2);
        // The list holds both seasons for each clip, since it is read from the shared show row.
        // Season 1 stays because its own file still uses it.
        EXPECT_EQ(s->showSeasons, (std::vector<int64_t>{1, 2}));
    }
    EXPECT_EQ(rows(TVInfoEntity::entityName), 1) << "the stored show is reused";
    EXPECT_EQ(pendingUpdate()->mediaItemID, b.id);
}

// The item is the only file of its season and is linked to that same season again. The clean-up of
// the old season must notice this, or it would delete the season that the item has just been
// given.
TEST_F(Update, ARelinkToTheShowAndSeasonItHasKeepsTheSeason) {
    proxy.serve("GET", showEndpoint(1396, 1), answer(showData(1396, "Breaking Bad", 1)));
    auto only = episode("Only.S01E01.mkv", 1396, 1, 1);
    store(only, showData(1396, "Breaking Bad", 1));
    ASSERT_EQ(update({metadataMoved(only)}), true);
    auto s = stored(only.id);
    EXPECT_EQ(s->showTmdbID, 1396);
    EXPECT_EQ(s->showSeasons, std::vector<int64_t>{1});
    EXPECT_EQ(rows(TVSeasonInfoEntity::entityName), 1);
}

TEST_F(Update, WithoutTMDBIdsTheItemBecomesAPlainVideo) {
    auto film = movie("Film.mkv", 949);
    store(film, std::nullopt, movieData(949, "Heat"));
    auto plain = metadataMoved(film);
    plain.tmdbMovieId = std::nullopt;
    ASSERT_EQ(update({plain}), true);
    auto s = stored(film.id);
    EXPECT_EQ(s->type, "Video");
    EXPECT_FALSE(s->movieTmdbID);
    // The new date is stored at once here, as there are no links to fetch that it would have to
    // wait for.
    EXPECT_EQ(s->metadataUpdateDate, plain.metadataUpdateDate);
    EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(Update, AFailedRelinkKeepsTheOldDateSoTheNextDeliveryTriesAgain) {
    auto item = cloudItem("Later.mkv");
    store(item);
    // The first request gets the error and later ones the good answer, so the two deliveries below
    // meet different answers from the same endpoint.
    proxy.serveOnce("GET", movieEndpoint(949), ScrapperProxyFake::Response::json("{}", 500));
    proxy.serve("GET", movieEndpoint(949), answer(movieData(949, "Heat")));
    auto moved = metadataMoved(item);
    moved.tmdbMovieId = 949;
    moved.progress = 0.25;
    ASSERT_EQ(update({moved}), true);

    auto s = stored(item.id);
    EXPECT_EQ(s->type, "Video");
    EXPECT_FALSE(s->movieTmdbID);
    // If the new date were stored now, the next copy would no longer look moved, and the item
    // would keep its missing links.
    EXPECT_EQ(s->metadataUpdateDate, item.metadataUpdateDate) << "the new date waits for its links";
    EXPECT_EQ(s->progress, 0.25) << "the other fields are written";
    EXPECT_TRUE(pendingUpdate()) << "the screens are told all the same";

    auto again = moved;
    // The first delivery has stored its own update date, so the copy needs a later one to be
    // accepted. Its metadata date is unchanged and is still newer than the stored one.
    again.updateDate = Date(1700009999);
    ASSERT_EQ(update({again}), true);
    s = stored(item.id);
    EXPECT_EQ(s->movieTmdbID, 949);
    EXPECT_EQ(s->metadataUpdateDate, moved.metadataUpdateDate);
}

TEST_F(Update, ATimedOutRelinkIsLoggedAndLeavesTheLinks) {
    ScopedManualClock clock(1000);
    proxy.serve("GET", showEndpoint(60, 1), ScrapperProxyFake::slow(answer(showData(60, "Slow", 1))));
    auto film = cloudItem("Film.mkv");
    // The item starts with a link to a movie, so the test can tell links left in place from links
    // that were removed before the answer came.
    store(film, std::nullopt, movieData(949, "Heat"));
    auto moved = metadataMoved(film);
    moved.tmdbTVId = 60;
    moved.seasonNumber = 1;
    auto outcome = std::make_shared<Outcome>();
    writers->updateCloudMediaItemsToLocal({moved}, outcome->completion(), 30);
    // The request must be out before the clock moves, so that it is the wait for this answer that
    // runs out.
    ASSERT_TRUE(proxy.waitForRequests(showEndpoint(60, 1), 1));
    advanceUntilCalled(clock, *outcome);
    ASSERT_EQ(outcome->wait(), true);
    proxy.releaseStalled();
    EXPECT_TRUE(logged("[LocalDBManager+Cloud] get tmdb tv info time out 60"));
    auto s = stored(film.id);
    EXPECT_EQ(s->movieTmdbID, 949);
    EXPECT_FALSE(s->showTmdbID);
    // As after a failed answer, the old date is kept, which leaves the move to be tried again.
    EXPECT_EQ(s->metadataUpdateDate, film.metadataUpdateDate);
}

TEST_F(Update, StoreReadsDoNotWaitForTheMetadataServer) {
    proxy.serve("GET", movieEndpoint(949), ScrapperProxyFake::slow(answer(movieData(949, "Heat"))));
    auto item = cloudItem("Waiting.mkv");
    store(item);
    auto moved = metadataMoved(item);
    moved.tmdbMovieId = 949;
    auto outcome = std::make_shared<Outcome>();
    writers->updateCloudMediaItemsToLocal({moved}, outcome->completion(), 30);
    // Once the request is out, the batch is known to be waiting for its answer, and the read below
    // falls inside that wait.
    ASSERT_TRUE(proxy.waitForRequests(movieEndpoint(949), 1));

    // While the answer is held, a reader of the store gets its row at once.
    auto read = manager->fetchMediaItem(item.id, false);
    ASSERT_TRUE(read.ok() && *read);
    // The order is the proof: the read has returned while the completion is still uncalled. A
    // batch that held the store during the request would have kept the reader waiting.
    EXPECT_FALSE(outcome->called()) << "the read came back while the batch still waited";
    proxy.releaseStalled();
    ASSERT_EQ(outcome->wait(), true);
    EXPECT_EQ(stored(item.id)->movieTmdbID, 949);
}

TEST_F(Update, AFailedSaveReportsFailure) {
    auto item = cloudItem("Refused.mkv");
    store(item);
    ASSERT_TRUE(refuseOnStore(storePath, "UPDATE", "MediaItemEntity"));
    auto c = changed(item);
    c.progress = 0.4;
    // The refused update has to reach the caller as false, so that the change is not taken for
    // applied.
    EXPECT_EQ(update({c}), false);
    ASSERT_TRUE(execOnStore(storePath, "DROP TRIGGER refuse_UPDATE"));
    EXPECT_EQ(stored(item.id)->progress, 0);
    // The in-flight count must come down after a failure too. If it stayed up, later batches would
    // not post their finish.
    EXPECT_EQ(SyncEngine::shared().syncingItemCount(), 0);
}

TEST_F(Update, AFailedLookUpGivesTheItemUpAndReportsFailure) {
    proxy.serve("GET", movieEndpoint(949), answer(movieData(949, "Heat")));
    auto item = cloudItem("LookUp.mkv");
    store(item);
    auto moved = metadataMoved(item);
    moved.tmdbMovieId = 949;
    moved.progress = 0.3;
    // A movie table that cannot be read is no "no such movie": a second movie row would follow.
    ASSERT_TRUE(execOnStore(storePath, "ALTER TABLE \"MovieInfoEntity\" RENAME TO \"Aside\""));
    // A failed look-up gives up the whole item, progress included. After a failed answer from the
    // server the other fields are written, as an earlier test shows.
    EXPECT_EQ(update({moved}), false);
    // The table gets its name back before the checks, since reading the stored item and repeating
    // the update both need it.
    ASSERT_TRUE(execOnStore(storePath, "ALTER TABLE \"Aside\" RENAME TO \"MovieInfoEntity\""));
    auto s = stored(item.id);
    EXPECT_EQ(s->progress, 0) << "nothing of the item is written";
    EXPECT_EQ(s->updateDate, item.updateDate);

    // The same copy is accepted without a newer date, because the row still has its old update
    // date.
    EXPECT_EQ(update({moved}), true) << "the next delivery applies it";
    EXPECT_EQ(stored(item.id)->movieTmdbID, 949);
    EXPECT_EQ(rows(MovieInfoEntity::entityName), 1);
}

} // namespace
} // namespace cloudwriters
