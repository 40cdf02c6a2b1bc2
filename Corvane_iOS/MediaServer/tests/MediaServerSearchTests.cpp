// A server's Search tab over the loopback Emby/Jellyfin and Plex fakes: the server strip,
// suggestions, one grid of items then persons, the empty-state titles, only the latest switch or
// search applied, taps, the tile refresh after the detail page and the item menu.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchRecommendCell.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/PlexFakes.h"

namespace {

// Suggestions and item searches both go to this route, so tests tell them apart by a query
// parameter: SortBy marks the suggestion request, SearchTerm or NameStartsWith a search.
constexpr const char* kItemsRoute = "Users/{userId}/Items";

// Fixture for the tab: SetUp seeds both fakes, showSearch puts the screen up for one server, and
// the tests then drive it by typing or by calling its delegate methods. Answers arrive over
// loopback after the call that asked for them, so results are awaited through settled, gridShows
// or waitFor before anything is checked.
class MediaServerSearch : public MediaServerHomeTest {
protected:
    std::shared_ptr<MediaServerSearchVC> search;
    PlexAccountFake account;
    PlexMediaServerFake plexServer{"127.0.0.2"};

    void SetUp() override {
        MediaServerHomeTest::SetUp();
        registerMediaServerInterfaceFiles();
        registerMediaServerTabBarScreens();
        // Points the account lookup at the loopback fake. It has to be set before a test shows a
        // Plex server, and because standard defaults outlive a test, TearDown removes this key and
        // the next.
        UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
        // The strip test still reaches Attic with this answer, so a 401 to the probe does not rule
        // a connection out.
        plexServer.setProbe(401);
        json connections = json::array({{{"uri", plexServer.origin()}, {"local", false}}});
        // The identifier "srv" has to match the one the tests pass to addPlex, which ties the
        // saved server to this account resource and its connection.
        account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Attic"},
                                                 {"accessToken", "server-token"}, {"connections", connections}}}));
        // The five seeded names all contain "ar", Dark in the middle of the word. The folder b1
        // matches by name too, yet no search or suggestion list expects it, which shows the
        // filtering by type.
        fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"CanDelete", true},
                      {"UserData", {{"IsFavorite", true}}}});
        fake.addItem({{"Id", "m2"}, {"Name", "Arctic"}, {"Type", "Movie"}});
        fake.addItem({{"Id", "b1"}, {"Name", "Ark Folder"}, {"Type", "Folder"}});
        fake.addItem({{"Id", "s1"}, {"Name", "Dark"}, {"Type", "Series"}});
        fake.addItem({{"Id", "p1"}, {"Name", "Arlo Actor"}, {"Type", "Person"}});
        // The favourite is recorded twice: in the item's own UserData and in this set, keyed by
        // user and item. The menu test reads the set back after removing the favourite.
        fake.edit([](auto& s) { s.favorites.insert("u1/m1"); });
    }
    void TearDown() override {
        // Held answers are let go first, so a test that stopped halfway leaves no request waiting
        // while the screen and then the base fixture are taken down.
        fake.releaseStalled();
        plexServer.release();
        search.reset();
        MediaServerHomeTest::TearDown();
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::probeTimeoutKey})
            UserDefaults::standard()->removeObject(key);
    }
    // The screen in its navigation controller, as the tab bar makes it.
    void showSearch(const MediaServer& server) {
        auto& h = hostOrPhone();
        nav = std::dynamic_pointer_cast<UINavigationController>(
            UIStoryboard::named("MediaServer")->instantiateViewController(MediaServerSearchNC::className));
        ASSERT_TRUE(nav);
        search = std::dynamic_pointer_cast<MediaServerSearchVC>(nav->viewControllers().front());
        ASSERT_TRUE(search);
        // The server has to be in place before setRoot brings the view up, because the first load
        // is made for it.
        search->mediaServer = server;
        h.setRoot(nav);
        h.drain();
    }
    // Waits until at least `runs` loads have ended and the search bar is visible and takes
    // touches, which it does not during a switch. The count is cumulative; tests pass 2 right
    // after showSearch, and it gets there even when the suggestions fail.
    bool settled(size_t runs) {
        return waitFor([&] { return search->endedRuns() >= runs && !search->mediaSearchBar->isHidden() &&
                                    search->mediaSearchBar->isUserInteractionEnabled(); });
    }
    // What a person does: type, then the keyboard's search key.
    void typeAndSearch(const std::string& text) {
        auto field = search->mediaSearchBar->searchTextField();
        field->becomeFirstResponder();
        // Clears the previous term, since insertText adds to what is there: "ar" typed after
        // "barr" would otherwise search for "barrar".
        field->setText(std::nullopt);
        field->insertText(text);
        // A newline sent through insertText stands for the search key. It starts the search and
        // does not become part of the term.
        field->insertText("\n");
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& i : search->searchItems) out.push_back(i.id);
        return out;
    }
    ::testing::AssertionResult gridShows(const std::vector<std::string>& expected) {
        // Order and repeats count, as the ids are compared as a whole. The visibility check
        // matters most for an expected {}: searchItems is also empty before a search has answered,
        // so without it the wait would succeed at once.
        if (waitFor([&] { return !search->searchCollectionView->isHidden() && ids() == expected; }))
            return ::testing::AssertionSuccess();
        std::string shown;
        for (const auto& id : ids()) shown += id + " ";
        return ::testing::AssertionFailure() << "the grid holds " << shown;
    }
    // Reads the SearchTerm of the newest request on a route. The two placeholder results keep
    // "nothing was sent" apart from "the last request had no term", as with a suggestion load, so
    // the value can be polled inside waitFor.
    std::string termOfLast(const char* route) const {
        auto sent = fake.requests(route);
        if (sent.empty()) return "<none>";
        for (const auto& [name, value] : sent.back().queryItems())
            if (name == "SearchTerm") return value;
        return "<no term>";
    }
    // The menu a long press on the tile at `index` opens; none where the tile offers none.
    std::shared_ptr<UIMenu> menuAt(int index) {
        // A collection view hands out cells just for rows it has laid out, so pending layout is
        // done before the tile is asked for.
        hostOrPhone().window()->layoutIfNeeded();
        auto tile = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
            search->searchCollectionView->cellForItem(IndexPath(index, 0)));
        if (!tile) return nullptr;
        // The menu interaction hangs on the background picture, not on the cell, so both the
        // lookup and the touch point use that view.
        auto background = tile->backgroundImgView.lock();
        auto interactions = UIContextMenuInteraction::interactions(*background);
        if (interactions.empty()) return nullptr;
        auto b = background->bounds();
        // Asks the screen directly what a long press at the middle of the picture would open. No
        // configuration, as for a person, comes back as a null menu.
        auto config = search->configurationForMenuAtLocation(*interactions[0], {b.midX(), b.midY()});
        return config ? config->actionProvider({}) : nullptr;
    }
    // Puts a bar after each title, so two servers read as "Den|Attic|" and one string checks both
    // names and order.
    static std::string serverTabs(MediaServerSearchVC& screen) {
        std::string out;
        for (const auto& item : screen.headerMenuView->menuItems) out += item.title + "|";
        return out;
    }
};

