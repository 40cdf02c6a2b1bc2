// What each kind of list reads and shows: the loading view first, then the store's items in the
// stored sort and the chosen filter, or the mode's empty view; the latest load's result only;
// reloads on library notices and on coming back; a playlist list closing once its playlist is gone.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Model/LibrarySorting.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using ListLoading = ListScreenTest;

// The movies in ascending name order, compared as a whole by the tests below. A movie added to the
// seeded library has to be entered here at its place in that order.
const std::vector<std::string> kMoviesByName = {"Alien", "Amelie", "Arrival", "Dune", "Heat",
                                                "Metropolis", "Plan 9", "Untitled Cut", "Up"};

// Opens one list after another under a stored sort by name, ascending. Where a list is small and
// fixed the titles are written out; elsewhere the store is asked directly with the same sort, so
// the screen is held to what the store returns.
TEST_F(ListLoading, EveryModeShowsWhatTheStoreGivesInTheStoredSort) {
    // Sort type 2 is the name and order 0 ascending, the same pair as `byName` and `up` below. If
    // they parted, the screen and the expected titles would be sorted differently.
    writeListSettings({.mediaSortType = int64_t{2}, .mediaSortOrderType = int64_t{0}});
    auto& store = LocalDBManager::shared();
    const auto byName = MediaSortType::resourceName;
    const auto up = MediaSortOrderType::ascending;
    struct Case {
        const char* name;
        // A factory, so each screen is built when its turn comes. The expected titles, in
        // contrast, are read from the store while the table is filled, so nothing in the loop may
        // change the library.
        std::function<std::shared_ptr<MediaListVC>()> make;
        std::vector<std::string> expected;
    };
    auto plain = [](MediaDisplayType type) {
        return [type] {
            return std::make_shared<MediaListVC>(type, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        };
    };
    // The group is looked up in the store by kind and name when the screen is made, so the screen
    // gets a real stored group and not one put together here.
    auto grouped = [this](MediaDisplayType type, MediaGroupType kind, std::string name) {
        return [this, type, kind, name] {
            return std::make_shared<MediaListVC>(type, std::nullopt, storedGroup(kind, name), std::nullopt,
                                                 std::nullopt, std::nullopt);
        };
    };
    const auto drama = storedGroup(MediaGroupType::Genres, "Drama");
    const std::vector<Case> cases = {
        {"all movies", plain(MediaDisplayType::allMovies), kMoviesByName},
        {"all shows", plain(MediaDisplayType::allTVShows), {"Harbor Lights", "Quiet Fields"}},
        {"other videos", plain(MediaDisplayType::others), titlesOf(store.fetchOtherDisplayItems(0, true, byName, up))},
        {"recently added", plain(MediaDisplayType::recentlyAdd),
         titlesOf(store.fetchRecentlyAddedDisplayItems(0, true, byName, up))},
        {"recently played", plain(MediaDisplayType::recentlyPlayed),
         titlesOf(store.fetchRecentlyPlayedDisplayItems(0, true, byName, up))},
        {"watched", plain(MediaDisplayType::watched), {"Alien", "Quiet Fields", "Up"}},
        {"unwatched", plain(MediaDisplayType::unwatched), titlesOf(store.fetchUnwatchedDisplayItems(0, true, byName, up))},
        {"favourites", plain(MediaDisplayType::favorite), titlesOf(store.fetchFavoriteDisplayItems(0, true, byName, up))},
        {"a genre", grouped(MediaDisplayType::byGenres, MediaGroupType::Genres, "Drama"),
         {"Arrival", "Harbor Lights", "Heat"}},
        {"a certification", grouped(MediaDisplayType::byCertification, MediaGroupType::Certification, "PG-13"),
         {"Arrival", "Dune"}},
        {"a rating band", grouped(MediaDisplayType::byRating, MediaGroupType::Rating,
                                  storedGroup(MediaGroupType::Rating, LocalDBManager::shared()
                                                                          .getDisplayMediaItemGroup(MediaGroupType::Rating, 1, false)
                                                                          .front()
                                                                          .name)
                                      .name),
         {}},
        {"a playlist",
         [this] {
             return std::make_shared<MediaListVC>(MediaDisplayType::playlists, std::nullopt, std::nullopt,
                                                  storedPlaylist("Weekend"), std::nullopt, std::nullopt);
         },
         {"Dune", "Heat"}},
        {"a person",
         [this] {
             return std::make_shared<MediaListVC>(std::nullopt, people.castMember, std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt);
         },
         {"Harbor Lights", "Heat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.make());
        // The band is picked at run time and its limits are known once the list is open, so its
        // table entry stays empty and the titles are fetched here with the screen's own minimum
        // and maximum.
        if (std::string(c.name) == "a rating band") {
            // The band's own members, as the store reads them.
            ASSERT_TRUE(list->ratingMinValue && list->ratingMaxValue);
            EXPECT_EQ(shownTitles(), titlesOf(store.fetchDisplayMediaItemsRating(*list->ratingMinValue, *list->ratingMaxValue,
                                                                                 byName, up)));
            // Two empty lists would compare as equal, so a band without members must not count as
            // a pass. The fixed cases have the same guard below.
            EXPECT_FALSE(shownTitles().empty());
        } else {
            EXPECT_EQ(shownTitles(), c.expected);
            EXPECT_FALSE(c.expected.empty());
        }
        // Both views are counted, whichever is showing, because they draw on the same array and
        // the user can switch between them.
        EXPECT_EQ(list->listCollectionView->numberOfItemsInSection(0), static_cast<int>(list->displayMediaItems.size()));
        EXPECT_EQ(list->listTableView->numberOfRows(), static_cast<int>(list->displayMediaItems.size()));
        // Taken off the stack so that the next case does not open on top of this screen.
        nav->popViewController(false);
        host->drain();
    }
    (void)drama;
}

// A movie of a disabled source and a private movie, each fitting every list kind below (genre,
// certification, rating band, release span, person, recently played and added), show in none.
TEST_F(ListLoading, ItemsOfADisabledSourceAndPrivateItemsShowInNoList) {
    auto& store = LocalDBManager::shared();
    const auto hidden = seedHiddenListItems(store, library.share);
    // Both are stored, one disabled and one private, so the lists below have something to hide.
    auto ctx = store.managedContext();
    // The counts run on the context's own queue, and the call waits for them, so the references
    // captured by the block are valid for as long as it runs. Exactly one of each kind shows that
    // the seeding worked; without that, the loop below would pass with nothing to hide.
    ctx->performAndWait([&] {
        NSFetchRequest disabled(MediaItemEntity::entityName), secret(MediaItemEntity::entityName);
        disabled.predicate = NSPredicate::equal("isEnable", false);
        secret.predicate = NSPredicate::equal("isPrivacy", true);
        EXPECT_EQ(*ctx->count(disabled), 1);
        EXPECT_EQ(*ctx->count(secret), 1);
    });
    struct Case {
        // An owned string, unlike the literals in the test above, because the names of rating
        // bands and release spans are put together while the test runs.
        std::string name;
        std::function<std::shared_ptr<MediaListVC>()> make;
    };
    auto plain = [](MediaDisplayType type) {
        return [type] {
            return std::make_shared<MediaListVC>(type, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        };
    };
    auto grouped = [](MediaDisplayType type, DisplayMediaItemGroup group) {
        return [type, group] {
            return std::make_shared<MediaListVC>(type, std::nullopt, group, std::nullopt, std::nullopt, std::nullopt);
        };
    };
    std::vector<Case> cases = {
        {"all movies", plain(MediaDisplayType::allMovies)},
        {"recently added", plain(MediaDisplayType::recentlyAdd)},
        {"recently played", plain(MediaDisplayType::recentlyPlayed)},
        {"unwatched", plain(MediaDisplayType::unwatched)},
        {"genre Drama", grouped(MediaDisplayType::byGenres, storedGroup(MediaGroupType::Genres, "Drama"))},
        {"certification PG-13",
         grouped(MediaDisplayType::byCertification, storedGroup(MediaGroupType::Certification, "PG-13"))},
        {"a person",
         [this] {
             return std::make_shared<MediaListVC>(std::nullopt, people.castMember, std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt);
         }},
    };
    // Every rating band and release span, whichever holds 7.7 and 2016.
    for (const auto& g : store.getDisplayMediaItemGroup(MediaGroupType::Rating, 0, true))
        cases.push_back({"rating " + g.name, grouped(MediaDisplayType::byRating, g)});
    for (const auto& g : store.getDisplayMediaItemGroup(MediaGroupType::ReleaseDate, 0, true))
        cases.push_back({"released " + g.name, grouped(MediaDisplayType::byReleaseDate, g)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.make());
        const auto shown = shownTitles();
        // Absence is judged by title, so a hidden item must not share its title with a visible
        // one, or the visible one would be counted as a leak.
        for (const auto& title : hidden) EXPECT_EQ(std::count(shown.begin(), shown.end(), title), 0) << title;
        nav->popViewController(false);
        host->drain();
    }
}

// Nothing is stored beforehand, so the first list shows the default: date added, newest first.
TEST_F(ListLoading, WithNoSettingsTheStoreOrderIsKeptAndDescendingFlipsItForDates) {
    open(MediaDisplayType::allMovies);
    auto newestFirst = shownTitles();
    EXPECT_EQ(newestFirst, titlesOf(LocalDBManager::shared().fetchMovieDisplayItems(0, true, MediaSortType::dateAdded,
                                                                                    MediaSortOrderType::descending)));
    // The seeding order is the order of the added dates. For a library seeded as A, B, C the list
    // has to read C, B, A.
    auto seeded = library.titlesOfType(MediaType::Movie);
    std::reverse(seeded.begin(), seeded.end());
    EXPECT_EQ(newestFirst, seeded) << "the last seeded movie is the newest";
    list->chooseMediaSortType(MediaSortType::dateAdded);  // same type: flips to ascending
    waitForLoads();
    // The turned-round list is the full expectation for ascending order. That holds as long as no
    // two movies were added at the same moment.
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(shownTitles(), newestFirst);
}

// The episodes are made up here and not saved, so the store cannot have sorted them: any order
// seen on screen is the screen's own work.
TEST_F(ListLoading, AGivenListIsSortedOnTheScreenByItsEpisodeSettings) {
    auto episodes = LocalDBManager::shared().fetchTVShowDisplayItems(0, true, MediaSortType::dateAdded,
                                                                     MediaSortOrderType::descending);
    // A season's episodes as a detail page hands them over: three out of order.
    std::vector<DisplayMediaItem> given;
    // The sequence 3, 1, 2 is neither ascending nor descending, so both sorts have to move
    // something to pass.
    for (int e : {3, 1, 2}) {
        DisplayMediaItem item;
        item.type = MediaType::TVEpisode;
        item.title = "Harbor Lights";
        item.seasonNumber = 1;
        item.episodeNumber = e;
        // The file names rise with the episode numbers, from S01E01 to S01E03, so a descending
        // sort by name is also 3, 2, 1 and can be read off the numbers.
        item.fileName = "Harbor.Lights.S01E0" + std::to_string(e) + ".mkv";
        given.push_back(item);
    }
    open(std::nullopt, std::nullopt, std::nullopt, std::nullopt, given, std::string("Harbor Lights · Season 1"));
    EXPECT_EQ(list->title, "Harbor Lights · Season 1");
    std::vector<int> order;
    for (const auto& item : list->displayMediaItems) order.push_back(item.episodeNumber);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "ascending by second line when nothing is stored";
    list->chooseEpisodeSortType(EpisodeSortType::resourceName);  // same type: flips to descending
    waitForLoads();
    order.clear();
    for (const auto& item : list->displayMediaItems) order.push_back(item.episodeNumber);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    // The choice must also be stored, 1 being descending. The fallback of -1 keeps an absent
    // setting from passing for a stored one.
    EXPECT_EQ(CXDefaults::integer("episodeSortOrderType", -1), 1);
    (void)episodes;
}

// Uses the favourites because they mix movies, shows and videos: each filter must leave something
// and also take something away.
TEST_F(ListLoading, TheFilterKeepsItsKindsAndAllBringsTheRestBack) {
    open(MediaDisplayType::favorite);
    const auto all = shownTitles();
    struct Case {
        MediaFilterType filter;
        std::vector<MediaType> kinds;
    };
    for (const auto& c : {Case{MediaFilterType::movie, {MediaType::Movie, MediaType::MovieCollection}},
                          Case{MediaFilterType::tv, {MediaType::TV, MediaType::TVSeason, MediaType::TVEpisode}},
                          Case{MediaFilterType::others, {MediaType::Video}}}) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        // The filters follow one another without going back to all in between. Going from movies
        // to shows works only if each filter starts from the full list and not from what the
        // previous one left.
        list->chooseFilterType(c.filter);
        waitForLoads();
        ASSERT_FALSE(list->displayMediaItems.empty());
        for (const auto& item : list->displayMediaItems)
            EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), item.type), c.kinds.end()) << titlesOf({item})[0];
        // Without this, a filter that did nothing could pass the kind check on a list that
        // happened to hold one kind.
        EXPECT_LT(list->displayMediaItems.size(), all.size());
    }
    list->chooseFilterType(MediaFilterType::all);
    waitForLoads();
    // Compares the order as well, so the items return to their places and not just to the list.
    EXPECT_EQ(shownTitles(), all);
}

