// The loopback relay that media engines read credentialed items through: each request under an
// item's prefix reaches the item's origin with the login and streams back without it; every
// other request answers 404 and reaches nobody.

#include "Platform/Foundation/MediaRelay.h"

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionTrust.h"

#include "tests/support/HttpFake.h"
#include "tests/support/SelfSignedServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Headers = MediaRelay::Headers;

const Headers kLogin = {
    {"User-Agent", "Lumora/test"}, {"Authorization", "Basic bWU6c2VjcmV0"}, {"X-Emby-Token", "tok3n"}};

// The relay's address as host, port and target, for a client that plays the engine.
struct Target {
    int port = 0;
    std::string path; // "/<prefix>/..."
};

Target targetOf(const std::string& address) {
    std::smatch match;
    static const std::regex form(R"(^http://127\.0\.0\.1:(\d+)(/.*)$)");
    if (!std::regex_match(address, match, form)) return {};
    return {std::stoi(match[1]), match[2]};
}

httplib::Headers asClient(const Headers& headers) {
    httplib::Headers out;
    for (const auto& [name, value] : headers)
        out.emplace(name, value);
    return out;
}

// What the engine would do: ask the relay with the headers it was given.
struct Engine {
    explicit Engine(const MediaRelay& relay)
        : relay(relay), target(targetOf(relay.address())), client("127.0.0.1", target.port) {
        client.set_read_timeout(120, 0);
    }
    httplib::Result get(const std::string& path, Headers extra = {}) {
        auto headers = relay.engineHeaders();
        headers.insert(headers.end(), extra.begin(), extra.end());
        return client.Get(path, asClient(headers));
    }
    // The item's own path and query, through the relay.
    httplib::Result get(Headers extra = {}) { return get(target.path, std::move(extra)); }

    const MediaRelay& relay;
    Target target;
    httplib::Client client;
};

std::string prefixOf(const MediaRelay& relay) {
    auto path = targetOf(relay.address()).path;
    return path.substr(0, path.find('/', 1));
}

bool carriesCredential(const httplib::Headers& headers) {
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "authorization" || lower == "set-cookie" || lower.find("token") != std::string::npos ||
            value.find("secret") != std::string::npos || value.find("bWU6c2VjcmV0") != std::string::npos)
            return true;
    }
    return false;
}

// A port that nothing listens on.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

