#include "Platform/Foundation/SocketStream.h"

#include "Platform/Foundation/URLError.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the event loop watches on a socket. Once a reader waited on the socket itself, the loop
// is given the reads back, not the writes: writes poll for themselves once the connection is
// open, and asking for them again would report a writable socket at once, a wake-up for
// nothing.
constexpr uint32_t allEvents = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
constexpr uint32_t readEvents = EPOLLIN | EPOLLRDHUP;

// How long a write waits for the socket (or the handshake) before it reports 0 bytes.
constexpr auto writeWait = 100ms;
// Reading pauses while this much sits unread, and goes on once the reader took some.
constexpr size_t inboxLimit = 1 << 20;

// Each read from the socket (or the secure layer) asks for this much.
constexpr size_t readChunk = 64 * 1024;

NSError posixError(int code) {
    return NSError(NSPOSIXErrorDomain, code, {{NSLocalizedDescriptionKey, std::strerror(code)}});
}

// Received bytes not yet read: one block that the socket reads into and readers copy out of,
// kept for the connection's life so that a long transfer allocates nothing per read.
class ByteQueue {
public:
    size_t size() const { return end_ - begin_; }
    bool empty() const { return begin_ == end_; }

    // Room for `count` more bytes at the end; commit() says how many arrived there.
    uint8_t* tail(size_t count) {
        if (capacity_ - end_ >= count) return bytes_.get() + end_;
        const size_t held = size();
        if (begin_ > 0 && capacity_ - held >= count) {
            std::memmove(bytes_.get(), bytes_.get() + begin_, held);
        } else {
            const size_t capacity = std::max(capacity_ * 2, held + count);
            auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            if (held) std::memcpy(grown.get(), bytes_.get() + begin_, held);
            bytes_ = std::move(grown);
            capacity_ = capacity;
        }
        begin_ = 0;
        end_ = held;
        return bytes_.get() + end_;
    }
    void commit(size_t count) { end_ += count; }

    size_t take(uint8_t* buffer, size_t maxLength) {
        const size_t n = std::min(maxLength, size());
        if (n) std::memcpy(buffer, bytes_.get() + begin_, n);
        begin_ += n;
        if (begin_ == end_) begin_ = end_ = 0;
        return n;
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0, begin_ = 0, end_ = 0;
};

} // namespace

// The connection both streams share. Its state is guarded by `mutex`; the socket's reads,
// the handshake and event delivery happen on the event thread.
class SocketConnection : public std::enable_shared_from_this<SocketConnection> {
public:
    enum class Phase { notOpen, connecting, open, failed, closed };
    enum class LayerPhase { none, handshaking, established, closing };

