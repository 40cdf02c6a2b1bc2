// The 189 drive: signed requests, paged listings, item records, attributes, links through their
// redirects (played by the player core), reachability and the account requests, against the
// loopback drive that checks every signature with the test's own secret.

#include "ArdoFileProvider/Drives/Drive189Sign.h"
#include "ArdoFileProvider/Drives/tests/Drive189Fixture.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/MediaFixtures.h"

#include <fstream>
#include <iterator>

namespace {

using namespace drive189_test;

// Calls the signer directly with a fixed key and a fixed date, so the headers can be compared with
// literals. Only the request id differs from run to run, and it is checked by its form instead.
TEST(Drive189Signing, HeadersAndSignatureFollowTheSignedText) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::optional<std::string> token;
        std::string expectedText;
    };
    // The signed text joins token, method, path and date in this order. The query is left out:
    // "/open/file/listFiles.action?x=1" is signed as "/open/file/listFiles.action". Another order
    // or an added field would give another HMAC, and the drive would no longer accept the request.
    for (const auto& c : std::vector<Case>{
             {"tok-1", "AccessToken=tok-1&Operate=POST&RequestURI=/open/file/listFiles.action&Date=1700000000123"},
             // No credential: the header is there and empty, and so is the token in the text.
             {std::string(), "AccessToken=&Operate=POST&RequestURI=/open/file/listFiles.action&Date=1700000000123"},
         }) {
        URLRequest request(*URL::string("https://open.example:8443/open/file/listFiles.action?x=1"));
        request.httpMethod = "POST";
        Drive189Sign::sign(request, *c.token, key, "open.example:8443", 1700000000123);
        // Both sides are optionals, so for the empty token this asks for a header that is present
        // and empty. A missing header would compare unequal.
        EXPECT_EQ(request.value("AccessToken"), c.token);
        EXPECT_EQ(request.value("Date"), "1700000000123");
        EXPECT_EQ(request.value("Host"), "open.example:8443");
        EXPECT_EQ(request.value("Accept"), "application/json;charset=UTF-8");
        auto id = request.value("X-Request-ID");
        ASSERT_TRUE(id);
        EXPECT_TRUE(UUID::fromString(*id));
        // Parsing the id and printing it again gives the canonical spelling. The two match only if
        // the header already had that spelling.
        EXPECT_EQ(*id, UUID::fromString(*id)->uuidString()) << "upper case";
        // The fake's own HMAC over the text: the secret's characters are the key.
        EXPECT_EQ(request.value("Signature"), Cloud189FakeAPI::signature(key, c.expectedText));
    }
}

// The same token is used with the right and then with a wrong secret, so the 401 of the second
// listing can come only from the signature.
TEST_F(Drive189, EveryRequestPassesTheDrivesSignatureCheckAndAWrongSecretDoesNot) {
    drive->addFile(11, Cloud189FakeAPI::root, "a.mkv");
    auto [items, error] = list("/");
    EXPECT_FALSE(error);
    EXPECT_EQ(names(items), std::vector<std::string>{"a.mkv"});
    auto sent = fake->requests("/open/file/listFiles.action").back();
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.header("Authorization"), "") << "the token travels only as the signed AccessToken";

    // Only the provider is replaced. The fake drive was built in SetUp and still checks with the
    // fixture's secret.
    provider = make(std::string(token), "ffffffffffffffffffffffffffffffff");
    auto [none, refused] = list("/");
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 401);
}

// A path becomes a folder id in one of three ways. "/" is the root, -11. Text that is an integer
// as a whole is parsed and printed again, so "+7" is sent as "7". Everything else is sent as "0":
// "Movies", the empty path, "12a" with its trailing letter, and the twenty-digit number, which
// does not fit into 64 bits.
TEST_F(Drive189, ListingsAskForTheirFolderIdInPagesOfAHundred) {
    struct Case {
        std::string path;
        std::string folderId;
    };
    for (const auto& c : std::vector<Case>{{"/", "-11"}, {"12345", "12345"}, {"+7", "7"}, {"-3", "-3"},
                                           {"Movies", "0"}, {"", "0"}, {"12a", "0"},
                                           {"99999999999999999999", "0"}}) {
        SCOPED_TRACE(c.path);
        // The log gathers requests over the whole test. Without clearing it, the check for exactly
        // one request would fail from the second case on.
        fake->clearLog();
        list(c.path);
        auto sent = fake->requests("/open/file/listFiles.action");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].formField("folderId"), c.folderId);
        EXPECT_EQ(sent[0].formField("pageNum"), "1");
        EXPECT_EQ(sent[0].formField("pageSize"), "100");
    }
}

