// The accounts and library folders of earlier versions, read from the JSON files the test writes
// in their place: strict decoding that fails whole files, the orders, and the private backup copy.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Sync/OldFileSourceManager.h"
#include "Platform/Dispatch/MainLoop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The ids differ in their last two characters, "0A", "0B" and "0C", which the order test uses to
// name its expected results. They are in upper case because uuidString() gives them back that way.
const char* kA = "0A000000-0000-4000-8000-00000000000A";
const char* kB = "0B000000-0000-4000-8000-00000000000B";
const char* kC = "0C000000-0000-4000-8000-00000000000C";
// The account that the folders made by source() refer to as providerId; no such account has to
// exist for a folder to decode.
const char* kAccount = "1D000000-0000-4000-8000-00000000001D";

// Each test starts without either JSON file, without earlier backup copies and with a fresh
// captured log, so a list, copy or log line found later comes from that test.
class LegacyFileSources : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = FileManager::defaultManager();
        files.removeItem(OldFileSourceManager::providersFileURL().path());
        files.removeItem(OldFileSourceManager::sourcesFileURL().path());
        // A copy left by an earlier test would make hasFailedJSONFiles() true from the start.
        files.removeItem(SharedUtils::failedJSONFolderURL().path());
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, freshFolder("legacy-sources-logs")});
    }
    // The logger is global, so it must let go of this test's captured log before the next fixture
    // sets up its own.
    void TearDown() override { CXLogger::reset(); }

    // The call returns an error, so false means success. ASSERT_FALSE leaves only this helper, and
    // the calling test goes on after a failed write.
    static void write(const URL& file, const std::string& json) {
        // 0644 like any file the app wrote, so the copy's mode is its own.
        ASSERT_FALSE(FileManager::defaultManager().writeAtomically(file.path(), Data(json), 0644));
    }
    // Flushes first, because lines may still be waiting in the logger. Matching with rfind at
    // position 0 accepts the prefix only at the start of a line; "[I] " and "[E] " select the
    // level.
    std::vector<std::string> lines(const char* prefix) {
        CXLogger::flush();
        std::vector<std::string> found;
        for (const auto& line : systemLog->lines())
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    std::shared_ptr<CapturedSystemLog> systemLog;
};

// Builds one folder object. The extra members go in at the end and must begin with a comma. They
// may repeat a fixed key, and the tests count on the later one winning: a rest with
// "providerType":"WebDAV" replaces the SMB before it.
std::string source(const char* id, const std::string& name, const std::string& rest = "") {
    return std::string(R"({"id":")") + id + R"(","name":")" + name +
           R"(","path":"/m","isEnable":true,"providerId":")" + kAccount + R"(","providerType":"SMB")" + rest +
           "}";
}

