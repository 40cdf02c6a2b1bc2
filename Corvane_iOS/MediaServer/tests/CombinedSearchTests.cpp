// The search over all saved servers, over four loopback fakes at once (Emby, Jellyfin, fnOS
// and Plex): what each server is asked, rows appearing as answers are applied, cancellation by
// a new search or a cleared field, taps, and the list screens' item menu with its deletion.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchResultsListVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "tests/support/PlexFakes.h"
#include "tests/support/ScreenDownloads.h"

namespace {

using Plex = PlexMediaServerFake;

// One search screen over four fakes: the inherited fake plays Emby, jelly and fnos play their
// kinds, and plex is found through account. SetUp loads them so that the term "arr" has known
// matches: e1, e2 and e3 on Emby, j1 and jp on Jellyfin, 71 and 9 on Plex, and none on fnOS.
class CombinedSearch : public MediaServerHomeTest {
protected:
    MediaServerFake jelly, fnos;
    PlexAccountFake account;
    Plex plex{"127.0.0.2"};
    std::shared_ptr<MediaServerCombinedSearchVC> search;

    void SetUp() override {
        MediaServerHomeTest::SetUp();
        registerMediaServerInterfaceFiles();
        startMenuDownloads();
        for (auto* f : {&jelly, &fnos}) {
            ASSERT_TRUE(f->ready());
            f->addUser({"ann", "pw", "u1", "tok-1"});
            // With persons left out of the library search, jp can reach the screen only through
            // the separate people request. Emby's fake keeps its setting, so e3 arrives together
            // with the films.
            f->edit([](auto& state) { state.librarySearchFindsPersons = false; });
        }
        // Emby: films and a person among the items.
        fake.addItem({{"Id", "e1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"CanDelete", true},
                      {"Paths", json::array({"/media/Arrival.mkv", "/media/Arrival.srt"})}});
        fake.addItem({{"Id", "e2"}, {"Name", "Arrow"}, {"Type", "Series"}, {"CanDelete", true}});
        fake.addItem({{"Id", "e3"}, {"Name", "Amy Arr"}, {"Type", "Person"}});
        // Jellyfin: one film and a person the people search finds.
        jelly.addItem({{"Id", "j1"}, {"Name", "Arrival"}, {"Type", "Movie"}, {"CanDelete", true}});
        jelly.addItem({{"Id", "jp"}, {"Name", "Arrin Grey"}, {"Type", "Person"}});
        // fnOS: nothing matches.
        fnos.addItem({{"Id", "n1"}, {"Name", "Brazil"}, {"Type", "Movie"}});

        // Both settings live in the standard defaults, outside the fixture, so TearDown has to
        // remove them again or later tests would inherit them.
        UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
        // A 401 still counts as an answer from the server: the tests get rows from Plexy with this
        // probe.
        plex.setProbe(401);
        json connections = json::array({{{"uri", plex.origin()}, {"local", false}}});
        account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Plexy"},
                                                 {"accessToken", "server-token"}, {"connections", connections}}}));
        // The default Plex answer holds one film and one actor, which makes the row "Plexy: 71 9".
        // The actor's id is a number here and is compared as the text "9" in the tests.
        plexHubs(json::array({
            {{"type", "movie"}, {"Metadata", json::array({Plex::item("71", "Arrival", "movie")})}},
            {{"type", "actor"}, {"Directory", json::array({{{"id", 9}, {"tag", "Arran Tor"}, {"tagType", 6}, {"type", "tag"}}})}},
        }));
    }
    // Held answers are let go first, because a search still waiting for one could not finish. Next
    // the run is waited for, and only then are the screen and the base fixture taken down, so no
    // run is left working against fakes that are going away.
    void TearDown() override {
        plex.release();
        jelly.releaseStalled();
        fnos.releaseStalled();
        fake.releaseStalled();
        // wait(0) asks without blocking, so waitFor can poll it. A test that never searched, or
        // cleared the field, has no work item and passes at once.
        if (search) waitFor([&] { return !search->searchWorkItem || search->searchWorkItem->wait(0); });
        if (nav && nav->presentedViewController()) nav->presentedViewController()->dismiss(false);
        search.reset();
        ProgressHUD::dismiss();
        endMenuDownloads();
        MediaServerHomeTest::TearDown();
        jelly.reportProtocolFailures();
        fnos.reportProtocolFailures();
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::probeTimeoutKey})
            UserDefaults::standard()->removeObject(key);
    }
    // Replaces the answer to later hub searches. With hold set the request stays open until
    // plex.release(). The fake returns these hubs whatever term is asked for, so a test that needs
    // another Plex result has to call this before it searches.
    void plexHubs(const json& hubs, std::chrono::milliseconds delay = {}, bool hold = false) {
        Plex::Answer answer;
        answer.body = Plex::container(hubs, "Hub").dump();
        answer.delay = delay;
        answer.hold = hold;
        plex.setAnswer("/hubs/search", answer);
    }
    // All four kinds, in this order.
    std::vector<MediaServer> addAllServers() {
        // The order matters to the tests that hold an answer back: fnOS comes after Jellyfin, and
        // Jellyfin after Emby, so a stalled server shows which later ones have not been asked yet.
        addFakeServer(MediaServerType::Emby, "Emby Den");
        addPlex("Plexy", "srv");
        addServer(MediaServerType::Jellyfin, "Jelly", "127.0.0.1", jelly.port());
        addServer(MediaServerType::FNOS, "Fn", "127.0.0.1", fnos.port());
        return stored();
    }
    // Shows the search screen as the root of its own navigation controller. The servers and the
    // flag are set before the screen is hosted, so they are in place when it appears. A failed
    // ASSERT here returns from this helper and not from the calling test.
    void open(std::vector<MediaServer> servers, bool inMediaServer = false) {
        auto board = UIStoryboard::named("MediaServer");
        auto presented = std::dynamic_pointer_cast<UINavigationController>(board->instantiateViewController("MediaServerCombinedSearchNC"));
        ASSERT_TRUE(presented);
        search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(presented->viewControllers().front());
        ASSERT_TRUE(search);
        search->mediaServers = std::move(servers);
        search->inMediaServer = inMediaServer;
        nav = presented;
        hostOrPhone().setRoot(nav);
        settle();
    }
    // Types the text and presses the keyboard's search button.
    void searchFor(const std::string& text) {
        // The old text is emptied first, so a second search in one test replaces the term: "arr"
        // and then "bra" gives "bra" and not "arrbra". The new text goes in through insertText and
        // the return key, the way typing does.
        auto field = search->topSearchBar->searchTextField();
        field->becomeFirstResponder();
        field->setText(std::string());
        field->insertText(text);
        UIKey enter;
        enter.code = UIKey::Code::returnKey;
        field->pressesBegan(enter);
    }
    // Selects the whole text and deletes it, which takes the same editing path as a user's
    // deletion. A missing text counts as empty and gives the range 0 to 0.
    void clearField() {
        auto field = search->topSearchBar->searchTextField();
        field->setSelectedTextRange({0, field->text().value_or("").size()});
        field->deleteBackward();
    }
    bool spinning() const { return isLoading(*search->topSearchBar); }
    // Needs a work item that has finished and a spinner that is off. After clearField there is no
    // work item and this stays false, so a test that clears the field must keep the old item and
    // wait for that.
    bool ended() const { return search->searchWorkItem && search->searchWorkItem->wait(0) && !spinning(); }
    // One string per result row in display order, such as "Emby Den: e1 e2 e3". A server that has
    // two rows appears twice.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& r : search->results) {
            std::string row = r.mediaServer.name + ":";
            for (const auto& i : r.items) row += " " + i.id;
            out.push_back(row);
        }
        return out;
    }
    // The first row of that server, or null. The pointer goes into search->results, so it must be
    // used at once and not kept across a wait or a new search.
    const MediaServerCombinedSearchResult* row(const std::string& server) const {
        for (const auto& r : search->results)
            if (r.mediaServer.name == server) return &r;
        return nullptr;
    }
    // The section is the row's place in results and the item its place in that row. With the rows
    // "Jelly: jp" and "Jelly: j1" at 0 and 1, asking for j1 gives item 0 in section 1: a row of
    // the right name without the id does not end the search.
    std::optional<IndexPath> at(const std::string& server, const std::string& id) const {
        for (size_t s = 0; s < search->results.size(); ++s)
            if (search->results[s].mediaServer.name == server)
                for (size_t i = 0; i < search->results[s].items.size(); ++i)
                    if (search->results[s].items[i].id == id) return IndexPath(int(i), int(s));
        return std::nullopt;
    }
    // The menu a long press on the tile opens, through the tile's own interaction.
    std::shared_ptr<UIMenu> menuAt(const IndexPath& path) {
        auto& grid = *search->searchCollectionView;
        // The layout runs before the scroll so the grid knows where the tile is, and again after
        // it so that a cell exists at the new position. Without the second pass cellForItem could
        // find nothing for a tile that was off screen.
        grid.layoutIfNeeded();
        grid.scrollToItem(path, UICollectionView::ScrollPosition::top, false);
        grid.layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(grid.cellForItem(path));
        if (!cell) return nullptr;
        return longPressMenu(cell->backgroundImgView.lock());
    }
    // Null when the item is not listed as well as when its tile opens no menu.
    std::shared_ptr<UIMenu> menuOf(const std::string& server, const std::string& id) {
        auto path = at(server, id);
        return path ? menuAt(*path) : nullptr;
    }
    // The alert is one shared object that outlives its showing, so what counts is whether it sits
    // in a view, not whether it exists.
    bool alertShowing() { return CXAlert::shared()->superview() != nullptr; }
    // Terms in the order the server received them, one for each items request that carried a
    // SearchTerm; requests without one are passed over.
    static std::vector<std::string> searchTerms(const MediaServerFake& server) {
        std::vector<std::string> out;
        for (const auto& r : server.requests("Users/{userId}/Items"))
            for (const auto& [name, value] : r.queryItems())
                if (name == "SearchTerm") out.push_back(value);
        return out;
    }
};

