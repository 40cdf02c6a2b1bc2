// What no real server here answers on demand: quota, hidden and read-only flags, odd hrefs,
// statuses without a case, bodies that are no XML, failing 207s, slow folders, previews under
// a host name, an untrusted certificate.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Web/SessionDelegate.h"
#include "ArdoFileProvider/Web/tests/TestWebProvider.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "ArdoFileProvider/WebDAV/tests/WebDAVTestSupport.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/HttpFake.h"
#include "tests/support/RawHttpFake.h"
#include "tests/support/SelfSignedServer.h"
#include "tests/support/TricklingServer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

using namespace webdavtest;
using namespace std::chrono_literals;

namespace {

std::string entry(const std::string& href, const std::string& props, const std::string& status = "HTTP/1.1 200 OK") {
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props + "</d:prop><d:status>" + status +
           "</d:status></d:propstat></d:response>";
}
std::string folderProps() {
    return "<d:resourcetype><d:collection/></d:resourcetype>";
}
RawHttpFake::Response multistatus(const std::string& entries) {
    return {207, "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">" + entries + "</d:multistatus>",
            {{"Content-Type", "application/xml; charset=utf-8"}}};
}

// A tree served from a table of folder paths (with their trailing "/") to answers.
class Tree {
public:
    Tree()
        : fake_([this](const RawHttpFake::Request& request) { return answer(request); }) {}

    void set(const std::string& target, RawHttpFake::Response response) {
        std::lock_guard lock(mutex_);
        answers_[target] = std::move(response);
    }
    // Answers to `target` wait until release() (or the fake stops).
    void hold(const std::string& target) {
        std::lock_guard lock(mutex_);
        held_.insert(target);
    }
    void release() { released_ = true; }
    std::shared_ptr<WebDAVFileProvider> provider(std::optional<URLCredential> credential = std::nullopt) {
        return WebDAVFileProvider::make(*URL::string(fake_.url("/dav/")), std::move(credential));
    }
    size_t count(const std::string& target) const {
        size_t n = 0;
        for (const auto& request : fake_.requests())
            n += request.target == target;
        return n;
    }
    bool waitFor(const std::string& target, size_t n = 1) const {
        return fake_.waitForRequests([&](const RawHttpFake::Request& r) { return r.target == target; }, n);
    }
    RawHttpFake& fake() { return fake_; }

private:
    RawHttpFake::Response answer(const RawHttpFake::Request& request) {
        bool held;
        {
            std::lock_guard lock(mutex_);
            held = held_.count(request.target) > 0;
        }
        while (held && !released_ && !fake_.stopping())
            std::this_thread::sleep_for(2ms);
        std::lock_guard lock(mutex_);
        auto it = answers_.find(request.target);
        if (it == answers_.end()) return {404, "not here", {}};
        return it->second;
    }

    std::mutex mutex_;
    std::map<std::string, RawHttpFake::Response> answers_;
    std::set<std::string> held_;
    std::atomic<bool> released_{false};
    RawHttpFake fake_;
};

} // namespace

TEST(WebDAVFake, StorageComesFromTheQuotaProperties) {
    struct Case {
        std::string props;
        int64_t available;
        std::optional<int64_t> total;
    };
    const Case cases[] = {
        {"<d:quota-available-bytes>1000</d:quota-available-bytes><d:quota-used-bytes>500</d:quota-used-bytes>", 1000, 1500},
        {"<d:quota-available-bytes>1000</d:quota-available-bytes>", 1000, std::nullopt},
        {"<d:quota-available-bytes>lots</d:quota-available-bytes><d:quota-used-bytes>7</d:quota-used-bytes>", 0, 7},
        {"<d:quota-available-bytes>9223372036854775807</d:quota-available-bytes><d:quota-used-bytes>1</d:quota-used-bytes>",
         INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.props);
        Tree tree;
        tree.set("/dav/", multistatus(entry("/dav/", c.props)));
        auto provider = tree.provider();
        Await<std::shared_ptr<VolumeObject>> done;
        provider->storageProperties(done.handler());
        auto volume = done.wait();
        ASSERT_TRUE(volume && *volume);
        EXPECT_EQ((*volume)->availableCapacity(), c.available);
        auto total = resourceValue<int64_t>((*volume)->allValues(), URLResourceKeys::volumeTotalCapacityKey);
        EXPECT_EQ(total, c.total);
        auto asked = tree.fake().requests().front();
        EXPECT_EQ(asked.header("Depth"), "0");
        EXPECT_NE(asked.body.find("<D:quota-available-bytes/>"), std::string::npos);
    }
    Tree silent;
    silent.set("/dav/", {500, "<html/>", {}});
    Await<std::shared_ptr<VolumeObject>> none;
    silent.provider()->storageProperties(none.handler());
    auto nothing = none.wait();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
}

