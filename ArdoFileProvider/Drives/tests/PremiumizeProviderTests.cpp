// Premiumize: listings with breadcrumb paths, item records and details, the account name,
// reachability, the video walk, and multipart rename and delete with the API's refusals inside
// a 200, against the loopback API that parses every multipart body strictly.

#include "ArdoFileProvider/Drives/FileProviderPremiumizeDriveError.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "tests/support/DriveFakePremiumize.h"
#include "tests/support/MediaFixtures.h"

#include <fstream>
#include <iterator>

namespace {

using nlohmann::json;
using google_test::Gathered;

// Fixture that gives a test its own fake server, scripted API and provider. The provider finds the
// fake through the host setting in UserDefaults, and the helpers below turn its callbacks into
// blocking calls, so a test reads as a straight sequence.
class Premiumize : public ::testing::Test {
protected:
    static constexpr const char* token = "pm-token-31c4";

    void SetUp() override {
        // A function-local static runs its initialiser once per process, so the certificate
        // authority is installed for the first test and the remembered result is asserted again by
        // the later ones.
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        // The setting lives in the process-wide defaults and outlasts the test. It is rewritten
        // here before the provider is made, because the fake of an earlier test may have had
        // another address.
        UserDefaults::standard()->set(fake->baseURL().c_str(), PremiumizeFileProvider::hostSettingKey);
        pm = std::make_unique<PremiumizeFakeAPI>(*fake, token);
        provider = PremiumizeFileProvider::make(URLCredential(std::string(), std::string(token)));
    }
    void TearDown() override {
        // Checked in TearDown so that a malformed body fails whichever test sent it, even one that
        // does not look at bodies itself.
        EXPECT_EQ(pm->brokenBodies(), 0u) << "every multipart body keeps the form";
        // An ASSERT that returns early skips a test's own release of a stalled answer, so it is
        // repeated here, before the main loop is drained and the members are destroyed.
        fake->releaseStalled();
        MainLoop::drain();
    }