TEST_F(CombinedSearch, EveryServerIsAskedAndItsMatchesFormItsRow) {
    open(addAllServers());
    EXPECT_TRUE(search->topSearchBar->isEditing()) << "the keyboard is up when the screen opens";
    EXPECT_EQ(search->topSearchBar->placeholder(), localized("MediaServer.GlobalSearch.Title"));
    EXPECT_FALSE(search->searchCollectionView->emptyStateView()) << "no empty state before a search";
    // The blanks and the line break around the term check the trimming: the servers must receive
    // "arr".
    searchFor("  arr \n");
    EXPECT_TRUE(spinning());
    EXPECT_FALSE(search->topSearchBar->isEditing());
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    // Emby's person sits among its items; Jellyfin's person joins its row after the items, or
    // opens a row of its own when it came first; fnOS has none.
    std::vector<std::string> shown = rows();
    // Servers answer in no fixed order, so the rows are compared sorted.
    std::sort(shown.begin(), shown.end());
    const std::vector<std::string> joined{"Emby Den: e1 e2 e3", "Jelly: j1 jp", "Plexy: 71 9"};
    const std::vector<std::string> first{"Emby Den: e1 e2 e3", "Jelly: j1", "Jelly: jp", "Plexy: 71 9"};
    // Sorting loses the order of the two Jelly rows, so the split form is checked again on the
    // unsorted list: the section of jp must hold jp alone and come before the section of j1.
    EXPECT_TRUE(shown == joined || (shown == first && rows()[size_t(at("Jelly", "jp")->section)] == "Jelly: jp" &&
                                    at("Jelly", "jp")->section < at("Jelly", "j1")->section))
        << testing::PrintToString(rows());
    // The trimmed term, on every Emby-family server; people searched only on Jellyfin and fnOS.
    EXPECT_EQ(searchTerms(fake).front(), "arr");
    EXPECT_EQ(searchTerms(jelly).front(), "arr");
    EXPECT_EQ(searchTerms(fnos).front(), "arr");
    EXPECT_TRUE(fake.requests("Persons").empty());
    // One people request per search, even though the server has a single matching person.
    ASSERT_EQ(jelly.requests("Persons").size(), 1u);
    EXPECT_EQ(fnos.requests("Persons").size(), 1u);
    auto persons = jelly.requests("Persons").front().queryItems();
    EXPECT_NE(std::find(persons.begin(), persons.end(), std::pair<std::string, std::string>{"Limit", "24"}), persons.end());
    ASSERT_EQ(plex.requests("search").size(), 1u);
    EXPECT_EQ(plex.requests("search").front().queryValue("query"), "arr");
    // The grid shows what the list holds, a header per server.
    auto& grid = *search->searchCollectionView;
    grid.layoutIfNeeded();
    // Each result is one section, so a server with two rows has two headers as well.
    EXPECT_EQ(grid.numberOfSections(), int(search->results.size()));
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        grid.supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, 0)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->nameLabel.lock()->text(), search->results[0].mediaServer.name);
    host->advance(0.5);
    host->saveSnapshot(screenshotPath("combined-search-results"));
}

