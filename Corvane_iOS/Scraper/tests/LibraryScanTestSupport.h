#pragma once
// The full scan against real trees: Local folders under the test's LUMORA_HOME, the loopback
// smbd and nginx, the Dropbox provider against its in-process fake, the real SQLite store and
// the metadata proxy fake. Counts the scraper's notifications and captures the log.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/MediaMetadataOperation.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/LetterName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

namespace fs = std::filesystem;

inline constexpr double kScanWait = 60;

class LibraryScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedScrapperProxy(); // "scrapperApiHost" at the fake before any operation runs
        CXLogger::configure({systemLog, freshFolder("scan-logs-" + testName()) + "/logs"});
        auto& scrapper = MediaScrapper::shared();
        // Every test starts from an idle coordinator: a scan left running would end in another.
        ASSERT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait));
        auto center = NotificationCenter::defaultCenter();
        for (auto* name : {kScrapperStart, kScrapperChanged, kScrapperFinished}) {
            tokens.push_back(center->addObserver(name, nullptr, nullptr, [this](const Notification& n) {
                std::function<void(const std::string&)> hook;
                {
                    std::lock_guard lock(mutex);
                    ++counts[n.name];
                    hook = onNotification;
                }
                if (hook) hook(n.name);
            }));
        }
        (void)scrapper;
    }
    void TearDown() override {
        auto& scrapper = MediaScrapper::shared();
        scrapper.tvScrapeQueue()->setSuspended(false);
        scrapper.movieScrapeQueue()->setSuspended(false);
        scrapper.localScrapeFileInfoQueue()->setSuspended(false);
        EXPECT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait)) << "the scan never ended";
        // The new items' thumbnails are grabbed after their scrapes: none outlives the test's files.
        EXPECT_TRUE(MainLoop::runUntil(
            [] { return LocalDBManager::shared().getMediaThumbnailOperationQueue->operationCount() == 0; },
            kScanWait));
        for (auto& token : tokens)
            NotificationCenter::defaultCenter()->removeObserver(token);
        {
            std::lock_guard lock(mutex);
            onNotification = nullptr;
        }
        MainLoop::drain();
        CXLogger::flush();
        CXLogger::reset();
    }

    static std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    static bool idle() {
        auto& s = MediaScrapper::shared();
        return !s.isScrapping && s.scrapeFileSourceList->isEmpty() &&
               s.tvScrapeQueue()->operationCount() == 0 && s.movieScrapeQueue()->operationCount() == 0 &&
               s.localScrapeFileInfoQueue()->operationCount() == 0;
    }

    int count(const std::string& name) {
        std::lock_guard lock(mutex);
        return counts[name];
    }
    bool waitFinished(int times = 1) {
        return MainLoop::runUntil([&] { return count(kScrapperFinished) >= times && idle(); }, kScanWait);
    }
    // Runs on the thread that posts, inside the post.
    void hook(std::function<void(const std::string&)> block) {
        std::lock_guard lock(mutex);
        onNotification = std::move(block);
    }

    std::string logText() {
        CXLogger::flush();
        return systemLog->text();
    }
    bool logged(const std::string& text) { return logText().find(text) != std::string::npos; }

    // A folder of its own under Documents.
    fs::path tree() {
        auto path = fs::path(std::getenv("LUMORA_HOME")) / "Documents" / letterName("scan-" + testName());
        fs::create_directories(path);
        return path;
    }
    static void write(const fs::path& path, const std::string& text = "video") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    FileSource localSource(const fs::path& root, const std::string& name = "Tree") {
        auto account = LocalDBManager::shared().addFileSourceProvider(
            FileSourceProviderType::Local, "Documents", root.string(), std::nullopt);
        EXPECT_TRUE(account.ok());
        auto source = LocalDBManager::shared().addFileSource(name, root.string(), *account, std::nullopt);
        EXPECT_TRUE(source.ok());
        return *source;
    }

    // A library item of the source for the file at `path`.
    MediaItem storeItem(const FileSource& source, const std::string& path) {
        MediaItem item;
        item.type = MediaType::Video;
        item.fileName = fs::path(path).filename().string();
        item.path = path;
        item.realPath = path;
        item.fileSourceID = source.id;
        item.fileSourceProviderID = source.providerId;
        item.fileSourceProviderType = source.providerType;
        item.localInfo = MediaItemLocalInfo{};
        auto tile = LocalDBManager::shared().saveNewMediaItem(item, std::nullopt, std::nullopt, true);
        EXPECT_TRUE(tile.ok() && *tile);
        auto back = LocalDBManager::shared().fetchMediaItem((*tile)->mediaItemID, false);
        EXPECT_TRUE(back.ok() && *back);
        return **back;
    }

    // The scrapes waiting on a queue, by the name of their file.
    static std::vector<std::string> queuedNames(const std::shared_ptr<OperationQueue>& queue) {
        std::vector<std::string> names;
        for (const auto& operation : queue->operations())
            if (auto scrape = std::dynamic_pointer_cast<MediaMetadataOperation>(operation))
                names.push_back(scrape->fileObject->name());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::shared_ptr<MediaMetadataOperation>>
    queued(const std::shared_ptr<OperationQueue>& queue) {
        std::vector<std::shared_ptr<MediaMetadataOperation>> out;
        for (const auto& operation : queue->operations())
            if (auto scrape = std::dynamic_pointer_cast<MediaMetadataOperation>(operation))
                out.push_back(scrape);
        return out;
    }
    // Holds the scrapes on their queues, so that a scan stays in its scraping state.
    static void holdScrapes(bool hold) {
        MediaScrapper::shared().tvScrapeQueue()->setSuspended(hold);
        MediaScrapper::shared().movieScrapeQueue()->setSuspended(hold);
    }
    // The walk is over once its target left the list (its completion has run past that).
    static bool walkDone(const FileSource& source, const std::string& start) {
        return !MediaScrapper::shared().scrapeFileSourceList->contains(
            MediaScrapper::scanTarget(source, start));
    }

    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::mutex mutex;
    std::map<std::string, int> counts;
    std::function<void(const std::string&)> onNotification;
    std::vector<NotificationToken> tokens;
};
