// The home's tiles, taps and play button, and the browser: tabs per place, pages of 50 until a
// short one, remembered sorts, and what a tap opens.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerSortStore.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"

namespace {

using K = MediaServerDisplayType;
using V = MediaServerSubViewType;

// Builds an item with the fixed id "i". The default name serves as the episode title in the
// expected texts.
MediaServerItem typed(MediaServerItemType type, const std::string& name = "Pilot") {
    MediaServerItem item("i", name);
    item.type = type;
    return item;
}

TEST(MediaServerTiles, TextsPerKind) {
    auto movie = typed(MediaServerItemType::Movie, "Arrival");
    movie.productionYear = 2016;
    auto bareMovie = typed(MediaServerItemType::Movie, "Brazil");
    auto series = typed(MediaServerItemType::Series, "Dark");
    series.productionYear = 2019;
    // A day in the middle of the year, so that no time zone can move it into another one.
    series.endDate = Date::fromTimeIntervalSince1970(1656633600); // 2022-07-01
    auto running = typed(MediaServerItemType::Series, "Dark");
    running.productionYear = 2019;
    auto episode = typed(MediaServerItemType::Episode);
    episode.seriesName = "Show";
    episode.parentIndexNumber = 2;
    episode.indexNumber = 5;
    // Only the episode number is taken away. The season number 2 stays, and still the whole "S2:E5
    // - " must go, leaving the bare title.
    auto unnumbered = episode;
    unnumbered.indexNumber.reset();
    auto season = typed(MediaServerItemType::Season, "Season 1");
    season.seriesName = "Show";
    season.seasonName = "Part";
    struct Case { const char* what; MediaServerItem item; std::string name, detail; };
    // The detail line depends on what is known: a film shows its year, a series its span only with
    // an end date, and a season puts its own label before its name. Missing values give an empty
    // text and no stray dash.
    const Case cases[] = {
        {"movie", movie, "Arrival", "2016"},
        {"movie without year", bareMovie, "Brazil", ""},
        {"ended series", series, "Dark", "2019 - 2022"},
        {"series without end", running, "Dark", ""},
        {"episode", episode, "Show", "S2:E5 - Pilot"},
        {"episode without number", unnumbered, "Show", "Pilot"},
        {"season", season, "Show", "Part - Season 1"},
    };
    for (const auto& c : cases) {
        auto texts = backdropTexts(c.item);
        EXPECT_EQ(texts.name, c.name) << c.what;
        EXPECT_EQ(texts.detail, c.detail) << c.what;
    }
    // The same running series has an empty detail on a backdrop tile, while the vertical tile
    // shows an open span from 2019 to now.
    EXPECT_EQ(verticalTileTexts(running).detail, "2019 - " + localized("MediaServer.Now.Title"));
}

TEST(MediaServerTiles, ArtworkAndPlaceholders) {
    auto item = typed(MediaServerItemType::Movie);
    item.primaryImage = "http://127.0.0.1:1/Items/i/Images/Primary?tag=t";
    ASSERT_TRUE(backdropArtworkURL(item));
    // The address already has a query, so the width is added with & and not with a question mark.
    EXPECT_EQ(backdropArtworkURL(item)->absoluteString(), "http://127.0.0.1:1/Items/i/Images/Primary?tag=t&maxWidth=400")
        << "an empty backdrop list falls back to the primary image";
    item.backdropImages = {"http://127.0.0.1:1/Items/i/Images/Backdrop?tag=b"};
    // The primary image is still set, so this shows that a backdrop comes before it as soon as
    // there is one.
    EXPECT_NE(backdropArtworkURL(item)->absoluteString().find("Backdrop"), std::string::npos);

    auto boxes = typed(MediaServerItemType::CollectionFolder);
    boxes.collectionType = MediaServerItemCollectionType::BoxSets;
    auto plexShows = typed(MediaServerItemType::PlexSection);
    plexShows.collectionType = MediaServerItemCollectionType::TVShows;
    // The picture follows the type first: an episode gets the empty picture and a series the
    // folder, while a collection folder of box sets is told apart by its collection type.
    EXPECT_EQ(centerPlaceholderName(typed(MediaServerItemType::Episode)), "ic_media_empty");
    EXPECT_EQ(centerPlaceholderName(boxes), "ic_media_server_collection");
    EXPECT_EQ(centerPlaceholderName(typed(MediaServerItemType::Series)), "ic_file_folder");
    EXPECT_EQ(plexSectionPictureName(plexShows), "plex_section_tv");
    EXPECT_EQ(plexSectionPictureName(typed(MediaServerItemType::PlexPlaylists)), "plex_section_playlist");
}

// One cell is configured with four items in a row, the last of them none, as a list does when it
// reuses tiles. Whatever configure() failed to reset would show up from the item before.
TEST(MediaServerTiles, MarksAndAReusedTileKeepNothingOfItsLastItem) {
    registerMediaServerItemCellNibs();
    auto cell = loadFromNib<MediaServerItemHorizontalCell>();
    ASSERT_TRUE(cell);
    auto item = typed(MediaServerItemType::Movie, "Arrival");
    item.progress = 0.5;
    item.isPlayed = true;
    // Artwork on an address that never answers: the load is still on its way at the reuse.
    item.primaryImage = "http://127.0.0.1:9/never?x=1";
    cell->mediaServerItem = item;
    cell->configure();
    EXPECT_FALSE(cell->progressBar.lock()->isHidden());
    EXPECT_FLOAT_EQ(cell->progressBar.lock()->progress(), 0.5f);
    EXPECT_FALSE(cell->watchView.lock()->isHidden());
    EXPECT_EQ(cell->nameLabel.lock()->text(), "Arrival");

    // The bar is for items begun but not finished, so both ends of the range, 0 and 1, hide it.
    // The 0.5 above shows it.
    for (double progress : {0.0, 1.0}) {
        auto other = typed(MediaServerItemType::Episode, "Secrets");
        other.progress = progress;
        cell->mediaServerItem = other;
        cell->configure();
        EXPECT_TRUE(cell->progressBar.lock()->isHidden()) << progress;
        EXPECT_TRUE(cell->watchView.lock()->isHidden());
        EXPECT_FALSE(cell->centerImageView.lock()->isHidden()) << "no artwork: the centred picture";
        EXPECT_EQ(cell->backgroundImgView.lock()->image(), nullptr) << "the old load was cancelled";
    }
    // Without an item the labels must be emptied, or the tile would go on showing "Secrets".
    cell->mediaServerItem.reset();
    cell->configure();
    EXPECT_EQ(cell->nameLabel.lock()->text(), "");
    EXPECT_EQ(cell->detailLabel.lock()->text(), "");
}

class MediaServerPresentation : public MediaServerHomeTest {};

// The second number of tile() is the section: 0 is My Media, 1 the films to resume, 2 next up and
// 3 the latest items. Each kind of row sets its own play button, marks and cell class.
TEST_F(MediaServerPresentation, RowsGetTheirTilesMarksAndHeaders) {
    addLibrary();
    showHome(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(settledWith(6));
    auto myMedia = std::dynamic_pointer_cast<MediaServerItemHorizontalCell>(tile(0, 0));
    ASSERT_TRUE(myMedia);
    EXPECT_TRUE(myMedia->playBtn.lock()->isHidden());
    // A reused tile may carry a menu interaction from another row: My Media still gives no menu.
    auto centreOf = [](const UIView& v) { return CGPoint{v.bounds().width() / 2, v.bounds().height() / 2}; };
    for (const auto& interaction : UIContextMenuInteraction::interactions(*myMedia->backgroundImgView.lock()))
        EXPECT_FALSE(home->configurationForMenuAtLocation(*interaction, centreOf(*myMedia->backgroundImgView.lock())));
    auto resume = std::dynamic_pointer_cast<MediaServerItemHorizontalCell>(tile(0, 1));
    ASSERT_TRUE(resume);
    EXPECT_FALSE(resume->playBtn.lock()->isHidden());
    EXPECT_FALSE(resume->favBtn.lock()->isHidden()) << "Arrival is a favourite";
    auto resumeMenus = UIContextMenuInteraction::interactions(*resume->backgroundImgView.lock());
    // Exactly one interaction: configuring a tile again must not add another menu to the same
    // image view.
    ASSERT_EQ(resumeMenus.size(), 1u);
    EXPECT_TRUE(home->configurationForMenuAtLocation(*resumeMenus.front(), centreOf(*resume->backgroundImgView.lock())));
    auto nextUp = std::dynamic_pointer_cast<MediaServerItemHorizontalCell>(tile(0, 2));
    ASSERT_TRUE(nextUp);
    EXPECT_TRUE(nextUp->playBtn.lock()->isHidden());
    EXPECT_TRUE(nextUp->favBtn.lock()->isHidden());
    auto any = tile(0, 3);
    // The latest items use the upright tile, whereas the three rows above use the wide one.
    auto latest = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(any);
    ASSERT_TRUE(latest);
    auto& list = *home->homeCollectionView;
    for (int section = 0; section < 4; ++section) {
        auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
            list.supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, section)));
        // The list may have no header for a section at the moment, for example when it is out of
        // sight, so that section is skipped. Of those present, only the latest items offer the
        // button for viewing all.
        if (!header) continue;
        EXPECT_EQ(header->viewAllBtn.lock()->isHidden(), section != 3) << section;
    }
}

