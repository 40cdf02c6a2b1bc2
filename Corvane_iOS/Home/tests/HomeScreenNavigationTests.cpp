// What the home screen opens: a tile's detail page (a show on its episode to continue) or list,
// a row's full list, a recently played item's playback (one launch at a time), and the rescan
// with its one-time tutorial shared with the footer and its busy guard.
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Lists/MediaTypeListVC.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIRefreshControl.h"

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Opens pages from a home screen built on a real store and reads what came up. HomeNavigation
// seeds a library, saves the rows, shows the screen and then taps tiles or headers; its tests look
// at the navigation stack's top controller or at the recorded launches. HomeRescan instead adds
// one empty Local source and counts the notifications that a finished walk posts. In both fixtures
// the store is filled before show(), so the first load already finds the rows.
class HomeNavigation : public HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        library = seedHomeLibrary(LocalDBManager::shared());
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
        show();
    }
    // Scrolls the list so that the section's row is on screen.
    void scrollToSection(int section) {
        // The offset is clamped to what can be scrolled. With 2000 points of content in an
        // 844-point view maxY is 1156, so a header at 1500 scrolls to 1156 and one at 300 to 300.
        // Content shorter than the view gives 0.
        auto& collection = *home->mediaCollectionView;
        auto header = collection.frameForSupplementaryElement(UICollectionElementKindSectionHeader, section);
        ASSERT_TRUE(header);
        const double maxY = std::max(0.0, collection.contentSize().height - collection.bounds().height());
        collection.setContentOffset({0, std::min(maxY, std::max(0.0, header->minY()))});
        collection.layoutIfNeeded();
    }
    // Taps the tile as the user would, the list and the row scrolled to it first.
    void tapTile(int section, int row) {
        auto& collection = *home->mediaCollectionView;
        scrollToSection(section);
        // The 16 taken off keeps the row's left inset in view: the first tile starts at 16 and so
        // scrolls to 0. Without a frame the sideways scroll is skipped and the cell check below
        // reports the tile.
        if (auto frame = collection.frameForItem(IndexPath(row, section)))
            collection.setOrthogonalContentOffset(section, std::max(0.0, frame->minX() - 16));
        collection.layoutIfNeeded();
        // A collection view hands out cells only for items on screen, which is why both scrolls
        // and the layout pass come first.
        auto cell = collection.cellForItem(IndexPath(row, section));
        ASSERT_TRUE(cell) << section << "/" << row;
        ASSERT_TRUE(host->tap(*cell));
        // Gives the push a second of host time, so that callers can read the new top controller
        // straight after tapTile.
        host->advance(1);
    }
    // Finds the first tile with that title, so of two equal titles the left one wins. The result
    // is -1 when none matches; check it before passing it to tapTile.
    int rowOf(MediaDisplayType type, const std::string& title) {
        auto titles = tileTitles(type);
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title) return static_cast<int>(i);
        return -1;
    }
    // Null when the top controller is of another class. A test's ASSERT_TRUE on the result
    // therefore proves both that a page opened and that it is the right kind.
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    HomeLibrary library;
};

TEST_F(HomeNavigation, AMovieOpensItsDetailPageWithItsRowAsRelatedItems) {
    const int section = sectionOf(MediaDisplayType::allMovies);
    ASSERT_GE(section, 0);
    // The second tile, not the first, so a page that took the row's first item whatever was tapped
    // would fail the title check.
    tapTile(section, 1);
    auto detail = top<MediaDetailVC>();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed);
    ASSERT_TRUE(detail->displayMediaItem);
    EXPECT_EQ(detail->displayMediaItem->title, tileTitles(MediaDisplayType::allMovies)[1]);
    EXPECT_EQ(detail->relatedDisplayItemsTitle, title(MediaDisplayType::allMovies));
    EXPECT_EQ(detail->fromDisplayType, MediaDisplayType::allMovies);
    // The related items are compared as a whole: same titles, same order, the tapped movie
    // included. An item without a title counts as an empty string.
    std::vector<std::string> related;
    for (const auto& item : detail->relatedDisplayItems) related.push_back(item.title.value_or(""));
    EXPECT_EQ(related, tileTitles(MediaDisplayType::allMovies));
    // The detail page keeps its own bar look; back home the Home look returns.
    nav->navigationBar()->setStandardAppearance({});
    nav->popViewController(false);
    host->drain();
    // Checked before the next line dereferences it. The bar was given an empty appearance above,
    // so the colour found here must have been set again on the way back.
    ASSERT_TRUE(nav->navigationBar()->standardAppearance());
    EXPECT_EQ(nav->navigationBar()->standardAppearance()->backgroundColor, UIColor::named("NaviBgColor"));
}

