// A Plex server's home against the loopback Plex fakes: the client is made through the account's
// resources and an address probe, then sections, continue watching, each section's recently
// added hub and the playlists make the rows, which the cache keeps without the server token.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "tests/support/PlexFakes.h"

namespace {

using K = MediaServerDisplayType;
using Fake = PlexMediaServerFake;

// Opens a Plex home on two loopback fakes: the account, which names the server's address and
// token, and the media server, which gives the content. SetUp puts all the answers in place before
// showHome() starts the loads, and a test replaces only those it is about. Each test adds its
// server under the id "srv", which must match the clientIdentifier in the account's answer. It
// then waits for the expected number of rows and compares them, the requests or the cache.
class PlexHome : public MediaServerHomeTest {
protected:
    PlexAccountFake account;
    Fake server{"127.0.0.2"};

    void SetUp() override {
        MediaServerHomeTest::SetUp();
        UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
        // The probe answers 401 and the rows still load, so a refusal is enough to count the
        // address as reachable.
        server.setProbe(401);
        json connections = json::array({{{"uri", server.origin()}, {"local", false}}});
        // "server-token" is the text that the tests look for, absent in the cache and present in
        // the picture links.
        account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Den"},
                                                 {"accessToken", "server-token"}, {"connections", connections}}}));
        auto section = [](const char* key, const char* title, const char* scanner, const char* type) {
            return json{{"key", key}, {"title", title}, {"scanner", scanner}, {"type", type},
                        {"uuid", std::string("uuid-") + key}};
        };
        server.setAnswer("/library/sections",
                         Fake::container(json::array({section("1", "Films", "Plex Movie", "movie"),
                                                      section("2", "Shows", "Plex TV Series", "show")}),
                                         "Directory"));
        server.setAnswer("/hubs/continueWatching",
                         Fake::container(json::array({{{"type", "mixed"},
                                                       {"Metadata", json::array({Fake::item("11", "Pilot", "episode")})}}}),
                                         "Hub"));
        // One answer serves every section, so both recently added rows hold the same film. The hub
        // carries no title of its own.
        server.setAnswer("/hubs/promoted",
                         Fake::container(json::array({{{"Metadata", json::array({Fake::item("21", "Arrival", "movie")})}}}),
                                         "Hub"));
        server.setAnswer("/playlists",
                         Fake::container(json::array({Fake::item("31", "Evening", "playlist",
                                                                 {{"playlistType", "video"}, {"smart", false}})})));
    }
    void TearDown() override {
        // The base fixture goes first, while the keys still point at the fakes.
        MediaServerHomeTest::TearDown();
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::probeTimeoutKey})
            UserDefaults::standard()->removeObject(key);
    }
};

TEST_F(PlexHome, SectionsResumeRecentlyAddedAndPlaylistsMakeTheRows) {
    auto plex = addPlex("Den", "srv");
    showHome(plex);
    ASSERT_TRUE(settledWith(5));
    EXPECT_EQ(rowKinds(), (std::vector<K>{K::MyMedia, K::ResumePlayback, K::LatestMedia, K::LatestMedia, K::Playlists}));
    auto rows = home->mediaServerItemSectionList->allElements();
    ASSERT_EQ(rows[0].items.size(), 3u) << "two sections and the Playlists entry";
    EXPECT_EQ(rows[0].items.back().type, MediaServerItemType::PlexPlaylists);
    // The section's title is the source of the name, since the faked hub has none.
    EXPECT_EQ(rows[2].title, "Recently Added in Films");
    EXPECT_EQ(rows[2].sequence, 3);
    EXPECT_EQ(rows[3].sequence, 4);
    ASSERT_TRUE(rows[2].viewItem);
    EXPECT_EQ(rows[2].viewItem->type, MediaServerItemType::PlexSection);
    // My media and continue watching come before the sections, so two sections take 3 and 4 and
    // the playlists take 2 + 3 = 5.
    EXPECT_EQ(rows[4].sequence, 5) << "number of sections + 3";
    EXPECT_EQ(rows[4].items.front().name, "Evening");
    // One request for each section.
    EXPECT_EQ(server.requests("promoted").size(), 2u);

    auto text = mediaServerHomeCache()->data(plex.id.uuidString());
    ASSERT_TRUE(text);
    // The raw cache text is searched, so the token would be found in any field or link.
    EXPECT_EQ(text->toString().find("server-token"), std::string::npos) << "no token under Caches";
    EXPECT_EQ(cached(plex.id).size(), 5u);
}