TEST_F(MediaServerSearch, JellyfinSuggestsThenFindsItemsFollowedByPersonsAndClearingBringsTheSuggestionsBack) {
    showSearch(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(waitFor([&] { return !search->recommendTableView->isHidden(); }));
    EXPECT_TRUE(search->headerView->isHidden()) << "one server: no strip";
    // Of the five seeded items m1, m2 and s1 qualify; the folder b1 and the person p1 are left
    // out.
    EXPECT_EQ(search->recommendItems.size(), 3u) << "films and series only";
    auto& table = *search->recommendTableView;
    auto row = std::dynamic_pointer_cast<MediaServerSearchRecommendCell>(table.cellForRow(IndexPath(0, 0)));
    ASSERT_TRUE(row);
    auto button = row->recommedBtn.lock();
    // Compared with the list's own first entry instead of a fixed name, because suggestions are
    // requested with a random sort.
    EXPECT_EQ(button->currentTitle(), search->recommendItems[0].name);
    EXPECT_EQ(button->titleLabel()->lineBreakMode, NSLineBreakMode::byCharWrapping);
    EXPECT_EQ(button->titleLabel()->textAlignment, NSTextAlignment::center);
    EXPECT_TRUE(std::dynamic_pointer_cast<MediaServerSearchRecommendHeaderView>(
        search->viewForHeaderInSection(table, 0)));
    EXPECT_EQ(search->heightForHeaderInSection(table, 0), 40);
    // Showing the screen costs one request here, the suggestions; a search started without any
    // text would raise the count.
    EXPECT_EQ(fake.requests(kItemsRoute).size(), 1u);

    typeAndSearch("  ar ");
    // Dark is found by the letters inside its name, and the folder is dropped. Repeated ids are
    // kept: Jellyfin yields p1 twice, whereas the Emby test below expects it once.
    ASSERT_TRUE(gridShows({"m1", "m2", "s1", "p1", "p1"})) << "the items in the server's order, then the person search's persons";
    EXPECT_EQ(termOfLast("Persons"), "ar") << "the term is trimmed";
    EXPECT_TRUE(table.isHidden());
    EXPECT_FALSE(search->mediaSearchBar->searchTextField()->isFirstResponder()) << "the search key dismisses the keyboard";
    hostOrPhone().window()->layoutIfNeeded();
    // saveSnapshot returns a value when it fails, so an empty result means the picture was
    // written. Layout is done first so that the tiles are in it.
    ASSERT_FALSE(hostOrPhone().saveSnapshot(screenshotPath("mediaserver-search")).has_value());
    auto tile = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
        search->cellForItemAt(*search->searchCollectionView, IndexPath(0, 0)));
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->favImgView.lock()->isHidden()) << "Arrival is a favourite";

    // Deleting the text by hand.
    auto field = search->mediaSearchBar->searchTextField();
    field->becomeFirstResponder();
    // Five deletions match the five characters typed, two spaces, two letters and a space, so the
    // field ends up empty whether or not the trimmed term was written back.
    for (int i = 0; i < 5; ++i) field->deleteBackward();
    // Checked without waiting: emptying the field has to clear the results and bring the table
    // back in the same call, with no request in between.
    EXPECT_TRUE(search->searchItems.empty());
    EXPECT_FALSE(table.isHidden());
    EXPECT_EQ(search->emptyStateTitle(), "");
    EXPECT_EQ(search->searchCollectionView->numberOfItemsInSection(0), 0);
}

