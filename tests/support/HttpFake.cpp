/*
 * Runs a real HTTP server on a background thread, answers from a table of routes, logs the
 * requests and can misbehave on purpose: stall, trickle, throttle or drop a body. A request goes
 * through handle, which logs it, picks the route and checks the login, then to serveBody, which
 * settles the byte range and hands httplib a provider that produces the body piece by piece. The
 * routes, the log, the byte counts and the stop flag share one mutex, and one condition variable
 * wakes both waiting tests and sleeping responses. An optional relay in front records header lines
 * as they were sent; it must see a head before the server does.
 */
#include "tests/support/HttpFake.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter as well: tolower is undefined for a negative char.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string base64(const std::string& in) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte, which the resize drops. Two
    // input bytes need 4 * (4 / 3) + 1 = 5 bytes of room and give 4 characters.
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()), int(in.size()));
    out.resize(std::size_t(n));
    return out;
}

// One satisfiable range of `size` bytes; nullopt when unsatisfiable. Multiple ranges and
// malformed values are answered with the whole body, which a server may always do.
struct ByteRange {
    std::size_t first = 0, length = 0;
};
// `none` means that the whole body is sent; the range is filled in for `single` alone.
enum class RangeKind { none, single, unsatisfiable };

// For a body of 100 bytes, "bytes=90-" and "bytes=-10" both give first 90, length 10, and
// "bytes=50-500" is cut to first 50, length 50. "bytes=100-" is unsatisfiable, while "bytes=9-3"
// counts as malformed and gives `none`.
RangeKind parseRange(const std::string& header, std::size_t size, ByteRange& range) {
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return RangeKind::none;
    std::string rangeText = header.substr(prefix.size());
    if (rangeText.find(',') != std::string::npos) return RangeKind::none;
    auto dash = rangeText.find('-');
    if (dash == std::string::npos) return RangeKind::none;
    std::string a = rangeText.substr(0, dash), b = rangeText.substr(dash + 1);
    auto digits = [](const std::string& s) {
        // At most 18 digits fit in 64 bits, so stoull cannot throw on what passes here.
        return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (a.empty()) {  // suffix: the last N bytes
        if (!digits(b)) return RangeKind::none;
        std::size_t n = std::stoull(b);
        if (n == 0 || size == 0) return RangeKind::unsatisfiable;
        n = std::min(n, size);
        range = {size - n, n};
        return RangeKind::single;
    }
    if (!digits(a) || (!b.empty() && !digits(b))) return RangeKind::none;
    std::size_t first = std::stoull(a);
    // For an empty body size - 1 wraps around, but then first >= size holds and the function
    // returns before `last` is used.
    std::size_t last = b.empty() ? size - 1 : std::stoull(b);
    if (!b.empty() && last < first) return RangeKind::none;
    if (first >= size) return RangeKind::unsatisfiable;
    last = std::min(last, size - 1);
    range = {first, last - first + 1};
    return RangeKind::single;
}

}  // namespace

// Gives the first match. A missing header and one with an empty value look the same to the caller.
std::string HttpFake::Request::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (equalsIgnoringCase(k, name)) return v;
    return {};
}

// Without an interval the body halts at `at` for ten minutes, longer than a test is expected to
// wait. With one, `stall` must be zero, because the body provider trickles only then and otherwise
// treats `at` as a full stop.
HttpFake::Response& HttpFake::Response::stopAt(std::size_t at, std::optional<std::chrono::milliseconds> trickleEvery) {
    stallAt = at;
    stall = trickleEvery ? std::chrono::milliseconds(0) : std::chrono::minutes(10);
    trickle = trickleEvery.value_or(std::chrono::milliseconds(0));
    return *this;
}

HttpFake::Response HttpFake::Response::bytes(std::string data, std::string contentType) {
    Response r;
    r.body = std::move(data);
    r.contentType = std::move(contentType);
    return r;
}