TEST_F(HomeNavigation, AShowOpensOnItsEpisodeToContinueAndAWatchedShowOnItself) {
    const int section = sectionOf(MediaDisplayType::allTVShows);
    ASSERT_GE(section, 0);
    struct Case {
        const char* show;
        bool onEpisode;
    };
    for (auto c : {Case{"Harbor Lights", true}, Case{"Quiet Fields", false}}) {
        SCOPED_TRACE(c.show);
        // Looked up by title, since the place of a show in its row depends on the sort and not on
        // this test.
        const int row = rowOf(MediaDisplayType::allTVShows, c.show);
        ASSERT_GE(row, 0);
        tapTile(section, row);
        auto detail = top<MediaDetailVC>();
        ASSERT_TRUE(detail);
        ASSERT_TRUE(detail->displayMediaItem);
        if (c.onEpisode) {
            // One of its episodes, not the show: the one to go on with.
            EXPECT_EQ(detail->displayMediaItem->type, MediaType::TVEpisode);
            // A show's own tile has episode number -1, as the other branch checks, so numbers from
            // 1 up tell a real episode from a show.
            EXPECT_GE(detail->displayMediaItem->seasonNumber, 1);
            EXPECT_GE(detail->displayMediaItem->episodeNumber, 1);
            ASSERT_TRUE(detail->displayMediaItem->fileName);
            // The type and the numbers would also fit an episode of another show; the file name
            // ties it to this one.
            EXPECT_NE(detail->displayMediaItem->fileName->find("Harbor.Lights.S"), std::string::npos);
        } else {
            EXPECT_EQ(detail->displayMediaItem->title, c.show);
            EXPECT_EQ(detail->displayMediaItem->episodeNumber, -1) << "the show's own tile";
        }
        // Home must be on top again before the next pass, because tapTile taps a tile of the home
        // list.
        nav->popViewController(false);
        host->drain();
    }
}

// Both kinds of tile open the same controller class, told apart by what is set on it: a playlist
// tile fills playlist and leaves the group empty, a group tile does the reverse. Each half checks
// both fields.
TEST_F(HomeNavigation, PlaylistAndGroupTilesOpenTheirLists) {
    const int playlists = sectionOf(MediaDisplayType::playlists);
    ASSERT_GE(playlists, 0);
    tapTile(playlists, 0);
    auto list = top<MediaListVC>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->displayType, MediaDisplayType::playlists);
    ASSERT_TRUE(list->playlist);
    EXPECT_EQ(list->playlist->name, library.playlists.front());
    EXPECT_FALSE(list->displayMediaItemGroup);
    nav->popViewController(false);
    host->drain();

    const int genres = sectionOf(MediaDisplayType::byGenres);
    ASSERT_GE(genres, 0);
    tapTile(genres, 0);
    list = top<MediaListVC>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->displayType, MediaDisplayType::byGenres);
    ASSERT_TRUE(list->displayMediaItemGroup);
    // The home screen stays alive under the pushed list, so its tile titles can still be read
    // here.
    EXPECT_EQ(list->displayMediaItemGroup->name, tileTitles(MediaDisplayType::byGenres).front());
    EXPECT_FALSE(list->playlist);
}

TEST_F(HomeNavigation, ViewAllOpensTheRowsFullList) {
    struct Case {
        MediaDisplayType type;
        bool grid; // the list of playlists or groups
    };
    // Favourites are one list of items and open MediaListVC with neither playlist nor group set.
    // Playlists and genres are lists of lists and open MediaTypeListVC.
    for (auto c : {Case{MediaDisplayType::favorite, false}, Case{MediaDisplayType::playlists, true},
                   Case{MediaDisplayType::byGenres, true}}) {
        SCOPED_TRACE(rawValue(c.type));
        const int section = sectionOf(c.type);
        ASSERT_GE(section, 0);
        auto& collection = *home->mediaCollectionView;
        // The header view exists only while it is on screen, so the scroll has to come before the
        // lookup.
        scrollToSection(section);
        auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
            collection.supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, section)));
        ASSERT_TRUE(header);
        // The header holds its button weakly; the lock gives a pointer that must be checked before
        // the tap.
        auto button = header->viewAllBtn.lock();
        ASSERT_TRUE(button);
        ASSERT_TRUE(host->tap(*button));
        host->advance(1);
        if (c.grid) {
            auto list = top<MediaTypeListVC>();
            ASSERT_TRUE(list);
            EXPECT_EQ(list->displayType, c.type);
            EXPECT_EQ(list->title, title(c.type));
            // The grid holds what the row shows, and more.
            ASSERT_TRUE(MainLoop::runUntil([&] { return !list->isLoading && list->loadsInFlight() == 0; }, 60));
            // At least as many, not equal, because a home row can be cut short while the full list
            // is not. The check after it is needed as well: 0 >= 0 would pass with nothing loaded.
            EXPECT_GE(list->displayItems.size(), tileTitles(c.type).size());
            EXPECT_FALSE(list->displayItems.empty());
        } else {
            auto list = top<MediaListVC>();
            ASSERT_TRUE(list);
            EXPECT_EQ(list->displayType, c.type);
            EXPECT_FALSE(list->displayMediaItemGroup);
            EXPECT_FALSE(list->playlist);
        }
        EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed);
        nav->popViewController(false);
        host->drain();
    }
}