TEST_F(PlexHome, WithoutSectionsMyMediaHoldsOnlyPlaylistsAndThePlaylistsRowIsThird) {
    server.setAnswer("/library/sections", Fake::container(json::array(), "Directory"));
    showHome(addPlex("Den", "srv"));
    ASSERT_TRUE(settledWith(3));
    EXPECT_EQ(rowKinds(), (std::vector<K>{K::MyMedia, K::ResumePlayback, K::Playlists}));
    auto rows = home->mediaServerItemSectionList->allElements();
    ASSERT_EQ(rows[0].items.size(), 1u);
    EXPECT_EQ(rows[0].items[0].type, MediaServerItemType::PlexPlaylists);
    // With no sections the same sum gives 0 + 3 = 3, and no hub is asked for.
    EXPECT_EQ(rows[2].sequence, 3);
    EXPECT_TRUE(server.requests("promoted").empty());
}

TEST_F(PlexHome, CachedRowsShowOnceTheClientIsMadeWithItsTokenBackInTheirLinks) {
    // The film gets a backdrop here, because the test needs a picture link in which to look for
    // the token.
    server.setAnswer(
        "/hubs/promoted",
        Fake::container(
            json::array({{{"Metadata", json::array({Fake::item("21", "Arrival", "movie",
                                                               {{"art", "/library/metadata/21/art/1"}})})}}}),
            "Hub"));
    auto plex = addPlex("Den", "srv");
    showHome(plex);
    ASSERT_TRUE(settledWith(5));
    // Taken before the restart, so that the second run's request can be told from those of the
    // first.
    const size_t sectionsAsked = server.requests("sections").size();
    // Screen, navigation and host are all dropped, so only the store and the cache carry over to
    // the second showHome().
    home.reset();
    nav.reset();
    host.reset();

    // The next start: the server holds its sections, yet once the address probe has chosen it
    // the rows of the last run show, their picture links carrying the client's token again (a
    // backdrop, which the row's cell does not load).
    Fake::Answer held{200, Fake::container(json::array(), "Directory").dump()};
    // The answer is held back until release(), so the five rows seen meanwhile can only come from
    // the cache.
    held.hold = true;
    server.setAnswer("/library/sections", held);
    showHome(plex);
    ASSERT_TRUE(waitFor([&] { return home->homeCollectionView->numberOfSections() == 5; }));
    EXPECT_FALSE(loadsIdle()) << "shown before the server answered";
    auto rows = home->mediaServerItemSectionList->allElements();
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_FALSE(rows[2].items.empty());
    ASSERT_EQ(rows[2].items[0].backdropImages.size(), 1u);
    // The cache is written without the token, so finding it here means that it was put back when
    // the rows were read.
    EXPECT_NE(rows[2].items[0].backdropImages[0].find("X-Plex-Token=server-token"), std::string::npos)
        << rows[2].items[0].backdropImages[0];

    const size_t before = sectionsAsked;
    // The held request must have reached the server before the release, so that it is the one let
    // go. The loads then finish before the fakes are taken down.
    ASSERT_TRUE(waitFor([&] { return server.requests("sections").size() > before; }));
    server.release();
    ASSERT_TRUE(waitFor([&] { return loadsIdle(); }));
}

} // namespace
