// The Plex account flows against a loopback account service and Plex Media Servers: the
// resource records, the PIN sign-in through the browser hook, and the choice of an address.

#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/tests/PlexTestSupport.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/ClockSteps.h"
#include "tests/support/DriveFake.h"
#include "tests/support/PlexFakes.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// Builds one entry of the account's resource list. The default token belongs to the server and
// differs from the account token the tests pass, so an assertion can tell which of the two ended
// up in accessToken and which in plexAccessToken.
json resource(const std::string& id, json connections, const std::string& token = "server-token") {
    return json{{"clientIdentifier", id}, {"name", "Server " + id}, {"accessToken", token},
                {"provides", "server"}, {"connections", std::move(connections)}};
}

// An address or port that is not given is left out of the object instead of being written as null.
// The uri is written even when it is empty, so connection("", true, "::1", port) describes a
// server that can be reached through its address and port alone.
json connection(const std::string& uri, bool local, std::optional<std::string> address = {},
                std::optional<int> port = {}) {
    json c{{"uri", uri}, {"local", local}, {"relay", false}};
    if (address) c["address"] = *address;
    if (port) c["port"] = *port;
    return c;
}

// A loopback port with nothing listening: bound, then closed.
int deadPort() {
    // The address below is value-initialised, so its port is 0 and the bind lets the kernel choose
    // a free port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname reads this as the size of the buffer and writes back the length it used. The
    // call is needed because the port the kernel chose is known nowhere else.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The port is stored in network byte order. Without the conversion a little-endian machine
    // would read 32400 (0x7E90) as 36990 (0x907E).
    return ntohs(address.sin_port);
}

// Fixture for the flows that talk to the account service. It directs the provider's settings to
// the loopback fake and resets the process-wide sign-in state around each test. Its two helpers
// turn the callback calls into plain return values, so the tests read from top to bottom.
class PlexAccount : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the fake service outlives the settings object
    // that was given its origin.
    PlexAccountFake account;
    ScopedPlexSettings settings;

    void SetUp() override {
        settings.set(PlexAccountSettings::accountServiceOriginKey, account.origin());
        settings.set(PlexAccountSettings::signInPageOriginKey, std::string("https://signin.example"));
        // Short limits keep tests with silent addresses quick. Tests whose result depends on one
        // of these two values set their own before connecting, for instance a probe limit of 60 or
        // a grace period of 5.
        settings.set(PlexAccountSettings::probeTimeoutKey, 3.0);
        settings.set(PlexAccountSettings::httpsGracePeriodKey, 0.5);
        // The flag is static and a sign-in turns it on, so a value left over from an earlier test
        // in the same process would otherwise carry into this one.
        PlexServerFileProvider::isPinSignInActive = false;
    }
    void TearDown() override {
        PlexServerFileProvider::isPinSignInActive = false;
        // The flag and the handler outlive the fixture. A handler may capture a test's locals by
        // reference, so it must not stay installed for the test that follows.
        UIApplication::shared().openURLHandler = nullptr;
    }

    // Asks for the list and blocks until the callback has run. A call that never completes also
    // returns an empty list, but it has then already failed the expectation on wait, so the two
    // cases stay distinguishable in the test report.
    std::vector<PlexServer> resources(bool includeHttps, const std::string& token = "account-token") {
        Completions<std::vector<PlexServer>> done;
        PlexServerFileProvider::getResources("client-uuid", token, includeHttps, [&](auto list) { done.add(list); });
        EXPECT_TRUE(done.wait());
        return done.count() ? done.first() : std::vector<PlexServer>{};
    }

    using Choice = std::pair<std::optional<std::string>, std::optional<URL>>;
    // Returns the id and the address the provider settles on. The tests tell three results apart:
    // both values when an address answered, the id alone when the server is listed but no address
    // was taken, and neither when the server is not listed.
    Choice connect(const std::string& serverId) {
        Completions<Choice> done;
        PlexServerFileProvider::connectToServer("client-uuid", "account-token", serverId,
                                                [&](auto id, auto url) { done.add({id, url}); });
        EXPECT_TRUE(done.wait());
        // The condition is never true, so the main loop simply runs a little longer. A second
        // completion still on its way gets the chance to arrive before the count is checked.
        MainLoop::runUntil([] { return false; }, 0.05);
        EXPECT_EQ(done.count(), 1u);
        return done.count() ? done.first() : Choice{};
    }
};

} // namespace