    SocketConnection(std::string host, int port) : host_(std::move(host)), port_(port) {}
    // Takes the first connection that `listenFd` accepts from `allowedPeer` (a numeric
    // address); connections from elsewhere are closed unanswered.
    SocketConnection(int listenFd, std::string allowedPeer)
        : port_(0), listenFd_(listenFd), allowedPeer_(std::move(allowedPeer)) {}
    ~SocketConnection() {
        closeSocket();
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    void openInput();
    void openOutput();
    void closeInput();
    void closeOutput();
    long read(uint8_t* buffer, size_t maxLength);
    long write(const uint8_t* buffer, size_t length);
    bool hasBytesAvailable() const;
    bool hasSpaceAvailable() const;
    StreamStatus inputStatus() const;
    StreamStatus outputStatus() const;
    std::optional<NSError> error() const;
    void setDelegate(std::weak_ptr<StreamDelegate> delegate, SocketInputStream* input);
    bool awaitBytes(std::chrono::steady_clock::time_point deadline, std::unique_lock<std::mutex>& callerLock);
    void interruptAwait();
    void watchReads();
    StreamSocketSecurityLevel level() const;
    void setLevel(StreamSocketSecurityLevel level, std::shared_ptr<SocketStreamLayer> layer);
    std::shared_ptr<SocketStreamLayer> layer() const;
    std::optional<SocketAddress> address(bool local) const;

    // Event thread: the socket changed (or someone asked for another look).
    void process(uint32_t events);

private:
    void connectLocked();
    StreamStatus statusLocked(bool opened, bool closed, StreamStatus whenOpen) const;
    void startNextAddressLocked();
    void acceptLocked();
    void failLocked(NSError error);
    void readAllLocked();
    // The peer ended, every byte before its end was taken and the delegate has not been told.
    bool endDueLocked() const;
    void closeSocketLocked();
    // Ends the write side once it was closed and the connection is open past its handshake.
    void sendWriteEndLocked();
    void closeSocket() {
        std::lock_guard lock(mutex_);
        closeSocketLocked();
    }
    void kick();
    void wakeAwaiterLocked();
    void watchReadsLocked();

    const std::string host_;
    const int port_;
    int listenFd_ = -1;
    uint64_t listenRegistration_ = 0;
    const std::string allowedPeer_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::notOpen;
    int fd_ = -1;
    uint64_t registration_ = 0;
    std::vector<std::vector<uint8_t>> addresses_;
    size_t nextAddress_ = 0;
    std::shared_ptr<SocketStreamLayer> layer_;
    LayerPhase layerPhase_ = LayerPhase::none;
    StreamSocketSecurityLevel level_ = StreamSocketSecurityLevel::none;
    ByteQueue inbox_;
    bool peerEnded_ = false;
    bool inputOpened_ = false, inputClosed_ = false, outputOpened_ = false, outputClosed_ = false;
    bool writing_ = false;
    bool writeEndDue_ = false;
    std::optional<NSError> error_;
    bool openDelivered_ = false, endDelivered_ = false, errorDelivered_ = false;
    std::weak_ptr<StreamDelegate> delegate_;
    std::weak_ptr<SocketInputStream> input_;
    std::mutex deliveryMutex_;
    // A reader in awaitBytes(), and the event counter that ends its wait early.
    bool awaiting_ = false;
    int wakeFd_ = -1;
    // Whether the event thread hears the socket's reads (awaitBytes() turns that off).
    bool readsWatched_ = true;
};

namespace {

// The process's socket event thread: one epoll loop, started on first use and kept for the
// process's life (it is never torn down, so no exit-time ordering can strand a callback). At
// exit it stops before OpenSSL's own clean-up (registered earlier, so run later) frees the
// locks that a connection closing on this thread would still take.
class SocketEventLoop {
public:
    static SocketEventLoop& shared() {
        static auto* loop = new SocketEventLoop();
        return *loop;
    }

    uint64_t add(int fd, std::weak_ptr<SocketConnection> connection) {
        std::lock_guard lock(mutex_);
        uint64_t id = nextId_++;
        connections_[id] = std::move(connection);
        epoll_event event{};
        event.events = allEvents;
        event.data.u64 = id;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        return id;
    }

    // What the loop hears of a registered socket (errors always).
    void watch(int fd, uint64_t id, uint32_t events) {
        std::lock_guard lock(mutex_);
        if (!connections_.count(id)) return;
        epoll_event event{};
        event.events = events | EPOLLET;
        event.data.u64 = id;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
    }

    void remove(int fd, uint64_t id) {
        std::lock_guard lock(mutex_);
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        connections_.erase(id);
    }