TEST_F(MediaServerPresentation, TheLayoutGivesEachKindItsGroupsAcross) {
    addLibrary();
    showHome(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(settledWith(6));
    auto backdrop = home->makeSectionLayout(0);
    auto poster = home->makeSectionLayout(3);
    // Section 40 lies past the loaded rows. It must still get a usable layout, one group across
    // the full width with a spacing of 6, and not a read outside the list.
    auto outside = home->makeSectionLayout(40);
    // 1 / 2.2 is about 0.455 of the width, so two tiles fit and a part of the third shows that the
    // row scrolls. Posters below take a quarter, four across.
    EXPECT_DOUBLE_EQ(backdrop->group->layoutSize.widthDimension.dimension(), 1 / 2.2);
    // Uses the same divisor as the width, so changing the number of tiles across must change both:
    // 0.8125 / 2.2 is about 0.369.
    EXPECT_DOUBLE_EQ(backdrop->group->layoutSize.heightDimension.dimension(), 0.8125 / 2.2);
    EXPECT_DOUBLE_EQ(poster->group->layoutSize.widthDimension.dimension(), 1 / 4.0);
    EXPECT_DOUBLE_EQ(poster->interGroupSpacing, 12);
    EXPECT_DOUBLE_EQ(outside->group->layoutSize.widthDimension.dimension(), 1);
    EXPECT_DOUBLE_EQ(outside->interGroupSpacing, 6);
    EXPECT_EQ(backdrop->orthogonalScrollingBehavior, UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous);
}

TEST_F(MediaServerPresentation, TheServerMenuListsServersInOrderAndMarksTheCurrentOne) {
    auto a = addFakeServer(MediaServerType::Jellyfin, "Attic");
    // Only listed in the menu and never opened, so nothing needs to answer at its address.
    addServer(MediaServerType::Emby, "Basement", "127.0.0.1", 1);
    showHome(a);
    auto menu = home->navigationItem.rightBarButtonItems.front()->menu;
    ASSERT_TRUE(menu);
    // The order is the one in which the servers were added, and the state marks the server that
    // showHome opened.
    ASSERT_EQ(titles(*menu), (std::vector<std::string>{"Attic", "Basement"}));
    EXPECT_EQ(menu->children[0]->state, UIAction::State::on);
    EXPECT_EQ(menu->children[1]->state, UIAction::State::off);
    EXPECT_TRUE(menu->children[1]->image);
    // The search button opens the combined search over every saved server.
    home->navigationItem.leftBarButtonItems.front()->action();
    host->drain();
    auto search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(nav->topViewController());
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->inMediaServer);
    EXPECT_EQ(search->mediaServers.size(), 2u);
}

