// The OneDrive provider's reading side against the loopback Graph fake: addresses, listing,
// items, quota, reachability and the account.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/tests/OneDriveFixture.h"
#include "ArdoFileProvider/Web/SessionDelegate.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/TricklingServer.h"

namespace {

using namespace onedrive_test;

// Ends in a slash, so the relative addresses in the table below can simply be appended to it.
const URL base = *URL::string("https://graph.example/v1.0/");
// Written in lower case here, while uuidString() and the addresses below carry it in upper case.
const UUID driveId = *UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

// A path stands between "root:" and a closing colon when a modifier follows, as in
// root:/Movies:/children; without a modifier the closing colon goes too. The root itself has no
// colons, whether it is given as "/" or as an empty path. An "id:" path goes to items/ instead,
// and a trailing slash is dropped.
TEST(OneDriveAddresses, NameItemsByPathOrIdUnderTheRoute) {
    struct Case {
        OneDriveRoute route;
        std::string path;
        // Without a value the address names the item itself rather than something below it.
        std::optional<std::string> modifier;
        std::string url;
    } cases[] = {
        {OneDriveRoute::me(), "/", "children", "me/drive/root/children"},
        {OneDriveRoute::me(), "", "children", "me/drive/root/children"},
        {OneDriveRoute::me(), "/Movies/", "children", "me/drive/root:/Movies:/children"},
        {OneDriveRoute::me(), "/Movies/a b.mkv", "content", "me/drive/root:/Movies/a%20b.mkv:/content"},
        {OneDriveRoute::me(), "id:01ABC", "children", "me/drive/items/01ABC/children"},
        {OneDriveRoute::me(), "/Movies/a.mkv", std::nullopt, "me/drive/root:/Movies/a.mkv"},
        {OneDriveRoute::me(), "/", std::nullopt, "me/drive/root"},
        {OneDriveRoute::me(), "/What?#1.mkv", std::nullopt, "me/drive/root:/What%3F%231.mkv"},
        {OneDriveRoute::drive(driveId), "/a.mkv", "content",
         "drives/E621E1F8-C36C-495A-93FC-0C247A3E6E5F/root:/a.mkv:/content"},
        {OneDriveRoute{OneDriveRoute::Kind::group, driveId}, "/", std::nullopt,
         "groups/E621E1F8-C36C-495A-93FC-0C247A3E6E5F/drive/root"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oneDriveItemURL(base, c.route, c.path, c.modifier).absoluteString(),
                  base.absoluteString() + c.url)
            << c.path;
}

// The stored form is the kind, a semicolon and the UUID, with nothing after the semicolon for
// "me". Parsing must give back an equal route, since saved providers depend on it.
TEST(OneDriveAddresses, RoutesKeepTheirStoredForm) {
    EXPECT_EQ(OneDriveRoute::parse("me;"), OneDriveRoute::me());
    auto drive = OneDriveRoute::parse("drive;" + driveId.uuidString());
    ASSERT_TRUE(drive);
    EXPECT_EQ(*drive, OneDriveRoute::drive(driveId));
    EXPECT_EQ(drive->rawValue(), "drive;E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(OneDriveRoute::parse("site;" + driveId.uuidString())->apiPath(),
              "sites/E621E1F8-C36C-495A-93FC-0C247A3E6E5F/drive");
    // In turn: a kind without its id, an id that is no UUID, a kind that does not exist with a
    // good id, and empty text. Each must give no route rather than fall back to "me".
    for (const std::string& bad :
         std::vector<std::string>{"drive;", "drive;not-a-uuid", "team;" + driveId.uuidString(), ""})
        EXPECT_FALSE(OneDriveRoute::parse(bad)) << bad;
}

// Builds three objects from raw records: a video with every fact filled in, a folder, and an item
// without a parent. Between them they show which fields have a default, which stay empty, and
// which are needed for an object to exist at all.
TEST(OneDriveRecords, MapPathsHashesAndVideoFacts) {
    auto video =
        OneDriveFileObject::make(base, OneDriveRoute::me(), json::parse(R"({"id":"01V","name":"a.mkv",
        "size":1234,"eTag":"\"{01V},2\"","parentReference":{"path":"/drive/root:/My%20Movies"},
        "createdDateTime":"2024-03-01T10:00:00Z","lastModifiedDateTime":"2024-03-02T11:00:00Z",
        "file":{"mimeType":"video/x-matroska","hashes":{"quickXorHash":"qx"}},
        "video":{"width":1920,"height":1080,"duration":1999,"bitrate":8000,"frameRate":23.976,
        "fourCC":"H264","audioFormat":"AAC","audioSamplesPerSecond":48000,"audioChannels":"2"},
        "@microsoft.graph.downloadUrl":"https://dl.example/a"})"));
    ASSERT_TRUE(video);
    // The path is what follows "root:" in the parent's path, percent-decoded, with the name
    // appended: /My%20Movies and a.mkv give /My Movies/a.mkv.
    EXPECT_EQ(video->path(), "/My Movies/a.mkv");
    // The address is encoded again from the decoded path. Using the parent's text undecoded would
    // encode the percent sign too and give My%2520Movies.
    EXPECT_EQ(video->url().absoluteString(), base.absoluteString() + "me/drive/root:/My%20Movies/a.mkv");
    EXPECT_EQ(video->resourceIdentifier(), "01V");
    EXPECT_EQ(video->size(), 1234);
    EXPECT_EQ(video->entryTag(), "\"{01V},2\"");
    EXPECT_EQ(video->mimeType(), "video/x-matroska");
    EXPECT_EQ(video->fileHash(), "qx");
    // A quickXorHash serves as the file hash but not as the content hash. The item with a SHA-1
    // further down fills both.
    EXPECT_FALSE(video->contentHash());
    EXPECT_EQ(video->downloadURL(), "https://dl.example/a");
    EXPECT_TRUE(video->isDownloadable());
    // The record counts milliseconds and the object whole seconds, with the rest cut off rather
    // than rounded: 1999 gives 1, not 2.
    EXPECT_EQ(video->videoDuration(), 1);
    EXPECT_EQ(video->videoWidth(), 1920);
    EXPECT_EQ(video->videoBitrate(), 8000);
    EXPECT_DOUBLE_EQ(video->videoFramerate().value_or(0), 23.976);
    EXPECT_EQ(video->videoCodec(), "H264");
    EXPECT_EQ(video->audioCodec(), "AAC");
    EXPECT_EQ(video->audioSampleRate(), 48000);
    EXPECT_FALSE(video->audioChannels()) << "a count given as text is no count";
    EXPECT_TRUE(video->modifiedDate());

    auto folder =
        OneDriveFileObject::make(base, OneDriveRoute::me(), json::parse(R"({"id":"01F","name":"Movies",
        "folder":{"childCount":3},"parentReference":{"path":"/drive/root:"}})"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), "/Movies");
    EXPECT_TRUE(folder->isDirectory());
    EXPECT_EQ(folder->childrenCount(), 3);
    // A folder's record has no "file" part to take a type from, so the general binary type is
    // filled in.
    EXPECT_EQ(folder->mimeType(), "application/octet-stream");
    EXPECT_FALSE(folder->downloadURL());
    EXPECT_FALSE(folder->isDownloadable());
    // The folder's record names no size, and -1 marks that, which keeps it apart from an empty
    // file's 0.
    EXPECT_EQ(folder->size(), -1);

    // With no parentReference there is no path to build, so the item is named "id:" plus its id, a
    // form the address functions take in place of a path.
    auto loose = OneDriveFileObject::make(
        base, OneDriveRoute::me(),
        json::parse(R"({"id":"01L","name":".x","file":{"hashes":{"sha1Hash":"s1"}}})"));
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->path(), "id:01L");
    EXPECT_TRUE(loose->isHidden());
    EXPECT_EQ(loose->fileHash(), "s1");
    EXPECT_EQ(loose->contentHash(), "s1");
    // A record needs a name, and its id must be text: the first has no name, the second has the
    // number 7 as its id. Both give no object.
    EXPECT_FALSE(OneDriveFileObject::make(base, OneDriveRoute::me(), json::parse(R"({"id":"01N"})")));
    EXPECT_FALSE(OneDriveFileObject::make(base, OneDriveRoute::me(), json::parse(R"({"name":"n","id":7})")));
}

// A listing that comes a byte at a time, fast enough that the idle timer never fires, ends at
// the session's answer deadline (its factor of the request timeout shortened here) with the
// timeout that names it, and lists nothing.
TEST_F(OneDrive, AListingThatTricklesEndsAtTheAnswerDeadline) {
    using namespace std::chrono_literals;
    // The first chunk is 0xa, that is 10, bytes long and opens the "value" array; each further
    // piece is a chunk of one space. The JSON so far stays well formed but never closes, so the
    // listing cannot end by itself.
    TricklingServer graph("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "a\r\n{\"value\":[\r\n",
                          "1\r\n \r\n", 50ms);
    UserDefaults::standard()->set(("http://127.0.0.1:" + std::to_string(graph.port())).c_str(),
                                  OneDriveFileProvider::serviceRootSettingKey);
    // A provider of its own, made after the setting points at the trickling server; the fixture's
    // provider takes no part in this test.
    auto trickled = OneDriveFileProvider::make(URLCredential(std::string(), std::string(token)));
    URLSessionConfiguration configuration;
    configuration.answerTimeoutFactor = 0.05; // of the listing's 60 s: 3 s
    // The delegate gets a weak pointer, so it does not keep alive the provider whose session it
    // serves.
    auto delegate = std::make_shared<SessionDelegate>(std::weak_ptr<FileProviderOperations>(trickled));
    trickled->setSession(URLSession::make(configuration, delegate, trickled->operation_queue()));

    Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
    trickled->contentsOfDirectory("/Movies", done.handler());
    auto [items, error] = done.wait();
    EXPECT_EQ(done.count(), 1u);
    EXPECT_TRUE(items.empty());
    ASSERT_TRUE(error) << "the listing did not end with an error";
    EXPECT_EQ(error->code, NSURLErrorTimedOut);
    // The code alone would fit an idle timeout as well. This key tells which limit ran out.
    EXPECT_EQ(error->userInfo[URLErrorDeadlineKey], "answer") << error->localizedDescription();
    // At 50 ms a piece, more than ten pieces means data kept coming for about half a second or
    // longer, so the deadline ended a live answer and not a silent one.
    EXPECT_GT(graph.piecesSent(), 10u);
}

// relativePathOf() undoes url(): it drops the modifier, decodes %20 and puts "id:" back before an
// id. The root comes back as an empty path, not as "/".
TEST_F(OneDrive, AddressesComeBackFromTheirURLs) {
    auto root = *provider->baseURL();
    EXPECT_EQ(root.absoluteString(), fake->baseURL() + "/v1.0/");
    EXPECT_EQ(provider->relativePathOf(provider->url("/Movies/a b.mkv", "content")), "/Movies/a b.mkv");
    EXPECT_EQ(provider->relativePathOf(provider->url("id:01ABC", "children")), "id:01ABC");
    EXPECT_EQ(provider->relativePathOf(provider->url("/")), "");
}

TEST_F(OneDrive, ListsFoldersByPathAndIdAcrossNextLinkPages) {
    // Four children at two a page make exactly two requests.
    drive->setPageSize(2);
    drive->addFolder("/Movies");
    drive->addFile("/Movies/a.mkv", "aa");
    drive->addFile("/Movies/.hidden.mkv", "h");
    drive->addFile("/Movies/b c.mkv", "bbb");
    drive->addFile("/Movies/d.mkv", "d");
    auto [items, error] = list("/Movies/");
    EXPECT_FALSE(error);
    // The hidden file is filtered out on the provider's side: the server still sends it, and it
    // takes up a place on one of the pages.
    EXPECT_EQ(names(items), (std::vector<std::string>{"a.mkv", "b c.mkv", "d.mkv"}));
    auto calls = fake->requests();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, "/v1.0/me/drive/root:/Movies:/children");
    EXPECT_TRUE(calls[0].query.empty());
    // The second request is the server's next link, taken with its query as it stands.
    EXPECT_EQ(calls[1].query, "$skiptoken=2");
    EXPECT_EQ(calls[0].header("Authorization"), std::string("Bearer ") + token);
    EXPECT_EQ(items[1]->path(), "/Movies/b c.mkv");
    EXPECT_EQ(items[1]->downloadURL(), fake->url("/download/" + drive->idOf("/Movies/b c.mkv")));

    // The same folder now gives four items, and this time it is asked for by id. A listing by id
    // must go to items/ and return the same children as one by path.
    provider->setShowHiddenFiles(true);
    EXPECT_EQ(list("id:" + drive->idOf("/Movies")).first.size(), 4u);
    // rfind() with position 0 can match at the start alone, which makes this a test for the
    // prefix.
    EXPECT_EQ(fake->requests().back().path.rfind("/v1.0/me/drive/items/", 0), 0u);
    EXPECT_EQ(names(list("/").first), (std::vector<std::string>{"Movies"}));
}

TEST_F(OneDrive, APageLinkToAnotherHostIsNotFollowed) {
    DriveFake other;
    ASSERT_TRUE(other.ready());
    // One item a page forces a next link out of two files, and that link is then built on the
    // second fake's address.
    drive->setPageSize(1);
    drive->setNextLinkBase(other.baseURL());
    drive->addFile("/a.mkv", "a");
    drive->addFile("/b.mkv", "b");
    auto [items, error] = list("/");
    // The whole listing fails. Handing out the first page as if it were complete would hide the
    // file on the second.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
    EXPECT_TRUE(other.requests().empty()) << "the token went to a host the server named";
}

TEST_F(OneDrive, ItemsAreReadByPathAndARefusalCarriesGraphsMessage) {
    drive->addFile("/a.mkv", "abc");
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> found;
    provider->attributesOfItem("/a.mkv", found.handler());
    auto [file, error] = found.wait();
    ASSERT_TRUE(file);
    EXPECT_FALSE(error);
    // The handler gets the base type; the cast checks that a OneDrive item is behind it.
    EXPECT_TRUE(dynamic_cast<OneDriveFileObject*>(file.get()));
    EXPECT_EQ(file->size(), 3);

    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> missing;
    provider->attributesOfItem("/nothing.mkv", missing.handler());
    auto [none, refusal] = missing.wait();
    EXPECT_FALSE(none);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, FileProviderOneDriveError::domain);
    EXPECT_EQ(refusal->code, 404);
    // The server's own wording is kept next to the code, and the path below is the one the caller
    // passed in, not the request's address.
    EXPECT_EQ(refusal->userInfo.at(FileProviderHTTPError::serverDescriptionKey), "Item does not exist");
    EXPECT_EQ(refusal->userInfo.at(FileProviderHTTPError::pathKey), "/nothing.mkv");
}

