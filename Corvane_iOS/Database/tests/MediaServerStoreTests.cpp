// The media-server store on a real database: accounts in the user's order, the duplicate
// check, reordering, legacy lists, deletes, and nothing pushed or announced after a failed save.
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace {

// Runs a manager on a store file of its own for each test, with cloud calls recorded and change
// notifications counted, so a test can check the stored rows, the pushes and the announcements of
// one operation together.
class MediaServers : public ::testing::Test {
protected:
    void SetUp() override {
        storePath = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        // Installed before any account is added, so that the tests' pushes reach the recorder.
        SyncCloudPushes::installOn(*manager);
        // The callback holds this fixture, so TearDown must remove it; the notification centre is
        // shared and outlives the test.
        observer = NotificationCenter::defaultCenter()->addObserver(
            "kMediaServerChanged", nullptr, nullptr, [this](const Notification&) { ++changes; });
        logStart = pushesSoFar();
    }
    void TearDown() override { NotificationCenter::defaultCenter()->removeObserver(observer); }

    std::vector<std::string> calls() { return syncCallsSince(logStart); }
    // User and password are the same for every account, so server and port are what tell two
    // configurations apart.
    static MediaServerConfig emby(const std::string& server, int64_t port) {
        MediaServerConfig c;
        c.server = server;
        c.httpScheme = SchemaType::http;
        c.httpPort = port;
        c.user = "kim";
        c.password = "secret";
        return c;
    }
    // A failed add is recorded and gives a blank server, so callers can dereference nothing by
    // mistake and the test runs on.
    MediaServer add(MediaServerType type, const std::string& name, const MediaServerConfig& config) {
        auto added = manager->addMediaServer(type, name, config);
        EXPECT_TRUE(added.ok());
        return added.ok() ? *added : MediaServer{};
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        auto list = manager->listAllMediaServers();
        EXPECT_TRUE(list.ok());
        if (list.ok())
            for (const auto& s : *list) out.push_back(s.name);
        return out;
    }
    void sql(const char* statement) { ASSERT_TRUE(execOnStore(storePath, statement)); }

    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    std::atomic<int> changes{0};
    NotificationToken observer;
    size_t logStart = 0;
};

// Sequences continue from the highest one used, not from the number of accounts: A 0, B 1, A again
// 2, J 3. C therefore gets 4 although only three accounts are stored before it.
TEST_F(MediaServers, AccountsAreAddedAtTheEndAndOncePerServer) {
    auto first = add(MediaServerType::Emby, "A", emby("a.local", 8096));
    auto second = add(MediaServerType::Emby, "B", emby("b.local", 8096));
    EXPECT_EQ(first.sequence, 0);
    EXPECT_EQ(second.sequence, 1);
    // The returned account carries the password in encrypted form, so it has to be decrypted
    // before it can be compared.
    EXPECT_EQ(aesDecrypted(*first.password), "secret");
    EXPECT_EQ(changes, 2);
    auto log = calls();
    EXPECT_NE(std::find(log.begin(), log.end(), "addMediaServerToCloud " + first.id.uuidString()), log.end());

    auto again = add(MediaServerType::Emby, "A again", emby("a.local", 8096));
    EXPECT_EQ(again.id, first.id) << "the same server under the same type takes the new fields";
    EXPECT_EQ(again.name, "A again");
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "A again"})) << "the re-added account moved to the end";
    auto otherType = add(MediaServerType::Jellyfin, "J", emby("a.local", 8096));
    EXPECT_NE(otherType.id, first.id) << "another kind of server on the same address is another account";
    // The same address on another port counts as a new account, not as A added once more.
    EXPECT_EQ(add(MediaServerType::Emby, "C", emby("a.local", 8920)).sequence, 4);
}

TEST_F(MediaServers, ReorderingPushesOnlyStoredAccounts) {
    auto a = add(MediaServerType::Emby, "A", emby("a.local", 1));
    auto b = add(MediaServerType::Emby, "B", emby("b.local", 1));
    manager->removeMediaServer(a.id);
    // Moved forward so that the pushes of the two adds and the delete stay out of the exact
    // comparison below.
    logStart = pushesSoFar();
    a.sequence = 1;
    b.sequence = 0;
    // The list still names the deleted A, as a caller holding an old copy would; the update
    // succeeds, skips A and pushes B alone.
    ASSERT_TRUE(manager->updateMediaServerList({a, b}));
    EXPECT_EQ(calls(), std::vector<std::string>{"updateMediaServersToCloud " + b.id.uuidString()})
        << "a deleted account must not come back";
    // The star unwraps the result of the fetch; what is tested is the optional inside it, which is
    // empty for an account that isn't stored.
    EXPECT_FALSE(*manager->fetchMediaServer(a.id));
}

TEST_F(MediaServers, AFailedSaveIsReportedAndNeitherPushedNorAnnounced) {
    auto a = add(MediaServerType::Emby, "A", emby("a.local", 1));
    // RAISE(ABORT) makes SQLite fail the statement and undo it, so the save fails. The triggers
    // come after A is added, which needs a working insert.
    sql("CREATE TRIGGER refuse_update BEFORE UPDATE ON \"MediaServerEntity\" BEGIN SELECT RAISE(ABORT, 'x'); END");
    sql("CREATE TRIGGER refuse_insert BEFORE INSERT ON \"MediaServerEntity\" BEGIN SELECT RAISE(ABORT, 'x'); END");
    logStart = pushesSoFar();
    int before = changes;
    a.name = "renamed";
    // The three writing calls are tried in turn: a single update, a list update and an insert.
    EXPECT_FALSE(manager->updateMediaServer(a, true));
    EXPECT_FALSE(manager->updateMediaServerList({a}));
    EXPECT_FALSE(manager->addMediaServer(MediaServerType::Emby, "B", emby("b.local", 1)).ok());
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(calls().empty());
    // Read through the same manager, so the refused name must be gone from its context as well as
    // absent from the file.
    EXPECT_EQ((*manager->fetchMediaServer(a.id))->name, "A");
}

TEST_F(MediaServers, LegacyListsAreInsertedOnceAndKeepTheirGaps) {
    auto stored = add(MediaServerType::Emby, "A", emby("a.local", 1));
    MediaServer plex(UUID(), "Plex", MediaServerType::Plex);
    plex.plexServerId = "p1";
    // Repeats the Plex server id under a new account id, and sameAsStored does the same with A's
    // address; a check by account id alone would let both in and give four accounts instead of
    // two.
    auto plexAgain = plex;
    plexAgain.id = UUID();
    auto sameAsStored = stored;
    sameAsStored.id = UUID();
    manager->insertMediaServers({plex, plexAgain, sameAsStored});
    auto list = manager->listAllMediaServers();
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 2u);
    auto read = *manager->fetchMediaServer(plex.id);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->sequence) << "no sequence reads back as none, not 0";
    EXPECT_FALSE(read->httpPort);

    manager->removeMediaServer(plex.id);
    EXPECT_FALSE(*manager->fetchMediaServer(plex.id));
    // The delete is the latest operation, so its push is the last in a log that also holds the
    // earlier ones.
    EXPECT_EQ(calls().back(), "deleteMediaServersToCloud " + plex.id.uuidString());
}

} // namespace