// Folder 5 holds 101 records: 60 folders and 41 files. Page 1 takes the 60 folders and the first
// 40 files, one of them hidden, so 99 items are left to show. Whether to go on must be decided by
// the 100 records received: by the 99 kept, the listing would stop here and lose last.mkv.
TEST_F(Drive189, AFullPageLeadsToTheNextEvenWhenHiddenItemsAreDropped) {
    drive->addFolder(5, Cloud189FakeAPI::root, "Box");
    for (int i = 0; i < 60; ++i)
        drive->addFolder(1000 + i, 5, "folder-" + std::to_string(i));
    for (int i = 0; i < 40; ++i)
        drive->addFile(2000 + i, 5, i == 0 ? ".hidden.mkv" : "file-" + std::to_string(i) + ".mkv");
    drive->addFile(3000, 5, "last.mkv");
    auto [items, error] = list("5");
    EXPECT_FALSE(error);
    EXPECT_EQ(items.size(), 100u) << "60 folders, 39 visible files of page 1 and the one file of page 2";
    auto sent = fake->requests("/open/file/listFiles.action");
    // Page 2 brings a single record, which is fewer than 100, so no third page is asked for.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].formField("pageNum"), "2");
    EXPECT_EQ(items.front()->name(), "folder-0");
    EXPECT_TRUE(items.front()->isDirectory());
    EXPECT_EQ(items.back()->name(), "last.mkv");

    // The drive's content has not changed. With hidden files shown, page 1 keeps all its 100
    // records, and with the one of page 2 that makes 101.
    provider->setShowHiddenFiles(true);
    auto [all, again] = list("5");
    EXPECT_EQ(all.size(), 101u);
}

// 99 records are one short of a full page, so the listing knows it is complete after a single
// request.
TEST_F(Drive189, APageOf99EndsTheListingAndAnEmptyOneGivesNothing) {
    drive->addFolder(5, Cloud189FakeAPI::root, "Box");
    for (int i = 0; i < 99; ++i)
        drive->addFile(2000 + i, 5, "f" + std::to_string(i) + ".mkv");
    auto [items, error] = list("5");
    EXPECT_EQ(items.size(), 99u);
    EXPECT_EQ(fake->requestCount("/open/file/listFiles.action"), 1u);
    // Folder 4242 was never added to the drive. Its listing ends like that of an empty folder,
    // with no items and no error.
    auto [empty, none] = list("4242");
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(none);
}

// An error on a later page must not throw away what earlier pages brought, and the items that did
// arrive must not hide the error. Callers therefore have to look at both results.
TEST_F(Drive189, ABodyWithoutTheListingFailsEvenAfterGoodPages) {
    auto first = json{{"res_code", 0}, {"fileListAO", {{"folderList", json::array()}, {"fileList", json::array()}}}};
    // Exactly 100 records are needed. With fewer, page 1 would count as the last one and the
    // broken answer behind it would never be requested.
    for (int i = 0; i < 100; ++i)
        first["fileListAO"]["fileList"].push_back({{"id", 2000 + i}, {"name", "f.mkv"}});
    // Three ways for a page to fail: JSON that parses but has no fileListAO, a body that is not
    // JSON at all, and a connection that ends without an answer.
    for (const auto& broken : {DriveFake::Response::json(R"({"res_code":0})"), DriveFake::Response::text("<html/>"),
                               DriveFake::Response::dropped()}) {
        // Page 1 is whole, page 2 is the broken answer.
        fake->script("POST", "/open/file/listFiles.action", {DriveFake::Response::json(first.dump()), broken});
        auto [items, error] = list("5");
        ASSERT_TRUE(error);
        EXPECT_EQ(items.size(), 100u) << "the first page's items come with the error";
        // An answer that cannot be read as a listing has one fixed code. For a dropped connection
        // the code comes from the transport, so only the presence of an error is checked.
        if (!broken.dropConnection) {
            EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
        }
    }
}

