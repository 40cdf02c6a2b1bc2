// The home rows on the seeded store: which rows show, in which order, with what; and the row
// sizes for each device, orientation and split width.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/HomeMediaTypeCell.h"
#include "Corvane_iOS/Home/HomeRecentMediaCell.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Fills the store, shows the home screen and compares what it displays with what was stored. Tests
// go from store to saved rows to show(), then read back through shownRows, tileTitles and the
// collection's frames; after a later change of settings they call loadHomeData and waitForRebuild
// before reading again. HomeLayout reuses this fixture to measure tiles on several devices, a
// plain test checks the size table without a screen, and HomeTiles looks at the cells themselves.
class HomeRows : public HomeScreenTest {
protected:
    // A share for movies added without the seed.
    void addShare() {
        auto provider = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::SMB, "NAS",
                                                                       std::string("/media"), std::nullopt);
        ASSERT_TRUE(provider.ok());
        auto source = LocalDBManager::shared().addFileSource("Media", "/media", *provider, std::string("media"));
        ASSERT_TRUE(source.ok());
        // Kept where the seed would put its own share, so addMovies works after either. One of the
        // two has to run first, as the movies take their source and provider ids from here.
        library.share = *source;
    }
    // Movies written the way a scan stores them.
    void addMovies(int count) {
        // The index makes file name, tmdbID and title differ, so the items stay separate movies.
        // Numbering starts at 0 on each call, so a second call in one test would repeat the first
        // one's names.
        for (int i = 0; i < count; ++i) {
            MediaItem item;
            item.fileName = "Extra." + std::to_string(i) + ".mkv";
            item.path = "/media/" + *item.fileName;
            item.realPath = item.path;
            item.fileSourceID = library.share.id;
            item.fileSourceProviderID = library.share.providerId;
            item.fileSourceProviderType = FileSourceProviderType::SMB;
            item.type = MediaType::Movie;
            MediaItemMovieInfo movie;
            movie.tmdbID = 500000 + i;
            movie.name = "Extra " + std::to_string(i);
            // Whole 365-day years in seconds: movie 0 lies 40 of them, 1,261,440,000 seconds,
            // after Date's zero point, and each further movie one more.
            movie.releaseDate = Date(86400.0 * 365 * (40 + i));
            item.movieInfo = movie;
            // The result is tested in two steps below: ok() says that the call worked, and only
            // then is the value behind it read.
            auto stored = LocalDBManager::shared().saveNewMediaItem(item, std::nullopt, std::nullopt, true);
            ASSERT_TRUE(stored.ok() && *stored) << *item.fileName;
        }
    }
    // The titles that have a release date, in the order given.
    std::vector<std::string> dated(const std::vector<std::string>& titles) const {
        // Drops undated titles and keeps the rest in place: A (1990), B (no date), C (2001) gives
        // A, C. Each title is looked up in the seeded library, so pass only titles from there.
        std::vector<std::string> out;
        for (const auto& t : titles)
            if (library.title(t).releaseYear) out.push_back(t);
        return out;
    }
    // Filled by each test rather than in SetUp, because some need the seed and others a nearly
    // empty store.
    HomeLibrary library;
};

TEST_F(HomeRows, EnabledRowsShowInTheirSavedOrderEachWithItsOwnItems) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), kPartlyDisabledHomeRows));
    show();
    // Built from the same table that was stored, so the check covers order and filtering together.
    // It relies on the seed giving each enabled row at least one item, as empty rows get no
    // section.
    std::vector<MediaDisplayType> expected;
    for (auto [type, enabled] : kPartlyDisabledHomeRows)
        if (enabled) expected.push_back(type);
    EXPECT_EQ(shownRows(), expected);
    EXPECT_EQ(tileTitles(MediaDisplayType::favorite), library.favorites);
    // The headers title their rows.
    for (int s = 0; s < static_cast<int>(expected.size()); ++s) {
        auto& collection = *home->mediaCollectionView;
        auto frame = collection.frameForSupplementaryElement(UICollectionElementKindSectionHeader, s);
        ASSERT_TRUE(frame) << s;
        const double maxY = std::max(0.0, collection.contentSize().height - collection.bounds().height());
        // Header views exist only on screen, so each is scrolled to first. The last ones cannot
        // reach the top; the offset then stops at the end of the content, where they are visible.
        collection.setContentOffset({0, std::min(maxY, frame->minY())});
        collection.layoutIfNeeded();
        auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
            home->mediaCollectionView->supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, s)));
        ASSERT_TRUE(header) << s;
        // Section s pairs with expected[s] because the shown rows were compared with that list
        // above.
        EXPECT_EQ(header->nameLabel.lock()->text(), title(expected[static_cast<size_t>(s)]));
    }
}

