// Cloud-drive files downloaded end to end against each drive's loopback fake: the account's
// provider is made from the stored record, the drive hands out a fresh link at the start, and
// the bytes arrive whole with the headers each drive's download host wants.
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFake115.h"
#include "tests/support/DriveFake123.h"
#include "tests/support/DriveFake139.h"
#include "tests/support/DriveFake189.h"
#include "tests/support/DriveFakeAliyun.h"
#include "tests/support/DriveFakeBaidu.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/DriveFakeGoogle.h"
#include "tests/support/DriveFakeOneDrive.h"
#include "tests/support/DriveFakePremiumize.h"

#include <nlohmann/json.hpp>

#include <strings.h>

namespace downloadtests {
namespace {

using json = nlohmann::json;
using P = FileSourceProviderType;
using D = CXBackgroundTaskDriverType;

// Every host setting of the drives' providers and sign-ins, pointed at one case's fake.
constexpr const char* kDriveHostKeys[] = {
    "driveHostDropboxWeb",     "driveHostDropboxAPI",     "driveHostMicrosoftLogin", "driveHostMicrosoftGraph",
    "driveHostGoogleAccounts", "driveHostGoogleDriveAPI", "driveHostBaiduOpenAPI",   "driveHostBaiduPan",
    "driveHostAliyunOpenAPI",  "driveHostPremiumize",     "driveHost123Web",         "driveHost123OpenAPI",
    "driveHost115Passport",    "driveHost115OpenAPI",     "driveHost189OpenAPI",     "driveHost189Relay",
    "driveHost139OpenPlatform", "driveHost139MiniApp",    "driveHost139API"};

// Every fake is built to accept this token and account() stores it by default, so a test gets a
// refusal by storing another one.
constexpr const char* kToken = "drive-token-7c1";
constexpr const char* kMSISDN = "13800138000";
// Given to the 139 fake and stored on every account, so that the two sides agree.
constexpr const char* kDevice = "DEVICE-139-DL";

// What a case laid out on its fake: where the record points, which call hands out the link and
// which request fetched the bytes.
struct Served {
    // Written in the drive's own form: a path for Baidu, Dropbox and OneDrive, an id for the
    // others, and file and drive id joined for Aliyun.
    std::string sourcePath;
    // Only the Baidu case fills this in; its record needs the id as well as the path.
    std::optional<std::string> cloudDriveFileID;
    // Set by one of the two 115 cases. addDrive() copies it into the record before the task is
    // added.
    std::optional<std::string> pickCode115;
    // Requests to this path are counted to show how often a start asked the drive for its link.
    std::string linkPath;
    // Not owned: it points at the case's fake or at a server held by keep, and is valid only as
    // long as that one lives.
    DriveFake* bytesHost = nullptr;
    std::string bytesPath;  // a prefix of the logged path
    // The API classes differ from drive to drive, so they are held without their type.
    std::shared_ptr<void> keep;  // the fake APIs, alive for the case
    DriveFake* linkHost = nullptr;  // where linkPath is served, when not the case's fake
};

// One row of the table that the tests run through, with the drive's type in the account record and
// in the download record side by side.
struct DriveCase {
    std::string name;
    P type;
    D driver;
    // Call it after pointHostsAt(), because the Dropbox case replaces one of the host settings
    // made there.
    std::function<Served(DriveFake&, const std::string& fileName, const std::string& bytes)> serve;
    // The Authorization the byte request must carry ("" for none).
    std::string authorization;
};

// Used by the Aliyun and Baidu cases, which route their bytes by hand. The other cases hand the
// bytes to their fake API.
DriveFake::Response bytesAnswer(const std::string& bytes) {
    DriveFake::Response answer;
    answer.body = bytes;
    answer.contentType = "video/x-matroska";
    return answer;
}

// The cast shares ownership with the original pointer, so the object is still destroyed as its
// real type when the last holder goes.
template <class T> std::shared_ptr<void> kept(std::shared_ptr<T> held) { return std::static_pointer_cast<void>(held); }

// Each call builds a fresh table. The order matters: the expired-link test takes the first row as
// Aliyun, and the missing-id check takes index 1 as Baidu.
std::vector<DriveCase> driveCases() {
    const std::string bearer = std::string("Bearer ") + kToken;
    return {
        {"Aliyun", P::AliyunDrive, D::AliyunDrive,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<AliyunDriveFakeAPI>(fake, kToken);
             api->setDriveInfo({{"default_drive_id", "d1"}, {"backup_drive_id", "d1"}});
             api->add({{"file_id", "f1"}, {"drive_id", "d1"}, {"parent_file_id", "root"}, {"name", name},
                       {"type", "file"}, {"file_extension", "mkv"}});
             // The link leads back to the same fake but on a path of its own, so the log can tell
             // the link request from the byte request.
             api->setDownloadLink("f1", fake.url("/aliyun-bytes/f1"));
             fake.route("GET", "/aliyun-bytes/f1", bytesAnswer(bytes));
             // The source path joins the file_id and drive_id laid out above, f1 and d1, into
             // f1@d1.
             return Served{"f1@d1", std::nullopt, std::nullopt, AliyunDriveFakeAPI::downloadUrlPath, &fake,
                           "/aliyun-bytes/f1", kept(api)};
         },
         bearer},
        {"Baidu", P::BaiduDrive, D::BaiduDrive,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<BaiduDriveFakeAPI>(fake, kToken);
             api->addFolder("/Films");
             // The fake assigns the id. It travels in the record as text, next to the path.
             auto id = api->addFile("/Films/" + name, {{"size", bytes.size()}});
             api->setDownload("/Films/" + name, fake.url("/baidu-bytes"));
             fake.route("GET", "/baidu-bytes", bytesAnswer(bytes));
             return Served{"/Films/" + name, std::to_string(id), std::nullopt, BaiduDriveFakeAPI::downloadPath,
                           &fake, "/baidu-bytes", kept(api)};
         },
         bearer},
        {"Dropbox", P::Dropbox, D::Dropbox,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             // Dropbox needs a second server for content. The API is declared after the server it
             // is built on, so it is destroyed before it.
             struct Hosts {
                 DriveFake content;
                 std::unique_ptr<DropboxFakeAPI> api;
             };
             auto hosts = std::make_shared<Hosts>();
             hosts->api = std::make_unique<DropboxFakeAPI>(fake, hosts->content, kToken);
             // Overrides the content host that pointHostsAt() aimed at the case's main fake. The
             // next call of pointHostsAt() sets it back.
             UserDefaults::standard()->set(hosts->content.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
             hosts->api->addFolder("/Films");
             hosts->api->addFile("/Films/" + name, bytes);
             // No link call: the provider's own request on the content host.
             auto* content = &hosts->content;
             // Link path and byte path are the same here, and both are looked up on the content
             // host, so one request satisfies both checks.
             return Served{"/Films/" + name, std::nullopt, std::nullopt, "/2/files/download", content,
                           "/2/files/download", kept(hosts), content};
         },
         bearer},
        {"OneDrive", P::OneDrive, D::OneDrive,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<OneDriveFakeAPI>(fake, kToken);
             api->addFolder("/Films");
             api->addFile("/Films/" + name, bytes);
             // OneDrive renews at every build: the renewed token is the one the API takes.
             fake.route("POST", "/common/oauth2/v2.0/token",
                        DriveFake::Response::json(json{{"access_token", kToken},
                                                       {"refresh_token", "refresh-renewed"},
                                                       {"expires_in", 3600},
                                                       {"token_type", "bearer"}}
                                                      .dump()));
             // The link is read from the item's own path, while the bytes come from a separate
             // download path that must be fetched without an Authorization header.
             return Served{"/Films/" + name, std::nullopt, std::nullopt, "/v1.0/me/drive/root:/Films/" + name,
                           &fake, "/download/" + api->idOf("/Films/" + name), kept(api)};
         },
         ""},
        {"Google Drive", P::GoogleDrive, D::GoogleDrive,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<GoogleDriveFakeAPI>(fake, kToken);
             api->addFile("v1", name, "root", bytes);
             // One path serves for both the link check and the bytes, and the byte request carries
             // the bearer token.
             return Served{"v1", std::nullopt, std::nullopt, "/drive/v3/files/v1", &fake, "/drive/v3/files/v1",
                           kept(api)};
         },
         bearer},
        {"Premiumize", P::Premiumize, D::Premiumize,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<PremiumizeFakeAPI>(fake, kToken);
             api->addFile("v1", PremiumizeFakeAPI::root, name, bytes);
             return Served{"v1", std::nullopt, std::nullopt, "/api/item/details", &fake,
                           PremiumizeFakeAPI::mediaPath("v1"), kept(api)};
         },
         bearer},
        {"139", P::Yun139, D::Yun139,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             // No Authorization is expected for this drive: its token travels in an accesstoken
             // header, which the test checks separately.
             auto api = std::make_shared<Yun139FakeAPI>(fake, kToken, kDevice, kMSISDN);
             api->addContent("c1", Yun139FakeAPI::root, name, bytes);
             return Served{"c1", std::nullopt, std::nullopt, Yun139FakeAPI::path("downloadRequest"), &fake,
                           Yun139FakeAPI::mediaPath("c1"), kept(api)};
         },
         ""},
        {"123", P::Drive123, D::Drive123,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<Drive123FakeAPI>(fake, kToken);
             // The fake hands out a numeric id. The record keeps it as text, and the byte path
             // ends in the same number.
             auto id = api->addFile(name, 0, bytes);
             return Served{std::to_string(id), std::nullopt, std::nullopt, Drive123FakeAPI::linkPath, &fake,
                           Drive123FakeAPI::downloadPath + std::to_string(id), kept(api)};
         },
         bearer},
        {"115 by its attributes", P::Drive115, D::Drive115,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<Drive115FakeAPI>(fake, kToken);
             // The record gets no pick code here, so the start has to ask for the file's
             // attributes once before it can ask for the link.
             auto id = api->addFile(name, "0", bytes);
             return Served{id, std::nullopt, std::nullopt, Drive115FakeAPI::linkPath, &fake,
                           Drive115FakeAPI::mediaPath + id, kept(api)};
         },
         bearer},
        {"115 with its pick code", P::Drive115, D::Drive115,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<Drive115FakeAPI>(fake, kToken);
             auto id = api->addFile(name, "0", bytes);
             // Same file as in the case above, but with the pick code already in the record, which
             // must save the attributes call.
             return Served{id, std::nullopt, Drive115FakeAPI::pickCode(id), Drive115FakeAPI::linkPath, &fake,
                           Drive115FakeAPI::mediaPath + id, kept(api)};
         },
         bearer},
        {"189", P::Drive189, D::Drive189,
         [](DriveFake& fake, const std::string& name, const std::string& bytes) {
             auto api = std::make_shared<Cloud189FakeAPI>(fake, kToken, DriveCredentials::cloud189AppSecret());
             // The id is the number 11 on the fake and the text "11" in the record.
             api->addFile(11, Cloud189FakeAPI::root, name, bytes);
             return Served{"11", std::nullopt, std::nullopt, "/open/file/getFileDownloadUrl.action", &fake,
                           Cloud189FakeAPI::mediaPath(11), kept(api)};
         },
         bearer},
    };
}

