// The media servers of earlier versions, read from the JSON file the test writes in their place:
// the kinds kept, whole-file failures with their private backup, the orders, and the migration
// step that stores them once.

#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Sync/OldMediaServerManager.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Platform/Dispatch/MainLoop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The second character is what tells the three apart in names: server() makes "n-A" out of this
// one. The letters are upper case because uuidString() is compared with these texts as they stand.
const char* kA = "0A000000-0000-4000-8000-00000000000A";
const char* kB = "0B000000-0000-4000-8000-00000000000B";
const char* kC = "0C000000-0000-4000-8000-00000000000C";

// Builds one JSON object with enough members for a server to be read. The last argument is pasted
// in behind the type, so it has to start with a comma: ,"sequence":1 gives an object ending in
// "type":"Emby","sequence":1}.
std::string server(const char* id, const std::string& type, const std::string& rest = "") {
    return std::string(R"({"id":")") + id + R"(","name":"n-)" + id[1] + R"(","showHiddenFiles":false,"type":")" +
           type + "\"" + rest + "}";
}

class LegacyMediaServers : public ::testing::Test {
protected:
    // Clears the list file, the failed copies and the log, which lie at fixed places shared by the
    // tests. The database is not touched here; the migration test empties it for itself.
    void SetUp() override {
        auto& files = FileManager::defaultManager();
        files.removeItem(OldMediaServerManager::fileURL().path());
        files.removeItem(SharedUtils::failedJSONFolderURL().path());
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, freshFolder("legacy-servers-logs")});
    }
    void TearDown() override { CXLogger::reset(); }

    // The mode 0644 lets others read the file, so the 0600 expected of a backup cannot simply have
    // come over from its source.
    static void write(const std::string& json) {
        ASSERT_FALSE(
            FileManager::defaultManager().writeAtomically(OldMediaServerManager::fileURL().path(), Data(json), 0644));
    }
    // Gives the whole log so far. Tests that read it several times note the size before a call and
    // then look only at the lines behind that position.
    std::vector<std::string> lines() {
        CXLogger::flush();
        return systemLog->lines();
    }
    std::shared_ptr<CapturedSystemLog> systemLog;
};

// Puts order and sequence into one comparable text, such as "n-C@0", with "-" where the sequence
// is missing.
std::vector<std::string> names(const std::vector<MediaServer>& servers) {
    std::vector<std::string> out;
    for (const auto& s : servers)
        out.push_back(s.name + "@" + (s.sequence ? std::to_string(*s.sequence) : "-"));
    return out;
}

} // namespace

TEST_F(LegacyMediaServers, WithoutTheFolderItIsMadeAndThereIsNoList) {
    const std::string folder = SyncEngine::syncEngineDirectoryURL()->path();
    FileManager::defaultManager().removeItem(folder);
    // No list at all, as opposed to the empty list that a file holding [] gives.
    EXPECT_FALSE(OldMediaServerManager::shared().listAllMediaServers());
    EXPECT_TRUE(FileManager::defaultManager().fileExists(folder));
    // The first line is written on entry whatever the outcome, so its [E] alone is no sign of a
    // failure.
    EXPECT_EQ(lines(), (std::vector<std::string>{"[E] listAllMediaServers", "[I] media server not exists"}));
}

