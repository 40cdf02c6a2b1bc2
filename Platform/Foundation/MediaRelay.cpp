#include "Platform/Foundation/MediaRelay.h"

#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

namespace {

using Headers = MediaRelay::Headers;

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

// The relay reads ahead of the engine at most this much per request, and all requests of all
// items together at most kBudgetBytes and a piece each; then the transfers wait for their engines.
constexpr size_t kWindowBytes = 16 << 20;
constexpr size_t kBudgetBytes = 64 << 20;
constexpr size_t kPieceBytes = 1 << 20;
std::atomic<size_t> bufferedInAll{0};

// An engine's request head is a few hundred bytes, sent at once.
constexpr size_t kHeadBytes = 32 << 10;
constexpr auto kHeadDeadline = std::chrono::seconds(5);
// Connections of one item at once, those waiting for their next head included: an engine opens
// a few for a file, and FFmpeg's HLS reader one for each variant of a playlist it keeps open (40
// variants took 42); past the bound a connection is answered 503.
constexpr size_t kConnectionsPerItem = 64;
// A paused engine stops reading while the origin's transfer waits with it. Past two minutes
// the origin has commonly dropped that transfer itself (nginx after one), so the engine must
// open again either way.
constexpr int kWriteTimeoutSeconds = 120;
// A playlist or manifest is read whole to be rewritten.
constexpr size_t kPlaylistBytes = kWindowBytes;

// Pieces already written, kept for their memory: a fresh large buffer per piece costs the
// kernel's page clearing on every one.
class SparePieces {
public:
    std::string take() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) {
            std::string piece;
            piece.reserve(kPieceBytes);
            return piece;
        }
        std::string piece = std::move(spare_.back());
        spare_.pop_back();
        piece.clear();
        return piece;
    }
    void give(std::string piece) {
        std::lock_guard lock(mutex_);
        if (spare_.size() < kBudgetBytes / kPieceBytes / 2 && piece.capacity() <= 2 * kPieceBytes)
            spare_.push_back(std::move(piece));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> spare_;
};

SparePieces& sparePieces() {
    static SparePieces* pieces = new SparePieces; // outlives every connection thread
    return *pieces;
}

// One engine request in flight to the origin.
struct Exchange {
    ~Exchange() { bufferedInAll -= buffered; }

    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<URLSessionDataTask> task;
    std::optional<HTTPURLResponse> head;
    std::deque<std::string> pieces;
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

    // What has come since the last take; -1 when the transfer failed (or the relay stops), 0
    // at its clean end.
    int take(std::deque<std::string>& out) {
        bool resume;
        {
            std::unique_lock lock(mutex);
            if (!waitUntil(lock, [&] { return !pieces.empty() || ended; })) return -1;
            if (pieces.empty()) return error ? -1 : 0;
            out.swap(pieces);
            bufferedInAll -= buffered;
            buffered = 0;
            resume = std::exchange(paused, false);
        }
        if (resume) task->resumeBody();
        return 1;
    }
};

// How many requests to each origin failed on the way, over the process's life and past the
// items that made them: the player core asks by its item's own address.
class OriginFailures {
public:
    static OriginFailures& shared() {
        static OriginFailures* failures = new OriginFailures; // read by connection threads at exit
        return *failures;
    }
    void add(const std::string& origin) {
        std::lock_guard lock(mutex_);
        if (counts_.size() >= 1024 && !counts_.count(origin)) counts_.clear(); // origins are few
        ++counts_[origin];
    }
    uint64_t count(const std::string& origin) {
        std::lock_guard lock(mutex_);
        auto found = counts_.find(origin);
        return found == counts_.end() ? 0 : found->second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, uint64_t> counts_;
};

// ---- The engine's side: one plain HTTP/1.1 server per item ------------------------------------

// Every connection thread, so that the process's exit ends them before the statics they use.
class ConnectionThreads {
public:
    static ConnectionThreads& shared() {
        static ConnectionThreads threads;
        return threads;
    }
    void started(int fd) {
        std::lock_guard lock(mutex_);
        fds_.insert(fd);
    }
    void ended(int fd) {
        std::lock_guard lock(mutex_);
        fds_.erase(fd);
        changed_.notify_all();
    }

private:
    ~ConnectionThreads() {
        relayStopping = true;
        std::unique_lock lock(mutex_);
        for (int fd : fds_)
            ::shutdown(fd, SHUT_RDWR);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return fds_.empty(); });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> fds_;
};

