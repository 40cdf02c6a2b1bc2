#pragma once
// The home screen following the library: notices posted from other threads, the screen's debug
// log captured, and a wait until the update queue has nothing left and the last batch is done.

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "tests/support/FailOnUIKitErrors.h"

#include <atomic>
#include <thread>

class HomeLiveTest : public HomeScreenTest {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        HomeScreenTest::SetUp();
        CXLogger::configure({systemLog, freshFolder("home-live-logs")});
        level_ = CXLogger::dynamicLogLevel();
        CXLogger::setDynamicLogLevel(level_ | CXLogger::debugFlag);
    }
    void TearDown() override {
        if (home) settle();
        CXLogger::flush();
        CXLogger::setDynamicLogLevel(level_);
        CXLogger::reset();
        HomeScreenTest::TearDown();
    }

    // As the scraper, the store or sync post: from a thread of their own.
    static void postFromBackground(const std::string& name, std::map<std::string, std::any> userInfo = {}) {
        std::thread([name, userInfo] { NotificationCenter::defaultCenter()->post(name, nullptr, userInfo); }).join();
    }
    // Every job queued so far has run, the last batch has finished and the view is laid out.
    void settle() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto semaphore = home->collectionSemaphore;
        home->updateHomeCollectionQueue->async([done, semaphore] {
            semaphore->wait();
            semaphore->signal();
            *done = true;
        });
        EXPECT_TRUE(MainLoop::runUntil([&] { return done->load(); }, kHomeWait));
        hostOrPhone().drain();
        if (home->mediaCollectionView) home->mediaCollectionView->layoutIfNeeded();
    }
    // The log lines from now on that contain `text`.
    void markLog() {
        CXLogger::flush();
        logMark_ = systemLog->lines().size();
    }
    std::vector<std::string> logLines(const std::string& text) {
        CXLogger::flush();
        auto all = systemLog->lines();
        std::vector<std::string> out;
        for (size_t i = logMark_; i < all.size(); ++i)
            if (all[i].find(text) != std::string::npos) out.push_back(all[i]);
        return out;
    }
    // The row's tiles as the fresh query gives them.
    std::vector<std::string> queriedTitles(MediaDisplayType type) {
        std::vector<std::string> out;
        for (const auto& item : HomeVC::queryItems(type)) {
            if (auto* d = std::any_cast<DisplayMediaItem>(&item)) out.push_back(d->title ? *d->title : d->fileName.value_or(""));
            else if (auto* g = std::any_cast<DisplayMediaItemGroup>(&item)) out.push_back(g->name);
            else if (auto* p = std::any_cast<Playlist>(&item)) out.push_back(p->name);
        }
        return out;
    }
    std::optional<DisplayMediaItem> tile(MediaDisplayType type, const std::string& title) {
        for (const auto& section : home->displaySectionList())
            if (section.displayType == type)
                for (const auto& item : section.items)
                    if (auto* d = std::any_cast<DisplayMediaItem>(&item))
                        if ((d->title ? *d->title : d->fileName.value_or("")) == title) return *d;
        return std::nullopt;
    }
    // A movie as a scan stores it, dated `fileDate`; its tile.
    DisplayMediaItem addMovie(const std::string& name, double fileDate, std::vector<std::string> genres = {}) {
        MediaItem item;
        item.fileName = name + ".mkv";
        item.path = "/media/" + *item.fileName;
        item.realPath = item.path;
        item.fileParent = "/media";
        item.fileSourceID = library.share.id;
        item.fileSourceProviderID = library.share.providerId;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.type = MediaType::Movie;
        item.fileCreateDate = Date(fileDate);
        MediaItemMovieInfo movie;
        movie.tmdbID = 800000 + static_cast<int64_t>(name.size()) * 97 + static_cast<int64_t>(name[0]);
        movie.name = name;
        if (!genres.empty()) {
            movie.genresInfoList.emplace();
            for (const auto& g : genres) {
                MediaItemGenresInfo genre;
                genre.name = g;
                genre.tmdbID = 900 + static_cast<int64_t>(g.size());
                movie.genresInfoList->push_back(genre);
            }
        }
        item.movieInfo = movie;
        auto stored = LocalDBManager::shared().saveNewMediaItem(item, std::nullopt, std::nullopt, true);
        EXPECT_TRUE(stored.ok() && *stored) << name;
        return stored.ok() && *stored ? **stored : DisplayMediaItem{};
    }

    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    HomeLibrary library;

private:
    unsigned level_ = 0;
    size_t logMark_ = 0;
};
