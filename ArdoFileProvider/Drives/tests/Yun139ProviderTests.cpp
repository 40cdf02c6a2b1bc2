// The 139 drive through the relay: listings paged by "isCompleted", item records, the MSISDN and
// the play link (played by the player core), the rename style per account, reachability, rename
// and remove, and the video walk, against the loopback relay that checks every body.

#include "ArdoFileProvider/Drives/tests/Yun139Fixture.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/MediaFixtures.h"

#include <fstream>
#include <iterator>

namespace {

using namespace yun139_test;

TEST_F(Yun139, EveryCallCarriesTheEnvelope) {
    list("/");
    auto sent = fake->requests(Yun139FakeAPI::path("getdisk"));
    // Fatal when nothing was sent, since back() on an empty list is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().header("accesstoken"), token);
    EXPECT_EQ(sent.back().header("deviceid"), device);
    EXPECT_EQ(sent.back().header("channelid"), "10004");
    EXPECT_EQ(sent.back().header("Content-Type"), "text/xml");
    // The path "/" never goes out as such: the provider puts the drive's id for the top folder in
    // its place.
    EXPECT_NE(sent.back().body.find("<catalogID>00019700101000000001</catalogID>"), std::string::npos);
    // The range counts from 1 and includes both ends, so the first page asks for 200 entries. The
    // search text includes the line break and indent, so the layout of the body is checked too.
    EXPECT_NE(sent.back().body.find("<startNumber>1</startNumber>\n  <endNumber>200</endNumber>"), std::string::npos);

    // Without a device id of its own the provider sends this installation's identifier.
    auto own = Yun139FileProvider::make(std::nullopt, std::nullopt, std::nullopt);
    auto vendor = UIDevice::current().identifierForVendor();
    ASSERT_TRUE(vendor);
    EXPECT_EQ(own->deviceId(), vendor->uuidString());
}

TEST_F(Yun139, AListingPagesUntilTheDriveSaysItIsCompleteInBothAnswerForms) {
    // The drive can write the same answer with attributes or with child elements, and the parser
    // has to give the same items for both.
    for (bool attributeForm : {false, true}) {
        SCOPED_TRACE(attributeForm);
        drive->setAttributeForm(attributeForm);
        // Starts the request log afresh, so that the count of 3 below covers this pass alone.
        fake->clearLog();
        drive->addCatalog("big", Yun139FakeAPI::root, "Big");
        for (int i = 0; i < 50; ++i)
            drive->addCatalog("sub" + std::to_string(i), "big", "folder " + std::to_string(i));
        for (int i = 0; i < 400; ++i)
            drive->addContent("file" + std::to_string(i), "big", "f" + std::to_string(i) + ".mkv");
        auto [items, error] = list("big");
        EXPECT_FALSE(error);
        // 450 entries at 200 a page take three requests: the first brings the 50 folders and 150
        // files, the second 200 files, the third the last 50.
        ASSERT_EQ(items.size(), 450u);
        EXPECT_TRUE(items[0]->isDirectory());
        EXPECT_EQ(items[49]->path(), "sub49");
        EXPECT_EQ(items[50]->path(), "file0") << "folders of a page come before its files";
        auto sent = fake->requests(Yun139FakeAPI::path("getdisk"));
        ASSERT_EQ(sent.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // For i = 1 this gives 201 and 400. The last page still asks for 401 to 600, as the
            // end is not cut to the real count.
            std::string start = std::to_string(1 + 200 * i), end = std::to_string(200 * (i + 1));
            // The search text ends in "<", so the end number has to match in full: 200 would not
            // pass for 2000.
            EXPECT_NE(sent[i].body.find("<startNumber>" + start + "</startNumber>\n  <endNumber>" + end + "<"),
                      std::string::npos);
        }
    }
}

// Items already fetched are not thrown away when a later page fails; the completion gets both them
// and the error.
TEST_F(Yun139, ARefusalOnTheSecondPageEndsWithTheFirstPagesItemsAndTheDrivesError) {
    std::string first = "<catalogList length=\"0\"/><contentList length=\"200\">";
    for (int i = 0; i < 200; ++i)
        first += "<contentInfo contentID=\"f" + std::to_string(i) +
                 "\" contentName=\"a.mkv\" contentSuffix=\"mkv\" contentSize=\"1\"/>";
    first += "</contentList>";
    // The scripted answers are used up in order, one per request. The first says it is not
    // completed, which is what makes the provider ask again.
    fake->script("POST", Yun139FakeAPI::path("getdisk"),
                 {xmlAnswer(xmlPage(first, "false")),
                  xmlAnswer("<result><resultCode>9000</resultCode><desc>busy</desc></result>")});
    auto [items, error] = list("c");
    EXPECT_EQ(items.size(), 200u);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, Yun139Error::domain);
    EXPECT_EQ(error->code, 9000);
    // The provider adds its position to the drive's "busy": 201 is the first entry of the page
    // that was refused, 1 + 200.
    EXPECT_EQ(error->localizedDescription(), "busy, current index: 201, foundFiles count: 0");
}

