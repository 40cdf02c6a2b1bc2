// A server's home against the loopback Emby/Jellyfin/fnOS fake: the rows and their order per
// server kind, the disk cache (at once on a start, kept when the server is away, owner-only
// and token-free), the one new sign-in after a 401, switches and the resume refresh.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <sys/stat.h>

namespace {

using MediaServerHome = MediaServerHomeTest;
using K = MediaServerDisplayType;

// Six rows come from the five libraries of `addLibrary()`: My Media, Resume for `m1` with its
// saved position, Next Up for `e1`, and latest rows for films, shows and home videos.
TEST_F(MediaServerHome, AJellyfinHomeShowsItsRowsInOrderAndCachesThem) {
    addLibrary();
    auto server = addFakeServer(MediaServerType::Jellyfin);
    showHome(server);
    ASSERT_TRUE(settledWith(6));
    EXPECT_EQ(rowKinds(), (std::vector<K>{K::MyMedia, K::ResumePlayback, K::NextUpPlayback, K::LatestMedia,
                                          K::LatestMedia, K::LatestMedia}));
    // Latest rows keep the library order; box sets and playlists get none.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{localized("MediaServer.UI.Header.MyMedia"),
                                                     localized("MediaServer.UI.Header.Resume"),
                                                     localized("MediaServer.UI.Header.NextUp"), "Films", "Shows",
                                                     "Home Videos"}));
    auto rows = home->mediaServerItemSectionList->allElements();
    // My Media, Resume and Next Up come before the latest rows, whose numbers follow the library
    // order: Films takes 4, Sets uses up 5 without a row, and Shows gets 6.
    EXPECT_EQ(rows[3].sequence, 4);
    EXPECT_EQ(rows[4].sequence, 6) << "skipped libraries keep their places counted";
    // A latest row carries the library it was read from.
    ASSERT_TRUE(rows[3].viewItem);
    EXPECT_EQ(rows[3].viewItem->id, "lib-films");
    EXPECT_EQ(home->navigationItem.title, "Den");

    // The cache holds the same rows, without the token, in a file only the user can read.
    auto stored = cached(server.id);
    ASSERT_EQ(stored.size(), 6u);
    // Searches the raw bytes, since decoding into sections would drop a token stored in an unknown
    // field.
    auto text = mediaServerHomeCache()->data(server.id.uuidString());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toString().find("tok-1"), std::string::npos);
    auto names = FileManager::defaultManager().contentsOfDirectory(mediaServerHomeCache()->folder());
    ASSERT_TRUE(names.ok());
    for (const auto& name : *names) {
        struct stat info {};
        ASSERT_EQ(::stat((mediaServerHomeCache()->folder() + "/" + name).c_str(), &info), 0);
        // Octal 077 masks the group and other bits: mode 0600 leaves 0 and passes, 0644 leaves 044
        // and fails. Each file in the folder is checked, not just this server's.
        EXPECT_EQ(info.st_mode & 077, 0u) << name;
    }
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-home-loaded")).has_value());
}

// The library holds the same episode that gives Jellyfin its Next Up row, so the missing row comes
// from the server kind, not from the data.
TEST_F(MediaServerHome, AnEmbyServerHasNoNextUpRow) {
    addLibrary();
    showHome(addFakeServer(MediaServerType::Emby));
    ASSERT_TRUE(settledWith(5));
    EXPECT_EQ(rowKinds(), (std::vector<K>{K::MyMedia, K::ResumePlayback, K::LatestMedia, K::LatestMedia, K::LatestMedia}));
    // A missing row could also mean an empty answer; the request log shows the route was never
    // asked.
    EXPECT_TRUE(fake.requests("Shows/NextUp").empty());
}

TEST_F(MediaServerHome, CachedRowsShowBeforeTheServerAnswersAndStayWhenItIsAway) {
    addLibrary();
    auto server = addFakeServer(MediaServerType::Jellyfin);
    showHome(server);
    ASSERT_TRUE(settledWith(6));
    // Drops the screen, its navigation controller and the host, as a quit would. What the next
    // `showHome` can show before an answer must come from the disk cache.
    home.reset();
    nav.reset();
    host.reset();

    // The next start: the server holds every answer and then goes away, yet the rows of the
    // last run show at once and stay.
    MediaServerFake::Answer away = MediaServerFake::Answer::stalled();
    // Stalled and dropped together: the request hangs until `releaseStalled()`, then the
    // connection closes with no answer.
    away.drop = true;
    for (const char* route : {"Users/{userId}/Views", "Users/{userId}/Items/Resume", "Shows/NextUp"})
        fake.inject(route, away);
    showHome(server);
    ASSERT_TRUE(waitFor([&] { return home->homeCollectionView->numberOfSections() == 6; }));
    // Proves the six sections came from the cache: the load is still waiting for its first
    // answers.
    EXPECT_FALSE(loadsIdle()) << "shown before any answer";
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-home-cached")).has_value());

    fake.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return loadsIdle(); }));
    // Lets work queued by the failed load run before the counts are read. A failed load must
    // neither empty the list nor overwrite the cached rows.
    host->drain();
    EXPECT_EQ(home->mediaServerItemSectionList->count(), 6u);
    EXPECT_EQ(cached(server.id).size(), 6u);
}

