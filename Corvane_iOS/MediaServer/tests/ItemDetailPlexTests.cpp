// The detail page on the loopback Plex fakes: a season asks for its on-deck episode with its own
// key and the rest with the show's; a collection lists its movies, the header follows the chosen
// movie, and that movie's full record replaces it in the list by its key.
#include "Corvane_iOS/MediaServer/tests/ItemDetailTestSupport.h"

#include "tests/support/PlexFakes.h"

#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace {

using T = MediaServerItemType;
using D = MediaDetailType;
using Fake = PlexMediaServerFake;

// Two fakes stand behind these tests: the account, which tells the client where a server can be
// reached, and the server itself. Both are members, so they outlive TearDown, where the page
// finishes its last loads against them.
class ItemDetailPlex : public ItemDetailTest {
protected:
    PlexAccountFake account;
    Fake server{"127.0.0.2"};

    // The account origin and the probe timeout must be stored before the client is made, because
    // making it already asks the account and probes the server.
    void SetUp() override {
        ItemDetailTest::SetUp();
        UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
        // The probe is answered with 401, and the client must come out all the same: the ASSERT at
        // the end of SetUp fails if that answer counts as an unreachable server.
        server.setProbe(401);
        // The resource's clientIdentifier "srv" is the id passed to addPlex below, which is how
        // the stored server and this one address belong together.
        json connections = json::array({{{"uri", server.origin()}, {"local", false}}});
        account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Den"},
                                                 {"accessToken", "server-token"}, {"connections", connections}}}));
        // The client is made off the main queue: it probes the server's addresses first.
        auto stored = addPlex("Den", "srv");
        // The join comes at once, so plex is fully written before this thread reads it. The cast
        // gives null for another kind of client, and a failed ASSERT in SetUp skips the test body.
        std::thread([&] { plex = std::dynamic_pointer_cast<PlexServerFileProvider>(stored.makeFileProvider()); }).join();
        ASSERT_TRUE(plex);
    }
    void TearDown() override {
        // The base goes first: it waits for the page's loads and lets the page go while the
        // account keys are still set.
        ItemDetailTest::TearDown();
        // Without this the next test would start with the address of an account fake that is gone.
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::probeTimeoutKey})
            UserDefaults::standard()->removeObject(key);
    }
    // Wraps one item as a container whose Metadata is a list of one, the form in which the
    // metadata route answers for a single key.
    static json one(json item) { return Fake::container(json::array({std::move(item)})); }
    // The server's calls of the page, as "route key" texts in order; artwork and the probe left out.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) {
            // rfind with position 0 is a starts-with test. "/library/metadata/110" and
            // "/library/collections/500/children" pass, while a path with the prefix further in
            // does not.
            if (r.path.rfind("/library/metadata/", 0) != 0 && r.path.rfind("/library/collections/", 0) != 0) continue;
            out.push_back(r.path);
        }
        return out;
    }
    // Show 100 has seasons 110 and 120 with one episode each, 111 and 121. Season 110 names 121 as
    // its on-deck episode, so a page opened on 110 has to end on 120, and a test can tell the
    // opened season from the chosen one.
    void addShow() {
        server.setMetadata("100", one(Fake::item("100", "Dark", "show",
                                                 {{"year", 2017}, {"childCount", 2}, {"librarySectionID", 2},
                                                  {"Genre", json::array({{{"tag", "Drama"}}})},
                                                  {"Role", json::array({{{"tag", "Ann"}, {"id", 1}}})}})));
        // The first season's own on-deck entry is the second season's first episode.
        json season1 = Fake::item("110", "Season 1", "season", {{"parentRatingKey", "100"}});
        // OnDeck holds a single object under Metadata, not a list.
        season1["OnDeck"] = {{"Metadata", Fake::item("121", "Ghosts", "episode",
                                                 {{"parentRatingKey", "120"}, {"grandparentRatingKey", "100"}})}};
        // one() takes a copy, so the on-deck entry has to be in season1 before this line.
        server.setMetadata("110", one(season1));
        // The order here is the order of the page's seasons: index 0 is 110 and index 1 is 120,
        // which selectSeason(0) in the test relies on.
        server.setAnswer("/library/metadata/100/children",
                         Fake::container(json::array({Fake::item("110", "Season 1", "season", {{"parentRatingKey", "100"}}),
                                                      Fake::item("120", "Season 2", "season", {{"parentRatingKey", "100"}})})));
        server.setAnswer("/library/metadata/120/children",
                         Fake::container(json::array({Fake::item("121", "Ghosts", "episode",
                                                                 {{"parentRatingKey", "120"}, {"grandparentRatingKey", "100"}, {"index", 1}})})));
        server.setAnswer("/library/metadata/110/children",
                         Fake::container(json::array({Fake::item("111", "Secrets", "episode",
                                                                 {{"parentRatingKey", "110"}, {"grandparentRatingKey", "100"}, {"index", 1}})})));
        // The children lists carry short entries; these records are what the page asks for once an
        // episode is chosen, to get its versions.
        server.setMetadata("121", Fake::metadataAnswer("121", "Ghosts", "episode"));
        server.setMetadata("111", Fake::metadataAnswer("111", "Secrets", "episode"));
    }
};