// The special title needs both an Emby server and a term of one character. One character on
// Jellyfin, or two on Emby, gives the general title.
TEST_F(MediaServerSearch, AnEmptySearchShowsTheTitleOfItsServerKindAndText) {
    struct Case {
        MediaServerType type;
        std::string text;
        const char* titleKey;
    };
    // The second term is three bytes long but a single UTF-8 character, so the length has to be
    // counted in characters; counted in bytes it would get the general title. None of the terms
    // occurs in a seeded name.
    for (const auto& c : std::vector<Case>{{MediaServerType::Emby, "q", "MediaServer.Emby.SearchKeyShort.Title"},
                                           {MediaServerType::Emby, "\xe7\x8c\xab", "MediaServer.Emby.SearchKeyShort.Title"},
                                           {MediaServerType::Jellyfin, "q", "Home.Title.Corvane.Media.Empty"},
                                           {MediaServerType::Emby, "qq", "Home.Title.Corvane.Media.Empty"},
                                           {MediaServerType::FNOS, "zz", "Home.Title.Corvane.Media.Empty"}}) {
        SCOPED_TRACE(rawValue(c.type) + " " + c.text);
        // Drops the server of the previous case, so that each round starts with just the one it is
        // about.
        clearServers();
        showSearch(addFakeServer(c.type));
        ASSERT_TRUE(waitFor([&] { return !search->recommendTableView->isHidden(); }));
        typeAndSearch(c.text);
        ASSERT_TRUE(gridShows({}));
        EXPECT_EQ(search->emptyStateTitle(), localized(c.titleKey));
        // The title is checked twice, as the screen reports it and as the empty view displays it,
        // since the view has to be refreshed for the text to appear.
        auto empty = search->searchCollectionView->emptyStateView();
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->titleLabel()->text(), localized(c.titleKey));
        EXPECT_FALSE(empty->isHidden());
    }
}