// The file is read whole when the response is made, so later changes to it do not show and a
// missing one fails in the test's setup rather than during a request.
HttpFake::Response HttpFake::Response::file(const std::string& path, std::string contentType) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("HttpFake: cannot read " + path);
    std::ostringstream data;
    data << in.rdbuf();
    return bytes(data.str(), std::move(contentType));
}

HttpFake::Response HttpFake::Response::text(std::string body, std::string contentType) {
    return bytes(std::move(body), std::move(contentType));
}

HttpFake::Response HttpFake::Response::withStatus(int code, std::string body) {
    Response r;
    r.status = code;
    r.body = std::move(body);
    r.contentType = "text/plain; charset=utf-8";
    r.ranges = false;
    return r;
}

HttpFake::Response HttpFake::Response::redirect(std::string location, int code) {
    Response r = withStatus(code);
    r.headers.emplace_back("Location", std::move(location));
    return r;
}


namespace {

// Sits in front of the httplib server and passes every byte through unchanged, reading the
// request heads on the way: httplib keeps headers sorted by name, the raw lines are lost there.
// Heads are filed under the relay's own port towards the server, which httplib reports as the
// request's remote port, so the handler takes the head of its own connection.
class HeadRelay {
public:
    // Binding to port 0 lets the system choose a port, which getsockname then reads back. The
    // accept thread starts last, when the listener and the port are set.
    explicit HeadRelay(int serverPort) : serverPort_(serverPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("HttpFake: the header relay cannot listen");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters. The flag is set before the shutdown, so that the accept call this wakes
    // finds it and the loop ends. Only once the acceptor is joined can no further connection
    // thread be added to the list.
    ~HeadRelay() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> connections;
        {
            // The threads are moved out and joined without the lock, because a connection thread
            // still filing a head needs this mutex to finish.
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& t : connections) t.join();
    }
    int port() const { return port_; }