TEST_F(HomeRows, OnALibraryOfUnstartedMoviesOnlyTheRowsWithItemsHaveSections) {
    addShare();
    addMovies(3);
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    show();
    // This list holds the enabled rows, empty ones included, while displaySectionList keeps those
    // with items. The difference between the two is what this test is about.
    EXPECT_EQ(home->mediaHomeDisplayTypeSectionList.size(), 13u) << "every enabled row is read";
    auto rows = shownRows();
    ASSERT_FALSE(rows.empty());
    // Recently played is empty, so recently added is section 0, with the poster layout.
    EXPECT_EQ(rows.front(), MediaDisplayType::recentlyAdd);
    for (auto present : {MediaDisplayType::recentlyAdd, MediaDisplayType::allMovies, MediaDisplayType::unwatched})
        EXPECT_GE(sectionOf(present), 0) << rawValue(present);
    // sectionOf gives -1 for a row without a section. None of these can have items: the movies are
    // unstarted, there are no shows, and nothing was marked or put in a playlist.
    for (auto absent : {MediaDisplayType::recentlyPlayed, MediaDisplayType::allTVShows, MediaDisplayType::others,
                        MediaDisplayType::watched, MediaDisplayType::favorite, MediaDisplayType::playlists})
        EXPECT_EQ(sectionOf(absent), -1) << rawValue(absent);
    for (const auto& section : home->displaySectionList()) EXPECT_FALSE(section.items.empty());
    auto frame = home->mediaCollectionView->frameForItem(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    // Posters are 87/44, about 1.98 times as high as wide, against 89/124, about 0.72, for
    // recently played. The tolerance keeps them well apart, so this shows that the layout follows
    // the row's type and not its place as section 0.
    EXPECT_NEAR(frame->height() / frame->width(), 87.0 / 44, 0.02);
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        home->mediaCollectionView->supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, 0)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->nameLabel.lock()->text(), title(MediaDisplayType::recentlyAdd));
}

TEST_F(HomeRows, ARowHoldsAtMostFifteenTiles) {
    library = seedHomeLibrary(LocalDBManager::shared());
    // Twenty alone exceed the limit, so the test does not depend on how many movies the seed
    // brings.
    addMovies(20);
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies})));
    show();
    // With one row shown, section 0 below is sure to be the movies.
    ASSERT_EQ(shownRows(), std::vector<MediaDisplayType>{MediaDisplayType::allMovies});
    EXPECT_EQ(home->numberOfItemsInSection(*home->mediaCollectionView, 0), 15);
}