// ---- Records ----------------------------------------------------------------------------------

TEST(PlexRecords, ResourceFieldsAreReadWithTypeTests) {
    // The dictionary mixes well-typed fields with wrongly typed ones. A bad optional field must
    // leave that field empty without costing the whole record.
    json dictionary = {{"clientIdentifier", "abc"},
                       {"name", "Den"},
                       {"accessToken", "tok"},
                       {"ownerId", 42},
                       {"owned", true},
                       {"createdAt", "2024-03-01T10:00:00Z"},
                       {"lastSeenAt", "not a date"},
                       {"productVersion", 1.32},
                       {"connections", json::array({{{"address", "10.0.0.2"}, {"port", 32400}, {"local", true}},
                                                    {{"uri", "https://x.plex.direct:32400"}, {"port", "32400"}},
                                                    json::object()})}};
    // The second argument becomes plexAccessToken. The dictionary's own accessToken is a separate
    // field and does not replace it.
    auto server = PlexServer::fromDictionary(dictionary, "account");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->id, "abc");
    EXPECT_EQ(server->plexAccessToken, "account");
    EXPECT_EQ(server->ownerId, 42);
    EXPECT_EQ(server->owned, true);
    EXPECT_TRUE(server->createdAt);
    // A date text that cannot be parsed leaves the field empty, and so does the numeric
    // productVersion on the next line, since no number is turned into text.
    EXPECT_FALSE(server->lastSeenAt);
    EXPECT_FALSE(server->productVersion);
    ASSERT_EQ(server->connections.size(), 3u);
    EXPECT_EQ(server->connections[0].port, 32400);
    // The port was given as the text "32400". It is not converted, but the connection itself stays
    // in the list.
    EXPECT_FALSE(server->connections[1].port);
    // An empty object counts as a connection with every field at its default, so the list keeps
    // all three entries in place.
    EXPECT_EQ(server->connections[2], PlexServerConnection{});

    dictionary["ownerId"] = "42";
    // One entry that is not an object empties the whole list: the valid empty object beside it is
    // lost too. This differs from the resource list, where a bad entry is dropped and its
    // neighbours stay.
    dictionary["connections"] = json::array({json::object(), "not an object"});
    server = PlexServer::fromDictionary(dictionary, "account");
    ASSERT_TRUE(server);
    EXPECT_FALSE(server->ownerId);
    EXPECT_TRUE(server->connections.empty());

    // The identifier alone is enough for a record. A missing token or name becomes an empty
    // string, while a missing product stays an empty optional.
    auto bare = PlexServer::fromDictionary(json{{"clientIdentifier", "only"}}, "a");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->accessToken, "");
    EXPECT_EQ(bare->name, "");
    EXPECT_FALSE(bare->product);
    // An identifier of the wrong type is treated like a missing one, and both reject the record.
    EXPECT_FALSE(PlexServer::fromDictionary(json{{"clientIdentifier", 7}}, "a"));
    EXPECT_FALSE(PlexServer::fromDictionary(json{{"name", "no id"}}, "a"));
}

TEST(PlexRecords, JSONFormKeepsEveryField) {
    PlexServer server;
    server.id = "abc";
    server.accessToken = "tok";
    server.plexAccessToken = "acc";
    server.name = "Den";
    server.createdAt = Date::fromTimeIntervalSinceReferenceDate(700000000);
    server.ownerId = 9;
    // The values stand for address, uri, port, local and relay. The uri is empty here, so it must
    // be absent from the JSON below, while relay is set to false and must therefore be written.
    server.connections = {{"10.0.0.2", std::nullopt, 32400, true, false}};
    json form = server;
    // Dates are stored as seconds since the reference date, so the number put in above comes back
    // unchanged.
    EXPECT_EQ(form["createdAt"], 700000000.0);
    EXPECT_FALSE(form.contains("lastSeenAt"));
    EXPECT_EQ(form["connections"][0], (json{{"address", "10.0.0.2"}, {"port", 32400}, {"local", true}, {"relay", false}}));
    EXPECT_EQ(form.get<PlexServer>(), server);
    // Reading the stored form is stricter than fromDictionary: a missing name throws here, whereas
    // the service's dictionary gives an empty name.
    form.erase("name");
    EXPECT_THROW(form.get<PlexServer>(), json::exception);
}

// ---- Resources --------------------------------------------------------------------------------