// Builds one account with the required members only; what a test adds in rest must begin with a
// comma, and an empty rest is valid JSON too.
std::string provider(const char* id, const std::string& rest) {
    return std::string(R"({"id":")") + id + R"(","name":"n","type":"WebDAV","isEnable":true)" + rest + "}";
}

// A missing file is normal for someone who never used an earlier version: no list, one information
// line for each file, no error and no backup copy.
TEST_F(LegacyFileSources, WithoutFilesNoListAndOnlyTheMissingTexts) {
    EXPECT_FALSE(OldFileSourceManager::shared().listAllFileSourceProviders());
    EXPECT_FALSE(OldFileSourceManager::shared().listAllFileSources(FileSourceSortType::dateAdded, false));
    EXPECT_EQ(lines("[I] "), (std::vector<std::string>{"[I] FileSourceProvider file not exists",
                                                       "[I] FileSource file not exists"}));
    EXPECT_TRUE(lines("[E] ").empty());
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
}

// Callers can tell "no file" from "a file with nothing in it": here the optional holds an empty
// list. White space around and inside the array is accepted.
TEST_F(LegacyFileSources, AnEmptyArrayIsAnEmptyListNotAFailure) {
    write(OldFileSourceManager::providersFileURL(), "[]");
    write(OldFileSourceManager::sourcesFileURL(), " [ ]\n");
    auto providers = OldFileSourceManager::shared().listAllFileSourceProviders();
    auto sources = OldFileSourceManager::shared().listAllFileSources(FileSourceSortType::name, true);
    ASSERT_TRUE(providers && sources);
    EXPECT_TRUE(providers->empty());
    EXPECT_TRUE(sources->empty());
    EXPECT_TRUE(lines("[E] ").empty());
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
}

TEST_F(LegacyFileSources, AccountsDecodeEveryMemberAsStoredAndComeBackEarliestFirst) {
    // A is dated after C, both in the past; B has no date and so counts as now.
    write(OldFileSourceManager::providersFileURL(),
          "[" +
              provider(
                  kA, R"(,"createDate":200.5,"server":"nas.local","username":"dXNlcg==","password":"cGFzcw==",
                 "httpScheme":"https","httpPort":5006,"token":"VG9rZW4=","refreshToken":"UmVmcmVzaA==",
                 "tokenExpireDate":12345.25,"userId":"u1","email":"e@x","domain":"WG","sharedFolder":"share",
                 "relativePathForDocumentsSandBox":"Movies","updateDate":300,"deviceId":"dev","unknownKey":[1,2])") +
              "," + provider(kB, R"(,"path":null,"server":null)") + "," +
              provider(kC, R"(,"createDate":100)") + "]");
    auto providers = OldFileSourceManager::shared().listAllFileSourceProviders();
    ASSERT_TRUE(providers);
    // B is in the list although its optional keys are null, and the unknown key in A did not stop
    // the decoding.
    ASSERT_EQ(providers->size(), 3u);
    // Sorted by creation date: C at 100, A at 200.5, then B, whose missing date counts as now. The
    // file has them as A, B, C.
    EXPECT_EQ((*providers)[0].id.uuidString(), kC);
    EXPECT_EQ((*providers)[1].id.uuidString(), kA);
    EXPECT_EQ((*providers)[2].id.uuidString(), kB);

    const auto& a = (*providers)[1];
    EXPECT_EQ(a.type, FileSourceProviderType::WebDAV);
    EXPECT_FALSE(a.path);
    EXPECT_EQ(a.server, "nas.local");
    // User name and password, too, come back exactly as the file has them, still Base64.
    EXPECT_EQ(a.username, "dXNlcg==");
    EXPECT_EQ(a.password, "cGFzcw==");
    EXPECT_EQ(a.httpScheme, SchemaType::https);
    EXPECT_EQ(a.httpPort, 5006);
    EXPECT_EQ(a.token, "VG9rZW4="); // the stored form, never deciphered here
    EXPECT_EQ(a.refreshToken, "UmVmcmVzaA==");
    // Dates are stored as seconds since the reference date, the start of 2001 in UTC, and
    // fractions are kept.
    EXPECT_EQ(a.tokenExpireDate, Date::fromTimeIntervalSinceReferenceDate(12345.25));
    EXPECT_EQ(a.createDate, Date::fromTimeIntervalSinceReferenceDate(200.5));
    EXPECT_EQ(a.updateDate, Date::fromTimeIntervalSinceReferenceDate(300));
    EXPECT_EQ(a.userId, "u1");
    EXPECT_EQ(a.email, "e@x");
    EXPECT_EQ(a.domain, "WG");
    EXPECT_EQ(a.sharedFolder, "share");
    EXPECT_EQ(a.relativePathForDocumentsSandBox, "Movies");
    EXPECT_EQ(a.deviceId, "dev");
    EXPECT_TRUE(a.isEnable);

    // Missing and null optional keys leave no value; nothing is defaulted.
    const auto& b = (*providers)[2];
    // B has a null server and no httpPort at all; both must end up as no value. Its createDate
    // stays empty even though sorting treated it as now.
    EXPECT_FALSE(b.path || b.server || b.httpScheme || b.httpPort || b.createDate || b.updateDate || b.token);
    EXPECT_TRUE(lines("[E] ").empty());
}

// One wrong element fails the whole file: an error line with the reason, no list, and a copy in
// Caches/Failed_Json readable by its owner only; the file itself stays.
TEST_F(LegacyFileSources, ABrokenFileGivesNoListAndAPrivateBackup) {
    struct Case {
        const char* what;
        // Chooses the file to write and the list to ask for: accounts if true, folders if false.
        bool providers;
        std::string json;
    };
    // A sound element placed beside the broken one. A decoder that merely skipped bad elements
    // would return a list with this folder, and the case would fail.
    const std::string goodSource = source(kB, "fine");
    // Each text breaks one rule: the JSON itself, the type of a member, a required key, the
    // spelling of an enum value or the form of an id. Nothing is converted to fit, so "445" is no
    // port, 1 is no bool and "smb" is not SMB.
    const std::vector<Case> cases = {
        {"not JSON", true, "[{"},
        {"top level not an array", true, provider(kA, "")},
        {"an element not an object", false, "[" + goodSource + ",3]"},
        {"httpPort as text", true, "[" + provider(kA, R"(,"httpPort":"445")") + "]"},
        {"a date as ISO text", true, "[" + provider(kA, R"(,"createDate":"2020-01-01T00:00:00Z")") + "]"},
        {"a kind in other letter case", true,
         R"([{"id":")" + std::string(kA) + R"(","name":"n","type":"smb","isEnable":true}])"},
        {"a scheme naming no case", true, "[" + provider(kA, R"(,"httpScheme":"ftp")") + "]"},
        {"isEnable as a number", true,
         R"([{"id":")" + std::string(kA) + R"(","name":"n","type":"SMB","isEnable":1}])"},
        {"name null", true,
         R"([{"id":")" + std::string(kA) + R"(","name":null,"type":"SMB","isEnable":true}])"},
        {"id without hyphens", true, "[" + provider("0A00000000004000800000000000000A", "") + "]"},
        {"id with a digit that is not hex", true,
         "[" + provider("0G000000-0000-4000-8000-00000000000A", "") + "]"},
        {"a folder without path", false,
         "[" + goodSource + R"(,{"id":")" + kA + R"(","name":"x","isEnable":true,"providerId":")" + kAccount +
             R"(","providerType":"SMB"}])"},
        {"a folder's kind in other letter case", false,
         "[" + goodSource + "," + source(kA, "x", R"(,"providerType":"aliyunDrive")") + "]"},
        {"a folder's kind naming no case", false, "[" + source(kA, "x", R"(,"providerType":"FTP")") + "]"},
        {"a folder without providerId", false,
         R"([{"id":")" + std::string(kA) +
             R"(","name":"x","path":"/","isEnable":true,"providerType":"SMB"}])"},
        {"share as a number", false, "[" + source(kA, "x", R"(,"share":7)") + "]"},
    };
    auto& files = FileManager::defaultManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const URL file =
            c.providers ? OldFileSourceManager::providersFileURL() : OldFileSourceManager::sourcesFileURL();
        // Cases for the same list write to the same path, so each one replaces whatever stood
        // there.
        write(file, c.json);
        // The captured log grows over the whole loop, so the check is for exactly one more error
        // line than before this case.
        const size_t errorsBefore = lines("[E] ").size();
        if (c.providers)
            EXPECT_FALSE(OldFileSourceManager::shared().listAllFileSourceProviders());
        else
            EXPECT_FALSE(OldFileSourceManager::shared().listAllFileSources(FileSourceSortType::name, false));
        auto errors = lines("[E] ");
        ASSERT_EQ(errors.size(), errorsBefore + 1);
        const std::string expected =
            c.providers ? "[E] listAllFileSourceProviders Failed to decode file source provider with Json: "
                        : "[E] listAllFileSources Failed to decode file source with Json: ";
        // Only the start of the line is compared, since the reason after it differs from case to
        // case.
        EXPECT_EQ(errors.back().rfind(expected, 0), 0u) << errors.back();
        EXPECT_GT(errors.back().size(), expected.size()); // the reason follows

        // The copy has the name of the original file, so the next case for the same list
        // overwrites it.
        const std::string copy = SharedUtils::failedJSONFolderURL().path() + "/" + file.lastPathComponent();
        // The copy may appear only after the call has returned, so the main loop runs until it
        // does. Waiting for this case's text, and not just for the file, keeps the copy of an
        // earlier case from ending the wait too soon.
        ASSERT_TRUE(MainLoop::runUntil([&] { return readText(copy) == c.json; }, 30));
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        // The mask removes the file type bits from st_mode. The original was written with 0644, so
        // 0600 can't have been taken over from it.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(readText(file.path()), c.json);
        files.removeItem(file.path());
    }
}

