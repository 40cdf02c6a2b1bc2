// The image downloader against a loopback image host: resources cached in memory and on disk
// by their key, only pictures kept and within the entry's and the disk's bounds, the default and
// per-download request modifiers in both forms, and cancelling every download under way.
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/PictureLoader.h"
#include "tests/support/DriveFake.h"
#include "tests/support/pictures/PictureBombs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

using Response = DriveFake::Response;

// Two small pictures, told apart by their bytes.
const std::string imageA = PictureBombs::png(3, 2);
const std::string imageB = PictureBombs::poster(4, 6);

// The type is only a label on the answer: the bytes go out unchanged, so /a.jpg is served as
// image/png in spite of its path.
Response picture(std::string bytes, const char* type = "image/png") {
    Response answer;
    answer.body = std::move(bytes);
    answer.contentType = type;
    return answer;
}

// The answers of downloads, waited for.
struct Results {
    // Completions may run on another thread than the test's, so the vector is read and written
    // only under this mutex.
    std::mutex mutex;
    std::condition_variable came;
    // Holds answers in order of arrival, not of request. Tests that index it wait for one answer
    // before starting the next download, or expect the same outcome at both places.
    std::vector<Result<Data>> results;
    // The callback keeps a bare pointer to this object, so a Results has to outlive the downloads
    // it was handed to.
    ImageDownloader::Completion take() {
        return [this](Result<Data> result) {
            std::lock_guard lock(mutex);
            results.push_back(std::move(result));
            came.notify_all();
        };
    }
    // The count is the total since the object was made, as nothing is removed: a test asks for 1,
    // then 2, then 3. An answer that came before the call counts too, and after 30 seconds without
    // enough of them the result is false.
    bool wait(size_t count) {
        std::unique_lock lock(mutex);
        return came.wait_for(lock, std::chrono::seconds(30), [&] { return results.size() >= count; });
    }
    // Returns a copy made under the lock, because a later push_back may move the vector's
    // elements.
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
    // The request comes in const, so the header is set on a copy and the caller's request stays as
    // it was.
    std::optional<URLRequest> modified(const URLRequest& request) const override {
        URLRequest copy = request;
        copy.setValue(value, name);
        return copy;
    }
    void modified(const URLRequest& request,
                  std::function<void(std::optional<URLRequest>)> completion) const override {
        // Without the flag the completion runs before this call returns.
        if (!later) return completion(modified(request));
        auto changed = modified(request);
        // The changed request is worked out before the hop and captured by value, so the block
        // does not touch the modifier, which may be gone by then.
        DispatchQueue::global()->async([completion, changed] { completion(changed); });
    }
};

// Overrides just the returning form; the completion form is inherited from the base.
struct Declining : ImageDownloadRequestModifier {
    std::optional<URLRequest> modified(const URLRequest&) const override { return std::nullopt; }
};

class ImageDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.ready());
        ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
        fake.route("GET", "/a.jpg", picture(imageA));
        fake.route("GET", "/b.jpg", picture(imageB, "image/jpeg"));
    }
    void TearDown() override { FileManager::defaultManager().removeItem(folder); }
    URL url(const std::string& path) { return *URL::string(fake.url(path)); }
    // Repeats the downloader's own naming, the key's SHA-256 inside the folder. If that naming
    // changes, this must follow, or the checks that a file is absent would pass for the wrong
    // reason.
    std::string fileOf(const std::string& key) const { return folder + "/" + sha256String(key); }
    // Looks at the disk directly, since asking the downloader could load the entry into memory or
    // renew its age.
    bool kept(const std::string& key) const { return std::filesystem::exists(fileOf(key)); }

    DriveFake fake;
    // Declared before the downloader, whose initialiser uses it. The UUID gives each test an empty
    // cache of its own.
    std::string folder = FileManager::defaultManager().cachesDirectory() + "/images-" + UUID().uuidString();
    ImageDownloader downloader{{}, folder};
};