TEST_F(OneDrive, AnIdIsOneSegmentOfEveryAddressItGoesInto) {
    // Ids are the server's text: one with slashes and dots must not lead the token elsewhere.
    const std::string hostile = "x/../../outside";
    // Each slash in the id becomes %2F, so the dots between them are no segments of their own.
    // Left as they are, the ".." parts would be resolved and the address would shrink to
    // me/drive/outside/children.
    EXPECT_EQ(provider->url("id:" + hostile, "children").absoluteString(),
              api("me/drive/items/x%2F..%2F..%2Foutside/children"));
    // An id made of dots alone has no slash to encode and would still count as a step up, so here
    // the dots themselves are encoded.
    EXPECT_EQ(provider->url("id:..").absoluteString(), api("me/drive/items/%2E%2E"));
    // The exclamation mark is allowed in a path segment and stays as it is.
    EXPECT_EQ(provider->url("id:01AB!12").absoluteString(), api("me/drive/items/01AB!12"));
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> asked;
    provider->attributesOfItem("id:" + hostile, asked.handler());
    // What the answer says does not matter here; the wait makes sure the request is in the log
    // before it is counted.
    asked.wait();
    list("id:" + hostile);
    Calls<std::optional<std::string>> thumbnail;
    // Takes the bare id, without the "id:" that paths need.
    provider->fetchThumbnailURL(hostile, thumbnail.handler());
    thumbnail.wait();
    // The fake's log holds decoded paths, so the id shows up with its slashes again. A count of 1
    // means it arrived as one piece below items/.
    EXPECT_EQ(fake->requestCount("/v1.0/me/drive/items/" + hostile), 1u);
    EXPECT_EQ(fake->requestCount("/v1.0/me/drive/items/" + hostile + "/children"), 1u);
    EXPECT_EQ(fake->requestCount("/v1.0/me/drive/items/" + hostile + "/thumbnails"), 1u);
    for (const auto& seen : fake->requests())
        EXPECT_EQ(seen.path.rfind("/v1.0/me/drive/items/", 0), 0u) << seen.path;
}

