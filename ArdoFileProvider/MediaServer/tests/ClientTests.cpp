// The media-server client against the loopback fake: identity, request shape, sign-in, system
// and user records, failures and archiving.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Platform/Foundation/URLSessionTrust.h"

#include "tests/support/DriveFake.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/SelfSignedServer.h"
#include "tests/support/TricklingServer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace std::chrono_literals;
using nlohmann::json;
using MSP = MediaServerFileProvider;

namespace {

// Long enough for a busy machine; the calls' own time-outs are shorter.
constexpr auto kWait = 60s;

// Gives every test the same identity, which the header and query expectations below spell out
// literally. `base` must parse as a URL, because the optional is dereferenced directly; a scheme
// the provider refuses comes back as a null pointer.
std::shared_ptr<MSP> client(const std::string& base, std::optional<URLCredential> credential = std::nullopt,
                            std::optional<std::string> token = std::nullopt,
                            std::optional<std::string> userId = std::nullopt) {
    return MSP::make(*URL::string(base), std::move(credential), "Lumora_iOS", "iPhone", "dev-1", "2.3", token, userId);
}

// The outcome of one sign-in. `calls` stays 0 when no answer came in time, so a check for 1 also
// catches a call that never completes.
struct SignIn {
    std::optional<std::string> token, userId;
    int status = 0;
    std::optional<NSError> error;
    int calls = 0;
};

// Blocks until authenticate answers or kWait runs out. Only the first answer reaches the promise,
// since a second set_value would throw; a repeated answer just raises the counter, which is shared
// so that it outlives this function.
SignIn signIn(MSP& provider) {
    std::promise<SignIn> done;
    auto calls = std::make_shared<std::atomic<int>>(0);
    provider.authenticate([&done, calls](auto token, auto userId, int status, auto error) {
        if (++*calls == 1) done.set_value({token, userId, status, error, 1});
    });
    // Taking the future after the call has started loses nothing: an answer that is already there
    // waits in the promise's shared state.
    auto future = done.get_future();
    if (future.wait_for(kWait) != std::future_status::ready) return {};
    return future.get();
}

// Makes a completion-style call blocking. The completion's arguments brace-initialise a T, so T's
// fields must stand in the order of the callback's parameters. None means that nothing arrived
// within kWait; the promise is jointly owned with the completion, so a late answer still has a
// live one to fill.
template <class T, class Call> std::optional<T> await(Call call) {
    auto done = std::make_shared<std::promise<T>>();
    call([done](auto... values) { done->set_value(T{values...}); });
    auto future = done->get_future();
    if (future.wait_for(kWait) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// Filled by await from the picture link's completion: the field order is the order of its
// arguments.
struct Link {
    std::optional<std::string> url;
    std::optional<NSError> error;
};
struct UserAnswer {
    std::optional<EmbyMediaServerUserInfo> user;
    std::optional<NSError> error;
};

// A loopback port nothing listens on.
int closedPort() {
    // The port is left at 0, so bind lets the system choose a free one. The socket never listens,
    // and after the close a connection to that port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname fills in the port that bind chose, in network byte order, hence the ntohs on
    // return.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(MediaServerIdentity, AuthorizationValuesAndQueryItems) {
    auto bare = MSP::make(*URL::string("http://h/emby"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(bare);
    // Without any identity part the header is the scheme word alone, with no trailing space or
    // comma.
    EXPECT_EQ(bare->authorizationHeader(), "Emby");
    EXPECT_EQ(bare->escapedAuthorizationHeader(), "Emby");
    EXPECT_TRUE(bare->authQueryParams().empty());

    auto two = MSP::make(*URL::string("http://h/emby"), std::nullopt, "Lumora_iOS", std::nullopt, "dev-1",
                         std::nullopt, std::nullopt, std::nullopt);
    // Absent values drop out together with their separator. The escaped form differs here only in
    // the backslash before the comma between parts.
    EXPECT_EQ(two->authorizationHeader(), R"(Emby Client="Lumora_iOS", DeviceId="dev-1")");
    EXPECT_EQ(two->escapedAuthorizationHeader(), R"(Emby Client="Lumora_iOS"\, DeviceId="dev-1")");

    // An empty user id counts as present and gives UserId="", while an absent one is left out. The
    // token stays out of this header but appears twice among the query items, under two names.
    auto full = client("http://h/emby", std::nullopt, "tok", "");
    EXPECT_EQ(full->authorizationHeader(),
              R"(Emby UserId="", Client="Lumora_iOS", Device="iPhone", DeviceId="dev-1", Version="2.3")");
    std::vector<URLQueryItem> expected = {{"X-Emby-Client", "Lumora_iOS"}, {"X-Emby-Device-Name", "iPhone"},
                                          {"X-Emby-Device-Id", "dev-1"},   {"X-Emby-Client-Version", "2.3"},
                                          {"X-Emby-Token", "tok"},         {"api_key", "tok"}};
    EXPECT_EQ(full->authQueryParams(), expected);

    // The query items stay as made; the header follows the fields at once.
    auto later = client("http://h/emby");
    later->setAccessToken("new");
    later->setUserId("u9");
    // Four items are client, device name, device id and version. Setting the token after creation
    // adds neither of its two items, so code that needs them must pass the token to make.
    EXPECT_EQ(later->authQueryParams().size(), 4u);
    EXPECT_EQ(later->authorizationHeader().rfind(R"(Emby UserId="u9", Client=)", 0), 0u);
}

TEST(MediaServerIdentity, HostileValuesCannotEndAPart) {
    // The value is a"b\c,d. Both forms put a backslash before the quote and the backslash, giving
    // a\"b\\c; only the escaped form goes on to turn the comma into \, as well.
    auto provider = client("http://h/emby", std::nullopt, std::nullopt, R"(a"b\c,d)");
    EXPECT_EQ(provider->authorizationHeader().rfind(R"(Emby UserId="a\"b\\c,d", Client=)", 0), 0u);
    auto escaped = provider->escapedAuthorizationHeader();
    EXPECT_EQ(escaped.rfind(R"(Emby UserId="a\"b\\c\,d"\, Client=)", 0), 0u) << escaped;
    // Every comma of the escaped form is escaped, so a comma-separated list keeps it whole.
    for (size_t i = escaped.find(','); i != std::string::npos; i = escaped.find(',', i + 1))
        EXPECT_EQ(escaped[i - 1], '\\') << escaped;
}

TEST(MediaServerClient, SchemesAndTheBaseURLsSlash) {
    // The scheme is compared without regard to letter case. A text with another scheme, or with
    // none, gives no provider.
    EXPECT_TRUE(client("HTTPS://h:8920/emby"));
    EXPECT_FALSE(client("ftp://h/emby"));
    EXPECT_FALSE(client("h/emby"));
    // A missing final slash is added and an existing one is not doubled. It matters because a
    // relative path resolved against ".../emby" replaces "emby", while against ".../emby/" it
    // lands below it.
    EXPECT_EQ(client("http://h:8096/emby")->baseURL()->absoluteString(), "http://h:8096/emby/");
    EXPECT_EQ(client("http://h:8096/jf/")->baseURL()->absoluteString(), "http://h:8096/jf/");
}

TEST(MediaServerClient, RequestPathsEncodeIdsAsOneSegment) {
    auto provider = client("http://h/emby", std::nullopt, "tok");
    struct Case {
        std::string id;
        std::optional<std::string> segment;
    };
    // An id must remain a single path segment. Separators are percent-encoded, and so is the
    // percent sign itself: "50%" becomes "50%25" and decodes back to the same id. The dot segments
    // give none, since encoding leaves dots as they are and URL resolution would step through the
    // path. "é" is encoded as its two UTF-8 bytes.
    const Case cases[] = {{"abc-1", "abc-1"},       {"a/b", "a%2Fb"}, {"a?x=1#f", "a%3Fx%3D1%23f"},
                          {"50%", "50%25"},          {"..", std::nullopt}, {".", std::nullopt},
                          {"é", "%C3%A9"}};
    for (const auto& c : cases) EXPECT_EQ(MSP::pathSegment(c.id), c.segment) << c.id;
    // The path is expected to be encoded already and is not encoded again: "%2F" stays "%2F".
    // Query values are encoded by makeRequest, and an item without a value becomes a bare name
    // with no equals sign.
    auto request = provider->makeRequest("Users/" + *MSP::pathSegment("a/b?c"), {{"tag", "x&y=z #%é"}, {"flag", std::nullopt}}, "GET");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url->absoluteString(), "http://h/emby/Users/a%2Fb%3Fc?tag=x%26y%3Dz%20%23%25%C3%A9&flag");
    EXPECT_EQ(request->timeoutInterval, 60);
    EXPECT_EQ(request->value("Content-Type"), "application/json");
    EXPECT_EQ(request->value("X-Emby-Token"), "tok");
    EXPECT_EQ(request->value("User-Agent"), "Lumora/" + provider->appVersion());

    // A line break in a value would add a header of its own: no request at all.
    provider->setUserId("u1\r\nX-Evil: 1");
    EXPECT_FALSE(provider->makeRequest("System/Info", {}, "GET"));
}

// Runs each sign-in test once for every Options value listed at the instantiation below, so
// expected paths are built from GetParam().basePath instead of being written out.
class MediaServerSignIn : public MediaServerFakeTest, public testing::WithParamInterface<MediaServerFake::Options> {
protected:
    void SetUp() override {
        // The function-local static registers the authority once per process, before the first
        // fake is contacted. Keeping the result lets every later SetUp fail too if that
        // registration failed.
        static const bool trusted = URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<MediaServerFake>(GetParam());
        ASSERT_TRUE(fake->ready());
        watch(*fake);
        // These values break a request if used raw: the password holds a comma and a quote, the id
        // a slash, and the image tag an ampersand and an equals sign. The two policy flags differ,
        // so no single default could satisfy both checks.
        fake->addUser({"ann", "pa,ss\"word", "u/1", "tok-1",
                       json{{"PrimaryImageTag", "t&g=1"},
                            {"DateCreated", "2024-02-03T04:05:06.0000000Z"},
                            {"Policy", {{"IsAdministrator", true}, {"EnableContentDownloading", false}}}}});
    }
    std::unique_ptr<MediaServerFake> fake;
};

TEST_P(MediaServerSignIn, SignsInAndReadsTheServerAndTheUser) {
    auto provider = client(fake->baseURL(), URLCredential("ann", "pa,ss\"word"));
    ASSERT_TRUE(provider);
    auto result = signIn(*provider);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.token, "tok-1");
    EXPECT_EQ(result.userId, "u/1");
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(provider->accessToken()) << "the caller stores the token";

    auto requests = fake->requests("Users/AuthenticateByName");
    ASSERT_EQ(requests.size(), 1u);
    // The raw path is compared, so the base path must appear exactly once and the separator must
    // not be doubled.
    EXPECT_EQ(requests[0].rawPath, GetParam().basePath + "/Users/AuthenticateByName");
    EXPECT_EQ(requests[0].rawQuery, "");
    // Before sign-in the token header is missing altogether, not sent empty; likewise the
    // authorization value below has no UserId part.
    EXPECT_FALSE(requests[0].hasHeader("X-Emby-Token"));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("X-Emby-Authorization"),
              R"(Emby Client="Lumora_iOS", Device="iPhone", DeviceId="dev-1", Version="2.3")");
    EXPECT_EQ(json::parse(requests[0].body), (json{{"Username", "ann"}, {"Pw", "pa,ss\"word"}}));

    // Sign-in leaves the provider unchanged, so both values must be stored here before the calls
    // below: the user's path is built from the id, and the requests carry the token.
    provider->setAccessToken(result.token);
    provider->setUserId(result.userId);
    auto info = await<MediaServerSystemInfo>([&](auto done) { provider->getSystemInfo(done); });
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, "fake-server");
    EXPECT_EQ(info->serverName, "Fake Server");

    auto user = await<UserAnswer>([&](auto done) { provider->getUserInfo(done); });
    ASSERT_TRUE(user && user->user);
    EXPECT_FALSE(user->error);
    EXPECT_EQ(user->user->id, "u/1");
    EXPECT_EQ(user->user->policy->enableContentDownloading, false);
    EXPECT_EQ(user->user->policy->isAdministrator, true);
    EXPECT_TRUE(user->user->dateCreated);

    auto link = await<Link>([&](auto done) { provider->getUserPrimaryImageURL(done); });
    ASSERT_TRUE(link && link->url);
    // Traced from the record above: the id "u/1" becomes "u%2F1" and the tag "t&g=1" becomes
    // "t%26g%3D1". The whole link is compared as text, so the order of the parameters counts too.
    EXPECT_EQ(*link->url, fake->baseURL() + "/Users/u%2F1/Images/Primary?height=100&tag=t%26g%3D1&quality=100");

    auto userRequests = fake->requests("Users/{userId}");
    // One request comes from getUserInfo and one from the picture link, which reads the user
    // record to learn the image tag.
    ASSERT_EQ(userRequests.size(), 2u);
    for (const auto& r : userRequests) {
        EXPECT_EQ(r.rawPath, GetParam().basePath + "/Users/u%2F1");
        EXPECT_EQ(r.header("X-Emby-Token"), "tok-1");
        EXPECT_EQ(r.header("X-Emby-Authorization").rfind(R"(Emby UserId="u/1", Client="Lumora_iOS")", 0), 0u);
        EXPECT_EQ(r.header("User-Agent"), "Lumora/" + provider->appVersion());
    }
    EXPECT_EQ(fake->requests("System/Info").at(0).header("X-Emby-Token"), "tok-1");
}

TEST_P(MediaServerSignIn, AWrongPasswordIsA401WithoutToken) {
    auto provider = client(fake->baseURL(), URLCredential("ann", "nope"));
    // The capture has to start before the call and end after its completion, because the status
    // line is printed while the answer is handled.
    testing::internal::CaptureStdout();
    auto result = signIn(*provider);
    auto printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.status, 401);
    EXPECT_FALSE(result.token);
    EXPECT_FALSE(result.userId);
    // A refusal is told by the status alone. Callers must check the status or the token and not
    // rely on an error being set.
    EXPECT_FALSE(result.error);
    EXPECT_NE(printed.find("statusCode: 401"), std::string::npos);
    EXPECT_EQ(printed.find("nope"), std::string::npos) << "the password is never printed";
}

// The runs cover a base path of one segment, one of two segments, and the first again with the
// second option turned on.
INSTANTIATE_TEST_SUITE_P(BasePathsAndSchemes, MediaServerSignIn,
                         testing::Values(MediaServerFake::Options{"/emby", false},
                                         MediaServerFake::Options{"/jellyfin/base", false},
                                         MediaServerFake::Options{"/emby", true}));

class MediaServerFailures : public MediaServerFakeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fake.ready());
        watch(fake);
        fake.addUser({"ann", "pw", "u1", "tok-1"});
    }
    MediaServerFake fake;
};