// Each case serves one good page that is not completed, then a bad or empty second one. The
// listing must stop there instead of asking for a third.
TEST_F(Yun139, CutOrEndlessListingsEndWithAnErrorOrOnAnEmptyPage) {
    std::string one = "<contentList length=\"1\"><contentInfo contentID=\"f1\" contentName=\"a.mkv\" "
                      "contentSuffix=\"mkv\" contentSize=\"1\"/></contentList>";
    struct Case {
        std::string label;
        DriveFake::Response second;
        bool error;
        // Unset both when no error is expected and when one is expected but its code is left open,
        // as for HTML.
        std::optional<long> code;
    };
    // Three rules show here. An answer that cannot be read as a page becomes a bad server
    // response, a JSON answer with a code other than 0 passes that code on, and a well-formed page
    // without entries ends the listing without an error.
    std::vector<Case> cases{
        {"malformed XML", xmlAnswer("<result><resultCode>0</result"), true, NSURLErrorBadServerResponse},
        {"no page in the answer", xmlAnswer("<result resultCode=\"0\"/>"), true, NSURLErrorBadServerResponse},
        {"a JSON error", DriveFake::Response::json(R"({"code":1001,"message":"expired"})"), true, 1001},
        {"JSON that is no error", DriveFake::Response::json(R"({"code":0})"), true, NSURLErrorBadServerResponse},
        {"HTML", DriveFake::Response::html("<html><body>gateway</body></html>"), true, std::nullopt},
        {"dropped", DriveFake::Response::dropped(), true, std::nullopt},
        {"401", DriveFake::Response::json(R"({"code":401,"message":"invalid accesstoken"})", 401), true, 401},
        // Not completed, yet empty: the drive would be asked forever.
        {"empty and not completed", xmlAnswer(xmlPage("", "false")), false, std::nullopt},
        {"no isCompleted", xmlAnswer("<result><resultCode>0</resultCode><getDiskResult><nodeCount>1</nodeCount>"
                                     "</getDiskResult></result>"),
         false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fake->clearLog();
        fake->script("POST", Yun139FakeAPI::path("getdisk"), {xmlAnswer(xmlPage(one, "false")), c.second});
        auto [items, error] = list("c");
        // Exactly two: the first page led to a second request, and whatever came back led to no
        // other.
        EXPECT_EQ(fake->requestCount(Yun139FakeAPI::path("getdisk")), 2u);
        EXPECT_EQ(error.has_value(), c.error);
        if (c.code && error) {
            EXPECT_EQ(error->code, *c.code);
        }
        // The dropped case is told apart by its label, so renaming the label would change what is
        // checked. In the other cases the item of the first page must survive.
        if (c.label != "dropped") {
            EXPECT_EQ(paths(items), std::vector<std::string>{"f1"});
        }
    }
}

TEST_F(Yun139, RecordsCarryTheDrivesFieldsAndHiddenItemsOnlyWhenAsked) {
    // The extra XML marks the folder as fixed by the drive, which the record shows as read-only;
    // "free" lacks the mark and stays writable.
    drive->addCatalog("fixed", Yun139FakeAPI::root, "Fixed", "<isFixedDir>1</isFixedDir>");
    drive->addCatalog("free", Yun139FakeAPI::root, "Free");
    // A leading dot makes an item hidden. This folder and ".d.mp4" below are the two that the
    // first listing leaves out.
    drive->addCatalog("hid", Yun139FakeAPI::root, ".hidden");
    drive->addContent("v", Yun139FakeAPI::root, "clip.MKV", "12345");
    drive->addContent("s", Yun139FakeAPI::root, "sub.srt");
    drive->addContent("x", Yun139FakeAPI::root, "meta.xml");
    drive->addContent("h", Yun139FakeAPI::root, ".d.mp4");
    auto [items, error] = list("/");
    ASSERT_FALSE(error);
    // Folders come first and then files, each in the order they were added, so the indexes used
    // below depend on the calls above.
    EXPECT_EQ(paths(items), (std::vector<std::string>{"fixed", "free", "v", "s", "x"}));
    EXPECT_TRUE(items[0]->isReadOnly());
    EXPECT_FALSE(items[1]->isReadOnly());
    EXPECT_EQ(items[0]->parent(), Yun139FakeAPI::root);
    EXPECT_EQ(items[0]->realPath(), "/Fixed");
    // The name is "clip.MKV", so the suffix has to be recognised whatever its case.
    EXPECT_TRUE(items[2]->isVideo());
    // The size in bytes of the stored content "12345".
    EXPECT_EQ(items[2]->size(), 5);
    EXPECT_EQ(items[2]->contentHash(), "digest-v");
    EXPECT_EQ(items[2]->downloadURL(), fake->url(Yun139FakeAPI::mediaPath("v")));
    EXPECT_TRUE(items[3]->isSubtitle());
    EXPECT_TRUE(items[3]->isTextSubtitle());
    EXPECT_TRUE(items[4]->isXML());
    EXPECT_TRUE(items[2]->isFromCloudDrive());
    // The drive's times are bare digits without a zone. The expected values are read in the
    // current zone, so the provider has to do the same on whatever machine runs the test.
    DateFormatter local;
    local.setDateFormat("yyyyMMddHHmmss");
    local.setTimeZone(TimeZone::current());
    auto upload = local.date("20240102030405");
    ASSERT_TRUE(items[2]->creationDate());
    EXPECT_EQ(items[2]->creationDate()->secondsSince1970, upload->secondsSince1970);
    // With no update time in the answer, the modified date falls back to the upload time. The
    // folder checked next has an update time of its own and must show that instead.
    EXPECT_EQ(items[2]->modifiedDate()->secondsSince1970, upload->secondsSince1970) << "no updateTime";
    EXPECT_EQ(items[1]->modifiedDate()->secondsSince1970, local.date("20240203040506")->secondsSince1970);

    // The setting takes effect on the next listing of the same provider: the 5 visible items plus
    // the 2 hidden ones.
    provider->setShowHiddenFiles(true);
    auto [all, again] = list("/");
    EXPECT_EQ(all.size(), 7u);
}

// A lookup can end in three ways: an item, neither item nor error when the result code refuses the
// id, or an error when the answer is a JSON one.
TEST_F(Yun139, AttributesOfAContentAndOfWhatTheDriveRefuses) {
    // The ampersand has to be escaped in the XML and come back as a plain "&" in both the name and
    // the path.
    drive->addContent("f1", Yun139FakeAPI::root, "a & b.mkv");
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> found;
    provider->attributesOfItem("f1", found.handler());
    auto [item, error] = found.wait();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "a & b.mkv");
    EXPECT_EQ(item->realPath(), "/a & b.mkv");

    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> missing;
    provider->attributesOfItem("nope", missing.handler());
    auto [none, noError] = missing.wait();
    EXPECT_FALSE(none);
    EXPECT_FALSE(noError) << "a refusal in the result code is no error here";

    // The item exists, so only the scripted answer can make this lookup fail.
    fake->script("POST", Yun139FakeAPI::path("getContentInfo"),
                 {DriveFake::Response::json(R"({"code":401,"message":"expired"})")});
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> refused;
    provider->attributesOfItem("f1", refused.handler());
    auto [nothing, jsonError] = refused.wait();
    ASSERT_TRUE(jsonError);
    EXPECT_EQ(jsonError->code, 401);
}