    // Waits for the completion and hands back its two values. The count is read straight after the
    // wait, so a second completion is noticed only if it has come by then.
    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> list(const std::string& path) {
        Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
        provider->contentsOfDirectory(path, done.handler());
        auto [items, error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return {items, error};
    }
    // Drops the error: callers see a failed lookup as a null object.
    std::shared_ptr<FileObject> attributes(const std::string& path) {
        Calls<std::shared_ptr<FileObject>, std::optional<NSError>> done;
        provider->attributesOfItem(path, done.handler());
        return std::get<0>(done.wait());
    }
    struct Walk {
        std::vector<std::string> found;
        std::optional<NSError> error;
    };
    // Collects the paths found until the completion comes. The collector is shared with the
    // callback, which keeps it alive if a late call comes, and the result is sorted, so
    // expectations do not depend on the order in which folders answer.
    Walk walk(const std::string& path, std::optional<std::string> realPath = std::nullopt) {
        auto found = std::make_shared<Gathered>();
        Calls<std::optional<NSError>> done;
        provider->searchVideos(
            path, realPath, [found](std::shared_ptr<FileObject> file) { found->add(file->realPath()); },
            done.handler());
        auto [error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return {found->sorted(), error};
    }
    // Runs one operation to its completion. The caller's function must pass on the completion it
    // is given, or the wait has nothing to end it.
    std::optional<NSError> operate(std::function<void(OperationCompletion)> start) {
        Calls<std::optional<NSError>> done;
        start(done.handler());
        auto [error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return error;
    }

    // Members are destroyed in reverse order, so the provider goes first, then the API built on
    // the fake, and the fake itself last.
    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<PremiumizeFakeAPI> pm;
    std::shared_ptr<PremiumizeFileProvider> provider;
};

TEST_F(Premiumize, ShortIdsListTheRootAndItemsTakeTheirPathsFromTheBreadcrumbs) {
    pm->addFolder("movies", PremiumizeFakeAPI::root, "Movies");
    pm->addFile("a", "movies", "a.mkv", "12345");
    pm->addFile("top", PremiumizeFakeAPI::root, "top.mp4");
    pm->addFile("hid", PremiumizeFakeAPI::root, ".hidden.mp4");
    // An empty id, a slash and a one-character id are three spellings of the root; the longer
    // "movies" further down is sent as a real id.
    for (const std::string root : {"", "/", "x"}) {
        SCOPED_TRACE(root);
        // Emptied each round so that back() below can only be a request of this round.
        fake->clearLog();
        auto [items, error] = list(root);
        EXPECT_FALSE(error);
        // The root holds three entries. The dot file is left out, which leaves the folder at index
        // 0 and top.mp4 at index 1.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[1]->realPath(), "/top.mp4");
        auto sent = fake->requests("/api/folder/list").back();
        EXPECT_EQ(sent.queryItem("includebreadcrumbs"), "true");
        // The root is asked for by leaving the id out, not by sending the root's own id.
        EXPECT_FALSE(sent.queryItem("id"));
        EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + token);
    }
    auto [inside, error] = list("movies");
    ASSERT_EQ(inside.size(), 1u);
    // The path is built from folder names, while the parent stays an id: "/Movies/a.mkv" has the
    // parent "movies".
    EXPECT_EQ(inside[0]->realPath(), "/Movies/a.mkv");
    EXPECT_EQ(inside[0]->parent(), "movies");
    EXPECT_EQ(inside[0]->size(), 5);
    EXPECT_EQ(inside[0]->downloadURL(), fake->url(PremiumizeFakeAPI::mediaPath("a")));
    provider->setShowHiddenFiles(true);
    EXPECT_EQ(list("/").first.size(), 3u);
}

TEST_F(Premiumize, ListingsThatAreNotListingsFailWithBadServerResponse) {
    // The first answer reports success with an empty content array but carries no breadcrumbs, and
    // still fails. A refusal inside a 200, a body that is not JSON, a dropped connection and a 401
    // all end in the same error code, so callers of a listing cannot tell them apart by it.
    for (const auto& answer : {DriveFake::Response::json(R"({"status":"success","content":[]})"),
                               DriveFake::Response::json(R"({"status":"error","message":"Folder not found"})"),
                               DriveFake::Response::text("<html/>"), DriveFake::Response::dropped(),
                               DriveFake::Response::json(R"({"message":"Not logged in."})", 401)}) {
        fake->script("GET", "/api/folder/list", {answer});
        auto [items, error] = list("/");
        EXPECT_TRUE(items.empty());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
    }
}

TEST_F(Premiumize, ItemRecordsFollowTheAPIsKeys) {
    // The first crumb stands for the root and adds nothing to the path, so "My Files" does not
    // appear in "/Movies/a.SRT". The last crumb gives the parent id, "m".
    json crumbs = json::array({{{"id", "r"}, {"name", "My Files"}}, {{"id", "m"}, {"name", "Movies"}}});
    auto item = PremiumizeFileObject::make(
        {{"id", "i"}, {"name", "a.SRT"}, {"resx", "1920"}, {"resy", "10x"}, {"duration", "5400.9"}, {"vcodec", "h264"},
         {"acodec", "aac"}, {"created_at", 1700000000}, {"link", "https://cdn/x"}},
        &crumbs);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->realPath(), "/Movies/a.SRT");
    EXPECT_EQ(item->parent(), "m");
    EXPECT_TRUE(item->isSubtitle());
    EXPECT_TRUE(item->isTextSubtitle());
    // Numbers arrive as text. "1920" is read whole, "10x" is refused rather than cut to 10, and
    // the duration "5400.9" loses its fraction and becomes 5400.
    EXPECT_EQ(item->videoWidth(), 1920);
    EXPECT_FALSE(item->videoHeight());
    EXPECT_EQ(item->videoDuration(), 5400);
    // A record without a size gives -1, which keeps an unknown size apart from an empty file.
    EXPECT_EQ(item->size(), -1);
    EXPECT_EQ(item->creationDate()->secondsSince1970, 1700000000);
    // The record has one date, created_at, and it serves as the modification date too.
    EXPECT_EQ(item->modifiedDate()->secondsSince1970, 1700000000);
    // Without a type key the record counts as a file; the folder below says so explicitly.
    EXPECT_TRUE(item->isRegularFile());
    EXPECT_EQ(item->downloadURL(), "https://cdn/x");

    // An empty crumb array puts the item directly under the root with an empty parent id. The
    // calls further down pass a null pointer instead, which is accepted as well.
    json none = json::array();
    auto root = PremiumizeFileObject::make({{"id", "i"}, {"name", "b.nfo"}, {"type", "folder"}}, &none);
    EXPECT_EQ(root->realPath(), "/b.nfo");
    EXPECT_EQ(root->parent(), "");
    EXPECT_TRUE(root->isDirectory());
    EXPECT_FALSE(root->isVideo());
    EXPECT_TRUE(PremiumizeFileObject::make({{"id", "x"}, {"name", "c.XML"}}, nullptr)->isXML());
    // Both id and name are required; a record lacking either yields no object.
    EXPECT_FALSE(PremiumizeFileObject::make({{"id", "x"}}, nullptr));
    EXPECT_FALSE(PremiumizeFileObject::make({{"name", "x"}}, nullptr));
    // "1e400" is beyond the range of a double, and "9e18" is finite and below the signed 64-bit
    // maximum of about 9.22e18, yet both are refused along with negative and not-a-number values.
    // The item itself is still made, just without a duration.
    for (const char* duration : {"1e400", "-5", "nan", "9e18"})
        EXPECT_FALSE(PremiumizeFileObject::make({{"id", "x"}, {"name", "v.mkv"}, {"duration", duration}}, nullptr)
                         ->videoDuration())
            << duration;
}

TEST_F(Premiumize, ItemsAndFoldersAreReadByTheirOwnRequests) {
    pm->addFolder("movies", PremiumizeFakeAPI::root, "Movies");
    pm->addFile("a", "movies", "a.mkv");
    auto file = attributes("a");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "a.mkv");
    EXPECT_FALSE(file->isDirectory());
    EXPECT_EQ(fake->requests("/api/item/details").back().queryItem("id"), "a");

