// The full list of one server's search matches, over the loopback Emby/Jellyfin fake: its title
// and tiles, the bar around it, what a tap opens, the item menu per type and kind, outcomes that
// find their item by id after another outcome moved it, play, download and the poster headers.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchResultsListVC.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "tests/support/HttpFake.h"
#include "tests/support/ScreenDownloads.h"

namespace {

using Answer = MediaServerFake::Answer;

// Puts the results list on a navigation stack over a root screen and checks it against a fake
// server. A test adds records to the fake; open() fetches them through a provider and hands them
// to openWith(), which builds the screen, or the test calls openWith() with items of its own.
// Menus are opened on a tile by index or by id, and results are read from the list's items, its
// tiles and the fake's request log. Server answers arrive later, so a test waits for an effect
// before checking it.
class SearchResultsList : public MediaServerHomeTest {
protected:
    std::shared_ptr<MediaServerSearchResultsListVC> list;
    std::shared_ptr<UIViewController> searchRoot;

    void SetUp() override {
        MediaServerHomeTest::SetUp();
        registerMediaServerInterfaceFiles();
        startMenuDownloads();
    }
    void TearDown() override {
        // A test that stopped early may leave an answer held. Releasing it first lets the drain
        // below run its completion while the list still exists.
        fake.releaseStalled();
        if (nav && nav->presentedViewController()) nav->presentedViewController()->dismiss(false);
        ProgressHUD::dismiss();
        if (host) host->drain();
        list.reset();
        searchRoot.reset();
        endMenuDownloads();
        MediaServerHomeTest::TearDown();
    }
    // The items as the server answers them, through the client the screen gets.
    std::vector<MediaServerItem> fetched(const std::shared_ptr<MediaServerFileProvider>& client,
                                         const std::vector<std::string>& ids) {
        std::vector<MediaServerItem> out;
        // One item at a time, so the result keeps the order of the ids; an id the server does not
        // answer with an item fails no check here and is left out.
        for (const auto& id : ids) {
            std::optional<MediaServerItem> item;
            bool done = false;
            client->getItem(id, [&](std::optional<MediaServerItem> got, std::optional<NSError>) {
                item = std::move(got);
                done = true;
            });
            // The callback writes to this turn's locals by reference, so it has to have run before
            // the turn ends.
            EXPECT_TRUE(waitFor([&] { return done; })) << id;
            if (item) out.push_back(*item);
        }
        return out;
    }
    // Pushed over a root screen, as the combined search pushes it.
    void open(MediaServerType kind, const std::vector<std::string>& ids) {
        auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(addFakeServer(kind).makeFileProvider());
        ASSERT_TRUE(client);
        // The client that fetched the items is also the one the screen gets. Without ids nothing
        // is fetched and the list opens empty.
        openWith(kind, client, fetched(client, ids));
    }
    void openWith(MediaServerType kind, std::shared_ptr<MediaServerFileProvider> client, std::vector<MediaServerItem> items) {
        list = std::dynamic_pointer_cast<MediaServerSearchResultsListVC>(
            UIStoryboard::named("MediaServer")->instantiateViewController(MediaServerSearchResultsListVC::className));
        ASSERT_TRUE(list);
        // The fields are set before the push, because the screen takes its title count and its
        // tiles from them when it loads. A null client is allowed for checks that send no request.
        list->mediaServerFileProvider = std::move(client);
        list->mediaServerType = kind;
        list->serverItems = std::move(items);
        searchRoot = std::make_shared<UIViewController>();
        nav = std::make_shared<MediaServerCombinedSearchNC>(searchRoot);
        hostOrPhone().setRoot(nav);
        // The bar is hidden before the push, so a visible bar afterwards is the list's own doing.
        nav->setNavigationBarHidden(true, false);
        nav->pushViewController(list, false);
        settle();
        // Lays the grid out at once, so that tiles can be asked for straight after opening.
        list->listCollectionView->layoutIfNeeded();
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& i : list->serverItems) out.push_back(i.id);
        return out;
    }
    // The pointer goes into the list's own vector and does not outlast a change to it, so tests
    // look the item up again each time. Null means the item is no longer listed.
    const MediaServerItem* listed(const std::string& id) const {
        auto at = list->indexOfItem(id);
        return at ? &list->serverItems[*at] : nullptr;
    }
    std::shared_ptr<MediaServerItemVerticalCell> tile(int index) {
        auto& grid = *list->listCollectionView;
        // Brings the cells up to date after a removal or a mark; a tile that is not on screen
        // comes back null.
        grid.layoutIfNeeded();
        return std::dynamic_pointer_cast<MediaServerItemVerticalCell>(grid.cellForItem(IndexPath(index, 0)));
    }
    // The menu the tile's long press opens, through its own interaction.
    std::shared_ptr<UIMenu> menuOf(int index) {
        auto cell = tile(index);
        if (!cell) return nullptr;
        return longPressMenu(cell->backgroundImgView.lock());
    }
    std::shared_ptr<UIMenu> menuOf(const std::string& id) {
        // The index is looked up when the menu is opened, so an id stays usable after earlier
        // deletions have shifted the tiles.
        auto at = list->indexOfItem(id);
        return at ? menuOf(int(*at)) : nullptr;
    }
    // Answers the delete question with its delete button.
    void confirmDeletion() {
        ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() && CXAlert::shared()->cancelBtn; }));
        // On this question the deletion sits on cancelBtn, unlike the playlist question of the
        // Plex menu, where confirmBtn deletes. The action is sent to the button directly, so the
        // alert need not have finished fading in.
        CXAlert::shared()->cancelBtn->sendActions(UIControlEvents::touchUpInside);
    }
    static std::string titleFor(size_t count) {
        std::string title = localized("MediaServer.SearchResults.Title");
        // The localized title must contain "%d": a failed find would make replace throw. With a
        // count of 3 the two characters become "3".
        title.replace(title.find("%d"), 2, std::to_string(count));
        return title;
    }
};