TEST_F(CombinedSearch, RowsAppearAsServersAnswerAndAJellyfinServerHoldsBackTheNext) {
    auto servers = addAllServers();
    open(servers);
    // Set before the search starts, so Jellyfin's items request is held from the first one on,
    // while its people request is still answered.
    jelly.inject("Users/{userId}/Items", MediaServerFake::Answer::stalled());
    searchFor("arr");
    // Emby and Plex answer while Jellyfin is held; fnOS after it is not asked yet.
    ASSERT_TRUE(waitFor([&] { return row("Emby Den") && row("Plexy"); }));
    // Two servers have answered, yet the spinner must stay on as long as a single server is
    // outstanding.
    EXPECT_TRUE(spinning());
    EXPECT_TRUE(fnos.requests("Users/{userId}/Items").empty());
    // A person answer before the items opens the server's row; the items then come as a second row.
    ASSERT_TRUE(waitFor([&] { return row("Jelly") != nullptr; }));
    EXPECT_EQ(row("Jelly")->items.front().id, "jp");
    // The injection is removed before the held request is let go, so the searches that follow get
    // normal answers.
    jelly.clearInjections();
    jelly.releaseStalled();
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_FALSE(fnos.requests("Users/{userId}/Items").empty());
    // The split into two rows is certain here, unlike in the plain search: the items were held
    // until the person had already opened a row.
    EXPECT_EQ(std::count_if(search->results.begin(), search->results.end(),
                            [](const auto& r) { return r.mediaServer.name == "Jelly"; }),
              2);
    // A run that found nothing says so.
    plexHubs(json::array());
    // No item on the other three servers matches this term, and Plex was given an empty list above
    // because its fake ignores the term.
    searchFor("zzz");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(search->results.empty());
    ASSERT_TRUE(search->searchCollectionView->emptyStateView());
    search->searchCollectionView->layoutIfNeeded();
    EXPECT_TRUE(search->searchCollectionView->isShowingEmptyState());
    EXPECT_EQ(search->searchCollectionView->emptyStateView()->titleLabel()->text(), localized("Home.Title.Corvane.Media.Empty"));
}