// Records are turned into file objects directly, without a request, so the rules for names, dates,
// sizes and ids are tested apart from the listing.
TEST_F(Drive189, ItemRecordsFollowTheDrivesRules) {
    struct Case {
        json record;
        bool folder;
        bool video, hidden, subtitle, textSubtitle, xml;
    };
    // The kind comes from the name's extension and the folder flag. Case does not matter, so
    // "clip.MKV" is a video. A name without a dot counts as its own extension, so "mp4" is a video
    // too. The folder flag wins over the name: "a.mp4" as a folder is no video. Hidden and video
    // are independent, and ".hidden.mp4" is both. A "sup" file is a subtitle but not a text
    // subtitle.
    std::vector<Case> cases{
        {{{"id", 1}, {"name", "clip.MKV"}}, false, true, false, false, false, false},
        {{{"id", 2}, {"name", ".hidden.mp4"}}, false, true, true, false, false, false},
        {{{"id", 3}, {"name", "a.mp4"}}, true, false, false, false, false, false},
        {{{"id", 4}, {"name", "mp4"}}, false, true, false, false, false, false},
        {{{"id", 5}, {"name", "b.SRT"}}, false, false, false, true, true, false},
        {{{"id", 6}, {"name", "c.sup"}}, false, false, false, true, false, false},
        {{{"id", 7}, {"name", "d.xml"}}, false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.dump());
        // The last argument is the parent's display path. The object's real path is that path, a
        // slash and the name, as in "/Movies/clip.MKV".
        auto file = Drive189FileObject::make(c.record, c.folder, "/Movies");
        EXPECT_EQ(file->isVideo(), c.video);
        EXPECT_EQ(file->isHidden(), c.hidden);
        EXPECT_EQ(file->isSubtitle(), c.subtitle);
        EXPECT_EQ(file->isTextSubtitle(), c.textSubtitle);
        EXPECT_EQ(file->isXML(), c.xml);
        EXPECT_EQ(file->isDirectory(), c.folder);
        EXPECT_TRUE(file->isFromCloudDrive());
        EXPECT_EQ(file->realPath(), "/Movies/" + c.record["name"].get<std::string>());
    }

    // One record is used twice, first with id -11 and then with id 5. The date texts stay the
    // same, so only the id can decide whether they are read.
    auto dated = json{{"createDate", "2024-01-02 03:04:05"}, {"lastOpTime", "2024-02-03 04:05:06"}, {"name", "x"}};
    dated["id"] = -11;
    auto root = Drive189FileObject::make(dated, true);
    EXPECT_FALSE(root->creationDate()) << "no dates below id 1";
    EXPECT_FALSE(root->modifiedDate());
    EXPECT_EQ(root->path(), "-11");
    dated["id"] = 5;
    dated["parentId"] = 9;
    dated["md5"] = "abc";
    dated["size"] = 12.7;
    // Without a parent path the real path starts at the root, giving "/x". The numeric parentId 9
    // comes back as the text "9", and the size 12.7 is cut to 12, not rounded to 13.
    auto item = Drive189FileObject::make(dated, false);
    // The drive's date texts carry no time zone and are read in the machine's own. The expected
    // values are computed the same way, so the test holds wherever it runs.
    DateFormatter local;
    local.setDateFormat("yyyy-MM-dd HH:mm:ss");
    local.setTimeZone(TimeZone::current());
    ASSERT_TRUE(item->creationDate());
    EXPECT_EQ(item->creationDate()->secondsSince1970, local.date("2024-01-02 03:04:05")->secondsSince1970);
    EXPECT_EQ(item->modifiedDate()->secondsSince1970, local.date("2024-02-03 04:05:06")->secondsSince1970);
    EXPECT_EQ(item->parent(), "9");
    EXPECT_EQ(item->contentHash(), "abc");
    EXPECT_EQ(item->size(), 12);
    EXPECT_EQ(item->realPath(), "/x");
    // A record without a size gives -1, which keeps an unknown size apart from an empty file's 0.
    EXPECT_EQ(Drive189FileObject::make(json{{"id", 6}, {"name", "n"}}, false)->size(), -1);
    // The id has to be a JSON number. The text "6" is not converted, and the object ends up
    // without a resource identifier.
    auto noId = Drive189FileObject::make(json{{"id", "6"}, {"name", "n"}}, false);
    EXPECT_FALSE(noId->resourceIdentifier());
}