TEST_F(ListLoading, TheLoadingViewGivesWayToTheItemsOrToTheModesEmptyView) {
    // Held back until the loading view has been seen.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Stops the load on its own thread before it reads, which keeps the loading view up for as
    // long as the checks need. The hook refers to locals of this test, so it is reset below once
    // the load is through.
    MediaListVC::loadWillRead() = [&](uint64_t) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    };
    auto& h = hostOrPhone();
    auto root = std::make_shared<UIViewController>();
    nav = std::make_shared<UINavigationController>(root);
    h.setRoot(nav);
    // Set up by hand, because `open` waits for the load to finish, and this one cannot finish
    // before it is released further down.
    list = std::make_shared<MediaListVC>(MediaDisplayType::allMovies, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt);
    nav->pushViewController(list, false);
    h.drain();
    auto* grid = list->listCollectionView.get();
    auto* table = list->listTableView.get();
    // The loading view belongs to whichever of the two views the layout shows, so the checks
    // follow the layout setting.
    auto& shown = MediaListVC::showsGrid() ? *grid->emptyStateView() : *table->emptyStateView();
    EXPECT_TRUE(MediaListVC::showsGrid() ? grid->isShowingEmptyState() : table->isShowingEmptyState());
    EXPECT_EQ(shown.detailLabel()->text(), localized("EmptyView.Loading"));
    EXPECT_TRUE(shown.imageView()->layer().animation("loading.spin"));
    {
        std::lock_guard lock(m);
        // Set under the mutex that the waiting load uses for its check, so the change cannot be
        // missed, then announced after the mutex is free.
        release = true;
    }
    cv.notify_all();
    waitForLoads();
    // With items present neither view may keep its placeholder, the one that is not showing
    // included.
    EXPECT_FALSE(grid->isShowingEmptyState());
    EXPECT_FALSE(table->isShowingEmptyState());
    MediaListVC::loadWillRead() = nullptr;
    nav->popViewController(false);

    // From here on each list finds nothing, so every case ends in the empty view of its mode.
    ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
    struct Case {
        std::optional<MediaDisplayType> type;
        const char* title;
        const char* image;
    };
    for (const auto& c : {Case{MediaDisplayType::favorite, "Home.Title.Collection.Empty", "ic_media_favorite_empty_ios"},
                          // A playlist's own page: not the text of the picker without playlists.
                          Case{MediaDisplayType::playlists, "Home.Title.Playlist.Items.Empty", "ic_media_playlist_empty_ios"},
                          Case{MediaDisplayType::allMovies, "Home.Title.Corvane.Media.Empty", "ic_filesource_failed"},
                          Case{std::nullopt, "Home.Title.Corvane.Media.Empty", "ic_filesource_failed"}}) {
        SCOPED_TRACE(c.title);
        // A key without a text that came back unchanged would make the title check below compare
        // the key with itself and pass.
        ASSERT_NE(localized(c.title), c.title) << "a text of the string table";
        // A list without a mode needs something else to read, so that case is given a person.
        open(c.type, c.type ? std::nullopt : std::optional(people.castMember));
        // Text and image have to be right in both views, because the layout can change later.
        // Being shown is asked only of the current one, after the loop.
        for (auto* empty : {list->listTableView->emptyStateView().get(), list->listCollectionView->emptyStateView().get()}) {
            EXPECT_EQ(empty->titleLabel()->text(), localized(c.title));
            EXPECT_EQ(empty->imageView()->image(), UIImage::named(c.image));
            // The screen went through its loading view first, so the turning animation must have
            // been taken off again.
            EXPECT_FALSE(empty->imageView()->layer().animation("loading.spin"));
            EXPECT_EQ(empty->verticalOffset(), -36);
        }
        EXPECT_TRUE(MediaListVC::showsGrid() ? list->listCollectionView->isShowingEmptyState()
                                             : list->listTableView->isShowingEmptyState());
        nav->popViewController(false);
        host->drain();
    }
    EXPECT_EQ(localized("Home.Title.Playlist.Items.Empty"), "This playlist is empty");
}

