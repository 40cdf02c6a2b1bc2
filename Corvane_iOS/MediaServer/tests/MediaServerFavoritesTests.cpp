// A server's Favourites tab over the loopback Emby/Jellyfin fake: rows by kind in the kind order,
// failing kinds left out, the empty state, only the latest load shown, taps, the view-all list
// and the reduced item menu.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/MediaServer/MediaServerFavoriteVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace {

// The fake records and injects by route template, so this one string covers the listing of each
// kind; the kinds differ in the `IncludeItemTypes` query, which `injectWhere` matches on.
constexpr const char* kItemsRoute = "Users/{userId}/Items";

// Sets `IsFavorite`, which the listings filter on; an item added without this helper, such as `m3`
// below, must not turn up in a row.
json favourite(const char* id, const char* name, const char* type) {
    return {{"Id", id}, {"Name", name}, {"Type", type}, {"CanDelete", true}, {"UserData", {{"IsFavorite", true}}}};
}

class MediaServerFavorites : public MediaServerHomeTest {
protected:
    // Kept beside `nav` so that tests can read the list and the grid after another page has been
    // pushed on top. `TearDown` lets go of it before the base class takes down the rest.
    std::shared_ptr<MediaServerFavoriteVC> favorites;

    void SetUp() override {
        MediaServerHomeTest::SetUp();
        registerMediaServerInterfaceFiles();
    }
    void TearDown() override {
        fake.releaseStalled();
        favorites.reset();
        MediaServerHomeTest::TearDown();
    }
    // The screen in its navigation controller, as the tab bar makes it.
    void showFavorites(const MediaServer& server) {
        // The function has to return void, because the `ASSERT_` macros below return without a
        // value; a failed one ends this helper, not the calling test.
        auto& h = hostOrPhone();
        nav = std::dynamic_pointer_cast<UINavigationController>(
            UIStoryboard::named("MediaServer")->instantiateViewController(MediaServerFavoriteNC::className));
        ASSERT_TRUE(nav);
        favorites = std::dynamic_pointer_cast<MediaServerFavoriteVC>(nav->viewControllers().front());
        ASSERT_TRUE(favorites);
        // The server is set before the screen becomes the root: being shown is what starts the
        // loading, and no test asks for the first loads itself.
        favorites->mediaServer = server;
        h.setRoot(nav);
        h.drain();
    }
    // Until `loads` loads ended and the grid shows what the list holds.
    bool loaded(size_t loads) {
        // `endedLoads()` is a running total over the life of the screen, so tests pass 2, then 3,
        // then 4. Showing the screen accounts for two loads and each reload adds one. The section
        // count is compared as well, since the grid can lag behind the list and a tap or header
        // lookup needs both to agree.
        return waitFor([&] {
            return favorites->endedLoads() >= loads &&
                   favorites->favoriteCollectionView->numberOfSections() ==
                       int(favorites->mediaServerItemSectionList.size());
        });
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& s : favorites->mediaServerItemSectionList) out.push_back(s.title);
        return out;
    }
    // Builds the expected title the way the screen words it: the localized kind replaces the two
    // characters of `%@` in the localized format. A format without the placeholder comes back
    // unchanged.
    static std::string rowTitle(const char* kindKey) {
        std::string format = localized("MediaServer.UI.FavItems");
        if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, localized(kindKey));
        return format;
    }
    // `at` throws for a missing row, which the test framework reports as a failure, where `[]`
    // would read past the end.
    std::vector<std::string> ids(size_t section) const {
        std::vector<std::string> out;
        for (const auto& i : favorites->mediaServerItemSectionList.at(section).items) out.push_back(i.id);
        return out;
    }
};