TEST_F(SearchResultsList, TitleTilesMarksAndTheBarAroundTheScreen) {
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"ProductionYear", 2016},
                  {"UserData", {{"IsFavorite", true}, {"Played", true}}}});
    // An episode is titled by its series: "Dark" goes to the name label, while season 2, episode 5
    // and its own name make "S2:E5 - Pilot".
    fake.addItem({{"Id", "e1"}, {"Name", "Pilot"}, {"Type", "Episode"}, {"SeriesName", "Dark"}, {"SeriesId", "s1"},
                  {"ParentIndexNumber", 2}, {"IndexNumber", 5}});
    fake.addItem({{"Id", "f1"}, {"Name", "Films"}, {"Type", "Folder"}});
    open(MediaServerType::Emby, {"m1", "e1", "f1"});
    EXPECT_EQ(list->navigationItem.title, titleFor(3));
    auto& grid = *list->listCollectionView;
    ASSERT_EQ(grid.numberOfItemsInSection(0), 3);
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the list shows the bar";
    EXPECT_EQ(list->insetForSectionAt(grid, *std::dynamic_pointer_cast<UICollectionViewFlowLayout>(grid.layout()), 0),
              (UIEdgeInsets{20, 20, 0, 20}));
    auto arrival = tile(0), pilot = tile(1), films = tile(2);
    ASSERT_TRUE(arrival && pilot && films);
    EXPECT_FALSE(arrival->favImgView.lock()->isHidden());
    EXPECT_FALSE(arrival->watchedView.lock()->isHidden());
    EXPECT_EQ(arrival->detailLabel.lock()->text(), "2016");
    EXPECT_TRUE(pilot->favImgView.lock()->isHidden());
    EXPECT_EQ(pilot->nameLabel.lock()->text(), "Dark");
    EXPECT_EQ(pilot->detailLabel.lock()->text(), "S2:E5 - Pilot");
    EXPECT_FALSE(films->centerImageView.lock()->isHidden()) << "a folder without art shows the folder icon";
    // The snapshot returns an error if there is one, so a value here means the picture could not
    // be saved.
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-search-results")).has_value());

    // Back to the search root: the bar goes again.
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(SearchResultsList, AnEmptyGroupShowsItsZeroAndAnEmptyGrid) {
    // With no ids there is no request to wait for; the title still has to show the count 0.
    open(MediaServerType::Jellyfin, {});
    EXPECT_EQ(list->navigationItem.title, titleFor(0));
    EXPECT_EQ(list->listCollectionView->numberOfItemsInSection(0), 0);
}