// A JSON body gives its error message, or nothing when it has none. A body that is not JSON is
// passed on as its plain text, and no body gives no description.
TEST(OneDriveErrors, DescribeTheServersTextByTheBodysForm) {
    auto described = [](std::optional<Data> body) {
        return FileProviderOneDriveError::make(FileProviderHTTPErrorCode::notFound, "/p", body)
            .serverDescription;
    };
    EXPECT_EQ(described(Data(std::string_view(R"({"error":{"message":"gone"}})"))), "gone");
    EXPECT_EQ(described(Data(std::string_view(R"({"other":1})"))), std::nullopt);
    EXPECT_EQ(described(Data(std::string_view("plain text"))), "plain text");
    EXPECT_EQ(described(std::nullopt), std::nullopt);
}

TEST_F(OneDrive, TheQuotaIsAVolumeOnlyFromA200) {
    Calls<std::shared_ptr<VolumeObject>> ok;
    provider->storageProperties(ok.handler());
    auto [volume] = ok.wait();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->totalCapacity(), 5368709120LL);
    EXPECT_EQ(volume->availableCapacity(), 1073741824LL);
    EXPECT_EQ(volume->name(), "OneDrive");

    // The drive record now has no quota. The request still succeeded, so there is a volume, with
    // -1 for the unknown total and 0 as available.
    drive->setDrive(json{{"id", "x"}});
    Calls<std::shared_ptr<VolumeObject>> bare;
    provider->storageProperties(bare.handler());
    auto [noQuota] = bare.wait();
    ASSERT_TRUE(noQuota);
    EXPECT_EQ(noQuota->totalCapacity(), -1);
    EXPECT_EQ(noQuota->availableCapacity(), 0);

    // This provider talks to the same fake with a token the fake does not know. The answer is an
    // error in JSON, which must not be read as a volume that merely lacks a quota.
    auto stranger = OneDriveFileProvider::make(URLCredential(std::string(), std::string("expired")));
    Calls<std::shared_ptr<VolumeObject>> refused;
    stranger->storageProperties(refused.handler());
    EXPECT_FALSE(std::get<0>(refused.wait())) << "an error body is no volume";
}

