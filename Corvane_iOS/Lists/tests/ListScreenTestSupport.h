#pragma once
// A library list on the headless host, pushed over a plain root page of a navigation
// controller, on the app's shared store seeded afresh for each test (the home library and its
// people), with the list settings absent unless a test writes them.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Sources/SelectedCountTitleLabel.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/seed/HomeLibrarySeed.h"
#include "tests/support/seed/ListLibrarySeed.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

inline constexpr double kListWait = 60;

// Records the library notices with the thread each came on.
class NoticeLog {
public:
    NoticeLog() {
        auto center = NotificationCenter::defaultCenter();
        for (const char* name : {kMediaItemUpdated, kPlaylistItemChanged, kFavItemChanged, kRecentlyPlayedUpdated})
            guards_.emplace_back(center, center->addObserver(name, nullptr, nullptr, [this](const Notification& n) {
                std::lock_guard lock(mutex_);
                seen_.push_back({n.name, std::this_thread::get_id()});
            }));
    }
    size_t count(const std::string& name) const {
        std::lock_guard lock(mutex_);
        return std::count_if(seen_.begin(), seen_.end(), [&](const auto& s) { return s.first == name; });
    }
    size_t total() const {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    std::string names() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& s : seen_) out += s.first + " ";
        return out;
    }
    bool allOnMainThread(const std::string& name) const {
        std::lock_guard lock(mutex_);
        for (const auto& s : seen_)
            if (s.first == name && s.second != mainThread_) return false;
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::thread::id>> seen_;
    std::vector<ObserverGuard> guards_;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

class ListScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
        writeHomeSettings({.show20CoreIntroAlert = true, .hasShowRescanFilesTutorialAlert = true});
        writeListSettings({});
        library = seedHomeLibrary(LocalDBManager::shared());
        people = seedListPeople(LocalDBManager::shared());
    }
    void TearDown() override {
        MediaListVC::loadWillRead() = nullptr;
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        if (nav && nav->presentedViewController()) nav->dismiss(false);
        if (list) MainLoop::runUntil([&] { return list->loadsInFlight() == 0; }, kListWait);
        if (host) host->drain();
        for (const char* trigger : {"refuse_UPDATE", "refuse_DELETE", "refuse_INSERT"})
            execOnStore(std::string("DROP TRIGGER IF EXISTS ") + trigger);
        list.reset();
        nav.reset();
        host.reset();
        writeListSettings({});
        UIScreen::main()->setBounds({390, 844});
    }

    HeadlessHost& hostOrPhone() {
        if (!host) host = std::make_unique<HeadlessHost>();
        return *host;
    }
    // The list pushed over a root page, its first load on screen.
    std::shared_ptr<MediaListVC> open(std::shared_ptr<MediaListVC> screen) {
        auto& h = hostOrPhone();
        auto root = std::make_shared<UIViewController>();
        root->title = "Root";
        nav = std::make_shared<UINavigationController>(root);
        h.setRoot(nav);
        h.drain();
        list = std::move(screen);
        nav->pushViewController(list, false);
        waitForLoads();
        return list;
    }
    std::shared_ptr<MediaListVC> open(std::optional<MediaDisplayType> type,
                                      std::optional<MediaItemPersonInfo> person = std::nullopt,
                                      std::optional<DisplayMediaItemGroup> group = std::nullopt,
                                      std::optional<Playlist> playlist = std::nullopt,
                                      std::optional<std::vector<DisplayMediaItem>> items = std::nullopt,
                                      std::optional<std::string> titleName = std::nullopt) {
        return open(std::make_shared<MediaListVC>(type, person, group, playlist, items, titleName));
    }
    void waitForLoads() {
        ASSERT_TRUE(MainLoop::runUntil([&] { return list->loadsInFlight() == 0 && !list->isLoading; }, kListWait));
        hostOrPhone().drain();
        list->view()->layoutIfNeeded();
        list->listTableView->layoutIfNeeded();
        list->listCollectionView->layoutIfNeeded();
    }
    // The shown items' titles (a video's file name where it has no title), in order.
    std::vector<std::string> shownTitles() const {
        std::vector<std::string> out;
        for (const auto& item : list->displayMediaItems) out.push_back(item.title ? *item.title : item.fileName.value_or(""));
        return out;
    }
    static std::vector<std::string> titlesOf(const std::vector<DisplayMediaItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.title ? *item.title : item.fileName.value_or(""));
        return out;
    }
    static std::vector<std::string> actionTitles(const UIMenu& menu) {
        std::vector<std::string> out;
        for (const auto& a : menu.allActions()) out.push_back(a->title);
        return out;
    }
    static std::shared_ptr<UIAction> action(const UIMenu& menu, const std::string& key) {
        for (const auto& a : menu.allActions())
            if (a->title == localized(key)) return a;
        return nullptr;
    }
    Playlist storedPlaylist(const std::string& name) {
        auto all = LocalDBManager::shared().fetchAllPlaylists(PlaylistSortType::createDate,
                                                              PlaylistSortOrderType::descending, 0, true);
        if (all.ok())
            for (const auto& p : *all)
                if (p.name == name) return p;
        ADD_FAILURE() << "no playlist " << name;
        return {};
    }
    DisplayMediaItemGroup storedGroup(MediaGroupType type, const std::string& name) {
        for (const auto& g : LocalDBManager::shared().getDisplayMediaItemGroup(type, 0, true))
            if (g.name == name) return g;
        ADD_FAILURE() << "no group " << name;
        return {};
    }
    static ::testing::AssertionResult execOnStore(const std::string& sql) {
        const auto path = storeFilePath(LocalDBManager::shared());
        sqlite3* db = nullptr;
        int rc = sqlite3_open(path.c_str(), &db);
        if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, 30000);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        std::string message = db ? sqlite3_errmsg(db) : "no connection";
        sqlite3_close(db);
        if (rc == SQLITE_OK) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << sql << ": " << message;
    }
    // Makes the store refuse every `what` (INSERT, UPDATE or DELETE) on `table`.
    static ::testing::AssertionResult refuse(const std::string& what, const std::string& table) {
        return execOnStore("CREATE TRIGGER refuse_" + what + " BEFORE " + what + " ON \"" + table +
                           "\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    static std::string screenshotPath(const std::string& name) {
        const char* build = std::getenv("LUMORA_BUILD_DIR");
        return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
    }

    HomeLibrary library;
    ListPeople people;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<MediaListVC> list;
};
