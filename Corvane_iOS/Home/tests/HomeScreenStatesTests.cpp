// The home screen's states: loading, rows, empty and searching, the busy animation and menu
// entry following the scraper's and sync's flags, refused rebuild requests, the reload on
// return, and the player-engine introduction.
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Home/EditCorvaneVC.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <atomic>

namespace {

// Adds two helpers to the shared fixture: one proves that no rebuild is waiting, the other puts
// the scraper and sync into a given state.
class HomeStates : public HomeScreenTest {
protected:
    // True when no further rebuild was queued: the rows cleared here stay cleared once the
    // queue has run everything it holds.
    bool noRebuildQueued() {
        // This empties the screen's rows, so a caller checks them before calling this, or has them
        // filled again afterwards.
        home->mediaHomeDisplayTypeSectionList.clear();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The marker job joins the end of the queue, so its flag turns true after the jobs queued
        // ahead of it. The flag is held by a shared pointer copied into the job and stays valid
        // even if the wait below times out first.
        home->updateHomeCollectionQueue->async([done] { *done = true; });
        EXPECT_TRUE(MainLoop::runUntil([&] { return done->load(); }, kHomeWait));
        // Lets main-loop work left by those jobs run too, so a late rebuild would have put rows
        // back before the list is looked at.
        host->drain();
        return home->mediaHomeDisplayTypeSectionList.empty();
    }
    // Defaults describe an idle library; a case names just what is busy, and {} means idle.
    struct Flags {
        bool scrapping = false, tmdbRefresh = false, refreshingSource = false;
        int syncing = 0;
    };
    static void apply(const Flags& f) {
        // Each flag is overwritten, the unset ones included, and the source list is emptied before
        // an entry is added, so nothing carries over from the previous case in a loop.
        auto& scrapper = MediaScrapper::shared();
        scrapper.isScrapping = f.scrapping;
        scrapper.isRefreshTmdbInfo = f.tmdbRefresh;
        scrapper.refreshingFileSourceTargetList->removeAll();
        if (f.refreshingSource) scrapper.refreshingFileSourceTargetList->append("some-source");
        SyncEngine::shared().syncingItemCount_ = f.syncing;
    }
};

TEST_F(HomeStates, TheLoadingViewStaysUntilTheFirstRebuildAndASecondRequestMeanwhileIsDropped) {
    seedHomeLibrary(LocalDBManager::shared());
    // These are the steps of show() done by hand: show() ends by waiting for the rebuild, which
    // could not finish while the semaphore is held.
    auto& h = hostOrPhone();
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    // Holding the semaphore keeps the rebuild waiting on its queue.
    home->collectionSemaphore->wait();
    // Putting the screen up requests the first rebuild, so the semaphore must already be taken by
    // now.
    h.setRoot(nav);
    h.drain();
    EXPECT_TRUE(home->isRefreshingData);
    EXPECT_EQ(home->dataLoadingView->superview(), home->view().get());
    // Scraping over an empty list would normally bring up the searching text, so its absence below
    // shows that the pending rebuild takes precedence.
    MediaScrapper::shared().isScrapping = true;
    home->updateEmptyView();
    EXPECT_TRUE(home->searchingLabel->isHidden()) << "nothing but the loading view while a rebuild is pending";
    EXPECT_TRUE(home->emptyStackView->isHidden());
    home->loadHomeData(); // pending: dropped
    // Matches the single wait above and lets the held rebuild run.
    home->collectionSemaphore->signal();
    waitForRebuild();
    EXPECT_FALSE(home->dataLoadingView->superview());
    EXPECT_FALSE(home->displaySectionList().empty());
    // Comes last because the check clears the rows that the line above needs.
    EXPECT_TRUE(noRebuildQueued());
}

TEST_F(HomeStates, AnEmptyLibraryShowsTheEmptyStateOrWhileBusyTheSearchingText) {
    struct Case {
        const char* name;
        Flags flags;
        bool searching;
    };
    // Three of the four flags count as searching. Refreshing metadata alone does not: it leaves an
    // empty library in the plain empty state.
    const Case cases[] = {
        {"idle", {}, false},
        {"scraping", {.scrapping = true}, true},
        {"walking a source", {.refreshingSource = true}, true},
        {"syncing", {.syncing = 2}, true},
        {"refreshing metadata only", {.tmdbRefresh = true}, false},
    };
    // SetUp emptied the store and nothing is seeded here, so the rebuild ends with no sections.
    show();
    ASSERT_EQ(home->numberOfSections(*home->mediaCollectionView), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c.flags);
        // No notice is posted; the call reads the flags as they stand at that moment.
        home->updateEmptyView();
        EXPECT_EQ(home->searchingLabel->isHidden(), !c.searching);
        // Exactly one of the two views is visible in each case: searching hides the empty stack,
        // and not searching hides the label.
        EXPECT_EQ(home->emptyStackView->isHidden(), c.searching);
    }
}

