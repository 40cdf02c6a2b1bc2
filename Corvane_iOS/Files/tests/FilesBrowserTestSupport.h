#pragma once
// A Documents tree with a stored Local account and source, a headless window with a
// navigation controller, and the browser's settings reset around each test.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Scraper/MediaMetadataOperation.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

inline constexpr double kWait = 30;

inline std::vector<std::string> names(const FileObjects& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item->name());
    return out;
}

inline std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// Watches the library refreshes the screens start: the targets listed as each walk starts
// (the source's id text followed by the folder's provider path, or the id alone), and how many
// refreshes ended.
class RefreshWatch {
public:
    RefreshWatch() {
        auto center = NotificationCenter::defaultCenter();
        started_ = center->addObserver(kScrapperRefreshFileStart, nullptr, nullptr, [this](const Notification&) {
            // Posted on the refresh queue as the walk starts, while its target is listed.
            auto listed = MediaScrapper::shared().refreshingFileSourceTargetList->allElements();
            std::lock_guard lock(mutex_);
            starts_.push_back(std::move(listed));
        });
        finished_ = center->addObserver(kScrapperRefreshFileFinished, nullptr, nullptr,
                                        [this](const Notification&) { ++finishes_; });
    }
    ~RefreshWatch() {
        NotificationCenter::defaultCenter()->removeObserver(started_);
        NotificationCenter::defaultCenter()->removeObserver(finished_);
    }
    // Waits until `count` refreshes have started and ended; their targets, in start order.
    std::vector<std::vector<std::string>> waitFor(size_t count) {
        MainLoop::runUntil(
            [&] {
                std::lock_guard lock(mutex_);
                return starts_.size() >= count && size_t(finishes_.load()) >= count &&
                       MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty();
            },
            kWait);
        std::lock_guard lock(mutex_);
        return starts_;
    }
    size_t started() {
        std::lock_guard lock(mutex_);
        return starts_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::string>> starts_;
    std::atomic<int> finishes_{0};
    NotificationToken started_, finished_;
};

// What the coordinator shows of the scans and folder scrapes the screens start. The scrapes
// are held on their queues while a test runs, so that each listing's scrapes can be counted
// (and nothing is stored behind the test's back); the test's end cancels and releases them.
class ScrapperWatch {
public:
    ScrapperWatch() {
        sharedScrapperProxy(); // the proxy client talks to the fake, never to the default host
        auto center = NotificationCenter::defaultCenter();
        start_ =
            center->addObserver(kScrapperStart, nullptr, nullptr, [this](const Notification&) { ++starts_; });
        finish_ = center->addObserver(kScrapperFinished, nullptr, nullptr,
                                      [this](const Notification&) { ++finishes_; });
        hold(true);
    }
    ~ScrapperWatch() {
        auto& scrapper = MediaScrapper::shared();
        // A listing's scrapes are queued from the scan queue: those still on their way are
        // cancelled too, rather than run against the fake while the process exits.
        scrapper.searchAllMediaItemFilesQueue->sync([] {});
        for (auto queue : {scrapper.tvScrapeQueue(), scrapper.movieScrapeQueue()})
            queue->cancelAllOperations();
        hold(false);
        // No scan runs into the next test: each one started here has posted its finish (which
        // comes right after the flags say it is over).
        MainLoop::runUntil(
            [&] {
                return finishes_ >= starts_ && !scrapper.isScrapping &&
                       scrapper.scrapeFileSourceList->isEmpty() &&
                       scrapper.tvScrapeQueue()->operationCount() == 0 &&
                       scrapper.movieScrapeQueue()->operationCount() == 0 &&
                       // Refreshes (a rename's, a menu's) and their scrapes end here too.
                       scrapper.refreshingFileSourceTargetList->isEmpty() &&
                       scrapper.addNewScrapeTvQueue()->operationCount() == 0 &&
                       scrapper.addNewScrapeMovieQueue()->operationCount() == 0;
            },
            kWait);
        // Stored items have their thumbnails grabbed after them: none outlives the test's files.
        MainLoop::runUntil(
            [] { return LocalDBManager::shared().getMediaThumbnailOperationQueue->operationCount() == 0; },
            kWait);
        NotificationCenter::defaultCenter()->removeObserver(start_);
        NotificationCenter::defaultCenter()->removeObserver(finish_);
    }
    // Lets the held scrapes run (against the proxy fake).
    static void release() { hold(false); }
    int starts() const { return starts_; }
    int finishes() const { return finishes_; }
    // The names of the files whose scrapes wait, of one source (any source without an id).
    static std::vector<std::string> queued(std::optional<UUID> sourceID = std::nullopt) {
        std::vector<std::string> out;
        auto& scrapper = MediaScrapper::shared();
        for (auto queue : {scrapper.tvScrapeQueue(), scrapper.movieScrapeQueue()})
            for (const auto& operation : queue->operations())
                if (auto scrape = std::dynamic_pointer_cast<MediaMetadataOperation>(operation))
                    if (!sourceID || scrape->fileSource.id == *sourceID)
                        out.push_back(scrape->fileObject->name());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    static void hold(bool held) {
        MediaScrapper::shared().tvScrapeQueue()->setSuspended(held);
        MediaScrapper::shared().movieScrapeQueue()->setSuspended(held);
    }
    std::atomic<int> starts_{0}, finishes_{0};
    NotificationToken start_, finish_;
};

// A folder of the test's own in the nginx peer's published tree (its path there, under the
// server, is `path`); removed with the value.
struct PublishedFolder {
    explicit PublishedFolder(const std::string& prefix)
        : name(prefix + "-" + UUID().uuidString()), local(Peers::publishDirectory() + "/" + name),
          path(Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) + "/" + name) {
        fs::create_directories(local);
    }
    ~PublishedFolder() {
        std::error_code ec;
        fs::remove_all(local, ec);
    }
    // A file of `text` at `relative`, its folders made.
    void file(const std::string& relative, const std::string& text) const {
        fs::create_directories(fs::path(local + "/" + relative).parent_path());
        std::ofstream(local + "/" + relative) << text;
    }
    const std::string name, local, path;
};

// A desktop home folder of the test's own, outside the app's container (the folder chooser
// begins there): HOME points at it until the value goes, and the folder goes with it.
struct TemporaryHome {
    explicit TemporaryHome(const std::string& prefix)
        : path(fs::temp_directory_path() / (prefix + "-" + UUID().uuidString())) {
        fs::create_directories(path);
        if (const char* home = std::getenv("HOME")) kept = home;
        setenv("HOME", path.c_str(), 1);
    }
    ~TemporaryHome() {
        setenv("HOME", kept.c_str(), 1);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    const fs::path path;
    std::string kept;
};

class BrowserTest : public ::testing::Test {
protected:
    static constexpr const char* kSettings[] = {
        "fileListDisplayType", "fileSortType",       "fileSortOrderType", "sortDirectoryFirst",
        "showHiddenFiles",     "showPrivacyFolders", "use2_0Core",        "showBottomInfoBar"};