TEST_F(HomeRows, TheMovieRowFollowsTheSavedSortWhileTheFavouritesIgnoreIt) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies, MediaDisplayType::favorite})));
    // The dated movies by release year (where an undated one goes is the store's rule).
    std::vector<std::pair<int, std::string>> byYear;
    for (const auto& name : library.titlesOfType(MediaType::Movie))
        if (auto year = library.title(name).releaseYear) byYear.emplace_back(*year, name);
    // Pairs sort by year and then by title, so equal years still have a fixed order. latestFirst
    // is the exact reverse, ties included.
    std::sort(byYear.begin(), byYear.end());
    std::vector<std::string> earliestFirst;
    for (auto& [year, name] : byYear) earliestFirst.push_back(name);
    std::vector<std::string> latestFirst(earliestFirst.rbegin(), earliestFirst.rend());

    struct Case {
        PropertyListValue sortType, orderType;
        // Each case below does give a list, and the loop relies on that when it dereferences the
        // value.
        std::optional<std::vector<std::string>> movies; // none: by date added, checked apart
    };
    const Case cases[] = {
        {int64_t(1), int64_t(0), earliestFirst},
        {int64_t(1), int64_t(7), latestFirst},  // any order but 0 is descending
        {int64_t(1), int64_t(1), latestFirst},
    };
    bool shown = false;
    for (const auto& c : cases) {
        // Written before the load in both branches, since the load picks up the sort. The two
        // alert flags are set so that neither alert comes up over the screen.
        writeHomeSettings({.mediaSortType = c.sortType, .mediaSortOrderType = c.orderType,
                           .show20CoreIntroAlert = true, .hasShowRescanFilesTutorialAlert = true});
        if (!shown) {
            show();
            shown = true;
        } else {
            // The first pass creates the screen; later ones reload the same one, which also shows
            // that a changed sort takes effect without a new screen. The rebuild finishes later,
            // hence the wait.
            home->loadHomeData();
            waitForRebuild();
        }
        // Undated movies are filtered out here because the expected lists hold only dated ones.
        EXPECT_EQ(dated(tileTitles(MediaDisplayType::allMovies)), *c.movies);
        EXPECT_EQ(tileTitles(MediaDisplayType::favorite), library.favorites) << "favourites keep their own order";
    }
    // A sort type out of range falls back to date added: the newest file first.
    writeHomeSettings({.mediaSortType = int64_t(9), .mediaSortOrderType = int64_t(1),
                       .show20CoreIntroAlert = true, .hasShowRescanFilesTutorialAlert = true});
    home->loadHomeData();
    waitForRebuild();
    auto movies = tileTitles(MediaDisplayType::allMovies);
    auto seeded = library.titlesOfType(MediaType::Movie);
    // No dated() this time: each file has a date added, with or without a release year, so the
    // whole row can be compared. The seed lists oldest first, and reading it backwards gives
    // newest first.
    EXPECT_EQ(movies, std::vector<std::string>(seeded.rbegin(), seeded.rend())) << "seeded an hour apart, oldest first";
}

TEST_F(HomeRows, NoEnabledRowShowsNoSectionAndTheEmptyState) {
    library = seedHomeLibrary(LocalDBManager::shared());
    HomeRowList off = allHomeRows();
    // The rows are stored but switched off, and the library is full, so an empty screen can come
    // only from the saved choice and not from a lack of items.
    for (auto& row : off) row.second = false;
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), off));
    show();
    EXPECT_TRUE(home->displaySectionList().empty());
    EXPECT_EQ(home->numberOfSections(*home->mediaCollectionView), 0);
    EXPECT_FALSE(home->emptyStackView->isHidden());
    // The empty state also has a label for a search in progress; with nothing running it must stay
    // hidden.
    EXPECT_TRUE(home->searchingLabel->isHidden());
}

// ---- Layout -----------------------------------------------------------------------------

TEST(HomeLayoutMetrics, ColumnsSpacingRatioAndPagingPerRowKindDeviceAndSplit) {
    // One line of the size table: the inputs are row type, device, orientation and w, the window's
    // share of the screen width; the rest is the expected result. An empty type asks for the
    // fallback, a single column.
    struct Case {
        std::optional<MediaDisplayType> type;
        bool pad, landscape;
        double w;
        double columns, spacing, ratio;
        bool paging;
    };
    using enum MediaDisplayType;
    const Case cases[] = {
        {recentlyPlayed, false, false, 1, 1.2, 16, 89.0 / 124, true},
        {recentlyPlayed, true, true, 1, 4.2, 16, 89.0 / 124, true},
        {recentlyPlayed, true, false, 1, 3.0, 16, 89.0 / 124, true},
        {recentlyAdd, false, false, 1, 4, 12, 87.0 / 44, false},
        {favorite, true, true, 1, 10, 12, 87.0 / 44, false},
        {allMovies, true, false, 1, 8, 12, 87.0 / 44, false},
        {allMovies, true, false, 0.5, 4, 12, 87.0 / 44, false}, // half the screen: half the posters
        {playlists, false, false, 1, 1.1, 12, 0.4, false},
        {byCertification, true, true, 1, 3.6, 12, 0.4, false},
        {byGenres, true, false, 1, 2.4, 12, 0.4, false},
        {std::nullopt, true, true, 1, 1, 6, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type ? rawValue(*c.type) : -1) + (c.pad ? " pad" : " phone") +
                     (c.landscape ? " landscape" : " portrait") + " w=" + std::to_string(c.w));
        // sectionMetrics is static and works from its arguments alone, so this test needs no host,
        // store or fixture. Example: posters on an upright tablet give a fraction of 1/8 at full
        // width and 1/4 at w = 0.5.
        auto m = HomeVC::sectionMetrics(c.type, c.pad, c.landscape, c.w);
        // Tiles per row width: the width fraction's inverse.
        EXPECT_NEAR(1 / m.groupWidthFraction, c.columns, 1e-9);
        EXPECT_DOUBLE_EQ(m.interGroupSpacing, c.spacing);
        // Height over width, so the tile's height follows from its width: at 0.4 a tile 300 wide
        // is 120 high.
        EXPECT_NEAR(m.heightRatio, c.ratio, 1e-12);
        EXPECT_EQ(m.groupPaging, c.paging);
    }
}