template <class Condition> bool waitFor(Condition condition, std::chrono::seconds limit = 60s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(MediaRelay, NeededWhenTheHeadersOrTheAddressCarryALogin) {
    struct Case {
        const char* address;
        Headers headers;
        bool needed;
    } cases[] = {
        {"http://nas/film.mkv", {{"Authorization", "Basic bWU6c2VjcmV0"}}, true},
        {"https://plex/library/1", {{"X-Plex-Token", "t"}}, true},
        {"http://emby/Videos/1", {{"X-Emby-Authorization", "MediaBrowser Token=t"}}, true},
        {"http://nas/film.mkv", {{"Cookie", "session=1"}}, true},
        {"http://me:secret@nas/film.mkv", {}, true},
        {"http://me@nas/film.mkv", {{"User-Agent", "Lumora"}}, true},
        {"http://nas/film.mkv", {{"User-Agent", "Lumora"}}, false},
        {"http://nas/a@b.mkv", {}, false},
        {"smb://nas/share/film.mkv", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaRelay::needed(c.address, c.headers), c.needed) << c.address;
}

TEST(MediaRelay, TheEngineGetsALoopbackAddressUnderAFreshPrefixAndNoCredential) {
    HttpFake origin;
    auto first = MediaRelay::open(origin.url("/dir/film.mkv?part=1"), kLogin, true);
    auto second = MediaRelay::open(origin.url("/dir/film.mkv?part=1"), kLogin, true);
    ASSERT_TRUE(first && second);
    std::smatch match;
    static const std::regex form(R"(^http://127\.0\.0\.1:\d+/([0-9a-f]+)/dir/film\.mkv\?part=1$)");
    ASSERT_TRUE(std::regex_match(first->address(), match, form)) << first->address();
    EXPECT_GE(match[1].length() * 4, 128) << "the prefix holds at least 128 random bits";
    EXPECT_NE(prefixOf(*first), prefixOf(*second)) << "each item has its own prefix";
    EXPECT_EQ(first->engineHeaders(), (Headers{{"User-Agent", "Lumora/test"}}));

    auto withUserInfo = MediaRelay::open(
        "http://me:se%3Acret@127.0.0.1:" + std::to_string(origin.port()) + "/f.mkv", {}, true);
    ASSERT_TRUE(withUserInfo);
    EXPECT_EQ(withUserInfo->address().find('@'), std::string::npos);
    EXPECT_EQ(withUserInfo->address().find("cret"), std::string::npos);

    std::string error;
    EXPECT_EQ(MediaRelay::open("ftp://nas/film.mkv", kLogin, true, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(MediaRelay::open("/local/film.mkv", kLogin, true), nullptr);
}

TEST(MediaRelay, TheLoginReachesTheOriginAndNeverTheEngine) {
    HttpFake origin{HttpFake::KeepHeaderLines{}};
    auto answer = HttpFake::Response::bytes("0123456789", "video/x-matroska");
    answer.headers = {{"Set-Cookie", "session=secret"}, {"ETag", "\"v1\""}};
    origin.route("/film.mkv", answer);

    auto relay = MediaRelay::open(origin.url("/film.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);
    // A header the engine sends of its own that names a credential is not the one that goes.
    auto result = engine.get({{"Authorization", "Basic b3RoZXI6b25l"}, {"X-Engine", "kept"}});
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "0123456789");
    EXPECT_EQ(result->get_header_value("ETag"), "\"v1\"");
    EXPECT_FALSE(carriesCredential(result->headers)) << "the cookie the origin set stays with the relay";

    auto asked = origin.requests("/film.mkv");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Basic bWU6c2VjcmV0");
    EXPECT_EQ(asked[0].header("X-Emby-Token"), "tok3n");
    EXPECT_EQ(asked[0].header("User-Agent"), "Lumora/test");
    EXPECT_EQ(asked[0].header("X-Engine"), "kept");
    EXPECT_EQ(asked[0].header("Host"), "127.0.0.1:" + std::to_string(origin.port()));
    // Exactly what the engine and the login give, once each: none of the relay server's own
    // notes, no second login.
    int logins = 0;
    for (const auto& line : asked[0].headerLines) {
        std::string name = line.substr(0, line.find(':'));
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        logins += name == "authorization";
        EXPECT_TRUE(name != "remote_addr" && name != "remote_port" && name != "local_addr" &&
                    name != "local_port")
            << line;
    }
    EXPECT_EQ(logins, 1);

    // A login in the address is sent as Basic, as the engine would have sent it.
    origin.clearLog();
    auto fromAddress = MediaRelay::open(
        "http://me:se%3Acret@127.0.0.1:" + std::to_string(origin.port()) + "/film.mkv", {}, true);
    ASSERT_TRUE(fromAddress);
    Engine second(*fromAddress);
    result = second.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "0123456789");
    asked = origin.requests("/film.mkv");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Basic bWU6c2U6Y3JldA==");

    // A port written with leading zeros is the port its digits say, as libcurl and FFmpeg read it.
    origin.clearLog();
    auto padded = MediaRelay::open("http://127.0.0.1:" + std::string(30, '0') +
                                       std::to_string(origin.port()) + "/film.mkv",
                                   kLogin, true);
    ASSERT_TRUE(padded);
    Engine third(*padded);
    result = third.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "0123456789");
    EXPECT_EQ(origin.requests("/film.mkv").size(), 1u);
    EXPECT_EQ(MediaRelay::open("http://127.0.0.1:65536/film.mkv", kLogin, true), nullptr) << "no such port";
}

TEST(MediaRelay, RangesAndHeadPassThroughToTheOrigin) {
    HttpFake origin;
    std::string body;
    for (int i = 0; i < 1000; ++i)
        body += static_cast<char>('a' + i % 26);
    origin.route("/film.mkv", HttpFake::Response::bytes(body, "video/x-matroska"));
    auto relay = MediaRelay::open(origin.url("/film.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);

    struct Case {
        const char* range;
        int status;
        std::string body;
        const char* contentRange;
    } cases[] = {
        {"", 200, body, ""},
        {"bytes=10-19", 206, body.substr(10, 10), "bytes 10-19/1000"},
        {"bytes=990-", 206, body.substr(990), "bytes 990-999/1000"},
        {"bytes=-5", 206, body.substr(995), "bytes 995-999/1000"},
        {"bytes=5000-", 416, "", "bytes */1000"},
    };
    for (const auto& c : cases) {
        origin.clearLog();
        Headers extra;
        if (*c.range) extra.emplace_back("Range", c.range);
        auto result = engine.get(extra);
        ASSERT_TRUE(result) << c.range;
        EXPECT_EQ(result->status, c.status) << c.range;
        EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(result->get_header_value("Accept-Ranges"), "bytes") << c.range;
        if (c.status != 416) {
            EXPECT_EQ(result->body, c.body) << c.range;
            EXPECT_EQ(result->get_header_value("Content-Type"), "video/x-matroska") << c.range;
            EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(c.body.size())) << c.range;
        }
        auto asked = origin.requests("/film.mkv");
        ASSERT_EQ(asked.size(), 1u) << c.range;
        EXPECT_EQ(asked[0].range, c.range);
    }

    // An If-Range the origin no longer matches: the whole body, as the origin answers it.
    origin.clearLog();
    auto result = engine.get({{"Range", "bytes=10-19"}, {"If-Range", "\"old\""}});
    ASSERT_TRUE(result);
    EXPECT_EQ(origin.requests("/film.mkv").at(0).header("If-Range"), "\"old\"");

    origin.clearLog();
    auto head = engine.client.Head(engine.target.path, asClient(relay->engineHeaders()));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "1000");
    EXPECT_EQ(head->get_header_value("Content-Type"), "video/x-matroska");
    EXPECT_TRUE(head->body.empty());
    auto asked = origin.requests("/film.mkv");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "HEAD");
    EXPECT_EQ(asked[0].header("Authorization"), "Basic bWU6c2VjcmV0");
}

// The answer goes on to the engine as it comes: the origin sends its second half only once the
// engine has shown it holds bytes of the first, so a relay that held the body back until its
// end would never see that end (and the session would give up on the silent origin).
TEST(MediaRelay, ALargeBodyStreamsAsItArrives) {
    constexpr size_t kSize = 8 << 20;
    httplib::Server origin;
    std::mutex mutex;
    std::condition_variable changed;
    bool engineHasBytes = false;
    origin.Get("/big.mkv", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            kSize, "video/x-matroska", [&](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset >= kSize / 2) {
                    std::unique_lock lock(mutex);
                    if (!changed.wait_for(lock, 120s, [&] { return engineHasBytes; })) return false;
                }
                static const std::string piece(64 * 1024, 'x');
                return sink.write(piece.data(), std::min(length, piece.size()));
            });
    });
    int port = origin.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { origin.listen_after_bind(); });

    auto relay = MediaRelay::open("http://127.0.0.1:" + std::to_string(port) + "/big.mkv", kLogin, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);
    size_t received = 0;
    int status = 0;
    auto result = engine.client.Get(
        engine.target.path, asClient(relay->engineHeaders()),
        [&](const httplib::Response& response) {
            status = response.status;
            return true;
        },
        [&](const char*, size_t length) {
            received += length;
            if (received >= (1 << 20)) {
                std::lock_guard lock(mutex);
                engineHasBytes = true;
                changed.notify_all();
            }
            return true;
        });
    EXPECT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, kSize);
    relay.reset(); // its connection to the origin with it
    origin.stop();
    serving.join();
}

