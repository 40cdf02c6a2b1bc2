// The Plex state changes against the loopback server: methods, paths and queries, how refusals
// and failed transfers are reported, and calls that cannot be formed.

#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/tests/PlexTestSupport.h"
#include "Platform/Foundation/URLError.h"
#include "tests/support/PlexFakes.h"

#include <gtest/gtest.h>

using nlohmann::json;
using Items = std::vector<std::pair<std::string, std::string>>;
using Fake = PlexMediaServerFake;

namespace {

// The outcome of one call in a comparable form.
struct Outcome {
    // Calls that report a plain yes or no fill this and leave `error` empty. Calls that report an
    // error leave it empty, so an accepted one of those has both members unset.
    std::optional<bool> flag;
    std::optional<NSError> error;
};

// Runs every change once on `client`; each completion records into its own slot.
std::map<std::string, Completions<Outcome>> changeEverything(PlexServerFileProvider& client) {
    // A map keeps its entries in place while others are added and when it is returned, so the slot
    // pointers held by pending completions stay valid.
    std::map<std::string, Completions<Outcome>> done;
    auto error = [&](const char* name) {
        // The slot is created here, before the call is sent, so a call that never completes still
        // has an entry for waitForAll to fail on.
        return [slot = &done[name]](std::optional<NSError> e) { slot->add({std::nullopt, e}); };
    };
    auto flag = [&](const char* name) {
        return [slot = &done[name]](bool f) { slot->add({f, std::nullopt}); };
    };
    client.removeFromContinueWatching("5012", error("removeFromContinueWatching"));
    client.unscrobble("77", error("unscrobble"));
    // Same playlist and item twice, with and without a kind. The two requests should differ only
    // in the address they pass as `uri`.
    client.addToPlaylist("4419", "5012", MediaServerItemType::PlexMovieCollection, flag("addCollection"));
    client.addToPlaylist("4419", "5012", std::nullopt, flag("addUntyped"));
    client.createPlaylist("Road & Rail #2", "900", flag("createPlaylist"));
    client.removeFromPlaylist("4419", 12, flag("removeFromPlaylist"));
    client.deletePlaylist("4419", flag("deletePlaylist"));
    client.deleteLibraryItem("5012", error("deleteItem"));
    return done;
}

// A failed ASSERT leaves only this helper, not the test that called it. Waiting pumps the main
// queue, so completions delivered there can run.
void waitForAll(const std::map<std::string, Completions<Outcome>>& done) {
    for (const auto& [name, slot] : done) {
        ASSERT_TRUE(slot.wait()) << name;
        EXPECT_EQ(slot.count(), 1u) << name;
    }
}

} // namespace

TEST(PlexState, ChangesSendTheirMethodsPathsAndQueries) {
    Fake server;
    // The client is a temporary that the test lets go of at the end of this statement, while
    // requests may still be running. The completions have to arrive all the same.
    auto done = changeEverything(*plexClientFor(server));
    waitForAll(done);
    struct Expected {
        const char* route;
        const char* method;
        std::string path;
        Items query;
    } expected[] = {
        {"removeFromContinueWatching", "PUT", "/actions/removeFromContinueWatching", {{"ratingKey", "5012"}}},
        {"unscrobble",
         "GET",
         "/:/unscrobble",
         {{"key", "77"}, {"identifier", "com.plexapp.plugins.library"}}},
        {"createPlaylist",
         "POST",
         "/playlists",
         {{"type", "video"},
          {"title", "Road & Rail #2"},
          {"smart", "0"},
          {"uri", "server://server-1/com.plexapp.plugins.library/library/metadata/900"}}},
        {"removeFromPlaylist", "DELETE", "/playlists/4419/items/12", {}},
        {"deletePlaylist", "DELETE", "/playlists/4419", {}},
        {"deleteItem", "DELETE", "/library/metadata/5012", {}},
    };
    // addToPlaylist is not in the table because two calls share that route and either may arrive
    // first.
    for (const auto& e : expected) {
        auto seen = server.requests(e.route);
        ASSERT_EQ(seen.size(), 1u) << e.route;
        EXPECT_EQ(seen[0].method, e.method) << e.route;
        EXPECT_EQ(seen[0].path, e.path) << e.route;
        // Items are compared in order and in decoded form: "Road & Rail #2" comes out whole only
        // if its "&" and "#" were escaped on the way.
        EXPECT_EQ(seen[0].query, e.query) << e.route;
    }
    // A movie collection goes by its collection address, anything else by its metadata.
    std::multiset<std::string> uris;
    for (const auto& request : server.requests("addToPlaylist")) {
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.path, "/playlists/4419/items");
        ASSERT_EQ(request.query.size(), 1u);
        uris.insert(request.queryValue("uri"));
    }
    // Equality of multisets ignores the order of arrival but still wants each address exactly
    // once.
    EXPECT_EQ(uris, (std::multiset<std::string>{
                        "server://server-1/com.plexapp.plugins.library/library/collections/5012",
                        "server://server-1/com.plexapp.plugins.library/library/metadata/5012"}));
    expectClientRequests(server);
}