TEST(WebDAVFake, HiddenReadOnlyAndDisplayNamesAsTheServerSaysThem) {
    Tree tree;
    tree.set("/dav/Movies/",
             multistatus(entry("/dav/Movies", folderProps()) +
                         entry("http://www.127.0.0.1/dav/Movies/a b.mkv",
                               "<d:displayname>Shown.mkv</d:displayname><d:isreadonly>1</d:isreadonly>") +
                         entry("c.mkv", "<d:ishidden>1</d:ishidden>") +
                         entry("/dav/Movies/.dot.mkv", "") +
                         entry("/dav/Movies/d.mkv", "<d:displayname>../../escape</d:displayname>")));
    auto provider = tree.provider();
    auto [items, error] = list(*provider, "/Movies");
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(names(items), (std::vector<std::string>{"Shown.mkv", "d.mkv"}));
    for (const auto& item : items)
        EXPECT_EQ(item->isReadOnly(), item->name() == "Shown.mkv") << item->name();
    EXPECT_EQ(paths(items), (std::vector<std::string>{"/Movies/a b.mkv", "/Movies/d.mkv"}));

    provider->setShowHiddenFiles(true);
    auto shown = list(*provider, "/Movies");
    EXPECT_EQ(paths(shown.first),
              (std::vector<std::string>{"/Movies/.dot.mkv", "/Movies/a b.mkv", "/Movies/c.mkv", "/Movies/d.mkv"}));
}

// Entries whose hrefs climb with encoded dots are not listed (and logged): none of them can be
// read or removed as if it were the folder, its parent, or another file of the folder.
TEST(WebDAVFake, EntriesWithEncodedDotSegmentsAreNotListed) {
    std::mutex mutex;
    std::vector<std::string> warnings;
    setProviderLogHook([&](ProviderLogLevel level, std::string_view text, bool) {
        std::lock_guard lock(mutex);
        if (level == ProviderLogLevel::warning) warnings.emplace_back(text);
    });
    Tree tree;
    tree.set("/dav/Movies/",
             multistatus(entry("/dav/Movies/", folderProps()) + entry("/dav/Movies/%2e%2e", folderProps()) +
                         entry("/dav/Movies/%2E", folderProps()) +
                         entry("/dav/Movies/%2e%2e/%2e%2e/escape.srt", "") +
                         entry("/dav/Movies/.%2e/a.mkv", "") + entry("/dav/Movies/ok.mkv", "")));
    auto provider = tree.provider();
    auto [items, error] = list(*provider, "/Movies");
    setProviderLogHook(nullptr);
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(paths(items), std::vector<std::string>{"/Movies/ok.mkv"});
    std::lock_guard lock(mutex);
    EXPECT_GE(
        std::count_if(warnings.begin(), warnings.end(),
                      [](const std::string& line) { return line.find("dot segment") != std::string::npos; }),
        4);
}

TEST(WebDAVFake, AFolderRefusedWithItsSlashIsAskedOnceWithout) {
    Tree tree;
    tree.set("/dav/Movies", multistatus(entry("/dav/Movies", folderProps()) + entry("/dav/Movies/a.mkv", "")));
    auto provider = tree.provider();
    auto [items, error] = list(*provider, "/Movies");
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(names(items), std::vector<std::string>{"a.mkv"});
    EXPECT_EQ(tree.count("/dav/Movies/"), 1u);
    EXPECT_EQ(tree.count("/dav/Movies"), 1u);

    auto [none, missing] = list(*provider, "/Shows");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 404);
    EXPECT_EQ(FileProviderHTTPError::from(*missing)->path, "/Shows");
    EXPECT_EQ(tree.count("/dav/Shows/") + tree.count("/dav/Shows"), 2u);
}