// Each server fails or comes up empty in its own way: Emby answers 500, Plex has no usable client,
// Jellyfin drops the people request, and fnOS has no match. The one row left, "Jelly: j1", shows
// that a lost people request does not cost the server its items, and that the run still ends.
TEST_F(CombinedSearch, ServersThatFailOrCannotBeReachedAddNothing) {
    addFakeServer(MediaServerType::Emby, "Emby Den");
    addPlex("Gone", "no-such-server"); // no client can be made for it
    addServer(MediaServerType::Jellyfin, "Jelly", "127.0.0.1", jelly.port());
    addServer(MediaServerType::FNOS, "Fn", "127.0.0.1", fnos.port());
    open(stored());
    fake.inject("Users/{userId}/Items", MediaServerFake::Answer::text("boom", 500));
    jelly.inject("Persons", MediaServerFake::Answer::dropped());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Jelly: j1"}));
}

TEST_F(CombinedSearch, ANewSearchCancelsTheOlderRunWhoseEndLeavesTheSpinnerOn) {
    addFakeServer(MediaServerType::Emby, "Emby Den");
    addPlex("Plexy", "srv");
    open(stored());
    // Applies to the next request alone: the first search stalls on Emby, while the second gets a
    // normal answer from the same server.
    fake.injectNext("Users/{userId}/Items", MediaServerFake::Answer::stalled());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return row("Plexy") != nullptr; }));
    // Kept here because the next search puts its own item in searchWorkItem, and the end of this
    // one still has to be observed.
    auto older = search->searchWorkItem;
    // The newer run: Plex is held (and fails when let go), Emby answers.
    plexHubs(json::array(), {}, true);
    searchFor("bra");
    EXPECT_TRUE(older->isCancelled());
    EXPECT_TRUE(search->results.empty()) << "a new search starts from an empty list";
    fake.addItem({{"Id", "e9"}, {"Name", "Brave"}, {"Type", "Movie"}});
    ASSERT_TRUE(waitFor([&] { return row("Emby Den") != nullptr; }));
    // The older run's held answer comes now and is dropped; its end leaves the newer spinner on.
    fake.releaseStalled();
    int turns = 0;
    // The counter rises only once the older run has finished, because && stops at a false left
    // side. More than 40 further polls give whatever that run left on the main queue time to
    // execute; checking the spinner at once could pass before a late change arrives.
    ASSERT_TRUE(waitFor([&] { return older->wait(0) && ++turns > 40; }));
    EXPECT_TRUE(spinning());
    // Were the held answer of "arr" applied after all, e1, e2 and e3 would show up beside e9.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Emby Den: e9"}));
    plex.release();
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Emby Den: e9"}));
}

TEST_F(CombinedSearch, ClearingTheFieldEmptiesTheListAndLateAnswersAddNothing) {
    open(addAllServers());
    // Emby is the first in the order, so holding it keeps the servers behind it waiting, while
    // Plex answers by itself.
    fake.inject("Users/{userId}/Items", MediaServerFake::Answer::stalled());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return row("Plexy") != nullptr; }));
    // Clearing the field resets searchWorkItem, so the run must be kept to check its cancellation
    // and its end.
    auto run = search->searchWorkItem;
    clearField();
    EXPECT_TRUE(search->results.empty());
    EXPECT_FALSE(spinning());
    EXPECT_FALSE(search->searchWorkItem);
    EXPECT_TRUE(run->isCancelled());
    search->searchCollectionView->layoutIfNeeded();
    EXPECT_EQ(search->searchCollectionView->emptyStateView()->titleLabel()->text(), "") << "a cleared field says nothing";
    fake.clearInjections();
    fake.releaseStalled();
    // Waits on the kept run; ended() would stay false, as the screen no longer has a work item.
    ASSERT_TRUE(waitFor([&] { return run->wait(0); }));
    // Runs what is still queued on the main queue, so a row added late would be visible to the
    // next check.
    host->drain();
    EXPECT_TRUE(search->results.empty());
    // A cancelled run asks no further server: fnOS waited behind Jellyfin, which waited for Emby.
    EXPECT_TRUE(fnos.requests("Users/{userId}/Items").empty());
    // Searching with an empty field starts nothing.
    auto field = search->topSearchBar->searchTextField();
    field->becomeFirstResponder();
    UIKey enter;
    enter.code = UIKey::Code::returnKey;
    field->pressesBegan(enter);
    // The return key on an empty field must not create a work item, not even one that ends at
    // once.
    EXPECT_FALSE(search->searchWorkItem);
    EXPECT_FALSE(spinning());
}

