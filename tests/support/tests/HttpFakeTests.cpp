/*
 * Checks the HTTP fake from both ends: what a client receives, and what the fake records in its
 * log and counters. httplib serves where a normal client's view is enough; RawConnection reads the
 * bare bytes where framing, early closing or silence matters, since a client library would hide
 * those. Bodies come from pattern(), so a slice taken from the wrong offset shows up as a
 * mismatch. Each test builds its own fake on its own port, which keeps the exact request counts
 * valid.
 */
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Byte i is i * 31 + i / 251, cut to 8 bits. With i * 31 alone the data would repeat every 256
// bytes; the second term shifts it. Byte 0 is 0, while byte 256 is 7936 + 1 = 7937, which leaves
// 1. A block that is sent twice or from a wrong offset therefore differs.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = char((i * 31 + i / 251) & 0xff);
    return s;
}

// A plain socket, to see what goes over the wire: framing, truncation, silence.
class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A constructor cannot return a failure, so the outcome is kept for the test to ask
        // through connected().
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() { close(fd_); }
    bool connected() const { return connected_; }
    // ASSERT_EQ needs a function returning void, and on failure it leaves this method, not the
    // calling test. The leading :: picks the socket call over this method.
    void send(const std::string& request) { ASSERT_EQ(::send(fd_, request.data(), request.size(), 0), ssize_t(request.size())); }
    // Reads until the peer closes or nothing comes for `quiet`. Returns whether it closed.
    bool readAll(std::string& into, std::chrono::milliseconds quiet) {
        char buf[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // The wait starts anew on each turn, so `quiet` limits the gap between two reads, not
            // the whole time. A timeout (0) and a poll error (-1) both count as not closed.
            if (poll(&p, 1, int(quiet.count())) <= 0) return false;
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            // 0 is an orderly close and a negative value an error such as a reset; both mean that
            // nothing more will come.
            if (n <= 0) return true;
            // Appends, so bytes already in the caller's string stay, and what arrived before a
            // timeout is kept as well.
            into.append(buf, std::size_t(n));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Cuts at the first blank line. The head keeps the line break of its last header: "HTTP/1.1 200
// OK\r\nA: 1\r\n\r\nxy" gives "HTTP/1.1 200 OK\r\nA: 1\r\n" and "xy". If the blank line has not
// arrived, everything is head and the body is empty.
std::pair<std::string, std::string> splitHead(const std::string& raw) {
    auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return {raw, {}};
    return {raw.substr(0, end + 2), raw.substr(end + 4)};
}

bool hasHeaderLine(const std::string& head, const std::string& prefix) {
    std::string lowerHead, lowerPrefix;
    // The cast matters: tolower is undefined for a negative char, which a byte above 0x7F can be.
    for (char c : head) lowerHead += char(std::tolower(static_cast<unsigned char>(c)));
    for (char c : prefix) lowerPrefix += char(std::tolower(static_cast<unsigned char>(c)));
    // The line break in front ties the match to the start of a line, so "Content-Length:" is not
    // found inside "X-Content-Length:", and the status line is never matched.
    return lowerHead.find("\r\n" + lowerPrefix) != std::string::npos;
}

TEST(HttpFake, ServesBodiesAndLogsEveryRequestWithItsDetails) {
    HttpFake fake;
    const std::string data = pattern(10'000);
    fake.route("/media/a.bin", HttpFake::Response::bytes(data, "video/mp4"));

    httplib::Client client(fake.baseURL());
    // The query takes no part in finding the route; it is logged apart from the path.
    auto got = client.Get("/media/a.bin?token=abc", {{"X-Test", "one"}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, data);
    EXPECT_EQ(got->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(got->get_header_value("Content-Length"), "10000");
    EXPECT_EQ(got->get_header_value("Accept-Ranges"), "bytes");

    auto head = client.Head("/media/a.bin");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "10000");
    EXPECT_TRUE(head->body.empty());

    auto missing = client.Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // The route is not bound to a method, so a POST gets the same 10,000 bytes as the GET. That is
    // why the byte count below is 20,000.
    auto posted = client.Post("/media/a.bin", "payload", "text/plain");
    ASSERT_TRUE(posted);

    const auto log = fake.requests();
    // GET, HEAD, the GET without a route and POST, in the order sent on one client.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/media/a.bin");
    EXPECT_EQ(log[0].query, "token=abc");
    // Sent as "X-Test" and looked up in lower case: names are compared without regard to case.
    EXPECT_EQ(log[0].header("x-test"), "one");
    EXPECT_TRUE(log[0].range.empty());
    EXPECT_EQ(log[1].method, "HEAD");
    EXPECT_EQ(log[2].path, "/nothing");
    EXPECT_EQ(log[3].method, "POST");
    EXPECT_EQ(log[3].body, "payload");
    EXPECT_EQ(fake.requestCount("/media/a.bin"), 3u);
    EXPECT_EQ(fake.requests("/nothing").size(), 1u);
    EXPECT_EQ(fake.bytesSent("/media/a.bin"), 20'000u);  // GET and POST; HEAD sends no body

    fake.clearLog();
    EXPECT_TRUE(fake.requests().empty());
    // Clearing the log resets the byte counters along with it.
    EXPECT_EQ(fake.bytesSent("/media/a.bin"), 0u);
}

TEST(HttpFake, AnswersByteRangesLikeAServerWithRanges) {
    struct Case {
        std::string range;
        int status;
        std::string contentRange;  // empty: header absent
        // The slice of the pattern expected as the body; not looked at for a 416.
        std::size_t first, length;
    };
    const std::size_t size = 1000;
    // Both ends of a range are included, so 0-9 is 10 bytes. A range without a start counts back
    // from the end: "-5" of 1000 bytes starts at 1000 - 5 = 995.
    const Case cases[] = {
        {"bytes=0-9", 206, "bytes 0-9/1000", 0, 10},
        {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=500-5000", 206, "bytes 500-999/1000", 500, 500},   // the end is clamped
        {"bytes=999-999", 206, "bytes 999-999/1000", 999, 1},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},                // starts past the end
        {"bytes=0-1,5-6", 200, "", 0, 1000},                       // several ranges: the whole body
    };
    HttpFake fake;
    const std::string data = pattern(size);
    fake.route("/r", HttpFake::Response::bytes(data));
    httplib::Client client(fake.baseURL());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto got = client.Get("/r", {{"Range", c.range}});
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        // get_header_value gives an empty string for a missing header, so the empty table entry
        // checks that the header is absent.
        EXPECT_EQ(got->get_header_value("Content-Range"), c.contentRange);
        if (c.status != 416) {
            EXPECT_EQ(got->body, data.substr(c.first, c.length));
        }
    }
    // All seven count as range requests, the refused one and the one answered with the whole body
    // included. The plain GET that follows raises the request count to 8 and leaves this at 7.
    EXPECT_EQ(fake.rangeRequestCount("/r"), std::size(cases));
    client.Get("/r");
    EXPECT_EQ(fake.requestCount("/r"), std::size(cases) + 1);
    EXPECT_EQ(fake.rangeRequestCount("/r"), std::size(cases));
    EXPECT_EQ(fake.requests("/r").front().range, "bytes=0-9");

    auto noRanges = HttpFake::Response::bytes(data);
    // With ranges off the header is ignored and the answer is a full 200, as from a server that
    // does not know ranges.
    noRanges.ranges = false;
    fake.route("/plain", noRanges);
    auto whole = client.Get("/plain", {{"Range", "bytes=0-9"}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, data);
    EXPECT_FALSE(whole->has_header("Accept-Ranges"));
}

TEST(HttpFake, SendsBodiesWithoutContentLengthWhenAsked) {
    HttpFake fake;
    const std::string data = pattern(200'000);
    auto chunked = HttpFake::Response::bytes(data);
    chunked.framing = HttpFake::Framing::chunked;
    fake.route("/chunked", chunked);
    auto untilClose = HttpFake::Response::bytes(data);
    untilClose.framing = HttpFake::Framing::untilClose;
    fake.route("/close", untilClose);

    {
        RawConnection c(fake.port());
        ASSERT_TRUE(c.connected());
        // "Connection: close" makes the server hang up after the last chunk, so readAll can return
        // true. The request to /close below leaves it out, because there the framing itself must
        // end the connection.
        c.send("GET /chunked HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        std::string raw;
        EXPECT_TRUE(c.readAll(raw, 5s));
        auto [head, body] = splitHead(raw);
        EXPECT_TRUE(hasHeaderLine(head, "Transfer-Encoding: chunked")) << head;
        EXPECT_FALSE(hasHeaderLine(head, "Content-Length:")) << head;
        // The raw body still holds the chunk sizes, so just its end is checked here: the
        // zero-length chunk and the blank line after it. The contents are compared at the end of
        // the test, once httplib has decoded them.
        EXPECT_EQ(body.substr(body.size() - 5), "0\r\n\r\n");  // the last chunk arrived
    }
    {
        RawConnection c(fake.port());
        c.send("GET /close HTTP/1.1\r\nHost: x\r\n\r\n");
        std::string raw;
        EXPECT_TRUE(c.readAll(raw, 5s)) << "the body must end by closing the connection";
        auto [head, body] = splitHead(raw);
        EXPECT_FALSE(hasHeaderLine(head, "Content-Length:")) << head;
        EXPECT_FALSE(hasHeaderLine(head, "Transfer-Encoding:")) << head;
        // With no length and no chunks, the close is the sole sign of the end, so the bytes must
        // match exactly.
        EXPECT_EQ(body, data);
    }
    httplib::Client client(fake.baseURL());
    auto got = client.Get("/chunked");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, data);
}

TEST(HttpFake, DropsTheConnectionAfterTheGivenNumberOfBodyBytes) {
    // 0 closes right after the headers, 1 inside the first piece of the body, and 70,000 goes
    // beyond a single 65,536-byte read.
    for (std::size_t dropAfter : {std::size_t(0), std::size_t(1), std::size_t(70'000)}) {
        SCOPED_TRACE(dropAfter);
        HttpFake fake;
        const std::string data = pattern(300'000);
        auto r = HttpFake::Response::bytes(data);
        r.dropAfter = dropAfter;
        fake.route("/d", r);
        RawConnection c(fake.port());
        c.send("GET /d HTTP/1.1\r\nHost: x\r\n\r\n");
        std::string raw;
        EXPECT_TRUE(c.readAll(raw, 5s)) << "the server must close, not go quiet";
        auto [head, body] = splitHead(raw);
        EXPECT_TRUE(hasHeaderLine(head, "Content-Length: 300000")) << head;  // promised more than it sends
        EXPECT_EQ(body, data.substr(0, dropAfter));
        httplib::Client client(fake.baseURL());
        auto got = client.Get("/d");
        // An error or a shortened body passes; receiving the complete body is what fails.
        EXPECT_FALSE(got && got->body == data) << "a client must see the short read as an error";
    }
}

TEST(HttpFake, ThrottlesTheBodyToTheGivenRate) {
    HttpFake fake;
    const std::string data = pattern(30'000);
    auto r = HttpFake::Response::bytes(data);
    r.bytesPerSecond = 100'000;
    fake.route("/slow", r);
    httplib::Client client(fake.baseURL());
    // A steady clock, so an adjusted system time cannot change the measurement. The limit below is
    // 280 ms, 20 ms under the computed 300, to leave a little slack.
    auto start = std::chrono::steady_clock::now();
    auto got = client.Get("/slow");
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, data);
    // 30 kB at 100 kB/s cannot arrive sooner than 0.3 s; only the lower bound is certain.
    EXPECT_GE(elapsed, 280ms);
}

TEST(HttpFake, StallSendsHeadersThenNothingAndStillStopsPromptly) {
    // Declared outside the block so that the time is judged after everything in it is gone.
    std::chrono::steady_clock::duration shutdown{};
    std::string raw;
    {
        // Held by pointer so the test can destroy the fake at a chosen moment while the connection
        // is still open.
        auto fake = std::make_unique<HttpFake>();
        auto r = HttpFake::Response::bytes(pattern(1000));
        // Far longer than the 3 s allowed for stopping: a fake that sat out the stall could not
        // pass.
        r.stall = std::chrono::minutes(10);
        fake->route("/stall", r);
        RawConnection c(fake->port());
        c.send("GET /stall HTTP/1.1\r\nHost: x\r\n\r\n");
        // False means 300 ms went by without a close; the headers read until then are in raw.
        EXPECT_FALSE(c.readAll(raw, 300ms)) << "nothing may follow the headers during the stall";
        auto [head, body] = splitHead(raw);
        EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << raw;
        EXPECT_TRUE(body.empty());

        auto start = std::chrono::steady_clock::now();
        // Runs the destructor, which has to break off the stalled answer. Just this call is timed.
        fake.reset();
        shutdown = std::chrono::steady_clock::now() - start;
        std::string rest;
        // Here the close is expected, and with no body byte before it.
        EXPECT_TRUE(c.readAll(rest, 2s)) << "the stalled connection is closed when the fake stops";
        EXPECT_TRUE(rest.empty());
    }
    EXPECT_LT(shutdown, 3s) << "a stalled body kept the fake from stopping";
}

TEST(HttpFake, StatusesHeadersAndRedirectsGoOutAsConfigured) {
    HttpFake fake;
    // These bytes are not valid UTF-8, so they come back equal only if the fake passes bodies on
    // without converting them.
    auto attachment = HttpFake::Response::text("\xC4\xE3\xBA\xC3", "text/plain; charset=GB18030");
    // Quotes and "../" inside a header value must arrive unchanged, so that tests can hand a
    // client awkward file names.
    attachment.headers = {{"Content-Disposition", "attachment; filename=\"../../evil.srt\""}, {"X-Extra", "1"}};
    fake.route("/attachment", attachment);
    fake.route("/error", HttpFake::Response::withStatus(500, "boom"));
    fake.route("/gone", HttpFake::Response::withStatus(404));
    fake.route("/moved", HttpFake::Response::redirect("/attachment", 301));
    // An absolute address, while /moved names a bare path, so following the chain covers both
    // forms of Location. No status is given here, and 302 is expected below.
    fake.route("/elsewhere", HttpFake::Response::redirect(fake.url("/moved")));

    httplib::Client client(fake.baseURL());
    auto got = client.Get("/attachment");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->get_header_value("Content-Type"), "text/plain; charset=GB18030");
    EXPECT_EQ(got->get_header_value("Content-Disposition"), "attachment; filename=\"../../evil.srt\"");
    EXPECT_EQ(got->get_header_value("X-Extra"), "1");
    EXPECT_EQ(got->body, "\xC4\xE3\xBA\xC3");

    auto error = client.Get("/error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status, 500);
    EXPECT_EQ(error->body, "boom");
    // Asserted on its own first, because reading the status of a failed result would dereference
    // null. The next line sends a second request.
    ASSERT_TRUE(client.Get("/gone"));
    EXPECT_EQ(client.Get("/gone")->status, 404);

    auto redirect = client.Get("/elsewhere");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), fake.url("/moved"));
    // Up to here the client stops at the redirect, which is how the 302 itself could be examined.
    client.set_follow_location(true);
    auto followed = client.Get("/elsewhere");
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "\xC4\xE3\xBA\xC3");
    // Once, although /elsewhere was asked twice: the first request did not follow its redirect.
    EXPECT_EQ(fake.requestCount("/moved"), 1u);
}

TEST(HttpFake, ChecksBasicAndBearerCredentials) {
    HttpFake fake;
    auto basic = HttpFake::Response::text("secret");
    basic.basicUser = "user";
    // The colon and the space are deliberate test values: the credentials must be split at the
    // first colon only, leaving "pa:ss word" whole.
    basic.basicPassword = "pa:ss word";
    fake.route("/basic", basic);
    auto bearer = HttpFake::Response::text("token ok");
    bearer.bearerToken = "t0k3n";
    fake.route("/bearer", bearer);

    struct Case {
        std::string path, authorization;
        int status;
        std::string challenge;
    };
    const Case cases[] = {
        {"/basic", "", 401, "Basic realm=\"HttpFake\""},
        {"/basic", "Basic dXNlcjp3cm9uZw==", 401, "Basic realm=\"HttpFake\""},  // user:wrong
        {"/basic", "Basic dXNlcjpwYTpzcyB3b3Jk", 200, ""},                      // user:pa:ss word
        {"/bearer", "", 401, "Bearer"},
        {"/bearer", "Bearer other", 401, "Bearer"},
        {"/bearer", "Bearer t0k3n", 200, ""},
    };
    httplib::Client client(fake.baseURL());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.authorization);
        httplib::Headers headers;
        // An empty entry sends no Authorization header at all, which is a different case from
        // sending an empty one.
        if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
        auto got = client.Get(c.path.c_str(), headers);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.status);
        // For the accepted requests the expected value is empty, which checks that no challenge is
        // sent with a 200.
        EXPECT_EQ(got->get_header_value("WWW-Authenticate"), c.challenge);
        EXPECT_EQ(got->body, c.status != 200 ? "unauthorized" : c.path == "/basic" ? "secret" : "token ok");
    }
}

TEST(HttpFake, HandlersSeeTheRequestAndRoutesChangeWhileRunning) {
    HttpFake fake;
    // The answer is built from the request, so the body shows what a handler sees; the query
    // reaches it still percent-encoded.
    fake.route("/api", [](const HttpFake::Request& r) {
        return HttpFake::Response::text(r.method + " " + r.query + " " + r.header("Accept-Language"),
                                        "application/json");
    });
    httplib::Client client(fake.baseURL());
    auto got = client.Get("/api?q=%E4%BD%A0", {{"Accept-Language", "zh-Hans"}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "GET q=%E4%BD%A0 zh-Hans");

    // Setting a route again replaces the handler while the server is running and the client stays
    // in use.
    fake.route("/api", HttpFake::Response::withStatus(503));
    EXPECT_EQ(client.Get("/api")->status, 503);
    fake.removeRoute("/api");
    EXPECT_EQ(client.Get("/api")->status, 404);
    // One request each for the handler, the 503 and the 404: the log outlives changes to the
    // route.
    EXPECT_EQ(fake.requestCount("/api"), 3u);
}

TEST(HttpFake, CountsStayExactUnderConcurrentClients) {
    HttpFake fake;
    const std::string data = pattern(5000);
    fake.route("/c", HttpFake::Response::bytes(data));
    constexpr int threads = 6, each = 20;
    // Atomic because six threads add to it. The workers count successes and leave the asserting to
    // the main thread after the join.
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // One client per thread, so the requests reach the fake over separate connections at
            // the same time.
            httplib::Client client(fake.baseURL());
            for (int i = 0; i < each; ++i) {
                auto got = client.Get("/c", {{"Range", "bytes=100-199"}});
                if (got && got->status == 206 && got->body == data.substr(100, 100)) ++good;
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(good.load(), threads * each);
    EXPECT_EQ(fake.requestCount("/c"), std::size_t(threads * each));
    EXPECT_EQ(fake.rangeRequestCount("/c"), std::size_t(threads * each));
    // 6 * 20 = 120 requests of 100 bytes each, 12,000 in all; the unsent rest of the 5,000-byte
    // body must not be counted.
    EXPECT_EQ(fake.bytesSent("/c"), std::size_t(threads * each * 100));
    // A count already reached is reported at once. Asking for one more, 121, has to run into the
    // timeout and return false.
    EXPECT_TRUE(fake.waitForRequests("/c", threads * each, 10ms));
    EXPECT_FALSE(fake.waitForRequests("/c", threads * each + 1, 50ms));
}

TEST(HttpFake, KeepsHeaderLinesAsReceivedOnEachRequestOfAConnection) {
    HttpFake fake(HttpFake::KeepHeaderLines{});
    fake.route("/a", HttpFake::Response::text("A"));
    fake.route("/b", HttpFake::Response::text("B"));
    // Both requests use this one connection, so the recorded lines must be kept apart by request
    // and not by connection.
    RawConnection c(fake.port());
    ASSERT_TRUE(c.connected());
    // Odd case and order, a repeated name, and a body the relay must not take for a head.
    c.send("POST /a HTTP/1.1\r\nhost: x\r\nZ-Last: 1\r\nuser-AGENT: mine\r\nX-Twice: one\r\n"
           "X-Twice: two\r\nContent-Length: 11\r\n\r\nGET /x HTTP");
    std::string first;
    // The first request leaves the connection open, so this returns after 300 ms of silence, and
    // its result is of no interest.
    c.readAll(first, 300ms);
    // Would be misread if the 11 body bytes "GET /x HTTP" were not consumed as the body of the
    // first request.
    c.send("GET /b HTTP/1.1\r\nHost: x\r\nAuthorization: Basic dTpw\r\nConnection: close\r\n\r\n");
    std::string second;
    c.readAll(second, 2000ms);
    ASSERT_TRUE(fake.waitForRequests("/b", 1));
    auto a = fake.requests("/a");
    auto b = fake.requests("/b");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Compared as a list: spelling, order and both X-Twice lines must survive, where a map of
    // headers would lose them.
    EXPECT_EQ(a[0].headerLines, (std::vector<std::string>{"host: x", "Z-Last: 1", "user-AGENT: mine", "X-Twice: one",
                                                          "X-Twice: two", "Content-Length: 11"}));
    EXPECT_EQ(a[0].body, "GET /x HTTP");
    // Holds the second request's lines alone, with nothing left over from /a.
    EXPECT_EQ(b[0].headerLines,
              (std::vector<std::string>{"Host: x", "Authorization: Basic dTpw", "Connection: close"}));
    EXPECT_NE(second.find("B"), std::string::npos);
    // Without the option nothing is kept.
    HttpFake plain;
    plain.route("/a", HttpFake::Response::text("A"));
    RawConnection p(plain.port());
    p.send("GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string answer;
    p.readAll(answer, 2000ms);
    // Makes sure the request is in the log before the next line indexes its first entry.
    ASSERT_TRUE(plain.waitForRequests("/a", 1));
    EXPECT_TRUE(plain.requests("/a")[0].headerLines.empty());
}

}  // namespace