// Asks for one link and waits for the answer. The pair may be empty on both sides, so a caller
// cannot take a missing link to mean that there is an error. The count catches a completion that
// has already run twice.
std::pair<std::optional<URL>, std::optional<NSError>> linkOf(Yun139FileProvider& provider, const std::string& id) {
    Calls<std::optional<URL>, std::optional<NSError>> done;
    provider.getDownloadURL(id, done.handler());
    auto [link, error] = done.wait();
    EXPECT_EQ(done.count(), 1u);
    return {link, error};
}

// A link takes two calls: the first asks for the account's MSISDN and the second sends it as the
// owner along with the file's id.
TEST_F(Yun139, ThePlayLinkComesFromTheAccountsMSISDN) {
    drive->addContent("f1", Yun139FakeAPI::root, "a.mkv");
    auto [link, error] = linkOf(*provider, "f1");
    ASSERT_TRUE(link);
    EXPECT_FALSE(error);
    EXPECT_EQ(link->absoluteString(), fake->url(Yun139FakeAPI::mediaPath("f1")));
    auto asked = fake->requests(Yun139FakeAPI::path("downloadRequest"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].body.find("<OwnerMSISDN>13800138000</OwnerMSISDN>"), std::string::npos);

    Calls<std::optional<Yun139FileProvider::UserInfo>, std::optional<NSError>> info;
    provider->getUserInfo(info.handler());
    auto [user, none] = info.wait();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->msisdn, "13800138000");
}

