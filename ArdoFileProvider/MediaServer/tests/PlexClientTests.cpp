// The Plex client against a loopback Plex Media Server: creation, the identity headers, and the
// item, timeline and watched-mark calls the players make.

#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/tests/PlexTestSupport.h"
#include "Platform/Foundation/URLError.h"
#include "tests/support/PlexFakes.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Builds the client that the loopback tests drive. Each such test starts a fake server, scripts
// its answers, points a client at its origin, and gathers completions in a collector that it waits
// on before reading the requests the server recorded. The fixed identity values reappear in the
// header checks, and the token can be replaced to get a request refused. The account token differs
// from the server token, so sending the wrong one would show.
std::shared_ptr<PlexServerFileProvider> clientFor(const PlexFakeServer& server,
                                                  std::optional<std::string> token = "server-token") {
    return PlexServerFileProvider::make(*URL::string(server.origin()), "server-1", "account-token", token,
                                        "Lumora_iOS", "iPad", "client-uuid", "3.1.0");
}

} // namespace

// The scheme decides: http and https pass in either letter case, while another scheme or a missing
// one gives a null client.
TEST(PlexClient, MadeOnlyForWebAddresses) {
    struct Case {
        const char* url;
        bool made;
    } cases[] = {{"http://10.0.0.2:32400", true},
                 {"HTTPS://plex.example:32400", true},
                 {"ftp://10.0.0.2/", false},
                 {"//10.0.0.2:32400/", false}};
    for (const auto& c : cases) {
        auto url = URL::string(c.url);
        // Each address has to parse first, so a null client below means that make() refused it,
        // not that the URL was malformed.
        ASSERT_TRUE(url) << c.url;
        auto client = PlexServerFileProvider::make(*url, {}, {}, {}, {}, {}, {}, {});
        EXPECT_EQ(client != nullptr, c.made) << c.url;
        if (client) EXPECT_EQ(client->type(), "Plex");
    }
}

// makeRequest() builds a request without sending it, so no server is needed here. DELETE shows
// that the method is passed through as given.
TEST(PlexClient, RequestsCarryTheIdentityAndTheToken) {
    auto client = PlexServerFileProvider::make(*URL::string("http://10.0.0.2:32400"), "s", "account", "server",
                                               "Lumora_iOS", "iPad", "client-uuid", "3.1.0");
    auto request = client->makeRequest(*URL::string("http://10.0.0.2:32400/library/sections"), "DELETE");
    EXPECT_EQ(request.httpMethod, "DELETE");
    EXPECT_EQ(request.timeoutInterval, 60);
    const std::pair<const char*, const char*> expected[] = {
        {"Accept", "application/json"},       {"X-Plex-Token", "server"},
        {"X-Plex-Platform", "Lumora_iOS"},    {"X-Plex-Device", "iPad"},
        {"X-Plex-Client-Identifier", "client-uuid"}, {"X-Plex-Version", "3.1.0"},
        {"X-Plex-Product", "Lumora"}};
    for (const auto& [field, value] : expected) EXPECT_EQ(request.value(field), value) << field;
    // The exact count rules out any header beyond the seven listed, so adding one to makeRequest()
    // means changing this test as well.
    EXPECT_EQ(request.allHTTPHeaderFields.size(), 7u);

    // The account token is never sent; absent values go out empty.
    auto bare = PlexServerFileProvider::make(*URL::string("http://10.0.0.2:32400"), {}, "account", {}, {}, {}, {}, {});
    auto plain = bare->makeRequest(*URL::string("http://10.0.0.2:32400/x"), "GET");
    EXPECT_EQ(plain.value("X-Plex-Token"), "");
    EXPECT_EQ(plain.value("X-Plex-Product"), "Lumora");
    // Still seven: a missing value leaves its header in place with empty text instead of dropping
    // it.
    EXPECT_EQ(plain.allHTTPHeaderFields.size(), 7u);
}