// Code that must know whether an id is a folder cannot learn it from this call: folder 10 comes
// back as a regular file. The display path is built from the name alone.
TEST_F(Drive189, AttributesOfAnIdComeBackAsAFileAndAnUnknownIdAsNothing) {
    drive->addFolder(10, Cloud189FakeAPI::root, "Movies");
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> folder;
    provider->attributesOfItem("10", folder.handler());
    auto [item, error] = folder.wait();
    ASSERT_TRUE(item);
    EXPECT_FALSE(error);
    EXPECT_TRUE(item->isRegularFile()) << "the info call does not say what the id is";
    EXPECT_EQ(item->realPath(), "/Movies");
    EXPECT_EQ(fake->requests("/open/file/getFileInfo.action").back().formField("fileId"), "10");

    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> unknown;
    // For an unknown id the completion is called once with neither an item nor an error. Callers
    // must test the item itself, since a missing error does not mean that something was found.
    provider->attributesOfItem("404", unknown.handler());
    auto [none, noError] = unknown.wait();
    EXPECT_FALSE(none);
    EXPECT_FALSE(noError);
    EXPECT_EQ(unknown.count(), 1u);
}

// Runs one link request to its end and returns both halves of the answer. The count is checked
// here so that every link test also notices a completion that is called twice.
std::pair<std::optional<URL>, std::optional<NSError>>
linkOf(const std::function<void(Drive189FileProvider::LinkCompletion)>& start) {
    Calls<std::optional<URL>, std::optional<NSError>> done;
    start(done.handler());
    auto [link, error] = done.wait();
    EXPECT_EQ(done.count(), 1u);
    return {link, error};
}

// The fake drive's download link is a chain: /189/hop/1/11 leads to /189/hop/2/11, and that leads
// to the media path. The resolved link is the last address, while the plain download link stays
// the first hop.
TEST_F(Drive189, ThePlayLinkIsWhereTheDownloadLinksRedirectsEnd) {
    drive->addFile(11, Cloud189FakeAPI::root, "a.mkv", "bytes");
    auto [played, error] = linkOf([&](auto done) { provider->resolvedDownloadURL("11", done); });
    ASSERT_TRUE(played);
    EXPECT_FALSE(error);
    EXPECT_EQ(played->absoluteString(), fake->url(Cloud189FakeAPI::mediaPath(11)));
    auto probe = fake->requests(Cloud189FakeAPI::mediaPath(11));
    ASSERT_EQ(probe.size(), 1u);
    // The probe asks for the first byte only. It needs the address where the redirects end, not
    // the content, so even a large file costs next to nothing.
    EXPECT_EQ(probe[0].header("Range"), "bytes=0-0");
    EXPECT_EQ(probe[0].header("Signature"), "") << "the link is fetched unsigned";
    EXPECT_EQ(probe[0].header("AccessToken"), "");
    EXPECT_EQ(fake->requests("/189/hop/1/11").size(), 1u);
    EXPECT_EQ(fake->requests("/189/hop/2/11").size(), 1u);

    // The log still holds the probe of the resolved link above. The count of one after this call
    // therefore means that downloadURL added no request of its own to the media path.
    auto [plain, none] = linkOf([&](auto done) { provider->downloadURL("11", done); });
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->absoluteString(), fake->url("/189/hop/1/11"));
    EXPECT_EQ(fake->requests(Cloud189FakeAPI::mediaPath(11)).size(), 1u) << "no probe for downloads";

    // A share link is resolved like a play link and ends at the media path, not at the first hop.
    auto [shared, noError] = linkOf([&](auto done) { provider->shareLink("11", done); });
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->absoluteString(), fake->url(Cloud189FakeAPI::mediaPath(11)));
}