// The user that owns the loopback socket at `peer`, connected to `local`, as the kernel's
// socket table says (the exact lookup of NETLINK_SOCK_DIAG needs no privilege).
std::optional<uid_t> ownerOfPeer(const sockaddr_in& peer, const sockaddr_in& local) {
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its own end first.
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    timeval wait{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> owner;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char answer[8192];
        ssize_t size = recv(fd, answer, sizeof answer, 0);
        auto* header = reinterpret_cast<nlmsghdr*>(answer);
        if (size > 0 && NLMSG_OK(header, static_cast<unsigned>(size)) &&
            header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (found->id.idiag_sport == peer.sin_port && found->id.idiag_dport == local.sin_port &&
                found->id.idiag_src[0] == peer.sin_addr.s_addr)
                owner = found->idiag_uid;
        }
    }
    ::close(fd);
    return owner;
}

struct EngineRequest {
    std::string method;
    std::string target;
    Headers headers;
    bool keepAlive = true;

    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [field, value] : headers)
            if (lowercased(field) == name) return value;
        return std::nullopt;
    }
};

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c);
    });
}

// A head as the engines write one: "METHOD /target HTTP/1.x", then "Name: value" lines. Anything
// else is refused (400) rather than read one way here and another at the origin, and so is a
// request with a body: the relay takes none.
int parseHead(std::string_view head, EngineRequest& out) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        auto end = head.find("\r\n");
        if (end == std::string_view::npos) return 400;
        lines.push_back(head.substr(0, end));
        head.remove_prefix(end + 2);
    }
    if (lines.empty()) return 400;
    std::string_view first = lines[0];
    auto space = first.find(' ');
    auto second = space == std::string_view::npos ? space : first.find(' ', space + 1);
    if (second == std::string_view::npos) return 400;
    out.method = first.substr(0, space);
    out.target = first.substr(space + 1, second - space - 1);
    std::string_view version = first.substr(second + 1);
    if (!isToken(out.method) || out.target.empty() || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return 400;
    for (unsigned char c : out.target)
        if (c <= ' ' || c == 0x7f) return 400;
    out.keepAlive = version == "HTTP/1.1";
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        auto colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return 400;
        std::string_view value = line.substr(colon + 1);
        for (unsigned char c : value)
            if ((c < ' ' && c != '\t') || c == 0x7f) return 400;
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        out.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    for (const auto& [name, value] : out.headers) {
        std::string lower = lowercased(name);
        if (lower == "transfer-encoding" || (lower == "content-length" && value != "0")) return 400;
        if (lower == "connection") {
            std::string tokens = lowercased(value);
            if (tokens.find("close") != std::string::npos) out.keepAlive = false;
        }
    }
    return 0;
}

const char* reasonPhrase(int status) {
    static const std::pair<int, const char*> phrases[] = {
        {200, "OK"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {416, "Range Not Satisfiable"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    for (const auto& [code, phrase] : phrases)
        if (code == status) return phrase;
    return "Status";
}

// One engine connection, on its own thread.
class Connection {
public:
    Connection(int fd, const std::atomic<bool>& closed) : fd_(fd), closed_(closed) {}

    // The next head; 0 with `request` filled, -1 when the connection ends or its time is up,
    // else the status to refuse it with. The bound and the deadline hold for the whole head
    // however it trickles in.
    int readHead(EngineRequest& request) {
        auto deadline = std::chrono::steady_clock::now() + kHeadDeadline;
        for (;;) {
            while (buffer_.rfind("\r\n", 0) == 0)
                buffer_.erase(0, 2); // blank lines before a request are allowed
            if (auto end = buffer_.find("\r\n\r\n"); end != std::string::npos) {
                std::string head = buffer_.substr(0, end + 2);
                buffer_.erase(0, end + 4);
                return parseHead(head, request);
            }
            if (buffer_.size() >= kHeadBytes) return 431;
            if (!wait(POLLIN, deadline)) return -1;
            char bytes[4096];
            ssize_t size = recv(fd_, bytes, std::min(sizeof bytes, kHeadBytes + 4 - buffer_.size()), 0);
            if (size <= 0) return -1;
            buffer_.append(bytes, static_cast<size_t>(size));
        }
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<size_t>(sent));
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (!wait(POLLOUT, std::chrono::steady_clock::now() + std::chrono::seconds(kWriteTimeoutSeconds)))
                return false;
        }
        return true;
    }

    bool sendHead(int status, const Headers& headers, bool keepAlive) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
        for (const auto& [name, value] : headers)
            head += name + ": " + value + "\r\n";
        if (!keepAlive) head += "Connection: close\r\n";
        head += "\r\n";
        return send(head);
    }

    // A whole answer with a small body of the relay's own.
    bool answer(int status, bool keepAlive, const std::string& text = {}, Headers headers = {}) {
        if (!text.empty()) headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        headers.emplace_back("Content-Length", std::to_string(text.size()));
        return sendHead(status, headers, keepAlive) && send(text) && keepAlive;
    }

private:
    bool wait(short events, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (closed_ || relayStopping) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{fd_, events, 0};
            int result = poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 200)));
            if (result > 0) return true;
            if (result < 0 && errno != EINTR) return false;
        }
    }

    int fd_;
    const std::atomic<bool>& closed_;
    std::string buffer_; // bytes past the last head
};

} // namespace