    // Runs process(0) for the connection on the event thread.
    void post(std::weak_ptr<SocketConnection> connection) {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(connection));
        }
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }

private:
    SocketEventLoop() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = 0;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
        std::thread([this] { run(); }).detach();
        std::atexit([] { shared().stopAtExit(); });
    }

    void stopAtExit() {
        stopping_ = true;
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        // Bounded: a connection stuck in its work must not hold the process up.
        std::unique_lock lock(doneMutex_);
        doneChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; });
    }

    void run() {
        epoll_event events[64];
        for (;;) {
            int n = epoll_wait(epoll_, events, 64, -1);
            if (stopping_) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            std::vector<std::pair<std::shared_ptr<SocketConnection>, uint32_t>> ready;
            bool woken = false;
            {
                std::lock_guard lock(mutex_);
                for (int i = 0; i < n; ++i) {
                    if (events[i].data.u64 == 0) {
                        woken = true;
                        continue;
                    }
                    auto it = connections_.find(events[i].data.u64);
                    if (it == connections_.end()) continue;
                    if (auto connection = it->second.lock())
                        ready.emplace_back(connection, uint32_t(events[i].events));
                }
                if (woken) {
                    uint64_t count;
                    while (::read(wake_, &count, sizeof count) > 0) {
                    }
                    for (auto& weak : posted_)
                        if (auto connection = weak.lock()) ready.emplace_back(connection, 0);
                    posted_.clear();
                }
            }
            for (auto& [connection, mask] : ready)
                connection->process(mask);
        }
        std::lock_guard lock(doneMutex_);
        done_ = true;
        doneChanged_.notify_all();
    }

    std::atomic<bool> stopping_{false};
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;

    int epoll_ = -1;
    int wake_ = -1;
    std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, std::weak_ptr<SocketConnection>> connections_;
    std::vector<std::weak_ptr<SocketConnection>> posted_;
};

} // namespace

void SocketConnection::kick() {
    SocketEventLoop::shared().post(weak_from_this());
}

void SocketConnection::connectLocked() {
    if (phase_ != Phase::notOpen) return;
    if (listenFd_ >= 0) {
        phase_ = Phase::connecting;
        listenRegistration_ = SocketEventLoop::shared().add(listenFd_, weak_from_this());
        kick();
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // An address literal (an FTP data connection's, most often) needs no lookup: the
    // interface query that AI_ADDRCONFIG makes costs more than a loopback connect.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    int rc = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        hints.ai_flags = AI_ADDRCONFIG;
        found = nullptr;
        rc = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found);
    }
    if (rc != 0 || !found) {
        failLocked(makeURLError(NSURLErrorCannotFindHost));
        kick();
        return;
    }
    for (auto* info = found; info; info = info->ai_next) {
        auto* bytes = reinterpret_cast<const uint8_t*>(info->ai_addr);
        addresses_.emplace_back(bytes, bytes + info->ai_addrlen);
    }
    freeaddrinfo(found);
    phase_ = Phase::connecting;
    startNextAddressLocked();
}

// Tries the addresses in the resolver's order until one connects.
void SocketConnection::startNextAddressLocked() {
    int lastError = ECONNREFUSED;
    while (nextAddress_ < addresses_.size()) {
        const auto& address = addresses_[nextAddress_++];
        auto* sa = reinterpret_cast<const sockaddr*>(address.data());
        int fd = socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int rc = ::connect(fd, sa, static_cast<socklen_t>(address.size()));
        if (rc != 0 && errno != EINPROGRESS) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        fd_ = fd;
        registration_ = SocketEventLoop::shared().add(fd, weak_from_this());
        // Loopback may connect at once; the event thread sees it either way.
        kick();
        return;
    }
    failLocked(posixError(lastError));
    kick();
}

namespace {

std::optional<SocketAddress> numericAddress(const sockaddr* address, socklen_t length) {
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (getnameinfo(address, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return std::nullopt;
    return SocketAddress{host, std::atoi(service)};
}

} // namespace

void SocketConnection::acceptLocked() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int fd =
            ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) failLocked(posixError(errno));
            return;
        }
        auto from = numericAddress(reinterpret_cast<sockaddr*>(&peer), length);
        if (!from || from->host != allowedPeer_) {
            ::close(fd);
            continue;
        }
        SocketEventLoop::shared().remove(listenFd_, listenRegistration_);
        ::close(listenFd_);
        listenFd_ = -1;
        fd_ = fd;
        registration_ = SocketEventLoop::shared().add(fd, weak_from_this());
        phase_ = Phase::open;
        if (layer_) {
            layer_->attach(fd_);
            layerPhase_ = LayerPhase::handshaking;
        }
        kick();
        return;
    }
}

std::optional<SocketAddress> SocketConnection::address(bool local) const {
    std::lock_guard lock(mutex_);
    const int fd = fd_ >= 0 ? fd_ : listenFd_;
    if (fd < 0) return std::nullopt;
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* sa = reinterpret_cast<sockaddr*>(&storage);
    if ((local ? getsockname(fd, sa, &length) : getpeername(fd, sa, &length)) != 0) return std::nullopt;
    return numericAddress(sa, length);
}

