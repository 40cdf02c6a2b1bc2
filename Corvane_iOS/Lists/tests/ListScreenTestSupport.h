/*
 * Drives a library list screen from its push to its teardown and records the notices posted
 * meanwhile. Both forms of open end in one path: show the root, keep the screen in list, push it,
 * then run the main loop until its loads are done and its views laid out. Tests then compare
 * shownTitles with titlesOf of an expected list, or look up stored records by name. NoticeLog
 * stands apart from the fixture: a test creates one before the action it wants to observe.
 */
#pragma once
// A library list on the headless host, pushed over a plain root page of a navigation
// controller, on the app's shared store seeded afresh for each test (the home library and its
// people), with the list settings absent unless a test writes them.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/SelectedCountTitleLabel.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/Lists/tests/LibraryScreenTestSupport.h"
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

// Upper limit for both load waits in the fixture, passed to MainLoop::runUntil.
inline constexpr double kListWait = 60;

// Records the library notices with the thread each came on.
class NoticeLog {
public:
    // The blocks capture this, so the log must stay where it was built; its mutex member already
    // rules out copying. With a null queue a block runs on the posting thread, which is why the
    // thread id is taken inside it and the list is locked.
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
    // Counts only the four names observed in the constructor, repeats included.
    size_t total() const {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    // Names in order of arrival, each followed by a space, so notices A, B, A give "A B A " with a
    // trailing space.
    std::string names() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& s : seen_) out += s.first + " ";
        return out;
    }
    // Also true when no such notice came, so check count as well.
    bool allOnMainThread(const std::string& name) const {
        std::lock_guard lock(mutex_);
        for (const auto& s : seen_)
            if (s.first == name && s.second != mainThread_) return false;
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::thread::id>> seen_;
    // Declared after mutex_ and seen_, hence destroyed before them, while what the blocks use
    // still exists.
    std::vector<ObserverGuard> guards_;
    // The thread that builds the log counts as the main one, so build it there.
    std::thread::id mainThread_ = std::this_thread::get_id();
};

class ListScreenTest : public LibraryScreenTest {
protected:
    void TearDown() override {
        // The hook is static and would outlast this test, along with anything it captured.
        MediaListVC::loadWillRead() = nullptr;
        closeOverlays();
        // Loads must finish while the screen is still held; the base class then drops the
        // navigation controller and the host. list is null if the test never opened a screen.
        if (list) MainLoop::runUntil([&] { return list->loadsInFlight() == 0; }, kListWait);
        if (host) host->drain();
        list.reset();
        LibraryScreenTest::TearDown();
    }

    // The list pushed over a root page, its first load on screen.
    std::shared_ptr<MediaListVC> open(std::shared_ptr<MediaListVC> screen) {
        showRoot();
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
    // Returns void because ASSERT_TRUE needs it. A timeout leaves only this function, so open
    // still returns the list, with the failure recorded.
    void waitForLoads() {
        ASSERT_TRUE(MainLoop::runUntil([&] { return list->loadsInFlight() == 0 && !list->isLoading; }, kListWait));
        hostOrPhone().drain();
        // The outer view comes first, since its layout can resize the table and the grid.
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
    // Same rule as shownTitles: no title and file name "a.mkv" gives "a.mkv", neither gives "",
    // and a title that is set but empty stays empty.
    static std::vector<std::string> titlesOf(const std::vector<DisplayMediaItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.title ? *item.title : item.fileName.value_or(""));
        return out;
    }
    // The first match wins if names repeat. A failed fetch and an unknown name both record a
    // non-fatal failure and return a default Playlist, so the test runs on.
    Playlist storedPlaylist(const std::string& name) {
        auto all = LocalDBManager::shared().fetchAllPlaylists(PlaylistSortType::createDate,
                                                              PlaylistSortOrderType::descending, 0, true);
        if (all.ok())
            for (const auto& p : *all)
                if (p.name == name) return p;
        ADD_FAILURE() << "no playlist " << name;
        return {};
    }
    // Searches only groups of the given type; a miss is handled as in storedPlaylist.
    DisplayMediaItemGroup storedGroup(MediaGroupType type, const std::string& name) {
        for (const auto& g : LocalDBManager::shared().getDisplayMediaItemGroup(type, 0, true))
            if (g.name == name) return g;
        ADD_FAILURE() << "no group " << name;
        return {};
    }
    // Shared with the navigation controller, so TearDown can still wait on a screen the test has
    // popped.
    std::shared_ptr<MediaListVC> list;
};