// Holds back the kind that belongs first, so an implementation that appended rows as answers came
// in would put the series last. The expected order can come only from sorting by kind.
TEST_F(MediaServerFavorites, RowsKeepTheKindOrderWhenTheFirstKindAnswersLast) {
    fake.addItem(favourite("b1", "Heist Set", "BoxSet"));
    fake.addItem(favourite("m1", "Arrival", "Movie"));
    fake.addItem(favourite("m2", "Brazil", "Movie"));
    // A film without the favourite mark: `ids(1)` below must list `m1` and `m2` but not this one.
    fake.addItem({{"Id", "m3"}, {"Name", "Cube"}, {"Type", "Movie"}});
    // The series listing is held until the others have answered.
    auto lateSeries = MediaServerFake::Answer::json(
        {{"Items", json::array({favourite("s1", "Dark", "Series")})}, {"TotalRecordCount", 1}});
    lateSeries.stall = true;
    fake.injectWhere(kItemsRoute, "IncludeItemTypes", "Series", lateSeries);
    showFavorites(addFakeServer(MediaServerType::Jellyfin));
    // Six listings have reached the fake by now, yet no load can finish while its series answer is
    // held, so the list has to be empty here.
    ASSERT_TRUE(waitFor([&] { return fake.requests(kItemsRoute).size() >= 6; }));
    EXPECT_TRUE(favorites->mediaServerItemSectionList.empty()) << "rows appear together, not one by one";
    fake.releaseStalled();
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(rows(), (std::vector<std::string>{rowTitle("MediaServer.UI.Series"), rowTitle("MediaServer.UI.Movie"),
                                                rowTitle("MediaServer.UI.BoxSet")}));
    EXPECT_EQ(ids(1), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(favorites->mediaServerItemSectionList[2].favItemType, MediaServerItemType::BoxSet);
    // `sequence` is the place of the kind, not the index of the row: the box sets are the third
    // row, index 2, yet carry 5, because kinds without favourites leave gaps in the numbering.
    EXPECT_EQ(favorites->mediaServerItemSectionList[2].sequence, 5);
    EXPECT_EQ(favorites->navigationItem.title, "Den");
    // `saveSnapshot` returns a value on failure, so an empty result means the picture was written.
    ASSERT_FALSE(hostOrPhone().saveSnapshot(screenshotPath("mediaserver-favourites")).has_value());
}

TEST_F(MediaServerFavorites, AFailingKindIsLeftOutAndNoFavouritesShowTheEmptyStateUntilAPull) {
    fake.addItem(favourite("m1", "Arrival", "Movie"));
    fake.addItem(favourite("e1", "Secrets", "Episode"));
    // Injections stay in force until `clearInjections()`, so this one fails the film listing in
    // both opening loads and again in the third load further down.
    fake.injectWhere(kItemsRoute, "IncludeItemTypes", "Movie", MediaServerFake::Answer::text("boom", 500));
    // A second way to fail: the status is 200 but the body is not JSON. The load must still end
    // and keep the episode row.
    fake.injectWhere(kItemsRoute, "IncludeItemTypes", "Video", MediaServerFake::Answer::text("<html>", 200));
    showFavorites(addFakeServer(MediaServerType::Emby));
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(rows(), std::vector<std::string>{rowTitle("MediaServer.UI.Episode")});

    // Joins the two injections still active. Films and episodes are the only favourites in the
    // fake, so now every kind that has something to show fails.
    fake.injectWhere(kItemsRoute, "IncludeItemTypes", "Episode", MediaServerFake::Answer::text("boom", 500));
    favorites->reloadFavorites();
    ASSERT_TRUE(loaded(3));
    EXPECT_TRUE(rows().empty());
    // A load whose kinds fail ends in the same empty state and text as a server with no
    // favourites; no separate error is shown.
    ASSERT_TRUE(favorites->showsEmptyState());
    auto empty = favorites->favoriteCollectionView->emptyStateView();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleLabel()->text(), localized("Home.Title.Corvane.Media.Empty"));
    EXPECT_TRUE(empty->allowsScroll) << "pull to refresh stays usable";

    fake.clearInjections();
    // Stands in for the pull gesture by sending the control's own event, so the wiring from the
    // refresh control to a new load is tested too.
    favorites->refreshControl()->sendActions(UIControlEvents::valueChanged);
    ASSERT_TRUE(loaded(4));
    // The film was added to the fake first but its row comes second: the kind order decides, not
    // the order of the items.
    EXPECT_EQ(rows(), (std::vector<std::string>{rowTitle("MediaServer.UI.Episode"), rowTitle("MediaServer.UI.Movie")}));
}

TEST_F(MediaServerFavorites, ALoadStartedBeforeAServerChangeNeverReplacesTheNewServersRows) {
    MediaServerFake other;
    ASSERT_TRUE(other.ready());
    // The same account as the fixture gives its own fake, so that servers made by `addServer` can
    // sign in to either and differ just in port.
    other.addUser({"ann", "pw", "u1", "tok-1"});
    other.addItem(favourite("o1", "Other Film", "Movie"));
    fake.addItem(favourite("s1", "Dark", "Series"));
    // Injected without a query condition, so listings of all kinds are held. Each would answer
    // with `s1`, which makes a late answer that slipped through visible in the rows.
    fake.inject(kItemsRoute, [] {
        auto held = MediaServerFake::Answer::json(
            {{"Items", json::array({favourite("s1", "Dark", "Series")})}, {"TotalRecordCount", 1}});
        held.stall = true;
        return held;
    }());
    showFavorites(addFakeServer(MediaServerType::Jellyfin, "First"));
    // The client sends at most six requests to one host at a time: the first load's six are held.
    ASSERT_TRUE(waitFor([&] { return fake.requests(kItemsRoute).size() >= 6; })) << "the first loads are out";

    // What the tab bar does on a switch, then the tab coming back.
    favorites->mediaServer = addServer(MediaServerType::Emby, "Second", "127.0.0.1", other.port());
    // This call has to clear the old server's rows itself, before any new load. The empty state
    // must stay hidden too, as nothing is known yet about the new server's favourites.
    favorites->setupNavigationBar();
    EXPECT_TRUE(favorites->mediaServerItemSectionList.empty());
    EXPECT_FALSE(favorites->showsEmptyState());
    favorites->reloadFavorites();
    // One ended load is enough: it is the new server's, since both loads of the first server are
    // still held. The new load must not wait for them.
    ASSERT_TRUE(loaded(1));
    EXPECT_EQ(ids(0), std::vector<std::string>{"o1"});

    fake.releaseStalled();
    // Two old loads plus the new one make three. Waiting for that total proves the old answers
    // were handled before the rows are checked; otherwise the checks could pass simply by being
    // early.
    ASSERT_TRUE(loaded(3)) << "the first server's loads end";
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(ids(0), std::vector<std::string>{"o1"}) << "the older loads are dropped";
    EXPECT_EQ(favorites->navigationItem.title, "Second");
    // `TearDown` reports protocol failures for the fixture's fake alone, so a second fake has to
    // be asked here.
    other.reportProtocolFailures();
}