// Each tap must open the right screen with the right client: the media server provider for Emby
// and Jellyfin, the Plex one for Plex. Between taps the pushed screen is popped without animation,
// so that topViewController is the search again before the next selection.
TEST_F(CombinedSearch, TapsOpenTheDetailTheBrowserOrThePersonsItems) {
    open(addAllServers());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    auto& grid = *search->searchCollectionView;
    // A person of Emby: the browser for that person, without a role type.
    search->didSelectItemAt(grid, *at("Emby Den", "e3"));
    host->drain();
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(browser->people);
    EXPECT_EQ(browser->people->id, "e3");
    // Emby's person came as an ordinary item, so there is no role to pass on; the Plex actor below
    // has one from its hub.
    EXPECT_FALSE(browser->people->type);
    EXPECT_TRUE(browser->mediaServerFileProvider);
    nav->popViewController(false);
    host->drain();
    // A Plex actor: an Actor record, the Plex client.
    search->didSelectItemAt(grid, *at("Plexy", "9"));
    host->drain();
    browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser && browser->people);
    EXPECT_EQ(browser->people->type, MediaServerPeopleType::Actor);
    EXPECT_TRUE(browser->plexServerFileProvider);
    EXPECT_EQ(browser->mediaServerType, MediaServerType::Plex);
    nav->popViewController(false);
    host->drain();
    // A Jellyfin film: the detail page; its change report brings the server's fresh item.
    search->didSelectItemAt(grid, *at("Jelly", "j1"));
    host->drain();
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->mediaServerType, MediaServerType::Jellyfin);
    EXPECT_EQ(detail->mediaServerItem->id, "j1");
    // Changes the server's copy alone. The tile still holds the old item, and it is the callback
    // below that makes the screen fetch the item again.
    jelly.edit([](auto& s) {
        for (auto& item : s.items)
            if (item["Id"] == "j1") item["UserData"] = {{"IsFavorite", true}};
    });
    ASSERT_TRUE(detail->stateChanged);
    detail->stateChanged(MediaServerDetailStateChangedType::favorite);
    ASSERT_TRUE(waitFor([&] {
        // The position is looked up on every poll, so the indexes always belong to the list as it
        // is at that moment.
        auto now = at("Jelly", "j1");
        return now && search->results[size_t(now->section)].items[size_t(now->item)].isFavorite == true;
    }));
    nav->popViewController(false);
    host->drain();
    // View-all opens the full list with the row's items.
    grid.layoutIfNeeded();
    // The header is addressed by section, and Plexy's section depends on when its answer came in.
    const int plexRow = at("Plexy", "71")->section;
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        grid.supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, plexRow)));
    ASSERT_TRUE(header && header->viewAllAction);
    header->viewAllAction();
    host->drain();
    auto list = std::dynamic_pointer_cast<MediaServerSearchResultsListVC>(nav->topViewController());
    ASSERT_TRUE(list);
    // The film 71 and the actor 9: view-all hands over the whole row, persons included.
    EXPECT_EQ(list->serverItems.size(), 2u);
    list->listCollectionView->layoutIfNeeded();
    EXPECT_EQ(list->listCollectionView->numberOfItemsInSection(0), 2) << "one tile per match";
    EXPECT_NE(list->navigationItem.title.find("2"), std::string::npos) << "the title counts the matches";
    EXPECT_EQ(list->mediaServerType, MediaServerType::Plex);
    EXPECT_TRUE(list->plexServerFileProvider);
    // A list gets the client of its own kind and leaves the other one empty.
    EXPECT_FALSE(list->mediaServerFileProvider);
}