TEST_F(PlexAccount, ResourcesAreReadPerHTTPSChoice) {
    // The middle entry has no identifier. It is dropped on its own, so three entries in the answer
    // give two servers in their served order.
    account.setResources(true, json::array({resource("a", json::array()), json{{"name", "no identifier"}},
                                            resource("b", json::array())}));
    account.setResources(false, json::array({resource("c", json::array())}));
    auto withHttps = resources(true);
    ASSERT_EQ(withHttps.size(), 2u);
    EXPECT_EQ(withHttps[0].id, "a");
    EXPECT_EQ(withHttps[1].id, "b");
    EXPECT_EQ(withHttps[0].plexAccessToken, "account-token");
    EXPECT_EQ(withHttps[0].accessToken, "server-token");
    auto without = resources(false);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].id, "c");

    auto seen = account.requests("resources");
    ASSERT_EQ(seen.size(), 2u);
    // The query is compared as a list of pairs, so the order of the parameters counts as well as
    // their values.
    EXPECT_EQ(seen[0].query, (std::vector<std::pair<std::string, std::string>>{{"includeRelay", "1"}, {"includeHttps", "1"}}));
    EXPECT_EQ(seen[1].queryValue("includeHttps"), "0");
    EXPECT_EQ(seen[0].header("X-Plex-Token"), "account-token");
    EXPECT_EQ(seen[0].header("X-Plex-Client-Identifier"), "client-uuid");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
}

TEST_F(PlexAccount, ResourceFailuresGiveAnEmptyList) {
    // The account holds a usable server, so the empty result on the next line comes from the
    // refused token and not from an empty list.
    account.setResources(true, json::array({resource("a", json::array())}));
    EXPECT_TRUE(resources(true, "wrong-token").empty());
    // In turn an object where an array is expected, text that is not JSON, no body, and an array
    // whose entries are not objects. Each still completes, with an empty list.
    for (const char* body : {"{\"servers\":[]}", "not json", "", "[1, 2]"}) {
        account.setResources(true, std::string(body));
        EXPECT_TRUE(resources(true).empty()) << body;
    }
    // Nothing listening at all.
    settings.set(PlexAccountSettings::accountServiceOriginKey, "http://127.0.0.1:" + std::to_string(deadPort()));
    EXPECT_TRUE(resources(true).empty());
}

// ---- PIN sign-in ------------------------------------------------------------------------------