TEST_F(HomeStates, LogoBusyAnimationAndMenuEntryFollowTheLibrarysFlags) {
    struct Case {
        const char* name;
        Flags flags;
        bool animating;   // busy animation in place of the logo
        bool menuBusy;    // the refresh entry disabled, as "Refreshing"
    };
    // The last case sets the two columns apart: a metadata refresh runs the animation but leaves
    // the refresh entry enabled under its usual title.
    const Case cases[] = {
        {"idle", {}, false, false},
        {"scraping", {.scrapping = true}, true, true},
        {"walking a source", {.refreshingSource = true}, true, true},
        {"syncing", {.syncing = 1}, true, true},
        {"refreshing metadata", {.tmdbRefresh = true}, true, false},
    };
    seedHomeLibrary(LocalDBManager::shared());
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c.flags);
        // As the scraper and sync announce it.
        NotificationCenter::defaultCenter()->post(c.animating ? kScrapperStart : kScrapperFinished);
        // The notice is handled on the main loop, so the views and the menu are read only after it
        // has run.
        host->drain();
        EXPECT_EQ(home->refreshView->isHidden(), !c.animating);
        EXPECT_EQ(home->refreshView->isAnimationPlaying(), c.animating);
        EXPECT_EQ(home->logoView->isHidden(), c.animating);
        // Fetched anew for each case, since the entry's title and attributes change with the
        // flags.
        auto menu = home->actionMenuBtn->menu;
        ASSERT_TRUE(menu);
        EXPECT_TRUE(home->actionMenuBtn->showsMenuAsPrimaryAction);
        auto actions = menu->allActions();
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[0]->title, localized(c.menuBusy ? "Home.Action.Refreshing" : "Home.Action.Refresh"));
        // The attributes are a bit set, so the disabled bit is masked out instead of comparing the
        // whole value.
        EXPECT_EQ((actions[0]->attributes & UIMenuElementAttributes::disabled) != 0, c.menuBusy);
        EXPECT_EQ(actions[1]->title, localized("Home.Action.EditCorvane"));
        // The pull-to-refresh control is back only when idle.
        if (!c.animating) EXPECT_EQ(home->refreshControl()->superview(), home->mediaCollectionView.get());
    }
}