// Adds to the download fixture what a drive needs: trust in the fakes' certificates, host
// settings, a stored account and a record that points at it.
class DriveDownload : public DownloadTest {
protected:
    void SetUp() override {
        // A static local is initialised once per process, so the authority is added once while its
        // result is still checked for every test. It comes before the base SetUp, which makes the
        // manager and its session.
        static const bool trusted = URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        DownloadTest::SetUp();
        // A fresh limiter per case: no case waits for another's permits.
        Drive115QPSFactory::resetShared();
        Drive123QPSFactory::resetShared();
    }
    // Every drive's hosts go to the one fake, so a call to the wrong drive would also land in its
    // log. The settings outlive the fake, so each new fake needs its own call before anything is
    // served or started.
    void pointHostsAt(const DriveFake& fake) {
        for (const char* key : kDriveHostKeys)
            UserDefaults::standard()->set(fake.baseURL().c_str(), key);
        UserDefaults::standard()->set(fake.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
    }
    // A signed-in account with a token that is not due, stored as the app stores it.
    FileSourceProvider account(P type, const std::string& token = kToken) {
        FileSourceProvider made(UUID(), type == P::Yun139 ? kMSISDN : "Drive " + sessionName, type);
        made.username = "user-" + sessionName;
        // The record holds its tokens encrypted, so they are encrypted here before they are
        // stored.
        made.token = aesEncrypted(token);
        made.refreshToken = aesEncrypted("refresh-stored");
        made.email = "user@example.com";
        // 30 * 86400 is 2,592,000 seconds, thirty days ahead, so the expiry date gives no reason
        // to renew the token.
        made.tokenExpireDate = Date::fromTimeIntervalSinceNow(30 * 86400);
        made.deviceId = kDevice;
        auto& store = LocalDBManager::shared();
        bool saved = false;
        // Insert and save share one block on the context's queue, so the account is stored before
        // a task can look it up by its id.
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(made);
            saved = store.coreDataStack().saveContext();
        });
        EXPECT_TRUE(saved);
        return made;
    }
    // Stores a file source for the account, then makes and adds the download. The task refers to
    // both by id, so the account must have been saved before.
    std::shared_ptr<CXDownloadTask> addDrive(const std::string& name, const Served& served, D driver,
                                             const FileSourceProvider& provider) {
        auto folder = LocalDBManager::shared().addFileSource("Drive " + name, "/", provider, std::nullopt);
        EXPECT_TRUE(folder.ok());
        // No URL is passed, unlike in add(): the link has to come from the drive when the download
        // starts.
        auto task = CXDownloadTask::make(name, served.sourcePath, served.cloudDriveFileID, std::nullopt, driver,
                                         std::nullopt, provider.id, folder.ok() ? std::optional(folder->id) : std::nullopt,
                                         0, std::nullopt);
        // Written before addTask(), since the start may read the record as soon as the task is
        // added.
        if (served.pickCode115) task->updateTaskInfo([&](CXDownloadTaskInfo& info) { info.pickCode115 = served.pickCode115; });
        manager->addTask(task);
        return task;
    }
    // Compares by prefix, so a query or an id after the path still matches. The result keeps the
    // log's order, with the latest request last.
    static std::vector<DriveFake::Request> requestsUnder(const DriveFake& fake, const std::string& prefix) {
        std::vector<DriveFake::Request> found;
        for (const auto& request : fake.requests())
            if (request.path.starts_with(prefix)) found.push_back(request);
        return found;
    }
};

