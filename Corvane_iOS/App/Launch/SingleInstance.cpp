#include "Corvane_iOS/App/Launch/SingleInstance.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"

#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

// The largest hand-over one connection may send; a URL list is far smaller.
constexpr size_t maxHandOver = 64 * 1024;
// How long one client may take to send its URLs; the sender sends them at once.
constexpr auto clientDeadline = std::chrono::seconds(2);
// How long the sender waits for the running app to take its URLs.
constexpr int acknowledgementSeconds = 10;

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

} // namespace

struct SingleInstance::Impl {
    Fd listener;
    Fd wake; // written once to stop the loop
    std::thread thread;
};

SingleInstance::SingleInstance(std::string socketPath) : impl_(std::make_unique<Impl>()), path_(std::move(socketPath)) {
    if (path_.empty()) path_ = FileManager::defaultManager().homeDirectory() + "/lumora.sock";
}

SingleInstance::~SingleInstance() {
    if (impl_->listener.fd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(impl_->wake.fd, &one, sizeof one);
        if (impl_->thread.joinable()) impl_->thread.join();
        ::unlink(path_.c_str());
    }
}

SingleInstance::HandOver SingleInstance::handOver(const std::vector<URL>& urls) {
    sockaddr_un addr;
    if (!address(path_, addr)) return HandOver::nobodyListens;
    // On a first run the container may not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0 || ::connect(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return HandOver::nobodyListens;
    timeval wait{acknowledgementSeconds, 0};
    ::setsockopt(fd.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::string message;
    for (auto& url : urls) message += url.absoluteString() + "\n";
    const char* data = message.data();
    size_t left = message.size();
    while (left > 0) {
        ssize_t n = ::send(fd.fd, data, left, MSG_NOSIGNAL);
        if (n <= 0) return HandOver::unanswered;
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::shutdown(fd.fd, SHUT_WR);
    // Handed over only once the running app says it took the URLs.
    char answer[8] = {};
    ssize_t n = ::recv(fd.fd, answer, sizeof answer - 1, MSG_WAITALL);
    return n >= 3 && std::string_view(answer, 3) == "ok\n" ? HandOver::taken : HandOver::unanswered;
}

namespace {

struct Client {
    std::shared_ptr<Fd> fd;
    std::string text;
    std::chrono::steady_clock::time_point deadline;
};

} // namespace

bool SingleInstance::listen(std::function<void(const URL&)> receive) {
    sockaddr_un addr;
    if (!address(path_, addr)) return false;
    // On a first run the container may not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    Fd wake(::eventfd(0, EFD_CLOEXEC));
    if (fd.fd < 0 || wake.fd < 0) return false;
    ::unlink(path_.c_str()); // a socket left by a crashed run; a live one answered handOver
    mode_t old = ::umask(077);
    int bound = ::bind(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd.fd, 8) != 0) return false;
    std::swap(impl_->listener.fd, fd.fd);
    std::swap(impl_->wake.fd, wake.fd);
    impl_->thread = std::thread([listener = impl_->listener.fd, wake = impl_->wake.fd, receive] {
        // One loop serves every client without waiting on any: a client that sends nothing
        // is dropped at its deadline, and a wake-up ends the loop at once.
        std::vector<Client> clients;
        for (;;) {
            auto now = std::chrono::steady_clock::now();
            int timeout = -1;
            for (auto& client : clients) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(client.deadline - now).count();
                timeout = timeout < 0 ? int(std::max<int64_t>(left, 0))
                                      : std::min(timeout, int(std::max<int64_t>(left, 0)));
            }
            std::vector<pollfd> polled{{wake, POLLIN, 0}, {listener, POLLIN, 0}};
            for (auto& client : clients)
                polled.push_back({client.fd->fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) return;
            if (polled[0].revents) return;
            if (polled[1].revents & POLLIN) {
                Fd accepted(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                ucred peer{};
                socklen_t length = sizeof peer;
                if (accepted.fd < 0) {
                } else if (::getsockopt(accepted.fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                           peer.uid != ::getuid()) {
                    CXLogger::warning("[SingleInstance] hand-over from another user refused");
                } else {
                    auto owned = std::make_shared<Fd>(accepted.fd);
                    accepted.fd = -1;
                    clients.push_back({owned, {}, std::chrono::steady_clock::now() + clientDeadline});
                }
            }
            now = std::chrono::steady_clock::now();
            std::vector<Client> kept;
            for (size_t i = 0; i < clients.size(); ++i) {
                auto& client = clients[i];
                bool finished = false;
                // A client accepted in this round was not polled yet.
                if (i + 2 < polled.size() && polled[i + 2].revents) {
                    char buffer[4096];
                    ssize_t n;
                    while ((n = ::recv(client.fd->fd, buffer, sizeof buffer, 0)) > 0 &&
                           client.text.size() < maxHandOver)
                        client.text.append(buffer, static_cast<size_t>(n));
                    finished = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) ||
                               client.text.size() >= maxHandOver;
                }
                if (finished) {
                    auto urls = handOverURLs(client.text);
                    // Acknowledged once the app has taken them, on its main queue.
                    DispatchQueue::main()->async([receive, urls, fd = client.fd] {
                        for (auto& url : urls)
                            receive(url);
                        ::send(fd->fd, "ok\n", 3, MSG_NOSIGNAL);
                    });
                } else if (client.deadline <= now) {
                    CXLogger::warning("[SingleInstance] a hand-over that sent nothing in time was dropped");
                } else {
                    kept.push_back(std::move(client));
                }
            }
            clients = std::move(kept);
        }
    });
    return true;
}
