#pragma once
// The home tiles on a seeded library in the app's own store, with TMDB artwork served by the
// loopback nginx (JPEGs under /t/p/w400 and /t/p/original; anything else 404) and frame
// thumbnails made by the ffmpeg command under the thumbnail manager's names. A route can send
// one artwork path to another host instead (a slowed answer).

#include "tests/support/LibrarySeed.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Home/HomeTileInterfaceFiles.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIViewController.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace hometiles {

constexpr double kWait = 30;

// Sends TMDB image requests to nginx's folder of this process, or to a route's own address;
// remembers which artwork paths were asked for.
class ArtworkRoutes : public ImageDownloadRequestModifier {
public:
    std::optional<URLRequest> modified(const URLRequest& request) const override {
        URLRequest copy = request;
        if (!copy.url) return copy;
        const std::string path = copy.url->path();
        std::lock_guard lock(mutex_);
        asked_.push_back(path);
        auto special = routes_.find(path);
        copy.url = URL::string(special != routes_.end() ? special->second : Peers::publishDirectoryURL() + path);
        return copy;
    }
    void route(const std::string& path, const std::string& url) {
        std::lock_guard lock(mutex_);
        routes_[path] = url;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> asked_;
    std::map<std::string, std::string> routes_;
};

// A one-frame JPEG of one colour, made by ffmpeg.
inline void writeJPEG(const std::string& colour, const std::string& file, const std::string& size = "160x90") {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    auto made = Subprocess::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "color=c=" + colour + ":s=" + size, "-frames:v", "1", "-update", "1", file});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

inline bool near(const UIColor& a, const UIColor& b, double tolerance = 0.08) {
    return std::fabs(a.red - b.red) < tolerance && std::fabs(a.green - b.green) < tolerance &&
           std::fabs(a.blue - b.blue) < tolerance;
}

inline std::optional<UIColor> centre(const std::shared_ptr<UIImageView>& view) {
    auto image = view ? view->image() : nullptr;
    if (!image) return std::nullopt;
    return image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2);
}

inline bool showsColour(const std::shared_ptr<UIImageView>& view, const UIColor& colour) {
    auto c = centre(view);
    return c && near(*c, colour);
}

inline bool isGrey(const UIColor& c) { return std::fabs(c.red - c.green) < 0.02 && std::fabs(c.green - c.blue) < 0.02; }

// ffmpeg's named colours as they come out of a JPEG.
inline const UIColor kRed(1, 0, 0, 1), kBlue(0, 0, 1, 1), kGreen(0, 128 / 255.0, 0, 1), kOrange(1, 165 / 255.0, 0, 1),
    kYellow(1, 1, 0, 1);

// A frame thumbnail of this colour cached for the file.
inline void cacheThumbnail(const std::string& path, const std::optional<std::string>& cloudID, const std::string& colour) {
    writeJPEG(colour, FFmpegThumbnailManager::shared().thumbnailDirectory().path() + "/" +
                          FFmpegThumbnailManager::cacheFileName(path, cloudID));
}

// While it lives, no artwork is cached at first and image requests go through `routes`.
class ArtworkScope {
public:
    explicit ArtworkScope(const std::shared_ptr<ArtworkRoutes>& routes) {
        ImageDownloader::shared().clearMemoryCache();
        std::filesystem::remove_all(FileManager::defaultManager().cachesDirectory() + "/com.lumora.ImageCache");
        std::filesystem::remove_all(FFmpegThumbnailManager::shared().thumbnailDirectory().path());
        // The resolver installs its own modifier when first made: before ours, not over it.
        DNSResolver::shared();
        previous_ = ImageDownloader::shared().defaultRequestModifier();
        ImageDownloader::shared().setDefaultRequestModifier(routes);
    }
    ~ArtworkScope() { ImageDownloader::shared().setDefaultRequestModifier(previous_); }
    ArtworkScope(const ArtworkScope&) = delete;
    ArtworkScope& operator=(const ArtworkScope&) = delete;

private:
    ImageDownloader::Modifier previous_;
};

class HomeTileTest : public LibrarySeed {
protected:
    HomeTileTest() { onSharedStore = true; }