TEST_F(SearchResultsList, ATapOpensTheBrowserThePersonsWorksOrTheDetailPage) {
    fake.addItem({{"Id", "f1"}, {"Name", "Films"}, {"Type", "Folder"}});
    fake.addItem({{"Id", "a1"}, {"Name", "Amy Adams"}, {"Type", "Actor"}});
    fake.addItem({{"Id", "p1"}, {"Name", "Ann Other"}, {"Type", "Person"}});
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}});
    // The taps below go by position: 0 the folder, 1 the actor, 2 the person, 3 the film.
    open(MediaServerType::Jellyfin, {"f1", "a1", "p1", "m1"});
    // The section id is put on the listed item by hand. The actor has 7 and the person has none,
    // so the loop below covers both a passed-on and an absent section.
    list->serverItems[1].librarySectionID = 7;
    auto& grid = *list->listCollectionView;
    auto back = [&] {
        while (nav->topViewController() != list) nav->popViewController(false);
        settle();
        EXPECT_FALSE(nav->isNavigationBarHidden()) << "back on the list, the bar shows";
    };

    list->didSelectItemAt(grid, IndexPath(0, 0));
    settle();
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->hidesBottomBarWhenPushed);
    // A folder travels as the parent item and a person as people; the loop below checks that a
    // person leaves the parent unset.
    ASSERT_TRUE(browser->parentMediaServerItem);
    EXPECT_EQ(browser->parentMediaServerItem->id, "f1");
    EXPECT_EQ(browser->mediaServerType, MediaServerType::Jellyfin);
    EXPECT_EQ(browser->mediaServerFileProvider, list->mediaServerFileProvider);
    back();

    // What one tap on a person should pass on. A record of type Person matches no people type, so
    // that field is expected to stay empty.
    struct Person {
        int index;
        std::optional<MediaServerPeopleType> type;
        std::optional<int64_t> section;
    };
    for (auto c : {Person{1, MediaServerPeopleType::Actor, 7}, Person{2, std::nullopt, std::nullopt}}) {
        list->didSelectItemAt(grid, IndexPath(c.index, 0));
        settle();
        browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
        ASSERT_TRUE(browser && browser->people) << c.index;
        EXPECT_EQ(browser->people->id, list->serverItems[size_t(c.index)].id);
        EXPECT_EQ(browser->people->name, list->serverItems[size_t(c.index)].name);
        EXPECT_EQ(browser->people->type, c.type);
        EXPECT_FALSE(browser->people->isPlex);
        EXPECT_FALSE(browser->people->role);
        EXPECT_EQ(browser->plexSectionId, c.section);
        EXPECT_FALSE(browser->parentMediaServerItem);
        back();
    }

    // A film: the detail page, under a hidden bar; its change report refreshes the one tile.
    list->didSelectItemAt(grid, IndexPath(3, 0));
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->mediaServerItem->id, "m1");
    EXPECT_EQ(detail->mediaServerType, MediaServerType::Jellyfin);
    // Changed on the server after the list fetched its copy, so the favourite can reach the list
    // only by a new fetch.
    fake.edit([](auto& s) { (*s.item("m1"))["UserData"] = {{"IsFavorite", true}}; });
    ASSERT_TRUE(detail->stateChanged);
    // Opening the list has already used this route, so the test waits for growth over the present
    // count instead of a fixed number.
    const size_t fetches = fake.requests("Users/{userId}/Items/{itemId}").size();
    detail->stateChanged(MediaServerDetailStateChangedType::watched);
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}/Items/{itemId}").size() > fetches; }));
    ASSERT_TRUE(waitFor([&] { return listed("m1") && listed("m1")->isFavorite == true; }));
    // The refresh replaces the item in place: same ids, same order.
    EXPECT_EQ(ids(), (std::vector<std::string>{"f1", "a1", "p1", "m1"}));
    back();
    EXPECT_FALSE(tile(3)->favImgView.lock()->isHidden());
}

