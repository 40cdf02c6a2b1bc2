// The Plex read calls against the loopback server: paths and ordered queries, the reading rules
// of each answer, failures, and the pages of generated libraries.

#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/tests/PlexTestSupport.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/PlexFakes.h"

#include <gtest/gtest.h>

#include <set>

using nlohmann::json;
using Items = std::vector<std::pair<std::string, std::string>>;
using ItemList = std::optional<std::vector<MediaServerItem>>;
using Fake = PlexMediaServerFake;

namespace {

// A missing list and an empty one both give an empty result here, so tests that must tell them
// apart look at the optional itself.
std::vector<std::string> ids(const ItemList& items) {
    std::vector<std::string> out;
    if (items)
        for (const auto& item : *items)
            out.push_back(item.id);
    return out;
}

// Fetches one page and waits for it, checking that the callback ran exactly once. A call that
// never completes returns nothing, as a failed read does, but has by then failed the expectation
// on wait.
ItemList pageOf(PlexServerFileProvider& client, const MediaServerItem& parent,
                std::optional<MediaServerSubViewType> view, std::optional<int64_t> start = {},
                std::optional<int64_t> size = {}, std::optional<MediaServerSortItem> sort = {},
                std::optional<MediaServerSortOrder> order = {}) {
    Completions<ItemList> done;
    client.getSectionItems(parent, view, start, size, sort, order, [&](auto items) { done.add(items); });
    EXPECT_TRUE(done.wait());
    EXPECT_EQ(done.count(), 1u);
    return done.count() ? done.first() : std::nullopt;
}

// A parent item reduced to what the page requests depend on. The type matters for folders, where
// it decides whether the id is a library number or a complete key.
MediaServerItem place(const std::string& id, std::optional<MediaServerItemType> type = {}) {
    MediaServerItem item(id, "");
    item.type = type;
    return item;
}

} // namespace

TEST(PlexBrowse, SectionsKeepMovieShowAndVideoLibraries) {
    Fake server;
    // Every section claims the type "movie", so the type cannot explain which ones are kept. The
    // scanner is passed as JSON so that a case can give a number instead of a name.
    auto section = [](const char* key, json scanner, bool uuid = true) {
        json object{
            {"key", key}, {"title", std::string("Library ") + key}, {"scanner", scanner}, {"type", "movie"}};
        if (uuid) object["uuid"] = std::string("uuid-") + key;
        return object;
    };
    server.setAnswer(
        "/library/sections",
        Fake::container(
            json::array({section("1", "Plex Movie"), section("2", "Plex Photo Scanner"),
                         section("3", "Plex TV Series"), section("4", "Plex Music"),
                         section("5", "Plex Video Files Scanner"), section("6", "Plex Music Scanner"),
                         section("7", "Plex Series Scanner"), section("8", "Plex Premium Music Scanner"),
                         section("9", "Plex Movie Scanner"), section("10", "Plex Movie", false),
                         section("11", 42), "junk"}),
            "Directory"));
    Completions<std::optional<std::vector<PlexServerSection>>> done;
    plexClientFor(server)->getLibrarySections([&](auto sections) { done.add(sections); });
    ASSERT_TRUE(done.wait());
    auto sections = done.first();
    ASSERT_TRUE(sections);
    std::vector<std::string> keys;
    for (const auto& s : *sections)
        keys.push_back(s.key);
    // Scanners for photos and music are left out. Section 10 has no uuid, section 11 has a number
    // as its scanner and the last entry is no object; each is dropped without harming the sections
    // around it.
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "3", "5", "7", "9"}));
    EXPECT_EQ(done.first()->front().uuid, "uuid-1");
    EXPECT_EQ(done.first()->front().scannerType, PlexServerScanerType::Movie);
    EXPECT_EQ(done.first()->front().title, "Library 1");
    ASSERT_EQ(server.requests("sections").size(), 1u);
    EXPECT_TRUE(server.requests("sections")[0].query.empty());
    expectClientRequests(server);
}