TEST_F(ImageDownloaderTest, AResourceIsKeptUnderItsKeyWhicheverAddressServedIt) {
    Results results;
    ImageResource first{"https://images.example/t/p/w200/a.jpg", url("/a.jpg")};
    // True means a download was started; the answer itself comes through the completion.
    EXPECT_TRUE(downloader.retrieveImage(first, results.take()));
    ASSERT_TRUE(results.wait(1));
    ASSERT_TRUE(results.at(0).ok());
    EXPECT_EQ(results.at(0).value().toString(), imageA);

    // Another address, the same key: the kept image, nothing loaded.
    ImageResource moved{first.cacheKey, url("/b.jpg")};
    EXPECT_FALSE(downloader.retrieveImage(moved, results.take())) << "a cache hit runs no download";
    // A cache hit still calls the completion, so the total goes up to two.
    ASSERT_TRUE(results.wait(2));
    EXPECT_EQ(results.at(1).value().toString(), imageA);
    EXPECT_EQ(fake.requestCount("/b.jpg"), 0u);

    // From the disk once memory is gone, and for a new downloader over the same folder.
    downloader.clearMemoryCache();
    EXPECT_EQ(downloader.cachedImage(first.cacheKey)->toString(), imageA);
    // A second downloader starts with nothing in memory, so a hit here can come only from the
    // files in the shared folder.
    ImageDownloader later({}, folder);
    EXPECT_EQ(later.cachedImage(first.cacheKey)->toString(), imageA);
    EXPECT_EQ(fake.requestCount("/a.jpg"), 1u);

    // Another key is another image.
    ImageResource other{"https://images.example/t/p/w500/a.jpg", url("/b.jpg")};
    downloader.retrieveImage(other, results.take());
    ASSERT_TRUE(results.wait(3));
    EXPECT_EQ(results.at(2).value().toString(), imageB);
}

TEST_F(ImageDownloaderTest, AFailedLoadIsAnErrorAndKeepsNothing) {
    Results results;
    ImageResource missing{"key-of-missing", url("/missing.jpg")};
    downloader.retrieveImage(missing, results.take());
    ASSERT_TRUE(results.wait(1));
    ASSERT_FALSE(results.at(0).ok());
    // No route was set for this path, and the host's refusal is reported as a bad server response
    // instead of being taken for a picture.
    EXPECT_EQ(results.at(0).error().code, NSURLErrorBadServerResponse);
    EXPECT_FALSE(downloader.cachedImage("key-of-missing"));
    // Read right after the completion was seen, so the downloader has to drop a download from its
    // count before it reports the result.
    EXPECT_EQ(downloader.runningDownloadCount(), 0u);
}

TEST_F(ImageDownloaderTest, OnlyPicturesWithinTheBoundsAreKeptOrHandedOver) {
    // A picture header and then more bytes than an image may have.
    std::string huge = imageA;
    // One byte over the limit, behind a genuine PNG start, so the refusal is for length and not
    // for content.
    huge.resize(ImageDownloader::kMostImageBytes + 1, '\0');
    struct Case {
        const char* path;
        Response answer;
        std::string domain;
        // The two limits answer differently: too many bytes is a URL error, while the JPEG of
        // 30000 by 30000, 900 million pixels, is an image error for its dimensions.
        long code;
    } cases[] = {
        {"/page.jpg", Response::html("<html><body>Sign in first</body></html>"), UIImageErrorDomain,
         UIImageErrorNotAPicture},
        {"/empty.jpg", picture(""), UIImageErrorDomain, UIImageErrorNotAPicture},
        {"/bomb.jpg", picture(PictureBombs::jpeg(30000, 30000), "image/jpeg"), UIImageErrorDomain,
         UIImageErrorPictureTooLarge},
        {"/huge.png", picture(huge), NSURLErrorDomain, NSURLErrorDataLengthExceedsMaximum},
    };
    Results results;
    size_t answered = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        fake.route("GET", c.path, c.answer);
        const std::string key = std::string("key-of") + c.path;
        downloader.retrieveImage({key, url(c.path)}, results.take());
        // Raises the expected total first, so this case's answer is at answered - 1 below.
        ASSERT_TRUE(results.wait(++answered));
        auto result = results.at(answered - 1);
        // The message is evaluated only when the check fails, which is when the result does hold a
        // value.
        ASSERT_FALSE(result.ok()) << "handed over " << result.value().size() << " bytes";
        EXPECT_EQ(result.error().domain, c.domain);
        EXPECT_EQ(result.error().code, c.code) << result.error().localizedDescription();
        EXPECT_FALSE(downloader.cachedImage(key));
        EXPECT_FALSE(kept(key));
    }
    // Kept directly, the same.
    EXPECT_TRUE(downloader.storeImage("stored-page", Data(std::string_view("<html/>"))));
    // storeImage returns something that tests true when it refuses the bytes, so EXPECT_TRUE here
    // means not stored and EXPECT_FALSE below means stored.
    EXPECT_TRUE(downloader.storeImage("stored-huge", Data(std::string_view(huge))));
    EXPECT_FALSE(downloader.storeImage("stored-picture", Data(std::string_view(imageA))));
    EXPECT_FALSE(kept("stored-page"));
    EXPECT_FALSE(kept("stored-huge"));
    EXPECT_TRUE(kept("stored-picture"));
}