TEST_F(CombinedSearch, TheMenuOffersTheEntriesOfTheItemAndKindAndPersonsHaveNone) {
    open(addAllServers());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    auto l = [](const char* key) { return localized(key); };
    // The film has all five entries. The series below lacks Play and Download, but keeps the
    // watched mark, the favourite and the deletion.
    EXPECT_EQ(titles(*menuOf("Emby Den", "e1")),
              (std::vector<std::string>{l("Menu.Play"), l("Menu.Download"), l("Menu.MarkAsWatched"), l("Menu.AddToFav"),
                                        l("Menu.Delete")}));
    EXPECT_EQ(titles(*menuOf("Emby Den", "e2")),
              (std::vector<std::string>{l("Menu.MarkAsWatched"), l("Menu.AddToFav"), l("Menu.Delete")}));
    EXPECT_EQ(titles(*menuOf("Plexy", "71")),
              (std::vector<std::string>{l("Menu.Play"), l("Menu.Download"), l("Menu.MarkAsWatched"), l("Menu.AddToPlaylist"),
                                        l("Menu.Delete")}))
        << "Plex: no favourites, a playlist instead";
    EXPECT_FALSE(menuOf("Emby Den", "e3")) << "no menu on a person";
    EXPECT_FALSE(menuOf("Plexy", "9"));
    auto del = action(*menuOf("Emby Den", "e1"), l("Menu.Delete"));
    ASSERT_TRUE(del);
    EXPECT_TRUE(del->attributes & UIMenuElementAttributes::destructive);
    // The menu as the tile's long press shows it.
    search->searchCollectionView->layoutIfNeeded();
    auto cell = search->searchCollectionView->cellForItem(*at("Emby Den", "e1"));
    ASSERT_TRUE(cell);
    // The middle of the tile is taken in the tile's own coordinates and converted to the window's,
    // where the click is delivered. Without the conversion it would land near the window's corner.
    host->rightClick(cell->convert(CGPoint{cell->bounds().width() / 2, cell->bounds().height() / 2}, host->window().get()));
    ASSERT_TRUE(UIMenuView::current());
    host->advance(0.5);
    host->saveSnapshot(screenshotPath("combined-search-menu"));
}

// A menu can stay open while the list under it changes, so its actions must find their item by id.
// The test keeps menus across a deletion and across a new search, and then uses them.
TEST_F(CombinedSearch, MarksEditTheItemWithTheMenusIdAfterTheListChanged) {
    open(addAllServers());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    // Built while e2 is the second item of its row, and used again after e1 has gone.
    auto arrowMenu = menuOf("Emby Den", "e2");
    const auto arrowWas = *at("Emby Den", "e2");
    // The server refuses: nothing changes, the HUD goes.
    fake.injectNext("Users/{userId}/PlayedItems/{itemId}", MediaServerFake::Answer::text("no", 500));
    choose(arrowMenu, "Menu.MarkAsWatched");
    // Both conditions are needed: the HUD may also be absent before the request has gone out, so
    // the recorded request shows that the refusal really took place.
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}/PlayedItems/{itemId}").size() == 1 && hudGone(); }));
    host->drain();
    // isPlayed is optional, so comparing with true accepts an unset value as well as false.
    EXPECT_NE(search->results[size_t(arrowWas.section)].items[size_t(arrowWas.item)].isPlayed, true);
    // The film before it goes; the old menu still marks Arrow, now one place earlier.
    choose(menuOf("Emby Den", "e1"), "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return alertShowing() && CXAlert::shared()->cancelBtn; }));
    // On the delete alert cancelBtn carries out the deletion, and confirmBtn closes the alert
    // without deleting.
    CXAlert::shared()->cancelBtn->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(waitFor([&] { return !at("Emby Den", "e1") && hudGone(); }));
    // The row was e1, e2, e3 and is now e2, e3. An action that went by the old position 1 would
    // mark e3; the loop below checks that no item but e2 is marked.
    choose(arrowMenu, "Menu.MarkAsWatched");
    ASSERT_TRUE(waitFor([&] {
        auto now = at("Emby Den", "e2");
        return now && search->results[size_t(now->section)].items[size_t(now->item)].isPlayed == true;
    }));
    for (const auto& item : row("Emby Den")->items)
        if (item.id != "e2") EXPECT_NE(item.isPlayed, true) << item.id;
    // After a new search the menu's item is gone: the server takes the mark, no tile changes.
    auto jellyMenu = menuOf("Jelly", "j1");
    // Replaces the whole list with matches for another term, so j1 is no longer on the screen when
    // its old menu is used.
    searchFor("amy");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    const auto before = rows();
    choose(jellyMenu, "Menu.AddToFav");
    // The fake keeps favourites as user and item, here "u1/j1", so this checks the server's state
    // and not the screen's.
    ASSERT_TRUE(waitFor([&] { return jelly.read<bool>([](const auto& s) { return s.favorites.count("u1/j1") == 1; }) && hudGone(); }));
    host->drain();
    EXPECT_EQ(rows(), before);
    // fnOS and Jellyfin undo with DELETE; Emby with the "/Delete" POST.
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    // The fresh search reads the favourite set above, so the menu now offers its removal.
    choose(menuOf("Jelly", "j1"), "Menu.RemoveFromFav");
    ASSERT_TRUE(waitFor([&] {
        auto now = at("Jelly", "j1");
        return now && search->results[size_t(now->section)].items[size_t(now->item)].isFavorite == false;
    }));
    size_t deletes = 0;
    // Adding and removing share one path, so the requests are told apart by method; the earlier
    // add must not be counted.
    for (const auto& r : jelly.requests("Users/{userId}/FavoriteItems/{itemId}")) deletes += r.method == "DELETE";
    EXPECT_EQ(deletes, 1u);
}