// Adds nothing to HomeRows; it only gives the device tests a suite name of their own.
class HomeLayout : public HomeRows {};

TEST_F(HomeLayout, TilesTakeTheirShareOfTheRowOnEachDeviceOrientationAndSplit) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::recentlyPlayed,
                                                                  MediaDisplayType::allMovies,
                                                                  MediaDisplayType::byGenres})));
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        // Window and screen differ only in the split case, where 590 of 1180 points gives the
        // share 0.5.
        CGSize window, screen;
        double recent, poster, group; // tiles per row width
    };
    const Case cases[] = {
        {"phone", UIUserInterfaceIdiom::phone, {390, 844}, {390, 844}, 1.2, 4, 1.1},
        {"tablet portrait", UIUserInterfaceIdiom::pad, {820, 1180}, {820, 1180}, 3.0, 8, 2.4},
        {"tablet landscape", UIUserInterfaceIdiom::pad, {1180, 820}, {1180, 820}, 4.2, 10, 3.6},
        // Half of a landscape screen is a portrait window: the portrait counts, halved.
        {"tablet split half", UIUserInterfaceIdiom::pad, {590, 820}, {1180, 820}, 3.0 * 0.5, 8 * 0.5, 2.4 * 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old screen goes before the host it runs in, and both before the next host is made,
        // so no two devices exist at once. The stored rows stay and serve each case.
        home.reset();
        nav.reset();
        host.reset();
        host = c.idiom == UIUserInterfaceIdiom::phone ? std::make_unique<HeadlessHost>()
                                                      : std::make_unique<HeadlessHost>(c.idiom, c.window);
        // Set before show(), because the split share is worked out from the window's width against
        // the screen's.
        UIScreen::main()->setBounds(c.screen);
        show();
        auto& collection = *home->mediaCollectionView;
        // 32 is the 16-point inset on both sides. On the phone 390 - 32 = 358, so a recent tile is
        // 358 / 1.2 = 298.3 wide and 214.1 high, and a poster 358 / 4 = 89.5 wide. In the half
        // split 558 / 4 gives 139.5.
        const double rowWidth = collection.bounds().width() - 32;
        struct Row {
            int section;
            double perWidth, ratio;
        };
        // Sections 0, 1 and 2 follow the order in which the three rows were stored above.
        for (auto row : {Row{0, c.recent, 89.0 / 124}, Row{1, c.poster, 87.0 / 44}, Row{2, c.group, 0.4}}) {
            auto frame = collection.frameForItem(IndexPath(0, row.section));
            ASSERT_TRUE(frame) << row.section;
            EXPECT_NEAR(frame->width(), rowWidth / row.perWidth, 0.5) << row.section;
            EXPECT_NEAR(frame->height(), rowWidth / row.perWidth * row.ratio, 0.5) << row.section;
            EXPECT_NEAR(frame->minX(), 16, 0.5);
        }
        // Every row has its header; only the last has the footer.
        for (int s = 0; s < 3; ++s) {
            auto header = collection.frameForSupplementaryElement(UICollectionElementKindSectionHeader, s);
            ASSERT_TRUE(header);
            EXPECT_DOUBLE_EQ(header->height(), 48);
            // Compares presence with s == 2, so a missing footer on the last row fails just as an
            // extra one on another row does.
            EXPECT_EQ(collection.frameForSupplementaryElement(UICollectionElementKindSectionFooter, s).has_value(), s == 2);
        }
        EXPECT_DOUBLE_EQ(collection.frameForSupplementaryElement(UICollectionElementKindSectionFooter, 2)->height(), 150);
    }
    // The screen object is shared by the whole run; the phone size goes back so that later tests
    // do not inherit a tablet's.
    UIScreen::main()->setBounds({390, 844});
}

} // namespace