TEST_F(SearchResultsList, TheMenuFollowsTheTypeAndTheServerKind) {
    auto l = [](const char* key) { return localized(key); };
    // The id doubles as the name; what a case needs beyond the type is set on the item afterwards.
    auto item = [](const char* id, std::optional<MediaServerItemType> type) {
        MediaServerItem i(id, id);
        i.type = type;
        return i;
    };
    auto movie = item("movie", MediaServerItemType::Movie);
    // A played film has to offer the unwatched mark; the series, left without a played state, has
    // to offer the watched one.
    movie.isPlayed = true;
    movie.canDelete = true;
    auto series = item("series", MediaServerItemType::Series);
    auto boxSet = item("box", MediaServerItemType::BoxSet);
    boxSet.canDelete = true;
    auto collection = item("coll", MediaServerItemType::PlexMovieCollection);
    collection.canDelete = true;
    auto untyped = item("none", std::nullopt);
    untyped.canDelete = true;
    // One item on one kind of server with the entries expected, in order; a missing, extra or
    // swapped entry fails the comparison.
    struct Case {
        MediaServerType kind;
        MediaServerItem item;
        std::vector<std::string> entries;
    };
    // The series appears on Plex and Jellyfin to show the split: a playlist entry on the one, a
    // favourite on the other. The box set offers Delete alone even on Plex, while a Plex
    // collection also gets the playlist entry. The series has no canDelete, and so no Delete.
    const Case cases[] = {
        {MediaServerType::Emby, movie,
         {l("Menu.Play"), l("Menu.Download"), l("Menu.MarkAsUnwatched"), l("Menu.AddToFav"), l("Menu.Delete")}},
        {MediaServerType::Plex, series, {l("Menu.MarkAsWatched"), l("Menu.AddToPlaylist")}},
        {MediaServerType::Jellyfin, series, {l("Menu.MarkAsWatched"), l("Menu.AddToFav")}},
        {MediaServerType::FNOS, boxSet, {l("Menu.Delete")}},
        {MediaServerType::Plex, boxSet, {l("Menu.Delete")}},
        {MediaServerType::Plex, collection, {l("Menu.AddToPlaylist"), l("Menu.Delete")}},
        {MediaServerType::Emby, untyped, {l("Menu.Delete")}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh screen with a null client: the menu has to follow from the item
        // and the server kind without a request.
        openWith(c.kind, nullptr, {c.item});
        auto menu = menuOf(0);
        ASSERT_TRUE(menu) << c.item.id;
        EXPECT_EQ(menu->title, "");
        EXPECT_EQ(titles(*menu), c.entries) << c.item.id << " on " << rawValue(c.kind);
    }
    // A person has no menu, and neither has the space between tiles.
    openWith(MediaServerType::Emby, nullptr, {item("actor", MediaServerItemType::Actor), movie});
    EXPECT_FALSE(menuOf(0));
    // An extra interaction on the grid itself lets the list be asked about a point outside the
    // tiles. {5, 5} lies within the inset of 20.
    auto between = UIContextMenuInteraction::make(std::static_pointer_cast<UIContextMenuInteractionDelegate>(list));
    between->attach(list->listCollectionView);
    EXPECT_FALSE(list->configurationForMenuAtLocation(*between, {5, 5})) << "the inset above the first tile";
}

TEST_F(SearchResultsList, OutcomesFindTheirItemByIdAfterAnEarlierOutcomeMovedIt) {
    for (const char* id : {"a", "b", "c", "d", "e"})
        fake.addItem({{"Id", id}, {"Name", std::string("Film ") + id}, {"Type", "Movie"}, {"CanDelete", true}});
    open(MediaServerType::Jellyfin, {"a", "b", "c", "d", "e"});

    // b's deletion is held at the server while a's goes through: b then sits where c was.
    auto held = Answer::stalled();
    // The status sent once the answer is released. The object is used again below with 200 for the
    // marks.
    held.status = 204;
    // Applies to the next request on this route alone, so b's deletion is held while a's gets the
    // normal answer.
    fake.injectNext("Items/{itemId}", held);
    choose(menuOf("b"), "Menu.Delete");
    confirmDeletion();
    // b's request must have reached the server before a is deleted; otherwise a's request could
    // take the held answer.
    ASSERT_TRUE(waitFor([&] { return fake.requests("Items/{itemId}").size() == 1; }));
    choose(menuOf("a"), "Menu.Delete");
    confirmDeletion();
    // Does not wait for the HUD, since b's deletion is still under way.
    ASSERT_TRUE(waitFor([&] { return !listed("a"); }));
    // b has moved from index 1 to 0, and c now sits at 1. An outcome that kept the old index would
    // remove c.
    EXPECT_EQ(ids(), (std::vector<std::string>{"b", "c", "d", "e"}));
    fake.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return !listed("b") && hudGone(); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"c", "d", "e"})) << "b's outcome removed b, not the tile at its old place";
    EXPECT_EQ(list->listCollectionView->numberOfItemsInSection(0), 3);

    // e's mark is held while d goes: the mark lands on e, not past the list's end.
    fake.holdStalled();
    // Answers are held again after the release above, and this one is a success, so the mark does
    // take effect when it is let go.
    held.status = 200;
    fake.injectNext("Users/{userId}/PlayedItems/{itemId}", held);
    // e is at index 2 of c, d, e. Once d is gone the list is c, e, and index 2 no longer exists.
    choose(menuOf("e"), "Menu.MarkAsWatched");
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}/PlayedItems/{itemId}").size() == 1; }));
    choose(menuOf("d"), "Menu.Delete");
    confirmDeletion();
    ASSERT_TRUE(waitFor([&] { return !listed("d"); }));
    fake.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return listed("e") && listed("e")->isPlayed == true && hudGone(); }));
    // The played state is optional, so comparing with true accepts both false and not set.
    EXPECT_NE(listed("c")->isPlayed, true);
    EXPECT_FALSE(tile(1)->watchedView.lock()->isHidden()) << "e's own tile shows the mark";

    // A held mark whose item was deleted meanwhile is dropped.
    fake.holdStalled();
    // The same held 200, now for the favourite of c, which is at index 0.
    fake.injectNext("Users/{userId}/FavoriteItems/{itemId}", held);
    choose(menuOf("c"), "Menu.AddToFav");
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}/FavoriteItems/{itemId}").size() == 1; }));
    choose(menuOf("c"), "Menu.Delete");
    confirmDeletion();
    ASSERT_TRUE(waitFor([&] { return !listed("c"); }));
    fake.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return hudGone(); }));
    // Nothing visible is expected from the dropped mark, so queued work is run to the end before
    // the list is checked.
    host->drain();
    EXPECT_EQ(ids(), std::vector<std::string>{"e"});
    // e has taken over index 0 from c, so a favourite applied by position would have landed here.
    EXPECT_NE(listed("e")->isFavorite, true);
    EXPECT_EQ(list->navigationItem.title, titleFor(5)) << "the title keeps the first count";
}