// Goes through the points where the chain can break, in the order of the calls. Each scripted
// answer serves one request, after which the fake drive answers by itself again.
TEST_F(Yun139, AnAccountOrLinkRefusalEndsTheLinkWithoutALaterRequest) {
    fake->script("POST", Yun139FakeAPI::path("getUserInfo"),
                 {DriveFake::Response::json(R"({"code":401,"message":"token expired"})")});
    auto [none, error] = linkOf(*provider, "f1");
    EXPECT_FALSE(none);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "token expired");
    EXPECT_EQ(fake->requestCount(Yun139FakeAPI::path("downloadRequest")), 0u);

    fake->script("POST", Yun139FakeAPI::path("getUserInfo"), {xmlAnswer("<result><userName>x</userName></result>")});
    // An account answer without an MSISDN ends the chain quietly: no link, no error, and no second
    // request.
    auto [noMSISDN, noError] = linkOf(*provider, "f1");
    EXPECT_FALSE(noMSISDN);
    EXPECT_FALSE(noError);
    // The log has not been cleared, so this 0 covers both attempts so far.
    EXPECT_EQ(fake->requestCount(Yun139FakeAPI::path("downloadRequest")), 0u);

    fake->script("POST", Yun139FakeAPI::path("downloadRequest"),
                 {xmlAnswer("<result><resultCode>0</resultCode></result>")});
    // The account call works this time, but the link answer holds no address; that too ends with
    // neither link nor error.
    auto [noLink, stillNoError] = linkOf(*provider, "f1");
    EXPECT_FALSE(noLink);
    EXPECT_FALSE(stillNoError);

    // Nothing is scripted here: the drive itself refuses an id it does not know, and its result
    // code becomes the error.
    auto [refused, refusal] = linkOf(*provider, "unknown");
    EXPECT_FALSE(refused);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, 9000);
}

TEST_F(Yun139, AProviderGoneBeforeTheAccountAnswersStillEndsTheLinkOnce) {
    drive->addContent("f1", Yun139FakeAPI::root, "a.mkv");
    auto held = xmlAnswer("<result><msisdn>13800138000</msisdn></result>");
    // Keeps the answer back until releaseStalled(), which leaves time to drop the provider while
    // the call is under way.
    held.stallUntilReleased = true;
    fake->script("POST", Yun139FakeAPI::path("getUserInfo"), {held});
    Calls<std::optional<URL>, std::optional<NSError>> done;
    provider->getDownloadURL("f1", done.handler());
    // The request must have arrived before the provider goes; otherwise the test might drop it
    // before the call had begun.
    ASSERT_TRUE(fake->waitForRequests(Yun139FakeAPI::path("getUserInfo"), 1));
    // Gives up the fixture's reference. The completion must still run, exactly once, and with an
    // error rather than the empty pair of a missing MSISDN.
    provider.reset();
    fake->releaseStalled();
    auto [link, error] = done.wait();
    EXPECT_FALSE(link);
    EXPECT_TRUE(error);
    EXPECT_EQ(done.count(), 1u);
    EXPECT_EQ(fake->requestCount(Yun139FakeAPI::path("downloadRequest")), 0u);
}

