#include "Platform/Foundation/MediaRelay.h"

#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// An address split as libcurl and FFmpeg split it. The port is every digit after the colon
// (leading zeros and all), so that two spellings of one port are one origin and no spelling
// of another port passes for this one.
struct Origin {
    std::string scheme; // lowercased
    std::string host;   // lowercased, brackets kept for IPv6
    unsigned port = 0;
    bool operator==(const Origin&) const = default;
    std::string base() const { return scheme + "://" + host + ":" + std::to_string(port); }
};

struct SplitAddress {
    Origin origin;
    std::string userInfo; // percent-encoded, without '@'
    bool hasUserInfo = false;
    std::string target; // path and query, "/" at least; no fragment
};

std::optional<SplitAddress> split(std::string_view address) {
    auto colon = address.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    SplitAddress out;
    out.origin.scheme = lowercased(address.substr(0, colon));
    if (out.origin.scheme != "http" && out.origin.scheme != "https") return std::nullopt;
    std::string_view rest = address.substr(colon + 3);
    auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        out.userInfo = std::string(authority.substr(0, at));
        out.hasUserInfo = true;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
        if (!after.empty()) port = after.substr(1);
    } else if (auto c = authority.find(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty() || host.find_first_of(" \t\r\n\\") != std::string_view::npos) return std::nullopt;
    out.origin.host = lowercased(host);
    unsigned long value = out.origin.scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 65535) return std::nullopt;
        }
    }
    out.origin.port = static_cast<unsigned>(value);
    std::string_view target = rest.substr(authorityEnd);
    target = target.substr(0, std::min(target.find('#'), target.size()));
    out.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
    return out;
}

// A media server's token written into the address ("X-Plex-Token", "api_key", "access_token"):
// a login like any header, kept from the engine's address and added to every origin request.
bool isLoginQueryItem(std::string_view item) {
    std::string name(item.substr(0, std::min(item.find('='), item.size())));
    name = removingPercentEncoding(name).value_or(name);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "api_key" || CredentialedAddress::isCredentialHeader(name);
}

// `target` without its login query items, and those items ("a=1&b=2", as written).
std::pair<std::string, std::string> withoutLoginQuery(const std::string& target) {
    auto mark = target.find('?');
    if (mark == std::string::npos) return {target, {}};
    std::string kept, login;
    std::string_view query = std::string_view(target).substr(mark + 1);
    while (true) {
        auto amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        if (!item.empty()) {
            std::string& into = isLoginQueryItem(item) ? login : kept;
            into += (into.empty() ? "" : "&") + std::string(item);
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {target.substr(0, mark) + (kept.empty() ? "" : "?" + kept), login};
}

bool isOneOf(const std::string& lower, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return lower == name; });
}

// What the relay does not pass on from the engine: the connection's own fields, what libcurl
// sets itself, and httplib's notes of the peer.
bool dropsFromRequest(const std::string& lower) {
    return isOneOf(lower, {"connection", "keep-alive", "proxy-connection", "te", "trailer",
                           "transfer-encoding", "upgrade", "host", "content-length", "expect",
                           "accept-encoding", "remote_addr", "remote_port", "local_addr", "local_port"}) ||
           CredentialedAddress::isCredentialHeader(lower);
}

// What it does not pass back: the connection's fields, the body's framing (made anew) and
// cookies, since the engine holds no credential.
bool dropsFromAnswer(const std::string& lower) {
    return isOneOf(lower,
                   {"connection", "keep-alive", "proxy-connection", "te", "trailer", "transfer-encoding",
                    "upgrade", "content-length", "content-type", "location", "set-cookie", "set-cookie2"});
}

// Set when the process exits: requests waiting for the origin give up.
std::atomic<bool> relayStopping{false};

// The relay reads ahead of the engine at most this much per request; then the transfer waits.
constexpr size_t kWindowBytes = 16 << 20;
constexpr size_t kPieceBytes = 1 << 20;

// One engine request in flight to the origin.
struct Exchange {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<URLSessionDataTask> task;
    std::optional<HTTPURLResponse> head;
    std::deque<std::string> pieces;
    // Pieces already written, kept for their memory: a fresh large buffer per piece costs the
    // kernel's page clearing on every one.
    std::vector<std::string> spare;
    size_t buffered = 0;
    bool paused = false;
    bool ended = false;
    std::optional<NSError> error;

    // False when the relay stops first.
    template <class Predicate> bool waitUntil(std::unique_lock<std::mutex>& lock, Predicate predicate) {
        while (!changed.wait_for(lock, std::chrono::milliseconds(200), predicate))
            if (relayStopping) return false;
        return true;
    }
};