// Goes through the ways a link request can end without a probed address. A link the drive has
// handed out is kept even if the probe fails, and an error appears when the link request itself is
// lost.
TEST_F(Drive189, LinkAnswersWithoutALinkOrAFailingProbeEndAsTheDriveSays) {
    // res_code 0 without a link: nothing, and no error.
    fake->script("POST", "/open/file/getFileDownloadUrl.action", {DriveFake::Response::json(R"({"res_code":0})")});
    auto [none, noError] = linkOf([&](auto done) { provider->resolvedDownloadURL("11", done); });
    EXPECT_FALSE(none);
    EXPECT_FALSE(noError);
    // A refusal: nothing.
    auto [refused, refusedError] = linkOf([&](auto done) { provider->resolvedDownloadURL("404", done); });
    EXPECT_FALSE(refused);
    // A probe that cannot connect keeps the unprobed link.
    std::string dead = "https://127.0.0.1:9/nowhere.mkv";
    // The drive's answer is good, but its link points to a loopback port where the test runs no
    // server. The failure thus falls on the probe alone, after the link is already known.
    fake->script("POST", "/open/file/getFileDownloadUrl.action",
                 {DriveFake::Response::json(json{{"res_code", 0}, {"fileDownloadUrl", dead}}.dump())});
    auto [kept, keptError] = linkOf([&](auto done) { provider->resolvedDownloadURL("11", done); });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->absoluteString(), dead);
    EXPECT_FALSE(keptError);
    // A dropped connection on the link request ends with the transport's error.
    fake->script("POST", "/open/file/getFileDownloadUrl.action", {DriveFake::Response::dropped()});
    // Here no link was ever received, so there is nothing to fall back on and the caller gets the
    // error.
    auto [lost, lostError] = linkOf([&](auto done) { provider->resolvedDownloadURL("11", done); });
    EXPECT_FALSE(lost);
    EXPECT_TRUE(lostError);
}

// Keeps the two endings a playback can have, as flags the waiting test polls. They are atomic, so
// the test may read them whichever thread delivers the callbacks.
class Reports : public KZPlayerLayerDelegate {
public:
    std::atomic<double> position{0};
    std::atomic<bool> finished{false}, failed{false};
    void player(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState state) override {
        if (state == KZPlayerState::error) failed = true;
        if (state == KZPlayerState::playFinished) finished = true;
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, double current, double, double) override { position = current; }
    void player(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>&) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, int, double) override {}
};

// Takes a file through the whole path: the drive hands out the link, the provider resolves it, and
// the player core opens it over TLS and plays it to the end.
TEST_F(Drive189, TheProbedLinkPlaysInThePlayerCore) {
    std::ifstream in(MediaFixtures::h264AacMkv(), std::ios::binary);
    std::string media((std::istreambuf_iterator<char>(in)), {});
    // An unreadable media file would leave an empty string. Stopping here shows that at once,
    // instead of as a playback failure much later.
    ASSERT_GT(media.size(), 1000u);
    drive->addFile(21, Cloud189FakeAPI::root, "clip.mkv", media);
    auto [link, error] = linkOf([&](auto done) { provider->resolvedDownloadURL("21", done); });
    ASSERT_TRUE(link);

    auto options = std::make_shared<KZOptions>();
    options->isAutoPlay = true;
    // This is a copy of the options, so the two entries take effect only through the set call
    // below.
    auto format = options->avFmtCtxOptions.get();
    // The engine opens its own connections and knows nothing of the sessions' trust setting. It
    // must be given the fake's CA certificate, because with tls_verify on it would otherwise
    // refuse the server.
    format["ca_file"] = DriveFake::caCertificateFile();
    format["tls_verify"] = 1;
    options->avFmtCtxOptions.set(format);
    auto reports = std::make_shared<Reports>();
    auto layer = KZPlayerLayer::make(*link, options, reports);
    // Waits for either ending, so a failed playback ends the wait at once instead of using up the
    // whole time limit.
    ASSERT_TRUE(MainLoop::runUntil([&] { return reports->finished.load() || reports->failed.load(); }, 60));
    EXPECT_TRUE(reports->finished);
    EXPECT_FALSE(reports->failed);
    // The order matters: stop playback, let go of the layer, then drain the main loop, so that
    // work still queued there runs before this test's objects are gone.
    layer->stop();
    layer.reset();
    MainLoop::drain();
    EXPECT_GT(fake->requests(Cloud189FakeAPI::mediaPath(21)).size(), 1u) << "the probe, then the engine's reads";
}