struct MediaRelay::Item {
    ~Item() {
        if (listenFd >= 0) ::close(listenFd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    SplitAddress origin;
    std::string server;    // the origin as the address names it, for messages
    Headers login;         // added to every request to the origin
    Headers engineHeaders; // what the engine sends
    std::string prefix;    // "/<random>", never logged
    std::string address;   // what the engine opens
    std::shared_ptr<URLSession> session;
    std::atomic<bool> closed{false};
    // Query items added to every request to the origin, never part of the engine's address.
    std::string loginQuery;

    // The item's own listener: whatever address the engine resolves against the item's
    // (a playlist's "/seg0.ts" included) comes back to this item.
    int listenFd = -1;
    int wakeFd = -1;
    int port = 0;
    std::thread acceptor;
    std::mutex connectionsMutex;
    std::set<int> connections;

    std::mutex failureMutex;
    std::optional<MediaRelay::OriginFailure> lastFailure;
    std::atomic<uint64_t> failures{0};

    void noteFailure(const NSError& error) {
        std::lock_guard lock(failureMutex);
        std::string reason = errorText(error);
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        lastFailure = MediaRelay::OriginFailure{server, reason};
        ++failures;
        OriginFailures::shared().add(origin.origin.base());
    }

    static std::string errorText(const NSError& error) {
        std::string text = error.localizedDescription();
        auto detail = error.userInfo.find(URLErrorCurlMessageKey);
        if (detail != error.userInfo.end() && !detail->second.empty() &&
            text.find(detail->second) == std::string::npos)
            text += " (" + detail->second + ")";
        return redactingURLsIn(text) + "\n";
    }

    std::string relayBase() const { return "http://127.0.0.1:" + std::to_string(port); }
};

namespace {

using Item = MediaRelay::Item;

// Where the engine goes after a redirect: into the relay while it stays on the origin, so that
// addresses relative to the new location still come through the relay (the relay answers with
// the redirect rather than following it, or relative references would resolve against the old
// location); anywhere else as the redirect says, where the engine goes without a login.
std::optional<std::string> redirectTarget(const Item& item, const URL& asked, const std::string& location) {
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
        return item.relayBase() + item.prefix + withoutLoginQuery(parts->target).first;
    return absolute;
}

// Playlists and manifests name further addresses: HLS (by type or name) and DASH.
bool isPlaylist(const std::string& type, const std::string& target) {
    std::string media = lowercased(type.substr(0, std::min(type.find(';'), type.size())));
    media.erase(media.find_last_not_of(" \t") + 1);
    if (isOneOf(media, {"application/vnd.apple.mpegurl", "application/x-mpegurl", "audio/mpegurl",
                        "audio/x-mpegurl", "application/dash+xml", "video/vnd.mpeg.dash.mpd"}))
        return true;
    std::string path = lowercased(target.substr(0, std::min(target.find('?'), target.size())));
    auto endsWith = [&](std::string_view end) {
        return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".m3u8") || endsWith(".m3u") || endsWith(".mpd");
}

// A playlist's absolute addresses on the item's own server, turned into the relay's: the engine
// would fetch them itself, without the login. A spelling this misses costs the engine that
// address (the origin refuses it), never the login.
std::string rewritingOwnAddresses(std::string_view body, const Item& item) {
    std::string out;
    out.reserve(body.size());
    size_t at = 0;
    while (at < body.size()) {
        size_t found = std::string_view::npos;
        for (size_t i = at; i + 7 <= body.size(); ++i) {
            if ((body[i] | 0x20) != 'h') continue;
            std::string start = lowercased(body.substr(i, 8));
            if (start.rfind("http://", 0) == 0 || start == "https://") {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) break;
        size_t end = found;
        while (end < body.size()) {
            unsigned char c = static_cast<unsigned char>(body[end]);
            if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>') break;
            ++end;
        }
        std::string_view address = body.substr(found, end - found);
        out.append(body.substr(at, found - at));
        auto parts = split(address);
        if (parts && parts->origin == item.origin.origin)
            out += item.relayBase() + item.prefix + withoutLoginQuery(parts->target).first;
        else
            out.append(address);
        at = end;
    }
    out.append(body.substr(std::min(at, body.size())));
    return out;
}

// Whether a 206's Content-Range is the whole body: "bytes 0-<n-1>/<n>".
bool coversWholeBody(const std::string& range) {
    unsigned long long last = 0, total = 0;
    char more;
    if (std::sscanf(range.c_str(), "bytes 0-%llu/%llu%c", &last, &total, &more) != 2) return false;
    return total > 0 && last + 1 == total;
}

// A first segment of the prefix's form.
bool isKeyLike(std::string_view segment) {
    return segment.size() == 64 &&
           std::all_of(segment.begin(), segment.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// One request of the engine; false when the connection must end after it.
bool serve(const std::shared_ptr<Item>& item, Connection& connection, const EngineRequest& request) {
    const bool keepAlive = request.keepAlive;
    if (item->closed) return connection.answer(404, false);
    if (request.method != "GET" && request.method != "HEAD") return connection.answer(404, keepAlive);
    const std::string& asked = request.target;
    if (asked.empty() || asked.front() != '/') return connection.answer(404, keepAlive);
    std::string rest;
    std::string_view first = std::string_view(asked).substr(1, asked.find_first_of("/?", 1) - 1);
    if (isKeyLike(first)) {
        // Under the item's key; another key (an earlier item's, on a port used again) reaches nobody.
        if ("/" + std::string(first) != item->prefix || asked.size() <= item->prefix.size() ||
            asked[item->prefix.size()] != '/')
            return connection.answer(404, keepAlive);
        rest = asked.substr(item->prefix.size());
    } else {
        // An address the engine resolved against the item's root ("/seg0.ts" in a playlist). Only
        // the engine writes this port as the host, and no browser's page reaches it.
        auto host = lowercased(request.header("host").value_or(""));
        if (host != "127.0.0.1:" + std::to_string(item->port) || request.header("origin") ||
            request.header("sec-fetch-mode"))
            return connection.answer(404, keepAlive);
        rest = asked;
    }
    std::string target = rest;
    if (!item->loginQuery.empty())
        target += (target.find('?') == std::string::npos ? "?" : "&") + item->loginQuery;
    auto url = URL::string(item->origin.origin.base() + target);
    if (!url) return connection.answer(400, false);

    URLRequest upstream(*url);
    upstream.httpMethod = request.method;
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
    std::weak_ptr<Item> weakItem = item;
    auto task = item->session->dataTask(upstream, [weak, weakItem](std::optional<Data>,
                                                                   std::optional<HTTPURLResponse> answer,
                                                                   std::optional<NSError> error) {
        if (error && error->code != NSURLErrorCancelled)
            if (auto item = weakItem.lock(); item && !item->closed) item->noteFailure(*error);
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
        // A request waits for its engine at its own window, or at the budget of all once it
        // holds a piece's worth: each always goes on at that pace, however full the budget.
        if (exchange->buffered >= kWindowBytes ||
            (exchange->buffered >= kPieceBytes && bufferedInAll >= kBudgetBytes)) {
            exchange->paused = true;
            return false;
        }
        // Small pieces join into larger ones: each costs the engine's side a write of its own.
        auto& pieces = exchange->pieces;
        if (pieces.empty() || pieces.back().size() + piece.size() > kPieceBytes) {
            pieces.push_back(sparePieces().take());
            pieces.back().reserve(std::max(kPieceBytes, piece.size()));
        }
        pieces.back().append(piece);
        exchange->buffered += piece.size();
        bufferedInAll += piece.size();
        exchange->changed.notify_all();
        return true;
    });
    exchange->task = task;
    task->resume();
    // Ends the origin's transfer with the engine's request, however that ends.
    struct Release {
        std::shared_ptr<URLSessionDataTask> task;
        ~Release() { task->cancel(); }
    } release{task};

    std::unique_lock lock(exchange->mutex);
    if (!exchange->waitUntil(lock, [&] { return exchange->head || exchange->ended; })) return false;
    if (!exchange->head) {
        std::string text =
            exchange->error ? Item::errorText(*exchange->error) : "No answer from the server.\n";
        lock.unlock();
        return connection.answer(502, keepAlive, text);
    }
    const HTTPURLResponse head = *exchange->head;
    lock.unlock();

    int status = head.statusCode;
    Headers headers;
    for (const auto& [name, value] : head.allHeaderFields) {
        std::string lower = lowercased(name);
        if (!dropsFromAnswer(lower)) headers.emplace_back(name, value);
    }
    if (status >= 300 && status < 400 && status != 304) {
        if (auto location = head.value("Location")) {
            auto relayed = redirectTarget(*item, *url, *location);
            if (!relayed)
                return connection.answer(502, keepAlive,
                                         "The server redirected to an address that is not a web address.\n");
            headers.emplace_back("Location", *relayed);
            return connection.answer(status, keepAlive, {}, headers);
        }
    }
    std::string type = head.value("Content-Type").value_or("");
    if (!type.empty()) headers.emplace_back("Content-Type", type);
    auto encoding = lowercased(head.value("Content-Encoding").value_or(""));
    // libcurl hands over a compressed body decoded: its length and coding are not the origin's.
    bool decoded = !encoding.empty() && encoding != "identity";
    if (decoded)
        std::erase_if(headers,
                      [](const auto& field) { return lowercased(field.first) == "content-encoding"; });
    int64_t length = decoded ? -1 : head.expectedContentLength();
    if (request.method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)) {
        if (length >= 0 && request.method == "HEAD")
            headers.emplace_back("Content-Length", std::to_string(length));
        return connection.sendHead(status, headers, keepAlive) && keepAlive;
    }
    if (length == 0) {
        headers.emplace_back("Content-Length", "0");
        return connection.sendHead(status, headers, keepAlive) && keepAlive;
    }

    std::deque<std::string> pieces;
    auto giveBack = [&] {
        for (auto& piece : pieces)
            sparePieces().give(std::move(piece));
        pieces.clear();
    };
    // Engines ask for a playlist from its start ("bytes=0-"): a range of the whole body is the
    // whole body, rewritten; any other range of one is passed on as it is.
    const bool whole =
        status == 200 || (status == 206 && coversWholeBody(head.value("Content-Range").value_or("")));
    if (whole && isPlaylist(type, rest)) {
        status = 200;
        std::erase_if(headers, [](const auto& field) { return lowercased(field.first) == "content-range"; });
        std::string body;
        for (int more; (more = exchange->take(pieces)) != 0; giveBack()) {
            if (more < 0) return connection.answer(502, keepAlive, "The server broke off the playlist.\n");
            for (const auto& piece : pieces)
                body += piece;
            if (body.size() > kPlaylistBytes)
                return connection.answer(502, false, "The playlist is larger than the relay reads.\n");
        }
        body = rewritingOwnAddresses(body, *item);
        std::erase_if(headers, [](const auto& field) {
            return isOneOf(lowercased(field.first), {"etag", "content-md5", "digest", "accept-ranges"});
        });
        headers.emplace_back("Content-Length", std::to_string(body.size()));
        return connection.sendHead(status, headers, keepAlive) && connection.send(body) && keepAlive;
    }

    // The body as it comes. A transfer that fails ends the answer as a failure the engine sees:
    // a length not reached, or a chunked body without its last chunk.
    if (length > 0) {
        headers.emplace_back("Content-Length", std::to_string(length));
        if (!connection.sendHead(status, headers, keepAlive)) return false;
        uint64_t left = static_cast<uint64_t>(length);
        while (left > 0) {
            if (exchange->take(pieces) <= 0) return false;
            for (const auto& piece : pieces) {
                size_t size = static_cast<size_t>(std::min<uint64_t>(piece.size(), left));
                if (!connection.send(std::string_view(piece).substr(0, size))) return false;
                left -= size;
            }
            giveBack();
        }
        return keepAlive;
    }
    headers.emplace_back("Transfer-Encoding", "chunked");
    if (!connection.sendHead(status, headers, keepAlive)) return false;
    for (int more; (more = exchange->take(pieces)) != 0; giveBack()) {
        if (more < 0) return false;
        for (const auto& piece : pieces) {
            if (piece.empty()) continue;
            char size[24];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            if (!connection.send(size) || !connection.send(piece) || !connection.send("\r\n")) return false;
        }
    }
    return connection.send("0\r\n\r\n") && keepAlive;
}

void serveConnection(std::shared_ptr<Item> item, int fd) {
    {
        Connection connection(fd, item->closed);
        for (;;) {
            EngineRequest request;
            int refused = connection.readHead(request);
            if (refused < 0) break;
            if (refused > 0) {
                connection.answer(refused, false);
                break;
            }
            if (!serve(item, connection, request)) break;
        }
    }
    {
        std::lock_guard lock(item->connectionsMutex);
        item->connections.erase(fd);
    }
    ConnectionThreads::shared().ended(fd);
    ::close(fd);
}

// The item's listener: a connection of another user is closed at once, one past the item's
// bound is answered 503; each other has a thread of its own (an engine keeps a connection for
// as long as it reads from it, and a pool would leave a further one waiting behind a paused one).
void acceptConnections(const std::shared_ptr<Item>& item) {
    const uid_t self = geteuid();
    while (!item->closed && !relayStopping) {
        pollfd ready[2] = {{item->listenFd, POLLIN, 0}, {item->wakeFd, POLLIN, 0}};
        if (poll(ready, 2, 200) <= 0 || !(ready[0].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        int fd = accept4(item->listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) continue;
        sockaddr_in local{};
        size = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        if (peer.sin_family != AF_INET || ownerOfPeer(peer, local) != self) {
            ::close(fd);
            continue;
        }
        std::unique_lock lock(item->connectionsMutex);
        if (item->connections.size() >= kConnectionsPerItem || item->closed) {
            lock.unlock();
            static const char busy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        item->connections.insert(fd);
        ConnectionThreads::shared().started(fd);
        lock.unlock();
        std::thread(serveConnection, item, fd).detach();
    }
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

    if (auto url = URL::string(address); url && url->host()) {
        item->server = *url->host();
        if (auto port = url->port()) item->server += ":" + std::to_string(*port);
    }

    URLSessionConfiguration configuration;
    configuration.tlsCertificateVerification = verifyCertificate;
    // Redirects are the relay's to judge, one at a time.
    configuration.followsRedirects = false;
    // As many connections as the engine may hold: the relay holds none back.
    configuration.httpMaximumConnectionsPerHost = static_cast<int>(kConnectionsPerItem);
    configuration.receiveBufferBytes = 1024 * 1024;
    item->session = URLSession::make(configuration);

    item->prefix = randomPrefix();
    if (item->prefix.empty()) {
        if (error) *error = "The media relay found no random source.";
        return nullptr;
    }
    item->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    item->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    if (item->listenFd < 0 || item->wakeFd < 0 ||
        bind(item->listenFd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
        listen(item->listenFd, 64) != 0 ||
        getsockname(item->listenFd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        if (error) *error = "The media relay cannot listen on 127.0.0.1.";
        return nullptr;
    }
    item->port = ntohs(bound.sin_port);
    auto [target, loginQuery] = withoutLoginQuery(parts->target);
    item->loginQuery = loginQuery;
    item->address = item->relayBase() + item->prefix + target;
    item->acceptor = std::thread([item] { acceptConnections(item); });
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
    uint64_t one = 1;
    (void)!write(item_->wakeFd, &one, sizeof one);
    if (item_->acceptor.joinable()) item_->acceptor.join();
    // Connections to the port are refused from now on.
    ::close(std::exchange(item_->listenFd, -1));
    {
        // Connections in the middle of an answer end now; their threads go on their own.
        std::lock_guard lock(item_->connectionsMutex);
        for (int fd : item_->connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    item_->session->invalidateAndCancel();
}

std::optional<MediaRelay::OriginFailure> MediaRelay::lastOriginFailure() const {
    std::lock_guard lock(item_->failureMutex);
    return item_->lastFailure;
}

uint64_t MediaRelay::originFailureCount() const {
    return item_->failures;
}

uint64_t MediaRelay::originFailureCount(const std::string& address) {
    auto parts = split(address);
    return parts ? OriginFailures::shared().count(parts->origin.base()) : 0;
}