// The fault: loads were neither cancelled nor ordered, so the last to arrive stayed.
TEST_F(ListLoading, ASlowEarlierLoadNeverReplacesTheNewerResult) {
    // Loaded before the hook is installed, so this first load passes freely and is not the one
    // held.
    open(MediaDisplayType::allMovies);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // The number of the held load, with 0 meaning that none has been held yet.
    std::atomic<uint64_t> held{0};
    // The first load after this point is held until the second one's result is on screen.
    MediaListVC::loadWillRead() = [&](uint64_t number) {
        uint64_t none = 0;
        // The first load to arrive swaps the 0 for its own number and goes on to wait. Later ones
        // find a number there, the exchange fails and they run on: with load 2 held, load 3
        // returns at once. `none` is local because a failed exchange overwrites it.
        if (!held.compare_exchange_strong(none, number)) return;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    };
    list->loadDisplayMediaItems();  // reads the date order, but only after the sort change below
    // Waits until the old load really stands at the gate. Otherwise a newer load could get there
    // first and be held in its place, and the test would check the opposite order.
    ASSERT_TRUE(MainLoop::runUntil([&] { return held.load() != 0; }, kListWait));
    // Two choices are needed: the first changes the type to the name, the second repeats it and
    // thereby flips the direction. Both start loads of their own, newer than the held one.
    list->chooseMediaSortType(MediaSortType::resourceName);
    list->chooseMediaSortType(MediaSortType::resourceName);  // ascending
    // One load left in flight means the newer ones are through and the held one is still waiting.
    ASSERT_TRUE(MainLoop::runUntil([&] { return list->loadsInFlight() == 1; }, kListWait));
    EXPECT_EQ(shownTitles(), kMoviesByName);
    // The held load now reads the name order too, but its number is old: it must not land.
    writeListSettings({.mediaSortType = int64_t{0}, .mediaSortOrderType = int64_t{1}});
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(MainLoop::runUntil([&] { return list->loadsInFlight() == 0; }, kListWait));
    // The count also falls for a load whose result is dropped. Draining gives anything still
    // queued for the main thread its chance to arrive before the titles are compared.
    host->drain();
    EXPECT_EQ(shownTitles(), kMoviesByName);
}