TEST_F(ImageDownloaderTest, TheDiskCacheKeepsItsBoundTheOldestGoingFirst) {
    const size_t one = imageA.size();
    // The last argument bounds the disk cache, here at exactly three copies of the picture.
    ImageDownloader bounded({}, folder, 64 << 20, 3 * one);
    const Data bytes{std::string_view(imageA)};
    for (const char* key : {"k1", "k2", "k3"})
        EXPECT_FALSE(bounded.storeImage(key, bytes));
    // The bound is inclusive: three entries fill it and nothing is dropped yet.
    EXPECT_EQ(bounded.diskCacheSize(), 3 * one);
    // Read from the disk, k1 counts as new.
    bounded.clearMemoryCache();
    ASSERT_TRUE(bounded.cachedImage("k1"));
    // After the read the order from oldest is k2, k3, k1. A fourth entry would make 4 * one
    // against a bound of 3 * one, so one file has to go, and it is k2.
    EXPECT_FALSE(bounded.storeImage("k4", bytes));
    EXPECT_FALSE(kept("k2")) << "the oldest goes first";
    EXPECT_TRUE(kept("k1"));
    EXPECT_TRUE(kept("k3"));
    EXPECT_TRUE(kept("k4"));
    EXPECT_EQ(bounded.diskCacheSize(), 3 * one);
    bounded.clearMemoryCache();
    // Memory was cleared first, as k2 could otherwise still be answered from there after its file
    // is gone.
    EXPECT_FALSE(bounded.cachedImage("k2"));

    // The next launch finds the files as they are, the oldest by their times.
    const auto now = std::filesystem::file_time_type::clock::now();
    // The times are set an hour apart because files written moments after one another might not
    // differ clearly. From oldest the order is k3, k1, k4.
    std::filesystem::last_write_time(fileOf("k3"), now - std::chrono::hours(3));
    std::filesystem::last_write_time(fileOf("k1"), now - std::chrono::hours(2));
    std::filesystem::last_write_time(fileOf("k4"), now - std::chrono::hours(1));
    ImageDownloader next({}, folder, 64 << 20, 2 * one);
    // Opening a folder that is already over the bound of 2 * one deletes nothing; room is made
    // when something is stored.
    EXPECT_EQ(next.diskCacheSize(), 3 * one) << "an earlier launch's files count";
    // With k5 the total would be 4 * one, so the two oldest, k3 and k1, go and k4 and k5 fill the
    // bound.
    EXPECT_FALSE(next.storeImage("k5", bytes));
    EXPECT_FALSE(kept("k3"));
    EXPECT_FALSE(kept("k1"));
    EXPECT_TRUE(kept("k4"));
    EXPECT_TRUE(kept("k5"));
    EXPECT_EQ(next.diskCacheSize(), 2 * one);
}

