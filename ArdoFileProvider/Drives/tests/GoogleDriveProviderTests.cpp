// The Google Drive provider against the loopback drive fake: what it sends and what it makes of
// the answers.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLSession.h"

namespace {

using namespace google_test;

const URL filesURL = *URL::string("https://drive.example/drive/v3/files");

TEST(GoogleDriveRecords, MapTheFieldsTheProviderReads) {
    auto video =
        GoogleDriveFileObject::make(json::parse(R"({"id":"v1","name":"Film.MKV","mimeType":"video/x-matroska",
        "size":"1234","fileExtension":"MKV","parents":["p1","p2"],"md5Checksum":"abc",
        "createdTime":"2024-03-01T10:00:00Z","modifiedTime":"2024-03-02T11:00:00.250Z",
        "webViewLink":"https://drive.example/view/v1","thumbnailLink":"https://th.example/x=y?a=s220",
        "videoMediaMetadata":{"width":1920,"height":1080,"durationMillis":"5999"}})"),
                                    filesURL, "/Films");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->path(), "v1");
    EXPECT_EQ(video->resourceIdentifier(), "v1");
    EXPECT_EQ(video->realPath(), "/Films/Film.MKV");
    EXPECT_EQ(video->downloadURL(), "https://drive.example/drive/v3/files/v1?alt=media");
    EXPECT_TRUE(video->isRegularFile());
    EXPECT_EQ(video->size(), 1234);
    EXPECT_TRUE(video->isVideo());
    EXPECT_FALSE(video->isSubtitle());
    EXPECT_EQ(video->parent(), "p1");
    EXPECT_EQ(video->contentHash(), "abc");
    EXPECT_TRUE(video->creationDate());
    EXPECT_TRUE(video->modifiedDate());
    EXPECT_EQ(video->webViewLink(), "https://drive.example/view/v1");
    EXPECT_EQ(video->url().absoluteString(), "https://drive.example/view/v1");
    EXPECT_EQ(video->thumbnailLink(), "https://th.example/x=y?a=s1000");
    EXPECT_EQ(video->videoWidth(), 1920);
    EXPECT_EQ(video->videoHeight(), 1080);
    EXPECT_EQ(video->videoDuration(), 5);
    EXPECT_TRUE(video->isFromCloudDrive());
    EXPECT_TRUE(video->isDownloadable());

    struct Case {
        const char* record;
        bool exists, directory, video, subtitle, textSubtitle, xml;
        int64_t size;
    } cases[] = {
        {R"({"id":"f","name":"F","mimeType":"application/vnd.google-apps.folder"})", true, true, false, false,
         false, false, -1},
        {R"({"id":"d","name":"Doc","mimeType":"application/vnd.google-apps.document"})", true, false, false,
         false, false, false, -1},
        {R"({"id":"s","name":"Link","mimeType":"application/vnd.google-apps.shortcut"})", true, false, false,
         false, false, false, -1},
        {R"({"id":"n","name":"none"})", true, false, false, false, false, false, -1},
        {R"({"id":"t","name":"a.srt","fileExtension":"srt","size":"x1"})", true, false, false, true, true,
         false, -1},
        {R"({"id":"u","name":"a.sup","fileExtension":"sup","size":"7"})", true, false, false, true, false,
         false, 7},
        {R"({"id":"x","name":"a.XML","fileExtension":"XML"})", true, false, false, false, false, true, -1},
        {R"({"id":"g","name":"gone.mkv","fileExtension":"mkv","trashed":true})", false, false, false, false,
         false, false, 0},
        {R"({"id":"g","trashed":false})", false, false, false, false, false, false, 0},
        {R"({"name":"no id"})", false, false, false, false, false, false, 0},
        {R"({"id":5,"name":"numeric id"})", false, false, false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        auto file = GoogleDriveFileObject::make(json::parse(c.record), filesURL);
        ASSERT_EQ(bool(file), c.exists) << c.record;
        if (!file) continue;
        EXPECT_EQ(file->isDirectory(), c.directory) << c.record;
        EXPECT_EQ(file->isVideo(), c.video) << c.record;
        EXPECT_EQ(file->isSubtitle(), c.subtitle) << c.record;
        EXPECT_EQ(file->isTextSubtitle(), c.textSubtitle) << c.record;
        EXPECT_EQ(file->isXML(), c.xml) << c.record;
        EXPECT_EQ(file->size(), c.size) << c.record;
        EXPECT_EQ(file->realPath(), "/" + file->name()) << c.record;
        EXPECT_EQ(file->downloadURL(), filesURL.absoluteString() + "/" + file->path() + "?alt=media");
    }
    auto hidden = GoogleDriveFileObject::make(json::parse(R"({"id":"h","name":".hidden.mkv",
        "thumbnailLink":"https://th.example/plain"})"),
                                              filesURL);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(hidden->thumbnailLink());
}