// A 200 means reachable. A 204 is a success in HTTP terms but still counts as not reachable, and
// it brings no error. A 401 brings an error that carries the status as its code.
TEST_F(Drive189, ReachabilityIsJudgedByTheAccountRequestsStatus) {
    struct Case {
        DriveFake::Response answer;
        bool reachable;
        std::optional<long> code;
    };
    std::vector<Case> cases{{DriveFake::Response::json(R"({"res_code":0})"), true, std::nullopt},
                            {DriveFake::Response::withStatus(204), false, std::nullopt},
                            {DriveFake::Response::json(R"({"res_code":"InvalidAccessToken"})", 401), false, 401}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.status);
        fake->script("POST", "/open/user/getUserInfo.action", {c.answer});
        Calls<bool, std::optional<NSError>> done;
        provider->isReachable(done.handler());
        auto [reachable, error] = done.wait();
        EXPECT_EQ(reachable, c.reachable);
        // A case without a code expects no error at all, so there is no record to look into.
        if (!c.code) {
            EXPECT_FALSE(error);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, *c.code);
        // The general error can be turned back into the drive's own record. The path is empty
        // because the request concerns the account and no item, and this body, which has no
        // message field, is passed on whole.
        auto record = FileProviderHTTPError::from(*error);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->recordName, FileProvider189DriveError::domain);
        EXPECT_EQ(record->path, "");
        EXPECT_EQ(record->serverDescription, c.answer.body);
    }
    // Unlike a listing, which sends a form, this POST declares JSON and has an empty body.
    auto sent = fake->requests("/open/user/getUserInfo.action").back();
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_TRUE(sent.body.empty());
}

// These calls have three outcomes: a value when res_code is 0, neither value nor error when the
// drive refuses or leaves the field out, and an error when the transport fails.
TEST_F(Drive189, TheAccountRequestsReadTheirAnswersOnlyWhenTheDriveSaysSo) {
    Calls<std::optional<std::string>> login;
    provider->getLoginName(login.handler());
    EXPECT_EQ(std::get<0>(login.wait()), "189user@example.com");

    // The answer is a success but holds no login name. The result is then no value, not an empty
    // string.
    drive->setUserInfo({{"res_code", 0}});
    Calls<std::optional<std::string>> nameless;
    provider->getLoginName(nameless.handler());
    EXPECT_FALSE(std::get<0>(nameless.wait()));

    Calls<std::optional<json>, std::optional<NSError>> family;
    provider->getUserInfoWithFamily(family.handler());
    auto [figures, noError] = family.wait();
    ASSERT_TRUE(figures);
    EXPECT_EQ((*figures)["familyCapacity"], 100);
    // The refusal arrives as res_code -1 in an otherwise good answer. The caller sees it only by
    // the missing figures, as the error stays empty.
    drive->setFamilyInfo({{"res_code", -1}});
    Calls<std::optional<json>, std::optional<NSError>> refused;
    provider->getUserInfoWithFamily(refused.handler());
    auto [none, stillNoError] = refused.wait();
    EXPECT_FALSE(none);
    EXPECT_FALSE(stillNoError);

    Calls<std::optional<json>, std::optional<NSError>> privileges;
    provider->getUserPrivileges(privileges.handler());
    EXPECT_TRUE(std::get<0>(privileges.wait()));

    fake->script("POST", "/open/user/getUserInfo.action", {DriveFake::Response::dropped()});
    Calls<std::optional<json>, std::optional<NSError>> lost;
    provider->getUserInfo(lost.handler());
    auto [nothing, transport] = lost.wait();
    EXPECT_FALSE(nothing);
    EXPECT_TRUE(transport) << "getUserInfo passes the transport error on";
}

} // namespace