// The address and the cache setting survive encoding, but the tokens and ids do not, so a decoded
// client cannot identify itself until they are supplied again.
TEST(PlexClient, ArchiveKeepsTheAddressButNoSecret) {
    auto client = PlexServerFileProvider::make(*URL::string("http://10.0.0.2:32400"), "s", "account", "server",
                                               "Lumora_iOS", "iPad", "client-uuid", "3.1.0");
    client->setUseCache(true);
    std::optional<NSError> failure;
    auto decoded = PlexServerFileProvider::decode(client->encode(), &failure);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->baseURL(), client->baseURL());
    EXPECT_TRUE(decoded->useCache());
    EXPECT_FALSE(decoded->accessToken);
    EXPECT_FALSE(decoded->plexAccessToken);
    EXPECT_FALSE(decoded->serverId);
    EXPECT_FALSE(decoded->clientId);

    // An archive without an address gives no client and reports the reason through the out
    // parameter.
    EXPECT_FALSE(PlexServerFileProvider::decode({}, &failure));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), "Base URL is not set.");
}

TEST(PlexClient, ReadsAnItemWithTheDocumentedQuery) {
    PlexMediaServerFake server;
    server.setMetadata("5012", PlexMediaServerFake::metadataAnswer("5012", "Arrival"));
    auto client = clientFor(server);
    Completions<std::optional<MediaServerItem>> done;
    client->getItemMetadata("5012", [&](auto item) { done.add(item); });
    ASSERT_TRUE(done.wait());
    ASSERT_TRUE(done.first());
    EXPECT_EQ(done.first()->id, "5012");
    EXPECT_EQ(done.first()->name, "Arrival");
    ASSERT_EQ(done.first()->mediaSources.size(), 1u);
    ASSERT_TRUE(done.first()->mediaSources[0].downloadURL);
    // The part's path is joined to the server's origin and the server token is added as a query
    // item, so whoever holds this link also holds the token.
    EXPECT_EQ(done.first()->mediaSources[0].downloadURL->absoluteString(),
              server.origin() + "/library/parts/900/file.mkv?X-Plex-Token=server-token");

    auto seen = server.requests("metadata");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/library/metadata/5012");
    // This must be an assertion that stops the test, because front() and back() below are
    // undefined on an empty list.
    ASSERT_EQ(seen[0].query.size(), 14u);
    EXPECT_EQ(seen[0].query.front().first, "includeConcerts");
    EXPECT_EQ(seen[0].query.back().first, "asyncRefreshLocalMediaAgent");
    EXPECT_EQ(seen[0].header("X-Plex-Token"), "server-token");
    EXPECT_EQ(seen[0].header("X-Plex-Client-Identifier"), "client-uuid");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");

    // The identity headers go on the wire in the order the client sets them.
    const std::vector<std::string> order = {"Accept",          "X-Plex-Token",   "X-Plex-Platform",
                                            "X-Plex-Device",   "X-Plex-Client-Identifier",
                                            "X-Plex-Version",  "X-Plex-Product"};
    // Headers outside the list, such as Content-Type, are skipped. The rest are compared as a
    // sequence, so a missing, repeated or moved identity header fails.
    std::vector<std::string> sent;
    for (const auto& [name, value] : seen[0].headers)
        if (std::find(order.begin(), order.end(), name) != order.end()) sent.push_back(name);
    EXPECT_EQ(sent, order);
}