TEST(WebDAVFake, EveryFailingAnswerIsAnError) {
    struct Case {
        RawHttpFake::Response answer;
        long code;
        const char* inDescription;
    };
    const Case cases[] = {
        {{418, "teapot", {}}, 500, "418"},
        {{599, "", {}}, 500, "599"},
        {{302, "", {}}, 302, "302"},
        {{207, "<html><body>Please log in<br></body></html>", {}}, 500, "multistatus"},
        {{200, "", {}}, 500, "multistatus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.status);
        Tree tree;
        tree.set("/dav/x/", c.answer);
        tree.set("/dav/x", c.answer);
        auto provider = tree.provider();
        auto [items, error] = list(*provider, "x");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "FileProviderWebDavError");
        EXPECT_EQ(error->code, c.code);
        EXPECT_NE(error->localizedDescription().find(c.inDescription), std::string::npos) << error->localizedDescription();
        EXPECT_TRUE(items.empty());

        // The same answer ends a walk at its root with the error.
        Walk walk;
        walk.start(*provider, "x");
        auto completion = walk.done.wait();
        ASSERT_TRUE(completion && *completion);
        EXPECT_EQ((*completion)->code, c.code);
    }
}

TEST(WebDAVFake, FailuresInsideA207FailTheFileOperation) {
    Tree tree;
    std::string body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
                       "<D:response><D:href>/dav/a.mkv</D:href><D:status>HTTP/1.1 200 OK</D:status></D:response>"
                       "<D:response><D:href>/dav/a/b.mkv</D:href><D:status>HTTP/1.1 423 Locked</D:status></D:response>"
                       "</D:multistatus>";
    tree.set("/dav/a", {207, body, {{"Content-Type", "text/xml"}}});
    auto provider = tree.provider();
    Await<std::optional<NSError>> done;
    provider->moveItem("a", "b", done.handler());
    auto outcome = done.wait();
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->code, 423);
    EXPECT_EQ(FileProviderHTTPError::from(**outcome)->serverDescription, body);
    auto sent = tree.fake().requests().back();
    EXPECT_EQ(sent.method, "MOVE");
    EXPECT_EQ(sent.header("Destination"), tree.fake().url("/dav/b"));
    EXPECT_EQ(sent.header("Overwrite"), "F");
}

TEST(WebDAVFake, ACancelledSearchEndsOnceAsCancelled) {
    Tree tree;
    tree.hold("/dav/slow/");
    tree.set("/dav/slow/", multistatus(entry("/dav/slow/a.mkv", "")));
    auto provider = tree.provider();
    Await<Listing> done;
    auto handler = done.handler();
    auto progress = provider->searchFiles("slow", false, FilePredicate::value(true), nullptr,
                                          [handler](auto items, auto error) { handler({items, error}); });
    ASSERT_TRUE(tree.waitFor("/dav/slow/"));
    progress->cancel();
    auto result = done.wait();
    tree.release();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->second);
    EXPECT_EQ(result->second->code, NSURLErrorCancelled);
    EXPECT_TRUE(result->first.empty());
    drainCalls(*provider->operation_queue(), *provider->dispatch_queue());
    EXPECT_EQ(done.calls(), 1);
}

TEST(WebDAVFake, AReleasedProviderStillAnswersEveryCaller) {
    Tree tree;
    tree.hold("/dav/slow/");
    tree.set("/dav/slow/", multistatus(""));
    auto provider = tree.provider();
    Await<Listing> listed;
    auto handler = listed.handler();
    provider->contentsOfDirectory("slow", [handler](auto items, auto error) { handler({items, error}); });
    Walk walk;
    walk.start(*provider, "slow");
    ASSERT_TRUE(tree.waitFor("/dav/slow/", 2));
    provider.reset();
    auto result = listed.wait();
    auto walked = walk.done.wait();
    tree.release();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->second);
    ASSERT_TRUE(walked && *walked);
    EXPECT_EQ(listed.calls(), 1);
    EXPECT_EQ(walk.done.calls(), 1);
}

TEST(WebDAVFake, AStoppedWalkFinishesItsFolderAndEntersNoOther) {
    Tree tree;
    tree.hold("/dav/");
    tree.set("/dav/", multistatus(entry("/dav/", folderProps()) + entry("/dav/a.mkv", "") +
                                  entry("/dav/Sub/", folderProps())));
    tree.set("/dav/Sub/", multistatus(entry("/dav/Sub/b.mkv", "")));
    auto provider = tree.provider();
    Walk walk;
    walk.start(*provider, "/");
    ASSERT_TRUE(tree.waitFor("/dav/"));
    provider->stopSearchingVideos();
    tree.release();
    auto completion = walk.done.wait();
    ASSERT_TRUE(completion && *completion);
    EXPECT_EQ((*completion)->code, NSURLErrorCancelled);
    EXPECT_EQ(walk.sortedFound(), std::vector<std::string>{"/a.mkv"});
    EXPECT_EQ(tree.count("/dav/Sub/"), 0u);
    EXPECT_FALSE(provider->isSearchVideo());
}