void SocketConnection::failLocked(NSError error) {
    if (phase_ == Phase::failed) return;
    phase_ = Phase::failed;
    error_ = std::move(error);
    changed_.notify_all();
}

void SocketConnection::closeSocketLocked() {
    if (listenFd_ >= 0) {
        if (listenRegistration_) SocketEventLoop::shared().remove(listenFd_, listenRegistration_);
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (fd_ >= 0) {
        SocketEventLoop::shared().remove(fd_, registration_);
        ::close(fd_);
        fd_ = -1;
    }
    wakeAwaiterLocked();
    changed_.notify_all();
}

void SocketConnection::openInput() {
    std::lock_guard lock(mutex_);
    if (inputOpened_) return;
    inputOpened_ = true;
    connectLocked();
    kick();
}

void SocketConnection::openOutput() {
    std::lock_guard lock(mutex_);
    if (outputOpened_) return;
    outputOpened_ = true;
    connectLocked();
}

void SocketConnection::closeInput() {
    std::lock_guard lock(mutex_);
    if (inputClosed_) return;
    inputClosed_ = true;
    if (outputClosed_ || !outputOpened_) {
        if (phase_ != Phase::failed) phase_ = Phase::closed;
        closeSocketLocked();
    }
}

void SocketConnection::closeOutput() {
    std::unique_lock lock(mutex_);
    if (outputClosed_) return;
    outputClosed_ = true;
    writeEndDue_ = true;
    if (inputOpened_ && !inputClosed_) {
        // The connection stays for reading, so the end can wait for it: a listening pair's
        // peer may connect only after this (a server sends its 150 before its data
        // connection is accepted here), and an empty upload is nothing but this end.
        sendWriteEndLocked();
        return;
    }
    // The socket closes right after the end: a connection still being made, or a secure
    // layer still shaking hands, is waited for, bounded. Ended under the handshake, the peer
    // would take the stream as cut off. A listener without its peer yet just closes.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        return phase_ == Phase::failed || phase_ == Phase::closed || fd_ < 0 ||
               (phase_ == Phase::open && layerPhase_ != LayerPhase::handshaking) ||
               (phase_ == Phase::notOpen && !inputOpened_);
    });
    sendWriteEndLocked();
    if (phase_ != Phase::failed) phase_ = Phase::closed;
    closeSocketLocked();
}

void SocketConnection::sendWriteEndLocked() {
    if (!writeEndDue_ || fd_ < 0 || phase_ != Phase::open || layerPhase_ == LayerPhase::handshaking) return;
    writeEndDue_ = false;
    // The peer learns the end of the secure layer, then of the socket's write side.
    if (layer_ && layerPhase_ == LayerPhase::established) {
        layerPhase_ = LayerPhase::closing;
        layer_->shutdown();
    }
    ::shutdown(fd_, SHUT_WR);
}

void SocketConnection::readAllLocked() {
    while (inbox_.size() < inboxLimit && !peerEnded_ && fd_ >= 0) {
        uint8_t* tail = inbox_.tail(readChunk);
        if (layer_ && layerPhase_ != LayerPhase::none) {
            size_t count = 0;
            auto step = layer_->read(tail, readChunk, count);
            if (step == SocketStreamLayer::Step::done) {
                inbox_.commit(count);
                continue;
            }
            if (step == SocketStreamLayer::Step::closed) {
                if (layerPhase_ == LayerPhase::closing) {
                    // Both sides ended the secure layer: the socket goes on in the clear.
                    layer_.reset();
                    layerPhase_ = LayerPhase::none;
                    continue;
                }
                peerEnded_ = true;
                break;
            }
            if (step == SocketStreamLayer::Step::failed) {
                failLocked(layer_->error().value_or(posixError(EPROTO)));
                break;
            }
            break; // wants the socket to change
        }
        ssize_t n = ::recv(fd_, tail, readChunk, MSG_DONTWAIT);
        if (n > 0) {
            inbox_.commit(static_cast<size_t>(n));
        } else if (n == 0) {
            peerEnded_ = true;
        } else {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) failLocked(posixError(errno));
            break;
        }
    }
}