    // The oldest head not yet taken that arrived over the relay's connection from `relayPort`.
    std::vector<std::string> takeHead(int relayPort) {
        // Requests on a kept-alive connection share one port and are answered in order, so taking
        // the front matches each request to its head. The result is empty when no head is filed.
        std::lock_guard lock(mutex_);
        auto& heads = heads_[relayPort];
        if (heads.empty()) return {};
        auto head = std::move(heads.front());
        heads.erase(heads.begin());
        return head;
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (stopping_) return;
                continue;
            }
            std::lock_guard lock(mutex_);
            // A thread whose connection has ended stays in the list until the destructor joins it.
            connections_.emplace_back([this, client] { relay(client); });
        }
    }

    // Carries one client connection over a server connection of its own, in both directions on
    // this thread, until either side closes or the relay stops.
    void relay(int client) {
        int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(serverPort_));
        socklen_t length = sizeof(address);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            if (server >= 0) ::close(server);
            ::close(client);
            return;
        }
        sockaddr_in local{};
        ::getsockname(server, reinterpret_cast<sockaddr*>(&local), &length);
        // The local end of the server connection is what httplib sees as the remote port, so it
        // serves as the key for the heads.
        int relayPort = ntohs(local.sin_port);
        std::string pending;       // bytes of a head still incomplete
        std::size_t bodyLeft = 0;  // request body bytes still to pass before the next head
        char buffer[16384];
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!stopping_) {
            // The timeout lets an idle connection notice `stopping_` within about 100 ms; without
            // it the destructor's join would hang.
            if (::poll(fds, 2, 100) < 0) break;
            bool done = false;
            for (int i = 0; i < 2 && !done; ++i) {
                // Hang-ups and errors are read as well: recv then returns whatever data is left,
                // or 0 or less, which ends the relay.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::recv(fds[i].fd, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    done = true;
                    break;
                }
                // Filed before the bytes are passed on, so that the head is already there when the
                // handler asks for it. Only the client's direction (index 0) carries request
                // heads.
                if (i == 0) readHeads(relayPort, std::string_view(buffer, size_t(n)), pending, bodyLeft);
                if (!sendAll(fds[1 - i].fd, buffer, size_t(n))) done = true;
            }
            if (done) break;
        }
        ::close(server);
        ::close(client);
    }

    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of a SIGPIPE that would end the test program.
    static bool sendAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    // Splits the client's bytes into heads and bodies, however the reads cut them. `pending` and
    // `bodyLeft` carry the state from one read to the next and belong to a single connection.
    void readHeads(int relayPort, std::string_view bytes, std::string& pending, std::size_t& bodyLeft) {
        while (!bytes.empty()) {
            // Body bytes are skipped unread, so a blank line inside a body is not taken for the
            // end of a head. With 5 left and 40 bytes at hand, 5 are dropped and the search for a
            // head goes on in the other 35.
            if (bodyLeft > 0) {
                auto skip = std::min(bodyLeft, bytes.size());
                bodyLeft -= skip;
                bytes.remove_prefix(skip);
                continue;
            }
            auto before = pending.size();
            pending.append(bytes);
            auto end = pending.find("\r\n\r\n");
            if (end == std::string::npos) return;
            // Counts only the bytes of this read that belong to the head. If 26 bytes were pending
            // and the blank line's CR LF CR LF starts at 23, the head is 27 bytes long and used is
            // 23 + 4 - 26 = 1; the rest is body or the next head.
            std::size_t used = end + 4 - before;
            bytes.remove_prefix(used);
            std::vector<std::string> lines;
            std::size_t start = pending.find("\r\n") + 2; // after the request line
            // `end` is where the last header's own CR LF begins, so the bound end + 2 takes in
            // that header and stops before the blank line. A request without headers starts at end
            // + 2 and gives no lines.
            while (start < end + 2) {
                auto stop = pending.find("\r\n", start);
                lines.push_back(pending.substr(start, stop - start));
                start = stop + 2;
            }
            for (auto& line : lines) {
                auto colon = line.find(':');
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                // Without a colon, `name` is the whole line; the npos test keeps such a line from
                // being read as a length.
                if (colon != std::string::npos && name == "content-length")
                    bodyLeft = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
            }
            pending.clear();
            // Locked only for the filing: the parsing above works on this connection's own state,
            // while `heads_` is shared with the handlers and the other connections.
            std::lock_guard lock(mutex_);
            heads_[relayPort].push_back(std::move(lines));
        }
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::map<int, std::vector<std::vector<std::string>>> heads_;
};

} // namespace

struct HttpFake::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string address;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // log grew, or the server is stopping
    bool stopping = false;
    // One of the two is set by route(); a default Route, with neither, is how handle recognises an
    // unknown path.
    struct Route {
        std::shared_ptr<const Response> fixed;  // shared, so a large body is never copied per request
        Handler handler;
    };
    std::map<std::string, Route> routes;
    // Null unless header lines are kept.
    std::unique_ptr<HeadRelay> relay;
    std::vector<Request> log;
    // Body bytes per path, added up over all its responses since the last clearLog.
    std::map<std::string, std::size_t> sent;

    // Waits until `deadline` or until the server stops; false when stopping.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline) {
        // Waiting on the condition instead of sleeping is what lets the destructor cut short a
        // stall of minutes. The deadline is on the steady clock, so a change of the system time
        // does not shift it.
        std::unique_lock lock(mutex);
        changed.wait_until(lock, deadline, [&] { return stopping; });
        return !stopping;
    }
    bool isStopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }

    void handle(const httplib::Request& req, httplib::Response& res);
    void serveBody(const std::string& path, const Request& request, std::shared_ptr<const Response> response,
                   httplib::Response& res);
};