TEST_F(PlexAccount, SignInOpensThePageAndPollsUntilTheTokenComes) {
    // Time stands at 100 until the test steps it, which makes the moments of the polling checks
    // observable. The clock is in place before the sign-in starts, so the first delay is already
    // measured on it.
    ScopedManualClock clock(100);
    std::vector<std::string> opened;
    std::mutex mutex;
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        // The test's own wait reads the same list under this lock, so the handler may run on
        // another thread.
        std::lock_guard lock(mutex);
        opened.push_back(url.absoluteString());
        return true;
    };
    Completions<std::pair<std::optional<std::string>, std::optional<NSError>>> done;
    PlexServerFileProvider::requestPin("client-uuid", "3.1.0", "Lumora_iOS", "iPad",
                                       [&](auto token, auto error) { done.add({token, error}); });
    // The clock is not stepped during this wait, so the page must open as soon as the PIN has
    // arrived, independently of the polling timer.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        std::lock_guard lock(mutex);
        return !opened.empty();
    }, 30));
    // The parameters follow "#?" and so belong to the fragment. The square brackets in their names
    // are escaped as %5B and %5D.
    EXPECT_EQ(opened[0], "https://signin.example/auth#?clientID=client-uuid&code=ABCD1234"
                         "&context%5Bdevice%5D%5Bproduct%5D=Lumora&context%5Bdevice%5D%5Bversion%5D=3.1.0"
                         "&context%5Bdevice%5D%5Bplatform%5D=Lumora_iOS&context%5Bdevice%5D%5Bdevice%5D=iPad");
    EXPECT_TRUE(PlexServerFileProvider::isPinSignInActive);
    // No check before the first second has passed; then one a second while nobody links it.
    EXPECT_TRUE(account.requests("pinCheck").empty());
    // Waiting for three checks shows that an answer without a token leads to another check and
    // does not end the sign-in.
    ASSERT_TRUE(stepClockUntil(clock, 1.0, [&] { return account.requests("pinCheck").size() >= 3; }));
    EXPECT_EQ(done.count(), 0u);

    // From here on a check finds the PIN linked. One of the next clock steps brings the token and
    // the single completion.
    account.linkPin("linked-account-token");
    ASSERT_TRUE(stepClockUntil(clock, 1.0, [&] { return done.count() == 1; }));
    EXPECT_EQ(done.first().first, "linked-account-token");

    auto pin = account.requests("pin");
    // One PIN serves the whole sign-in; the repeated checks do not request a new one.
    ASSERT_EQ(pin.size(), 1u);
    EXPECT_EQ(pin[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(pin[0].header("X-Plex-Product"), "Lumora");
    // A check names the PIN twice, by its id in the path and by its code in the query, and carries
    // the same client fields as the PIN request.
    auto check = account.requests("pinCheck").front();
    EXPECT_EQ(check.path, "/api/v2/pins/" + account.lastPinId());
    EXPECT_EQ(check.queryValue("code"), "ABCD1234");
    EXPECT_EQ(check.header("X-Plex-Device"), "iPad");
    EXPECT_EQ(check.header("X-Plex-Version"), "3.1.0");
}

TEST_F(PlexAccount, SignInFailuresCompleteOnceWithoutToken) {
    ScopedManualClock clock(100);
    UIApplication::shared().openURLHandler = [](const URL&) { return true; };
    // Each case has a script that bends the fake's answers and the start of the log line that must
    // follow. The first four fail on the PIN request itself; the last gets its PIN and fails on
    // the first check.
    struct Case {
        const char* name;
        std::function<void(PlexAccountFake&)> script;
        const char* line;
    } cases[] = {
        {"id as text", [](PlexAccountFake& a) { a.setPinAnswer(PlexAccountFake::PinAnswer::idAsText); },
         "[[Plex] authWithPlex: json convert fail "},
        {"service error", [](PlexAccountFake& a) { a.setPinAnswer(PlexAccountFake::PinAnswer::serverError); },
         "[Plex] authWithPlex: network fail "},
        {"empty PIN answer", [](PlexAccountFake& a) { a.setPinAnswer(PlexAccountFake::PinAnswer::emptyBody); },
         "[[Plex] authWithPlex: empty data "},
        {"dropped PIN answer", [](PlexAccountFake& a) { a.setPinAnswer(PlexAccountFake::PinAnswer::dropped); },
         "[Plex] authWithPlex: Failed to generate plex pin "},
        {"check not JSON", [](PlexAccountFake& a) { a.setCheckAnswer(PlexAccountFake::CheckAnswer::notJSON); },
         "[[Plex] getPlexAuthToken: json convert fail"},
    };
    for (const auto& c : cases) {
        // The fake is shared by all cases, so both answers go back to normal first. Otherwise the
        // dropped PIN answer of the fourth case would keep the fifth from ever reaching its check.
        account.setPinAnswer(PlexAccountFake::PinAnswer::normal);
        account.setCheckAnswer(PlexAccountFake::CheckAnswer::normal);
        c.script(account);
        testing::internal::CaptureStdout();
        Completions<std::optional<std::string>> done;
        PlexServerFileProvider::requestPin("client-uuid", "3.1.0", "Lumora_iOS", "iPad",
                                           [&](auto token, auto) { done.add(token); });
        bool ended = stepClockUntil(clock, 1.0, [&] { return done.count() >= 1; });
        // The capture ends before the first ASSERT, because a failing ASSERT returns from the test
        // and would leave standard output captured.
        std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended) << c.name;
        EXPECT_FALSE(done.first()) << c.name;
        EXPECT_NE(output.find(c.line), std::string::npos) << c.name << ": " << output;
        // More time and another turn of the main loop give a leftover check the chance to complete
        // a second time, which the count below would show.
        clock.advance(3);
        MainLoop::runUntil([] { return false; }, 0.05);
        EXPECT_EQ(done.count(), 1u) << c.name;
    }
}