void SocketConnection::process(uint32_t events) {
    std::vector<StreamEvent> toDeliver;
    std::shared_ptr<StreamDelegate> delegate;
    std::shared_ptr<SocketInputStream> input;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::connecting && listenFd_ >= 0) acceptLocked();
        if (phase_ == Phase::connecting && fd_ >= 0 && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0) {
                phase_ = Phase::open;
                if (layer_) {
                    layer_->attach(fd_);
                    layerPhase_ = LayerPhase::handshaking;
                }
            } else {
                SocketEventLoop::shared().remove(fd_, registration_);
                ::close(fd_);
                fd_ = -1;
                if (nextAddress_ < addresses_.size()) {
                    startNextAddressLocked();
                } else {
                    failLocked(posixError(err));
                }
            }
        }
        if (phase_ == Phase::open && fd_ >= 0) {
            if (layerPhase_ == LayerPhase::handshaking) {
                auto step = layer_->handshake();
                if (step == SocketStreamLayer::Step::done) {
                    layerPhase_ = LayerPhase::established;
                } else if (step == SocketStreamLayer::Step::failed ||
                           step == SocketStreamLayer::Step::closed) {
                    failLocked(layer_->error().value_or(posixError(ECONNRESET)));
                }
            }
            // A write side closed before the connection was there (or its handshake done).
            sendWriteEndLocked();
            if (phase_ == Phase::open && layerPhase_ != LayerPhase::handshaking && !inputClosed_)
                readAllLocked();
        }
        changed_.notify_all();
        // A reader waiting on the socket itself would not hear of what this thread took.
        if (!inbox_.empty() || peerEnded_ || phase_ == Phase::failed) wakeAwaiterLocked();
        if (inputOpened_ && !inputClosed_) {
            if (phase_ == Phase::open && !openDelivered_) {
                openDelivered_ = true;
                toDeliver.push_back(StreamEvent::openCompleted);
            }
            if (!inbox_.empty()) toDeliver.push_back(StreamEvent::hasBytesAvailable);
            if (peerEnded_ && inbox_.empty() && !endDelivered_) {
                endDelivered_ = true;
                toDeliver.push_back(StreamEvent::endEncountered);
            }
            if (phase_ == Phase::failed && !errorDelivered_) {
                errorDelivered_ = true;
                toDeliver.push_back(StreamEvent::errorOccurred);
            }
        }
        delegate = delegate_.lock();
        input = input_.lock();
    }
    if (!delegate || !input) return;
    std::lock_guard delivery(deliveryMutex_);
    for (auto event : toDeliver)
        delegate->stream(*input, event);
    // The delegate may have emptied a full buffer: read on, as no new edge would say so.
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::open && inbox_.size() < inboxLimit && !peerEnded_ && fd_ >= 0 &&
        layerPhase_ != LayerPhase::handshaking) {
        size_t before = inbox_.size();
        readAllLocked();
        if (inbox_.size() != before || (peerEnded_ && !endDelivered_) || phase_ == Phase::failed) kick();
    } else if (endDueLocked()) {
        // The last bytes came with the peer's end and the delegate has just taken them: the
        // end is due now, and no new edge will come to say so.
        kick();
    }
}