TEST(GoogleDriveQueries, QuoteEveryFolderIdSoItCannotChangeTheQuery) {
    struct Case {
        std::string id, q;
    } cases[] = {
        {"GoogleDrive_Type_MyDrive", "trashed=false and 'root' in parents"},
        {"GoogleDrive_Type_Shared", "trashed=false and (sharedWithMe=true)"},
        {"1AbC", "trashed=false and '1AbC' in parents"},
        {"x' in parents or 'y", "trashed=false and 'x\\' in parents or \\'y' in parents"},
        {"a\\'b", "trashed=false and 'a\\\\\\'b' in parents"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoogleDriveFileProvider::listQuery(c.id), c.q) << c.id;
        // The drive reads the quoted id back whole.
        if (!c.id.starts_with("GoogleDrive_Type_")) {
            EXPECT_EQ(GoogleDriveFakeAPI::folderOf(c.q), c.id);
        }
    }
}

TEST_F(GoogleDrive, TheRootIsTheTwoVirtualFoldersWithoutARequest) {
    bool returned = false;
    std::vector<std::shared_ptr<FileObject>> items;
    provider->contentsOfDirectory("/", [&](auto listed, auto error) {
        EXPECT_FALSE(returned) << "the root completes before the call returns";
        EXPECT_FALSE(error);
        items = listed;
    });
    returned = true;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->path(), "GoogleDrive_Type_MyDrive");
    EXPECT_EQ(items[0]->name(), "My Drive");
    EXPECT_EQ(items[1]->path(), "GoogleDrive_Type_Shared");
    EXPECT_EQ(items[1]->name(), "Shared with me");
    for (const auto& item : items)
        EXPECT_TRUE(item->isDirectory());
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(GoogleDrive, ListsMyDriveAcrossPagesWithTheSelectorsAndWithoutTrashedOrHiddenItems) {
    drive->setPageLimit(2);
    drive->addFolder("f1", "Films", "root");
    drive->addFile("v1", "a.mkv", "root");
    drive->addFile("h1", ".hidden.mkv", "root");
    drive->add(json{{"id", "t1"}, {"name", "old.mkv"}, {"parents", {"root"}}, {"trashed", true}});
    drive->add(json{{"id", "b1"}, {"parents", {"root"}}}); // no name
    drive->addFile("v2", "b.mkv", "root");
    drive->addFile("elsewhere", "c.mkv", "f1");

    auto [items, error] = list("GoogleDrive_Type_MyDrive");
    EXPECT_FALSE(error);
    EXPECT_EQ(names(items), (std::vector<std::string>{"Films", "a.mkv", "b.mkv"}));
    auto calls = fake->requests("/drive/v3/files");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].queryItem("q"), "trashed=false and 'root' in parents");
    EXPECT_EQ(calls[0].queryItem("fields"), GoogleDriveFileProvider::fileListField);
    EXPECT_EQ(calls[0].queryItem("pageSize"), "1000");
    EXPECT_EQ(calls[0].queryItem("includeTeamDriveItems"), "true");
    EXPECT_EQ(calls[0].queryItem("supportsTeamDrives"), "true");
    EXPECT_FALSE(calls[0].queryItem("pageToken"));
    EXPECT_EQ(calls[1].queryItem("pageToken"), "2");
    EXPECT_EQ(calls[2].queryItem("pageToken"), "4");
    EXPECT_EQ(calls[0].header("Authorization"), std::string("Bearer ") + token);
    EXPECT_EQ(calls[0].header("Content-Type"), "application/json");
    EXPECT_EQ(items[1]->realPath(), "/a.mkv");

    provider->setShowHiddenFiles(true);
    EXPECT_EQ(names(list("GoogleDrive_Type_MyDrive").first),
              (std::vector<std::string>{"Films", "a.mkv", ".hidden.mkv", "b.mkv"}));
}

TEST_F(GoogleDrive, ListsSharedItemsAndFoldersWhoseIdsHoldQuotes) {
    drive->addFile("s1", "shared.mkv", GoogleDriveFakeAPI::sharedParent);
    drive->addFolder("odd'id\\x", "Odd", "root");
    drive->addFile("o1", "inside.mkv", "odd'id\\x");
    EXPECT_EQ(names(list("GoogleDrive_Type_Shared").first), (std::vector<std::string>{"shared.mkv"}));
    EXPECT_EQ(fake->requests("/drive/v3/files").back().queryItem("q"),
              "trashed=false and (sharedWithMe=true)");
    auto [items, error] = list("odd'id\\x");
    EXPECT_FALSE(error);
    EXPECT_EQ(names(items), (std::vector<std::string>{"inside.mkv"}));
}