// FFmpeg's HLS reader keeps several requests of one item open: one that waits at the origin
// holds up no other, and closing the item ends it.
TEST(MediaRelay, RequestsOfOneItemRunSideBySideAndCloseEndsThem) {
    HttpFake origin;
    auto answer = HttpFake::Response::bytes(std::string(1 << 20, 'x'));
    answer.repeat = 64;
    answer.stopAt(2 << 20);
    origin.route("/big.mkv", answer);
    origin.route("/small.m3u8", HttpFake::Response::text("#EXTM3U\n", "application/vnd.apple.mpegurl"));
    auto relay = MediaRelay::open(origin.url("/big.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);

    std::vector<std::thread> stalled;
    std::atomic<size_t> ended{0};
    for (int i = 0; i < 8; ++i)
        stalled.emplace_back([&] {
            httplib::Client other("127.0.0.1", engine.target.port);
            other.set_read_timeout(120, 0);
            other.Get(engine.target.path, asClient(relay->engineHeaders()),
                      [](const char*, size_t) { return true; });
            ++ended;
        });
    ASSERT_TRUE(origin.waitForRequests("/big.mkv", 8, 60s));
    auto playlist = engine.get(prefixOf(*relay) + "/small.m3u8");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->body, "#EXTM3U\n");
    EXPECT_EQ(ended, 0u) << "the origin still holds the others";
    relay->close();
    for (auto& thread : stalled)
        thread.join();
    EXPECT_EQ(ended, 8u);
}

// An engine that stops reading (paused) holds the origin's transfer back: the relay reads
// ahead a bounded window, not the whole file into memory.
TEST(MediaRelay, AnEngineThatStopsReadingHoldsTheOriginBack) {
    HttpFake origin;
    auto answer = HttpFake::Response::bytes(std::string(1 << 20, 'y'));
    answer.repeat = 256;
    origin.route("/big.mkv", answer);
    auto relay = MediaRelay::open(origin.url("/big.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    auto target = targetOf(relay->address());

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(target.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    char byte;
    ASSERT_EQ(recv(fd, &byte, 1, 0), 1);

    // Settled: the origin sends nothing more for a second.
    size_t last = SIZE_MAX;
    EXPECT_TRUE(waitFor([&] {
        size_t now = origin.bytesSent("/big.mkv");
        if (now == last) return true;
        last = now;
        std::this_thread::sleep_for(1s);
        return false;
    }));
    EXPECT_LT(origin.bytesSent("/big.mkv"), size_t(64) << 20) << "of 256 MiB";
    close(fd);
}

TEST(MediaRelay, AnAbandonedRequestStopsTheOriginsTransfer) {
    // An endless body; the origin learns when its reader went away, and only then (a stalled
    // reader would keep the writes waiting).
    httplib::Server origin;
    origin.set_write_timeout(300, 0);
    std::mutex mutex;
    std::condition_variable changed;
    bool readerGone = false;
    origin.Get("/endless.ts", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "video/mp2t",
            [](size_t, httplib::DataSink& sink) {
                static const std::string piece(64 * 1024, 'z');
                return sink.write(piece.data(), piece.size());
            },
            [&](bool) {
                std::lock_guard lock(mutex);
                readerGone = true;
                changed.notify_all();
            });
    });
    int port = origin.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { origin.listen_after_bind(); });

    auto relay = MediaRelay::open("http://127.0.0.1:" + std::to_string(port) + "/endless.ts", kLogin, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);
    size_t received = 0;
    auto result = engine.client.Get(engine.target.path, asClient(relay->engineHeaders()),
                                    [&](const char*, size_t length) {
                                        received += length;
                                        return received < (1 << 20);
                                    });
    EXPECT_FALSE(result);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 120s, [&] { return readerGone; }))
            << "the relay went on reading from the origin for an engine that had left";
    }
    origin.stop();
    serving.join();
}