// Just the fake's normal answer counts as reachable. A 204 is a success in HTTP but still gives
// false, with no error. A 401 keeps its status as the code, and a dropped connection is reported
// as 400 in the provider's own error domain.
TEST_F(OneDrive, ReachabilityJudgesTheStatus) {
    struct Case {
        std::optional<DriveFake::Response> answer;
        bool reachable;
        std::optional<long> code;
    } cases[] = {
        {std::nullopt, true, std::nullopt},
        {DriveFake::Response::withStatus(204), false, std::nullopt},
        {DriveFake::Response::json(R"({"error":{"message":"expired"}})", 401), false, 401},
        {DriveFake::Response::dropped(), false, 400},
    };
    for (const auto& c : cases) {
        // The first case scripts nothing and so gets the fake's own answer.
        if (c.answer) fake->script("GET", "/v1.0/me/drive", {*c.answer});
        Calls<bool, std::optional<NSError>> probed;
        provider->isReachable(probed.handler());
        auto [reachable, error] = probed.wait();
        EXPECT_EQ(reachable, c.reachable);
        // A missing error becomes a missing code, so one comparison covers both whether there is
        // an error and which one.
        EXPECT_EQ(error ? std::optional<long>(error->code) : std::nullopt, c.code);
        if (error) {
            EXPECT_EQ(error->domain, FileProviderOneDriveError::domain);
            // The probe asks about the drive as a whole, so the path in the error is empty.
            EXPECT_EQ(error->userInfo.at(FileProviderHTTPError::pathKey), "");
        }
    }
}