TEST_F(SearchResultsList, FailuresLeaveTheTileAndOnlyAFailedDeletionIsShown) {
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"CanDelete", true}, {"Path", "/media/Arrival.mkv"}});
    open(MediaServerType::Emby, {"m1"});
    fake.injectNext("Users/{userId}/PlayedItems/{itemId}", Answer::text("no", 500));
    choose(menuOf("m1"), "Menu.MarkAsWatched");
    // The request having arrived and the HUD being gone together mean the failure has been dealt
    // with; only then does an unchanged item prove anything.
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}/PlayedItems/{itemId}").size() == 1 && hudGone(); }));
    host->drain();
    EXPECT_NE(listed("m1")->isPlayed, true);
    EXPECT_FALSE(CXAlert::shared()->superview()) << "a failed mark shows nothing";
    // Emby names the files first; a refusal is shown and keeps the tile.
    fake.injectNext("Items/{itemId}/Delete", Answer::text("no", 403));
    choose(menuOf("m1"), "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() != nullptr; }));
    // The path is read before the question is answered, because the shared alert is used again for
    // the failure message.
    EXPECT_NE(CXAlert::shared()->messageLabel->text().find("/media/Arrival.mkv"), std::string::npos);
    confirmDeletion();
    // Recognised by its text, as the question and the failure appear on the same alert object.
    ASSERT_TRUE(waitFor([&] { return alertShows("MediaServer.DeleteFileFailed"); }));
    EXPECT_EQ(ids(), std::vector<std::string>{"m1"});
    // A successful add to the favourites shows the mark on the tile.
    CXAlert::shared()->confirmBtn->sendActions(UIControlEvents::touchUpInside);
    // The failure alert has to be gone before the next menu choice, so it cannot be taken for a
    // result of that choice.
    ASSERT_TRUE(waitFor([&] { return !CXAlert::shared()->superview(); }));
    choose(menuOf("m1"), "Menu.AddToFav");
    ASSERT_TRUE(waitFor([&] { return listed("m1")->isFavorite == true && hudGone(); }));
    EXPECT_FALSE(tile(0)->favImgView.lock()->isHidden());
}