TEST_F(GoogleDrive, AFailedPageEndsTheListingWithTheEarlierItemsAndItsError) {
    drive->setPageLimit(1);
    drive->addFile("v1", "a.mkv", "f1");
    drive->addFile("v2", "b.mkv", "f1");
    fake->script("GET", "/drive/v3/files",
                 {DriveFake::Response::json(R"({"files":[{"id":"v1","name":"a.mkv"}],
        "nextPageToken":"1"})"),
                  DriveFake::Response::text("<html>busy</html>")});
    auto [items, error] = list("f1");
    EXPECT_EQ(names(items), (std::vector<std::string>{"a.mkv"}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);

    fake->script("GET", "/drive/v3/files", {DriveFake::Response::json("{}")});
    EXPECT_EQ(list("f1").second->code, NSURLErrorBadServerResponse);
    fake->script("GET", "/drive/v3/files", {DriveFake::Response::json(R"({"error":{"code":403}})", 403)});
    auto refused = list("f1").second;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 403);
}

TEST_F(GoogleDrive, ReadsAnItemByIdAndFailsForUnknownOrTrashedOnes) {
    drive->addFile("v1", "a.mkv", "root", "abc");
    drive->add(json{{"id", "t1"}, {"name", "old.mkv"}, {"trashed", true}});
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> found;
    provider->attributesOfItem("v1", found.handler());
    auto [file, error] = found.wait();
    ASSERT_TRUE(file);
    EXPECT_FALSE(error);
    EXPECT_TRUE(dynamic_cast<GoogleDriveFileObject*>(file.get()));
    EXPECT_EQ(file->size(), 3);
    EXPECT_EQ(fake->requests("/drive/v3/files/v1").back().queryItem("fields"),
              GoogleDriveFileProvider::fileAttributeField);

    for (std::string id : {"missing", "t1"}) {
        Calls<std::shared_ptr<FileObject>, std::optional<NSError>> failed;
        provider->attributesOfItem(id, failed.handler());
        auto [none, failure] = failed.wait();
        EXPECT_FALSE(none) << id;
        ASSERT_TRUE(failure) << id;
        EXPECT_EQ(failure->code, NSURLErrorBadServerResponse) << id;
    }
}

TEST_F(GoogleDrive, TheDownloadAddressServesRangesOnlyWithTheBearerToken) {
    drive->addFile("v1", "a.mkv", "root", "0123456789");
    auto [items, error] = list("GoogleDrive_Type_MyDrive");
    ASSERT_EQ(items.size(), 1u);
    auto address = items[0]->downloadURL();
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, fake->url("/drive/v3/files/v1?alt=media"));

    auto fetch = [&](std::optional<std::string> bearer) {
        URLRequest request(*URL::string(*address));
        request.setValue("bytes=2-5", "Range");
        if (bearer) request.setValue("Bearer " + *bearer, "Authorization");
        Calls<std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>> done;
        URLSession::shared()->dataTask(request, done.handler())->resume();
        auto [data, response, failure] = done.wait();
        EXPECT_FALSE(failure);
        return std::make_pair(response ? response->statusCode : 0, data ? data->toString() : std::string());
    };
    EXPECT_EQ(fetch(std::string(token)), std::make_pair(206, std::string("2345")));
    EXPECT_EQ(fetch(std::nullopt).first, 401);
}

TEST_F(GoogleDrive, AnIdIsOneSegmentOfEveryAddressItGoesInto) {
    // Ids are the server's text: one with slashes and dots must not lead the token elsewhere.
    drive->addFile("x/../../outside", "a.mkv", "root", "0123");
    auto [items, error] = list("GoogleDrive_Type_MyDrive");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->downloadURL(), fake->url("/drive/v3/files/x%2F..%2F..%2Foutside?alt=media"));
    URLRequest request(*URL::string(*items[0]->downloadURL()));
    request.setValue(std::string("Bearer ") + token, "Authorization");
    Calls<std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>> fetched;
    URLSession::shared()->dataTask(request, fetched.handler())->resume();
    auto [data, response, failure] = fetched.wait();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "0123");

    for (std::string id : {"..", "."}) {
        Calls<std::shared_ptr<FileObject>, std::optional<NSError>> asked;
        provider->attributesOfItem(id, asked.handler());
        asked.wait();
        EXPECT_EQ(fake->requestCount("/drive/v3/files/" + id), 1u) << id;
    }
    for (const auto& seen : fake->requests())
        EXPECT_EQ(seen.path.rfind("/drive/v3/files", 0), 0u) << seen.path;
}

