#include "Corvane_iOS/Accounts/tests/PlayRoadFixture.h"
#include "tests/support/ClockSteps.h"

#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/Local/CloudFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Platform/Dispatch/Clock.h"

using json = nlohmann::json;

namespace {

class AccessURL : public PlayRoadTest {};

struct LinkCase {
    std::string label;
    std::function<std::shared_ptr<FileProviderBasic>(AccessURL&)> provider;
    std::shared_ptr<FileObject> file;
    std::string method, path; // the link request the row makes
    std::function<void(const DriveFake::Request&)> checkRequest;
};

} // namespace

TEST_F(AccessURL, EachDriveAsksForItsLinkWithTheKeyOfItsRow) {
    auto pick = driveFile<Drive115FileObject>("f115", "a.mkv");
    pick->setPickCode115("pc-115");
    std::vector<LinkCase> cases{
        {"Dropbox", [](AccessURL& t) { return t.drive<DropboxFileProvider>("/dbx/"); },
         driveFile<DropboxFileObject>("/Films/a.mkv", "a.mkv"), "POST", "/2/files/get_temporary_link",
         [](const DriveFake::Request& r) { EXPECT_EQ(json::parse(r.body)["path"], "/Films/a.mkv"); }},
        {"Aliyun", [](AccessURL& t) { return t.aliyunDrive(); }, aliyunFile("url-ali", "a.mkv"), "POST",
         AliyunDriveFakeAPI::downloadUrlPath,
         [](const DriveFake::Request& r) {
             EXPECT_EQ(json::parse(r.body)["file_id"], "url-ali");
             EXPECT_EQ(json::parse(r.body)["drive_id"], "d1");
         }},
        {"123", [](AccessURL& t) { return t.drive<Drive123FileProvider>("/123"); },
         driveFile<Drive123FileObject>("id-123", "a.mkv"), "GET", "/123/api/v1/file/download_info",
         [](const DriveFake::Request& r) {
             EXPECT_EQ(r.queryItem("fileId"), "id-123");
             EXPECT_EQ(r.header("Platform"), "open_platform");
         }},
        {"115", [](AccessURL& t) { return t.drive<Drive115FileProvider>("/115"); }, pick, "POST",
         "/115/open/ufile/downurl",
         [](const DriveFake::Request& r) { EXPECT_EQ(r.formField("pick_code"), "pc-115"); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string link = "https://cdn.example/" + c.label + "/a.mkv?sig=1";
        // One answer only: the Aliyun drive's route stays the API's for later tests.
        // Each drive's own answer form; the others take the generic one.
        json answer{{"url", link}, {"link", link}};
        if (c.label == "123") answer = json{{"code", 0}, {"data", {{"downloadUrl", link}}}};
        if (c.label == "115") answer = json{{"code", 0}, {"data", {{"f115", {{"file_name", "a.mkv"}, {"url", {{"url", link}}}}}}}};
        fake().script(c.method, c.path, {DriveFake::Response::json(answer.dump())});
        fake().clearLog();
        auto result = accessURL(c.file, c.provider(*this));
        ASSERT_TRUE(result.url);
        EXPECT_EQ(result.url->absoluteString(), link);
        EXPECT_FALSE(result.error);
        auto requests = fake().requests(c.path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
        c.checkRequest(requests[0]);
    }

    // The 189 drive's link is signed for, then followed through its redirects to where it plays.
    fake().route("GET", "/189/media/a.mkv", DriveFake::Response::text("m"));
    fake().route("GET", "/189/hop", DriveFake::Response::redirect(fake().url("/189/media/a.mkv")));
    fake().script("POST", "/open/file/getFileDownloadUrl.action",
                  {DriveFake::Response::json(json{{"res_code", 0}, {"fileDownloadUrl", fake().url("/189/hop")}}.dump())});
    fake().clearLog();
    auto linked = accessURL(driveFile<Drive189FileObject>("189001", "a.mkv"), drive<Drive189FileProvider>("/189"));
    ASSERT_TRUE(linked.url);
    EXPECT_EQ(linked.url->absoluteString(), fake().url("/189/media/a.mkv"));
    auto signedFor = fake().requests("/open/file/getFileDownloadUrl.action");
    ASSERT_EQ(signedFor.size(), 1u);
    EXPECT_EQ(signedFor[0].formField("fileId"), "189001");
    EXPECT_EQ(signedFor[0].header("AccessToken"), "tok");

    // The 139 drive asks for the account's MSISDN, then for the file's link as its owner.
    fake().script("POST", "/richlifeApp/devapp/getUserInfo",
                  {DriveFake::Response::text("<result><msisdn>13700001111</msisdn></result>")});
    fake().script("POST", "/richlifeApp/devapp/downloadRequest",
                  {DriveFake::Response::text("<result><resultCode>0</resultCode><String>" + fake().url("/139/a.mkv") +
                                             "</String></result>")});
    fake().clearLog();
    auto yun = accessURL(driveFile<Yun139FileObject>("content-139", "a.mkv"), drive<Yun139FileProvider>("/139"));
    ASSERT_TRUE(yun.url);
    EXPECT_EQ(yun.url->absoluteString(), fake().url("/139/a.mkv"));
    auto owner = fake().requests("/richlifeApp/devapp/downloadRequest");
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_NE(owner[0].body.find("<contentID>content-139</contentID>\n<OwnerMSISDN>13700001111</OwnerMSISDN>"),
              std::string::npos);
    EXPECT_EQ(owner[0].header("accesstoken"), "tok");

    // Baidu looks the file up by its file id and adds the token to its download link.
    auto baidu = baiduFile("/Films/access-a.mkv");
    baiduAPI().setDownload("/Films/access-a.mkv", "https://d.pcs.example/file?fid=77");
    fake().clearLog();
    auto result = accessURL(baidu, baiduDrive());
    ASSERT_TRUE(result.url);
    auto id = *baidu->resourceIdentifier();
    EXPECT_EQ(result.url->absoluteString(),
              fake().url(std::string(BaiduDriveFakeAPI::downloadPath) + "?fid=" + id + "&dstime=1&access_token=tok"));
    EXPECT_FALSE(result.error);
    auto asked = fake().requests(BaiduDriveFakeAPI::multimediaPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].queryItem("method"), "filemetas");
    EXPECT_EQ(asked[0].queryItem("fsids"), "[" + id + "]");
}

TEST_F(AccessURL, ListedLinksAndFailedRowConditionsMakeNoRequest) {
    struct Case {
        std::string label;
        std::shared_ptr<FileProviderBasic> provider;
        std::shared_ptr<FileObject> file;
        std::optional<std::string> expected;
        std::optional<std::string> logLine;
    };
    auto listed = [](auto file, const char* link) {
        file->setDownloadURL(std::string(link));
        return file;
    };
    auto plain = std::make_shared<FileObject>(std::nullopt, "a.mkv", "/a.mkv");
    plain->setDownloadURL(std::string("https://cdn.example/plain.mkv"));
    auto plainWithId = std::make_shared<FileObject>(std::nullopt, "a.mkv", "/a.mkv");
    plainWithId->setResourceIdentifier("fs-1");
    std::vector<Case> cases{
        {"OneDrive link", drive<OneDriveFileProvider>("/od/"),
         listed(driveFile<OneDriveFileObject>("i", "a.mkv"), "https://cdn.example/od.mkv"),
         "https://cdn.example/od.mkv", std::nullopt},
        {"OneDrive other class", drive<OneDriveFileProvider>("/od/"), plain, std::nullopt,
         "Failed to get download url of one drive file"},
        {"OneDrive no link", drive<OneDriveFileProvider>("/od/"), driveFile<OneDriveFileObject>("i", "a.mkv"),
         std::nullopt, "Failed to get download url of one drive file"},
        {"Google link", drive<GoogleDriveFileProvider>("/gd/"),
         listed(driveFile<GoogleDriveFileObject>("i", "a.mkv"), "https://cdn.example/gd.mkv"),
         "https://cdn.example/gd.mkv", std::nullopt},
        {"Google other class", drive<GoogleDriveFileProvider>("/gd/"), plain, std::nullopt, std::nullopt},
        {"Premiumize link", drive<PremiumizeFileProvider>("/pm/"),
         listed(driveFile<PremiumizeFileObject>("i", "a.mkv"), "https://cdn.example/pm.mkv"),
         "https://cdn.example/pm.mkv", std::nullopt},
        {"Aliyun listed link", aliyunDrive(),
         aliyunFile("listed-ali", "a.mkv", std::nullopt, {{"url", "https://cdn.example/ali.mkv"}}),
         "https://cdn.example/ali.mkv", std::nullopt},
        {"115 without pick code", drive<Drive115FileProvider>("/115"),
         driveFile<Drive115FileObject>("i", "a.mkv"), std::nullopt, std::nullopt},
        {"Baidu other class", baiduDrive(), plainWithId, std::nullopt, std::nullopt},
        {"139 other class", drive<Yun139FileProvider>("/139"), plain, std::nullopt, std::nullopt},
        {"another provider class", FTPFileProvider::make(*URL::string("ftp://127.0.0.1:1/")), plain,
         std::nullopt, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.provider);
        fake().clearLog();
        auto before = logLines().size();
        auto result = accessURL(c.file, c.provider);
        EXPECT_EQ(result.url ? std::optional(result.url->absoluteString()) : std::nullopt, c.expected);
        EXPECT_FALSE(result.error);
        EXPECT_TRUE(fake().requests().empty())
            << "no request when the listing carries the link or the row fails";
        auto lines = logLines();
        std::vector<std::string> added(lines.begin() + before, lines.end());
        EXPECT_EQ(added, c.logLine ? std::vector<std::string>{*c.logLine} : std::vector<std::string>{});
    }
}

TEST_F(AccessURL, DriveFailuresAreLoggedAndOnlyTheNonAliyunOnesReturned) {
    fake().route("POST", "/115/open/ufile/downurl",
                 DriveFake::Response::json(R"({"state":false,"code":50003,"message":"no such file"})"));
    auto file = driveFile<Drive115FileObject>("i", "a.mkv");
    file->setPickCode115("pc");
    auto failed = accessURL(file, drive<Drive115FileProvider>("/115"));
    EXPECT_FALSE(failed.url);
    EXPECT_TRUE(failed.error);
    EXPECT_TRUE(loggedStarting("Failed to get public link of drive115 file "));

    // The drive has no link for this file: it refuses with 404.
    auto aliyun = accessURL(aliyunFile("unlinked-ali", "a.mkv"), aliyunDrive());
    ASSERT_EQ(fake().requests(AliyunDriveFakeAPI::downloadUrlPath).size(), 1u);
    EXPECT_FALSE(aliyun.url);
    EXPECT_FALSE(aliyun.error) << "Aliyun failures are logged, not returned";
    EXPECT_TRUE(loggedStarting("Failed to get public link of aliyun drive file "));
}

TEST_F(AccessURL, ADriveThatNeverAnswersEndsTheWaitAtTenSecondsOnTheSharedClock) {
    ScopedManualClock clock(1000);
    fake().route("POST", "/open/file/getFileDownloadUrl.action", DriveFake::Response::stalled());
    auto pending =
        accessURLAsync(driveFile<Drive189FileObject>("42", "a.mkv"), drive<Drive189FileProvider>("/189"));
    ASSERT_TRUE(fake().waitForRequests("/open/file/getFileDownloadUrl.action", 1, std::chrono::seconds(30)));
    clock->advance(9.5);
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "still waiting before the bound";
    ASSERT_TRUE(stepClockUntil(clock, 0.6, [&] {
        return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    auto result = pending.get();
    EXPECT_FALSE(result.url);
    EXPECT_FALSE(result.error);
    auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Get public link of drive 189 file timeout"), 1);
    // The late answer lands in the holders the finished call left behind.
    fake().releaseStalled();
}

TEST_F(AccessURL, LocalAndICloudFilesGetFileURLs) {
    auto local = LocalFileProvider::makeForDocuments();
    ASSERT_TRUE(local);
    auto file = std::make_shared<FileObject>(std::nullopt, "a b.mkv", "/Movies/a b.mkv");
    auto result = accessURL(file, local);
    ASSERT_TRUE(result.url);
    EXPECT_TRUE(result.url->isFileURL());
    EXPECT_EQ(result.url->path(), FileManager::defaultManager().documentsDirectory() + "/Movies/a b.mkv");

    auto cloud = CloudFileProvider::make();
    ASSERT_TRUE(cloud.ok());
    auto inCloud = accessURL(file, *cloud);
    ASSERT_TRUE(inCloud.url);
    EXPECT_TRUE(inCloud.url->isFileURL());
    EXPECT_TRUE(inCloud.url->path().ends_with("/Movies/a b.mkv"));
    EXPECT_TRUE(fake().requests().empty());
}

TEST_F(AccessURL, AnSMBFileGetsItsSmbURLAndThePasswordNeverReachesTheLog) {
    auto provider = smbProvider();
    auto folder = SmbPeer::makeFolder();
    writeFile(folder.local + "/clip one.mkv", "bytes");
    auto file = itemOf(provider, folder.path + "/clip one.mkv");
    ASSERT_TRUE(file);
    auto result = accessURL(file, provider);
    ASSERT_TRUE(result.url);
    auto text = result.url->absoluteString();
    EXPECT_TRUE(text.starts_with("smb://" + SmbPeer::user() + ":")) << "the account rides in the URL";
    EXPECT_TRUE(text.ends_with("/media" + folder.path + "/clip%20one.mkv")) << text;
    EXPECT_NE(text.find("@127.0.0.1:" + std::to_string(SmbPeer::port()) + "/"), std::string::npos) << text;
    EXPECT_EQ(logFileText().find(SmbPeer::password()), std::string::npos);
}

TEST_F(AccessURL, AWebDAVFileGetsTheAddressItsServerStreamsFrom) {
    Peers::requireNginx();
    std::string dir = Peers::publishDirectory();
    writeFile(dir + "/dav/movie.mp4", std::string(64, 'x'));
    std::string base = Peers::nginxAuthURL() + dir.substr(Peers::nginxRoot().size()) + "/dav/";
    auto provider =
        WebDAVFileProvider::make(*URL::string(base), URLCredential(Peers::davUser(), Peers::davPassword()));
    ASSERT_TRUE(provider);
    auto result = accessURL(std::make_shared<FileObject>(std::nullopt, "movie.mp4", "/movie.mp4"), provider);
    ASSERT_TRUE(result.url);
    EXPECT_EQ(result.url->absoluteString(), base + "movie.mp4");
    EXPECT_FALSE(result.error);
}