TEST(WebDAVFake, OneWalkEndingDoesNotCutAnotherShort) {
    Tree tree;
    tree.hold("/dav/Slow/Deep/");
    tree.set("/dav/Slow/", multistatus(entry("/dav/Slow/Deep/", folderProps())));
    tree.set("/dav/Slow/Deep/", multistatus(entry("/dav/Slow/Deep/More/", folderProps())));
    tree.set("/dav/Slow/Deep/More/", multistatus(entry("/dav/Slow/Deep/More/z.mkv", "")));
    tree.set("/dav/Fast/", multistatus(entry("/dav/Fast/f.mkv", "")));
    auto provider = tree.provider();
    Walk slow, fast;
    slow.start(*provider, "Slow");
    ASSERT_TRUE(tree.waitFor("/dav/Slow/Deep/"));
    fast.start(*provider, "Fast");
    auto fastEnd = fast.done.wait();
    ASSERT_TRUE(fastEnd);
    EXPECT_FALSE(*fastEnd);
    EXPECT_TRUE(provider->isSearchVideo()) << "the slow walk still runs";
    tree.release();
    auto slowEnd = slow.done.wait();
    ASSERT_TRUE(slowEnd);
    EXPECT_FALSE(*slowEnd);
    EXPECT_EQ(slow.sortedFound(), std::vector<std::string>{"/Slow/Deep/More/z.mkv"});
}

TEST(WebDAVFake, ManyFoldersRetriedWithoutTheSlashDoNotStallTheWalk) {
    Tree tree;
    std::string root = entry("/dav/", folderProps());
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        std::string name = "F" + std::to_string(i);
        root += entry("/dav/" + name, folderProps());
        // Only the form without the slash answers.
        tree.set("/dav/" + name, multistatus(entry("/dav/" + name + "/v.mkv", "")));
        expected.push_back("/" + name + "/v.mkv");
    }
    tree.set("/dav/", multistatus(root));
    auto provider = tree.provider();
    provider->setMaximumOperationTasks(1);
    Walk walk;
    walk.start(*provider, "/");
    auto completion = walk.done.wait(30s);
    ASSERT_TRUE(completion) << "the walk stalled";
    EXPECT_FALSE(*completion);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walk.sortedFound(), expected);
    EXPECT_TRUE(walk.failedFolders.empty());
}

TEST(WebDAVFake, AFailingFolderIsReportedAndTheWalkGoesOn) {
    Tree tree;
    tree.set("/dav/", multistatus(entry("/dav/Locked/", folderProps()) + entry("/dav/Open/", folderProps())));
    tree.set("/dav/Locked/", {403, "no", {}});
    tree.set("/dav/Locked", {403, "no", {}});
    tree.set("/dav/Open/", multistatus(entry("/dav/Open/o.mkv", "")));
    auto provider = tree.provider();
    Walk walk;
    walk.start(*provider, "/");
    auto completion = walk.done.wait();
    ASSERT_TRUE(completion);
    EXPECT_FALSE(*completion);
    EXPECT_EQ(walk.sortedFound(), std::vector<std::string>{"/Open/o.mkv"});
    ASSERT_EQ(walk.failedFolders.size(), 1u);
    EXPECT_EQ(walk.failedFolders[0], "/Locked: Status 403: Forbidden");
}

// A server whose folders name each other as subfolders (the answers differ, so only the paths
// tell the loop): each folder is asked for once, each video reported once.
TEST(WebDAVFake, FoldersNamingEachOtherAreWalkedOnce) {
    Tree tree;
    tree.set("/dav/", multistatus(entry("/dav/A/", folderProps()) + entry("/dav/B/", folderProps())));
    tree.set("/dav/A/", multistatus(entry("/dav/A/a.mkv", "") + entry("/dav/B/", folderProps())));
    tree.set("/dav/B/", multistatus(entry("/dav/B/b.mkv", "") + entry("/dav/A/", folderProps())));
    auto provider = tree.provider();
    Walk walk;
    walk.start(*provider, "/");
    auto completion = walk.done.wait();
    ASSERT_TRUE(completion);
    EXPECT_FALSE(*completion);
    EXPECT_EQ(walk.sortedFound(), (std::vector<std::string>{"/A/a.mkv", "/B/b.mkv"}));
    EXPECT_EQ(tree.count("/dav/A/"), 1u);
    EXPECT_EQ(tree.count("/dav/B/"), 1u);
}