TEST_F(ItemDetailPlex, ASeasonAsksForItsOwnOnDeckAndTheShowForTheRest) {
    addShow();
    openAndSettle(item("110", T::Season, "100"), MediaServerType::Plex);
    // The lists must match in order and length, so a repeated call fails too. Season 110's own
    // children are not asked for here, because the on-deck episode has already moved the page to
    // 120.
    EXPECT_EQ(calls(), (std::vector<std::string>{"/library/metadata/110", "/library/metadata/100",
                                                 "/library/metadata/100/children", "/library/metadata/120/children",
                                                 "/library/metadata/121"}))
        << "on-deck, show, seasons, the on-deck season's episodes, then the episode's versions";
    // The page was opened on 110; 120 is the parentRatingKey of the on-deck episode 121.
    EXPECT_EQ(page->currentSeasonId, "120");
    EXPECT_EQ(page->currentEpisodeId, "121");
    EXPECT_FALSE(page->isAdministrator) << "no user record on Plex";
    EXPECT_EQ(sectionKinds().front(), D::tvEpisodes);
    ASSERT_EQ(page->mediaServerMediaSourceList.size(), 1u);
    EXPECT_TRUE(shown(page->addToPlaylistBtn));
    EXPECT_FALSE(shown(page->addFavBtn));

    // The season change on Plex lists the season's children.
    page->selectSeason(0);
    // Index 0 is season 110. Its children replace the episode list, so 121 must be gone and 111 is
    // all that remains.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(page->currentSeasonId, "110");
    EXPECT_EQ(episodeIds(), (std::vector<std::string>{"111"}));
}

TEST_F(ItemDetailPlex, ACollectionListsItsMoviesAndTheHeaderFollowsTheChosenOne) {
    // The header takes its years from this record and not from the movies: the list below starts
    // at 2016, yet the label must read "2010 - 2021  2 Movies". The numbers come as strings here.
    server.setMetadata("500", one(Fake::item("500", "Villeneuve", "collection",
                                             {{"minYear", "2010"}, {"maxYear", "2021"}, {"childCount", "2"}})));
    // These short entries have no summary, so an overview found on Dune later can only have come
    // from its full record.
    server.setAnswer("/library/collections/500/children",
                     Fake::container(json::array({Fake::item("501", "Arrival", "movie", {{"year", 2016}}),
                                                  Fake::item("502", "Dune", "movie", {{"year", 2021}})})));
    // The full record is the stock answer with its one Metadata entry changed in place. The
    // director is added because the cast section is expected to show him as its single person.
    json dune = Fake::metadataAnswer("502", "Dune", "movie");
    dune["MediaContainer"]["Metadata"][0]["summary"] = "Paul travels to Arrakis.";
    dune["MediaContainer"]["Metadata"][0]["year"] = 2021;
    dune["MediaContainer"]["Metadata"][0]["Director"] = json::array({{{"tag", "Denis"}, {"id", 7}}});
    server.setMetadata("502", dune);
    openAndSettle(item("500", T::PlexMovieCollection), MediaServerType::Plex);
    // Opening a collection fetches the collection and its children, but no movie's own record
    // until one is chosen.
    EXPECT_EQ(calls(), (std::vector<std::string>{"/library/metadata/500", "/library/collections/500/children"}));
    EXPECT_EQ(text(page->nameLabel), "Villeneuve");
    EXPECT_EQ(text(page->metaInfoLabel), "2010 - 2021  2 Movies");
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::collectionItems}));
    EXPECT_FALSE(page->addFlagBtn.lock()->isEnabled()) << "no movie chosen";
    auto collection = page->contentCollectionView.lock();
    // With no movie chosen the layout has no footer. After the choice it is looked for under the
    // last section, which is index 1 once collectionItems and casts are both there.
    EXPECT_FALSE(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter, 0));

    // IndexPath takes the item first and then the section, so this is the second movie, Dune.
    page->didSelectItemAt(*collection, IndexPath(1, 0));
    ASSERT_TRUE(waitIdle());
    // The footer's frame is a result of layout, so a layout pass has to run before it is looked up
    // below.
    settleLayout();
    EXPECT_EQ(page->currentMovieId, "502");
    EXPECT_EQ(text(page->nameLabel), "Dune");
    EXPECT_TRUE(page->addFlagBtn.lock()->isEnabled());
    // An ASSERT, since the next lines index into the list.
    ASSERT_EQ(page->moviesList.size(), 2u);
    EXPECT_EQ(page->moviesList[1].id, "502");
    EXPECT_EQ(page->moviesList[1].overview, "Paul travels to Arrakis.") << "replaced in the list by its key";
    EXPECT_EQ(page->moviesList[0].name, "Arrival");
    EXPECT_EQ(page->mediaServerMediaSourceList.size(), 1u);
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::collectionItems, D::casts})) << "the chosen movie's cast";
    auto cast = sectionItems<MediaServerPeople>(D::casts);
    ASSERT_EQ(cast.size(), 1u);
    EXPECT_EQ(cast.front().name, "Denis");
    EXPECT_TRUE(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter,
                                                         collection->numberOfSections() - 1));
    // The next redraw draws the header from the full record.
    page->reloadUI(false);
    // reloadUI leaves its drawing to the queue; waitIdle drains it before the labels are read.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(text(page->overviewLabel), "Paul travels to Arrakis.");
    EXPECT_EQ(text(page->metaInfoLabel), "2021") << "the chosen version has no duration of its own";
}