TEST_F(MediaServerSearch, FailingSuggestionsAndSearchesShowNothingAndNoAlert) {
    // Each rule picks one request by its query: the suggestions, the two forms of item search and
    // the person search. All of them fail, so no part of the search can fill the grid.
    fake.injectWhere(kItemsRoute, "SortBy", "IsFavoriteOrLiked,Random", MediaServerFake::Answer::text("boom", 500));
    // Status 200 with a body that is not JSON makes the failure come from reading the answer
    // instead of from the status code.
    fake.injectWhere(kItemsRoute, "SearchTerm", "ar", MediaServerFake::Answer::text("<html>", 200));
    fake.injectWhere(kItemsRoute, "NameStartsWith", "ar", MediaServerFake::Answer::text("boom", 500));
    fake.injectWhere("Persons", "SearchTerm", "ar", MediaServerFake::Answer::text("boom", 500));
    showSearch(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(settled(2));
    EXPECT_TRUE(search->recommendTableView->isHidden()) << "no suggestions: the table stays hidden";
    typeAndSearch("ar");
    // The grid is shown and empty even though each request failed: a failed search looks the same
    // as one that found nothing.
    ASSERT_TRUE(gridShows({}));
    EXPECT_EQ(search->emptyStateTitle(), localized("Home.Title.Corvane.Media.Empty"));
    EXPECT_FALSE(search->presentedViewController());

    // An empty suggestion list still shows the (empty) table.
    fake.clearInjections();
    fake.edit([](auto& s) { s.items.clear(); });
    // The text has to go before the reload, because a reload with text in the bar searches instead
    // of asking for suggestions.
    search->mediaSearchBar->setText(std::nullopt);
    search->reloadForSelectedServer();
    // This time the request succeeds with an empty list, and the table appears. Together with the
    // check above it separates a failed load, which keeps the table hidden, from an empty one.
    ASSERT_TRUE(waitFor([&] { return !search->recommendTableView->isHidden(); }));
    EXPECT_TRUE(search->recommendItems.empty());
}

TEST_F(MediaServerSearch, TheStripMovesToPlexWhichHasNoSuggestionsAndSearchesItsHubs) {
    auto den = addFakeServer(MediaServerType::Emby, "Den");
    addPlex("Attic", "srv");
    // Two hubs with one entry each, the film first. The grid has to join them in this order into
    // one flat list.
    plexServer.setAnswer("/hubs/search",
                         PlexMediaServerFake::container(
                             json::array({{{"type", "movie"}, {"Metadata", json::array({PlexMediaServerFake::item("21", "Arrival", "movie")})}},
                                          {{"type", "show"}, {"Metadata", json::array({PlexMediaServerFake::item("31", "Ark", "show")})}}}),
                             "Hub"));
    showSearch(den);
    ASSERT_TRUE(waitFor([&] { return !search->recommendTableView->isHidden(); }));
    EXPECT_FALSE(search->headerView->isHidden());
    EXPECT_EQ(serverTabs(*search), "Den|Attic|");

    // The text is set before the switch to show that it is carried over: choosing Attic searches
    // there for "ar" without the search key.
    search->mediaSearchBar->setText("ar");
    search->headerMenu(*search->headerMenuView, IndexPath(1, 0));
    ASSERT_TRUE(gridShows({"21", "31"})) << "the hubs' order";
    EXPECT_EQ(search->mediaServer->name, "Attic");
    // The screen holds the client of the selected server's kind and lets go of the other, so
    // exactly one of the two is set after a switch.
    EXPECT_TRUE(search->plexServerFileProvider);
    EXPECT_FALSE(search->mediaServerFileProvider);
    auto sent = plexServer.requests("search");
    ASSERT_EQ(sent.size(), 1u);
    // Compared as an ordered list, so an added, missing or reordered parameter fails the test.
    EXPECT_EQ(sent[0].query, (std::vector<std::pair<std::string, std::string>>{{"query", "ar"}, {"limit", "100"}}));
    EXPECT_TRUE(search->recommendItems.empty());
    EXPECT_EQ(search->numberOfRowsInSection(*search->recommendTableView, 0), 0);
    EXPECT_FALSE(search->viewForHeaderInSection(*search->recommendTableView, 0));
    EXPECT_EQ(search->heightForHeaderInSection(*search->recommendTableView, 0), 40) << "the header space stays";

    // The selected tab again: the search runs again.
    search->headerMenu(*search->headerMenuView, IndexPath(1, 0));
    // The grid already holds the same two ids, so the second request is what proves that the
    // search ran again.
    ASSERT_TRUE(waitFor([&] { return plexServer.requests("search").size() == 2; }));
    ASSERT_TRUE(gridShows({"21", "31"}));
    EXPECT_FALSE(search->plexServerFileProvider == nullptr);
}

TEST_F(MediaServerSearch, ALaterSwitchOrSearchWinsOverAnEarlierSlowOne) {
    auto den = addFakeServer(MediaServerType::Jellyfin, "Den");
    addPlex("Attic", "srv");
    showSearch(den);
    ASSERT_TRUE(settled(2));
    auto denClient = search->mediaServerFileProvider;
    ASSERT_TRUE(denClient);

    // A Plex probe that does not answer, then back to Den at once.
    plexServer.setProbe(401, {}, true);
    // From here the switch to Attic is left hanging: the probe is held until plexServer.release()
    // is called below.
    search->headerMenu(*search->headerMenuView, IndexPath(1, 0));
    hostOrPhone().drain();
    EXPECT_FALSE(search->mediaSearchBar->isUserInteractionEnabled()) << "switching";
    search->headerMenu(*search->headerMenuView, IndexPath(0, 0));
    ASSERT_TRUE(waitFor([&] { return search->mediaSearchBar->isUserInteractionEnabled() && search->mediaServerFileProvider; }))
        << "the main queue keeps running while the probe waits";
    // Taken before the release, so that the end of the held switch is counted as a new run. A
    // dropped run still raises the count, which gives the test something to wait for before it
    // checks that nothing changed.
    const size_t ended = search->endedRuns();
    plexServer.release();
    ASSERT_TRUE(waitFor([&] { return search->endedRuns() > ended; })) << "the probe's client arrives";
    EXPECT_EQ(search->mediaServer->name, "Den");
    EXPECT_FALSE(search->plexServerFileProvider) << "the earlier tab's client is dropped";
    EXPECT_TRUE(search->mediaServerFileProvider);

    // A slow search, then a quick one.
    fake.injectWhere(kItemsRoute, "SearchTerm", "dar", MediaServerFake::Answer::stalled());
    typeAndSearch("dar");
    // The slow request has to have reached the server before the next search is typed; otherwise
    // there might be no late answer to drop.
    ASSERT_TRUE(waitFor([&] { return termOfLast(kItemsRoute) == "dar"; }));
    typeAndSearch("arr");
    // "arr" occurs in Arrival alone. The held "dar" would bring Dark, so a late answer that got
    // through would show up as s1.
    ASSERT_TRUE(gridShows({"m1"}));
    const size_t before = search->endedRuns();
    fake.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return search->endedRuns() > before; }));
    EXPECT_EQ(ids(), std::vector<std::string>{"m1"}) << "the slow search's answer is dropped";
}