TEST_F(PlexAccount, UnlinkedAnswersKeepPollingAndAClearedFlagEndsSilently) {
    ScopedManualClock clock(100);
    UIApplication::shared().openURLHandler = [](const URL&) { return true; };
    // An error without a token and an empty token both mean that nobody has linked the PIN yet, so
    // neither may end the sign-in.
    for (auto answer : {PlexAccountFake::CheckAnswer::errorWithoutToken, PlexAccountFake::CheckAnswer::emptyToken}) {
        account.setCheckAnswer(answer);
        // The fake's request log runs on through both rounds, so the checks are counted from where
        // this round begins.
        size_t before = account.requests("pinCheck").size();
        Completions<std::optional<std::string>> done;
        PlexServerFileProvider::requestPin("client-uuid", "3.1.0", "Lumora_iOS", "iPad",
                                           [&](auto token, auto) { done.add(token); });
        ASSERT_TRUE(stepClockUntil(clock, 1.0, [&] { return account.requests("pinCheck").size() >= before + 3; }));
        EXPECT_EQ(done.count(), 0u);
        // The list screen goes away: the next check ends the polling, and nobody is told.
        PlexServerFileProvider::isPinSignInActive = false;
        size_t seen = account.requests("pinCheck").size();
        // The result is not looked at, since the condition is meant to stay false. One check may
        // already have been under way when the flag was cleared, which is why the bound below is
        // seen + 1 and not seen.
        stepClockUntil(clock, 1.0, [&] { return account.requests("pinCheck").size() > seen + 1; }, 5);
        size_t last = account.requests("pinCheck").size();
        EXPECT_LE(last, seen + 1);
        EXPECT_EQ(done.count(), 0u);
    }
}

TEST_F(PlexAccount, APinNobodyLinksEndsAtTheTimeLimit) {
    ScopedManualClock clock(100);
    // The limit is measured on the stepped clock: starting at 100, the sign-in ends around 105
    // however long the test really takes.
    settings.set(PlexAccountSettings::signInTimeLimitKey, 5.0);
    UIApplication::shared().openURLHandler = [](const URL&) { return true; };
    Completions<std::optional<std::string>> done;
    PlexServerFileProvider::requestPin("client-uuid", "3.1.0", "Lumora_iOS", "iPad",
                                       [&](auto token, auto) { done.add(token); });
    ASSERT_TRUE(stepClockUntil(clock, 1.0, [&] { return done.count() == 1; }));
    EXPECT_FALSE(done.first());
    size_t checks = account.requests("pinCheck").size();
    // One a second up to the limit (fewer when a busy machine lets a clock step pass first).
    EXPECT_GE(checks, 1u);
    EXPECT_LE(checks, 5u);
    // The condition never holds, so the clock just moves on past the limit. Unchanged counts
    // afterwards show that the polling has stopped and that the completion is not repeated.
    stepClockUntil(clock, 1.0, [] { return false; }, 3);
    EXPECT_EQ(account.requests("pinCheck").size(), checks);
    EXPECT_EQ(done.count(), 1u);
}

TEST(PlexSignInPage, ValuesStayOneValueEach) {
    ScopedPlexSettings settings;
    // The origin ends in a slash here and in the fixture it does not. Both must give a single
    // slash before "auth".
    settings.set(PlexAccountSettings::signInPageOriginKey, std::string("https://signin.example/"));
    // The code contains characters that separate parameters. Unescaped, its & would end the value
    // and start a second code parameter; escaped, it stays one value, a%26code%3Devil%23x.
    auto page = PlexServerFileProvider::signInPageURL("id", "a&code=evil#x", "1.0", "Lumora_iOS", "iPad");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->absoluteString(), "https://signin.example/auth#?clientID=id&code=a%26code%3Devil%23x"
                                      "&context%5Bdevice%5D%5Bproduct%5D=Lumora&context%5Bdevice%5D%5Bversion%5D=1.0"
                                      "&context%5Bdevice%5D%5Bplatform%5D=Lumora_iOS&context%5Bdevice%5D%5Bdevice%5D=iPad");
}

// ---- Connection choice ------------------------------------------------------------------------