TEST(MediaRelay, RedirectsOnTheOriginStayInTheRelayAndOthersGoToTheEngine) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    HttpFake otherPort;
    const std::string port = std::to_string(origin.port());
    const std::string zeros(30, '0');
    origin.route("/hls/index.m3u8",
                 HttpFake::Response::text("#EXTM3U\nseg0.ts\n", "application/vnd.apple.mpegurl"));
    origin.route("/hls/seg0.ts", HttpFake::Response::bytes("segment", "video/mp2t"));
    elsewhere.route("/v.mkv", HttpFake::Response::bytes("away"));
    otherPort.route("/v.mkv", HttpFake::Response::bytes("away"));

    struct Case {
        const char* what;
        std::string location;
        int code;
        std::string expected; // "" : into the relay at /hls/index.m3u8
    } cases[] = {
        {"absolute, on the origin", origin.url("/hls/index.m3u8"), 302, ""},
        {"absolute path", "/hls/index.m3u8", 301, ""},
        {"relative path", "hls/index.m3u8", 307, ""},
        {"the origin's port with leading zeros", "http://127.0.0.1:" + zeros + port + "/hls/index.m3u8", 308,
         ""},
        {"the origin's host in capitals", "HTTP://127.0.0.1:" + port + "/hls/index.m3u8", 302, ""},
        {"another host", elsewhere.url("/v.mkv"), 302, elsewhere.url("/v.mkv")},
        {"another port", otherPort.url("/v.mkv"), 302, otherPort.url("/v.mkv")},
        {"another port behind leading zeros",
         "http://127.0.0.1:" + zeros + std::to_string(otherPort.port()) + "/v.mkv", 302,
         "http://127.0.0.1:" + zeros + std::to_string(otherPort.port()) + "/v.mkv"},
        {"another scheme on the origin's port", "https://127.0.0.1:" + port + "/v.mkv", 302,
         "https://127.0.0.1:" + port + "/v.mkv"},
        {"scheme-relative to another host", "//127.0.0.2:" + std::to_string(elsewhere.port()) + "/v.mkv", 302,
         elsewhere.url("/v.mkv")},
    };
    for (const auto& c : cases) {
        origin.route("/go", HttpFake::Response::redirect(c.location, c.code));
        auto relay = MediaRelay::open(origin.url("/go"), kLogin, true);
        ASSERT_TRUE(relay) << c.what;
        Engine engine(*relay);
        auto result = engine.get();
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.code) << c.what;
        std::string location = result->get_header_value("Location");
        if (!c.expected.empty()) {
            EXPECT_EQ(location, c.expected) << c.what;
            continue;
        }
        EXPECT_EQ(location, "http://127.0.0.1:" + std::to_string(engine.target.port) + prefixOf(*relay) +
                                "/hls/index.m3u8")
            << c.what;
        // The playlist's relative segment resolves against the new place, in the relay.
        auto segment = URL::string("seg0.ts", *URL::string(location));
        ASSERT_TRUE(segment) << c.what;
        origin.clearLog();
        auto fetched = engine.get(targetOf(segment->absoluteString()).path);
        ASSERT_TRUE(fetched) << c.what;
        EXPECT_EQ(fetched->body, "segment") << c.what;
        auto asked = origin.requests("/hls/seg0.ts");
        ASSERT_EQ(asked.size(), 1u) << c.what;
        EXPECT_EQ(asked[0].header("Authorization"), "Basic bWU6c2VjcmV0") << c.what;
    }
    EXPECT_EQ(elsewhere.requests().size(), 0u) << "the relay connects to the origin only";
    EXPECT_EQ(otherPort.requests().size(), 0u);

    // The engine then goes to the other host itself, with what it holds: no login.
    origin.route("/go", HttpFake::Response::redirect(elsewhere.url("/v.mkv")));
    auto relay = MediaRelay::open(origin.url("/go"), kLogin, true);
    ASSERT_TRUE(relay);
    httplib::Client away("127.0.0.2", elsewhere.port());
    auto fetched = away.Get("/v.mkv", asClient(relay->engineHeaders()));
    ASSERT_TRUE(fetched);
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_EQ(elsewhere.requests()[0].header("Authorization"), "");
    EXPECT_EQ(elsewhere.requests()[0].header("X-Emby-Token"), "");

    // A redirect to what is no web address is nothing for the engine to open.
    origin.route("/go", HttpFake::Response::redirect("file:///etc/passwd"));
    Engine engine(*relay);
    auto refused = engine.get();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 502);
    EXPECT_EQ(refused->get_header_value("Location"), "");
}