// However the request fails, the completion receives an empty optional, and receives it a single
// time.
TEST(PlexClient, ItemFailuresGiveNothingOnce) {
    struct Case {
        const char* name;
        std::function<void(PlexMediaServerFake&)> script;
        std::optional<std::string> token = "server-token";
    } cases[] = {
        {"refused token", [](PlexMediaServerFake&) {}, "wrong-token"},
        {"server error", [](PlexMediaServerFake& s) { s.setCallAnswer(500); }},
        {"dropped connection", [](PlexMediaServerFake& s) { s.setCallAnswer(200, true); }},
        {"empty container", [](PlexMediaServerFake& s) {
             // A successful answer can still hold no item. This replaces the metadata stored for
             // the same id before the script runs.
             s.setMetadata("5012", json{{"MediaContainer", {{"size", 0}, {"Metadata", json::array()}}}});
         }},
    };
    for (const auto& c : cases) {
        PlexMediaServerFake server;
        // The item exists before the script runs, so in the first three cases an empty result
        // comes from the failure and not from an unknown id.
        server.setMetadata("5012", PlexMediaServerFake::metadataAnswer("5012", "Arrival"));
        c.script(server);
        Completions<std::optional<MediaServerItem>> done;
        clientFor(server, c.token)->getItemMetadata("5012", [&](auto item) { done.add(item); });
        ASSERT_TRUE(done.wait()) << c.name;
        EXPECT_FALSE(done.first()) << c.name;
        // The condition is never true, so the loop turns for the full 0.05 and a second completion
        // would have time to arrive and be counted.
        MainLoop::runUntil([] { return false; }, 0.05);
        EXPECT_EQ(done.count(), 1u) << c.name;
    }
}

TEST(PlexClient, TimelineAndScrobbleSendTheirItemsInOrder) {
    PlexMediaServerFake server;
    auto client = clientFor(server);
    Completions<std::optional<NSError>> done;
    // The two timeline calls differ only in the flag, which selects the reported state.
    client->reportTimeline("5012", 90500, 3600000, false, [&](auto error) { done.add(error); });
    client->reportTimeline("5012", 90500, 3600000, true, [&](auto error) { done.add(error); });
    client->scrobble("77", [&](auto error) { done.add(error); });
    // Three calls share one collector, so the wait is for three completions before the server's
    // records are read.
    ASSERT_TRUE(done.wait(3));
    EXPECT_FALSE(done.first());

    auto timelines = server.requests("timeline");
    ASSERT_EQ(timelines.size(), 2u);
    using Items = std::vector<std::pair<std::string, std::string>>;
    // The two reports may reach the server in either order, so the stopped one is found by its
    // state. If neither were stopped, the comparison below would fail on that item.
    const auto& stopped = timelines[0].queryValue("state") == "stopped" ? timelines[0] : timelines[1];
    // Comparing vectors of pairs checks order as well as content. The key here is the item's path,
    // with the bare id in ratingKey.
    EXPECT_EQ(stopped.query, (Items{{"key", "/library/metadata/5012"},
                                         {"ratingKey", "5012"},
                                         {"identifier", "com.plexapp.plugins.library"},
                                         {"state", "stopped"},
                                         {"time", "90500"},
                                         {"duration", "3600000"}}));
    // Sorting removes the arrival order, leaving one report of each state.
    std::vector<std::string> states{timelines[0].queryValue("state"), timelines[1].queryValue("state")};
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<std::string>{"playing", "stopped"}));
    auto scrobbles = server.requests("scrobble");
    ASSERT_EQ(scrobbles.size(), 1u);
    // Unlike a timeline report, a scrobble sends the bare id as its key.
    EXPECT_EQ(scrobbles[0].query, (Items{{"key", "77"}, {"identifier", "com.plexapp.plugins.library"}}));
    EXPECT_EQ(scrobbles[0].header("X-Plex-Token"), "server-token");
}