TEST_F(ItemDetailPlex, ALateMovieAnswerDoesNotReplaceAnotherMovie) {
    server.setMetadata("500", one(Fake::item("500", "Villeneuve", "collection")));
    server.setAnswer("/library/collections/500/children",
                     Fake::container(json::array({Fake::item("501", "Arrival", "movie"), Fake::item("502", "Dune", "movie")})));
    // Arrival's full record waits for the test's word; every other key answers at once.
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    // This handler answers the whole metadata route, so it has to serve the collection's key 500
    // as well as the movies. It holds its own copy of the shared future, as it runs for several
    // requests.
    server.handle("metadata", [open](const PlexFakeRequest& request) {
        // The key is what follows the last slash: "/library/metadata/501" gives "501".
        const auto key = request.path.substr(request.path.rfind('/') + 1);
        if (key == "501") open.wait();
        // The "(full)" names differ from those in the children list, which lets the test see
        // whether an entry has been replaced by its full record.
        auto body = key == "500" ? one(Fake::item("500", "Villeneuve", "collection"))
                                 : Fake::metadataAnswer(key, key == "501" ? "Arrival (full)" : "Dune (full)", "movie");
        return Fake::Answer{200, body.dump()};
    });
    openAndSettle(item("500", T::PlexMovieCollection), MediaServerType::Plex);
    auto collection = page->contentCollectionView.lock();
    page->didSelectItemAt(*collection, IndexPath(0, 0));
    // Two requests are the collection's on opening and Arrival's after the choice. Dune may be
    // chosen only once Arrival's is under way, or there would be no late answer to test.
    ASSERT_TRUE(waitFor([&] { return server.requests("metadata").size() == 2; }));
    page->didSelectItemAt(*collection, IndexPath(1, 0));
    // Arrival's load is still held at the gate, so waiting for a load count of zero could not end
    // here; the list itself shows when Dune's record has arrived.
    ASSERT_TRUE(waitFor([&] {
        hostOrPhone().drain();
        return page->moviesList.size() == 2 && page->moviesList[1].name == "Dune (full)";
    }));
    // Only now can Arrival's answer arrive, after the page has moved on to Dune.
    gate.set_value();
    ASSERT_TRUE(waitIdle()) << "Arrival's answer has come and been handled";
    EXPECT_EQ(page->currentMovieId, "502");
    EXPECT_EQ(page->moviesList[0].name, "Arrival") << "the late answer changed nothing";
    EXPECT_EQ(page->moviesList[1].name, "Dune (full)");
    EXPECT_EQ(page->mediaServerMediaSourceList.front().id, "900");
}