namespace {

// A 1x1 PNG.
const std::string onePixelPNG(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
    70);

// A provider for the preview host whose name leads to the fake.
std::shared_ptr<WebDAVFileProvider> previewProvider(RawHttpFake& fake) {
    auto provider = WebDAVFileProvider::make(*URL::string("http://dav.teracloud.jp/dav/"), std::nullopt);
    auto delegate = std::make_shared<SessionDelegate>(std::weak_ptr<FileProviderOperations>(provider));
    URLSessionConfiguration configuration;
    configuration.connectTo = {"dav.teracloud.jp:80:127.0.0.1:" + std::to_string(fake.port())};
    provider->setSession(URLSession::make(configuration, delegate, provider->operation_queue()));
    return provider;
}

using Thumbnail = std::pair<std::shared_ptr<UIImage>, std::optional<NSError>>;

Thumbnail thumbnail(WebDAVFileProvider& provider, const std::string& path) {
    Await<Thumbnail> done;
    auto handler = done.handler();
    provider.thumbnailOfFile(path, [handler](auto image, auto error) { handler({image, error}); });
    auto result = done.wait();
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(Thumbnail{});
}

} // namespace

TEST(WebDAVFake, ThumbnailsComeOnlyFromThePreviewHost) {
    RawHttpFake fake([](const RawHttpFake::Request& request) -> RawHttpFake::Response {
        if (request.path() == "/dav/image.png") return {200, onePixelPNG, {{"Content-Type", "image/png"}}};
        if (request.path() == "/dav/page.png") return {200, "<html/>", {{"Content-Type", "text/html"}}};
        if (request.path() == "/dav/odd.png") return {418, "", {}};
        return {404, "missing", {}};
    });
    auto provider = previewProvider(fake);
    auto image = thumbnail(*provider, "image.png");
    EXPECT_TRUE(image.first);
    EXPECT_FALSE(image.second);
    auto asked = fake.requests().back();
    EXPECT_EQ(asked.query(), "preview&size=64.0x64.0");
    EXPECT_EQ(asked.header("Host"), "dav.teracloud.jp");

    auto page = thumbnail(*provider, "page.png");
    EXPECT_FALSE(page.first);
    EXPECT_FALSE(page.second);
    auto missing = thumbnail(*provider, "none.png");
    EXPECT_FALSE(missing.first);
    ASSERT_TRUE(missing.second);
    EXPECT_EQ(missing.second->code, 404);
    EXPECT_EQ(FileProviderHTTPError::from(*missing.second)->path, "/dav/none.png");
    auto odd = thumbnail(*provider, "odd.png");
    ASSERT_TRUE(odd.second);
    EXPECT_EQ(odd.second->code, 500);

    // Elsewhere nothing is asked, and the answer comes after the call returned.
    Tree other;
    auto plain = other.provider();
    auto caller = std::this_thread::get_id();
    std::atomic<bool> onCaller{false};
    Await<Thumbnail> done;
    auto handler = done.handler();
    plain->thumbnailOfFile("image.png", [&onCaller, caller, handler](auto image, auto error) {
        onCaller = std::this_thread::get_id() == caller;
        handler({image, error});
    });
    auto refused = done.wait();
    ASSERT_TRUE(refused && refused->second);
    EXPECT_EQ(refused->second->code, NSURLErrorResourceUnavailable);
    EXPECT_FALSE(onCaller) << "answered inside the call";
    EXPECT_TRUE(other.fake().requests().empty());
}

TEST(WebDAVFake, APreviewThatFailsInTransportSaysSo) {
    std::shared_ptr<WebDAVFileProvider> provider;
    {
        RawHttpFake gone([](const RawHttpFake::Request&) { return RawHttpFake::Response{}; });
        provider = previewProvider(gone);
    }
    auto result = thumbnail(*provider, "image.png");
    EXPECT_FALSE(result.first);
    ASSERT_TRUE(result.second);
    EXPECT_EQ(result.second->domain, NSURLErrorDomain);
}