TEST_F(DriveDownload, EachDriveStartsFromAFreshLinkAndTheBytesArriveWhole) {
    int n = 0;
    for (const auto& c : driveCases()) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so its request counts start from zero.
        DriveFake fake;
        ASSERT_TRUE(fake.ready());
        pointHostsAt(fake);
        const auto bytes = randomBytes(300 << 10);
        // The running number keeps the names apart, Film 1.mkv, Film 2.mkv and so on. A repeated
        // name would be given a suffix and fail the name check below.
        const std::string name = "Film " + std::to_string(++n) + ".mkv";
        auto served = c.serve(fake, name, bytes);
        auto task = addDrive(name, served, c.driver, account(c.type));

        ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished))
            << int(task->status()) << " " << (task->taskFailedError() ? int(*task->taskFailedError()) : -1);
        EXPECT_EQ(readAll(downloaded(name)), bytes);
        // Only Dropbox names a link host of its own; for the others the link is served by the
        // case's fake.
        auto* linkHost = served.linkHost ? served.linkHost : &fake;
        EXPECT_GE(linkHost->requestCount(served.linkPath), 1u) << "the link is asked for at the start";
        auto fetched = requestsUnder(*served.bytesHost, served.bytesPath);
        ASSERT_FALSE(fetched.empty()) << "the bytes came from the drive's link";
        // The last match is the one to look at, because a path that serves both link and bytes can
        // have been asked for more than once.
        const auto& got = fetched.back();
        EXPECT_EQ(got.header("Authorization"), c.authorization);

        auto info = task->taskInfo();
        EXPECT_EQ(info.fileName, name);
        // Dropbox is left out because its bytes come from a request the provider builds itself,
        // with no link to write down.
        if (c.driver != D::Dropbox) {
            EXPECT_FALSE(info.downloadUrl.empty()) << "the fresh link is written";
        }
        if (c.driver == D::Drive115) {
            EXPECT_TRUE(got.header("User-Agent").starts_with("Lumora/")) << got.header("User-Agent");
            // Tells the two 115 cases apart: one attributes call without a stored pick code, none
            // with it.
            EXPECT_EQ(fake.requestCount(Drive115FakeAPI::infoPath), served.pickCode115 ? 0u : 1u)
                << "a stored pick code saves the attributes call";
        } else if (auto transfer = task->task()) {
            // Every session sends its default agent; only the 115 request sets one of its own.
            EXPECT_FALSE(transfer->originalRequest().value("User-Agent"));
        }
        if (c.driver == D::Yun139) {
            EXPECT_EQ(got.header("channelid"), "10004");
            EXPECT_EQ(got.header("accesstoken"), kToken);
            // These three only have to be present. Header names are compared without regard to
            // case, and their values are left open.
            for (const char* header : {"appid", "secretkey", "deviceid"})
                EXPECT_TRUE(std::any_of(got.headers.begin(), got.headers.end(),
                                        [&](const auto& h) { return strcasecmp(h.first.c_str(), header) == 0; }))
                    << header;
        }
        if (c.driver == D::Dropbox) {
            // The download path is the same for every Dropbox file, so the file is identified by
            // the argument sent along with the request.
            EXPECT_EQ(DropboxFakeAPI::argument(got)["path"], served.sourcePath);
        }
        if (c.driver == D::OneDrive) {
            EXPECT_GE(fake.requestCount("/common/oauth2/v2.0/token"), 1u) << "the token is renewed first";
        }
        if (c.driver == D::BaiduDrive) {
            // The live record's link does carry the token for Baidu, which gives the check of the
            // stored list below something to catch.
            EXPECT_NE(info.downloadUrl.find("&access_token="), std::string::npos);
        }
        // The stored list keeps no Baidu token.
        for (const auto& stored : loadDownloadTaskInfos())
            EXPECT_EQ(stored.downloadUrl.find(kToken), std::string::npos) << stored.downloadUrl;
    }
}