TEST_F(SearchResultsList, PlayHandsTheLauncherTheFreshItemWithItsSeason) {
    fake.addItem({{"Id", "s1"}, {"Name", "Dark"}, {"Type", "Series"}});
    fake.addItem({{"Id", "e1"}, {"Name", "Secrets"}, {"Type", "Episode"}, {"SeriesId", "s1"}, {"SeasonId", "se1"},
                  {"SeriesName", "Dark"}, {"ParentIndexNumber", 1}, {"IndexNumber", 1},
                  {"MediaSources", json::array({{{"Id", "v1"}, {"Name", "1080p"}, {"Path", "/media/e1.mkv"}}})}});
    // The second episode is on the server but not in the opened list, so finding it in the
    // launcher's item list shows that the season was fetched.
    fake.addItem({{"Id", "e2"}, {"Name", "Lies"}, {"Type", "Episode"}, {"SeriesId", "s1"}, {"SeasonId", "se1"},
                  {"SeriesName", "Dark"}, {"ParentIndexNumber", 1}, {"IndexNumber", 2}});
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}});
    open(MediaServerType::Emby, {"e1", "m1"});
    // The list's copy is stale; the launcher gets the server's.
    fake.edit([](auto& s) { (*s.item("e1"))["Name"] = "Secrets (new cut)"; });
    choose(menuOf("e1"), "Menu.Play");
    // The launcher is replaced by a recorder here; the count tells when the start has arrived.
    ASSERT_TRUE(waitFor([&] { return startCount() == 1; }));
    {
        // The lock is held for this block only, so the next start can be recorded while the test
        // waits for it.
        std::lock_guard guard(startsLock);
        const auto& start = starts.front();
        EXPECT_EQ(start.item.name, "Secrets (new cut)");
        ASSERT_TRUE(start.mediaSource);
        EXPECT_EQ(start.mediaSource->name, std::optional<std::string>("1080p"));
        EXPECT_EQ(start.mediaServerFileProvider, list->mediaServerFileProvider);
        EXPECT_FALSE(start.plexServerFileProvider);
        EXPECT_FALSE(start.forNavigate);
        EXPECT_EQ(start.from.lock(), list);
        std::vector<std::string> season;
        for (const auto& e : start.itemList) season.push_back(e.id);
        // The whole season in episode order, although the list held only e1 of it.
        EXPECT_EQ(season, (std::vector<std::string>{"e1", "e2"}));
    }
    ASSERT_FALSE(fake.requests("Shows/{seriesId}/Episodes").empty());
    // A film without a version plays alone, without a source.
    choose(menuOf("m1"), "Menu.Play");
    // Starts add up over the test, so the film is the second, and the last in the record.
    ASSERT_TRUE(waitFor([&] { return startCount() == 2; }));
    std::lock_guard guard(startsLock);
    EXPECT_FALSE(starts.back().mediaSource);
    ASSERT_EQ(starts.back().itemList.size(), 1u);
    EXPECT_EQ(starts.back().itemList.front().id, "m1");
}