TEST(WebDAVFake, PropertiesAndShareLinksAreRefusedOnce) {
    Tree tree;
    auto provider = tree.provider();
    Await<std::optional<NSError>> shared;
    auto shareHandler = shared.handler();
    provider->shareLink("a.mkv", [shareHandler](auto link, auto error) {
        EXPECT_FALSE(link);
        shareHandler(error);
    });
    auto share = shared.wait();
    ASSERT_TRUE(share && *share);
    EXPECT_EQ((*share)->code, NSFeatureUnsupportedError);

    Await<std::optional<NSError>> described;
    auto describeHandler = described.handler();
    provider->propertiesOfFile("a.mkv", [describeHandler](auto properties, auto keys, auto error) {
        EXPECT_TRUE(properties.empty());
        EXPECT_TRUE(keys.empty());
        describeHandler(error);
    });
    auto properties = described.wait();
    ASSERT_TRUE(properties && *properties);
    EXPECT_EQ((*properties)->code, NSURLErrorResourceUnavailable);
    drainCalls(*provider->operation_queue(), *provider->dispatch_queue());
    EXPECT_EQ(shared.calls(), 1);
    EXPECT_EQ(described.calls(), 1);
    EXPECT_TRUE(tree.fake().requests().empty());
}

TEST(WebDAVFake, PlayAddresses) {
    // A credential service answers at once, with the login in the address and no request.
    auto service = WebDAVFileProvider::make(*URL::string("https://dav.jianguoyun.com/dav/"),
                                            URLCredential(std::string("me"), std::string("p@ss")));
    service->setNeedUseBasicAccessToken(true);
    Await<std::optional<URL>> direct;
    service->playableURL("/Movies/a b.mkv", direct.handler());
    auto address = direct.wait();
    ASSERT_TRUE(address && *address);
    EXPECT_EQ((*address)->absoluteString(), "https://me:p%40ss@dav.jianguoyun.com/dav/Movies/a%20b.mkv");
    EXPECT_FALSE(service->needUseBasicAccessToken());

    Tree tree;
    tree.set("/dav/Movies/a%20b.mkv", {206, "01234567", {{"Content-Type", "video/x-matroska"}}});
    auto provider = tree.provider(URLCredential(std::string("me"), std::string("secret")));
    Await<std::optional<URL>> probed;
    provider->playableURL("Movies//a b.mkv", probed.handler());
    auto played = probed.wait();
    ASSERT_TRUE(played && *played);
    EXPECT_EQ((*played)->absoluteString(), tree.fake().url("/dav/Movies/a%20b.mkv"));
    EXPECT_TRUE(provider->needUseBasicAccessToken());
    auto probe = tree.fake().requests().back();
    EXPECT_EQ(probe.method, "GET");
    EXPECT_EQ(probe.header("Range"), "bytes=0-7");
    EXPECT_EQ(probe.header("Authorization"), "") << "no password up front over plain http";
}