TEST_F(MediaServerSearch, TapsOpenTheDetailTheBrowserOrThePersonAndARefreshReplacesTheSameItem) {
    showSearch(addFakeServer(MediaServerType::Emby));
    ASSERT_TRUE(settled(2));
    typeAndSearch("ar");
    ASSERT_TRUE(gridShows({"m1", "m2", "s1", "p1"})) << "Emby's persons come with the items";
    auto& grid = *search->searchCollectionView;
    // Emby's search finds no places; a box set stands for any browsable tile.
    MediaServerItem set("b1", "Ark Set");
    set.type = MediaServerItemType::BoxSet;
    // Put straight into the screen's list at index 4, after the four results. The reload keeps the
    // grid's count in step with the list.
    search->searchItems.push_back(set);
    search->searchCollectionView->reloadData();

    search->didSelectItemAt(grid, IndexPath(4, 0));
    hostOrPhone().drain();
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser) << "a box set is browsed";
    EXPECT_EQ(browser->parentMediaServerItem->id, "b1");
    // The pushed page shares the search screen's client instead of connecting anew.
    EXPECT_EQ(browser->mediaServerFileProvider, search->mediaServerFileProvider);
    nav->popViewController(false);
    hostOrPhone().drain();

    search->didSelectItemAt(grid, IndexPath(3, 0));
    hostOrPhone().drain();
    auto person = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(person) << "a person lists their items";
    // A person travels in `people` and leaves parentMediaServerItem unset, the reverse of the box
    // set, and that tells the browser what to list.
    ASSERT_TRUE(person->people);
    EXPECT_EQ(person->people->id, "p1");
    EXPECT_EQ(person->people->name, "Arlo Actor");
    EXPECT_FALSE(person->people->type) << "a plain person has no kind";
    EXPECT_FALSE(person->parentMediaServerItem);
    nav->popViewController(false);
    hostOrPhone().drain();

    search->didSelectItemAt(grid, IndexPath(1, 0));
    hostOrPhone().drain();
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->mediaServerItem->id, "m2");
    EXPECT_EQ(detail->mediaServerType, MediaServerType::Emby);
    // The search screen sets this callback on the page it opens; the page reports edits through
    // it, and the end of this test calls it by hand.
    ASSERT_TRUE(detail->stateChanged);
    // The list has five entries, so row 9 does not exist. The index has to be checked before the
    // list is read.
    search->didSelectItemAt(grid, IndexPath(9, 0));
    EXPECT_EQ(nav->topViewController(), detail) << "a tap outside the list does nothing";

    // A new search puts another item at Arctic's old row before the page reports its change.
    typeAndSearch("ar");
    // The new search replaces the whole list, so the box set added by hand is gone and four
    // entries remain.
    ASSERT_TRUE(gridShows({"m1", "m2", "s1", "p1"}));
    // Moves Arctic from row 1 to row 2 and Arrival into row 1. A refresh that remembered the row
    // would overwrite Arrival, which the last check would catch.
    search->searchItems.insert(search->searchItems.begin(), MediaServerItem("x9", "Another"));
    search->searchCollectionView->reloadData();
    fake.edit([](auto& s) {
        for (auto& item : s.items)
            if (item["Id"] == "m2") item["UserData"] = {{"IsFavorite", true}};
    });
    // The callback says just what kind of change happened, so the new favourite state has to be
    // fetched from the server by id.
    detail->stateChanged(MediaServerDetailStateChangedType::favorite);
    ASSERT_TRUE(waitFor([&] { return search->searchItems[2].isFavorite == true; }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"x9", "m1", "m2", "s1", "p1"})) << "the tile with the same id, not its old row";
    EXPECT_EQ(search->searchItems[1].name, "Arrival");
}