TEST_F(LegacyMediaServers, KindsAreFilteredAndTheOrderIsBySequence) {
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> expected;
    };
    // The kind is checked before the rest of an entry: the SMB server lacks a sequence without
    // causing renumbering, and the entry with type 3 lacks other members without failing the file.
    // Case counts, so "emby" is dropped. Equal sequences need a stable sort: 5, 2, 2 gives B, C,
    // A. In the last case null counts as missing, so 7, null, 3 become 0, 1, 2 in file order.
    const std::vector<Case> cases = {
        {"empty array", "[]", {}},
        {"unknown kinds dropped",
         "[" + server(kA, "Emby", R"(,"sequence":1)") + "," + server(kB, "SMB") + "," +
             server(kC, "Plex", R"(,"sequence":0)") + R"(,{"id":"x","type":3},{"name":"no type"}])",
         {"n-C@0", "n-A@1"}},
        {"only other kinds", "[" + server(kA, "emby") + "]", {}},
        {"equal sequences keep the file order",
         "[" + server(kA, "Emby", R"(,"sequence":5)") + "," + server(kB, "Jellyfin", R"(,"sequence":2)") + "," +
             server(kC, "FNOS", R"(,"sequence":2)") + "]",
         {"n-B@2", "n-C@2", "n-A@5"}},
        {"one without sequence renumbers all",
         "[" + server(kA, "Emby", R"(,"sequence":7)") + "," + server(kB, "Emby", R"(,"sequence":null)") + "," +
             server(kC, "Emby", R"(,"sequence":3)") + "]",
         {"n-A@0", "n-B@1", "n-C@2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.json);
        // Taking the count flushes first, so lines of the previous case cannot slip into this
        // one's share.
        const auto before = lines().size();
        auto servers = OldMediaServerManager::shared().listAllMediaServers();
        // Even where no entry is kept there is a list, and it is empty.
        ASSERT_TRUE(servers);
        EXPECT_EQ(names(*servers), c.expected);
        auto logged = lines();
        EXPECT_EQ(std::vector<std::string>(logged.begin() + before, logged.end()),
                  (std::vector<std::string>{"[E] listAllMediaServers", "[E] listAllMediaServers succeed"}));
    }
    // Dropping an entry of another kind is no failure, so none of the cases leaves a copy.
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
}

TEST_F(LegacyMediaServers, EveryMemberIsTakenOverAsStored) {
    // The explicit null and the member "future", which belongs to no field checked here, must not
    // stop the file from being read; the null comes out as an absent value.
    write("[" +
          server(kA, "Emby",
                 R"(,"sequence":0,"server":"nas.local","httpScheme":"https","httpPort":8920,"username":"dXNlcg==",
                 "password":"cGFzcw==","userId":"u1","token":"VG9r","path":"/emby","createDate":200.5,
                 "updateDate":300,"primaryImage":"https://nas.local/p.png","plexServerId":null,"future":1)") +
          "]");
    auto servers = OldMediaServerManager::shared().listAllMediaServers();
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->size(), 1u);
    const auto& s = servers->front();
    EXPECT_EQ(s.id.uuidString(), kA);
    EXPECT_EQ(s.server, "nas.local");
    EXPECT_EQ(s.httpScheme, SchemaType::https);
    EXPECT_EQ(s.httpPort, 8920);
    EXPECT_EQ(s.username, "dXNlcg==") << "cipher text is kept as it is";
    EXPECT_EQ(s.password, "cGFzcw==");
    EXPECT_EQ(s.token, "VG9r");
    EXPECT_EQ(s.userId, "u1");
    EXPECT_EQ(s.path, "/emby");
    // The half second survives, as the number is read as fractional seconds since the start of
    // 2001 UTC.
    EXPECT_DOUBLE_EQ(s.createDate->timeIntervalSinceReferenceDate(), 200.5);
    EXPECT_DOUBLE_EQ(s.updateDate->timeIntervalSinceReferenceDate(), 300);
    EXPECT_EQ(s.primaryImage, "https://nas.local/p.png");
    EXPECT_FALSE(s.plexServerId);
}

TEST_F(LegacyMediaServers, NotAListOfObjectsGivesNothingWithoutBackup) {
    // Each text is valid JSON of the wrong shape: a lone object, an array of numbers, a string.
    // The read then ends after its entry line without reporting a failure, whereas broken JSON or
    // a bad member takes the path tested below.
    for (std::string json : {server(kA, "Emby"), std::string("[1,2]"), std::string("\"text\"")}) {
        SCOPED_TRACE(json);
        write(json);
        const auto before = lines().size();
        EXPECT_FALSE(OldMediaServerManager::shared().listAllMediaServers());
        auto logged = lines();
        EXPECT_EQ(std::vector<std::string>(logged.begin() + before, logged.end()),
                  (std::vector<std::string>{"[E] listAllMediaServers"}));
    }
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
}