TEST_F(MediaServerPresentation, TapsOpenTheBrowserForPlacesAndTheDetailForTheRest) {
    addLibrary();
    showHome(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(settledWith(6));
    // Calls the delegate method directly, so the test does not depend on where the tile lies on
    // screen.
    home->didSelectItemAt(*home->homeCollectionView, IndexPath(0, 0)); // a library
    host->drain();
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser);
    // The browser depends on what the home hands over: the tapped place as its parent, the kind of
    // server and the client it loads with.
    EXPECT_EQ(browser->parentMediaServerItem->id, "lib-films");
    EXPECT_EQ(browser->mediaServerType, MediaServerType::Jellyfin);
    EXPECT_TRUE(browser->mediaServerFileProvider);
    // Goes back to the home, so that the second tap pushes from there and the detail page is on
    // top for the next check.
    nav->popViewController(false);
    host->drain();
    home->didSelectItemAt(*home->homeCollectionView, IndexPath(0, 1)); // a film to resume
    host->drain();
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->mediaServerItem->id, "m1");
    // The home hides its bar before the push; the detail page shows a bar of its own.
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(detail->navigationBarHidden) << "in its transparent state";
    // A change on the detail page loads the home again: counted once any load the moves above
    // started has ended, since a load asked for while one runs is dropped.
    ASSERT_TRUE(waitFor([&] { return loadsIdle(); }));
    const auto views = fake.requests("Users/{userId}/Views").size();
    detail->stateChanged(MediaServerDetailStateChangedType::watched);
    // Waits for the end of the new load too, so that none is still running when the test tears
    // down.
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}/Views").size() == views + 1 && loadsIdle(); }));
}