void HttpFake::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    // httplib would slice the body itself for a Range header; this server answers ranges on its own.
    const_cast<httplib::Request&>(req).ranges.clear();

    Request request;
    request.method = req.method;
    request.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) request.query = req.target.substr(q + 1);
    for (const auto& h : req.headers) request.headers.emplace_back(h.first, h.second);
    request.body = req.body;
    // Kept as the raw text, empty when the header is absent; serveBody parses it, because the size
    // of the body is not known here.
    request.range = req.get_header_value("Range");
    if (relay) request.headerLines = relay->takeHead(req.remote_port);

    Route route;
    {
        // The route is copied out so that the handler below runs without the lock and may itself
        // call route() or requests(). Logging comes before any answer, so refused and unknown
        // requests count too, and a test can wait for a request whose body is still stalled.
        std::lock_guard lock(mutex);
        log.push_back(request);
        if (auto it = routes.find(request.path); it != routes.end()) route = it->second;
    }
    changed.notify_all();

    std::shared_ptr<const Response> response = route.fixed;
    if (!response)
        response = std::make_shared<const Response>(route.handler ? route.handler(request)
                                                                  : Response::withStatus(404, "not found"));
    const std::string authorization = request.header("Authorization");
    // Either half of the login being set is enough to demand it. The comparison is exact, so
    // "basic" in lower case is refused.
    if (!response->basicUser.empty() || !response->basicPassword.empty()) {
        if (authorization != "Basic " + base64(response->basicUser + ":" + response->basicPassword)) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"HttpFake\"");
            res.set_content("unauthorized", "text/plain");
            return;
        }
    }
    if (!response->bearerToken.empty() && authorization != "Bearer " + response->bearerToken) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer");
        res.set_content("unauthorized", "text/plain");
        return;
    }
    serveBody(request.path, request, std::move(response), res);
}