TEST_F(MediaServerSearch, ASuggestionOpensItsPageAndLeavesTheText) {
    showSearch(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(waitFor([&] { return !search->recommendTableView->isHidden(); }));
    search->mediaSearchBar->setText("kept");
    auto row = std::dynamic_pointer_cast<MediaServerSearchRecommendCell>(
        search->recommendTableView->cellForRow(IndexPath(0, 0)));
    ASSERT_TRUE(row && row->recommendClick);
    // A copy, so the comparison below does not depend on what happens to the screen's list after
    // the click.
    const auto suggested = search->recommendItems[0];
    // A Jellyfin search also asks Persons, so an unchanged count on that route shows that none was
    // started.
    const size_t searches = fake.requests("Persons").size();
    row->recommendClick();
    hostOrPhone().drain();
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->mediaServerItem->id, suggested.id);
    EXPECT_EQ(detail->mediaServerType, MediaServerType::Jellyfin);
    EXPECT_FALSE(detail->plexServerFileProvider);
    EXPECT_EQ(search->mediaSearchBar->text(), "kept");
    EXPECT_EQ(fake.requests("Persons").size(), searches) << "no search";
    // Suggestion rows carry no menu.
    auto interactions = UIContextMenuInteraction::interactions(*row->contentView());
    ASSERT_EQ(interactions.size(), 1u);
    // The row does have an interaction; it is the screen that declines by returning no
    // configuration.
    EXPECT_FALSE(search->configurationForMenuAtLocation(*interactions[0], {10, 10}));
}