TEST_F(MediaServerPresentation, ThePlayButtonHandsTheFullItemAndItsSeasonToTheLauncherOnce) {
    addLibrary();
    // The playback position brings e1 into the resume row. The added e2 belongs to the same
    // series, so the list given to the launcher must hold two episodes.
    fake.edit([](MediaServerFake::State& state) {
        for (auto& item : state.items)
            if (item["Id"] == "e1") item["UserData"] = {{"PlaybackPositionTicks", 5}};
        state.items.push_back({{"Id", "e2"}, {"Name", "Lies"}, {"Type", "Episode"}, {"SeriesId", "s1"}});
    });
    showHome(addFakeServer(MediaServerType::Emby));
    ASSERT_TRUE(settledWith(5));
    // The row is taken by its place, so its type is checked before its items are used.
    auto row = (*home->mediaServerItemSectionList)[1];
    ASSERT_EQ(row->type, K::ResumePlayback);
    // Found by id, since the resume row holds other items as well and their order does not matter
    // here.
    auto episode = std::find_if(row->items.begin(), row->items.end(), [](const auto& i) { return i.id == "e1"; });
    ASSERT_NE(episode, row->items.end());
    home->playItem(*episode);
    home->playItem(*episode); // a second tap while the first launches
    ASSERT_TRUE(waitFor([&] { return startCount() == 1; }));
    // The wait ends with the first start. Draining gives a second one the chance to arrive before
    // the count is checked again.
    host->drain();
    EXPECT_EQ(startCount(), 1u);
    {
        // The block ends the lock before the waits and the startCount() calls further down, which
        // look at the same list.
        std::lock_guard guard(startsLock);
        const auto& start = starts.front();
        EXPECT_EQ(start.item.id, "e1");
        EXPECT_FALSE(start.forNavigate);
        // An Emby item travels with the Emby-family client, and the Plex one must stay empty.
        EXPECT_TRUE(start.mediaServerFileProvider);
        EXPECT_FALSE(start.plexServerFileProvider);
        EXPECT_EQ(start.itemList.size(), 2u) << "the season's episodes";
        EXPECT_EQ(start.from.lock(), home);
    }
    // The second tap was dropped before it asked the server: two taps, one fetch of the full item.
    EXPECT_EQ(fake.requests("Users/{userId}/Items/{itemId}").size(), 1u);

    // The player went away; a film with no longer existing item fails its fetch and gives the flag back.
    isPlayerPresented = false;
    home->playItem(typed(MediaServerItemType::Movie, "Gone"));
    ASSERT_TRUE(waitFor([&] { return !isPlayerPresented; }));
    // Still the one start from the episode: a failed fetch must not reach the launcher.
    EXPECT_EQ(startCount(), 1u);
    // With nothing to fetch there is no answer that could clear the flag later, so it has to be
    // down as soon as the call returns.
    home->playItem(std::nullopt);
    EXPECT_FALSE(isPlayerPresented) << "no item: the button is not left dead";
}