TEST_F(ItemDetailPlex, ScreenshotsOfACollectionInLightAndDark) {
    server.setMetadata("500", one(Fake::item("500", "Villeneuve", "collection",
                                             {{"minYear", "2010"}, {"maxYear", "2021"}, {"childCount", "2"},
                                              {"summary", "Films by Denis Villeneuve."}})));
    server.setAnswer("/library/collections/500/children",
                     Fake::container(json::array({Fake::item("501", "Arrival", "movie", {{"year", 2016}}),
                                                  Fake::item("502", "Dune", "movie", {{"year", 2021}})})));
    for (auto style : {UIUserInterfaceStyle::light, UIUserInterfaceStyle::dark}) {
        // The style is set before the page is opened, so each pass builds and draws a new page in
        // it.
        hostOrPhone().window()->setOverrideUserInterfaceStyle(style);
        openAndSettle(item("500", T::PlexMovieCollection), MediaServerType::Plex);
        ASSERT_EQ(sectionKinds(), (std::vector<D>{D::collectionItems}));
        const std::string mode = style == UIUserInterfaceStyle::dark ? "dark" : "light";
        // writePNG returns a value on failure, so an empty result means the picture was written.
        EXPECT_FALSE(hostOrPhone().window()->renderImage(1)->writePNG(screenshotPath("mediaserver-detail-collection-" + mode)).has_value());
        waitIdle();
    }
    // Takes the override off the window again, which would otherwise stay dark after the second
    // pass.
    hostOrPhone().window()->setOverrideUserInterfaceStyle(UIUserInterfaceStyle::unspecified);
}

// Each movie's scrobble succeeds on its own and asks for a reload; the reloads run one after
// another, so the page ends with every movie watched and the opener told once per movie.
TEST_F(ItemDetailPlex, MarkingAllMoviesEndsWithOnePageShowingThemAllWatched) {
    // Guards watched, which the scrobble handler writes and the children listing reads while the
    // page's requests are being served.
    std::mutex lock;
    std::set<std::string> watched;
    // The list is built anew for each request from the keys marked so far. A reload after the
    // first scrobble, say of 501, shows a viewCount of 1 there and 0 on the other two.
    auto children = [&] {
        std::lock_guard guard(lock);
        json list = json::array();
        for (const char* key : {"501", "502", "503"})
            list.push_back(Fake::item(key, std::string("Movie ") + key, "movie",
                                      {{"viewCount", watched.count(key) ? 1 : 0}}));
        return Fake::container(list);
    };
    server.setMetadata("500", one(Fake::item("500", "Villeneuve", "collection")));
    // children() takes the lock itself, and std::mutex is not recursive, so this handler must not
    // hold it around the call.
    server.handle("collectionChildren", [&](const PlexFakeRequest&) {
        return PlexFakeServer::Answer{200, children().dump()};
    });
    server.handle("scrobble", [&](const PlexFakeRequest& request) {
        std::lock_guard guard(lock);
        watched.insert(request.queryValue("key"));
        return PlexFakeServer::Answer{200, "", "text/plain"};
    });
    openAndSettle(item("500", T::PlexMovieCollection), MediaServerType::Plex);
    ASSERT_EQ(page->moviesList.size(), 3u);
    std::vector<MediaServerDetailStateChangedType> told;
    bool offMain = false;
    page->stateChanged = [&](MediaServerDetailStateChangedType change) {
        // Once set, offMain stays set, so one call from another thread is enough to fail the check
        // after the wait. told has no lock and depends on the same rule.
        offMain = offMain || !DispatchQueue::isMainThread();
        told.push_back(change);
    };
    page->markAllMovies(true);
    // Both conditions are needed: the third message can come while a reload is still running, and
    // the list is final only when the load count is back at zero.
    ASSERT_TRUE(waitFor([&] {
        hostOrPhone().drain();
        return told.size() == 3 && page->runningLoadCount() == 0;
    }));
    EXPECT_FALSE(offMain);
    EXPECT_EQ(told, std::vector<MediaServerDetailStateChangedType>(3, MediaServerDetailStateChangedType::watched));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(watched, (std::set<std::string>{"501", "502", "503"}));
    }
    // Three reloads of three movies would leave nine entries if each one appended to the list
    // instead of replacing it.
    ASSERT_EQ(page->moviesList.size(), 3u) << "one list, not one per reload";
    for (const auto& movie : page->moviesList) EXPECT_EQ(movie.isPlayed, true) << movie.id;

    // Already watched: nothing more is sent.
    const size_t sent = server.requests().size();
    page->markAllMovies(true);
    hostOrPhone().drain();
    // This counts requests on every route, so a needless reload would fail it just like a needless
    // scrobble.
    EXPECT_EQ(server.requests().size(), sent);
}

} // namespace