TEST_F(DriveDownload, AnAccountTheDriveRefusesEndsInABuildFailureWithoutBytes) {
    for (const auto& c : driveCases()) {
        SCOPED_TRACE(c.name);
        DriveFake fake;
        ASSERT_TRUE(fake.ready());
        pointHostsAt(fake);
        const std::string name = "Refused " + c.name + ".mkv";
        auto served = c.serve(fake, name, "bytes");
        // OneDrive's renewal fails too, so the stale token is what reaches the drive.
        fake.route("POST", "/common/oauth2/v2.0/token", DriveFake::Response::withStatus(400, "{}"));
        // The stored token differs from the one the fake was built with, so the drive turns the
        // account down.
        auto task = addDrive(name, served, c.driver, account(c.type, "revoked-token"));
        ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
        // The start fails while it is still asking for the link, so this is a build failure and no
        // transfer reaches the byte path.
        EXPECT_EQ(task->taskFailedError(), TaskFailedError::taskBuildFailed);
        EXPECT_TRUE(requestsUnder(*served.bytesHost, served.bytesPath).empty());
        EXPECT_FALSE(std::filesystem::exists(downloaded(name)));
    }
    // A Baidu record without the drive's file id fails before any call.
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    pointHostsAt(fake);
    auto served = driveCases()[1].serve(fake, "NoId.mkv", "bytes");
    // The path stays in the record; only the id is taken away.
    served.cloudDriveFileID.reset();
    // The log is emptied so that the final check counts only what the task itself sends.
    fake.clearLog();
    auto task = addDrive("NoId.mkv", served, D::BaiduDrive, account(P::BaiduDrive));
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
    EXPECT_EQ(task->taskFailedError(), TaskFailedError::taskBuildFailed);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(DriveDownload, AnExpiredLinkFailsAndTheRetryFetchesAFreshOne) {
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    pointHostsAt(fake);
    const auto bytes = randomBytes(200 << 10);
    auto cases = driveCases();
    auto served = cases.front().serve(fake, "Expired.mkv", bytes);  // Aliyun: its link is ours to expire
    // The scripted answer is used up by the first byte request. The route laid out by serve()
    // answers the next one, which is what lets the retry succeed.
    fake.script("GET", served.bytesPath, {DriveFake::Response::withStatus(403, "link expired")});
    auto task = addDrive("Expired.mkv", served, D::AliyunDrive, account(P::AliyunDrive));
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
    EXPECT_FALSE(std::filesystem::exists(downloaded("Expired.mkv"))) << "no error page under the video's name";
    // The refused byte request must not make the task ask for another link on its own.
    EXPECT_EQ(fake.requestCount(served.linkPath), 1u);

    // The same task is started again by hand, with its old link still in the record.
    task->enqueue();
    ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::finished));
    EXPECT_EQ(fake.requestCount(served.linkPath), 2u) << "a link is never reused across starts";
    EXPECT_EQ(readAll(downloaded("Expired.mkv")), bytes);
}