TEST_F(ImageDownloaderTest, AKeptFileThatIsNoPictureIsDroppedAndLoadedAgain) {
    // As an earlier version kept an error page under the key's file name.
    const std::string key = "https://images.example/t/p/w200/a.jpg";
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the whole page is on disk before
    // the lookup.
    std::ofstream(fileOf(key), std::ios::binary) << "<html><body>502 Bad Gateway</body></html>";
    EXPECT_FALSE(downloader.cachedImage(key));
    // The lookup itself removed the file, with no download or store in between.
    EXPECT_FALSE(kept(key));
    Results results;
    EXPECT_TRUE(downloader.retrieveImage({key, url("/a.jpg")}, results.take()))
        << "loaded, not taken from disk";
    ASSERT_TRUE(results.wait(1));
    ASSERT_TRUE(results.at(0).ok());
    EXPECT_EQ(results.at(0).value().toString(), imageA);
    EXPECT_TRUE(kept(key));
}

TEST_F(ImageDownloaderTest, EveryRequestGoesThroughTheDefaultModifierUnlessItNamesItsOwn) {
    Results results;
    // This form takes an address and no key, and repeating it sends a new request, which is why
    // the same path can serve for several checks here.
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
    // Both modifiers write the same header, so its value tells whose change reached the host.
    EXPECT_EQ(fake.requests("/a.jpg").back().header("X-Modified"), "own");

    // The resource form goes through it too.
    downloader.retrieveImage({"key-b", url("/b.jpg")}, results.take());
    ASSERT_TRUE(results.wait(4));
    // The modifier passed to the previous download applied to that one alone; the default is still
    // in place.
    EXPECT_EQ(fake.requests("/b.jpg").back().header("X-Modified"), "default");

    // A modifier that gives no request sends nothing.
    const size_t sent = fake.requestCount("/a.jpg");
    downloader.downloadImage(url("/a.jpg"), results.take(), std::make_shared<Declining>());
    ASSERT_TRUE(results.wait(5));
    ASSERT_FALSE(results.at(4).ok());
    // Declining still calls the completion, with the cancelled error, so a caller is not left
    // waiting.
    EXPECT_EQ(results.at(4).error().code, NSURLErrorCancelled);
    EXPECT_EQ(fake.requestCount("/a.jpg"), sent);
}

TEST_F(ImageDownloaderTest, CancellingAllEndsEveryDownloadUnderWay) {
    fake.route("GET", "/slow-1.jpg", Response::stalled());
    fake.route("GET", "/slow-2.jpg", Response::stalled());
    Results results;
    downloader.downloadImage(url("/slow-1.jpg"), results.take());
    downloader.retrieveImage({"slow-2", url("/slow-2.jpg")}, results.take());
    // Both requests must have reached the host before the cancel, otherwise the test might cancel
    // downloads that had not begun.
    ASSERT_TRUE(fake.waitForRequests("/slow-1.jpg", 1));
    ASSERT_TRUE(fake.waitForRequests("/slow-2.jpg", 1));
    EXPECT_EQ(downloader.runningDownloadCount(), 2u);
    downloader.cancelAllDownloads();
    ASSERT_TRUE(results.wait(2));
    // The two cancellations may arrive in either order, so both places get the same checks.
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_FALSE(results.at(i).ok());
        EXPECT_EQ(results.at(i).error().code, NSURLErrorCancelled);
    }
    EXPECT_EQ(downloader.runningDownloadCount(), 0u);
    EXPECT_FALSE(downloader.cachedImage("slow-2"));
    // The held answers are let go only after the checks, so they cannot have ended the downloads
    // themselves.
    fake.releaseStalled();

    // Downloads that start afterwards are not touched.
    downloader.downloadImage(url("/a.jpg"), results.take());
    ASSERT_TRUE(results.wait(3));
    EXPECT_TRUE(results.at(2).ok());
}

} // namespace
