/*
 * Listens on a free loopback port from an acceptor thread and gives each accepted connection a
 * thread of its own, which sends the opening and then one piece after each interval. These threads
 * share one Impl, whose counters are atomic and whose stop flag is guarded by the mutex. The
 * destructor sets the flag, wakes the sleepers, and joins the acceptor before the connection
 * threads.
 */
#include "tests/support/TricklingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

struct TricklingServer::Impl {
    std::string opening, piece;
    std::chrono::milliseconds interval;
    bool readsRequest = true;
    std::atomic<size_t> count{0}; // 0: without end
    int listener = -1;
    int port = 0;
    std::atomic<size_t> sent{0}, accepted{0};
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::vector<std::thread> threads;
    std::thread acceptor;

    // Waits `interval`, or less when the server stops; false once it stops.
    bool pause() {
        // wait_for returns the predicate's value, so a spurious wake does not cut the interval
        // short and only a stop gives false.
        std::unique_lock lock(mutex);
        return !stopped.wait_for(lock, interval, [&] { return stop; });
    }
    bool stopping() {
        std::lock_guard lock(mutex);
        return stop;
    }

    static bool sendAll(int fd, const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            // A send may take only part of the bytes: 3 of 10 moves `at` to 3 and the next turn
            // offers 7. MSG_NOSIGNAL turns a departed client into an error here rather than a
            // SIGPIPE that would end the process.
            ssize_t put = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (put <= 0) return false;
            at += size_t(put);
        }
        return true;
    }

    void serve(int fd) {
        if (readsRequest) {
            std::string input;
            char buffer[4096];
            while (input.find("\r\n\r\n") == std::string::npos) {
                pollfd ready{fd, POLLIN, 0};
                // recv alone could block for as long as the client stays silent; waking every 100
                // ms lets the thread notice a stop.
                if (::poll(&ready, 1, 100) == 0) {
                    if (stopping()) return;
                    continue;
                }
                ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                input.append(buffer, size_t(got));
            }
        }
        if (!sendAll(fd, opening)) return;
        // The pause precedes each piece: with an interval of 100 ms and a count of 3, pieces leave
        // at about 100, 200 and 300 ms, then the connection closes.
        for (size_t made = 0; (count == 0 || made < count) && pause(); ++made) {
            if (!sendAll(fd, piece)) return;
            ++sent;
        }
    }
};

TricklingServer::TricklingServer(std::string opening, std::string piece, std::chrono::milliseconds interval,
                                 bool readsRequest)
    : impl_(std::make_unique<Impl>()) {
    impl_->opening = std::move(opening);
    impl_->piece = std::move(piece);
    impl_->interval = interval;
    impl_->readsRequest = readsRequest;
    impl_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one, and getsockname reads it back for port().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (impl_->listener < 0 ||
        ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(impl_->listener, 16) ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length))
        throw std::runtime_error("TricklingServer: cannot listen on loopback");
    impl_->port = ntohs(address.sin_port);
    impl_->acceptor = std::thread([impl = impl_.get()] {
        for (;;) {
            pollfd ready{impl->listener, POLLIN, 0};
            if (::poll(&ready, 1, 100) == 0) {
                if (impl->stopping()) return;
                continue;
            }
            int fd = ::accept(impl->listener, nullptr, nullptr);
            if (fd < 0) {
                if (impl->stopping()) return;
                continue;
            }
            ++impl->accepted;
            // The flag is checked and the thread added under one lock, so no connection thread
            // starts once stop is set.
            std::lock_guard lock(impl->mutex);
            if (impl->stop) {
                ::close(fd);
                return;
            }
            impl->threads.emplace_back([impl, fd] {
                impl->serve(fd);
                ::close(fd);
            });
        }
    });
}

TricklingServer::~TricklingServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
    }
    impl_->stopped.notify_all();
    // The acceptor is the one that appends to `threads`, so it must end before the list is walked.
    impl_->acceptor.join();
    for (auto& thread : impl_->threads)
        thread.join();
    ::close(impl_->listener);
}

TricklingServer::TricklingServer(std::string opening, std::string piece, std::chrono::milliseconds interval,
                                 size_t count)
    : TricklingServer(std::move(opening), std::move(piece), interval, true) {
    impl_->count = count;
}

int TricklingServer::port() const {
    return impl_->port;
}
size_t TricklingServer::piecesSent() const {
    return impl_->sent;
}
size_t TricklingServer::connections() const {
    return impl_->accepted;
}
