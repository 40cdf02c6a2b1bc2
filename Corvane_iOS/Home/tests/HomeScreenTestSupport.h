#pragma once
// The home tab on the headless host, over the app's shared store seeded afresh for each test,
// with the introduction and the rescan tutorial answered unless a test asks otherwise, the
// library idle, and the launcher recording what it was asked to play.

#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/HomeNC.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

inline constexpr double kHomeWait = 60;

class HomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        // The shared proxy client reads its host once, when first made: a screen that searches
        // (the editor) must not make it first, or it talks to the real host for the whole program.
        sharedScrapperProxy();
        // The app's store as after the launch: its sources reach the sync engine's cached list,
        // which the scraper's walks read.
        SyncCloudPushes::installOn(LocalDBManager::shared());
        ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
        writeHomeSettings({.show20CoreIntroAlert = true, .hasShowRescanFilesTutorialAlert = true});
        setLibraryIdle();
        isPlayerPresented = false;
        HomeVC::playbackStarter() = [this](const std::shared_ptr<UIViewController>&, const DisplayMediaItem& item) {
            launched.push_back(item.mediaItemID);
        };
    }
    void TearDown() override {
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        if (nav && nav->presentedViewController()) nav->dismiss(false);
        if (host) host->drain();
        // The last rebuild is done before the next test empties the store under it.
        if (home) MainLoop::runUntil([&] { return !home->isRefreshingData; }, kHomeWait);
        home.reset();
        nav.reset();
        host.reset();
        setLibraryIdle();
        isPlayerPresented = false;
        UIApplication::shared().openURLHandler = nullptr;
        HomeVC::playbackStarter() = nullptr;
        writeHomeSettings({});
    }

    static void setLibraryIdle() {
        auto& scrapper = MediaScrapper::shared();
        scrapper.isScrapping = false;
        scrapper.isRefreshTmdbInfo = false;
        scrapper.refreshingFileSourceTargetList->removeAll();
        SyncEngine::shared().syncingItemCount_ = 0;
    }

    // A new host sets up the application afresh: the opener is installed after it.
    void recordOpenedURLs() {
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
    }
    // A phone unless a test makes its own host first.
    HeadlessHost& hostOrPhone() {
        if (!host) host = std::make_unique<HeadlessHost>();
        recordOpenedURLs();
        return *host;
    }

    // The Home tab's controller on screen, its first rebuild on screen.
    std::shared_ptr<HomeVC> show() {
        auto& h = hostOrPhone();
        nav = HomeNC::make();
        home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
        EXPECT_TRUE(home);
        h.setRoot(nav);
        h.drain();
        waitForRebuild();
        return home;
    }
    void waitForRebuild() {
        EXPECT_TRUE(MainLoop::runUntil([&] { return !home->isRefreshingData; }, kHomeWait));
        hostOrPhone().drain();
        home->mediaCollectionView->layoutIfNeeded();
    }
    std::vector<MediaDisplayType> shownRows() const {
        std::vector<MediaDisplayType> out;
        for (const auto& section : home->displaySectionList()) out.push_back(section.displayType);
        return out;
    }
    // The titles of a row's tiles, in order.
    std::vector<std::string> tileTitles(MediaDisplayType type) const {
        std::vector<std::string> out;
        for (const auto& section : home->displaySectionList()) {
            if (section.displayType != type) continue;
            for (const auto& item : section.items) {
                if (auto* d = std::any_cast<DisplayMediaItem>(&item))
                    out.push_back(d->title ? *d->title : d->fileName.value_or(""));
                else if (auto* p = std::any_cast<Playlist>(&item)) out.push_back(p->name);
                else if (auto* g = std::any_cast<DisplayMediaItemGroup>(&item)) out.push_back(g->name);
            }
        }
        return out;
    }
    int sectionOf(MediaDisplayType type) const {
        auto rows = shownRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == type) return static_cast<int>(i);
        return -1;
    }
    // Only these rows on, in this order; the store keeps every other row, switched off, after them.
    static HomeRowList onlyRows(std::vector<MediaDisplayType> on) {
        HomeRowList rows;
        for (auto type : on) rows.emplace_back(type, true);
        for (auto type : MediaDisplayTypeAllCases)
            if (std::find(on.begin(), on.end(), type) == on.end()) rows.emplace_back(type, false);
        return rows;
    }
    static std::vector<std::string> titles(const UIMenu& menu) {
        std::vector<std::string> out;
        for (const auto& a : menu.allActions()) out.push_back(a->title);
        return out;
    }
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<HomeNC> nav;
    std::shared_ptr<HomeVC> home;
    std::vector<UUID> launched;
    std::vector<std::string> opened;
};