TEST_F(HomeNavigation, ARecentlyPlayedItemStartsOneLaunchAtATime) {
    auto recent = home->displaySectionList().front();
    // This check guards the cast below: a section's items are held as std::any, and any_cast
    // throws when the stored type is not DisplayMediaItem.
    ASSERT_EQ(recent.displayType, MediaDisplayType::recentlyPlayed);
    auto item = std::any_cast<DisplayMediaItem>(recent.items.front());
    // Comes before the real presses on purpose: if an empty press raised the player flag, the
    // valid one after it would be held back.
    home->playRecentItem(std::nullopt);
    EXPECT_TRUE(launched.empty()) << "no item, no launch";
    EXPECT_FALSE(isPlayerPresented);
    home->playRecentItem(item);
    home->playRecentItem(item); // the second press while the first launch is on its way
    // Comparing the whole vector catches a wrong id and a second launch alike; had both presses
    // gone through, it would hold two entries.
    EXPECT_EQ(launched, std::vector<UUID>{item.mediaItemID});
    EXPECT_TRUE(isPlayerPresented);
    // Once the player has gone, the next press plays again.
    isPlayerPresented = false;
    home->playRecentItem(item);
    // Two and not three: the press made during the first launch was dropped, not kept for later.
    EXPECT_EQ(launched.size(), 2u);
}

// ---- Rescan -----------------------------------------------------------------------------

class HomeRescan : public HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        // One Local source, on an empty folder: its walk starts and ends on this machine.
        const std::string documents = CXUtils::documentsDirectory().path();
        // The UUID gives each test a folder of its own, so nothing left by another run can turn up
        // in the walk.
        folder = fs::path(documents) / ("HomeRescan-" + UUID().uuidString());
        fs::create_directories(folder);
        auto provider = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Local, "Documents",
                                                                       documents, std::nullopt);
        ASSERT_TRUE(provider.ok());
        ASSERT_TRUE(LocalDBManager::shared().addFileSource("Rescan", folder.string(), *provider, std::nullopt).ok());
        // A row to carry the footer.
        ASSERT_TRUE(LocalDBManager::shared().addPlaylist("Later").ok());
        // Registered before show(), so that no finished walk goes uncounted. The callback captures
        // this fixture and must be removed before the fixture dies.
        walks = NotificationCenter::defaultCenter()->addObserver(kScrapperRefreshFileFinished, nullptr, nullptr,
                                                                 [this](const Notification&) { ++walked; });
        show();
    }
    // The observer goes first, as its callback writes to walked; the folder and the base fixture
    // follow.
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(walks);
        fs::remove_all(folder);
        HomeScreenTest::TearDown();
    }
    fs::path folder;
    NotificationToken walks;
    // Atomic, so the count holds whichever thread posts the notification.
    std::atomic<int> walked{0};
};

TEST_F(HomeRescan, AnIdleLibraryRescrapesThenWalksEverySourceAndTheControlGoes) {
    // Started by hand, so that the later check for a stopped spinner has something to prove.
    home->refreshControl()->beginRefreshing();
    home->rescanAllFiles();
    ASSERT_TRUE(MainLoop::runUntil([&] { return walked.load() >= 1; }, kHomeWait)) << "the Local source walked";
    // The control is put away with a delay, so host time has to move on before its state is read.
    host->advance(0.7);
    EXPECT_FALSE(home->refreshControl()->isRefreshing());
    EXPECT_FALSE(home->refreshControl()->superview()) << "gone until the library is idle again";
    // On an idle library this call puts the control back into the list, which makes the next pull
    // possible.
    home->updateRefreshState();
    EXPECT_EQ(home->refreshControl()->superview(), home->mediaCollectionView.get());
}