TEST_F(MediaServerFailures, SignInAnswersEachEndOnce) {
    struct Case {
        const char* name;
        MediaServerFake::Answer answer;
        int status;
    };
    // Token and user id are handed out together or not at all: a 200 that lacks one of them, or
    // whose id is a number, gives neither. A status from the server is passed on as it came, such
    // as 502 or 204; a dropped connection has none and is reported as 500.
    const Case cases[] = {
        {"token without user", MediaServerFake::Answer::json({{"AccessToken", "t"}}), 200},
        {"user without token", MediaServerFake::Answer::json({{"User", {{"Id", "u1"}}}}), 200},
        {"numeric user id", MediaServerFake::Answer::json({{"AccessToken", "t"}, {"User", {{"Id", 5}}}}), 200},
        {"not JSON", MediaServerFake::Answer::text("<html>", 502), 502},
        {"empty body", MediaServerFake::Answer::text("", 204), 204},
        {"dropped", MediaServerFake::Answer::dropped(), 500},
    };
    for (const auto& c : cases) {
        fake.inject("Users/AuthenticateByName", c.answer);
        // A new provider for each case keeps one case's outcome from touching the next.
        auto provider = client(fake.baseURL(), URLCredential("ann", "pw"));
        auto result = signIn(*provider);
        EXPECT_EQ(result.calls, 1) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_FALSE(result.token) << c.name;
        EXPECT_FALSE(result.userId) << c.name;
    }
}