TEST_F(SearchResultsList, DownloadAsksOnceStopsWhereForbiddenAndOffersTheVersionsInAnAlert) {
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"MediaType", "Video"}, {"CanDownload", true},
                  {"MediaSources", json::array({{{"Id", "a"}, {"Name", "1080p"}, {"Path", "/media/Arrival.1080p.mkv"}},
                                                {{"Id", "b"}, {"Name", "4K"}, {"Path", "/media/Arrival.4K.mkv"}}})}});
    open(MediaServerType::Emby, {"m1"});
    // The user may not download: the info alert, nothing queued, no item fetched.
    fake.edit([](auto& s) { s.users.front().record = {{"Policy", {{"EnableContentDownloading", false}}}}; });
    // Counted after opening, which fetched the item itself, so a refused download must leave this
    // number unchanged.
    const size_t fetchesBefore = fake.requests("Users/{userId}/Items/{itemId}").size();
    choose(menuOf("m1"), "Menu.Download");
    ASSERT_TRUE(waitFor([&] { return alertShows("DownloadManager.UI.alert.NoPermission") && hudGone(); }));
    // Passes when the button does not exist as well as when it is hidden.
    EXPECT_FALSE(CXAlert::shared()->cancelBtn && !CXAlert::shared()->cancelBtn->isHidden()) << "OK alone";
    EXPECT_EQ(fake.requests("Users/{userId}/Items/{itemId}").size(), fetchesBefore);
    CXAlert::shared()->confirmBtn->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(waitFor([&] { return !CXAlert::shared()->superview(); }));
    // Checked once the alert is gone: the refusal must not have queued anything.
    EXPECT_TRUE(ScreenDownloads::sourcePaths().empty());

    // Allowed again, and the disclaimer not yet agreed to: only the agreement goes on.
    fake.edit([](auto& s) { s.users.front().record = json::object(); });
    // Removing the stored flag makes the disclaimer due again, whatever the fixture or an earlier
    // test left there.
    UserDefaults::standard()->removeObject("hasShowMediaServerDownloadDisclaimer");
    // Looks through the window's subviews on each call, so it finds the disclaimer as it stands at
    // that moment, or null.
    auto disclaimer = [&]() -> std::shared_ptr<DownloadDisclaimerAlert> {
        for (const auto& v : host->window()->subviews())
            if (auto d = std::dynamic_pointer_cast<DownloadDisclaimerAlert>(v)) return d;
        return nullptr;
    };
    choose(menuOf("m1"), "Menu.Download");
    // No wait here: choosing the entry has to put the disclaimer up at once.
    ASSERT_TRUE(disclaimer());
    // Lets time pass on the host before the tap, so the disclaimer has a chance to finish
    // appearing.
    host->advance(0.3);
    ASSERT_TRUE(host->tap(*disclaimer()->confirmBtn));
    std::shared_ptr<UIAlertController> alert;
    // The assignment inside the condition keeps the alert that ended the wait. While nothing is
    // presented the cast yields null and the wait goes on.
    ASSERT_TRUE(waitFor([&] { return (alert = std::dynamic_pointer_cast<UIAlertController>(list->presentedViewController())) != nullptr; }));
    EXPECT_EQ(alert->preferredStyle, UIAlertController::Style::alert);
    EXPECT_EQ(alert->alertTitle, localized("DownloadManager.UI.alert.VersionSelect"));
    // Two versions and the cancel entry, in that order: index 0 is 1080p, 1 is 4K and 2 is cancel.
    ASSERT_EQ(alert->actions().size(), 3u);
    EXPECT_EQ(alert->actions()[0]->title, "1080p");
    EXPECT_EQ(alert->actions()[2]->style, UIAlertAction::Style::cancel);
    EXPECT_EQ(alert->view()->tintColor(), *UIColor::named("AccentColor"));
    auto fourK = alert->buttonForAction(*alert->actions()[1]);
    ASSERT_TRUE(fourK && host->tap(*fourK));
    ASSERT_TRUE(waitFor([&] { return ScreenDownloads::sourcePaths().size() == 1; }));
    // Picking the second version must queue its own path, not that of the first.
    EXPECT_EQ(ScreenDownloads::sourcePaths(), std::vector<std::string>{"/media/Arrival.4K.mkv"});
}