TEST_F(MediaServerFavorites, TapsOpenTheBrowserOrTheDetailPageAndViewAllListsTheKind) {
    // The film must be added first: the edit further down erases the first item in the fake and
    // counts on it being `m1`.
    fake.addItem(favourite("m1", "Arrival", "Movie"));
    fake.addItem(favourite("b1", "Heist Set", "BoxSet"));
    showFavorites(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(loaded(2));
    ASSERT_EQ(rows().size(), 2u);
    auto& grid = *favorites->favoriteCollectionView;

    // `IndexPath` takes the item, then the section, so this is the first tile of the second row,
    // the box sets.
    favorites->didSelectItemAt(grid, IndexPath(0, 1));
    hostOrPhone().drain();
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser) << "a box set is browsed";
    EXPECT_EQ(browser->parentMediaServerItem->id, "b1");
    EXPECT_EQ(browser->mediaServerType, MediaServerType::Jellyfin);
    // The browser has to be handed the provider this screen already uses rather than one of its
    // own.
    EXPECT_EQ(browser->mediaServerFileProvider, favorites->mediaServerFileProvider);
    nav->popViewController(false);
    hostOrPhone().drain();

    favorites->didSelectItemAt(grid, IndexPath(0, 0));
    hostOrPhone().drain();
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail) << "a film opens its page";
    EXPECT_EQ(detail->mediaServerItem->id, "m1");
    // The page reports a change: the list is read again without the unmarked film.
    fake.edit([](auto& s) { s.items.erase(s.items.begin()); });
    ASSERT_TRUE(detail->stateChanged);
    // Calls the callback as the detail page would after a change to the favourite mark. The screen
    // must reload by itself, while the page still covers it.
    detail->stateChanged(MediaServerDetailStateChangedType::favorite);
    // The appearance after the browser's pop may still be loading; the report's load comes last.
    EXPECT_TRUE(waitFor([&] { return rows() == std::vector<std::string>{rowTitle("MediaServer.UI.BoxSet")}; }));
    nav->popViewController(false);
    hostOrPhone().drain();

    // The header is asked for directly, so it need not be scrolled into view. With the film row
    // gone, section 0 is now the box sets, which were section 1 at the first tap.
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        favorites->viewForSupplementaryElementOfKind(grid, UICollectionElementKindSectionHeader, IndexPath(0, 0)));
    ASSERT_TRUE(header && header->viewAllAction);
    EXPECT_FALSE(header->viewAllBtn.lock()->isHidden());
    header->viewAllAction();
    hostOrPhone().drain();
    auto all = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->favItemType, MediaServerItemType::BoxSet);
    // No parent item: view all lists a kind across the server, while a tapped box set is browsed
    // through its item.
    EXPECT_FALSE(all->parentMediaServerItem);
}

TEST_F(MediaServerFavorites, RemovingAFavouriteTakesTheTileAndLeavesTheRow) {
    fake.addItem(favourite("m1", "Arrival", "Movie"));
    showFavorites(addFakeServer(MediaServerType::Emby));
    ASSERT_TRUE(loaded(2));
    ASSERT_EQ(rows().size(), 1u);
    // A copy, so clearing the flag below changes what the menu is given and leaves the list as it
    // was.
    auto item = favorites->mediaServerItemSectionList[0].items[0];
    item.isFavorite = false; // the menu offers the removal whatever the flag says
    auto menu = favorites->makeItemContextMenu(item, IndexPath(0, 0));
    // Compares the whole menu in order, so an added, dropped or moved entry fails the test.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{localized("Menu.Play"), localized("Menu.Download"),
                                                       localized("Menu.MarkAsWatched"), localized("Menu.RemoveFromFav"),
                                                       localized("Menu.Delete")}));
    action(*menu, localized("Menu.RemoveFromFav"))->perform();
    // The tile goes once the request has been dealt with, not within `perform()`, hence the wait.
    // Indexing row 0 relies on the row outliving its last item.
    ASSERT_TRUE(waitFor([&] { return favorites->mediaServerItemSectionList[0].items.empty(); }));
    EXPECT_EQ(rows().size(), 1u) << "the emptied row stays until the next load";
    EXPECT_EQ(favorites->favoriteCollectionView->numberOfItemsInSection(0), 0);
    // Emby's removal is the POST form.
    EXPECT_EQ(fake.requests("Users/{userId}/FavoriteItems/{itemId}/Delete").size(), 1u);
}

} // namespace