TEST(PlexState, RefusalsAreReportedAsFailures) {
    struct Case {
        int status;
        // Left out, the server answers with `status`. The last case drops the call instead, so its
        // 200 plays no part in what is expected.
        bool drop = false;
    } cases[] = {{200}, {204}, {401}, {403}, {404}, {500}, {200, true}};
    for (const auto& c : cases) {
        Fake server;
        server.setCallAnswer(c.status, c.drop);
        auto done = changeEverything(*plexClientFor(server));
        waitForAll(done);
        // 204 counts as accepted and 401 does not; the dropped 200 does not either, because no
        // answer came.
        bool accepted = !c.drop && c.status < 300;
        std::string label = c.drop ? "dropped" : std::to_string(c.status);
        // These report only a flag. An empty optional equals neither true nor false, so a
        // completion that set no flag would fail here as well.
        for (const char* name :
             {"addCollection", "addUntyped", "createPlaylist", "removeFromPlaylist", "deletePlaylist"})
            EXPECT_EQ(done[name].first().flag, accepted) << name << " " << label;
        for (const char* name : {"removeFromContinueWatching", "unscrobble"}) {
            auto error = done[name].first().error;
            EXPECT_EQ(error.has_value(), !accepted) << name << " " << label;
            // The status is the error code only when there was an answer, so 403 gives code 403 in
            // the client's own domain. A dropped call has no status to compare.
            if (error && !c.drop) {
                EXPECT_EQ(error->domain, PlexServerFileProvider::errorDomain) << name;
                EXPECT_EQ(error->code, c.status) << name;
            }
        }
        auto deletion = done["deleteItem"].first().error;
        EXPECT_EQ(deletion.has_value(), !accepted) << label;
        // Deleting a library item reports the status too, but with an empty domain, unlike the two
        // calls above.
        if (deletion && !c.drop) {
            EXPECT_EQ(deletion->domain, "") << label;
            EXPECT_EQ(deletion->code, c.status) << label;
        }
        if (deletion && c.drop) {
            EXPECT_NE(deletion->domain, "") << "a transfer error keeps its own domain";
        }
    }
}

TEST(PlexState, CallsThatCannotBeFormedCompleteAtOnce) {
    Fake server;
    auto withoutServerId = plexClientFor(server, "server-token", std::nullopt);
    auto client = plexClientFor(server);
    std::vector<bool> flags;
    std::vector<std::optional<NSError>> errors;
    // These write to plain vectors without a lock, which holds only because each completion runs
    // on this thread before its call returns.
    auto flag = [&](bool f) { flags.push_back(f); };
    auto error = [&](std::optional<NSError> e) { errors.push_back(e); };
    withoutServerId->addToPlaylist("4419", "5012", std::nullopt, flag);
    withoutServerId->createPlaylist("New", "5012", flag);
    client->addToPlaylist("", "5012", std::nullopt, flag);
    client->removeFromPlaylist("", 12, flag);
    client->deletePlaylist("", flag);
    client->removeFromContinueWatching("", error);
    client->unscrobble("", error);
    client->deleteLibraryItem("", error);
    // All on this thread, before the calls returned.
    EXPECT_EQ(flags, std::vector<bool>(5, false));
    // Five flags come from two calls without a server id and three with an empty playlist id; the
    // three errors come from empty item ids.
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& e : errors) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, NSURLErrorBadURL);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(PlexState, PlaylistsListAndTheirEntries) {
    Fake server;
    server.setAnswer("/playlists",
                     Fake::container(json::array({Fake::item(
                         "4419", "Road trip", "playlist", {{"composite", "/playlists/4419/composite/1"}})})));
    server.setAnswer(
        "/playlists/4419/items",
        Fake::container(json::array({Fake::item("5012", "Arrival", "movie", {{"playlistItemID", 12}})})));
    auto client = plexClientFor(server);
    Completions<std::optional<std::vector<MediaServerItem>>> lists, entries;
    client->getPlaylists([&](auto items) { lists.add(items); });
    client->getSectionItems(MediaServerItem("4419", ""), MediaServerSubViewType::Playlist, 0, 50, {}, {},
                            [&](auto items) { entries.add(items); });
    ASSERT_TRUE(lists.wait() && entries.wait());
    auto playlists = lists.first();
    ASSERT_TRUE(playlists && playlists->size() == 1);
    EXPECT_EQ((*playlists)[0].type, MediaServerItemType::PlexPlaylist);
    ASSERT_TRUE((*playlists)[0].primaryImage);
    // The playlist list's artwork is asked at its own small size.
    EXPECT_NE((*playlists)[0].primaryImage->find("width=200"), std::string::npos);
    auto list = entries.first();
    ASSERT_TRUE(list && list->size() == 1);
    // This is the 12 from the answer's playlistItemID, kept apart from the item's own id 5012; the
    // removal below is built from it.
    ASSERT_TRUE((*list)[0].playlistItemID);

    // The entry goes by its id in the playlist, not by the item's rating key.
    Completions<bool> removed;
    client->removeFromPlaylist("4419", *(*list)[0].playlistItemID, [&](bool f) { removed.add(f); });
    ASSERT_TRUE(removed.wait());
    EXPECT_TRUE(removed.first());
    EXPECT_EQ(server.requests("removeFromPlaylist")[0].path, "/playlists/4419/items/12");
    EXPECT_EQ(server.requests("playlists")[0].query, (Items{{"playlistType", "video"},
                                                            {"includeCollections", "1"},
                                                            {"includeExternalMedia", "1"},
                                                            {"includeAdvanced", "1"},
                                                            {"includeMeta", "1"}}));
}