// Walks through the outcomes of a deletion: called off, refused by the server, accepted with other
// tiles left in the row, and accepted for the last tile of a row. The question depends on the kind
// of server: Emby lists the files, while Jellyfin and Plex show a fixed warning.
TEST_F(CombinedSearch, DeletingAsksTheKindsQuestionAndRemovesTheTileOrTheRow) {
    open(addAllServers());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    // Emby names the files the server would delete.
    choose(menuOf("Emby Den", "e1"), "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return alertShowing(); }));
    std::string message = localized("MediaServer.DeleteFileAlert.Message");
    // The two characters of the %@ placeholder are replaced by both paths of e1, one per line,
    // subtitle file included.
    message.replace(message.find("%@"), 2, "/media/Arrival.mkv\n/media/Arrival.srt");
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), message);
    // The safe button only closes it.
    CXAlert::shared()->confirmBtn->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(waitFor([&] { return !alertShowing(); }));
    EXPECT_TRUE(fake.requests("Items/{itemId}/Delete").empty());
    // A refusal is shown and keeps the tile.
    fake.injectNext("Items/{itemId}/Delete", MediaServerFake::Answer::text("no", 403));
    choose(menuOf("Emby Den", "e1"), "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return alertShowing(); }));
    CXAlert::shared()->cancelBtn->sendActions(UIControlEvents::touchUpInside);
    // The refusal appears in the same shared alert object as the question, so the test waits for
    // its message, not just for an alert.
    ASSERT_TRUE(waitFor([&] { return alertShows("MediaServer.DeleteFileFailed"); }));
    EXPECT_TRUE(at("Emby Den", "e1"));
    // Taken away by hand, so that the next wait doesn't mistake this alert for the new question.
    CXAlert::shared()->removeFromSuperview();
    // Accepted: only its tile goes.
    choose(menuOf("Emby Den", "e1"), "Menu.Delete");
    // Excluding the failure message makes sure that it is the question whose button is pressed
    // next.
    ASSERT_TRUE(waitFor([&] { return alertShowing() && !alertShows("MediaServer.DeleteFileFailed"); }));
    CXAlert::shared()->cancelBtn->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(waitFor([&] { return !at("Emby Den", "e1") && hudGone(); }));
    EXPECT_TRUE(row("Emby Den"));
    // One refused and one accepted; the round that was closed with the other button sent nothing.
    EXPECT_EQ(fake.requests("Items/{itemId}/Delete").size(), 2u);
    // Jellyfin: the fixed warning, the DELETE form; its last tile takes the row with it.
    jelly.addItem({{"Id", "j2"}, {"Name", "Arrows"}, {"Type", "Movie"}, {"CanDelete", true}});
    searchFor("arrow");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    // "Arrival" and "Arrin Grey" do not contain "arrow", so j2 is alone in its row, which the next
    // step depends on.
    ASSERT_EQ(row("Jelly")->items.size(), 1u);
    const size_t rowsBefore = search->results.size();
    choose(menuOf("Jelly", "j2"), "Menu.Delete");
    ASSERT_TRUE(waitFor([&] { return alertShows("MediaServer.JellyfinDeleteFileAlert.Message"); }));
    CXAlert::shared()->cancelBtn->sendActions(UIControlEvents::touchUpInside);
    // Checks the row, not the tile: an emptied row must leave the list and not stay behind as a
    // header without items.
    ASSERT_TRUE(waitFor([&] { return !row("Jelly") && hudGone(); }));
    EXPECT_EQ(search->results.size(), rowsBefore - 1);
    search->searchCollectionView->layoutIfNeeded();
    // The grid must have dropped its section too; a count that differs from results would break
    // its next update.
    EXPECT_EQ(search->searchCollectionView->numberOfSections(), int(search->results.size()));
    ASSERT_EQ(jelly.requests("Items/{itemId}").size(), 1u);
    EXPECT_EQ(jelly.requests("Items/{itemId}").front().method, "DELETE");
    // Plex: the same fixed warning.
    choose(menuOf("Plexy", "71"), "Menu.Delete");
    // Plexy is still listed after the search for "arrow", since its fake returns the same hubs for
    // any term.
    ASSERT_TRUE(waitFor([&] { return alertShows("MediaServer.JellyfinDeleteFileAlert.Message"); }));
    CXAlert::shared()->cancelBtn->sendActions(UIControlEvents::touchUpInside);
    // Looks for the tile and not for the row, because the actor 9 remains in it.
    ASSERT_TRUE(waitFor([&] { return !at("Plexy", "71") && hudGone(); }));
    EXPECT_EQ(plex.requests("deleteItem").size(), 1u);
}