void SocketConnection::wakeAwaiterLocked() {
    if (!awaiting_ || wakeFd_ < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void SocketConnection::watchReadsLocked() {
    if (readsWatched_ || fd_ < 0) return;
    readsWatched_ = true;
    SocketEventLoop::shared().watch(fd_, registration_, readEvents);
    // What arrived while nobody watched raises no new edge.
    kick();
}

void SocketConnection::watchReads() {
    std::lock_guard lock(mutex_);
    watchReadsLocked();
}

void SocketConnection::interruptAwait() {
    std::lock_guard lock(mutex_);
    if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return;
    // Also without a reader waiting: the count stays, and the next wait ends at once.
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

bool SocketConnection::awaitBytes(std::chrono::steady_clock::time_point deadline,
                                  std::unique_lock<std::mutex>& callerLock) {
    std::unique_lock lock(mutex_);
    if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (awaiting_ || !inputOpened_ || inputClosed_ || phase_ != Phase::open || fd_ < 0 || peerEnded_ ||
        !inbox_.empty() || (layerPhase_ != LayerPhase::none && layerPhase_ != LayerPhase::established) ||
        wakeFd_ < 0) {
        // The caller waits for the event thread: it must hear the reads again.
        watchReadsLocked();
        return false;
    }
    const int fd = fd_, wakeFd = wakeFd_;
    const uint64_t registration = registration_;
    awaiting_ = true;
    // The event thread stops hearing the reads until someone waits for it again: between two
    // replies nobody needs them, and it would otherwise race this thread for the next one.
    if (readsWatched_) {
        SocketEventLoop::shared().watch(fd, registration, 0);
        readsWatched_ = false;
    }
    lock.unlock();
    // From here on, bytes the event thread took before it stopped watching wake this wait.
    callerLock.unlock();

    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waits[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ::poll(waits, 2, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX)));

    lock.lock();
    awaiting_ = false;
    if (waits[1].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] auto n = ::read(wakeFd, &count, sizeof count);
    }
    // The socket is still this connection's (a close may have ended the wait).
    if (fd_ == fd && registration_ == registration && phase_ == Phase::open && !inputClosed_ &&
        layerPhase_ != LayerPhase::handshaking)
        readAllLocked();
    changed_.notify_all();
    // The event thread tells the delegate of the end or the failure, as it would have.
    if ((peerEnded_ && !endDelivered_) || (phase_ == Phase::failed && !errorDelivered_)) kick();
    lock.unlock();
    callerLock.lock();
    return true;
}

bool SocketConnection::endDueLocked() const {
    return peerEnded_ && !endDelivered_ && inbox_.empty() && inputOpened_ && !inputClosed_;
}

long SocketConnection::read(uint8_t* buffer, size_t maxLength) {
    std::lock_guard lock(mutex_);
    if (!inputOpened_ || inputClosed_) return -1;
    size_t n = std::min(maxLength, inbox_.size());
    if (n == 0) {
        if (phase_ == Phase::failed) return -1;
        return 0;
    }
    bool wasFull = inbox_.size() >= inboxLimit;
    inbox_.take(buffer, n);
    // A full buffer can take more now; an emptied one after the peer's end lets the end out.
    if (wasFull || endDueLocked()) kick();
    return static_cast<long>(n);
}

bool SocketConnection::hasBytesAvailable() const {
    std::lock_guard lock(mutex_);
    return inputOpened_ && !inputClosed_ && !inbox_.empty();
}

long SocketConnection::write(const uint8_t* buffer, size_t length) {
    std::unique_lock lock(mutex_);
    if (!outputOpened_ || outputClosed_ || phase_ == Phase::failed || phase_ == Phase::closed) return -1;
    if (length == 0) return 0;
    auto ready = [&] {
        return phase_ != Phase::notOpen && phase_ != Phase::connecting &&
               (phase_ != Phase::open || layerPhase_ != LayerPhase::handshaking);
    };
    if (!changed_.wait_for(lock, writeWait, ready)) return 0;
    if (phase_ != Phase::open || fd_ < 0) return -1;
    writing_ = true;
    long result = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        short waitFor = 0;
        if (layer_ && layerPhase_ != LayerPhase::none) {
            size_t count = 0;
            auto step = layer_->write(buffer, length, count);
            if (step == SocketStreamLayer::Step::done) {
                result = static_cast<long>(count);
                break;
            }
            if (step == SocketStreamLayer::Step::failed || step == SocketStreamLayer::Step::closed) {
                failLocked(layer_->error().value_or(posixError(EPIPE)));
                result = -1;
                break;
            }
            waitFor = step == SocketStreamLayer::Step::wantRead ? POLLIN : POLLOUT;
        } else {
            ssize_t n = ::send(fd_, buffer, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                result = n;
                break;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failLocked(posixError(errno));
                result = -1;
                break;
            }
            waitFor = POLLOUT;
        }
        if (attempt == 1) break;
        if (waitFor == POLLIN) {
            // The event thread reads the socket; it says when anything changed.
            changed_.wait_for(lock, writeWait);
        } else {
            pollfd p{fd_, POLLOUT, 0};
            lock.unlock();
            ::poll(&p, 1, static_cast<int>(writeWait.count()));
            lock.lock();
        }
        if (phase_ != Phase::open || fd_ < 0 || outputClosed_) {
            result = phase_ == Phase::failed || outputClosed_ ? -1 : 0;
            break;
        }
    }
    writing_ = false;
    return result;
}