TEST(PlexConnectionCandidates, FollowTheConnectionKinds) {
    struct Case {
        const char* name;
        PlexServerConnection connection;
        std::vector<std::string> texts;
    } cases[] = {
        {"local with address and https uri",
         {"10.0.0.2", "https://10-0-0-2.abc.plex.direct:32400", 32400, true, false},
         {"http://10.0.0.2:32400", "https://10-0-0-2.abc.plex.direct:32400"}},
        {"local with address and plain uri", {"10.0.0.2", "http://10.0.0.2:32400", 32400, true, false},
         {"http://10.0.0.2:32400"}},
        {"local IPv6 address", {"fd00::2", std::nullopt, 32400, true, false}, {"http://[fd00::2]:32400"}},
        {"local without port", {"10.0.0.2", "https://local.example:32400", std::nullopt, true, false},
         {"https://local.example:32400"}},
        {"remote", {"203.0.113.9", "https://remote.example:443/", 443, false, true}, {"https://remote.example:443/"}},
        {"remote without uri", {"203.0.113.9", std::nullopt, 443, false, false}, {}},
        {"local unknown", {"10.0.0.2", "http://10.0.0.2:32400", 32400, std::nullopt, false}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlexServerFileProvider::candidateTexts(c.connection), c.texts) << c.name;
}

TEST_F(PlexAccount, TheFirstAddressThatAnswersWins) {
    // Each fake has its own loopback address, so the chosen URL tells which of them won.
    PlexMediaServerFake slowLocal("127.0.0.2"), good("127.0.0.3"), refusing("127.0.0.4");
    // The verdict comes with the good answer, never with the time limit: the fixture's 3 s was
    // passed under ThreadSanitizer on a loaded machine before the refusing probe had arrived.
    settings.set(PlexAccountSettings::probeTimeoutKey, 60.0);
    // The local address answers only after the verdict (held until the fake ends): a fixed
    // delay let it win on a loaded machine before the others had been asked.
    slowLocal.setProbe(200, {}, true);
    // A 404 does not make an address the winner, while the 401 of the good one does: a server that
    // asks for credentials has shown that it is there.
    refusing.setProbe(404);
    // The winner answers once the refusing address has its probe: a verdict cancels the probes
    // still on their way, and on a loaded machine that one could otherwise never arrive.
    good.handle("probe", [&refusing](const PlexFakeRequest&) {
        refusing.waitForRequests("probe", 1);
        return PlexFakeServer::Answer{401, "", "text/plain"};
    });
    int dead = deadPort();
    // Another server is listed first, so the right entry must be found by its identifier and not
    // by its position.
    account.setResources(true,
                         json::array({resource("other", json::array()),
                                      resource("srv", json::array({
                                          connection("http://127.0.0.1:" + std::to_string(dead), true, "127.0.0.1", dead),
                                          connection("", true, "127.0.0.2", slowLocal.port()),
                                          connection(refusing.origin(), false),
                                          connection(good.origin(), false),
                                      }))}));
    auto [id, url] = connect("srv");
    EXPECT_EQ(id, "srv");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), good.origin());
    // Every address was tried without the client's fields.
    for (auto* server : {static_cast<PlexFakeServer*>(&good), static_cast<PlexFakeServer*>(&refusing)}) {
        auto probes = server->requests("probe");
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_FALSE(probes[0].hasHeader("X-Plex-Token"));
        EXPECT_FALSE(probes[0].hasHeader("X-Plex-Client-Identifier"));
    }
    // The held address was asked too, and yet the verdict did not wait for it. The addresses are
    // therefore probed side by side and not one after the other.
    EXPECT_TRUE(slowLocal.waitForRequests("probe", 1));
    // One list request means that the second attempt, without HTTPS, is not made once the first
    // has found an address.
    EXPECT_EQ(account.requests("resources").size(), 1u);
}

TEST_F(PlexAccount, NothingAnsweringRetriesWithoutHTTPSThenGivesTheIdAlone) {
    PlexMediaServerFake held("127.0.0.2"), failing("127.0.0.3"), laterGood("127.0.0.4");
    // The held address gives no answer, so the first attempt lasts until this limit. A small value
    // keeps the test short.
    settings.set(PlexAccountSettings::probeTimeoutKey, 1.0);
    held.setProbe(200, {}, true);
    failing.setProbe(500);
    // A 403 counts as an answer, like the 401 elsewhere, while the 500 of the failing server does
    // not.
    laterGood.setProbe(403);
    account.setResources(true, json::array({resource("srv", json::array({connection(held.origin(), false),
                                                                         connection(failing.origin(), false)}))}));
    account.setResources(false, json::array({resource("srv", json::array({connection(laterGood.origin(), false)}))}));
    auto [id, url] = connect("srv");
    EXPECT_EQ(id, "srv");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), laterGood.origin());
    auto lists = account.requests("resources");
    ASSERT_EQ(lists.size(), 2u);
    // The second list is requested only after the first attempt has come to nothing, and this time
    // without https addresses.
    EXPECT_EQ(lists[1].queryValue("includeHttps"), "0");

    // The first list is still the one set above, so now both attempts fail. The id is still
    // reported, because the server is listed and merely out of reach.
    account.setResources(false, json::array({resource("srv", json::array({connection(failing.origin(), false)}))}));
    auto [again, none] = connect("srv");
    EXPECT_EQ(again, "srv");
    EXPECT_FALSE(none);
    held.release();
}