// One thread per engine connection, made when no thread is free: an engine keeps a connection
// (and so its thread) for as long as it reads from it, and a fixed pool would leave a further
// connection (an HLS segment, say) waiting behind a paused one. Threads stay for later
// connections; past the bound, connections wait for a free one.
class ConnectionThreads : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (idle_ >= jobs_.size() || threads_.size() >= kMaxThreads)
            ready_.notify_one();
        else
            threads_.emplace_back([this] { work(); });
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_)
            thread.join();
    }

private:
    static constexpr size_t kMaxThreads = 128;

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace

struct MediaRelay::Item {
    SplitAddress origin;
    Headers login;         // added to every request to the origin
    Headers engineHeaders; // what the engine sends
    std::string prefix;    // "/<random>", never logged
    std::string address;   // what the engine opens
    std::shared_ptr<URLSession> session;
    std::atomic<bool> closed{false};
    // Query items added to every request to the origin, never part of the engine's address.
    std::string loginQuery;
};

namespace {

// The loopback server every item is served by, under its own prefix.
class RelayServer {
public:
    static RelayServer* shared(std::string* error) {
        static RelayServer server;
        if (server.port_ <= 0) {
            if (error) *error = "The media relay cannot listen on 127.0.0.1.";
            return nullptr;
        }
        return &server;
    }

    int port() const { return port_; }