bool SocketConnection::hasSpaceAvailable() const {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::open || fd_ < 0 || outputClosed_) return false;
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

// A side's status: its own open and close, else the connection's phase, else `whenOpen`.
StreamStatus SocketConnection::statusLocked(bool opened, bool closed, StreamStatus whenOpen) const {
    if (closed) return StreamStatus::closed;
    if (!opened) return StreamStatus::notOpen;
    switch (phase_) {
    case Phase::notOpen:
    case Phase::connecting:
        return StreamStatus::opening;
    case Phase::failed:
        return StreamStatus::error;
    case Phase::closed:
        return StreamStatus::closed;
    case Phase::open:
        break;
    }
    return whenOpen;
}

StreamStatus SocketConnection::inputStatus() const {
    std::lock_guard lock(mutex_);
    return statusLocked(inputOpened_, inputClosed_,
                        peerEnded_ && inbox_.empty() ? StreamStatus::atEnd : StreamStatus::open);
}

StreamStatus SocketConnection::outputStatus() const {
    std::lock_guard lock(mutex_);
    return statusLocked(outputOpened_, outputClosed_, writing_ ? StreamStatus::writing : StreamStatus::open);
}

std::optional<NSError> SocketConnection::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void SocketConnection::setDelegate(std::weak_ptr<StreamDelegate> delegate, SocketInputStream* input) {
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
        input_ = input ? input->weak_from_this() : std::weak_ptr<SocketInputStream>();
    }
    // Events that happened before a delegate was there are told now.
    kick();
}

StreamSocketSecurityLevel SocketConnection::level() const {
    std::lock_guard lock(mutex_);
    return level_;
}

std::shared_ptr<SocketStreamLayer> SocketConnection::layer() const {
    std::lock_guard lock(mutex_);
    return layer_;
}

void SocketConnection::setLevel(StreamSocketSecurityLevel level, std::shared_ptr<SocketStreamLayer> layer) {
    std::lock_guard lock(mutex_);
    if (level == StreamSocketSecurityLevel::none) {
        if (level_ == StreamSocketSecurityLevel::none) return;
        level_ = level;
        if (layer_ && layerPhase_ == LayerPhase::established && fd_ >= 0) {
            layerPhase_ = LayerPhase::closing;
            layer_->shutdown();
            SocketEventLoop::shared().watch(fd_, registration_, allEvents);
            readsWatched_ = true;
            kick();
        } else if (layerPhase_ != LayerPhase::closing) {
            layer_.reset();
            layerPhase_ = LayerPhase::none;
        }
        return;
    }
    if (!layer) layer = layer_;
    if (!layer) return;
    if (layer_ == layer && level_ != StreamSocketSecurityLevel::none) {
        level_ = level;
        return;
    }
    if (layerPhase_ != LayerPhase::none) return; // one layer at a time
    level_ = level;
    layer_ = std::move(layer);
    if (phase_ == Phase::open && fd_ >= 0) {
        layer_->attach(fd_);
        layerPhase_ = LayerPhase::handshaking;
        // The handshake runs on the event thread, which may have to wait for room to write.
        SocketEventLoop::shared().watch(fd_, registration_, allEvents);
        readsWatched_ = true;
        kick();
    }
}

// ---------------------------------------------------------------------------

SocketInputStream::SocketInputStream(std::shared_ptr<SocketConnection> connection)
    : connection_(std::move(connection)) {}