    // The prefix "FOLDER@" selects the folder request and is stripped before the id is sent. It
    // differs from the "@folder" and "@file" suffixes that rename and delete take, which are not
    // taken apart here.
    auto folder = attributes("FOLDER@movies");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory());
    EXPECT_EQ(folder->name(), "Movies");
    EXPECT_EQ(folder->parent(), PremiumizeFakeAPI::root);
    auto head = fake->requests("/api/folder/list").back();
    EXPECT_EQ(head.queryItem("id"), "movies");
    // A listing asks for breadcrumbs to build paths; this lookup of a single folder does not.
    EXPECT_FALSE(head.queryItem("includebreadcrumbs"));

    EXPECT_FALSE(attributes("a@file")) << "an operation path is an item id to the API";
    EXPECT_EQ(fake->requests("/api/item/details").back().queryItem("id"), "a@file");
}

TEST_F(Premiumize, TheAccountNameIsTheCustomerIdWhenItIsText) {
    Calls<std::optional<std::string>> named;
    provider->getAccountName(named.handler());
    EXPECT_EQ(std::get<0>(named.wait()), "4711");
    // The same digits as before, now as a JSON number. The value is not converted to text, so no
    // name is reported.
    pm->setCustomerId(4711);
    Calls<std::optional<std::string>> number;
    provider->getAccountName(number.handler());
    EXPECT_FALSE(std::get<0>(number.wait()));
}

TEST_F(Premiumize, ReachabilityIsJudgedByTheAccountRequestsStatus) {
    struct Case {
        DriveFake::Response answer;
        bool reachable;
        bool error;
    };
    // An empty JSON object with a 200 is enough to be reachable. A 204 is a success without an
    // error but still not reachable, and the 401 is unreachable with an error that keeps the
    // response text.
    for (const auto& c : std::vector<Case>{{DriveFake::Response::json("{}"), true, false},
                                           {DriveFake::Response::withStatus(204), false, false},
                                           {DriveFake::Response::text("Not logged in.", 401), false, true}}) {
        fake->script("GET", "/api/account/info", {c.answer});
        Calls<bool, std::optional<NSError>> done;
        provider->isReachable(done.handler());
        auto [reachable, error] = done.wait();
        EXPECT_EQ(reachable, c.reachable);
        // Must stop the test on a mismatch, since the lines below dereference the error.
        ASSERT_EQ(error.has_value(), c.error);
        if (!error) continue;
        auto record = FileProviderHTTPError::from(*error);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->recordName, FileProviderPremiumizeDriveError::domain);
        EXPECT_EQ(record->serverDescription, "Not logged in.");
    }
}

TEST_F(Premiumize, AWalkReportsFilesOnlyAndWalksEveryFolder) {
    pm->addFolder("movies", PremiumizeFakeAPI::root, "Movies");
    pm->addFile("a", "movies", "a.mkv");
    pm->addFile("n", "movies", "a.nfo");
    pm->addFile("p", "movies", "poster.jpg");
    pm->addFile("t", "movies", "notes.txt");
    pm->addFile("h", "movies", ".h.mkv");
    pm->addFolder("named", "movies", "Season.mkv");
    pm->addFile("e", "named", "e01.mp4");
    pm->addFolder("hidden", "movies", ".private");
    pm->addFile("x", "hidden", "x.mkv");
    auto result = walk("movies");
    EXPECT_FALSE(result.error);
    // The order is by byte value, where capitals come before small letters, so "Season.mkv"
    // precedes "a.mkv".
    EXPECT_EQ(result.found, (std::vector<std::string>{"/Movies/Season.mkv/e01.mp4", "/Movies/a.mkv", "/Movies/a.nfo",
                                                      "/Movies/poster.jpg"}))
        << "a folder named like a video is walked, not reported; hidden folders are skipped";
    EXPECT_EQ(fake->requests("/api/folder/list").front().queryItem("id"), "movies") << "the folder probe";
}