void HttpFake::Impl::serveBody(const std::string& path, const Request& request,
                               std::shared_ptr<const Response> response, httplib::Response& res) {
    res.status = response->status;
    for (const auto& [k, v] : response->headers) res.set_header(k, v);

    const std::size_t unit = response->body.size();
    // The product is capped at SIZE_MAX, so a huge repeat count gives an enormous body instead of
    // a size that wrapped to something small. The repeats are never built in memory; the provider
    // finds each position by remainder.
    const std::size_t size =
        response->repeat > 1 && unit > 0 && response->repeat > SIZE_MAX / unit ? SIZE_MAX : unit * response->repeat;
    std::size_t first = 0, length = size;
    // Other statuses ignore the Range header, so an error body arrives whole.
    if (response->status == 200 && response->ranges) {
        res.set_header("Accept-Ranges", "bytes");
        ByteRange range;
        switch (request.range.empty() ? RangeKind::none : parseRange(request.range, size, range)) {
        case RangeKind::none:
            break;
        case RangeKind::unsatisfiable:
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content("", response->contentType);
            return;
        case RangeKind::single:
            res.status = 206;
            first = range.first;
            length = range.length;
            res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                std::to_string(first + length - 1) + "/" + std::to_string(size));
            break;
        }
    }

    // An empty body of known length goes out at once, without the provider and so without its
    // pacing.
    if (length == 0 && response->framing == Framing::contentLength) {
        res.set_content("", response->contentType);
        return;
    }

    // Per-response pacing state; the provider is called again and again on one worker thread.
    struct Pace {
        bool stalled = false;
        std::size_t written = 0;
        std::chrono::steady_clock::time_point start{};
    };
    // Held by pointer because the provider is copied into a std::function; the copies must go on
    // with the same counters.
    auto pace = std::make_shared<Pace>();
    // httplib calls this after handle has returned, so it owns shares of the response and the pace
    // instead of referring to locals. `offset` counts from the start of this answer and first +
    // offset is the place in the full body. Returning false breaks the connection off.
    auto pump = [this, path, response, pace, first, length, unit](std::size_t offset, httplib::DataSink& sink,
                                                            bool endsItself) -> bool {
        if (!pace->stalled) {
            pace->stalled = true;
            // Without a stall position the delay comes once, before the first body byte.
            if (response->stall.count() > 0 && !response->stallAt &&
                !sleepUntil(std::chrono::steady_clock::now() + response->stall))
                return false;
            // Taken after the stall, or the waiting time would count as credit and the first bytes
            // would exceed the set rate.
            pace->start = std::chrono::steady_clock::now();
        }
        if (isStopping()) return false;
        if (offset >= length) {
            if (endsItself) sink.done();
            return true;
        }
        std::size_t chunk = std::min<std::size_t>(length - offset, 64 * 1024);
        if (response->stallAt && response->stall.count() > 0) {
            // The stop is a place in the full body, not in this answer: a range that starts at or
            // past it gets headers and no bytes, and one that starts before it is cut exactly
            // there. With the stop at 120 and a range from 100, 20 bytes go out first.
            std::size_t at = *response->stallAt;
            if (first + offset >= at) {
                if (!sleepUntil(std::chrono::steady_clock::now() + response->stall)) return false;
                return false;  // the stall ended: the connection closes
            }
            chunk = std::min(chunk, at - (first + offset));
        }
        bool trickling = false;
        if (response->stallAt && response->trickle.count() > 0 && response->stall.count() == 0) {
            std::size_t at = *response->stallAt;
            trickling = first + offset >= at;
            if (trickling && !sleepUntil(std::chrono::steady_clock::now() + response->trickle)) return false;
            // Up to the stop the body flows in normal chunks; from there on, one byte leaves per
            // interval.
            chunk = trickling ? 1 : std::min(chunk, at - (first + offset));
        }
        // Unlike the stop position, this limit counts the bytes of this answer, wherever its range
        // begins.
        if (response->dropAfter) {
            if (pace->written >= *response->dropAfter) return false;  // httplib closes the connection
            chunk = std::min(chunk, *response->dropAfter - pace->written);
        }
        if (std::size_t bps = response->bytesPerSecond; bps > 0 && !trickling) {
            // Small slices at the pace the bytes may leave, so the rate holds on any read pattern.
            chunk = std::min(chunk, std::max<std::size_t>(1, bps / 50));
            // Due times are reckoned from the start and not from the last write, so a late slice
            // does not slow the ones after it. At 50000 bytes a second a slice is 1000 bytes, the
            // first due after 20 ms and the second after 40 ms.
            auto due = pace->start + std::chrono::microseconds((pace->written + chunk) * 1'000'000ull / bps);
            if (!sleepUntil(due)) return false;
        }
        // Counted before the write, so a client that has the bytes also sees them counted.
        {
            std::lock_guard lock(mutex);
            sent[path] += chunk;
        }
        // `unit` cannot be 0 here, as an empty body has length 0 and has returned above. The write
        // ends at the end of one repeat, and the next call goes on at the start of the following
        // one.
        const std::size_t within = (first + offset) % unit;
        chunk = std::min(chunk, unit - within);
        if (!sink.write(response->body.data() + within, chunk)) {
            std::lock_guard lock(mutex);
            sent[path] -= chunk;
            return false;
        }
        pace->written += chunk;
        if (endsItself && offset + chunk >= length && !(response->dropAfter && pace->written >= *response->dropAfter))
            sink.done();
        return true;
    };

    // With a declared length httplib itself knows when the body is complete; the other two
    // framings need the provider to signal the end through the sink.
    switch (response->framing) {
    case Framing::contentLength:
        res.set_content_provider(length, response->contentType,
                                 [pump](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return pump(offset, sink, false);
                                 });
        break;
    case Framing::chunked:
        res.set_chunked_content_provider(response->contentType, [pump](std::size_t offset, httplib::DataSink& sink) {
            return pump(offset, sink, true);
        });
        break;
    case Framing::untilClose:
        res.set_content_provider(response->contentType, [pump](std::size_t offset, httplib::DataSink& sink) {
            return pump(offset, sink, true);
        });
        break;
    }
}