TEST_F(MediaServerSearch, TileMenusOfferTheWholeEntryListButNotOnPersonsAndTheirEditsReachTheTile) {
    showSearch(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(settled(2));
    typeAndSearch("ar");
    ASSERT_TRUE(gridShows({"m1", "m2", "s1", "p1", "p1"}));
    EXPECT_FALSE(menuAt(3)) << "a person has no menu";
    auto menu = menuAt(0);
    ASSERT_TRUE(menu);
    // The entries follow the item's state: not yet played gives "mark as watched", a favourite
    // gives "remove", and m1 is seeded with CanDelete.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{localized("Menu.Play"), localized("Menu.Download"),
                                                       localized("Menu.MarkAsWatched"), localized("Menu.RemoveFromFav"),
                                                       localized("Menu.Delete")}));
    action(*menu, localized("Menu.MarkAsWatched"))->perform();
    ASSERT_TRUE(waitFor([&] { return search->searchItems[0].isPlayed == true; }));
    EXPECT_EQ(search->searchItems[0].id, "m1");
    // The menu opened before the first edit is used again, so its actions have to work after the
    // tile has been updated.
    action(*menu, localized("Menu.RemoveFromFav"))->perform();
    ASSERT_TRUE(waitFor([&] { return search->searchItems[0].isFavorite == false; }));
    EXPECT_TRUE(fake.read<bool>([](const auto& s) { return s.played.count("u1/m1") == 1 && s.favorites.count("u1/m1") == 0; }));
}