TEST_F(PlexAccount, AServerNoLongerListedGivesNeitherIdNorAddress) {
    account.setResources(true, json::array({resource("other", json::array())}));
    auto [id, url] = connect("srv");
    EXPECT_FALSE(id);
    EXPECT_FALSE(url);
    // A server with no usable address ends both attempts at once.
    account.setResources(true, json::array({resource("srv", json::array({json{{"uri", "http://x"}}}))}));
    // The entry set above has a uri but no local flag, so it yields no candidates; this one has no
    // connections at all. With nothing to probe, the id comes back alone.
    account.setResources(false, json::array({resource("srv", json::array())}));
    auto [found, none] = connect("srv");
    EXPECT_EQ(found, "srv");
    EXPECT_FALSE(none);
}

TEST_F(PlexAccount, ALocalIPv6AddressIsReached) {
    std::unique_ptr<PlexMediaServerFake> v6;
    try {
        v6 = std::make_unique<PlexMediaServerFake>("::1");
    } catch (const std::exception& e) {
        // The fake throws when it cannot be set up on ::1. GTEST_FAIL also returns from the test,
        // so the empty pointer is not used below.
        GTEST_FAIL() << "no IPv6 loopback here: " << e.what();
    }
    account.setResources(true, json::array({resource("srv", json::array({connection("", true, "::1", v6->port())}))}));
    auto [id, url] = connect("srv");
    ASSERT_TRUE(url);
    // The address contains colons itself, so it needs brackets to keep the port apart.
    EXPECT_EQ(url->absoluteString(), "http://[::1]:" + std::to_string(v6->port()));
}

TEST_F(PlexAccount, APlainWinnerWaitsBrieflyForTheHTTPSAddressOrIsRefused) {
    PlexMediaServerFake plain("127.0.0.2");
    plain.setProbe(401);
    // An https address that does not resolve: the plain one is taken once it has failed.
    json local = connection("https://unresolvable.invalid:32400", true, "127.0.0.2", plain.port());
    account.setResources(true, json::array({resource("srv", json::array({local}))}));
    auto [id, url] = connect("srv");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), plain.origin());

    // Now the plain address is not taken although it still answers. The refusal ends the first
    // attempt without a result, so the second list has to be filled too, and the id comes back
    // alone.
    settings.set(PlexAccountSettings::refusePlainHTTPKey, true);
    account.setResources(false, json::array({resource("srv", json::array({local}))}));
    auto [again, refused] = connect("srv");
    EXPECT_EQ(again, "srv");
    EXPECT_FALSE(refused);
}

TEST_F(PlexAccount, AVerifiableHTTPSAddressIsPreferredOverThePlainOneOfTheSameConnection) {
    // The https address answers a little later than the plain one: within the grace it wins, so
    // the server's token does not travel in the clear.
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake secure;
    ASSERT_TRUE(secure.ready());
    DriveFake::Response late = DriveFake::Response::withStatus(401);
    // The plain address answers at once and the secure one 0.3 s later. That lies well inside the
    // grace period of 5 set below; the fixture's 0.5 would leave a margin of just 0.2 on a busy
    // machine.
    late.delay = std::chrono::milliseconds(300);
    // The probe is a HEAD request for the library sections, so the secure fake has to answer that
    // method on that path.
    secure.route("HEAD", "/library/sections", late);
    PlexMediaServerFake plain("127.0.0.2");
    plain.setProbe(401);
    settings.set(PlexAccountSettings::httpsGracePeriodKey, 5.0);
    json local = connection(secure.baseURL(), true, "127.0.0.2", plain.port());
    account.setResources(true, json::array({resource("srv", json::array({local}))}));
    auto [id, url] = connect("srv");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), secure.baseURL());
    // Both addresses were asked once: the early plain answer did not cancel the https probe, and
    // nothing was asked again after the choice.
    EXPECT_EQ(plain.requests("probe").size(), 1u);
    EXPECT_EQ(secure.requestCount("/library/sections"), 1u);
}