TEST(WebDAVFake, TheProbesAnswerDecidesThePlayAddressAndTheBasicFlag) {
    // A second host to redirect to.
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/v.mp4", HttpFake::Response::bytes("01234567", "video/mp4"));
    enum class Expect { file, credential, target };
    struct Case {
        const char* what;
        RawHttpFake::Response answer;
        Expect expect;
    };
    const std::string file = "/dav/Movies/a%20b.mkv";
    const Case cases[] = {
        {"matroska", {206, "01234567", {{"Content-Type", "video/x-matroska"}}}, Expect::file},
        {"octet stream", {206, "01234567", {{"Content-Type", "application/octet-stream"}}}, Expect::file},
        {"html", {200, "<html/>", {{"Content-Type", "text/html; charset=utf-8"}}}, Expect::file},
        // As HTTP/2 servers send it.
        {"lower-case header", {206, "01234567", {{"content-type", "video/mp4"}}}, Expect::file},
        {"audio", {206, "01234567", {{"Content-Type", "audio/mpeg"}}}, Expect::credential},
        {"no type", {206, "01234567", {}}, Expect::credential},
        {"redirect elsewhere", {302, "", {{"Location", elsewhere.url("/v.mp4")}}}, Expect::target},
        // The same address in other letters is no redirect.
        {"redirect in other case", {302, "", {{"Location", "/DAV/Movies/a%20b.mkv"}}}, Expect::file},
        // Within the server the file's address keeps its login: the engines follow the
        // redirect on that origin only.
        {"redirect within the server", {302, "", {{"Location", "/store/v.mp4"}}}, Expect::file},
    };
    for (const auto& c : cases) {
        Tree tree;
        tree.set(file, c.answer);
        tree.set("/DAV/Movies/a%20b.mkv", {206, "01234567", {{"Content-Type", "video/mp4"}}});
        tree.set("/store/v.mp4", {206, "01234567", {{"Content-Type", "video/mp4"}}});
        auto provider = tree.provider(URLCredential(std::string("me"), std::string("secret")));
        bool expectedFlag = c.expect == Expect::file;
        provider->setNeedUseBasicAccessToken(!expectedFlag);
        Await<std::optional<URL>> done;
        provider->playableURL("/Movies/a b.mkv", done.handler());
        auto url = done.wait();
        ASSERT_TRUE(url && *url) << c.what;
        std::string expected = c.expect == Expect::file ? tree.fake().url(file)
                               : c.expect == Expect::target
                                   ? elsewhere.url("/v.mp4")
                                   : provider->credentialURL("/Movies/a b.mkv")->absoluteString();
        EXPECT_EQ((*url)->absoluteString(), expected) << c.what;
        EXPECT_EQ(provider->needUseBasicAccessToken(), expectedFlag) << c.what;
        EXPECT_EQ(done.calls(), 1) << c.what;
        if (c.expect == Expect::credential) {
            EXPECT_NE(expected.find("me:secret@"), std::string::npos)
                << "the engines answer from the user info";
        }
    }

    // A server that cannot be reached gets the credential address too.
    auto gone = WebDAVFileProvider::make(*URL::string("http://127.0.0.1:1/dav/"),
                                         URLCredential(std::string("me"), std::string("secret")));
    gone->setNeedUseBasicAccessToken(true);
    Await<std::optional<URL>> failed;
    gone->playableURL("/a.mkv", failed.handler());
    auto fallback = failed.wait();
    ASSERT_TRUE(fallback && *fallback);
    EXPECT_EQ((*fallback)->absoluteString(), "http://me:secret@127.0.0.1:1/dav/a.mkv");
    EXPECT_FALSE(gone->needUseBasicAccessToken());
}

TEST(WebDAVFake, PlayAddressRequestsOfOneProviderTakeTurns) {
    Tree tree;
    tree.set("/dav/first.mkv", {206, "01234567", {{"Content-Type", "video/x-matroska"}}});
    tree.set("/dav/second.mp3", {206, "01234567", {{"Content-Type", "audio/mpeg"}}});
    tree.hold("/dav/first.mkv");
    auto provider = tree.provider(URLCredential(std::string("me"), std::string("secret")));
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> answers; // path, the flag read in the completion
    Await<bool> bothDone;
    auto record = [&](const std::string& name) {
        return [&, name](std::optional<URL>) {
            std::lock_guard lock(mutex);
            answers.emplace_back(name, provider->needUseBasicAccessToken());
            if (answers.size() == 2) bothDone.handler()(true);
        };
    };
    provider->playableURL("/first.mkv", record("first"));
    ASSERT_TRUE(tree.waitFor("/dav/first.mkv"));
    // Asked while the first waits for its answer: it must not overtake it.
    provider->playableURL("/second.mp3", record("second"));
    tree.release();
    ASSERT_TRUE(bothDone.wait(std::chrono::seconds(60)));
    std::lock_guard lock(mutex);
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>>{{"first", true}, {"second", false}}));
}

TEST(WebDAVFake, APlayAddressForAReleasedProviderStillAnswersOnce) {
    Tree tree;
    tree.set("/dav/a.mp3", {206, "01234567", {{"Content-Type", "audio/mpeg"}}});
    tree.hold("/dav/a.mp3");
    auto provider = tree.provider(URLCredential(std::string("me"), std::string("secret")));
    Await<std::optional<URL>> done;
    provider->playableURL("/a.mp3", done.handler());
    ASSERT_TRUE(tree.waitFor("/dav/a.mp3"));
    provider.reset();
    tree.release();
    auto url = done.wait(std::chrono::seconds(60));
    ASSERT_TRUE(url);
    EXPECT_FALSE(*url) << "no credential address without the provider";
    EXPECT_EQ(done.calls(), 1);
}