TEST_F(MediaServerFailures, AnUnreachableServerOrAnUnsafeIdentityIs500) {
    // The refused connection yields no HTTP status, so the completion hears 500 in its place.
    auto down = client("http://127.0.0.1:" + std::to_string(closedPort()) + "/emby", URLCredential("ann", "pw"));
    auto result = signIn(*down);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.status, 500);
    EXPECT_FALSE(result.token);

    // No request can be formed: answered at once on this thread instead of never.
    auto unsafe = client(fake.baseURL(), URLCredential("ann", "pw"));
    unsafe->setUserId("u\n1");
    int calls = 0, status = 0;
    // The counters are plain locals captured by reference and are read right after the call
    // without waiting. That works only because this completion runs before authenticate returns.
    unsafe->authenticate([&](auto, auto, int s, auto) {
        ++calls;
        status = s;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, 500);
    // The first provider pointed at the closed port, so any request recorded here could only come
    // from the one with the line break.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(MediaServerFailures, ASelfSignedServerIsRefused) {
    // The prepared answer is a complete sign-in with token and user. An empty result therefore
    // shows that the connection was refused, not that the answer was unusable.
    SelfSignedServer server({{"POST", "/emby/Users/AuthenticateByName", 200, R"({"AccessToken":"t","User":{"Id":"u"}})"}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    auto provider = client(server.url("/emby"), URLCredential("ann", "pw"));
    auto result = signIn(*provider);
    EXPECT_EQ(result.status, 500);
    EXPECT_FALSE(result.token);
}

TEST_F(MediaServerFailures, UserAndSystemFailuresGiveTheirEmptyResults) {
    auto provider = client(fake.baseURL(), std::nullopt, "tok-1", "u1");
    // A status that reports failure becomes an error of the domain "http error" with the status as
    // its code, and the body text is not taken for a user.
    fake.inject("Users/{userId}", MediaServerFake::Answer::text("Unauthorized", 401));
    auto unauthorized = await<UserAnswer>([&](auto done) { provider->getUserInfo(done); });
    ASSERT_TRUE(unauthorized);
    EXPECT_FALSE(unauthorized->user);
    ASSERT_TRUE(unauthorized->error);
    EXPECT_EQ(unauthorized->error->domain, "http error");
    EXPECT_EQ(unauthorized->error->code, 401);

    // A record with nothing but an id gives neither a user nor an error. A caller must test the
    // user itself, since a missing error does not mean success.
    fake.inject("Users/{userId}", MediaServerFake::Answer::json({{"Id", "u1"}}));
    auto noPolicy = await<UserAnswer>([&](auto done) { provider->getUserInfo(done); });
    ASSERT_TRUE(noPolicy);
    EXPECT_FALSE(noPolicy->user);
    EXPECT_FALSE(noPolicy->error);
    // Without an image tag there is no link, which again is not an error: a user without a picture
    // is an ordinary case.
    auto noTag = await<Link>([&](auto done) { provider->getUserPrimaryImageURL(done); });
    ASSERT_TRUE(noTag);
    EXPECT_FALSE(noTag->url);
    EXPECT_FALSE(noTag->error);

    // An empty body with status 200 ends the same way, with both fields empty.
    fake.inject("Users/{userId}", MediaServerFake::Answer::text("", 200));
    auto empty = await<UserAnswer>([&](auto done) { provider->getUserInfo(done); });
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->user);
    EXPECT_FALSE(empty->error);

    // A record without an id is dropped whole, so even the server name that was sent comes back
    // empty. This completion has no error argument; the empty id is the sign of failure.
    fake.inject("System/Info", MediaServerFake::Answer::json({{"ServerName", "No Id"}}));
    auto info = await<MediaServerSystemInfo>([&](auto done) { provider->getSystemInfo(done); });
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, "");
    EXPECT_EQ(info->serverName, "");

    // With the injected answers gone, the fake checks the token itself, and the 401 below is its
    // own verdict on "wrong".
    fake.clearInjections();
    provider->setAccessToken("wrong");
    auto refused = await<UserAnswer>([&](auto done) { provider->getUserInfo(done); });
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(refused->error->code, 401);

    // This client has no user id to build the path from. The domain differs from the "http error"
    // of a refusing server, which tells this 500 apart from a status that was received.
    auto anonymous = client(fake.baseURL());
    auto noUser = await<UserAnswer>([&](auto done) { anonymous->getUserInfo(done); });
    ASSERT_TRUE(noUser && noUser->error);
    EXPECT_EQ(noUser->error->domain, "unknwon error");
    EXPECT_EQ(noUser->error->code, 500);
}