TEST_F(Premiumize, AFailedFolderIsReportedAndAStopBeforeTheProbeListsNothing) {
    pm->addFolder("good", PremiumizeFakeAPI::root, "Good");
    pm->addFile("g", "good", "g.mkv");
    pm->addFolder("bad", PremiumizeFakeAPI::root, "Bad");
    // The body is not JSON, so this folder cannot be read. The walk must still deliver the file
    // from its sibling and hand over the error at the end.
    pm->answerFolder("bad", DriveFake::Response::text("oops"));
    auto result = walk("/", "");
    EXPECT_EQ(result.found, std::vector<std::string>{"/Good/g.mkv"});
    EXPECT_TRUE(result.error);

    fake->clearLog();
    // The stalled answer holds the walk at its first request. The order matters: wait until the
    // request has arrived, stop the search, then release the answer. Released before the stop, the
    // walk could go on to list the folder, and the count of one would depend on timing.
    fake->script("GET", "/api/folder/list", {DriveFake::Response::stalled()});
    Calls<std::optional<NSError>> done;
    provider->searchVideos("good", std::nullopt, [](auto) { ADD_FAILURE() << "found"; }, done.handler());
    ASSERT_TRUE(fake->waitForRequests("/api/folder/list", 1));
    provider->stopSearchingVideos();
    fake->releaseStalled();
    auto [error] = done.wait();
    // A stopped search completes normally; stopping is not reported as an error.
    EXPECT_FALSE(error);
    EXPECT_EQ(fake->requestCount("/api/folder/list"), 1u) << "only the probe";
}

TEST_F(Premiumize, RenameAndDeleteAreStrictMultipartPostsAndRefusalsInsideA200AreErrors) {
    pm->addFolder("f1", PremiumizeFakeAPI::root, "Old");
    pm->addFile("i1", PremiumizeFakeAPI::root, "a.mkv");
    pm->addFile("i2", PremiumizeFakeAPI::root, "b.mkv");
    // Only the last part of the destination is used: "/elsewhere/" is dropped and the item is
    // renamed where it is. The suffix "@file" tells the provider which kind of item to address and
    // is not sent, as the fields below show.
    EXPECT_FALSE(operate([&](auto done) { provider->moveItem("i1@file", "/elsewhere/New & \"odd\" name.mkv", false, done); }));
    EXPECT_EQ(pm->name("i1"), "New & \"odd\" name.mkv");
    // Comparing the whole map also proves that no further field was sent, and that quotes and the
    // ampersand travel unescaped in a part's body.
    EXPECT_EQ(pm->lastFields(), (std::map<std::string, std::string>{{"id", "i1"}, {"name", "New & \"odd\" name.mkv"}}));
    // A destination without a slash is taken as the new name as it stands.
    EXPECT_FALSE(operate([&](auto done) { provider->moveItem("f1@folder", "Season 1", false, done); }));
    EXPECT_EQ(pm->name("f1"), "Season 1");
    EXPECT_FALSE(operate([&](auto done) { provider->removeItem("i2@file", done); }));
    EXPECT_FALSE(pm->contains("i2"));
    EXPECT_FALSE(operate([&](auto done) { provider->removeItem("f1@folder", done); }));
    EXPECT_FALSE(pm->contains("f1"));
    auto sent = fake->requests("/api/item/rename").front();
    EXPECT_TRUE(sent.header("Content-Type").starts_with("multipart/form-data; boundary=Boundary-"));
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + token);

    // No item with this id was ever added, so the fake has nothing to delete.
    auto refused = operate([&](auto done) { provider->removeItem("gone@file", done); });
    ASSERT_TRUE(refused) << "the API refuses inside a 200";
    auto record = FileProviderHTTPError::from(*refused);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordName, FileProviderPremiumizeDriveError::domain);
    EXPECT_EQ(record->serverDescription, "Item not found");
    // The record keeps the path as the caller gave it, suffix included, not the bare id that is
    // sent to the API.
    EXPECT_EQ(record->path, "gone@file");
}