TEST(WebDAVFake, AnUntrustedCertificateIsRefused) {
    // The handshake fails before any method is looked at.
    SelfSignedServer server({{"GET", "/dav/", 200, "x"}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    auto provider = WebDAVFileProvider::make(*URL::string(server.url("/dav/")), std::nullopt);
    auto [items, error] = list(*provider, "/");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    EXPECT_TRUE(items.empty());
}

TEST(WebDAVFake, ReachabilityFollowsTheServersAnswer) {
    auto reach = [](WebDAVFileProvider& provider) {
        Await<std::pair<bool, std::optional<NSError>>> done;
        auto handler = done.handler();
        provider.isReachable([handler](bool ok, auto error) { handler({ok, error}); });
        auto result = done.wait();
        EXPECT_TRUE(result) << "no completion";
        return result.value_or(std::pair<bool, std::optional<NSError>>{});
    };
    Tree tree;
    tree.set("/dav/", multistatus(entry("/dav/", folderProps())));
    auto up = reach(*tree.provider());
    EXPECT_TRUE(up.first);
    EXPECT_FALSE(up.second);
    EXPECT_EQ(tree.fake().requests().back().header("Depth"), "0");

    Tree locked;
    locked.set("/dav/", {401, "", {}});
    auto refused = reach(*locked.provider());
    EXPECT_FALSE(refused.first);
    EXPECT_FALSE(refused.second);

    std::shared_ptr<WebDAVFileProvider> nobody;
    {
        Tree gone;
        nobody = gone.provider();
    }
    auto down = reach(*nobody);
    EXPECT_FALSE(down.first);
    ASSERT_TRUE(down.second);
    EXPECT_EQ(down.second->domain, NSURLErrorDomain);
}

TEST(WebDAVFake, ACopyIsItsOwnProviderOfTheSameServer) {
    Tree tree;
    tree.set("/dav/", multistatus(entry("/dav/", folderProps()) + entry("/dav/a.mkv", "")));
    auto original = tree.provider(URLCredential(std::string("me"), std::string("secret")));
    original->setUseCache(true);
    original->setNeedUseBasicAccessToken(true);
    auto copied = std::dynamic_pointer_cast<WebDAVFileProvider>(original->copy());
    ASSERT_TRUE(copied);
    ASSERT_NE(copied, original);
    EXPECT_EQ(copied->baseURL(), original->baseURL());
    EXPECT_EQ(copied->credential()->password, "secret");
    EXPECT_TRUE(copied->useCache());
    EXPECT_FALSE(copied->needUseBasicAccessToken());
    EXPECT_EQ(copied->webDavBasicAccessToken(), original->webDavBasicAccessToken());
    original.reset();
    auto [items, error] = list(*copied, "/");
    ASSERT_FALSE(error);
    EXPECT_EQ(names(items), std::vector<std::string>{"a.mkv"});
}

// A PROPFIND answer that sends one more response every 50 ms never lets the 1 s request timeout
// fire and never ends: the listing fails at its deadline (ten request timeouts), named as such.
TEST(WebDAVFake, AListingThatNeverEndsFailsAtItsDeadline) {
    auto chunk = [](const std::string& text) {
        char size[16];
        snprintf(size, sizeof size, "%zx", text.size());
        return std::string(size) + "\r\n" + text + "\r\n";
    };
    TricklingServer server("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n" +
                               chunk("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">"),
                           chunk(entry("/dav/a.mkv", "")), 50ms);
    auto provider = WebDAVFileProvider::make(
        *URL::string("http://127.0.0.1:" + std::to_string(server.port()) + "/dav/"), std::nullopt);
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 1;
    configuration.timeoutIntervalForResource = 3600;
    auto delegate = std::make_shared<SessionDelegate>(std::weak_ptr<FileProviderOperations>(provider));
    provider->setSession(URLSession::make(configuration, delegate, provider->operation_queue()));
    Await<Listing> done;
    auto handler = done.handler();
    const auto started = std::chrono::steady_clock::now();
    provider->contentsOfDirectory("/", [handler](auto items, auto error) {
        handler({std::move(items), error});
    });
    auto result = done.wait(60s);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result) << "the listing had not ended after 60 s";
    auto [items, error] = *result;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    EXPECT_EQ(error->code, NSURLErrorTimedOut) << error->localizedDescription();
    EXPECT_EQ(error->userInfo.at(URLErrorDeadlineKey), "listing");
    EXPECT_EQ(error->localizedDescription(), "The folder listing of / did not end within 10 s.");
    EXPECT_TRUE(items.empty());
    EXPECT_GE(took.count(), 10.0);
    EXPECT_GE(server.piecesSent(), 100u);
}