TEST_F(MediaServerFailures, AStalledAnswerEndsAtTheCallsTimeOut) {
    auto provider = client(fake.baseURL(), std::nullopt, "tok-1", "u1");
    // The picture link waits 3 s at most.
    fake.inject("Users/{userId}", MediaServerFake::Answer::stalled());
    auto stalled = await<Link>([&](auto done) { provider->getUserPrimaryImageURL(done); });
    // Releasing must wait until the call has ended; any earlier, the answer could arrive before
    // the time-out and the test would prove nothing.
    fake.releaseStalled();
    ASSERT_TRUE(stalled);
    EXPECT_FALSE(stalled->url);
    // A time-out does set the error, unlike a user without a picture, where link and error are
    // both empty.
    EXPECT_TRUE(stalled->error);

}

// A server that answers every call with JSON a byte at a time, fast enough that the idle timer
// never fires: each call ends at the session's answer deadline (a few times its request
// timeout, shortened here), with the timeout that names it, instead of staying open.
TEST(MediaServerClient, AnswersThatTrickleEndAtTheAnswerDeadline) {
    // The body opens a JSON array and then sends one space per chunk. Spaces are legal there, so
    // the text stays incomplete without becoming invalid, and neither a parse failure nor an end
    // of data can finish the call.
    TricklingServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "1\r\n[\r\n",
                           "1\r\n \r\n", 50ms);
    auto provider = client("http://127.0.0.1:" + std::to_string(server.port()), std::nullopt, "tok-1", "u1");
    // At one piece every 50 ms, about ten arrive within this half second. The idle timer restarts
    // with each, which leaves the overall deadline as the one limit that can end the call.
    provider->setRequestTimeoutLimitForTesting(0.5);
    // This struct and the next mirror the argument order of their completions, as await requires.
    struct Items {
        std::optional<std::vector<MediaServerItem>> items;
        std::optional<NSError> error;
    };
    struct Item {
        std::optional<MediaServerItem> item;
        std::optional<NSError> error;
    };
    struct Call {
        const char* name;
        // Reduces answers of different types to their error so that one loop can check them all.
        // An await that ran out also gives none, so the assertion on the error catches both a call
        // that succeeded and one that hung.
        std::function<std::optional<NSError>()> run;
    };
    const Call calls[] = {
        {"user views",
         [&] {
             auto answer = await<Items>([&](auto done) { provider->getUserViews(done); });
             return answer ? answer->error : std::nullopt;
         }},
        {"an item",
         [&] {
             auto answer = await<Item>([&](auto done) { provider->getItem("it-1", done); });
             return answer ? answer->error : std::nullopt;
         }},
        {"the user",
         [&] {
             auto answer = await<UserAnswer>([&](auto done) { provider->getUserInfo(done); });
             return answer ? answer->error : std::nullopt;
         }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        // The count runs on across the calls, which share one server, so each call is measured
        // from its own start.
        const auto before = server.piecesSent();
        auto error = call.run();
        ASSERT_TRUE(error) << "the call did not end with an error";
        EXPECT_EQ(error->domain, NSURLErrorDomain);
        EXPECT_EQ(error->code, NSURLErrorTimedOut);
        // The error code only says that time ran out; this entry tells which limit did it.
        EXPECT_EQ(error->userInfo[URLErrorDeadlineKey], "answer") << error->localizedDescription();
        // More than ten pieces at 50 ms apart span about the half second of the request timeout,
        // so the call lasted that long while data was still arriving.
        EXPECT_GT(server.piecesSent(), before + 10) << "the answer kept coming all the while";
    }
}