    void SetUp() override {
        registerAppInterfaceFiles();
        Peers::requireNginx();
        LibrarySeed::SetUp();
        registerHomeTileInterfaceFiles();
        // Downloads an earlier screen of this program started (its artwork on hosts that never
        // answer here) would keep the count the tests wait on above zero until they time out.
        ImageDownloader::shared().cancelAllDownloads();
        ASSERT_TRUE(MainLoop::runUntil([] { return ImageDownloader::shared().runningDownloadCount() == 0; }, kWait));
        artwork_.emplace(routes);
        static std::once_flag published;
        std::call_once(published, [] {
            const std::string root = Peers::publishDirectory();
            writeJPEG("red", root + "/t/p/w400/poster.jpg", "120x180");
            writeJPEG("blue", root + "/t/p/original/backdrop.jpg", "320x180");
            writeJPEG("orange", root + "/t/p/original/group.jpg", "300x170");
            writeJPEG("yellow", root + "/t/p/original/list.jpg", "300x170");
            writeJPEG("orange", root + "/t/p/w400/group.jpg", "300x170");
        });
        host.setRoot(screen);
    }
    void TearDown() override {
        artwork_.reset();
        LibrarySeed::TearDown();
    }

    void cacheThumbnail(const std::string& path, const std::optional<std::string>& cloudID,
                        const std::string& colour = "green") {
        hometiles::cacheThumbnail(path, cloudID, colour);
    }

    template <class Cell>
    std::shared_ptr<Cell> tile() {
        auto objects = UINib::instantiate(Cell::className);
        EXPECT_EQ(objects.size(), 1u);
        auto cell = objects.empty() ? nullptr : std::dynamic_pointer_cast<Cell>(objects.front());
        EXPECT_TRUE(cell);
        return cell;
    }

    // The seeded library's tile of this title (or file name), from the rows the home screen reads.
    DisplayMediaItem seeded(const std::string& name) {
        const auto by = MediaSortType::dateAdded;
        const auto order = MediaSortOrderType::descending;
        for (const auto& row : {manager->fetchRecentlyAddedDisplayItems(-1, true, by, order),
                                manager->fetchMovieDisplayItems(-1, true, by, order),
                                manager->fetchTVShowDisplayItems(-1, true, by, order),
                                manager->fetchOtherDisplayItems(-1, true, by, order)})
            for (const auto& item : row)
                if (item.title == name || item.fileName == name) return item;
        ADD_FAILURE() << "no seeded tile " << name;
        return {};
    }
    // The file played up to `progress` just now, as the recently played row gives it.
    DisplayMediaItem recentlyPlayed(const std::string& fileName, double progress) {
        onContext([&] {
            rows[fileName]->setProgress(progress);
            rows[fileName]->setUpdateDate(kNow + double(++plays_));
        });
        EXPECT_TRUE(manager->coreDataStack().saveContext());
        for (const auto& item : manager->fetchRecentlyPlayedDisplayItems(-1, true, MediaSortType::dateAdded,
                                                                        MediaSortOrderType::descending))
            if (item.fileName == fileName) return item;
        ADD_FAILURE() << "not recently played: " << fileName;
        return {};
    }

    bool waitFor(const std::function<bool()>& condition) { return MainLoop::runUntil(condition, kWait); }
    // One case of a cover rule, once the view's load has ended: the artwork asked for since
    // `before` asks (that path, or nothing) and the picture shown (that colour, or `fallback`).
    // The artwork caches are emptied for the next case.
    void expectCover(const std::shared_ptr<UIImageView>& view, size_t before, const std::optional<std::string>& download,
                     const std::optional<UIColor>& shows, const std::shared_ptr<UIImage>& fallback) {
        const auto asked = routes->asked();
        EXPECT_EQ(asked.size(), before + (download ? 1 : 0));
        if (download && !asked.empty()) EXPECT_EQ(asked.back(), *download);
        if (shows)
            EXPECT_TRUE(showsColour(view, *shows));
        else
            EXPECT_EQ(view->image(), fallback);
        ImageDownloader::shared().clearMemoryCache();
        std::filesystem::remove_all(FileManager::defaultManager().cachesDirectory() + "/com.lumora.ImageCache");
    }
    // Every image download has ended and what it queued for the main thread has run.
    void settle() {
        EXPECT_TRUE(waitFor([] { return ImageDownloader::shared().runningDownloadCount() == 0; }));
        MainLoop::runUntil([] { return MainLoop::drain() == 0; }, kWait);
    }

    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    std::shared_ptr<ArtworkRoutes> routes = std::make_shared<ArtworkRoutes>();
    HeadlessHost host;
    std::shared_ptr<UIViewController> screen = std::make_shared<UIViewController>();

private:
    std::optional<ArtworkScope> artwork_;
    int plays_ = 0;
};

} // namespace hometiles