// Two refusals of the same shape that differ only in their code: 5113 must end as rateLimit, 5066
// as an ordinary build failure.
TEST_F(DriveDownload, A123RefusalEndsAsARateLimitOnlyForItsCode) {
    struct Case {
        std::string name;
        int code;
        TaskFailedError expected;
    };
    for (const auto& c : {Case{"rate limit", 5113, TaskFailedError::rateLimit},
                          Case{"other refusal", 5066, TaskFailedError::taskBuildFailed}}) {
        SCOPED_TRACE(c.name);
        DriveFake fake;
        ASSERT_TRUE(fake.ready());
        pointHostsAt(fake);
        const std::string name = "Limited " + std::to_string(c.code) + ".mkv";
        // Lives on the stack of the loop body, which lasts longer than the wait for the task, so
        // the record below needs no keep pointer.
        Drive123FakeAPI api(fake, kToken);
        auto id = api.addFile(name, 0, "bytes");
        // Takes the place of the link answer the fake API would give, once. The refusal is in the
        // body's code, with no data beside it.
        fake.script("GET", Drive123FakeAPI::linkPath,
                    {DriveFake::Response::json(json{{"code", c.code}, {"message", "refused"}, {"data", nullptr}}.dump())});
        Served served{std::to_string(id), std::nullopt, std::nullopt, Drive123FakeAPI::linkPath, &fake, "/download/", nullptr, nullptr};
        auto task = addDrive(name, served, D::Drive123, account(P::Drive123));
        ASSERT_TRUE(waitForStatus(task, DownloadTaskStatus::failed));
        EXPECT_EQ(task->taskFailedError(), c.expected);
        // A second request would have met the API's normal answer and hidden the refusal, so the
        // count must stay at one.
        EXPECT_EQ(fake.requestCount(Drive123FakeAPI::linkPath), 1u) << "no retry of its own";
        EXPECT_TRUE(requestsUnder(fake, "/download/").empty());
        EXPECT_FALSE(std::filesystem::exists(downloaded(name)));
    }
}

} // namespace
} // namespace downloadtests
