// The library's notices reaching the home screen from other threads: which rows each re-reads,
// the source reload and its notice, counts and busy state, and the version choice, search and
// add-source buttons.
#include "Corvane_iOS/Home/tests/HomeLiveTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Search/HomeSearchVC.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "tests/support/ScreenDownloads.h"

#include <mutex>

namespace {

using enum MediaDisplayType;

class HomeEvents : public HomeLiveTest {
protected:
    size_t reReads() { return logLines("[HomeVC] Current section already exist").size() + logLines("[HomeVC] Current section not exists").size(); }
};

TEST_F(HomeEvents, ALibraryChangeReReadsEveryRowButFavouritesAndPlaylistsAndUpdatesTheCounts) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyAdd, favorite, playlists, allMovies})));
    show();
    // Scrolled to the end, so that the footer exists.
    auto& collection = *home->mediaCollectionView;
    collection.setContentOffset({0, std::max(0.0, collection.contentSize().height - collection.bounds().height())});
    collection.layoutIfNeeded();
    ASSERT_TRUE(home->bottomFooterView);
    addMovie("Counted", 4.0e9);
    markLog();
    struct Case {
        std::string name;
        std::map<std::string, std::any> userInfo;
        bool reloads;
    };
    const UUID source = library.share.id;
    const std::vector<Case> cases = {
        {"no user info", {}, false},
        {"a value of another type counts as absent", {{"newDisplayMediaItem", std::string("x")}, {"fileSourceID", 7}},
         false},
        {"a file source", {{"fileSourceID", source}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::vector<UUID> changed;
        auto token = NotificationCenter::defaultCenter()->addObserver(
            kFileSourceChanged, nullptr, nullptr, [&](const Notification& n) {
                std::lock_guard guard(lock);
                if (auto it = n.userInfo.find("fileSourceID"); it != n.userInfo.end())
                    if (auto* id = std::any_cast<UUID>(&it->second)) changed.push_back(*id);
            });
        markLog();
        postFromBackground(kMediaItemUpdated, c.userInfo);
        settle();
        NotificationCenter::defaultCenter()->removeObserver(token);
        // Recently added and all movies; favourites and playlists change only by their own notices.
        EXPECT_EQ(reReads(), 2u);
        EXPECT_EQ(logLines("[HomeVC] Enter Main Thread: reload collection").size(), c.reloads ? 1u : 0u);
        EXPECT_EQ(changed, c.reloads ? std::vector<UUID>{source} : std::vector<UUID>{});
        EXPECT_EQ(home->mediaTypeCount[MediaType::Movie], LocalDBManager::shared().getDisplayMediaItemCount()[MediaType::Movie]);
        EXPECT_EQ(home->bottomFooterView->movieCountLabel.lock()->text(),
                  std::to_string(home->mediaTypeCount[MediaType::Movie]));
    }
}

TEST_F(HomeEvents, EachNoticeReReadsOnlyItsOwnRows) {
    library = seedHomeLibrary(LocalDBManager::shared());
    struct Case {
        std::string name;
        HomeRowList rows;
        const char* notice;
        size_t reReads;
    };
    const std::vector<Case> cases = {
        {"play state: its three rows", onlyRows({recentlyPlayed, unwatched, watched, favorite}), kRecentlyPlayedUpdated, 3},
        {"favourites without their row", onlyRows({recentlyPlayed, playlists}), kFavItemChanged, 0},
        {"favourites with their row", onlyRows({recentlyPlayed, favorite}), kFavItemChanged, 1},
        {"playlists without their row", onlyRows({favorite}), kPlaylistItemChanged, 0},
        {"playlists with their row", onlyRows({playlists}), kPlaylistItemChanged, 1},
        {"no rows: counts only", onlyRows({}), kMediaItemUpdated, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), c.rows));
        if (home) home->refreshAllData();
        else show();
        settle();
        markLog();
        postFromBackground(c.notice);
        settle();
        EXPECT_EQ(reReads(), c.reReads);
    }
}