TEST(MediaServerBrowserTabs, TabsPerPlace) {
    // Returns an optional because a browser of favourites has no parent item at all.
    auto place = [](MediaServerItemType type, std::optional<MediaServerItemCollectionType> collection) {
        auto item = typed(type, "place");
        item.collectionType = collection;
        return std::optional(item);
    };
    using C = MediaServerItemCollectionType;
    using T = MediaServerItemType;
    // Either parent or fav is set in a row: a place decides by its type and collection, favourites
    // by the kind of item alone.
    struct Case { const char* what; std::optional<MediaServerItem> parent; std::optional<T> fav; std::vector<V> tabs; };
    // A library without a collection type may hold both films and shows, so it gets both tabs.
    // Plex places use sub-view types of their own, and a place that cannot be browsed gets an
    // empty list.
    const Case cases[] = {
        {"movie library", place(T::CollectionFolder, C::Movies), {}, {V::Movies, V::Genres, V::Folders}},
        {"show view", place(T::UserView, C::TVShows), {}, {V::Series, V::Episodes, V::Genres, V::Folders}},
        {"mixed library", place(T::CollectionFolder, std::nullopt), {}, {V::Movies, V::Series, V::Genres, V::Folders}},
        {"box sets", place(T::CollectionFolder, C::BoxSets), {}, {V::Collections}},
        {"home videos", place(T::CollectionFolder, C::HomeVideos), {}, {V::Videos, V::Folders}},
        {"plex movies", place(T::PlexSection, C::Movies), {}, {V::PlexMovies, V::Collections, V::PlexFolders}},
        {"plex shows", place(T::PlexSection, C::TVShows), {}, {V::PlexSeries, V::PlexSeasons, V::PlexEpisodes, V::PlexFolders}},
        {"plex playlists section", place(T::PlexSection, C::Playlists), {}, {}},
        {"plex playlist", place(T::PlexPlaylist, std::nullopt), {}, {V::Playlist}},
        {"folder", place(T::Folder, std::nullopt), {}, {V::Folders}},
        {"a movie", place(T::Movie, std::nullopt), {}, {}},
        {"favourite series", std::nullopt, T::Series, {V::Series}},
        {"favourite people", std::nullopt, T::Person, {}},
    };
    // tabsFor needs no browser instance. The lists are compared with their order, which is also
    // the order of the tabs on screen.
    for (const auto& c : cases) EXPECT_EQ(MediaServerBrowserVC::tabsFor(c.parent, c.fav), c.tabs) << c.what;
}