// Each item has a port of its own: a path there that is not under its prefix is one the engine
// resolved against the root ("/seg0.ts") and reaches this item's origin only, with the Host the
// engine writes; another prefix, another method, another Host or a browser's request reaches
// nobody, and neither does anything once the item is closed.
TEST(MediaRelay, AnItemsPortReachesItsOwnOriginOnly) {
    HttpFake origin;
    HttpFake second("127.0.0.2");
    origin.route("/film.mkv", HttpFake::Response::bytes("first"));
    second.route("/film.mkv", HttpFake::Response::bytes("second"));
    auto relay = MediaRelay::open(origin.url("/film.mkv"), kLogin, true);
    auto other = MediaRelay::open(second.url("/film.mkv"), kLogin, true);
    ASSERT_TRUE(relay && other);
    Engine engine(*relay);
    ASSERT_NE(targetOf(relay->address()).port, targetOf(other->address()).port);
    const std::string prefix = prefixOf(*relay);
    std::string wrong = prefix;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::string host = "127.0.0.1:" + std::to_string(engine.target.port);

    struct Case {
        const char* what;
        std::string method, path;
        Headers headers;
    } refused[] = {
        {"a wrong prefix", "GET", wrong + "/film.mkv", {}},
        {"another item's prefix", "GET", prefixOf(*other) + "/film.mkv", {}},
        {"the prefix alone", "GET", prefix, {}},
        {"a root path with another Host",
         "GET",
         "/film.mkv",
         {{"Host", "rebound.example:" + std::to_string(engine.target.port)}}},
        {"a root path with the Host of no port", "GET", "/film.mkv", {{"Host", "127.0.0.1"}}},
        {"a root path from a browser's page", "GET", "/film.mkv", {{"Origin", "http://example.com"}}},
        {"a root path from a browser's fetch", "GET", "/film.mkv", {{"Sec-Fetch-Mode", "no-cors"}}},
        {"another method", "POST", prefix + "/film.mkv", {}},
        {"another method", "DELETE", prefix + "/film.mkv", {}},
    };
    for (const auto& c : refused) {
        auto headers = asClient(c.headers);
        auto result = c.method == "GET"    ? engine.client.Get(c.path, headers)
                      : c.method == "POST" ? engine.client.Post(c.path, headers, "", "text/plain")
                                           : engine.client.Delete(c.path, headers);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, 404) << c.what;
    }
    EXPECT_EQ(origin.requests().size(), 0u);
    EXPECT_EQ(second.requests().size(), 0u);

    // The root, as the engine resolves "/film.mkv" against the item's address.
    auto rooted = URL::string("/film.mkv", *URL::string(relay->address()));
    ASSERT_TRUE(rooted);
    auto fromRoot = engine.get(targetOf(rooted->absoluteString()).path, {{"Host", host}});
    ASSERT_TRUE(fromRoot);
    EXPECT_EQ(fromRoot->body, "first");
    ASSERT_EQ(origin.requests("/film.mkv").size(), 1u);
    EXPECT_EQ(origin.requests("/film.mkv")[0].header("Authorization"), "Basic bWU6c2VjcmV0");
    EXPECT_EQ(second.requests().size(), 0u);

    // After close: nothing forwarded, and the other item is still served.
    Engine theirs(*other);
    ASSERT_EQ(engine.get()->body, "first");
    ASSERT_EQ(theirs.get()->body, "second");
    other->close();
    origin.clearLog();
    second.clearLog();
    auto closed = theirs.get();
    EXPECT_TRUE(!closed || closed->status == 404);
    EXPECT_EQ(second.requests().size(), 0u);
    ASSERT_EQ(engine.get()->body, "first");
    relay->close();
    origin.clearLog();
    auto afterClose = engine.get();
    EXPECT_TRUE(!afterClose || afterClose->status == 404);
    EXPECT_EQ(origin.requests().size(), 0u);
}

TEST(MediaRelay, AnUnreachableOriginAnswersWithTheSessionsError) {
    auto relay =
        MediaRelay::open("http://127.0.0.1:" + std::to_string(closedPort()) + "/film.mkv", kLogin, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);
    auto result = engine.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 502);
    EXPECT_NE(result->body.find("connect"), std::string::npos) << result->body;
    EXPECT_EQ(result->body.find("bWU6c2VjcmV0"), std::string::npos);
    EXPECT_EQ(result->body.find("tok3n"), std::string::npos);
}

TEST(MediaRelay, AnUntrustedCertificateIsRefusedAsTheSessionRefusesIt) {
    SelfSignedServer server({{"GET", "/secure.mkv", 200, "inside"}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    auto direct =
        URLSession::make()->synchronousDataTask(URLRequest(*URL::string(server.url("/secure.mkv"))), 60);
    ASSERT_TRUE(direct.error);

    auto relay = MediaRelay::open(server.url("/secure.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);
    auto refused = engine.get();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 502);
    EXPECT_NE(refused->body.find(direct.error->localizedDescription()), std::string::npos)
        << refused->body << " / " << direct.error->localizedDescription();
    EXPECT_EQ(refused->body.find("inside"), std::string::npos);

    // Only the item's own setting turns the check off.
    auto unchecked = MediaRelay::open(server.url("/secure.mkv"), kLogin, false);
    ASSERT_TRUE(unchecked);
    Engine second(*unchecked);
    auto passed = second.get();
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->status, 200);
    EXPECT_EQ(passed->body, "inside");

    // The relay trusts what the session trusts: its authority added, the check passes.
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(server.certificateFile()));
    auto trusted = MediaRelay::open(server.url("/secure.mkv"), kLogin, true);
    ASSERT_TRUE(trusted);
    Engine third(*trusted);
    auto checked = third.get();
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, 200);
    EXPECT_EQ(checked->body, "inside");
}

// ---- What a playlist names -----------------------------------------------------------------