namespace {

class HomeTiles : public HomeScreenTest {};

TEST_F(HomeTiles, EachKindOfRowGetsItsTileAndAReusedTileKeepsOneMenuInteraction) {
    seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(),
                              onlyRows({MediaDisplayType::recentlyPlayed, MediaDisplayType::favorite,
                                        MediaDisplayType::playlists, MediaDisplayType::byGenres})));
    show();
    ASSERT_EQ(shownRows().size(), 4u);
    auto& collection = *home->mediaCollectionView;
    // Counts the menu interactions on a view. A view that is gone gives 99, which fails the
    // comparison with 1 instead of crashing on a null pointer.
    auto interactions = [](const std::shared_ptr<UIView>& view) {
        return view ? UIContextMenuInteraction::interactions(*view).size() : size_t(99);
    };
    // Three passes, because the first may only build the tiles. If setting up a tile added an
    // interaction each time, a reused one would reach 2 and then 3.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // Reloads reuse the tiles on screen.
        collection.reloadData();
        collection.layoutIfNeeded();
        // Sections follow the stored order: 0 recently played, 1 favourites, 2 playlists, 3
        // genres. The cast proves that the row uses its own cell class.
        auto recent = std::dynamic_pointer_cast<HomeRecentMediaCell>(collection.cellForItem(IndexPath(0, 0)));
        ASSERT_TRUE(recent);
        EXPECT_EQ(interactions(recent->posterImgView.lock()), 1u);
        ASSERT_TRUE(recent->displayMediaItem());
        // Its play button reaches the home screen's launch.
        ASSERT_TRUE(recent->playAction);
        auto tile = std::dynamic_pointer_cast<HomeMediaCell>(collection.cellForItem(IndexPath(0, 1)));
        ASSERT_TRUE(tile);
        EXPECT_EQ(interactions(tile->mediaCoverImgView.lock()), 1u);
        ASSERT_TRUE(tile->displayMediaItem());
        EXPECT_EQ(tile->displayMediaItem()->title, tileTitles(MediaDisplayType::favorite).front());
    }
    // Playlist and group tiles: the section modulo 8 and the full-size pictures; a menu only on
    // the playlists.
    collection.setContentOffset({0, std::max(0.0, collection.contentSize().height - collection.bounds().height())});
    // Playlists and genres are the last two rows, so their cells exist only after the scroll to
    // the bottom and this layout pass.
    collection.layoutIfNeeded();
    // Item 1 of section 2, so that the two numbers differ and a cell that mixed up index and
    // section would be noticed.
    auto playlist = std::dynamic_pointer_cast<HomeMediaTypeCell>(collection.cellForItem(IndexPath(1, 2)));
    ASSERT_TRUE(playlist);
    // Modulo 8 leaves 2 as it is; a section 10 would also give 2.
    EXPECT_EQ(playlist->section, 2);
    EXPECT_EQ(playlist->index, 1);
    EXPECT_FALSE(playlist->showSmallImage);
    ASSERT_TRUE(playlist->mediaItemPlaylist());
    EXPECT_EQ(interactions(playlist->containerView.lock()), 1u);
    auto group = std::dynamic_pointer_cast<HomeMediaTypeCell>(collection.cellForItem(IndexPath(0, 3)));
    ASSERT_TRUE(group);
    // A group tile carries a group where a playlist tile carries a playlist; the check also guards
    // the dereference below.
    ASSERT_TRUE(group->displayMediaItemGroup());
    EXPECT_EQ(group->displayMediaItemGroup()->name, tileTitles(MediaDisplayType::byGenres).front());
    // The long press opens the playlist's menu.
    auto press = UIContextMenuInteraction::interactions(*playlist->containerView.lock());
    // Must hold before front() is used, as an empty list has no first element.
    ASSERT_EQ(press.size(), 1u);
    EXPECT_TRUE(press.front()->open({10, 10}));
}

} // namespace