// Follows one download through its steps in order: the disclaimer, the check of the user's right,
// the choice between two versions, and the start of the chosen file. Nothing may start before the
// version is chosen.
TEST_F(CombinedSearch, DownloadsGoThroughTheDisclaimerTheRightAndTheVersionChoice) {
    fake.addItem({{"Id", "e5"}, {"Name", "Arrow Two"}, {"Type", "Movie"}, {"MediaType", "Video"}, {"CanDownload", true},
                  {"MediaSources", json::array({{{"Id", "a"}, {"Name", "1080p"}, {"Path", "/media/Arrow%20Two.1080p.mkv"}},
                                                {{"Id", "b"}, {"Name", "4K"}, {"Path", "/media/Arrow%20Two.4K.mkv"}}})}});
    open(addAllServers());
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    // The disclaimer is shown until this flag is set, so the flag is removed first to make the
    // outcome independent of earlier tests.
    UserDefaults::standard()->removeObject("hasShowMediaServerDownloadDisclaimer");
    // Searches the window's direct subviews, where the disclaimer is placed, and gives null when
    // there is none.
    auto disclaimer = [&]() -> std::shared_ptr<DownloadDisclaimerAlert> {
        for (const auto& v : host->window()->subviews())
            if (auto d = std::dynamic_pointer_cast<DownloadDisclaimerAlert>(v)) return d;
        return nullptr;
    };
    choose(menuOf("Emby Den", "e5"), "Menu.Download");
    ASSERT_TRUE(disclaimer());
    host->advance(0.3);
    ASSERT_TRUE(host->tap(*disclaimer()->confirmBtn));
    std::shared_ptr<UIAlertController> sheet;
    // The assignment inside the condition keeps the sheet that ended the wait. The cast also
    // passes over any presented screen that is not an alert.
    ASSERT_TRUE(waitFor([&] { return (sheet = std::dynamic_pointer_cast<UIAlertController>(search->presentedViewController())) != nullptr; }));
    EXPECT_EQ(sheet->alertTitle, localized("DownloadManager.UI.alert.VersionSelect"));
    ASSERT_EQ(sheet->actions().size(), 3u) << "two versions and Cancel";
    EXPECT_EQ(fake.requests("Users/{userId}").size(), 1u) << "the right was checked";
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowMediaServerDownloadDisclaimer", false));
    // The actions follow the order of the media sources: 0 is 1080p, 1 is 4K and 2 is Cancel.
    auto fourK = sheet->buttonForAction(*sheet->actions()[1]);
    ASSERT_TRUE(fourK && host->tap(*fourK));
    ASSERT_TRUE(waitFor([&] { return ScreenDownloads::sourcePaths().size() == 1; }));
    // The source "/media/Arrow%20Two.4K.mkv" must arrive decoded, with a space in place of %20.
    EXPECT_EQ(ScreenDownloads::sourcePaths(), std::vector<std::string>{"/media/Arrow Two.4K.mkv"});
}

// The same screen, now pushed by a home screen instead of opened on its own: it searches all saved
// servers, hides the navigation bar, and returns to the home by a pop. The held probe in between
// shows that the search blocks a background queue and not the main one.
TEST_F(CombinedSearch, PushedFromAHomeItWaitsOffTheMainQueueAndItsExitPops) {
    auto servers = addAllServers();
    showHome(servers.front());
    home->searchMediaAction();
    host->drain();
    search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(nav->topViewController());
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->inMediaServer);
    EXPECT_EQ(search->mediaServers.size(), servers.size());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // The Plex server's address probe is held: the main queue keeps turning meanwhile.
    plex.setProbe(401, {}, true);
    searchFor("arr");
    auto turned = std::make_shared<bool>(false);
    // The flag is shared with the block, which could still run after a failed wait has ended the
    // test and destroyed its locals.
    DispatchQueue::main()->async([turned] { *turned = true; });
    ASSERT_TRUE(waitFor([&] { return *turned && row("Emby Den") != nullptr; }));
    // Emby's row is there, but the run can't be finished while Plex's probe is held.
    EXPECT_FALSE(search->searchWorkItem->wait(0));
    EXPECT_TRUE(spinning());
    // Lets the probe be answered, after which the run can end and the spinner stop.
    plex.release();
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    ASSERT_TRUE(search->exitButton);
    ASSERT_TRUE(host->tap(*search->exitButton));
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() == home; }));
}

// An empty server list still makes a run: ended() needs a work item, and the empty state shows
// that the run counted as a search without matches.
TEST_F(CombinedSearch, WithoutServersARunEndsAtOnceWithTheEmptyState) {
    open({});
    searchFor("arr");
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_TRUE(search->results.empty());
    search->searchCollectionView->layoutIfNeeded();
    EXPECT_TRUE(search->searchCollectionView->isShowingEmptyState());
    // Cancel keeps the text and the list; the keyboard goes.
    search->topSearchBar->becomeFirstResponder();
    // The cancel button is there while the field is being edited, which is why the bar is made
    // first responder before this check.
    ASSERT_TRUE(search->topSearchBar->showsCancelButton());
    search->topSearchBar->cancelButton()->sendActions(UIControlEvents::touchUpInside);
    EXPECT_FALSE(search->topSearchBar->isEditing());
    EXPECT_EQ(search->topSearchBar->text(), std::optional<std::string>("arr"));
}

} // namespace