// Playlists and manifests name their own server in every way servers write it: an address
// relative to the root comes back to the item by its port, an absolute one on the origin is
// rewritten into the relay; one of another host, port or scheme is left as it is, for the
// engine to fetch without the login.
TEST(MediaRelay, PlaylistsThatNameTheirOwnServerStayInTheRelay) {
    HttpFake origin;
    HttpFake elsewhere("127.0.0.2");
    auto guarded = [](HttpFake::Response response) {
        response.basicUser = "me";
        response.basicPassword = "secret";
        return response;
    };
    origin.route("/media/seg0.ts", guarded(HttpFake::Response::bytes("segment", "video/mp2t")));
    const std::string own = origin.baseURL();
    const std::string port = std::to_string(origin.port());
    const std::string away = elsewhere.url("/media/seg0.ts");
    const std::string otherScheme = "https://127.0.0.1:" + port + "/media/seg0.ts";

    struct Case {
        const char* what;
        std::string path, type, body;
        std::vector<std::string> relayed; // addresses the rewritten body must name, in the relay
        std::vector<std::string> kept;    // and those it must keep as they are
    } cases[] = {
        {"HLS, a plain line",
         "/media/a.m3u8",
         "application/vnd.apple.mpegurl",
         "#EXTM3U\n#EXTINF:2,\n" + own + "/media/seg0.ts\n#EXT-X-ENDLIST\n",
         {"/media/seg0.ts"},
         {}},
        {"HLS by its name only, CR LF lines",
         "/media/b.m3u8",
         "application/octet-stream",
         "#EXTM3U\r\n#EXTINF:2,\r\n" + own + "/media/seg0.ts\r\n",
         {"/media/seg0.ts"},
         {}},
        {"HLS key and map attributes",
         "/media/c.m3u8",
         "application/x-mpegURL",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + own + "/media/key?k=1\"\n#EXT-X-MAP:URI=\"" + own +
             "/media/init.mp4\"\n#EXTINF:2,\n" + away + "\n",
         {"/media/key?k=1", "/media/init.mp4"},
         {away}},
        {"HLS master, the origin spelt otherwise",
         "/media/d.m3u8",
         "audio/mpegurl",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nHTTP://127.0.0.1:000" + port +
             "/media/v.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nhttp://me:secret@127.0.0.1:" + port +
             "/media/w.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=3\n" + otherScheme + "\n",
         {"/media/v.m3u8", "/media/w.m3u8"},
         {otherScheme}},
        {"DASH BaseURL and template",
         "/media/e.mpd",
         "application/dash+xml",
         "<?xml version=\"1.0\"?><MPD><BaseURL>" + own +
             "/media/</BaseURL><Period><AdaptationSet>"
             "<SegmentTemplate initialization='" +
             own + "/media/init-$RepresentationID$.m4s' media=\"" + own +
             "/media/c-$Number$.m4s\"/><BaseURL>" + elsewhere.baseURL() +
             "/cdn/</BaseURL></AdaptationSet></Period></MPD>",
         {"/media/", "/media/init-$RepresentationID$.m4s", "/media/c-$Number$.m4s"},
         {elsewhere.baseURL() + "/cdn/"}},
    };
    for (const auto& c : cases) {
        origin.route(c.path, guarded(HttpFake::Response::text(c.body, c.type)));
        auto relay = MediaRelay::open(origin.url(c.path), {{"Authorization", "Basic bWU6c2VjcmV0"}}, true);
        ASSERT_TRUE(relay) << c.what;
        Engine engine(*relay);
        // FFmpeg asks from the start of the file; the origin's answer is then a range of it all.
        for (const char* range : {"", "bytes=0-"}) {
            auto result = engine.get(*range ? Headers{{"Range", range}} : Headers{});
            ASSERT_TRUE(result) << c.what << " " << range;
            ASSERT_EQ(result->status, 200) << c.what << " " << range;
            EXPECT_EQ(result->get_header_value("Content-Range"), "") << c.what << " " << range;
            EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(result->body.size()))
                << c.what;
            const std::string base =
                "http://127.0.0.1:" + std::to_string(engine.target.port) + prefixOf(*relay);
            for (const auto& path : c.relayed)
                EXPECT_NE(result->body.find(base + path), std::string::npos)
                    << c.what << " " << range << ": " << path << "\n"
                    << result->body;
            for (const auto& address : c.kept)
                EXPECT_NE(result->body.find(address), std::string::npos) << c.what << ": " << address;
            EXPECT_EQ(result->body.find("secret"), std::string::npos) << c.what;
            EXPECT_EQ(result->body.find(own + "/"), std::string::npos) << c.what << "\n" << result->body;
        }
    }

    // What the engine then opens: a rewritten address and a root-relative one, both with the
    // login at the origin; the other host gets nothing from the relay.
    origin.route("/media/f.m3u8",
                 guarded(HttpFake::Response::text("#EXTM3U\n#EXTINF:2,\n/media/seg0.ts\n#EXTINF:2,\n" + own +
                                                      "/media/seg0.ts\n",
                                                  "application/vnd.apple.mpegurl")));
    auto relay =
        MediaRelay::open(origin.url("/media/f.m3u8"), {{"Authorization", "Basic bWU6c2VjcmV0"}}, true);
    ASSERT_TRUE(relay);
    Engine engine(*relay);
    auto playlist = engine.get();
    ASSERT_TRUE(playlist);
    std::vector<std::string> lines;
    for (size_t start = 0; start < playlist->body.size();) {
        auto end = playlist->body.find('\n', start);
        std::string line = playlist->body.substr(start, end - start);
        if (!line.empty() && line[0] != '#') lines.push_back(line);
        start = end == std::string::npos ? playlist->body.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 2u);
    origin.clearLog();
    for (const auto& line : lines) {
        auto segment = URL::string(line, *URL::string(relay->address()));
        ASSERT_TRUE(segment) << line;
        auto target = targetOf(segment->absoluteString());
        ASSERT_EQ(target.port, engine.target.port) << segment->absoluteString();
        auto fetched = engine.get(target.path, {{"Host", "127.0.0.1:" + std::to_string(target.port)}});
        ASSERT_TRUE(fetched) << line;
        EXPECT_EQ(fetched->status, 200) << line;
        EXPECT_EQ(fetched->body, "segment") << line;
    }
    EXPECT_EQ(origin.requests("/media/seg0.ts").size(), 2u);
    EXPECT_EQ(elsewhere.requests().size(), 0u);
}