    void add(const std::shared_ptr<MediaRelay::Item>& item) {
        std::lock_guard lock(mutex_);
        items_[item->prefix] = item;
    }
    void remove(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        items_.erase(prefix);
    }

private:
    RelayServer() {
        server_.new_task_queue = [] { return new ConnectionThreads; };
        // A paused engine stops reading while the origin's transfer waits with it. Past two
        // minutes the origin has commonly dropped that transfer itself (nginx after one), so the
        // engine must open again either way; and the server's stop never waits longer for a
        // connection that no one reads.
        server_.set_write_timeout(120, 0);
        server_.set_keep_alive_max_count(1000);
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~RelayServer() {
        relayStopping = true;
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::shared_ptr<MediaRelay::Item> itemFor(const std::string& target, std::string* rest) {
        // "/<prefix>/...": the prefix is the first segment, exactly.
        auto end = target.find('/', 1);
        if (end == std::string::npos || target.empty() || target.front() != '/') return nullptr;
        std::lock_guard lock(mutex_);
        auto it = items_.find(target.substr(0, end));
        if (it == items_.end() || it->second->closed) return nullptr;
        *rest = target.substr(end);
        return it->second;
    }

    void serve(const httplib::Request& request, httplib::Response& response);

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<MediaRelay::Item>> items_;
};

std::string errorText(const NSError& error) {
    std::string text = error.localizedDescription();
    auto detail = error.userInfo.find(URLErrorCurlMessageKey);
    if (detail != error.userInfo.end() && !detail->second.empty() &&
        text.find(detail->second) == std::string::npos)
        text += " (" + detail->second + ")";
    return redactingURLsIn(text) + "\n";
}

// Where the engine goes after a redirect: into the relay while it stays on the origin, so that
// addresses relative to the new location still come through the relay (the relay answers with
// the redirect rather than following it, or relative references would resolve against the old
// location); anywhere else as the redirect says, where the engine goes without a login.
std::optional<std::string> redirectTarget(const MediaRelay::Item& item, const URL& asked,
                                          const std::string& location, int relayPort) {
    std::string absolute;
    bool hasScheme = false;
    for (size_t i = 0; i < location.size(); ++i) {
        char c = location[i];
        if (c == ':') {
            hasScheme = i > 0;
            break;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') break;
    }
    if (hasScheme) {
        absolute = location;
    } else if (location.rfind("//", 0) == 0) {
        absolute = item.origin.origin.scheme + ":" + location;
    } else {
        auto resolved = URL::string(location, asked);
        if (!resolved) return std::nullopt;
        absolute = resolved->absoluteString();
    }
    auto parts = split(absolute);
    if (!parts) return std::nullopt; // not http or https, or no address at all: not for the engine
    if (parts->origin == item.origin.origin)
        return "http://127.0.0.1:" + std::to_string(relayPort) + item.prefix +
               withoutLoginQuery(parts->target).first;
    return absolute;
}

void RelayServer::serve(const httplib::Request& request, httplib::Response& response) {
    std::string rest;
    auto item = itemFor(request.target, &rest);
    if (!item) {
        response.status = 404;
        return;
    }
    std::string target = rest;
    if (!item->loginQuery.empty())
        target += (target.find('?') == std::string::npos ? "?" : "&") + item->loginQuery;
    auto url = URL::string(item->origin.origin.base() + target);
    if (!url) {
        response.status = 400;
        return;
    }
    // httplib would answer ranges itself out of the body; the origin answers them instead.
    const_cast<httplib::Request&>(request).ranges.clear();

    URLRequest upstream(*url);
    upstream.httpMethod = request.method == "HEAD" ? "HEAD" : "GET";
    std::vector<std::string> connectionNamed;
    for (const auto& [name, value] : request.headers)
        if (lowercased(name) == "connection")
            for (size_t start = 0; start <= value.size();) {
                auto comma = std::min(value.find(',', start), value.size());
                std::string token = value.substr(start, comma - start);
                token.erase(0, token.find_first_not_of(" \t"));
                token.erase(token.find_last_not_of(" \t") + 1);
                connectionNamed.push_back(lowercased(token));
                start = comma + 1;
            }
    for (const auto& [name, value] : request.headers) {
        std::string lower = lowercased(name);
        if (dropsFromRequest(lower) ||
            std::find(connectionNamed.begin(), connectionNamed.end(), lower) != connectionNamed.end())
            continue;
        upstream.allHTTPHeaderFields.emplace(name, value);
    }
    for (const auto& [name, value] : item->login)
        upstream.allHTTPHeaderFields.insert_or_assign(name, value);

    auto exchange = std::make_shared<Exchange>();
    std::weak_ptr<Exchange> weak = exchange;
    auto task =
        item->session->dataTask(upstream, [weak](std::optional<Data>, std::optional<HTTPURLResponse> answer,
                                                 std::optional<NSError> error) {
            auto exchange = weak.lock();
            if (!exchange) return;
            std::lock_guard lock(exchange->mutex);
            exchange->ended = true;
            exchange->error = std::move(error);
            if (!exchange->head && answer) exchange->head = std::move(answer);
            exchange->changed.notify_all();
        });
    // A stream lasts as long as the engine reads it.
    task->setBoundsAnswer(false);
    task->setBodySink([weak](std::string_view piece) {
        auto exchange = weak.lock();
        if (!exchange) return true; // the engine is gone; the task is being cancelled
        std::lock_guard lock(exchange->mutex);
        if (!exchange->head) exchange->head = exchange->task->response();
        if (exchange->buffered >= kWindowBytes) {
            exchange->paused = true;
            return false;
        }
        // Small pieces join into larger ones: each costs the engine's side a write of its own.
        auto& pieces = exchange->pieces;
        if (pieces.empty() || pieces.back().size() + piece.size() > kPieceBytes) {
            if (exchange->spare.empty()) {
                pieces.emplace_back().reserve(std::max(kPieceBytes, piece.size()));
            } else {
                pieces.push_back(std::move(exchange->spare.back()));
                exchange->spare.pop_back();
                pieces.back().clear();
            }
        }
        pieces.back().append(piece);
        exchange->buffered += piece.size();
        exchange->changed.notify_all();
        return true;
    });
    exchange->task = task;
    task->resume();

    std::unique_lock lock(exchange->mutex);
    exchange->waitUntil(lock, [&] { return exchange->head || exchange->ended; });
    if (!exchange->head) {
        response.status = 502;
        response.set_content(exchange->error ? errorText(*exchange->error) : "No answer from the server.\n",
                             "text/plain; charset=utf-8");
        return;
    }
    const HTTPURLResponse head = *exchange->head;
    lock.unlock();

    // Ends the origin's transfer with the engine's request, however that ends.
    auto release = [exchange](bool) { exchange->task->cancel(); };
    int status = head.statusCode;
    response.status = status;
    for (const auto& [name, value] : head.allHeaderFields) {
        std::string lower = lowercased(name);
        if (!dropsFromAnswer(lower)) response.headers.emplace(name, value);
    }
    if (status >= 300 && status < 400 && status != 304) {
        if (auto location = head.value("Location")) {
            auto target = redirectTarget(*item, *url, *location, port_);
            release(true);
            if (!target) {
                response.status = 502;
                response.headers.clear();
                response.set_content("The server redirected to an address that is not a web address.\n",
                                     "text/plain; charset=utf-8");
                return;
            }
            response.set_header("Location", *target);
            return;
        }
    }
    std::string type = head.value("Content-Type").value_or("");
    auto encoding = lowercased(head.value("Content-Encoding").value_or(""));
    // libcurl hands over a compressed body decoded: its length and coding are not the origin's.
    bool decoded = !encoding.empty() && encoding != "identity";
    if (decoded) response.headers.erase("Content-Encoding");
    int64_t length = decoded ? -1 : head.expectedContentLength();
    if (request.method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)) {
        if (!type.empty()) response.set_header("Content-Type", type);
        if (length >= 0) response.set_header("Content-Length", std::to_string(length));
        release(true);
        return;
    }
    if (length == 0) {
        if (!type.empty()) response.set_header("Content-Type", type);
        release(true);
        return;
    }
    // Hands the engine what has come, then waits for more; a failed write (the engine went
    // away) or a failed transfer ends the answer.
    auto provide = [exchange](httplib::DataSink& sink) -> int {
        std::deque<std::string> pieces;
        bool resume;
        {
            std::unique_lock lock(exchange->mutex);
            if (!exchange->waitUntil(lock, [&] { return !exchange->pieces.empty() || exchange->ended; }))
                return -1;
            if (exchange->pieces.empty()) return exchange->error ? -1 : 0;
            pieces.swap(exchange->pieces);
            exchange->buffered = 0;
            resume = std::exchange(exchange->paused, false);
        }
        if (resume) exchange->task->resumeBody();
        for (const auto& piece : pieces)
            if (!sink.write(piece.data(), piece.size())) return -1;
        std::lock_guard lock(exchange->mutex);
        for (auto& piece : pieces)
            if (exchange->spare.size() < kWindowBytes / kPieceBytes + 2)
                exchange->spare.push_back(std::move(piece));
        return 1;
    };
    if (length > 0) {
        response.set_content_provider(
            static_cast<size_t>(length), type,
            [provide](size_t, size_t, httplib::DataSink& sink) { return provide(sink) > 0; }, release);
    } else {
        response.set_chunked_content_provider(
            type,
            [provide](size_t, httplib::DataSink& sink) {
                int more = provide(sink);
                if (more == 0) sink.done();
                return more >= 0;
            },
            release);
    }
    if (type.empty()) response.headers.erase("Content-Type");
}

std::string randomPrefix() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char digits[] = "0123456789abcdef";
    std::string prefix = "/";
    for (unsigned char byte : bytes) {
        prefix += digits[byte >> 4];
        prefix += digits[byte & 15];
    }
    return prefix;
}

} // namespace

bool MediaRelay::needed(const std::string& address, const Headers& headers) {
    if (CredentialedAddress::hasCredential(headers)) return true;
    auto parts = split(address);
    return parts && (parts->hasUserInfo || !withoutLoginQuery(parts->target).second.empty());
}

std::shared_ptr<MediaRelay> MediaRelay::open(const std::string& address, const Headers& headers,
                                             bool verifyCertificate, std::string* error) {
    auto parts = split(address);
    if (!parts) {
        if (error) *error = "The media relay takes only http and https addresses.";
        return nullptr;
    }
    auto item = std::make_shared<Item>();
    item->origin = *parts;
    for (const auto& field : headers)
        (CredentialedAddress::isCredentialHeader(field.first) ? item->login : item->engineHeaders)
            .push_back(field);
    // A login in the address is sent as FFmpeg and libcurl send it: Basic, from the first request.
    if (parts->hasUserInfo && !CredentialedAddress::hasCredential(item->login)) {
        std::string login = parts->userInfo;
        auto colon = login.find(':');
        auto decoded = [](std::string_view text) {
            return removingPercentEncoding(text).value_or(std::string(text));
        };
        std::string user = decoded(login.substr(0, colon));
        std::string password = colon == std::string::npos ? "" : decoded(login.substr(colon + 1));
        std::string pair = user + ":" + password;
        item->login.emplace_back("Authorization",
                                 "Basic " + Data(pair.data(), pair.size()).base64EncodedString());
    }

    URLSessionConfiguration configuration;
    configuration.tlsCertificateVerification = verifyCertificate;
    // Redirects are the relay's to judge, one at a time.
    configuration.followsRedirects = false;
    // As many connections as the engine opens: the relay holds none back.
    configuration.httpMaximumConnectionsPerHost = 64;
    configuration.receiveBufferBytes = 1024 * 1024;
    item->session = URLSession::make(configuration);

    auto* server = RelayServer::shared(error);
    if (!server) return nullptr;
    item->prefix = randomPrefix();
    if (item->prefix.empty()) {
        if (error) *error = "The media relay found no random source.";
        return nullptr;
    }
    auto [target, loginQuery] = withoutLoginQuery(parts->target);
    item->loginQuery = loginQuery;
    item->address = "http://127.0.0.1:" + std::to_string(server->port()) + item->prefix + target;
    server->add(item);
    struct Made : MediaRelay {
        explicit Made(std::shared_ptr<Item> item) : MediaRelay(std::move(item)) {}
    };
    return std::make_shared<Made>(std::move(item));
}

MediaRelay::MediaRelay(std::shared_ptr<Item> item) : item_(std::move(item)) {}

MediaRelay::~MediaRelay() {
    close();
}

const std::string& MediaRelay::address() const {
    return item_->address;
}

const MediaRelay::Headers& MediaRelay::engineHeaders() const {
    return item_->engineHeaders;
}

void MediaRelay::close() {
    if (item_->closed.exchange(true)) return;
    if (auto* server = RelayServer::shared(nullptr)) server->remove(item_->prefix);
    item_->session->invalidateAndCancel();
}