TEST_F(MediaServerHome, ANewServerThatIsAwayShowsConnectionFailed) {
    // The connection is dropped at once. This server has never been loaded, so there are no cached
    // rows to fall back on and the message has to show.
    for (const char* route : {"Users/{userId}/Views", "Users/{userId}/Items/Resume", "Shows/NextUp"})
        fake.inject(route, MediaServerFake::Answer::dropped());
    showHome(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(waitFor([&] { return loadsIdle() && !home->emptyStateMessage().empty(); }));
    EXPECT_EQ(home->emptyStateMessage(), localized("MediaServer.ConnectedFailed"));
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-home-connect-failed")).has_value());
}

TEST_F(MediaServerHome, AnEmptyServerShowsTheEmptyLibraryText) {
    auto server = addFakeServer(MediaServerType::Emby);
    showHome(server);
    // Waits for the message as well as the idle flags, since the flags alone also read idle before
    // a load has begun.
    ASSERT_TRUE(waitFor([&] { return loadsIdle() && !home->emptyStateMessage().empty(); }));
    EXPECT_EQ(home->emptyStateMessage(), localized("Home.Title.Corvane.Media.Empty"));
    EXPECT_EQ(home->mediaServerItemSectionList->count(), 0u);
    // Reads the stored text, because `cached()` returns an empty vector both for a missing entry
    // and for a stored empty list. Only `[]` shows that the empty answer was saved.
    auto text = mediaServerHomeCache()->data(server.id.uuidString());
    ASSERT_TRUE(text) << "an answered empty library is cached as empty";
    EXPECT_EQ(text->toString(), "[]");
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-home-empty")).has_value());
}

TEST_F(MediaServerHome, A401LeadsToOneSignInThatWritesOnlyTheNewUserAndToken) {
    addLibrary();
    auto server = addFakeServer(MediaServerType::Jellyfin);
    // The server forgot the saved token; the saved password still signs in.
    fake.edit([](MediaServerFake::State& state) {
        // The user id changes along with the token, so the test can tell that the sign-in stores
        // both.
        state.users[0].token = "tok-2";
        state.users[0].id = "u2";
    });
    showHome(server);
    // Meanwhile the user renamed the server: the sign-in must not write the old name back.
    auto renamed = *(*LocalDBManager::shared().fetchMediaServer(server.id));
    // Changes the stored record behind the screen's back; `home` still holds the copy with the old
    // name. Saving that whole copy after the sign-in would undo the rename.
    renamed.name = "Renamed";
    ASSERT_TRUE(LocalDBManager::shared().updateMediaServer(renamed, false));
    ASSERT_TRUE(waitFor([&] { return loadsIdle() && home->mediaServerItemSectionList->count() >= 2; }));
    // Several requests of the load can meet the 401, yet they must share one sign-in.
    EXPECT_EQ(fake.requests("Users/AuthenticateByName").size(), 1u);
    auto stored = *(*LocalDBManager::shared().fetchMediaServer(server.id));
    EXPECT_EQ(stored.userId, "u2");
    ASSERT_TRUE(stored.token);
    EXPECT_NE(*stored.token, "tok-2") << "stored enciphered";
    // The store keeps the token enciphered, so it has to be decrypted before it can be compared.
    EXPECT_EQ(aesDecrypted(*stored.token), "tok-2");
    EXPECT_EQ(stored.name, "Renamed");
    // The running provider needs the new token too; updating just the store would leave its next
    // requests failing.
    EXPECT_EQ(home->mediaServerFileProvider()->accessToken(), "tok-2");
    auto kinds = rowKinds();
    EXPECT_EQ(kinds.front(), K::MyMedia);
    // `m1` has a saved position, so a Resume row would be there had the list been requested again
    // after the sign-in.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::ResumePlayback), 0) << "not asked again in this load";
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::LatestMedia), 3);
}

TEST_F(MediaServerHome, AFailedSignInShowsAuthFailedAndEmptiesTheCache) {
    addLibrary();
    auto server = addFakeServer(MediaServerType::Emby);
    // With the password changed as well as the token, the saved login cannot recover the session.
    fake.edit([](MediaServerFake::State& state) {
        state.users[0].token = "tok-2";
        state.users[0].password = "changed";
    });
    showHome(server);
    ASSERT_TRUE(waitFor([&] { return loadsIdle() && !home->emptyStateMessage().empty(); }));
    EXPECT_EQ(home->emptyStateMessage(), localized("MediaServer.AuthFailed"));
    // A refused sign-in is not tried again within the load.
    EXPECT_EQ(fake.requests("Users/AuthenticateByName").size(), 1u);
    EXPECT_TRUE(cached(server.id).empty());
}