TEST_F(MediaServerSearch, MenuEditsAndDeletionsReachTheirOwnTileAfterANewSearch) {
    fake.addItem({{"Id", "m3"}, {"Name", "Barrow"}, {"Type", "Movie"}, {"CanDelete", true}});
    showSearch(addFakeServer(MediaServerType::Jellyfin));
    ASSERT_TRUE(settled(2));
    typeAndSearch("barr");
    ASSERT_TRUE(gridShows({"m3"}));
    auto barrow = menuAt(0);
    ASSERT_TRUE(barrow);
    // A wider search puts Barrow elsewhere and another film where it was.
    typeAndSearch("ar");
    // The exact place of Barrow is left open; what matters is that row 0, where its menu was
    // opened, now holds Arrival.
    ASSERT_TRUE(waitFor([&] { return ids().size() > 2 && ids()[0] == "m1"; }));
    const auto wider = ids();
    action(*barrow, localized("Menu.MarkAsWatched"))->perform();
    auto played = [&] {
        std::vector<std::string> out;
        for (const auto& i : search->searchItems)
            if (i.isPlayed == true) out.push_back(i.id);
        return out;
    };
    // Exactly m3 may be marked. An edit applied to the old row would mark m1 instead, and the wait
    // would fail.
    ASSERT_TRUE(waitFor([&] { return played() == std::vector<std::string>{"m3"}; }));

    action(*barrow, localized("Menu.Delete"))->perform();
    // Deleting asks first, so the alert has to be on screen with its button before it can be
    // answered.
    ASSERT_TRUE(waitFor([&] { return CXAlert::shared()->superview() && CXAlert::shared()->cancelBtn; }));
    CXAlert::shared()->cancelBtn->sendActions(UIControlEvents::touchUpInside); // the destructive choice
    auto rest = wider;
    std::erase(rest, "m3");
    ASSERT_TRUE(gridShows(rest));
    // The grid's own count has to follow the list after the removal, since UIKit requires the two
    // to agree.
    EXPECT_EQ(search->searchCollectionView->numberOfItemsInSection(0), int(rest.size()));
    EXPECT_TRUE(fake.read<bool>([](const auto& s) { return s.item("m3") == nullptr; }));

    // After a search that no longer holds Arrival, its menu changes the server and no tile.
    auto arrival = menuAt(0);
    ASSERT_TRUE(arrival);
    typeAndSearch("arc");
    ASSERT_TRUE(gridShows({"m2"}));
    action(*arrival, localized("Menu.MarkAsWatched"))->perform();
    // Waits on the server's record because no tile is expected to change. The drain after it lets
    // a late update reach the screen before the check.
    ASSERT_TRUE(waitFor([&] { return fake.read<bool>([](const auto& s) { return s.played.count("u1/m1") == 1; }); }));
    hostOrPhone().drain();
    // An unset state passes as well as false, as the value is optional.
    EXPECT_NE(search->searchItems[0].isPlayed, true);
}

TEST_F(MediaServerSearch, AppearingWithAServerSwitchedElsewhereSelectsAndLoadsIt) {
    auto den = addFakeServer(MediaServerType::Emby, "Den");
    MediaServerFake other;
    ASSERT_TRUE(other.ready());
    other.addUser({"ann", "pw", "u1", "tok-1"});
    other.addItem({{"Id", "o1"}, {"Name", "Other Film"}, {"Type", "Movie"}});
    // Both fakes listen on loopback, so the port is what makes Loft a different server from Den.
    auto loft = addServer(MediaServerType::Jellyfin, "Loft", "127.0.0.1", other.port());
    showSearch(den);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(search->headerMenuView->currentIndex, 0);

    // What the tab bar does on a switch, then the tab coming back.
    search->mediaServer = loft;
    search->viewWillAppear(false);
    // Den offers several suggestions and Loft a single film, so one entry can only be Loft's list.
    ASSERT_TRUE(waitFor([&] { return search->recommendItems.size() == 1 && search->mediaServer->name == "Loft"; }));
    EXPECT_EQ(search->headerMenuView->currentIndex, 1);
    EXPECT_EQ(search->recommendItems[0].id, "o1");
    // This fake is local to the test, so its protocol failures are reported here, before it goes
    // out of scope.
    other.reportProtocolFailures();
}

} // namespace