TEST_F(HomeStates, TheBarButtonOpensTheMenuAndItsEditEntryPresentsTheRowEditor) {
    show();
    ASSERT_TRUE(host->tap(*home->actionMenuBtn));
    host->drain();
    auto shown = UIMenuView::current();
    ASSERT_TRUE(shown) << "the menu opens on a tap";
    auto row = shown->row(localized("Home.Action.EditCorvane"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(host->tap(*row));
    // Gives the presentation a second of host time to finish before the presented controller is
    // read.
    host->advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<EditCorvaneVC>(nav->presentedViewController()));
}

TEST_F(HomeStates, LeavingAndReturningReloadsOnceAndNoticesWhileAwayAreIgnored) {
    seedHomeLibrary(LocalDBManager::shared());
    show();
    home->showAll(MediaDisplayType::favorite);
    host->advance(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<MediaListVC>(nav->topViewController()));
    // Besides checking that leaving queued nothing, this empties the rows, so rows found after the
    // return must come from a new rebuild.
    ASSERT_TRUE(noRebuildQueued());
    // Away: a scan's start does not reach the screen.
    MediaScrapper::shared().isScrapping = true;
    NotificationCenter::defaultCenter()->post(kScrapperStart);
    host->drain();
    // The flag is true at this point, so a notice that got through would have shown the animation.
    EXPECT_TRUE(home->refreshView->isHidden());
    // Cleared before the return, so the reload itself does not start the animation and the later
    // check depends on the second notice.
    MediaScrapper::shared().isScrapping = false;

    nav->popViewController(true);
    host->advance(1);
    waitForRebuild();
    // Must precede the next check, which clears the rows again.
    EXPECT_FALSE(home->displaySectionList().empty()) << "rows read again on return";
    EXPECT_TRUE(noRebuildQueued()) << "once";
    // Back on screen, the notices reach it again.
    MediaScrapper::shared().isScrapping = true;
    NotificationCenter::defaultCenter()->post(kScrapperStart);
    host->drain();
    EXPECT_FALSE(home->refreshView->isHidden());
    // A changed row set rebuilds.
    home->mediaHomeDisplayTypeSectionList.clear();
    NotificationCenter::defaultCenter()->post(kHomeResourceChanged);
    // The notice has to be handled first: waitForRebuild() returns at once while isRefreshingData
    // is still false, which is before the rebuild has been requested.
    host->drain();
    waitForRebuild();
    EXPECT_FALSE(home->displaySectionList().empty());
}

// Runs the home screen inside the real tab bar, because the introduction is tested by switching
// tabs and one of its answers moves to another tab.
class HomeIntro : public HomeScreenTest {
protected:
    std::shared_ptr<MainTabVC> showTabs() {
        // SetUp marked the introduction as answered. Writing the settings again without
        // show20CoreIntroAlert makes it due, while the rescan tutorial stays answered and does not
        // get in its way.
        writeHomeSettings({.hasShowRescanFilesTutorialAlert = true});
        CXDefaults::set(true, "hasShowTutorialAlert"); // the Files tab's own first-run prompt
        auto& h = hostOrPhone();
        // The main interface file is the launch's; a test run on its own has not registered it yet.
        registerAppInterfaceFiles();
        auto tabs = std::dynamic_pointer_cast<MainTabVC>(UIStoryboard::named("Main")->instantiateInitialViewController());
        // EXPECT is used because the fatal ASSERT macros need a function returning void; tests
        // check home or nav themselves after the call.
        EXPECT_TRUE(tabs);
        // nav and home point into the tab bar's own controllers, so the fixture's waiting and
        // TearDown work on them as after show().
        nav = std::dynamic_pointer_cast<HomeNC>(tabs->viewControllers().front());
        EXPECT_TRUE(nav) << "the Home tab holds the home navigation controller";
        home = nav ? std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front()) : nullptr;
        EXPECT_TRUE(home) << "with the home screen at its root";
        h.setRoot(tabs);
        h.drain();
        // waitForRebuild() dereferences home, which is null if one of the casts above failed.
        if (home) waitForRebuild();
        return tabs;
    }
    std::shared_ptr<UIAlertController> intro() {
        // Null both when nothing is presented and when something other than an alert is.
        return std::dynamic_pointer_cast<UIAlertController>(home->presentedViewController());
    }
    // Taps the button whose title is the localized text of the key, then lets the alert go away.
    // The introduction must be up already.
    void choose(const std::string& key) {
        auto alert = intro();
        ASSERT_TRUE(alert);
        for (const auto& action : alert->actions())
            if (action->title == localized(key)) {
                auto button = alert->buttonForAction(*action);
                ASSERT_TRUE(button);
                ASSERT_TRUE(host->tap(*button));
                host->advance(1);
                return;
            }
        // Reached only when no action carried the title, since a match returns from inside the
        // loop.
        FAIL() << "no action " << key;
    }
    // Away to the Files tab and back.
    void leaveAndReturn(MainTabVC& tabs) {
        tabs.setSelectedIndex(1);
        host->advance(1);
        tabs.setSelectedIndex(0);
        host->advance(1);
    }
};

TEST_F(HomeIntro, ComesBackOnEveryReturnUntilCancelled) {
    auto tabs = showTabs();
    ASSERT_TRUE(home);
    auto alert = intro();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localized("Home.Alert.2_0CoreIntroTitle"));
    EXPECT_EQ(alert->message, localized("Home.Alert.2_0CoreIntroMessage"));
    // Dismissed without an answer (the window went away): shown again next time.
    home->dismiss(false);
    host->drain();
    leaveAndReturn(*tabs);
    // The first dismissal ran no action and so stored no answer, which is why the alert is back.
    ASSERT_TRUE(intro());
    choose("Alert.Action.Cancel");
    EXPECT_FALSE(intro());
    // True means answered. The fallback is false, so a key that was never written fails the check.
    EXPECT_TRUE(CXDefaults::boolForKey("show20CoreIntroAlert", false));
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    leaveAndReturn(*tabs);
    // Same trip as before, now with the answer stored, so nothing is presented.
    EXPECT_FALSE(intro());
}

TEST_F(HomeIntro, EnableStoresTheAnswerAndOpensTheSettingsTab) {
    auto tabs = showTabs();
    ASSERT_TRUE(home);
    choose("Home.Alert.2_0CoreIntro.Enable");
    // Enabling counts as an answer just as cancelling does; what differs is the tab that ends up
    // selected, 3 here and 0 after Cancel.
    EXPECT_TRUE(CXDefaults::boolForKey("show20CoreIntroAlert", false));
    EXPECT_EQ(tabs->selectedIndex(), 3u);
}

TEST_F(HomeIntro, TheHomeTabHasTheAppsBarLook) {
    // The returned tab controller is not needed: showTabs() has set nav, the only thing read here.
    showTabs();
    ASSERT_TRUE(nav);
    auto appearance = nav->navigationBar()->standardAppearance();
    ASSERT_TRUE(appearance);
    EXPECT_EQ(appearance->backgroundColor, UIColor::named("NaviBgColor"));
    EXPECT_EQ(appearance->titleColor, UIColor::named("TextColor"));
    EXPECT_TRUE(nav->navigationBar()->scrollEdgeAppearance());
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

} // namespace