TEST_F(HomeRescan, ABusyLibraryOnlyPutsTheControlAway) {
    struct Case {
        const char* name;
        std::function<void()> busy;
    };
    // Each case raises a single busy sign, and each must be enough to stop the rescan. The lambdas
    // capture nothing because they act on shared objects.
    const Case cases[] = {
        {"scraping", [] { MediaScrapper::shared().isScrapping = true; }},
        {"walking a source", [] { MediaScrapper::shared().refreshingFileSourceTargetList->append("elsewhere"); }},
        {"syncing", [] { SyncEngine::shared().syncingItemCount_ = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLibraryIdle();
        c.busy();
        // The pass before has taken the control out of the list. Without adding it again, the
        // check for a missing superview would hold from the second case on whatever the code did.
        home->mediaCollectionView->addSubview(home->refreshControl());
        home->refreshControl()->beginRefreshing();
        home->rescanAllFiles();
        host->advance(0.7);
        EXPECT_FALSE(home->refreshControl()->isRefreshing());
        EXPECT_FALSE(home->refreshControl()->superview());
        // Had a walk started, its source's finish would have been posted by now.
        host->drain();
        // The counter is not reset between cases, so 0 here covers this case and those before it.
        EXPECT_EQ(walked.load(), 0);
    }
    // The busy signs live in shared objects that outlast the fixture; left raised, they would
    // reach the next test.
    setLibraryIdle();
}

TEST_F(HomeRescan, TheTutorialShowsOnceAcrossTheHomeScreenAndItsFooter) {
    // The rescan tutorial's own flag is left out of these settings, so the tutorial is still due.
    writeHomeSettings({.show20CoreIntroAlert = true});
    // The first pull shows the tutorial and does not rescan until Scan.
    home->refreshControl()->pull();
    host->drain();
    auto alert = CXAlert::shared();
    ASSERT_TRUE(alert->superview());
    EXPECT_EQ(alert->titleLabel->text(), localized("LumoraTurorial.RescanFile.Title"));
    // The flag is already set while the alert is up, before any button is pressed. That is why
    // Cancel also uses up the tutorial.
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowRescanFilesTutorialAlert", false));
    host->advance(0.7);
    EXPECT_EQ(walked.load(), 0);
    // Cancel stops the spinner.
    alert->cancelAction();
    host->advance(1);
    EXPECT_FALSE(home->refreshControl()->isRefreshing());
    // The footer's button now rescans at once, without the tutorial.
    alert->removeFromSuperview();
    // The playlist stored in SetUp is the only row with anything to show, so its section is the
    // last one and carries the footer.
    ASSERT_EQ(home->numberOfSections(*home->mediaCollectionView), 1);
    auto footer = home->bottomFooterView;
    ASSERT_TRUE(footer) << "the footer the data source supplied";
    auto button = footer->refreshBtn.lock();
    ASSERT_TRUE(button);
    // Fires the button's actions directly, so the footer need not be scrolled into view as it
    // would for a tap.
    button->sendActions(UIControlEvents::touchUpInside);
    host->drain();
    // The alert was removed by hand above, so a superview here could only mean that the footer had
    // shown the tutorial again.
    EXPECT_FALSE(CXAlert::shared()->superview());
    EXPECT_TRUE(MainLoop::runUntil([&] { return walked.load() >= 1; }, kHomeWait)) << "the rescan ran";
}

TEST_F(HomeRescan, TheTutorialsViewButtonOpensTheRescanPage) {
    writeHomeSettings({.show20CoreIntroAlert = true});
    home->refreshCorvane();
    host->drain();
    ASSERT_TRUE(CXAlert::shared()->superview());
    // Stands in for a pull that is still spinning, since refreshCorvane was called directly; the
    // View button must end it.
    home->refreshControl()->beginRefreshing();
    CXAlert::shared()->viewAction();
    host->advance(1);
    ASSERT_EQ(opened, std::vector<std::string>{localized("LumoraTurorial.FileSource.RescanURL")});
    // With position 0, rfind looks only at the start, so this is a prefix test. The comparison
    // above uses the same localized lookup on both sides and alone would accept any text.
    EXPECT_EQ(opened.front().rfind("https://", 0), 0u);
    EXPECT_FALSE(home->refreshControl()->isRefreshing());
    // The second request goes straight to the rescan.
    home->refreshCorvane();
    ASSERT_TRUE(MainLoop::runUntil([&] { return walked.load() >= 1; }, kHomeWait));
}

} // namespace