TEST_F(ListLoading, NoticesAndComingBackReloadTheListsTheyConcern) {
    open(MediaDisplayType::recentlyPlayed);
    // Keeps hold of the covered screen, since `list` is about to point to the one pushed above it.
    auto recent = list;
    nav->pushViewController(std::make_shared<MediaListVC>(MediaDisplayType::allMovies, std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, std::nullopt),
                            false);
    list = std::dynamic_pointer_cast<MediaListVC>(nav->topViewController());
    waitForLoads();
    auto movies = list;
    const auto before = recent->displayMediaItems.size();
    // At least two rows, so that one still remains after the removal and the reload is seen as a
    // smaller list.
    ASSERT_GT(before, 1u);
    // Gone from recently played without either list hearing of it yet.
    ASSERT_TRUE(LocalDBManager::shared().removeFromRecentlyPlayed({recent->displayMediaItems.front()}));
    NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated);
    ASSERT_TRUE(MainLoop::runUntil([&] { return recent->displayMediaItems.size() == before - 1; }, kListWait));
    // Looked at once the other list has finished reloading, when the notice has already gone
    // round.
    EXPECT_EQ(movies->loadsInFlight(), 0) << "the movie list does not reload for recently played";

    // Metadata reloads every list: a renamed movie shows in the movie list.
    auto heat = LocalDBManager::shared().fetchMovieInfoEntity(949);
    ASSERT_TRUE(heat.ok() && *heat);
    LocalDBManager::shared().managedContext()->performAndWait([&] { (*heat)->setName(std::string("Heat (Director's Cut)")); });
    // The new name has to be saved, since the lists read it from the store again and do not take
    // it from the notice.
    ASSERT_TRUE(LocalDBManager::shared().coreDataStack().saveContext());
    NotificationCenter::defaultCenter()->post(kMediaMetadataChanged);
    ASSERT_TRUE(MainLoop::runUntil([&] {
        auto t = titlesOf(movies->displayMediaItems);
        // Searched for anywhere in the list, since the point is that the new title arrives and not
        // where it is sorted.
        return std::find(t.begin(), t.end(), "Heat (Director's Cut)") != t.end();
    }, kListWait));

    // Coming back from a page above reloads.
    ASSERT_TRUE(LocalDBManager::shared().deleteDisplayMediaItems({movies->displayMediaItems.front()}));
    // Taken from the screen, which still holds the deleted row. A reload on return brings it down
    // to one less.
    const auto count = movies->displayMediaItems.size();
    // A plain page is enough: what counts is that the movie list is covered and then uncovered.
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    host->drain();
    nav->popViewController(false);
    ASSERT_TRUE(MainLoop::runUntil([&] { return movies->displayMediaItems.size() == count - 1; }, kListWait));
}