class MediaServerBrowser : public MediaServerHomeTest {
protected:
    std::shared_ptr<MediaServerBrowserVC> browser;
    // The remembered sorts live in the user defaults and outlast a test. They are removed before
    // and after each one, so every test begins with the default sort and leaves none behind.
    void SetUp() override {
        MediaServerHomeTest::SetUp();
        UserDefaults::standard()->removeObject("embyDefaultSortDict");
    }
    void TearDown() override {
        // The browser is let go before the base takes down the fake server that it loads from.
        browser.reset();
        UserDefaults::standard()->removeObject("embyDefaultSortDict");
        MediaServerHomeTest::TearDown();
    }
    void addFilms(int count) {
        fake.addItem({{"Id", "lib-films"}, {"Name", "Films"}, {"Type", "CollectionFolder"}, {"CollectionType", "movies"}});
        for (int i = 0; i < count; ++i) {
            char name[16];
            // Three digits with leading zeros make the order by name the same as the order by
            // number, which the sort test relies on.
            std::snprintf(name, sizeof name, "Film %03d", i);
            fake.addItem({{"Id", "f" + std::to_string(i)}, {"Name", name}, {"Type", "Movie"}, {"ParentId", "lib-films"}});
        }
    }
    // Shows the films library in a browser of its own, without going through the home. The client
    // and the parent are set before the browser becomes the root, as its first load needs both.
    // The films must be in the fake by then, so addFilms comes first.
    void openFilms() {
        auto server = addFakeServer(MediaServerType::Emby);
        auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(server.makeFileProvider());
        ASSERT_TRUE(client);
        browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
            UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerBrowserVC"));
        ASSERT_TRUE(browser);
        browser->mediaServerFileProvider = client;
        MediaServerItem films("lib-films", "Films");
        films.type = MediaServerItemType::CollectionFolder;
        films.collectionType = MediaServerItemCollectionType::Movies;
        browser->parentMediaServerItem = films;
        nav = std::make_shared<UINavigationController>(browser);
        hostOrPhone().setRoot(nav);
        hostOrPhone().drain();
    }
    // Lists the StartIndex of each item request in the order they were made, so two full pages
    // read as "0", "50". A request without that parameter adds nothing.
    std::vector<std::string> pageStarts() {
        std::vector<std::string> out;
        for (const auto& r : fake.requests("Users/{userId}/Items"))
            for (const auto& [k, v] : r.queryItems())
                if (k == "StartIndex") out.push_back(v);
        return out;
    }
    void scrollToEnd() {
        auto& grid = *browser->browserCollectionView;
        // The content size is only right after a layout. The second layout below brings in the
        // cells at the new offset, which is what can start the next page.
        grid.layoutIfNeeded();
        // Content shorter than the grid would give a negative offset, so the lowest value is 0.
        grid.setContentOffset({0, std::max(0.0, grid.contentSize().height - grid.bounds().height())});
        grid.layoutIfNeeded();
    }
    // Also true when no load has begun, so it is meant for use right after a step that starts one.
    bool idle() { return waitFor([&] { return !browser->isLoading(); }); }
};

TEST_F(MediaServerBrowser, PagesUntilAShortPage) {
    registerMediaServerInterfaceFiles();
    // Exactly one full page. The browser cannot tell from 50 items that there are no more, so it
    // has to ask once again from 50 and gets an empty page.
    addFilms(50);
    openFilms();
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems.size() == 50 && !browser->isLoading(); }));
    EXPECT_EQ(browser->title, "Films");
    EXPECT_FALSE(browser->headerView->isHidden()) << "three tabs";
    scrollToEnd();
    // Waiting for the request alone would be too early: its answer must have been handled before
    // the next scroll can show that paging has ended.
    ASSERT_TRUE(waitFor([&] { return pageStarts().size() == 2 && !browser->isLoading(); }));
    EXPECT_EQ(pageStarts(), (std::vector<std::string>{"0", "50"}));
    // With the end known, scrolling again must not send a third request.
    scrollToEnd();
    host->drain();
    EXPECT_EQ(pageStarts().size(), 2u) << "the empty page ended the paging";
    EXPECT_EQ(browser->subMediaServerItems.size(), 50u);
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-browser-films")).has_value());
}