TEST(PlexBrowse, HubsGiveTheFirstHubsItems) {
    Fake server;
    // The second hub holds item 13, which must not show up in the result: the hubs are not merged,
    // and the first one alone is read.
    server.setAnswer(
        "/hubs/continueWatching",
        Fake::container(
            json::array({{{"type", "mixed"},
                          {"Metadata",
                           json::array({Fake::item("11", "A", "episode"), Fake::item("12", "B", "movie")})}},
                         {{"type", "movie"}, {"Metadata", json::array({Fake::item("13", "C", "movie")})}}}),
            "Hub"));
    server.setAnswer(
        "/hubs/promoted",
        Fake::container(json::array({{{"Metadata", json::array({Fake::item("21", "D", "movie")})}}}), "Hub"));
    auto client = plexClientFor(server);
    Completions<ItemList> watching, promoted;
    // Both reads are started before either is waited for, so each callback must receive the answer
    // to its own request.
    client->getContinueWatching([&](auto items) { watching.add(items); });
    client->getPromotedHubs("4", [&](auto items) { promoted.add(items); });
    ASSERT_TRUE(watching.wait() && promoted.wait());
    EXPECT_EQ(ids(watching.first()), (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(ids(promoted.first()), (std::vector<std::string>{"21"}));
    // The two hub reads differ in more than their path: this one asks for 12 items and the
    // promoted one for 20, each with its own set of flags in a fixed order.
    EXPECT_EQ(server.requests("continueWatching")[0].query, (Items{{"count", "12"},
                                                                   {"includeLibraryPlaylists", "1"},
                                                                   {"includeStations", "1"},
                                                                   {"includeRecentChannels", "1"},
                                                                   {"includeMeta", "1"},
                                                                   {"includeExternalMetadata", "1"},
                                                                   {"excludeFields", "summary"}}));
    EXPECT_EQ(server.requests("promoted")[0].query, (Items{{"contentDirectoryID", "4"},
                                                           {"count", "20"},
                                                           {"includeMeta", "1"},
                                                           {"excludeContinueWatching", "1"},
                                                           {"excludeFields", "summary"}}));
    expectClientRequests(server);

    // No hub, or a first hub without items, is no answer.
    for (json hubs : {json::array(), json::array({{{"type", "movie"}}, {{"Metadata", json::array()}}})}) {
        // The first round has no hubs. In the second the first hub has no Metadata at all, and the
        // empty list of the hub after it is not used in its place.
        server.setAnswer("/hubs/continueWatching", Fake::container(hubs, "Hub"));
        Completions<ItemList> again;
        client->getContinueWatching([&](auto items) { again.add(items); });
        ASSERT_TRUE(again.wait());
        // The result is a missing list and not an empty one, although the server answered
        // normally.
        EXPECT_FALSE(again.first()) << hubs.dump();
    }
}

TEST(PlexBrowse, PagesSendTheirPathsAndOrderedQueries) {
    using V = MediaServerSubViewType;
    using S = MediaServerSortItem;
    using O = MediaServerSortOrder;
    // These flags appear in the section, collection and playlist-list requests in this order.
    // Folder requests send the first two of them, and playlist entries send none.
    const Items includes{{"includeCollections", "1"},
                         {"includeExternalMedia", "1"},
                         {"includeAdvanced", "1"},
                         {"includeMeta", "1"}};
    // The first list is taken by value, so joining extends a copy and leaves the shared includes
    // unchanged for the next case.
    auto join = [](Items a, const Items& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each case pairs the arguments of one page call with the exact path and query the server must
    // see.
    struct Case {
        const char* name;
        // The id plays different parts: a library number for sections and collections, a playlist
        // number for entries, and a complete key with its own query for a folder. The list of
        // playlists does not use it at all.
        MediaServerItem parent;
        // For library pages the view becomes a type number: movies 1, series 2, seasons 3,
        // episodes 4. Playlists, collections and folders are told apart by their path instead.
        V view;
        // The window is sent when both values are known. Start 50 with size 50 gives both
        // container parameters, while a size of 50 without a start gives neither.
        std::optional<int64_t> start, size;
        // Without a sort item the request falls back to titleSort.
        std::optional<S> sort;
        // Ascending adds nothing to the key. Descending needs a sort item to act on: with none
        // given, the request still carries plain titleSort.
        std::optional<O> order;
        // The path is held without its query. The folder key
        // "/library/sections/2/folder?parent=77" is split at the question mark, and parent=77
        // moves to the front of the query.
        std::string path;
        // Compared in order, so a parameter in the wrong place fails as well as a missing one. A
        // folder key that brings no query of its own is sent bare, without flags, window or sort.
        Items query;
    } cases[] = {
        {"movies, first page",
         place("2"),
         V::PlexMovies,
         0,
         50,
         {},
         {},
         "/library/sections/2/all",
         join(join({{"type", "1"}}, includes),
              {{"X-Plex-Container-Start", "0"}, {"X-Plex-Container-Size", "50"}, {"sort", "titleSort"}})},
        {"seasons downwards", place("2"), V::PlexSeasons, 50, 50, S::PlexSeasonNumber, O::Descending,
         "/library/sections/2/all",
         join(join({{"type", "3"}}, includes), {{"X-Plex-Container-Start", "50"},
                                                {"X-Plex-Container-Size", "50"},
                                                {"sort", "season.index:desc,season.titleSort"}})},
        {"order without item",
         place("2"),
         V::PlexSeries,
         {},
         {},
         {},
         O::Descending,
         "/library/sections/2/all",
         join(join({{"type", "2"}}, includes), {{"sort", "titleSort"}})},
        {"size without start",
         place("2"),
         V::PlexEpisodes,
         {},
         50,
         S::PlexDateCreated,
         O::Descending,
         "/library/sections/2/all",
         join(join({{"type", "4"}}, includes), {{"sort", "addedAt:desc"}})},
        {"playlist entries",
         place("4419"),
         V::Playlist,
         0,
         50,
         S::PlexSortName,
         O::Ascending,
         "/playlists/4419/items",
         {{"X-Plex-Container-Start", "0"}, {"X-Plex-Container-Size", "50"}, {"sort", "titleSort"}}},
        {"playlist list", place("any"), V::PlexPlaylists, 0, 50, S::PlexMediaCount, O::Descending,
         "/playlists",
         join(join({{"playlistType", "video"}}, includes), {{"X-Plex-Container-Start", "0"},
                                                            {"X-Plex-Container-Size", "50"},
                                                            {"sort", "mediaCount:desc"}})},
        {"collections",
         place("2"),
         V::Collections,
         0,
         50,
         {},
         {},
         "/library/sections/2/collections",
         join(includes,
              {{"X-Plex-Container-Start", "0"}, {"X-Plex-Container-Size", "50"}, {"sort", "titleSort"}})},
        {"folder by its key",
         place("/library/sections/2/folder?parent=77", MediaServerItemType::PlexFolder),
         V::PlexFolders,
         0,
         50,
         {},
         {},
         "/library/sections/2/folder",
         {{"parent", "77"},
          {"includeCollections", "1"},
          {"includeExternalMedia", "1"},
          {"X-Plex-Container-Start", "0"},
          {"X-Plex-Container-Size", "50"},
          {"sort", "titleSort"}}},
        {"folder key without a query",
         place("/library/sections/2/folder", MediaServerItemType::PlexFolder),
         V::PlexFolders,
         0,
         50,
         {},
         {},
         "/library/sections/2/folder",
         {}},
        {"section's root folder",
         place("2", MediaServerItemType::PlexSection),
         V::PlexFolders,
         0,
         50,
         {},
         {},
         "/library/sections/2/folder",
         {{"includeCollections", "1"},
          {"includeExternalMedia", "1"},
          {"X-Plex-Container-Start", "0"},
          {"X-Plex-Container-Size", "50"},
          {"sort", "titleSort"}}},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps its log to one request, so the first entry is the one
        // to compare.
        Fake server;
        // The page itself is ignored, because these cases set no answers and are about the request
        // alone.
        pageOf(*plexClientFor(server), c.parent, c.view, c.start, c.size, c.sort, c.order);
        auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].path, c.path) << c.name;
        EXPECT_EQ(seen[0].query, c.query) << c.name;
        expectClientRequests(server);
    }
}

TEST(PlexBrowse, EverySortItemReachesTheServerInBothOrders) {
    using V = MediaServerSubViewType;
    // Compound keys turn only their first part.
    const std::map<std::string, std::string> downwards{
        {"season.index,season.titleSort", "season.index:desc,season.titleSort"},
        {"show.titleSort,index", "show.titleSort:desc,index"},
        {"show.titleSort,season.index:nullsLast,episode.index:nullsLast,episode.originallyAvailableAt:"
         "nullsLast,"
         "episode.titleSort,episode.id",
         "show.titleSort:desc,season.index:nullsLast,episode.index:nullsLast,episode.originallyAvailableAt:"
         "nullsLast,"
         "episode.titleSort,episode.id"}};
    Fake server;
    auto client = plexClientFor(server);
    // One server serves all combinations and keeps its whole log, so the count grows by one with
    // each page and the last entry belongs to the current one.
    size_t sent = 0;
    for (V view : {V::PlexPlaylists, V::PlexMovies, V::PlexSeries, V::PlexSeasons, V::PlexEpisodes})
        for (auto sort : sortItems(view))
            for (auto order : {MediaServerSortOrder::Ascending, MediaServerSortOrder::Descending}) {
                pageOf(*client, place("2"), view, 0, 50, sort, order);
                auto seen = server.requests();
                ASSERT_EQ(seen.size(), ++sent);
                std::string key = rawValue(sort);
                // Ascending sends the key as it is. Descending appends ":desc" to a simple key, so
                // addedAt becomes addedAt:desc, and takes compound keys from the table above.
                std::string expected = order == MediaServerSortOrder::Ascending ? key
                                       : downwards.count(key)                   ? downwards.at(key)
                                                                                : key + ":desc";
                // The sort is the last parameter of the query, which is why looking at the final
                // pair is enough.
                EXPECT_EQ(seen.back().query.back(), (std::pair<std::string, std::string>{"sort", expected}))
                    << rawValue(view) << " " << key;
            }
    // Guards against loops that check nothing, as they would if sortItems returned empty lists.
    // Each sort item is sent twice, so more than 40 requests means more than 20 items over the
    // five views.
    EXPECT_GT(sent, 40u);
}

TEST(PlexBrowse, CallsWithoutAPlexFormSendNothing) {
    Fake server;
    auto client = plexClientFor(server);
    // Three people who cannot be asked for: a writer, for whom there is no request, a person
    // without a type, and an actor whose id is empty.
    MediaServerPeople writer{"12", "Ann"}, nobody{"13", "Bob"}, actor{"", "Cy"};
    writer.type = MediaServerPeopleType::Writer;
    actor.type = MediaServerPeopleType::Actor;
    int calls = 0, results = 0;
    auto count = [&](const ItemList& items) {
        ++calls;
        // has_value adds 0 or 1, so results stays at zero as long as every completion comes
        // without a list.
        results += items.has_value();
    };
    // Two views that have no Plex request, followed by a call with no view. With the three people
    // and the empty id below, this makes the seven expected calls.
    client->getSectionItems(place("2"), MediaServerSubViewType::Videos, 0, 50, {}, {}, count);
    client->getSectionItems(place("2"), MediaServerSubViewType::Favorite, 0, 50, {}, {}, count);
    client->getSectionItems(place("2"), std::nullopt, 0, 50, {}, {}, count);
    client->getPersonItems(3, writer, count);
    client->getPersonItems(3, nobody, count);
    client->getPersonItems(3, actor, count);
    client->getChildren("", count);
    // Completed before the calls returned, on this thread.
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST(PlexBrowse, RestoredProviderWithoutTokenRefusesReads) {
    Fake server;
    // The token does not survive encoding. The restored provider still knows its server but must
    // refuse each read until it has a token again.
    auto restored = PlexServerFileProvider::decode(plexClientFor(server)->encode());
    ASSERT_TRUE(restored);
    int calls = 0, results = 0;
    // The reads complete with three different result types, so each type has its own callback, and
    // all of them add to the same two counters.
    auto list = [&](const ItemList& items) {
        ++calls;
        results += items.has_value();
    };
    auto one = [&](const std::optional<MediaServerItem>& item) {
        ++calls;
        results += item.has_value();
    };
    restored->getLibrarySections([&](auto sections) {
        ++calls;
        results += sections.has_value();
    });
    restored->getContinueWatching(list);
    restored->getPromotedHubs("1", list);
    restored->getSectionItems(place("2"), MediaServerSubViewType::PlexMovies, 0, 50, {}, {}, list);
    restored->getItemMetadata("5", one);
    restored->getOnDeckItem("5", one);
    // The actor has both an id and a type, so the refusal below can come from the missing token
    // alone.
    MediaServerPeople actor{"7", "Amy"};
    actor.type = MediaServerPeopleType::Actor;
    restored->getPersonItems(1, actor, list);
    restored->getChildren("5", list);
    restored->getCollectionChildren("5", list);
    restored->search("arrival", list);
    restored->getPlaylists(list);
    // Eleven reads were made and nothing was waited for, so each one completed before its call
    // returned.
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST(PlexBrowse, PagesFollowTheContainerWindow) {
    // Sizes just below, at and just above one page of 50. They give pages of 49, then of 50 and 0,
    // then of 50 and 1.
    for (int total : {49, 50, 51}) {
        Fake server;
        server.setLibrary("2", total);
        auto client = plexClientFor(server);
        std::vector<std::string> all;
        std::vector<size_t> pages;
        for (int64_t start = 0;; start += 50) {
            auto page = pageOf(*client, place("2"), MediaServerSubViewType::PlexMovies, start, 50);
            // For a library of 50 the second page is empty. It must still be a list, since a
            // missing one would mean that the read failed.
            ASSERT_TRUE(page) << total;
            pages.push_back(page->size());
            for (auto& id : ids(page))
                all.push_back(id);
            // A page that is not full is the last. This is also what ends the loop, which has no
            // other limit.
            if (page->size() < 50) break;
        }
        EXPECT_EQ(all.size(), static_cast<size_t>(total));
        // A set drops repeated ids, so equal sizes prove that no item appears on two pages. With
        // the total checked above, none is missing either.
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << total;
        EXPECT_EQ(all.front(), "20001");
        // The last page holds the remainder: 49 % 50 is 49, 50 % 50 is 0 and 51 % 50 is 1.
        EXPECT_EQ(pages.back(), static_cast<size_t>(total % 50)) << total;
    }
}

TEST(PlexBrowse, OnDeckReadsTheShowsNextItem) {
    Fake server;
    json show = Fake::item("300", "Show", "show");
    // The next item sits under OnDeck as a single object, not as a list like the Metadata around
    // it.
    show["OnDeck"] = {
        {"Metadata", Fake::item("311", "Pilot", "episode", {{"index", 1}, {"parentIndex", 1}})}};
    server.setMetadata("300", Fake::container(json::array({show})));
    // This show has no OnDeck entry. Its metadata is read without trouble, yet the on-deck call
    // must give nothing and must not fall back to the show.
    server.setMetadata("400", Fake::container(json::array({Fake::item("400", "Done", "show")})));
    auto client = plexClientFor(server);
    Completions<std::optional<MediaServerItem>> deck, none, metadata;
    client->getOnDeckItem("300", [&](auto item) { deck.add(item); });
    client->getOnDeckItem("400", [&](auto item) { none.add(item); });
    client->getItemMetadata("300", [&](auto item) { metadata.add(item); });
    ASSERT_TRUE(deck.wait() && none.wait() && metadata.wait());
    ASSERT_TRUE(deck.first());
    EXPECT_EQ(deck.first()->id, "311");
    EXPECT_EQ(deck.first()->type, MediaServerItemType::Episode);
    EXPECT_FALSE(none.first());
    ASSERT_TRUE(metadata.first());
    // The plain metadata read returns the show itself from the same answer that gave episode 311
    // to the on-deck read.
    EXPECT_EQ(metadata.first()->id, "300");
    // Both reads share one request form.
    auto seen = server.requests("metadata");
    // Three calls make three requests: the answer for show 300 is fetched again and not shared
    // between its two readers.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].query, seen[2].query);
    expectClientRequests(server);
}

TEST(PlexBrowse, PersonWorksGoByActorOrDirector) {
    Fake server;
    server.setAnswer("/library/sections/3/all",
                     Fake::container(json::array({Fake::item("31", "Film", "movie")})));
    auto client = plexClientFor(server);
    MediaServerPeople actor{"501", "Amy"}, director{"502", "Denis"};
    actor.type = MediaServerPeopleType::Actor;
    director.type = MediaServerPeopleType::Director;
    Completions<ItemList> done;
    // The director is asked for after this call has finished, so the order of the two requests in
    // the log is certain.
    client->getPersonItems(3, actor, [&](auto items) { done.add(items); });
    ASSERT_TRUE(done.wait());
    client->getPersonItems(3, director, [&](auto items) { done.add(items); });
    // Both calls report to the same object, so this waits for the second completion and is not
    // satisfied by the first.
    ASSERT_TRUE(done.wait(2));
    EXPECT_EQ(ids(done.first()), (std::vector<std::string>{"31"}));
    const Items includes{{"includeCollections", "1"},
                         {"includeExternalMedia", "1"},
                         {"includeAdvanced", "1"},
                         {"includeMeta", "1"}};
    auto seen = server.requests("sectionAll");
    ASSERT_EQ(seen.size(), 2u);
    Items asActor = includes, asDirector = includes;
    // The person's kind gives the parameter its name and the id its value, placed after the flags.
    // The section number 3 goes into the path.
    asActor.emplace_back("actor", "501");
    asDirector.emplace_back("director", "502");
    EXPECT_EQ(seen[0].query, asActor);
    EXPECT_EQ(seen[1].query, asDirector);
}

TEST(PlexBrowse, ChildrenComeByIndexNumberCollectionsAsServed) {
    Fake server;
    // A child without a number has no index key at all, as with a season of specials. The id
    // doubles as the title.
    auto numbered = [](const char* key, std::optional<int> index) {
        return Fake::item(key, key, "season", index ? json{{"index", *index}} : json::object());
    };
    server.setAnswer(
        "/library/metadata/300/children",
        Fake::container(json::array({numbered("s3", 3), numbered("specials", std::nullopt), numbered("s1", 1),
                                     numbered("s2a", 2), numbered("s2b", 2)})));
    server.setAnswer("/library/collections/900/children",
                     Fake::container(json::array({numbered("m3", 3), numbered("m1", 1)})));
    auto client = plexClientFor(server);
    Completions<ItemList> children, members;
    client->getChildren("300", [&](auto items) { children.add(items); });
    client->getCollectionChildren("900", [&](auto items) { members.add(items); });
    ASSERT_TRUE(children.wait() && members.wait());
    // Served as 3, none, 1, 2, 2. A missing number sorts ahead of 1, and the two children with
    // number 2 keep the order in which the server sent them.
    EXPECT_EQ(ids(children.first()), (std::vector<std::string>{"specials", "s1", "s2a", "s2b", "s3"}));
    // Collections are not sorted: item 3 stays ahead of item 1, so the order the server chose for
    // the collection is kept.
    EXPECT_EQ(ids(members.first()), (std::vector<std::string>{"m3", "m1"}));
    EXPECT_EQ(server.requests("children")[0].query,
              (Items{{"excludeAllLeaves", "1"}, {"includeUserState", "1"}}));
    // The children of a collection are requested without the user state flag that the children of
    // an item carry.
    EXPECT_EQ(server.requests("collectionChildren")[0].query, (Items{{"excludeAllLeaves", "1"}}));
    expectClientRequests(server);
}

TEST(PlexBrowse, SearchKeepsWatchableItemsAndPeople) {
    Fake server;
    json hubs = json::array({
        {{"type", "movie"},
         {"Metadata",
          json::array({Fake::item("1", "Arrival", "movie"), Fake::item("2", "Set", "collection")})}},
        {{"type", "episode"}, {"Metadata", json::array({Fake::item("3", "Ignored hub", "episode")})}},
        {{"Metadata", json::array({Fake::item("4", "No hub type", "movie")})}},
        {{"type", "show"},
         {"Metadata", json::array({Fake::item("5", "Lists", "playlist")})},
         {"Directory", json::array({Fake::item("6", "Not read", "show")})}},
        // People hubs list directories only.
        {{"type", "actor"},
         {"Directory", json::array({{{"id", 7}, {"tag", "Amy Adams"}, {"tagType", 6}, {"type", "tag"}},
                                    {{"id", 8}, {"tag", "Genre tag"}, {"tagType", 1}, {"type", "tag"}}})}},
        {{"type", "show"},
         {"Metadata", "not a list"},
         {"Directory", json::array({Fake::item("9", "Dune", "show")})}},
        {{"type", "director"}},
    });
    server.setAnswer("/hubs/search", Fake::container(hubs, "Hub"));
    // The text contains characters with a meaning of their own in a query, such as &, +, %, # and
    // =. They must be escaped on the way so that the server reads back exactly what was typed.
    const std::string typed = "Tom & Jerry + 100% #1 = x";
    Completions<ItemList> done;
    plexClientFor(server)->search(typed, [&](auto items) { done.add(items); });
    ASSERT_TRUE(done.wait());
    // The collection and the playlist are dropped as item types; the episode hub and the hub
    // without a type are skipped whole. Directory is read when Metadata is not a list, which lets
    // 9 in and keeps 6 out. Of the two tags the person with tagType 6 stays, and the numeric id 7
    // becomes text.
    EXPECT_EQ(ids(done.first()), (std::vector<std::string>{"1", "7", "9"}));
    auto seen = server.requests("search");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, (Items{{"query", typed}, {"limit", "100"}}));

    // No hubs at all means a search without hits, so the result is an empty list. The
    // continue-watching read treats the same answer as no result.
    server.setAnswer("/hubs/search", Fake::container(json::array(), "Hub"));
    Completions<ItemList> empty;
    plexClientFor(server)->search("nothing", [&](auto items) { empty.add(items); });
    ASSERT_TRUE(empty.wait());
    ASSERT_TRUE(empty.first());
    EXPECT_TRUE(empty.first()->empty());
}

TEST(PlexBrowse, FailuresGiveNothingOnceAndEmptyAnswersAnEmptyList) {
    struct Case {
        const char* name;
        // Runs after the server has been given its library, so an answer set here replaces the
        // three generated items.
        std::function<void(Fake&)> script;
        // True when the call must give a list, which is then empty. Every failure must give no
        // list, so that a caller can tell it from a library without items.
        bool hasList;
        bool statusLine; // "statusCode: " on standard output
        // Cases that leave this out use the token the server accepts; one case replaces it to be
        // refused.
        std::optional<std::string> token = "server-token";
    } cases[] = {
        {"empty list",
         [](Fake& s) { s.setAnswer("/library/sections/2/all", Fake::container(json::array())); }, true,
         false},
        {"wrong token", [](Fake&) {}, false, true, "wrong-token"},
        {"5xx with a JSON body of the expected shape",
         [](Fake& s) { s.setAnswer("/library/sections/2/all", Fake::container(json::array()), 500); }, false,
         true},
        {"5xx with an HTML body",
         [](Fake& s) {
             s.setAnswer("/library/sections/2/all", Fake::Answer{502, "<html>bad</html>", "text/html"});
         },
         false, true},
        {"no body",
         [](Fake& s) {
             // A success status without a body is reported like an error status: no list, and a
             // status line in the output.
             s.setAnswer("/library/sections/2/all", Fake::Answer{200, ""});
         },
         false, true},
        {"missing container",
         [](Fake& s) {
             // The body is valid JSON but lacks the container. This and the next case fail while
             // the answer is being read, so no status line is printed.
             s.setAnswer("/library/sections/2/all", json{{"Other", json::object()}});
         },
         false, false},
        {"list of the wrong type",
         [](Fake& s) {
             // The container is there, but it holds an object where the list of items belongs.
             s.setAnswer("/library/sections/2/all", Fake::container(json{{"a", 1}}));
         },
         false, false},
        {"dropped connection", [](Fake& s) { s.setCallAnswer(200, true); }, false, false},
    };
    for (const auto& c : cases) {
        Fake server;
        // Three items are ready to be served, so a missing list cannot be explained by an empty
        // library.
        server.setLibrary("2", 3);
        c.script(server);
        testing::internal::CaptureStdout();
        auto page =
            pageOf(*plexClientFor(server, c.token), place("2"), MediaServerSubViewType::PlexMovies, 0, 50);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(page.has_value(), c.hasList) << c.name;
        if (page) EXPECT_TRUE(page->empty()) << c.name;
        // For a dropped connection the output is left unchecked, because there was no answer whose
        // status could be printed.
        if (std::string(c.name) != "dropped connection")
            EXPECT_EQ(out.find("statusCode: ") != std::string::npos, c.statusLine) << c.name << ": " << out;
        // A failed read is not repeated: the server sees one request in every case, the dropped
        // connection included.
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
    }
}

TEST(PlexBrowse, ItemArtworkComesFromTheServersTranscoder) {
    Fake server;
    server.setLibrary("2", 1);
    auto page = pageOf(*plexClientFor(server), place("2"), MediaServerSubViewType::PlexMovies, 0, 50);
    ASSERT_TRUE(page && page->size() == 1);
    ASSERT_TRUE((*page)[0].primaryImage);
    // The image is a complete URL in text form. It is fetched below through the shared session
    // with no headers added, so the address by itself must be enough for the server to deliver the
    // picture.
    auto url = URL::string(*(*page)[0].primaryImage);
    ASSERT_TRUE(url);
    Completions<std::optional<Data>> fetched;
    URLSession::shared()
        ->dataTask(
            *url,
            [&](std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<NSError>) {
                // Any other status is turned into nothing, so the body of an error page cannot
                // pass for the picture.
                fetched.add(response && response->statusCode == 200 ? data : std::nullopt);
            })
        ->resume();
    ASSERT_TRUE(fetched.wait());
    ASSERT_TRUE(fetched.first());
    EXPECT_EQ(fetched.first()->toString(), Fake::png());
    auto photo = server.requests("photo");
    ASSERT_EQ(photo.size(), 1u);
    // The item's own thumbnail path travels as a parameter of the transcoder request, and the
    // server must read it back unescaped with its slashes intact.
    EXPECT_EQ(photo[0].queryValue("url"), "/library/metadata/20001/thumb/1");
    EXPECT_EQ(photo[0].queryValue("width"), "540");
}