// Notes only how playback ended. The other callbacks are empty, so a failure counts here only if
// it arrives as the error state.
class Reports : public KZPlayerLayerDelegate {
public:
    // Atomic, so that the waiting test can poll them whichever thread the player reports on.
    std::atomic<bool> finished{false}, failed{false};
    void player(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState state) override {
        if (state == KZPlayerState::error) failed = true;
        if (state == KZPlayerState::playFinished) finished = true;
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, double, double, double) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>&) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, int, double) override {}
};

TEST_F(Yun139, TheLinkPlaysInThePlayerCore) {
    std::ifstream in(MediaFixtures::h264AacMkv(), std::ios::binary);
    std::string media((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened reads as an empty string, so this stops the test before it
    // tries to play nothing.
    ASSERT_GT(media.size(), 1000u);
    drive->addContent("clip", Yun139FakeAPI::root, "clip.mkv", media);
    auto [link, error] = linkOf(*provider, "clip");
    ASSERT_TRUE(link);
    auto options = std::make_shared<KZOptions>();
    options->isAutoPlay = true;
    // `format` is a copy, so the two changes reach the player only through the set() below.
    auto format = options->avFmtCtxOptions.get();
    // The link points at the loopback relay over TLS. The player opens its own connection, so it
    // has to be given the relay's certificate authority, and checking stays switched on.
    format["ca_file"] = DriveFake::caCertificateFile();
    format["tls_verify"] = 1;
    options->avFmtCtxOptions.set(format);
    auto reports = std::make_shared<Reports>();
    auto layer = KZPlayerLayer::make(*link, options, reports);
    // Waits for either end, so a playback error shows at once instead of using up the whole time
    // limit.
    ASSERT_TRUE(MainLoop::runUntil([&] { return reports->finished.load() || reports->failed.load(); }, 60));
    EXPECT_TRUE(reports->finished);
    EXPECT_FALSE(reports->failed);
    layer->stop();
    layer.reset();
    // Runs what stopping the layer may have left queued on the main loop before the fixture is
    // torn down.
    MainLoop::drain();
}

// Some accounts are sent a new name with its suffix and others without. The provider finds out
// which from the parent folder that a probe reports, and keeps the answer per account for the
// whole process.
TEST_F(Yun139, TheRenameStyleIsProbedOncePerAccountAndDecidesTheSentName) {
    drive->addContent("f1", Yun139FakeAPI::root, "a.mkv");
    drive->addCatalog("c1", Yun139FakeAPI::root, "Movies");
    struct Case {
        std::optional<std::string> probeParent;
        std::optional<bool> recorded;
        std::string sentName;
    };
    // For a file moved to "/Some/Holiday.mp4", a probe that reports the root records false and
    // "Holiday" is sent; one that reports another parent records true and "Holiday.mp4" is sent.
    std::vector<Case> cases{{std::string(Yun139FakeAPI::root), false, "Holiday"},
                            {std::string("0001A9"), true, "Holiday.mp4"}};
    for (const auto& c : cases) {
        // A new name for each case, because a style already recorded for an account would keep the
        // probe from running.
        std::string user = account();
        SCOPED_TRACE(user);
        drive->setProbeParent(c.probeParent);
        fake->clearLog();
        provider = make(user);
        // Making the provider starts the probe in the background, so the test waits until its
        // result is recorded before it renames anything.
        ASSERT_TRUE(MainLoop::runUntil([&] { return Yun139FileProvider::renameKeepsSuffix().value(user).has_value(); }, 30));
        EXPECT_EQ(Yun139FileProvider::renameKeepsSuffix().value(user), c.recorded);
        auto probes = fake->requests(Yun139FakeAPI::path("getdisk"));
        ASSERT_EQ(probes.size(), 1u);
        // The probe uses the listing call but with a start of -1 and an empty end, which tells it
        // apart from a real page.
        EXPECT_NE(probes[0].body.find("<startNumber>-1</startNumber>\n  <endNumber></endNumber>"), std::string::npos);
        // A second provider for the same account has to use the recorded style; the request count
        // below stays at 1.
        auto again = make(user);
        // The part after "@" tells the provider what kind of item the id names. Only the last
        // component of the target path is used as the new name.
        EXPECT_FALSE(operate([&](auto done) { again->moveItem("f1@file", "/Some/Holiday.mp4", false, done); }));
        EXPECT_EQ(fake->requestCount(Yun139FakeAPI::path("getdisk")), 1u) << "probed once per account";
        EXPECT_EQ(drive->name("f1"), c.sentName);
    }
    // No account name: no probe, and names go unchanged.
    fake->clearLog();
    auto anonymous = make(std::nullopt);
    EXPECT_FALSE(operate([&](auto done) { anonymous->moveItem("f1@file", "b.mkv", false, done); }));
    EXPECT_EQ(drive->name("f1"), "b.mkv");
    EXPECT_FALSE(operate([&](auto done) { anonymous->moveItem("c1@folder", "/x/Season 1", false, done); }));
    EXPECT_EQ(drive->name("c1"), "Season 1");
    EXPECT_EQ(fake->requestCount(Yun139FakeAPI::path("getdisk")), 0u);
}

TEST_F(Yun139, RemoveSendsTheFormOfItsKindAndWhatHasNoRequestIsRefused) {
    drive->addContent("12345", Yun139FakeAPI::root, "a.mkv");
    drive->addCatalog("67890", Yun139FakeAPI::root, "Old");
    EXPECT_FALSE(operate([&](auto done) { provider->removeItem("12345@file", done); }));
    EXPECT_FALSE(operate([&](auto done) { provider->removeItem("67890@folder", done); }));
    EXPECT_FALSE(drive->contains("12345"));
    EXPECT_FALSE(drive->contains("67890"));

    // The file is already gone, so the same removal is refused this time, and a refusal in the
    // result code must come out as an error.
    auto refusal = operate([&](auto done) { provider->removeItem("12345@file", done); });
    ASSERT_TRUE(refusal) << "the drive's refusal inside a 200";
    EXPECT_EQ(refusal->code, 9000);

    // Empties the log of the removals above, so that the check after the loop can demand no
    // request at all.
    fake->clearLog();
    // An id without a kind, an unknown kind, and two operations this provider does not implement:
    // each must complete with an error and send nothing.
    for (auto run : std::vector<std::function<void(OperationCompletion)>>{
             [&](auto done) { provider->removeItem("12345", done); },
             [&](auto done) { provider->moveItem("12345@thing", "b.mkv", false, done); },
             [&](auto done) { provider->deleteItem("12345@file", done); },
             [&](auto done) { provider->create("new", "/", done); },
         })
        EXPECT_TRUE(operate(run));
    EXPECT_TRUE(fake->requests().empty()) << "nothing is sent for an operation without a request";
    auto error = operate([&](auto done) { provider->deleteItem("1@file", done); });
    EXPECT_EQ(error->localizedDescription(), "Unimplemented operation Delete in ArdoFileProvider/Yun139FileProvider");
}

// The status alone decides: an empty result without any account data still counts as reachable,
// while a 204 does not, though it brings no error either.
TEST_F(Yun139, ReachabilityIsJudgedByTheUserInfoCallsStatus) {
    struct Case {
        DriveFake::Response answer;
        bool reachable;
        std::optional<long> code;
    };
    for (const auto& c : std::vector<Case>{{xmlAnswer("<result/>"), true, std::nullopt},
                                           {DriveFake::Response::withStatus(204), false, std::nullopt},
                                           {DriveFake::Response::text("denied", 401), false, 401}}) {
        fake->script("POST", Yun139FakeAPI::path("getUserInfo"), {c.answer});
        Calls<bool, std::optional<NSError>> done;
        provider->isReachable(done.handler());
        auto [reachable, error] = done.wait();
        EXPECT_EQ(reachable, c.reachable);
        EXPECT_EQ(error.has_value(), c.code.has_value());
        // Only the 401 case has an error to look into. It must carry the drive's error domain and
        // the text of the answer.
        if (!error) continue;
        auto record = FileProviderHTTPError::from(*error);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->recordName, FileProviderYun139DriveError::domain);
        EXPECT_EQ(record->serverDescription, "denied");
    }
    EXPECT_TRUE(fake->requests(Yun139FakeAPI::path("getUserInfo")).back().body.empty());
}

// The walk goes into subfolders and reports videos and .nfo files; the picture and the hidden
// ".d.mp4" are passed over.
TEST_F(Yun139, AWalkReportsVideosAndNFOFilesUnderTheirDisplayPaths) {
    drive->addContent("r1", Yun139FakeAPI::root, "root.mkv");
    drive->addCatalog("m", Yun139FakeAPI::root, "Movies");
    drive->addContent("a", "m", "a.mkv");
    drive->addContent("b", "m", "b.nfo");
    drive->addContent("c", "m", "c.jpg");
    drive->addContent("d", "m", ".d.mp4");
    drive->addCatalog("deep", "m", "Deep");
    drive->addContent("e", "deep", "e.mp4");
    auto result = walk("/");
    EXPECT_FALSE(result.error);
    // The expected order is by character code, so "/Movies/Deep" comes before "/Movies/a.mkv"
    // because capitals sort before small letters.
    EXPECT_EQ(result.found, (std::vector<std::string>{"/Movies/Deep/e.mp4", "/Movies/a.mkv", "/Movies/b.nfo", "/root.mkv"}));
    // Starts from a folder id and gives the path to show for it, so "Films" replaces the folder's
    // own name "Movies" in each result.
    EXPECT_EQ(walk("m", "/Films").found,
              (std::vector<std::string>{"/Films/Deep/e.mp4", "/Films/a.mkv", "/Films/b.nfo"}));
}

TEST_F(Yun139, AFolderThatFailsOrCannotBeReadIsReportedAndTheWalkGoesOn) {
    drive->addCatalog("good", Yun139FakeAPI::root, "Good");
    drive->addContent("g", "good", "g.mkv");
    drive->addCatalog("bad", Yun139FakeAPI::root, "Bad");
    drive->addContent("b", "bad", "b.mkv");
    struct Case {
        std::string label;
        DriveFake::Response answer;
    };
    for (const auto& c : std::vector<Case>{{"refused", xmlAnswer("<result><resultCode>500</resultCode></result>")},
                                           {"malformed", xmlAnswer("<result")},
                                           {"not XML", DriveFake::Response::text("oops")},
                                           {"dropped", DriveFake::Response::dropped()}}) {
        SCOPED_TRACE(c.label);
        // Replaces the answer for this one folder, so its b.mkv never shows up while the root and
        // "good" are listed as usual.
        drive->answerCatalog("bad", c.answer);
        auto result = walk("/");
        EXPECT_EQ(result.found, std::vector<std::string>{"/Good/g.mkv"});
        EXPECT_TRUE(result.error) << "a walk with a lost folder does not look whole";
        // The searching flag has to be cleared after a failed walk as well.
        EXPECT_FALSE(provider->isSearchVideo());
    }
}

// Stopping lets the page under way finish and then goes no deeper: the root's own file is
// reported, but "Movies" is never asked for.
TEST_F(Yun139, StoppingBeforeTheFirstPageAnswersStartsNoSubfolder) {
    drive->addCatalog("m", Yun139FakeAPI::root, "Movies");
    drive->addContent("a", "m", "a.mkv");
    drive->addContent("r", Yun139FakeAPI::root, "r.mkv");
    drive->holdNextPage(Yun139FakeAPI::root);
    // Shared with the callback, so the list lives as long as the search can still report to it.
    auto found = std::make_shared<Gathered>();
    Calls<std::optional<NSError>> done;
    provider->searchVideos("/", std::nullopt, [found](auto file) { found->add(file->realPath()); }, done.handler());
    // Stops only once the root page has been asked for, so that the walk is caught in the middle
    // of a request.
    ASSERT_TRUE(fake->waitForRequests(Yun139FakeAPI::path("getdisk"), 1));
    provider->stopSearchingVideos();
    fake->releaseStalled();
    auto [error] = done.wait();
    // A stopped walk counts as a normal end: the completion runs once and without an error.
    EXPECT_FALSE(error);
    EXPECT_EQ(done.count(), 1u);
    EXPECT_EQ(fake->requestCount(Yun139FakeAPI::path("getdisk")), 1u) << "no subfolder was listed";
    EXPECT_EQ(found->sorted(), std::vector<std::string>{"/r.mkv"}) << "the page under way still reports";
}

} // namespace