    void SetUp() override {
        registerAppInterfaceFiles();
        for (auto key : kSettings)
            CXDefaults::set(std::nullopt, key);
        documents = CXUtils::documentsDirectory().path();
        root = fs::path(documents) / ("Tree-" + UUID().uuidString());
        fs::create_directories(root);
    }
    void TearDown() override {
        navigation.reset();
        MainLoop::drain();
        for (auto key : kSettings)
            CXDefaults::set(std::nullopt, key);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A file with `bytes` bytes, modified `ageHours` hours ago.
    void file(const std::string& relative, size_t bytes, int ageHours) {
        auto path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(ageHours));
    }
    void folder(const std::string& relative, int ageHours) {
        auto path = root / relative;
        fs::create_directories(path);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(ageHours));
    }

    // The Documents account and a source on the tree (or on `path`).
    FileSource storeLocalSource(std::optional<std::string> path = std::nullopt,
                                std::optional<std::string> accountPath = std::nullopt) {
        auto account = LocalDBManager::shared().addFileSourceProvider(
            FileSourceProviderType::Local, "Documents", accountPath.value_or(documents), std::nullopt);
        EXPECT_TRUE(account.ok());
        this->account = *account;
        auto source = LocalDBManager::shared().addFileSource("Tree", path.value_or(root.string()), *account,
                                                             std::nullopt);
        EXPECT_TRUE(source.ok());
        return *source;
    }

    // A peer's account ("Peer") and a source on it ("Peer folder") at `path`, on `share` of an
    // SMB server; none when either could not be stored.
    std::optional<FileSource> storePeerSource(FileSourceProviderType kind, const std::optional<CloudFileConfig>& config,
                                              const std::string& path, const std::optional<std::string>& share) {
        auto stored = LocalDBManager::shared().addFileSourceProvider(kind, "Peer", std::nullopt, config);
        EXPECT_TRUE(stored.ok());
        if (!stored) return std::nullopt;
        account = *stored;
        auto source = LocalDBManager::shared().addFileSource("Peer folder", path, account, share);
        EXPECT_TRUE(source.ok());
        if (!source) return std::nullopt;
        return *source;
    }
    std::shared_ptr<FilesBrowserVC> openPeerSource(FileSourceProviderType kind, const std::optional<CloudFileConfig>& config,
                                                   const std::string& path, const std::optional<std::string>& share) {
        auto source = storePeerSource(kind, config, path, share);
        return source ? open(*source) : nullptr;
    }
    // The nginx peer as a WebDAV account, and the path of `name` in this process's folder there.
    static WebDAVServerConfig nginxPeerConfig() {
        auto base = *URL::string(Peers::nginxURL());
        WebDAVServerConfig config;
        config.name = "Peer";
        config.server = base.host().value_or("127.0.0.1");
        config.httpPort = base.port().value_or(80);
        return config;
    }
    static std::string nginxPeerPath(const std::string& name) {
        return Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) + "/" + name;
    }

    // The source's root browser on screen, once its first listing arrived.
    std::shared_ptr<FilesBrowserVC> open(const FileSource& source) {
        auto screen = FilesBrowserVC::make(source, account, nullptr, true);
        navigation = std::make_shared<UINavigationController>(screen);
        host.setRoot(navigation);
        host.drain();
        EXPECT_TRUE(MainLoop::runUntil([&] { return !screen->isLoading; }, kWait));
        return screen;
    }

    // Lists again and waits for the listing that answers this load.
    static bool relist(FilesBrowserVC& screen) {
        screen.fileObjects.clear();
        screen.loadFailed = true;
        screen.refreshContent();
        return MainLoop::runUntil([&] { return !screen.loadFailed || screen.fileObjects.size() > 0; }, kWait);
    }

    ScrapperWatch scrapper;
    HeadlessHost host;
    std::shared_ptr<UINavigationController> navigation;
    std::string documents;
    fs::path root;
    FileSourceProvider account;
};