TEST_F(OneDrive, NamesTheAccountWithThePrincipalNameAsFallback) {
    Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> named;
    provider->getUserInfo(named.handler());
    auto [info, error] = named.wait();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Olli Drive");
    EXPECT_EQ(info->email, "olli@example.org");
    EXPECT_EQ(fake->requests("/v1.0/me").back().header("Content-Type"), "application/json");
}

// If either way lost the route, the new provider would quietly address me/drive instead of the
// chosen drive. Comparing a finished address as well as the route shows that the route is really
// used.
TEST_F(OneDrive, ACopyAndADecodedProviderAddressTheSameDrive) {
    auto routed = OneDriveFileProvider::make(URLCredential(std::string("u"), std::string(token)),
                                             std::nullopt, OneDriveRoute::drive(driveId));
    // copy() returns a more general type, and the cast gives a null pointer if the copy is no
    // OneDrive provider; the assertion below catches that before it is used.
    auto copied = std::dynamic_pointer_cast<OneDriveFileProvider>(routed->copy());
    auto decoded = OneDriveFileProvider::decode(routed->encode());
    ASSERT_TRUE(copied && decoded);
    for (const auto& other : {copied, decoded}) {
        EXPECT_EQ(other->url("/a.mkv", "content"), routed->url("/a.mkv", "content"));
        EXPECT_EQ(other->route(), routed->route());
    }
    // The route is saved as its raw text, the same form that OneDriveRoute::parse() reads.
    EXPECT_EQ(std::get<std::string>(routed->encode().at("route")), "drive;" + driveId.uuidString());
}

} // namespace