// Needs no server: the body is built by a static function from the fields and a given boundary, so
// it can be compared byte by byte. The empty line ends a part's headers, and the two extra hyphens
// after the last boundary end the body.
TEST(PremiumizeMultipart, EachFieldIsOnePartEndedByCRLFAndTheBodyByTheClosingBoundary) {
    EXPECT_EQ(PremiumizeFileProvider::multipartBody({{"id", "i1"}, {"name", "a b.mkv"}}, "Boundary-X"),
              "--Boundary-X\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\ni1\r\n"
              "--Boundary-X\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\na b.mkv\r\n"
              "--Boundary-X--\r\n");
}

TEST_F(Premiumize, OperationsWithoutARequestAreRefusedUnsent) {
    struct Case {
        std::string text;
        std::function<void(PremiumizeFileProvider&, OperationCompletion)> run;
    };
    // The first three operations are refused whatever their arguments here. The last two do exist
    // but need a known suffix to choose between the file and folder requests, so "i@thing" and a
    // bare "i" are refused. Note that deleteItem is refused even for a valid path, while
    // removeItem is the call that deletes.
    std::vector<Case> cases{
        {"Unimplemented operation Create in ArdoFileProvider/PremiumizeFileProvider",
         [](auto& p, auto done) { p.create("n", "/", done); }},
        {"Unimplemented operation Copy in ArdoFileProvider/PremiumizeFileProvider",
         [](auto& p, auto done) { p.copyItem("i@file", "x", false, done); }},
        {"Unimplemented operation Delete in ArdoFileProvider/PremiumizeFileProvider",
         [](auto& p, auto done) { p.deleteItem("i@file", done); }},
        {"No folder or file to Remove in ArdoFileProvider/PremiumizeFileProvider",
         [](auto& p, auto done) { p.removeItem("i@thing", done); }},
        {"No folder or file to Move in ArdoFileProvider/PremiumizeFileProvider",
         [](auto& p, auto done) { p.moveItem("i", "x", false, done); }},
    };
    // Clears the log so that the check after the loop covers these five operations alone. The
    // shareLink call comes after that check and is judged by its completion only.
    fake->clearLog();
    for (const auto& c : cases) {
        auto error = operate([&](auto done) { c.run(*provider, done); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), c.text);
    }
    EXPECT_TRUE(fake->requests().empty());
    Calls<std::optional<URL>, std::optional<NSError>> link;
    provider->shareLink("i", link.handler());
    auto [none, unsupported] = link.wait();
    EXPECT_FALSE(none);
    EXPECT_TRUE(unsupported) << "no caller is left waiting for a link";
}

// Keeps just the two states that end a playback. The flags are atomic, so they may be set on a
// different thread from the one that polls them.
class Reports : public KZPlayerLayerDelegate {
public:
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

TEST_F(Premiumize, AListedFilesLinkPlaysInThePlayerCore) {
    std::ifstream in(MediaFixtures::h264AacMkv(), std::ios::binary);
    std::string media((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened reads as an empty string; this stops the test here instead of
    // letting it look like a playback failure.
    ASSERT_GT(media.size(), 1000u);
    pm->addFile("clip", PremiumizeFakeAPI::root, "clip.mkv", media);
    auto [items, error] = list("/");
    ASSERT_EQ(items.size(), 1u);
    auto link = URL::string(items[0]->downloadURL().value_or(""));
    ASSERT_TRUE(link);
    auto options = std::make_shared<KZOptions>();
    options->isAutoPlay = true;
    // This is a copy of the options, so the changes below take effect only through the set call,
    // which must come before the layer is made.
    auto format = options->avFmtCtxOptions.get();
    // FFmpeg makes its own TLS connection, so the fake's authority is named to it here as well. No
    // request headers are set, so the link has to open without the account token.
    format["ca_file"] = DriveFake::caCertificateFile();
    format["tls_verify"] = 1;
    options->avFmtCtxOptions.set(format);
    auto reports = std::make_shared<Reports>();
    auto layer = KZPlayerLayer::make(*link, options, reports);
    // Waiting for either flag lets a failed playback end the wait at once rather than after the
    // full 60 seconds.
    ASSERT_TRUE(MainLoop::runUntil([&] { return reports->finished.load() || reports->failed.load(); }, 60));
    EXPECT_TRUE(reports->finished);
    EXPECT_FALSE(reports->failed);
    // The player is stopped and released before the drain, so work it left on the main loop runs
    // while the delegate and the fake server still exist.
    layer->stop();
    layer.reset();
    MainLoop::drain();
}

} // namespace