// ---- Failures on the way ---------------------------------------------------------------------

// An origin that breaks off mid-answer: the engine reads a failure, not an end (its answer stops
// short of its length, or its chunks stop without the last one), and the relay tells which
// server failed.
TEST(MediaRelay, AnOriginThatBreaksOffEndsTheEnginesAnswerAsAFailure) {
    struct Case {
        const char* what;
        HttpFake::Framing framing;
    } cases[] = {
        {"with a length", HttpFake::Framing::contentLength},
        {"chunked", HttpFake::Framing::chunked},
    };
    for (const auto& c : cases) {
        HttpFake origin;
        auto answer = HttpFake::Response::bytes(std::string(4 << 20, 'v'), "video/x-matroska");
        answer.framing = c.framing;
        answer.ranges = false;
        answer.dropAfter = 1 << 20;
        origin.route("/film.mkv", answer);
        auto relay = MediaRelay::open(origin.url("/film.mkv"), kLogin, true);
        ASSERT_TRUE(relay) << c.what;
        EXPECT_FALSE(relay->lastOriginFailure()) << c.what;
        Engine engine(*relay);
        size_t received = 0;
        auto result = engine.client.Get(engine.target.path, asClient(relay->engineHeaders()),
                                        [&](const char*, size_t length) {
                                            received += length;
                                            return true;
                                        });
        EXPECT_FALSE(result) << c.what << ": the engine read a normal end after " << received << " bytes";
        EXPECT_LE(received, size_t(1) << 20) << c.what;
        ASSERT_TRUE(waitFor([&] { return relay->originFailureCount() > 0; })) << c.what;
        auto failure = relay->lastOriginFailure();
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->server, "127.0.0.1:" + std::to_string(origin.port())) << c.what;
        EXPECT_FALSE(failure->reason.empty()) << c.what;
    }
}

// ---- Bounds on what connects -------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's allocator statistics (its public interface; the header is not installed
// with the compiler here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

size_t residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
    return 0;
}

// From now on the peak resident size counts from here.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

