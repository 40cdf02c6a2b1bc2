// A connection whose answer left bytes behind it (a body longer than its Content-Length, a body
// sent to a HEAD) is not used for the next request: those bytes would be read as its answer.

#include "Platform/Foundation/URLSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Answers every request with "ok", except the first of all, which gets `first` and, once that
// is out, `leftover` on the same connection: bytes no answer accounts for.
class LeftoverServer {
public:
    // The socket is already listening when the constructor returns, so a client may connect before
    // the acceptor thread first runs; the connection waits in the backlog. Port 0 lets the system
    // choose a free port, which getsockname then reads back.
    LeftoverServer(std::string first, std::string leftover)
        : first_(std::move(first)), leftover_(std::move(leftover)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // These calls return 0 on success, so the chain stops at the first one that fails.
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
            listen(listener_, 8) || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length))
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                pollfd ready{listener_, POLLIN, 0};
                // The wait is cut into 50 ms pieces because stop_ cannot wake a poll; the thread
                // looks at the flag each time a piece runs out.
                if (poll(&ready, 1, 50) == 0) {
                    if (stop_) return;
                    continue;
                }
                int fd = accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                // Counted before the connection is served, so any client that has its answer is
                // already in the count.
                ++connections_;
                std::lock_guard lock(mutex_);
                threads_.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~LeftoverServer() {
        // The order matters: once the acceptor has been joined no thread can be added to threads_,
        // so the loop reaches all of them without the lock. The listener is closed last because
        // the acceptor polls it.
        stop_ = true;
        acceptor_.join();
        for (auto& thread : threads_)
            thread.join();
        close(listener_);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int connections() const { return connections_; }
    // Waits until the leftover bytes are out.
    bool waitForLeftover() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return leftoverSent_; });
    }

private:
    // Runs on one thread per connection and answers requests in turn until the client closes or
    // the server stops. A request is taken to end at its blank line, so this suits only requests
    // without a body.
    void serve(int fd) {
        std::string input;
        char buffer[4096];
        for (;;) {
            size_t end;
            while ((end = input.find("\r\n\r\n")) == std::string::npos) {
                pollfd ready{fd, POLLIN, 0};
                if (poll(&ready, 1, 50) == 0) {
                    if (stop_) return finish(fd);
                    continue;
                }
                ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) return finish(fd);
                input.append(buffer, size_t(got));
            }
            // Drops the request head with its four-byte terminator; bytes of a following request
            // that came along stay for the next turn.
            input.erase(0, end + 4);
            // exchange returns the old value, so exactly one request gets the prepared answer,
            // whichever connection brings it.
            if (!firstAnswered_.exchange(true)) {
                send(fd, first_.data(), first_.size(), MSG_NOSIGNAL);
                // Apart from the answer, so that the client has taken the answer as whole.
                std::this_thread::sleep_for(100ms);
                send(fd, leftover_.data(), leftover_.size(), MSG_NOSIGNAL);
                std::lock_guard lock(mutex_);
                // Set after send has returned and under the lock, so a waiter cannot miss the
                // change between testing the flag and going to sleep.
                leftoverSent_ = true;
                changed_.notify_all();
            } else {
                // A second request on the first connection would get this answer too, but behind
                // the leftover bytes, which the client would meet first.
                static const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
            }
        }
    }
    void finish(int fd) { close(fd); }

    std::string first_, leftover_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the test, acceptor and serving threads use them without the lock, while
    // leftoverSent_ is guarded by mutex_.
    std::atomic<bool> stop_{false}, firstAnswered_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool leftoverSent_ = false;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

struct Loaded {
    std::optional<Data> data;
    std::optional<NSError> error;
};

// Turns the asynchronous task into a blocking call. The promise is shared with the completion
// handler because the handler may still run after the 30 s wait has given up and this function has
// returned.
Loaded load(URLSession& session, URLRequest request) {
    auto promise = std::make_shared<std::promise<Loaded>>();
    auto ended = promise->get_future();
    session
        .dataTask(request,
                  [promise](std::optional<Data> data, auto, std::optional<NSError> error) {
                      promise->set_value({std::move(data), std::move(error)});
                  })
        ->resume();
    if (ended.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "the load did not end";
        return {};
    }
    return ended.get();
}

TEST(URLSessionConnections, AConnectionWithBytesPastItsAnswerIsNotReused) {
    struct Case {
        const char* name;
        const char* method;
        std::string first, leftover;
    };
    // In the first case the client takes the 5 bytes of "hello" and the rest is surplus. An answer
    // to a HEAD has no body whatever its Content-Length says, so there all of "hello" is surplus.
    // The third leftover is a complete answer: a client reusing the connection would return
    // "forged" without any error, which only the check of the data reveals.
    const Case cases[] = {
        {"body past its Content-Length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         "world and more\r\n"},
        {"body sent to a HEAD", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "hello"},
        {"leftover that reads as an answer", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and session for each case, so the connection count starts at 0 and no idle
        // connection is carried over.
        LeftoverServer server(c.first, c.leftover);
        auto session = URLSession::make();
        URLRequest first(*URL::string(server.url("/first")));
        first.httpMethod = c.method;
        auto answered = load(*session, first);
        ASSERT_FALSE(answered.error) << answered.error->localizedDescription();
        ASSERT_TRUE(server.waitForLeftover());
        // The leftover is in the connection before the next request goes out.
        auto next = load(*session, URLRequest(*URL::string(server.url("/next"))));
        ASSERT_FALSE(next.error) << next.error->code << " " << next.error->localizedDescription();
        ASSERT_TRUE(next.data);
        EXPECT_EQ(next.data->toString(), "ok");
        // One connection for each request; a count of 1 would mean the first had been used again.
        EXPECT_EQ(server.connections(), 2);
    }
}

} // namespace