// One bad server rejects the file; the copy goes to Caches/Failed_Json, readable by its owner
// only, and the file itself stays.
TEST_F(LegacyMediaServers, ABrokenFileGivesNothingAndAPrivateBackup) {
    // In the second case the Emby server is complete, yet it is lost together with the Plex one.
    // An entry of another kind is merely skipped, but a kept kind with a missing or unfit member
    // fails the list as a whole.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "[{"},
        {"one without showHiddenFiles",
         "[" + server(kA, "Emby") + R"(,{"id":")" + kB + R"(","name":"x","type":"Plex"}])"},
        {"a date as text", "[" + server(kA, "Emby", R"(,"createDate":"2020-01-01T00:00:00Z")") + "]"},
        {"a scheme naming no case", "[" + server(kA, "Emby", R"(,"httpScheme":"ftp")") + "]"},
    };
    auto& files = FileManager::defaultManager();
    const URL file = OldMediaServerManager::fileURL();
    const std::string copy = SharedUtils::failedJSONFolderURL().path() + "/" + file.lastPathComponent();
    for (const auto& [what, json] : cases) {
        SCOPED_TRACE(what);
        write(json);
        const auto before = lines().size();
        EXPECT_FALSE(OldMediaServerManager::shared().listAllMediaServers());
        // The backup copy of an earlier case may log meanwhile: look among this call's lines.
        auto logged = lines();
        const std::string expected = "[E] listAllMediaServers Failed to decode media server with Json: ";
        auto failure = std::find_if(logged.begin() + before, logged.end(),
                                    [&](const std::string& line) { return line.rfind(expected, 0) == 0; });
        // Fatal, because the iterator is dereferenced on the next line.
        ASSERT_NE(failure, logged.end());
        EXPECT_GT(failure->size(), expected.size()) << "the reason follows";
        // The copy is made in the background, so its mode is looked at only once its content is
        // complete.
        ASSERT_TRUE(MainLoop::runUntil([&] { return readText(copy) == json; }, 30));
        // The word struct is needed here, as the function stat hides the type of the same name.
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        // st_mode also holds the file type, which the mask takes off. What remains must be read
        // and write for the owner and nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(readText(file.path()), json);
        // Lets the next case start without a copy, so that the one it finds is its own.
        files.removeItem(copy);
    }
}

TEST_F(LegacyMediaServers, TheMigrationStoresTheServersNotStoredYetOnce) {
    auto& store = LocalDBManager::shared();
    // Servers stored earlier would show up among the ids compared below, so the store is emptied
    // first.
    const auto servers = store.listAllMediaServers();
    ASSERT_TRUE(servers.ok());
    for (const auto& s : *servers)
        store.removeMediaServer(s.id);
    write("[" + server(kA, "Emby", R"(,"server":"a.local","httpScheme":"http","httpPort":8096)") + "," +
          server(kB, "Plex", R"(,"plexServerId":"srv")") + "]");
    auto& engine = SyncEngine::shared();
    // With the flag at false the first call runs. It has to set the flag itself, or the second
    // call would log the start again.
    UserDefaults::standard()->set(false, "migrateJsonFileToDB");
    engine.migrateJsonFileToDB();
    engine.migrateJsonFileToDB();
    auto logged = lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "[I] [SyncEngine] start migrate media servers json file"), 1)
        << "the second call returns at once";
    // Run again on a new installation's flag: the servers stored already are left out.
    UserDefaults::standard()->set(false, "migrateJsonFileToDB");
    // Both servers are now in the file and in the store. The step does run, which brings the count
    // of start lines to two, but it adds neither server again.
    engine.migrateJsonFileToDB();
    auto stored = store.listAllMediaServers();
    ASSERT_TRUE(stored);
    std::vector<std::string> ids;
    for (const auto& s : *stored)
        ids.push_back(s.id.uuidString());
    // Comparing the whole list catches a duplicate as well as a lost server.
    EXPECT_EQ(ids, (std::vector<std::string>{kA, kB}));
    logged = lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "[I] [SyncEngine] start migrate media servers json file"), 2);

    // Without a file the step stores nothing and says nothing of migrating.
    FileManager::defaultManager().removeItem(OldMediaServerManager::fileURL().path());
    // Cleared once more, so that it is the missing file and not the flag that keeps the step
    // quiet: the count stays at two.
    UserDefaults::standard()->set(false, "migrateJsonFileToDB");
    engine.migrateJsonFileToDB();
    EXPECT_EQ(store.listAllMediaServers()->size(), 2u);
    logged = lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "[I] [SyncEngine] start migrate media servers json file"), 2);
}