TEST(MediaServerFakeTable, MisspeltPathsAndParametersFailTheTest) {
    // Unlike the fakes of the fixtures, this one is not passed to watch(): its protocol failures
    // are provoked here and collected further down.
    MediaServerFake fake;
    ASSERT_TRUE(fake.ready());
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    struct Case {
        const char* method;
        const char* path;
        std::vector<URLQueryItem> query;
    };
    // A misspelt path, a parameter in the wrong letter case and a path in the wrong letter case:
    // the fake matches names exactly, so each is a failure of its own.
    const Case cases[] = {
        {"POST", "Users/AuthenticateByNam", {}},
        {"GET", "Users/u1/Images/Primary", {{"Height", "100"}}},
        {"GET", "users/u1", {}},
    };
    // User and token are valid, so the 400 expected below is about the form of the request and not
    // about access.
    auto provider = client(fake.baseURL(), URLCredential("ann", "pw"), "tok-1", "u1");
    for (const auto& c : cases) {
        auto request = provider->makeRequest(c.path, c.query, c.method);
        ASSERT_TRUE(request);
        auto answered = std::make_shared<std::promise<int>>();
        provider->startDataTask(*request, [answered](auto, auto response, auto) {
            // 0 stands for a transfer without a response, which cannot be mistaken for the fake's
            // 400.
            answered->set_value(response ? response->statusCode : 0);
        });
        auto status = answered->get_future();
        ASSERT_EQ(status.wait_for(kWait), std::future_status::ready);
        EXPECT_EQ(status.get(), 400);
    }
    testing::TestPartResultArray reported;
    {
        // While this object lives, test failures raised on the current thread go to the array
        // instead of failing the test. The inner block ends its life before the checks that
        // follow, which must count as usual.
        testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
        // Has to be called on this thread, as failures from other threads are not intercepted.
        fake.reportProtocolFailures();
    }
    // Must be an assertion that stops the test, since the entries 0 to 2 are read next.
    ASSERT_EQ(reported.size(), 3);
    for (int i = 0; i < reported.size(); ++i) EXPECT_TRUE(reported.GetTestPartResult(i).nonfatally_failed());
    // The failures come in the order in which the requests were made, so each message can be
    // matched to its case.
    std::string first = reported.GetTestPartResult(0).message(), second = reported.GetTestPartResult(1).message(),
                third = reported.GetTestPartResult(2).message();
    EXPECT_NE(first.find("POST /emby/Users/AuthenticateByNam: no route"), std::string::npos) << first;
    EXPECT_NE(second.find("GET /emby/Users/u1/Images/Primary?Height=100"), std::string::npos) << second;
    EXPECT_NE(third.find("GET /emby/users/u1: no route"), std::string::npos) << third;
}