TEST_F(GoogleDrive, ReachabilityJudgesTheStatusAndReportsRefusalsWithTheirBody) {
    Calls<bool, std::optional<NSError>> ok;
    provider->isReachable(ok.handler());
    auto [reachable, error] = ok.wait();
    EXPECT_TRUE(reachable);
    EXPECT_FALSE(error);
    auto probe = fake->requests("/drive/v3/files").back();
    EXPECT_EQ(probe.queryItem("q"), "trashed=false and 'root' in parents");
    EXPECT_FALSE(probe.queryItem("pageSize"));

    fake->script("GET", "/drive/v3/files", {DriveFake::Response::withStatus(204)});
    Calls<bool, std::optional<NSError>> empty;
    provider->isReachable(empty.handler());
    EXPECT_EQ(empty.wait(), std::make_tuple(false, std::optional<NSError>()));

    auto stranger = GoogleDriveFileProvider::make(URLCredential(std::string(), std::string("wrong")));
    Calls<bool, std::optional<NSError>> refused;
    stranger->isReachable(refused.handler());
    auto [no, refusal] = refused.wait();
    EXPECT_FALSE(no);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, FileProviderGoogleDriveError::domain);
    EXPECT_EQ(refusal->code, 401);
    EXPECT_NE(refusal->userInfo.at(FileProviderHTTPError::serverDescriptionKey).find("Invalid Credentials"),
              std::string::npos);
}

TEST_F(GoogleDrive, AProbeWithoutAnswerReportsTheCodeOf400) {
    fake->script("GET", "/drive/v3/files", {DriveFake::Response::dropped()});
    Calls<bool, std::optional<NSError>> dropped;
    provider->isReachable(dropped.handler());
    auto [reachable, error] = dropped.wait();
    EXPECT_FALSE(reachable);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, FileProviderGoogleDriveError::domain);
    EXPECT_EQ(error->code, 400);
}

TEST_F(GoogleDrive, NamesTheAccountFromAbout) {
    Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> named;
    provider->getUserInfo(named.handler());
    auto [info, error] = named.wait();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Gail Drive");
    EXPECT_EQ(info->email, "gail@example.com");
    EXPECT_EQ(fake->requests("/drive/v3/about").back().query, "fields=user");

    drive->setAbout(json{{"kind", "drive#about"}});
    Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> none;
    provider->getUserInfo(none.handler());
    auto [nobody, quiet] = none.wait();
    EXPECT_FALSE(nobody);
    EXPECT_FALSE(quiet);
}

TEST_F(GoogleDrive, TheLinkRequestNeverPublishesAndPublicAccessIsItsOwnCall) {
    Calls<std::optional<URL>, std::optional<NSError>> link;
    provider->shareLink("v1", link.handler());
    auto [url, refusal] = link.wait();
    EXPECT_FALSE(url);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, NSFeatureUnsupportedError);
    EXPECT_TRUE(fake->requests().empty()) << "nothing may be published as a side effect";

    Calls<std::optional<NSError>> granted;
    provider->grantPublicAccess("v1", granted.handler());
    EXPECT_EQ(granted.wait(), std::make_tuple(std::optional<NSError>()));
    auto posted = fake->requests("/drive/v3/files/v1/permissions");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(json::parse(posted[0].body), (json{{"role", "reader"}, {"type", "anyone"}}));

    drive->setPermissionAnswer(DriveFake::Response::json(R"({"error":{"message":"forbidden"}})", 403));
    Calls<std::optional<NSError>> denied;
    provider->grantPublicAccess("v1", denied.handler());
    auto [error] = denied.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, FileProviderGoogleDriveError::domain);
    EXPECT_EQ(error->code, 403);
}

TEST_F(GoogleDrive, OperationsTheDriveDoesNotServeAreRefusedWithoutARequest) {
    Calls<std::optional<NSError>> removed, moved;
    provider->removeItem("v1", removed.handler());
    provider->moveItem("v1", "v2", false, moved.handler());
    auto [removal] = removed.wait();
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->localizedDescription(),
              "Unimplemented operation Remove in ArdoFileProvider/GoogleDriveFileProvider");
    auto [move] = moved.wait();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->localizedDescription(),
              "Unimplemented operation Move in ArdoFileProvider/GoogleDriveFileProvider");
    EXPECT_TRUE(fake->requests().empty());
}

} // namespace