TEST(PlexClient, ReportFailuresCompleteWithAnError) {
    struct Case {
        const char* name;
        std::function<void(PlexMediaServerFake&)> script;
        std::optional<std::string> token = "server-token";
        // Left empty for the dropped connection, where the test asks only that some error arrives.
        std::optional<long> code; // the client's own error code, when it made one
    } cases[] = {
        {"refused token", [](PlexMediaServerFake&) {}, "wrong-token", 401},
        {"server error", [](PlexMediaServerFake& s) { s.setCallAnswer(500); }, "server-token", 500},
        {"dropped connection", [](PlexMediaServerFake& s) { s.setCallAnswer(200, true); }},
    };
    for (const auto& c : cases) {
        PlexMediaServerFake server;
        c.script(server);
        auto client = clientFor(server, c.token);
        Completions<std::optional<NSError>> done;
        // Both calls run against the same failure and feed one collector, so the checks below hold
        // for timeline reports and scrobbles alike.
        client->reportTimeline("5012", 1000, 2000, false, [&](auto error) { done.add(error); });
        client->scrobble("5012", [&](auto error) { done.add(error); });
        ASSERT_TRUE(done.wait(2)) << c.name;
        for (const auto& error : done.values()) {
            ASSERT_TRUE(error) << c.name;
            if (c.code) {
                // When the server does answer, the error carries the client's own domain and the
                // HTTP status as its code, for example 401 for the wrong token.
                EXPECT_EQ(error->domain, PlexServerFileProvider::errorDomain) << c.name;
                EXPECT_EQ(error->code, *c.code) << c.name;
            }
        }
        MainLoop::runUntil([] { return false; }, 0.05);
        EXPECT_EQ(done.count(), 2u) << c.name;
    }
}

TEST(PlexClient, CallsThatCannotBeFormedCompleteAtOnce) {
    PlexMediaServerFake server;
    auto client = clientFor(server);
    // Plain counters are used instead of a waiting collector: they are read with no main loop turn
    // in between, so a completion that was merely queued would leave them at 0.
    int timeline = 0, scrobble = 0, item = 0;
    std::optional<NSError> timelineError, scrobbleError;
    client->reportTimeline("", 1, 2, true, [&](auto error) {
        ++timeline;
        timelineError = error;
    });
    client->scrobble("", [&](auto error) {
        ++scrobble;
        scrobbleError = error;
    });
    // Adds 1 for nothing and 10 for an item, so a total of 1 means a single call with nothing,
    // while 2 would mean two such calls.
    client->getItemMetadata("", [&](auto found) { item += found ? 10 : 1; });
    // On the calling thread, before anything could have been sent.
    EXPECT_EQ(timeline, 1);
    EXPECT_EQ(scrobble, 1);
    EXPECT_EQ(item, 1);
    ASSERT_TRUE(timelineError);
    EXPECT_EQ(timelineError->code, NSURLErrorBadURL);
    ASSERT_TRUE(scrobbleError);
    EXPECT_TRUE(server.requests().empty());
}

// The answer is held back 200 ms, while the temporary client pointer is released as soon as the
// scrobble statement ends. The pending call must therefore keep alive whatever it needs to
// complete.
TEST(PlexClient, ACallOutlivesTheCallersHold) {
    PlexMediaServerFake server;
    server.setCallAnswer(200, false, std::chrono::milliseconds(200));
    Completions<std::optional<NSError>> done;
    clientFor(server)->scrobble("77", [&](auto error) { done.add(error); });
    ASSERT_TRUE(done.wait());
    EXPECT_FALSE(done.first());
    EXPECT_EQ(server.requests("scrobble").size(), 1u);
}

// A 401 or 403 still counts as reachable, since a server that refuses the caller has answered. A
// 404 or 500 does not.
TEST(PlexClient, ReachabilityIsTheAddressProbe) {
    struct Case {
        int status;
        bool reachable;
    } cases[] = {{200, true}, {401, true}, {403, true}, {404, false}, {500, false}};
    for (const auto& c : cases) {
        PlexMediaServerFake server;
        server.setProbe(c.status);
        Completions<bool> done;
        clientFor(server)->isReachable([&](bool reachable, auto) { done.add(reachable); });
        ASSERT_TRUE(done.wait()) << c.status;
        EXPECT_EQ(done.first(), c.reachable) << c.status;
        auto probes = server.requests("probe");
        ASSERT_EQ(probes.size(), 1u) << c.status;
        // The probe goes out without the token, so its result says nothing about whether the token
        // is accepted.
        EXPECT_FALSE(probes[0].hasHeader("X-Plex-Token"));
    }
}