int connectTo(int port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer has closed `fd` (an end or a reset is waiting), without blocking.
bool closedByPeer(int fd) {
    pollfd ready{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&ready, 1, 0) != 1) return false;
    char bytes[512];
    ssize_t size = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_PEEK);
    return size == 0 || (size < 0 && errno != EAGAIN) || (ready.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Another user of the machine can read the relay's port from the kernel's socket table: its
// connections are closed before they are read, and a slow head from each of 400 takes nothing
// from the item's own reads.
TEST(MediaRelayBounds, AnotherUsersConnectionsAreClosedAtOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    HttpFake origin;
    origin.route("/film.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
    auto relay = MediaRelay::open(origin.url("/film.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    const int port = targetOf(relay->address()).port;

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here: the child of a threaded process.
        close(report[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        constexpr int kConnections = 400;
        static int fds[kConnections];
        static bool ended[kConnections];
        for (int i = 0; i < kConnections; ++i)
            fds[i] = connectTo(port);
        // A header byte from each every 2 s, reporting after each round how many the relay has closed.
        for (int round = 0; round < 300; ++round) {
            int closed = 0;
            for (int i = 0; i < kConnections; ++i) {
                if (!ended[i] && (fds[i] < 0 || closedByPeer(fds[i]))) ended[i] = true;
                if (!ended[i]) {
                    char byte = round == 0 ? 'G' : 'x';
                    if (send(fds[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
                        ended[i] = true;
                }
                closed += ended[i];
            }
            if (write(report[1], &closed, sizeof closed) != sizeof closed) _exit(3);
            timespec pause{2, 0};
            nanosleep(&pause, nullptr);
        }
        _exit(0);
    }
    close(report[1]);
    auto readReport = [&](int* closed) {
        pollfd ready{report[0], POLLIN, 0};
        return poll(&ready, 1, 60000) == 1 && read(report[0], closed, sizeof *closed) == sizeof *closed;
    };
    int closed = 0;
    ASSERT_TRUE(readReport(&closed)) << "the other user's connections were made";

    // While they trickle, the item's own read is answered.
    Engine engine(*relay);
    auto result = engine.get();
    EXPECT_TRUE(result) << httplib::to_string(result.error());
    if (result) {
        EXPECT_EQ(result->body, "0123456789");
    }

    bool allClosed = closed == 400;
    for (int round = 0; round < 30 && !allClosed && readReport(&closed); ++round)
        allClosed = closed == 400;
    EXPECT_TRUE(allClosed) << closed << " of 400 closed";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(report[0]);
    EXPECT_EQ(origin.requests("/film.mkv").size(), 1u) << "the other user's reached nothing";
}

// A head is bounded in size and in time, however it is sent: a million header lines are refused
// with the process's memory bounded, and one that trickles is closed while it trickles.
TEST(MediaRelayBounds, AHeadHasASizeBoundAndADeadline) {
    HttpFake origin;
    origin.route("/film.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
    auto relay = MediaRelay::open(origin.url("/film.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    auto target = targetOf(relay->address());

    resetPeakMemory();
    const size_t before = residentBytes("VmRSS:");
    int fd = connectTo(target.port);
    ASSERT_GE(fd, 0);
    timeval patience{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    std::string start = "GET " + target.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += "X-Filler: 0123456789\r\n";
    int lines = 0;
    while (lines < 1'000'000 &&
           send(fd, block.data(), block.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(block.size()))
        lines += 1000;
    EXPECT_LT(lines, 1'000'000) << "the relay read a head of a million lines";
    char answer[64] = {};
    ssize_t size = recv(fd, answer, sizeof answer - 1, 0);
    if (size > 0) {
        EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 431", 0), 0u) << answer;
    }
    close(fd);
    EXPECT_LT(residentBytes("VmHWM:"), before + (32 << 20)) << "peak over the resident size before";

    // One header line at a time, each well within any idle limit.
    fd = connectTo(target.port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        std::this_thread::sleep_for(100ms); // the trickle's pace, not a wait for the relay
        ended = closedByPeer(fd) || send(fd, "X: y\r\n", 6, MSG_NOSIGNAL) < 0;
    }
    EXPECT_TRUE(ended) << "a head that trickled for a minute was still read";
    close(fd);
    EXPECT_EQ(origin.requests().size(), 0u);
}

// 300 requests of one item that its origin holds: the item is served up to its bound and the
// rest answered 503 at once; a second item's read is answered all the while.
TEST(MediaRelayBounds, OneItemsHeldRequestsLeaveAnotherItemServed) {
    httplib::Server holding;
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    holding.Get("/held.mkv", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 120s, [&] { return release; });
        response.set_content("late", "video/x-matroska");
    });
    int port = holding.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { holding.listen_after_bind(); });
    HttpFake second;
    second.route("/film.mkv", HttpFake::Response::bytes("second", "video/x-matroska"));

    auto held = MediaRelay::open("http://127.0.0.1:" + std::to_string(port) + "/held.mkv", kLogin, true);
    auto other = MediaRelay::open(second.url("/film.mkv"), kLogin, true);
    ASSERT_TRUE(held && other);
    auto target = targetOf(held->address());
    std::vector<int> fds;
    const std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < 300; ++i) {
        int fd = connectTo(target.port);
        if (fd >= 0) (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }

    Engine engine(*other);
    auto result = engine.get();
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->body, "second");

    size_t busy = 0;
    std::vector<bool> answered(fds.size());
    EXPECT_TRUE(waitFor([&] {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (answered[i] || fds[i] < 0) continue;
            char bytes[16] = {};
            if (recv(fds[i], bytes, 12, MSG_DONTWAIT | MSG_PEEK) >= 12) {
                answered[i] = true;
                busy += std::string(bytes, 12) == "HTTP/1.1 503";
            }
        }
        return busy >= 300 - 64; // all but an item's bound
    })) << busy
        << " of 300 answered 503";
    for (int fd : fds)
        if (fd >= 0) close(fd);
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    held->close();
    holding.stop();
    serving.join();
}

// Engines that stop reading hold the read-ahead of all their requests within one budget, not a
// window each.
TEST(MediaRelayBounds, ReadAheadIsOneBudgetForAllRequests) {
    HttpFake origin;
    auto answer = HttpFake::Response::bytes(std::string(1 << 20, 'y'));
    answer.repeat = 256;
    origin.route("/big.mkv", answer);
    auto relay = MediaRelay::open(origin.url("/big.mkv"), kLogin, true);
    ASSERT_TRUE(relay);
    auto target = targetOf(relay->address());
    resetPeakMemory();
    [[maybe_unused]] const size_t before = residentBytes("VmRSS:");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const size_t beforeHeap = __sanitizer_get_current_allocated_bytes();
#endif
    constexpr int kRequests = 16;
    std::vector<int> fds;
    const std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < kRequests; ++i) {
        int fd = connectTo(target.port, 16 << 10);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        char byte;
        ASSERT_EQ(recv(fd, &byte, 1, 0), 1);
        fds.push_back(fd);
    }
    // Settled: the origin sends nothing more for a second.
    size_t last = SIZE_MAX;
    EXPECT_TRUE(waitFor([&] {
        size_t now = origin.bytesSent("/big.mkv");
        if (now == last) return true;
        last = now;
        std::this_thread::sleep_for(1s);
        return false;
    }));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's shadow is several times what the program touches, so the resident size says
    // little there; the paused requests hold their read-ahead still, which the allocator counts.
    EXPECT_LT(__sanitizer_get_current_allocated_bytes(), beforeHeap + (160 << 20))
        << "the relay held " << (__sanitizer_get_current_allocated_bytes() - beforeHeap) / (1 << 20)
        << " MiB for " << kRequests << " requests";
#else
    EXPECT_LT(residentBytes("VmHWM:"), before + (160 << 20))
        << "the relay held " << (residentBytes("VmHWM:") - before) / (1 << 20) << " MiB for " << kRequests
        << " requests";
#endif
    for (int fd : fds)
        close(fd);
}

} // namespace