TEST_F(MediaServerHome, ASwitchDropsTheOldServersRowsAndLoadsTheNewOneAtOnce) {
    addLibrary();
    auto first = addFakeServer(MediaServerType::Jellyfin, "First");
    MediaServerFake other;
    ASSERT_TRUE(other.ready());
    other.addUser({"ann", "pw", "u1", "tok-1"});
    // One library with nothing in it: it appears under My Media but yields no latest row, so the
    // new server's home has exactly one row.
    other.addItem({{"Id", "lib-x"}, {"Name", "Elsewhere"}, {"Type", "CollectionFolder"}, {"CollectionType", "movies"}});
    auto second = addServer(MediaServerType::Emby, "Second", "127.0.0.1", other.port());
    // Holds the library list of the first server alone, which keeps its load unfinished during the
    // switch.
    fake.inject("Users/{userId}/Views", MediaServerFake::Answer::stalled());
    showHome(first);
    // The switch must come after the request is out; earlier, there would be no old load to
    // outrun.
    ASSERT_TRUE(waitFor([&] { return !fake.requests("Users/{userId}/Views").empty(); }));
    home->mediaServer = second;
    home->reloadForCurrentServer();
    ASSERT_TRUE(waitFor([&] { return !other.requests("Users/{userId}/Views").empty(); })) << "no wait for the old load";
    ASSERT_TRUE(waitFor([&] { return home->mediaServerItemSectionList->count() == 1 && loadsIdle(); }));
    // Cleared before the release, so that anything the old load asks for next gets the fake's
    // normal answers instead of being held again.
    fake.clearInjections();
    fake.releaseStalled();
    // The old load's answers arrive now and must not reach the list or the new server's cache.
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}/Items/Latest").size() >= 1 || !cached(first.id).empty() ||
                                     fake.requests("Users/{userId}/Views").size() == 1; }));
    host->drain();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{localized("MediaServer.UI.Header.MyMedia")}));
    auto row = (*home->mediaServerItemSectionList)[0];
    ASSERT_TRUE(row);
    // Both servers title this row My Media, so the library id is what shows whose row it is.
    EXPECT_EQ(row->items.front().id, "lib-x");
    other.reportProtocolFailures();
}

TEST_F(MediaServerHome, ASecondLoadOfTheSameKindWhileOneRunsDoesNothing) {
    addLibrary();
    fake.inject("Users/{userId}/Items/Resume", MediaServerFake::Answer::stalled());
    showHome(addFakeServer(MediaServerType::Emby));
    // Once the Resume request is held, the load is certain to be running when the two reloads
    // below are called.
    ASSERT_TRUE(waitFor([&] { return !fake.requests("Users/{userId}/Items/Resume").empty(); }));
    home->reloadHomeData();
    home->reloadHomeData();
    host->drain();
    fake.clearInjections();
    fake.releaseStalled();
    // The held Resume answer came back empty, so the one load's rows have no Resume row.
    ASSERT_TRUE(settledWith(4));
    // The library list was requested once in all, so neither extra reload sent a request or was
    // queued for later.
    EXPECT_EQ(fake.requests("Users/{userId}/Views").size(), 1u);
}

TEST_F(MediaServerHome, TheResumeNotificationRefreshesResumeAndNextUpOnTheMainQueue) {
    addLibrary();
    showHome(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(settledWith(6));
    // Nothing left to resume: the row goes; the episode was watched: next up goes too.
    fake.edit([](MediaServerFake::State& state) {
        for (auto& item : state.items)
            if (item["Id"] == "m1") item["UserData"]["PlaybackPositionTicks"] = 0;
            else if (item["Id"] == "e1") item["UserData"]["Played"] = true;
    });
    // Posted from a player's thread, as the players do.
    std::thread([] { NotificationCenter::defaultCenter()->post(kNotificationMediaServerResumeItemChanged); }).join();
    // Six rows less Resume and Next Up leave four. The post returns before the refresh has run on
    // the main queue, so the result has to be waited for.
    ASSERT_TRUE(waitFor([&] { return home->mediaServerItemSectionList->count() == 4; }))
        << testing::PrintToString(rowTitles());
    EXPECT_EQ(rowKinds(), (std::vector<K>{K::MyMedia, K::LatestMedia, K::LatestMedia, K::LatestMedia}));
    // A film to resume again: the row comes back right after My Media.
    fake.edit([](MediaServerFake::State& state) {
        for (auto& item : state.items)
            if (item["Id"] == "m2") item["UserData"]["PlaybackPositionTicks"] = 5;
    });
    NotificationCenter::defaultCenter()->post(kNotificationMediaServerResumeItemChanged);
    ASSERT_TRUE(waitFor([&] {
        // Next Up was requested three times: by the first load and by each notification. Waiting
        // for the third makes sure the second refresh asked for it too, though `e1` is still
        // watched and gives no row. The four rows plus Resume make five.
        return home->mediaServerItemSectionList->count() == 5 && fake.requests("Shows/NextUp").size() == 3 &&
               home->homeCollectionView->numberOfSections() == 5;
    }));
    EXPECT_EQ(rowKinds()[1], K::ResumePlayback);
    // `m1` still has position 0, so the returned row starts with `m2`, for which a position of 5
    // ticks is enough.
    EXPECT_EQ((*home->mediaServerItemSectionList)[1]->items.front().id, "m2");
}

} // namespace
