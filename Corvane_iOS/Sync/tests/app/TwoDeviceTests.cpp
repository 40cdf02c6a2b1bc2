// Two devices of one account: this process, registered for pushes through the app's own
// registration, and a second device process (sync_device_host) with its own LUMORA_HOME on the
// same cloud store: the file, or one database on the PostgreSQL peer.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/RetryProcessor.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Corvane_iOS/Sync/tests/host/RecordText.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKPushRegistration.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// A media item's record as a device pushes it.
SyncItem mediaRecord(const UUID& id) {
    CloudSyncMediaItem item;
    item.id = id;
    item.updateDate = Date(100);
    return std::make_shared<CloudSyncMediaItemRecord>(item);
}

// This device's app delegate, which also says when its registration has been answered.
struct RegisteringDelegate : AppDelegate {
    std::atomic<bool> registered{false};
    void didRegisterForRemoteNotifications(UIApplication& app, const std::string& token) override {
        AppDelegate::didRegisterForRemoteNotifications(app, token);
        registered = true;
    }
};

bool holds(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

class TwoDevicesBase {
protected:
    void setUpDevices(const std::string& serverURL) {
        CKTestHooks::reset();
        serverURL_ = serverURL;
        auto d = UserDefaults::standard();
        forgetZoneDefaults();
        if (serverURL.empty()) {
            cloud_ = freshCloudFolder();
            useCloudFolder(cloud_);
        } else {
            cloud_ = std::getenv("LUMORA_CLOUD");
            useCloudServer(serverURL);
        }
        otherHome_ = FileManager::defaultManager().temporaryDirectory() + "/second-device-" + UUID().uuidString();
        std::filesystem::create_directories(otherHome_);
        CXLogger::configure({systemLog_, otherHome_ + "/logs"});
        engine().resetForTesting();
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        d->set(true, "hasDoInitFetch");

        ASSERT_TRUE(engine().createZone().ok());
        ASSERT_TRUE(*engine().tryCreateRecordZoneSubscription().value);
        delegate_ = std::make_shared<RegisteringDelegate>();
        UIApplication::shared().delegate = delegate_;
        AppDelegate::installRemoteNotificationRegistrar();
        UIApplication::shared().registerForRemoteNotifications();
        ASSERT_TRUE(MainLoop::runUntil([&] { return delegate_->registered.load(); }, 30));
        // The registration's own zone task is done once it stops touching the engine.
        MainLoop::drain();
    }
    void tearDownDevices() {
        CKPushRegistration::unregisterForRemoteNotifications();
        UIApplication::setRemoteNotificationRegistrar(nullptr);
        UIApplication::shared().delegate = nullptr;
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        UserDefaults::standard()->removeObject("hasDoInitFetch");
        UserDefaults::standard()->removeObject("cloudStoreURL");
        CKTestHooks::reset();
        engine().resetForTesting();
        CXLogger::reset();
    }
    SyncEngine& engine() { return SyncEngine::shared(); }

    // Runs the second device to its end.
    Subprocess::Result secondDevice(std::vector<std::string> command) {
        auto argv = secondDeviceCommand(otherHome_, cloud_, serverURL_);
        argv.insert(argv.end(), command.begin(), command.end());
        return Subprocess::run(argv);
    }
    // The pulls started so far, by the engine's own lines.
    std::vector<std::string> pulls() {
        CXLogger::flush();
        std::vector<std::string> started;
        for (auto& line : systemLog_->lines())
            for (auto call : {"fetchMediaItemZoneChanges", "fetchOtherZoneChanges"})
                if (line.find(std::string("[SyncEngine] start ") + call) != std::string::npos) started.push_back(call);
        return started;
    }
    bool pulled(const std::string& call) { return holds(pulls(), call); }

    std::shared_ptr<CapturedSystemLog> systemLog_ = std::make_shared<CapturedSystemLog>();
    std::string serverURL_, cloud_, otherHome_;
    std::shared_ptr<RegisteringDelegate> delegate_;
};

class TwoDevices : public testing::TestWithParam<Backend>, protected TwoDevicesBase {
protected:
    void SetUp() override {
        if (GetParam() == Backend::server) server_ = std::make_unique<ServerDatabase>();
        setUpDevices(server_ ? server_->url() : std::string());
    }
    void TearDown() override {
        tearDownDevices();
        server_.reset();
    }
    std::unique_ptr<ServerDatabase> server_;
};

TEST_P(TwoDevices, ASubmissionOnOneDeviceReachesTheCloudAndPushesTheOther) {
    ASSERT_TRUE(pulls().empty());
    UUID id;
    auto run = secondDevice({"submit", id.uuidString()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The push goes through the application to the engine, which pulls the zone it names.
    ASSERT_TRUE(MainLoop::runUntil([&] { return pulled("fetchMediaItemZoneChanges"); }, 30));
    EXPECT_FALSE(pulled("fetchOtherZoneChanges")) << "only the changed zone is pushed";
    EXPECT_TRUE(fetchZone(RecordZone::mediaItem).records.count(id.uuidString()));

    // This device's own changes push nobody here: the next push heard is the other device's.
    const size_t pullsBefore = pulls().size();
    UUID mine;
    auto own = mediaRecord(mine);
    ASSERT_TRUE(*engine().submitTask({own}, CloudAction::save, false, true, false).value);
    UUID theirs;
    ASSERT_EQ(secondDevice({"submit", theirs.uuidString()}).exitCode, 0);
    ASSERT_TRUE(MainLoop::runUntil([&] { return pulls().size() > pullsBefore; }, 30));
    auto later = pulls();
    EXPECT_EQ(std::vector<std::string>(later.begin() + pullsBefore, later.end()),
              std::vector<std::string>{"fetchMediaItemZoneChanges"});
}

// Records of every kind written by this device read the same on a device with its own container.
TEST_P(TwoDevices, RecordsOfEveryKindReadTheSameOnTheOtherDevice) {
    std::vector<SyncItem> values{std::make_shared<FileSourceProviderRecord>(samples::provider(true)),
                                 std::make_shared<FileSourceRecord>(samples::fileSource(true)),
                                 std::make_shared<PlaylistRecord>(samples::playlist(true)),
                                 std::make_shared<PlaylistMediaItemRecord>(samples::entry(true)),
                                 std::make_shared<FavoriteMediaItemRecord>(samples::favorite(false)),
                                 std::make_shared<MediaServerRecord>(samples::mediaServer(true)),
                                 std::make_shared<HomeResourceRecord>(samples::homeRow(true)),
                                 std::make_shared<PrivacyFolderRecord>(samples::privacyFolder(false))};
    std::vector<CKRecord> records;
    std::set<std::string> expected;
    for (auto& v : values) {
        records.push_back(v->toCKRecord());
        expected.insert(recordText(*v));
    }
    auto error =
        awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            auto op = std::make_shared<CKModifyRecordsOperation>(records, std::vector<CKRecordID>{});
            op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
    ASSERT_FALSE(error);
    auto item = std::make_shared<CloudSyncMediaItemRecord>(samples::mediaItem(true));
    ASSERT_TRUE(*engine().submitTask({item}, CloudAction::save, false, true, false).value);

    auto others = secondDevice({"records", "others"});
    ASSERT_EQ(others.exitCode, 0) << others.err;
    // Its own log lines go to the same output.
    auto readings = [](const std::string& out) {
        std::set<std::string> read;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("[\"", 0) == 0 || line.rfind("unreadable", 0) == 0) read.insert(line);
        return read;
    };
    EXPECT_EQ(readings(others.out), expected);
    auto media = secondDevice({"records", "mediaItem"});
    ASSERT_EQ(media.exitCode, 0) << media.err;
    EXPECT_EQ(readings(media.out), std::set<std::string>{recordText(*item)});
}

// Before this device's first complete pull the other device's pushes are heard and ignored:
// what they announce comes with that pull. After it, a push is pulled.
TEST_P(TwoDevices, PushesAreIgnoredUntilTheFirstCompletePull) {
    UserDefaults::standard()->removeObject("hasDoInitFetch");
    auto ignored = [&] {
        CXLogger::flush();
        auto lines = systemLog_->lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("[SyncEngine] handleNotification ignore notification") != std::string::npos;
        });
    };
    UUID early;
    auto run = secondDevice({"submit", early.uuidString()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(MainLoop::runUntil([&] { return ignored() == 1; }, 30)) << "the push reached the engine";
    MainLoop::drain();
    EXPECT_TRUE(pulls().empty()) << "an ignored push starts no pull";

    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    ASSERT_TRUE(UserDefaults::standard()->boolForKey("hasDoInitFetch"));
    const size_t pullsBefore = pulls().size();
    ASSERT_EQ(pullsBefore, 2u) << "the first pull reads both zones";

    UUID later;
    run = secondDevice({"submit", later.uuidString()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(MainLoop::runUntil([&] { return pulls().size() > pullsBefore; }, 30));
    auto after = pulls();
    EXPECT_EQ(std::vector<std::string>(after.begin() + pullsBefore, after.end()),
              std::vector<std::string>{"fetchMediaItemZoneChanges"});
    EXPECT_EQ(ignored(), 1) << "the later push was acted on";
}

TEST_P(TwoDevices, TheSwitchWrittenOnOneDeviceIsReadOnTheOther) {
    ASSERT_TRUE(SharedSettings::isCloudSyncEnabled());
    ASSERT_EQ(secondDevice({"switch", "off"}).exitCode, 0);
    // Its push makes this device read the key-value pairs again.
    ASSERT_TRUE(MainLoop::runUntil([] { return !SharedSettings::isCloudSyncEnabled(); }, 30));
    UUID id;
    auto item = mediaRecord(id);
    auto refused = engine().submitTask({item}, CloudAction::save, false, true, false);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, SyncEngineError::Kind::syncDisabled);
}

// The second device pulls by sync-now in processes of its own: its tokens come back from its
// user-defaults file, so each pull brings only what is newer. A process that ends in the middle
// of a zone's fetch has not moved that zone's token, and the next pull brings those records.
TEST_P(TwoDevices, TheOtherDevicesTokensCarryItsPullsAcrossRestarts) {
    auto submitPlaylist = [&] {
        auto value = samples::playlist(false);
        value.id = UUID();
        value.updateDate = Date::fromTimeIntervalSince1970(100);
        auto playlist = std::make_shared<PlaylistRecord>(value);
        EXPECT_TRUE(*engine().submitTask({playlist}, CloudAction::save, false, true, false).value);
        return "created Playlist " + playlist->CKRecordId().recordName;
    };
    auto applied = [](const Subprocess::Result& run) {
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("created ", 0) == 0 || line.rfind("deleted ", 0) == 0) lines.push_back(line);
        return lines;
    };
    auto first = submitPlaylist();
    auto run = secondDevice({"pull"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(applied(run), std::vector<std::string>{first});

    auto second = submitPlaylist();
    run = secondDevice({"pull"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(applied(run), std::vector<std::string>{second}) << "the token came back from the file";

    // Ended while the others zone is fetched: nothing applied, and the next pull brings it.
    auto third = submitPlaylist();
    run = secondDevice({"pull-stopped-in", "others"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(applied(run).empty());
    // Ended while the media-item zone is fetched: the others zone was applied and its token
    // stored before the process went.
    run = secondDevice({"pull-stopped-in", "mediaItem"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(applied(run), std::vector<std::string>{third});
    auto fourth = submitPlaylist();
    run = secondDevice({"pull"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(applied(run), std::vector<std::string>{fourth});

    // Each pull went into the other device's library, which kept them across its restarts.
    auto library = secondDevice({"playlists"});
    ASSERT_EQ(library.exitCode, 0) << library.out << library.err;
    std::set<std::string> stored, expected;
    std::istringstream in(library.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("playlist ", 0) == 0) stored.insert(line.substr(9));
    for (auto& line : {first, second, third, fourth}) expected.insert(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(stored, expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoDevices, testing::Values(Backend::file, Backend::server),
                         backendName);

// A PostgreSQL server of this test's own (scripts/peers in a folder of its own), so that
// stopping it never touches the shared peer under other tests.
class PrivateServer {
public:
    PrivateServer() {
        char pattern[] = "/tmp/lumora-pg-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        start();
        std::ifstream env(folder_ + "/peers.env");
        for (std::string line; std::getline(env, line);) {
            auto eq = line.find('=');
            if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
        // One password file for both servers: the shared peer's tests in this program go on.
        passwords_ = folder_ + "/both.pgpass";
        std::ofstream out(passwords_);
        for (auto file : {Peers::postgresPasswordFile(), values_["LUMORA_POSTGRES_PASSFILE"]}) {
            std::ifstream in(file);
            out << in.rdbuf() << "\n";
        }
        out.close();
        ::chmod(passwords_.c_str(), 0600);
        setenv("PGPASSFILE", passwords_.c_str(), 1);
    }
    ~PrivateServer() {
        // The whole stop: it also removes the cluster's folder, which lives outside ours.
        expectPeers("stop");
        setenv("PGPASSFILE", Peers::postgresPasswordFile().c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    void start() { expectPeers("postgresql-start"); }
    void stop() { expectPeers("postgresql-stop"); }
    std::string adminURL() { return values_["LUMORA_POSTGRES_URL"]; }
    std::string authority() { return values_["LUMORA_TEST_CA"]; }

private:
    void expectPeers(const std::string& command) {
        const char* source = std::getenv("LUMORA_SOURCE_DIR");
        ASSERT_TRUE(source);
        auto r = Subprocess::run({"env", "-u", "LUMORA_POSTGRES_PORT", "LUMORA_PEERS_DIR=" + folder_,
                                  std::string(source) + "/scripts/peers", command});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    std::string folder_, passwords_;
    std::map<std::string, std::string> values_;
};

class ServerRestart : public testing::Test, protected TwoDevicesBase {
protected:
    void SetUp() override {
        Peers::requirePostgres();
        server_ = std::make_unique<PrivateServer>();
        database_ = std::make_unique<ServerDatabase>(server_->adminURL(), server_->authority());
        setUpDevices(database_->url());
    }
    void TearDown() override {
        tearDownDevices();
        server_->start();
        database_.reset();
        server_.reset();
    }
    std::unique_ptr<PrivateServer> server_;
    std::unique_ptr<ServerDatabase> database_;
};

// The server goes away between two requests and comes back: the failed submission is retried,
// a pull continues from the token it had, and the listening device, listening again, pulls both
// zones so that what was committed while it was away reaches it.
TEST_F(ServerRestart, NothingIsLostAndTheListeningDevicePullsAgain) {
    UUID before;
    auto first = mediaRecord(before);
    ASSERT_TRUE(*engine().submitTask({first}, CloudAction::save, false, true, false).value);
    auto pulledBefore = fetchZone(RecordZone::mediaItem);
    ASSERT_FALSE(pulledBefore.error);
    ASSERT_TRUE(pulledBefore.token);

    server_->stop();
    UUID during;
    auto second = mediaRecord(during);
    auto failed = engine().submitTask({second}, CloudAction::save, false, true, false);
    ASSERT_TRUE(failed.ok());
    EXPECT_FALSE(*failed.value);
    ASSERT_TRUE(MainLoop::runUntil([&] { return engine().retryProcessor().retryTasks().size() == 1; }, 30))
        << "a lost or refused connection is retried";
    auto unreachable = fetchZone(RecordZone::mediaItem, pulledBefore.token);
    ASSERT_TRUE(unreachable.error);
    EXPECT_TRUE(unreachable.error->code == CKErrorCode::networkUnavailable || unreachable.error->code == CKErrorCode::networkFailure)
        << unreachable.error->localizedDescription();

    const size_t pullsBefore = pulls().size();
    server_->start();
    auto pulledSince = [&](const std::string& call) {
        auto started = pulls();
        return std::find(started.begin() + std::min(pullsBefore, started.size()), started.end(), call) != started.end();
    };
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return pulledSince("fetchMediaItemZoneChanges") && pulledSince("fetchOtherZoneChanges"); }, 60))
        << "the device listening again pulls every subscribed zone";

    // Requests pass again once the connection's backoff has run out.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !fetchZone(RecordZone::others).error; }, 60));
    UUID after;
    auto third = mediaRecord(after);
    ASSERT_TRUE(*engine().submitTask({third}, CloudAction::save, false, true, false).value);
    engine().isNetworkAvaliable = true;
    engine().retryProcessor().tryExecuteRetryTask();
    EXPECT_TRUE(engine().retryProcessor().retryTasks().empty());

    auto resumed = fetchZone(RecordZone::mediaItem, pulledBefore.token);
    ASSERT_FALSE(resumed.error) << resumed.error->localizedDescription();
    EXPECT_TRUE(resumed.records.count(during.uuidString())) << "the retried save reached the server";
    EXPECT_TRUE(resumed.records.count(after.uuidString()));
    EXPECT_FALSE(resumed.records.count(before.uuidString())) << "the old token still marks where the pull was";
}

} // namespace