TEST_F(SearchResultsList, PostersCarryTheServersHeadersOnlyToTheServerItself) {
    // A second server with its own address, standing for a poster that lives somewhere other than
    // on the media server.
    HttpFake other;
    other.route("/poster.png", HttpFake::Response::bytes(std::string("\x89PNG\r\n\x1a\n", 8), "image/png"));
    // The image tag is what gives the fetched item a poster address; the test stops further down
    // if there is none.
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"ImageTags", {{"Primary", "t1"}}}});
    auto client = std::dynamic_pointer_cast<MediaServerFileProvider>(addFakeServer(MediaServerType::Emby).makeFileProvider());
    ASSERT_TRUE(client);
    auto items = fetched(client, {"m1"});
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].primaryImage);
    MediaServerItem elsewhere("x1", "Elsewhere");
    elsewhere.type = MediaServerItemType::Movie;
    // A complete address on the other server, set by hand, so both kinds of poster sit side by
    // side in one list.
    elsewhere.primaryImage = other.baseURL() + "/poster.png?size=1";
    items.push_back(elsewhere);
    openWith(MediaServerType::Emby, client, items);
    // Waits until both servers have been asked for a picture. Without a request at the other one,
    // the loop at the end would run over nothing and pass without checking anything.
    ASSERT_TRUE(waitFor([&] { return !fake.requests("Items/{itemId}/Images/{kind}").empty() && !other.requests().empty(); }));
    auto poster = fake.requests("Items/{itemId}/Images/{kind}").front();
    // The positive half: the server's own poster request must carry the token, so missing headers
    // elsewhere cannot be explained by headers not being sent at all.
    EXPECT_EQ(poster.header("X-Emby-Token"), "tok-1");
    EXPECT_NE(poster.rawQuery.find("maxWidth=400"), std::string::npos);
    // Goes through the requests the other server received, so a repeated load is checked as well
    // as the first; the path is printed with a failure.
    for (const auto& r : other.requests()) {
        EXPECT_EQ(r.header("X-Emby-Token"), "") << r.path;
        EXPECT_EQ(r.header("X-Emby-Authorization"), "") << r.path;
        EXPECT_EQ(r.header("Authorization"), "") << r.path;
    }
}

} // namespace