SocketInputStream::~SocketInputStream() {
    connection_->setDelegate({}, nullptr);
    connection_->closeInput();
}
void SocketInputStream::open() {
    connection_->openInput();
}
void SocketInputStream::close() {
    connection_->closeInput();
}
long SocketInputStream::read(uint8_t* buffer, size_t maxLength) {
    return connection_->read(buffer, maxLength);
}
bool SocketInputStream::hasBytesAvailable() const {
    return connection_->hasBytesAvailable();
}
StreamStatus SocketInputStream::streamStatus() const {
    return connection_->inputStatus();
}
std::optional<NSError> SocketInputStream::streamError() const {
    return connection_->error();
}
void SocketInputStream::setDelegate(std::weak_ptr<StreamDelegate> delegate) {
    connection_->setDelegate(std::move(delegate), this);
}
bool SocketInputStream::awaitBytes(std::chrono::steady_clock::time_point deadline,
                                   std::unique_lock<std::mutex>& callerLock) {
    return connection_->awaitBytes(deadline, callerLock);
}
void SocketInputStream::interruptAwait() {
    connection_->interruptAwait();
}
void SocketInputStream::watchReads() {
    connection_->watchReads();
}
StreamSocketSecurityLevel SocketInputStream::securityLevel() const {
    return connection_->level();
}
void SocketInputStream::setSecurityLevel(StreamSocketSecurityLevel level,
                                         std::shared_ptr<SocketStreamLayer> layer) {
    connection_->setLevel(level, std::move(layer));
}
std::shared_ptr<SocketStreamLayer> SocketInputStream::securityLayer() const {
    return connection_->layer();
}
std::optional<SocketAddress> SocketInputStream::localAddress() const {
    return connection_->address(true);
}
std::optional<SocketAddress> SocketInputStream::peerAddress() const {
    return connection_->address(false);
}

SocketOutputStream::SocketOutputStream(std::shared_ptr<SocketConnection> connection)
    : connection_(std::move(connection)) {}
SocketOutputStream::~SocketOutputStream() {
    connection_->closeOutput();
}
void SocketOutputStream::open() {
    connection_->openOutput();
}
void SocketOutputStream::close() {
    connection_->closeOutput();
}
long SocketOutputStream::write(const uint8_t* buffer, size_t maxLength) {
    return connection_->write(buffer, maxLength);
}
bool SocketOutputStream::hasSpaceAvailable() const {
    return connection_->hasSpaceAvailable();
}
StreamStatus SocketOutputStream::streamStatus() const {
    return connection_->outputStatus();
}
std::optional<NSError> SocketOutputStream::streamError() const {
    return connection_->error();
}
StreamSocketSecurityLevel SocketOutputStream::securityLevel() const {
    return connection_->level();
}
void SocketOutputStream::setSecurityLevel(StreamSocketSecurityLevel level,
                                          std::shared_ptr<SocketStreamLayer> layer) {
    connection_->setLevel(level, std::move(layer));
}
std::shared_ptr<SocketStreamLayer> SocketOutputStream::securityLayer() const {
    return connection_->layer();
}

std::optional<SocketStreamPair> getStreamsToHost(const std::string& host, int port) {
    if (host.empty() || port < 1 || port > 65535) return std::nullopt;
    auto connection = std::make_shared<SocketConnection>(host, port);
    return SocketStreamPair{std::make_shared<SocketInputStream>(connection),
                            std::make_shared<SocketOutputStream>(connection)};
}

Result<SocketListener> listenForOneConnection(const std::string& localHost,
                                              const std::string& allowedPeerHost) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(localHost.c_str(), "0", &hints, &found) != 0 || !found)
        return makeURLError(NSURLErrorCannotConnectToHost);
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 4) != 0)) {
        error = errno;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) return posixError(error);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    auto address = numericAddress(reinterpret_cast<sockaddr*>(&bound), length);
    if (!address || address->port < 1) {
        ::close(fd);
        return makeURLError(NSURLErrorCannotConnectToHost);
    }
    auto connection = std::make_shared<SocketConnection>(fd, allowedPeerHost);
    return SocketListener{
        {std::make_shared<SocketInputStream>(connection), std::make_shared<SocketOutputStream>(connection)},
        *address};
}
