// The image downloader against a loopback image host: resources cached in memory and on disk
// by their key, the default and per-download request modifiers in both forms, and cancelling
// every download under way.
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/DriveFake.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using Response = DriveFake::Response;

// The answers of downloads, waited for.
struct Results {
    std::mutex mutex;
    std::condition_variable came;
    std::vector<Result<Data>> results;
    ImageDownloader::Completion take() {
        return [this](Result<Data> result) {
            std::lock_guard lock(mutex);
            results.push_back(std::move(result));
            came.notify_all();
        };
    }
    bool wait(size_t count) {
        std::unique_lock lock(mutex);
        return came.wait_for(lock, std::chrono::seconds(30), [&] { return results.size() >= count; });
    }
    Result<Data> at(size_t i) {
        std::lock_guard lock(mutex);
        return results.at(i);
    }
};

// Sets a header; optionally answers from another thread, later.
struct HeaderModifier : ImageDownloadRequestModifier {
    std::string name, value;
    bool later = false;
    HeaderModifier(std::string name, std::string value, bool later = false)
        : name(std::move(name)), value(std::move(value)), later(later) {}
    std::optional<URLRequest> modified(const URLRequest& request) const override {
        URLRequest copy = request;
        copy.setValue(value, name);
        return copy;
    }
    void modified(const URLRequest& request,
                  std::function<void(std::optional<URLRequest>)> completion) const override {
        if (!later) return completion(modified(request));
        auto changed = modified(request);
        DispatchQueue::global()->async([completion, changed] { completion(changed); });
    }
};

struct Declining : ImageDownloadRequestModifier {
    std::optional<URLRequest> modified(const URLRequest&) const override { return std::nullopt; }
};

class ImageDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.ready());
        ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
        fake.route("GET", "/a.jpg", Response::text("image a"));
        fake.route("GET", "/b.jpg", Response::text("image b"));
    }
    void TearDown() override { FileManager::defaultManager().removeItem(folder); }
    URL url(const std::string& path) { return *URL::string(fake.url(path)); }

    DriveFake fake;
    std::string folder = FileManager::defaultManager().cachesDirectory() + "/images-" + UUID().uuidString();
    ImageDownloader downloader{{}, folder};
};

TEST_F(ImageDownloaderTest, AResourceIsKeptUnderItsKeyWhicheverAddressServedIt) {
    Results results;
    ImageResource first{"https://images.example/t/p/w200/a.jpg", url("/a.jpg")};
    EXPECT_TRUE(downloader.retrieveImage(first, results.take()));
    ASSERT_TRUE(results.wait(1));
    ASSERT_TRUE(results.at(0).ok());
    EXPECT_EQ(results.at(0).value().toString(), "image a");

    // Another address, the same key: the kept image, nothing loaded.
    ImageResource moved{first.cacheKey, url("/b.jpg")};
    EXPECT_FALSE(downloader.retrieveImage(moved, results.take())) << "a cache hit runs no download";
    ASSERT_TRUE(results.wait(2));
    EXPECT_EQ(results.at(1).value().toString(), "image a");
    EXPECT_EQ(fake.requestCount("/b.jpg"), 0u);

    // From the disk once memory is gone, and for a new downloader over the same folder.
    downloader.clearMemoryCache();
    EXPECT_EQ(downloader.cachedImage(first.cacheKey)->toString(), "image a");
    ImageDownloader later({}, folder);
    EXPECT_EQ(later.cachedImage(first.cacheKey)->toString(), "image a");
    EXPECT_EQ(fake.requestCount("/a.jpg"), 1u);

    // Another key is another image.
    ImageResource other{"https://images.example/t/p/w500/a.jpg", url("/b.jpg")};
    downloader.retrieveImage(other, results.take());
    ASSERT_TRUE(results.wait(3));
    EXPECT_EQ(results.at(2).value().toString(), "image b");
}

TEST_F(ImageDownloaderTest, AFailedLoadIsAnErrorAndKeepsNothing) {
    Results results;
    ImageResource missing{"key-of-missing", url("/missing.jpg")};
    downloader.retrieveImage(missing, results.take());
    ASSERT_TRUE(results.wait(1));
    ASSERT_FALSE(results.at(0).ok());
    EXPECT_EQ(results.at(0).error().code, NSURLErrorBadServerResponse);
    EXPECT_FALSE(downloader.cachedImage("key-of-missing"));
    EXPECT_EQ(downloader.runningDownloadCount(), 0u);
}

TEST_F(ImageDownloaderTest, EveryRequestGoesThroughTheDefaultModifierUnlessItNamesItsOwn) {
    Results results;
    downloader.downloadImage(url("/a.jpg"), results.take());
    ASSERT_TRUE(results.wait(1));
    EXPECT_EQ(fake.requests("/a.jpg").back().header("X-Modified"), "");

    downloader.setDefaultRequestModifier(std::make_shared<HeaderModifier>("X-Modified", "default"));
    downloader.downloadImage(url("/a.jpg"), results.take());
    ASSERT_TRUE(results.wait(2));
    EXPECT_EQ(fake.requests("/a.jpg").back().header("X-Modified"), "default");

    // A modifier that answers later, from another thread.
    downloader.downloadImage(url("/a.jpg"), results.take(),
                             std::make_shared<HeaderModifier>("X-Modified", "own", true));
    ASSERT_TRUE(results.wait(3));
    ASSERT_TRUE(results.at(2).ok());
    EXPECT_EQ(fake.requests("/a.jpg").back().header("X-Modified"), "own");

    // The resource form goes through it too.
    downloader.retrieveImage({"key-b", url("/b.jpg")}, results.take());
    ASSERT_TRUE(results.wait(4));
    EXPECT_EQ(fake.requests("/b.jpg").back().header("X-Modified"), "default");

    // A modifier that gives no request sends nothing.
    const size_t sent = fake.requestCount("/a.jpg");
    downloader.downloadImage(url("/a.jpg"), results.take(), std::make_shared<Declining>());
    ASSERT_TRUE(results.wait(5));
    ASSERT_FALSE(results.at(4).ok());
    EXPECT_EQ(results.at(4).error().code, NSURLErrorCancelled);
    EXPECT_EQ(fake.requestCount("/a.jpg"), sent);
}

TEST_F(ImageDownloaderTest, CancellingAllEndsEveryDownloadUnderWay) {
    fake.route("GET", "/slow-1.jpg", Response::stalled());
    fake.route("GET", "/slow-2.jpg", Response::stalled());
    Results results;
    downloader.downloadImage(url("/slow-1.jpg"), results.take());
    downloader.retrieveImage({"slow-2", url("/slow-2.jpg")}, results.take());
    ASSERT_TRUE(fake.waitForRequests("/slow-1.jpg", 1));
    ASSERT_TRUE(fake.waitForRequests("/slow-2.jpg", 1));
    EXPECT_EQ(downloader.runningDownloadCount(), 2u);
    downloader.cancelAllDownloads();
    ASSERT_TRUE(results.wait(2));
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_FALSE(results.at(i).ok());
        EXPECT_EQ(results.at(i).error().code, NSURLErrorCancelled);
    }
    EXPECT_EQ(downloader.runningDownloadCount(), 0u);
    EXPECT_FALSE(downloader.cachedImage("slow-2"));
    fake.releaseStalled();

    // Downloads that start afterwards are not touched.
    downloader.downloadImage(url("/a.jpg"), results.take());
    ASSERT_TRUE(results.wait(3));
    EXPECT_TRUE(results.at(2).ok());
}

} // namespace