TEST_F(MediaServerBrowser, AShortFirstPageRequestsNoSecond) {
    registerMediaServerInterfaceFiles();
    // One less than a full page, so the first answer already shows that nothing follows.
    addFilms(49);
    openFilms();
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems.size() == 49 && !browser->isLoading(); }));
    scrollToEnd();
    // Lets a wrongly started request go out before the list of pages is checked.
    host->drain();
    EXPECT_EQ(pageStarts(), (std::vector<std::string>{"0"}));
}

TEST_F(MediaServerBrowser, SortsFlipAndAreRememberedPerSubViewType) {
    registerMediaServerInterfaceFiles();
    addFilms(3);
    openFilms();
    ASSERT_TRUE(waitFor([&] { return browser->subMediaServerItems.size() == 3 && !browser->isLoading(); }));
    // Reads the title of a sort from the menu as it is now, because a choice changes the titles.
    // The current sort has an arrow after its name, so when the exact title is not found, the
    // beginning is compared.
    auto sortTitle = [&](const std::string& key) {
        auto menu = browser->navigationItem.rightBarButtonItems.front()->menu;
        auto found = action(*menu, localized(key));
        if (found) return found->title;
        for (const auto& a : menu->allActions())
            if (a->title.rfind(localized(key), 0) == 0) return a->title;
        return std::string();
    };
    EXPECT_EQ(sortTitle("MediaServerSort.SortName"), localized("MediaServerSort.SortName") + " ↑");
    // Performs the first action whose title begins with the name, with or without an arrow, and
    // returns. The failure is reached only when no title matched.
    auto choose = [&](const std::string& key) {
        auto menu = browser->navigationItem.rightBarButtonItems.front()->menu;
        for (const auto& a : menu->allActions())
            if (a->title.rfind(localized(key), 0) == 0) return a->perform();
        ADD_FAILURE() << key;
    };
    // Choosing the sort already in use turns it round. Of Film 000 to Film 002 the last one then
    // comes first, and a second choice goes back to ascending.
    choose("MediaServerSort.SortName");
    ASSERT_TRUE(idle());
    EXPECT_EQ(sortTitle("MediaServerSort.SortName"), localized("MediaServerSort.SortName") + " ↓");
    EXPECT_EQ(browser->subMediaServerItems.front().name, "Film 002") << "descending by name";
    choose("MediaServerSort.SortName");
    ASSERT_TRUE(idle());
    EXPECT_EQ(sortTitle("MediaServerSort.SortName"), localized("MediaServerSort.SortName") + " ↑");
    choose("MediaServerSort.DateCreated");
    ASSERT_TRUE(idle());
    // A newly chosen date sort begins descending, and it is remembered for the Movies tab with the
    // name as second key.
    EXPECT_EQ(currentSort(V::Movies), (MediaServerDefaultSort{"DateCreated,SortName", "Descending"}));
    // The remembered sort alone would not show that it is used, so the newest request is checked
    // for the order as well.
    auto last = fake.requests("Users/{userId}/Items").back().queryItems();
    EXPECT_NE(std::find(last.begin(), last.end(), std::pair<std::string, std::string>{"SortOrder", "Descending"}), last.end());

    // Another tab reloads from the first item with its own sort.
    browser->headerMenu(*browser->headerMenuView, IndexPath(1, 0));
    ASSERT_TRUE(idle());
    EXPECT_EQ(browser->currentSubViewType, V::Genres);
    EXPECT_TRUE(browser->navigationItem.rightBarButtonItems.empty()) << "genres offer no sort";
}

} // namespace