TEST_F(HomeEvents, BusyStateChangesReachTheMenuTheAnimationTheEmptyViewAndTheFooter) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    show();
    ASSERT_FALSE(home->emptyStackView->isHidden());
    MediaScrapper::shared().isScrapping = true;
    postFromBackground(kScrapperStart);
    settle();
    EXPECT_EQ(titles(*home->actionMenuBtn->menu).front(), localized("Home.Action.Refreshing"));
    EXPECT_FALSE(home->refreshView->isHidden());
    EXPECT_TRUE(home->logoView->isHidden());
    EXPECT_TRUE(home->emptyStackView->isHidden());
    EXPECT_FALSE(home->searchingLabel->isHidden());
    MediaScrapper::shared().isScrapping = false;
    postFromBackground(kScrapperFinished);
    settle();
    EXPECT_EQ(titles(*home->actionMenuBtn->menu).front(), localized("Home.Action.Refresh"));
    EXPECT_TRUE(home->refreshView->isHidden());
    EXPECT_FALSE(home->emptyStackView->isHidden());
    EXPECT_TRUE(home->searchingLabel->isHidden());
}

TEST_F(HomeEvents, TheVersionChoiceQueuesThePickedVersionAndIgnoresOneThatIsGone) {
    library = seedHomeLibrary(LocalDBManager::shared());
    show();
    ScreenDownloads downloads;
    auto kept = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at("Dune.2021.mkv"), false);
    ASSERT_TRUE(kept.ok() && *kept);
    MediaItem movie = **kept;
    movie.relatedMediaItemSources = {{library.itemIDs.at("Dune.2021.mkv"), std::string("1080p")},
                                     {UUID(), std::string("gone")}};
    struct Case {
        std::string name;
        std::string pick;
        std::vector<UUID> queued;
    };
    for (const auto& c : std::vector<Case>{{"a version gone from the library", "gone", {}},
                                           {"a stored version", "1080p", {library.itemIDs.at("Dune.2021.mkv")}}}) {
        SCOPED_TRACE(c.name);
        ScreenDownloads::clear();
        const int hudsBefore = ProgressHUD::showCount();
        home->selectVersionToDownload(movie);
        host->drain();
        auto alert = std::dynamic_pointer_cast<UIAlertController>(home->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle, localized("DownloadManager.UI.alert.VersionSelect"));
        ASSERT_EQ(alert->actions().size(), 3u);
        EXPECT_EQ(alert->actions().back()->style, UIAlertAction::Style::cancel);
        for (const auto& action : alert->actions())
            if (action->title == c.pick) ASSERT_TRUE(host->tap(*alert->buttonForAction(*action)));
        host->advance(0.5);
        EXPECT_TRUE(MainLoop::runUntil([&] { return !home->presentedViewController(); }, kHomeWait));
        host->drain();
        EXPECT_EQ(ScreenDownloads::mediaItemIDs(), c.queued);
        if (!c.queued.empty()) {
            EXPECT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > hudsBefore; }, kHomeWait));
            EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));
        } else {
            EXPECT_EQ(ProgressHUD::showCount(), hudsBefore);
        }
    }
}

TEST_F(HomeEvents, TheSearchAndAddSourceButtonsOpenTheirScreens) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    show();
    auto search = std::dynamic_pointer_cast<UIButton>(home->navigationItem.rightBarButtonItems.back()->customView);
    ASSERT_TRUE(search);
    search->sendActions(UIControlEvents::touchUpInside);
    host->advance(0.6);
    auto pushed = std::dynamic_pointer_cast<HomeSearchVC>(nav->topViewController());
    ASSERT_TRUE(pushed);
    EXPECT_TRUE(pushed->hidesBottomBarWhenPushed);
    nav->popViewController(false);
    host->drain();
    waitForRebuild();
    // The empty library offers the add-source button.
    ASSERT_FALSE(home->emptyStackView->isHidden());
    std::shared_ptr<UIButton> add;
    for (const auto& view : home->emptyStackView->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(view)) add = button;
    ASSERT_TRUE(add);
    ASSERT_TRUE(host->tap(*add));
    host->advance(0.6);
    EXPECT_TRUE(std::dynamic_pointer_cast<FileProvidersVC>(nav->topViewController()));
}

} // namespace