HttpFake::HttpFake() : HttpFake(std::string("127.0.0.1")) {}

HttpFake::HttpFake(KeepHeaderLines) : HttpFake(std::string("127.0.0.1")) {
    // The relay needs the server's real port, so it is built before the port is replaced. The
    // delegated constructor has finished by now, so if the relay throws, the destructor still runs
    // and stops the server.
    impl_->relay = std::make_unique<HeadRelay>(impl_->port);
    // Clients reach the server through the relay only.
    impl_->port = impl_->relay->port();
}

HttpFake::HttpFake(const std::string& address, int port) : impl_(std::make_unique<Impl>()) {
    impl_->address = address;
    auto& server = impl_->server;
    // Short idle limits: the destructor waits for idle keep-alive connections to notice the stop.
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(2, 0);
    server.set_write_timeout(5, 0);
    // Headers and body go out in separate writes: without this the body waits on the client's
    // delayed acknowledgement (tens of milliseconds a request), which timed runs would measure.
    server.set_tcp_nodelay(true);
    // Captures the Impl and not `this`, since the Impl stays where it is on the heap for the
    // server's whole life.
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // Port 0 means any free port; a failed bind comes out as -1 and is caught by the check below.
    impl_->port = port == 0                            ? server.bind_to_any_port(address)
                  : server.bind_to_port(address, port) ? port
                                                       : -1;
    if (impl_->port <= 0) throw std::runtime_error("HttpFake: cannot listen on " + address);
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so the destructor must not race ahead of it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running()) {
        impl_->thread.detach();
        throw std::runtime_error("HttpFake: the server did not start");
    }
}

HttpFake::~HttpFake() {
    {
        // Set under the lock, or a response that has just tested the flag and is about to wait
        // could miss the notification and sleep out its full stall, holding up the join below.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->relay.reset();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void HttpFake::route(const std::string& path, Response response) {
    std::lock_guard lock(impl_->mutex);
    // Replaces whatever the path had. An answer under way keeps its share of the old response and
    // finishes with it.
    impl_->routes[path] = {std::make_shared<const Response>(std::move(response)), nullptr};
}

void HttpFake::route(const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[path] = {nullptr, std::move(handler)};
}

void HttpFake::removeRoute(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.erase(path);
}

int HttpFake::port() const { return impl_->port; }
std::string HttpFake::baseURL() const { return "http://" + impl_->address + ":" + std::to_string(impl_->port); }
std::string HttpFake::url(const std::string& path) const { return baseURL() + path; }

std::vector<HttpFake::Request> HttpFake::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<HttpFake::Request> HttpFake::requests(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> out;
    // Paths are compared without the query, so requests for /a?x=1 and /a?x=2 both belong to /a.
    for (const auto& r : impl_->log)
        if (r.path == path) out.push_back(r);
    return out;
}

std::size_t HttpFake::requestCount(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    return std::size_t(std::count_if(impl_->log.begin(), impl_->log.end(), [&](const Request& r) { return r.path == path; }));
}

std::size_t HttpFake::rangeRequestCount(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    return std::size_t(std::count_if(impl_->log.begin(), impl_->log.end(),
                                     [&](const Request& r) { return r.path == path && !r.range.empty(); }));
}

std::size_t HttpFake::bytesSent(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->sent.find(path);
    // Looked up with find, so that asking about a path does not add an entry for it.
    return it == impl_->sent.end() ? 0 : it->second;
}

void HttpFake::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
    impl_->sent.clear();
}

bool HttpFake::waitForRequests(const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const {
    // Counts the whole log and not just new arrivals: requests made before the call are included,
    // and it returns at once when there are enough. To wait for fresh ones, call clearLog first.
    // On a timeout the result is false.
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        return std::size_t(std::count_if(impl_->log.begin(), impl_->log.end(),
                                         [&](const Request& r) { return r.path == path; })) >= count;
    });
}