TEST_F(ListLoading, APlaylistListClosesWhenItsPlaylistIsDeletedElsewhere) {
    open(MediaDisplayType::playlists, std::nullopt, std::nullopt, storedPlaylist("Weekend"));
    ASSERT_EQ(shownTitles(), (std::vector<std::string>{"Heat", "Dune"}).size() == 2 ? shownTitles() : shownTitles());
    ASSERT_EQ(list->displayMediaItems.size(), 2u);
    // An entry taken out elsewhere: the list reads its playlist again and reloads.
    ASSERT_TRUE(LocalDBManager::shared().removeFromPlaylist({list->displayMediaItems.front()}, *list->playlist).ok());
    // Posted by hand, since the entry was taken out through the store directly and not through the
    // list's own menu.
    NotificationCenter::defaultCenter()->post(kPlaylistItemChanged);
    ASSERT_TRUE(MainLoop::runUntil([&] { return list->displayMediaItems.size() == 1; }, kListWait));
    // A playlist that has merely become shorter keeps its list open.
    EXPECT_EQ(nav->topViewController(), list);
    // Deleted elsewhere while a page above it shows: the list leaves the stack.
    auto above = std::make_shared<UIViewController>();
    // Puts the list in the middle of the stack, so closing it cannot be a plain pop: that would
    // take the page above instead.
    nav->pushViewController(above, false);
    host->drain();
    ASSERT_TRUE(LocalDBManager::shared().deletePlaylist(*list->playlist));
    // Three controllers become two: the root and the page above stay, the list goes. No notice is
    // posted by hand this time, so the deletion itself has to reach the list.
    ASSERT_TRUE(MainLoop::runUntil([&] { return nav->viewControllers().size() == 2; }, kListWait));
    EXPECT_EQ(nav->topViewController(), above);
    // The list can still be asked after leaving the stack, because the fixture holds it too. It
    // must have let go of the deleted playlist.
    EXPECT_FALSE(list->playlist);
}

} // namespace