TEST(MediaServerArchive, ComesBackWithoutIdentityOrToken) {
    auto provider = client("https://h:8920/emby", URLCredential("ann", "secret"), "tok", "u1");
    provider->setUseCache(true);
    auto archive = provider->encode();
    EXPECT_EQ(resourceValue<std::string>(archive, "credential"), "ann");
    // Walks every entry instead of a list of known keys, so a text entry added to the archive
    // later is searched for the password and the token as well.
    for (const auto& [key, value] : archive) {
        if (auto text = resourceValue<std::string>(archive, key)) {
            EXPECT_EQ(text->find("secret"), std::string::npos) << key;
            EXPECT_EQ(text->find("tok"), std::string::npos) << key;
        }
    }
    auto back = MSP::decode(archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), "MediaServer");
    EXPECT_EQ(back->baseURL()->absoluteString(), "https://h:8920/emby/");
    // The user name survives the archive but the password does not, so the restored credential
    // cannot sign in until a password is supplied.
    EXPECT_EQ(back->credential()->user, "ann");
    EXPECT_FALSE(back->credential()->password);
    EXPECT_TRUE(back->useCache());
    // None of the identity parts came back, so the header shrinks to the scheme word and the query
    // items are empty.
    EXPECT_EQ(back->authorizationHeader(), "Emby");
    EXPECT_FALSE(back->accessToken());
    EXPECT_TRUE(back->authQueryParams().empty());

    std::optional<NSError> failure;
    // Only the base URL is required: without it decode gives null and explains why through the
    // optional out-argument.
    archive.erase("baseURL");
    EXPECT_FALSE(MSP::decode(archive, &failure));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), "Base URL is not set.");

    // A copy carries every field.
    provider->setMediaServerId(UUID());
    provider->setIsFunOS(true);
    // copy() returns the base type, so the cast also proves that the copy is a media-server client
    // and not a plainer provider.
    auto copied = std::dynamic_pointer_cast<MSP>(provider->copy());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->accessToken(), "tok");
    EXPECT_EQ(copied->userId(), "u1");
    EXPECT_EQ(copied->mediaServerId(), provider->mediaServerId());
    EXPECT_TRUE(copied->isFunOS());
    EXPECT_EQ(copied->authQueryParams(), provider->authQueryParams());
    // In contrast to the archive, a copy keeps the password and the token, so it can be used at
    // once.
    EXPECT_EQ(copied->credential()->password, "secret");
}