// The order is stable in both directions: descending is not the ascending list reversed, and equal
// elements keep the file's order either way.
TEST_F(LegacyFileSources, FoldersComeBackInEachOrderStably) {
    // File order: Zeta, alpha, Zeta', Émile (decomposed), beta; dates and states chosen so that each
    // order differs from the file's.
    write(OldFileSourceManager::sourcesFileURL(),
          "[" + source(kA, "Zeta", R"(,"createDate":300,"updateDate":10,"providerType":"WebDAV")") + "," +
              source(kB, "alpha", R"(,"createDate":100,"isEnable":false,"providerType":"AliyunDrive")") +
              "," + source(kC, "Zeta", R"(,"updateDate":5,"providerType":"otherDrives")") + "," +
              source("2E000000-0000-4000-8000-00000000002E", "E\u0301mile",
                     R"(,"createDate":200,"updateDate":20,"isEnable":false,"providerType":"Drive115")") +
              "," +
              source("2F000000-0000-4000-8000-00000000002F", "beta",
                     R"(,"createDate":50,"providerType":"Yun139")") +
              "]");
    // Two traces: by dateAdded the dates are 50, 100, 200, 300 and none, giving 2F, 0B, 2E, 0A,
    // 0C. By dataModified 0B and 2F both lack a date and tie as now; descending they move to the
    // front, but still as 0B, 2F. The provider type sorts by its text with capitals first, so
    // "otherDrives" comes after "Yun139". By state, disabled folders come first when ascending.
    struct Case {
        FileSourceSortType type;
        bool descending;
        std::vector<std::string> ids; // last characters of the ids, in order
    };
    const std::vector<Case> cases = {
        // no createDate counts as now: after every past date
        {FileSourceSortType::dateAdded, false, {"2F", "0B", "2E", "0A", "0C"}},
        {FileSourceSortType::dateAdded, true, {"0C", "0A", "2E", "0B", "2F"}},
        {FileSourceSortType::dataModified, false, {"0C", "0A", "2E", "0B", "2F"}},
        {FileSourceSortType::dataModified, true, {"0B", "2F", "2E", "0A", "0C"}},
        // uppercase first; the composed É sorts after every ASCII letter; equal names keep file order
        {FileSourceSortType::name, false, {"0A", "0C", "0B", "2F", "2E"}},
        {FileSourceSortType::name, true, {"2E", "2F", "0B", "0A", "0C"}},
        {FileSourceSortType::providerType, false, {"0B", "2E", "0A", "2F", "0C"}},
        {FileSourceSortType::providerType, true, {"0C", "2F", "0A", "2E", "0B"}},
        {FileSourceSortType::state, false, {"0B", "2E", "0A", "0C", "2F"}},
        {FileSourceSortType::state, true, {"0A", "0C", "2F", "0B", "2E"}},
    };
    for (const auto& c : cases) {
        // The type is printed as its number, which together with the direction names the failing
        // case.
        SCOPED_TRACE(std::to_string(int(c.type)) + (c.descending ? " descending" : " ascending"));
        auto sources = OldFileSourceManager::shared().listAllFileSources(c.type, c.descending);
        ASSERT_TRUE(sources);
        std::vector<std::string> ids;
        // A UUID text has 36 characters, so substr(34) leaves the last two.
        for (const auto& s : *sources)
            ids.push_back(s.id.uuidString().substr(34));
        EXPECT_EQ(ids, c.ids);
    }
    auto byName = OldFileSourceManager::shared().listAllFileSources(FileSourceSortType::name, false);
    ASSERT_TRUE(byName);
    // As stored, this name starts with a plain E and would sort before "Zeta". Composed, it starts
    // with É, which lies beyond ASCII, and so it is last at index 4.
    EXPECT_EQ((*byName)[4].name, "E\u0301mile"); // returned as stored, composed only for comparing
    // The first folder's JSON has providerType twice, SMB and then WebDAV; this confirms that the
    // later one counts.
    EXPECT_EQ((*byName)[0].providerType, FileSourceProviderType::WebDAV);
    EXPECT_FALSE((*byName)[1].createDate);
    EXPECT_TRUE(lines("[E] ").empty());
}

} // namespace
