#include "tests/support/FakeFTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct FakeFTPServer::Impl {
    std::vector<Step> script;
    int listener = -1;
    int port = 0;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<std::string> mismatches;
    int scriptsDone = 0;
    std::vector<int> clients; // guarded by mutex; closed on stop

    // Waits for the fd to be readable, or for stop; false on stop.
    bool waitReadable(int fd, int timeoutMs = -1) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        return n > 0 && !(fds[1].revents & POLLIN) && fds[0].revents;
    }

    void serve(int client) {
        std::string buffer;
        for (const auto& step : script) {
            switch (step.kind) {
            case Step::Kind::send:
                if (::send(client, step.text.data(), step.text.size(), MSG_NOSIGNAL) < 0) return;
                break;
            case Step::Kind::pause: {
                pollfd stop{stopPipe[0], POLLIN, 0};
                if (::poll(&stop, 1, step.milliseconds) > 0) return;
                break;
            }
            case Step::Kind::close:
                ::shutdown(client, SHUT_RDWR);
                return;
            case Step::Kind::expect: {
                size_t lf;
                while ((lf = buffer.find('\n')) == std::string::npos) {
                    if (!waitReadable(client)) return;
                    char chunk[1024];
                    ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
                    if (n <= 0) return;
                    buffer.append(chunk, static_cast<size_t>(n));
                }
                std::string line = buffer.substr(0, lf);
                buffer.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::lock_guard lock(mutex);
                lines.push_back(line);
                if (line.compare(0, step.text.size(), step.text) != 0)
                    mismatches.push_back("expected '" + step.text + "...', got '" + line + "'");
                break;
            }
            }
        }
        {
            std::lock_guard lock(mutex);
            ++scriptsDone;
            changed.notify_all();
        }
        // Silence: keep the connection until the client goes or the server stops, noting what
        // the client still sends.
        for (;;) {
            if (!waitReadable(client)) return;
            char chunk[1024];
            ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
            for (size_t lf; (lf = buffer.find('\n')) != std::string::npos; buffer.erase(0, lf + 1)) {
                std::string line = buffer.substr(0, lf);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::lock_guard lock(mutex);
                lines.push_back(line);
            }
        }
    }

    void run() {
        std::vector<std::thread> sessions;
        for (;;) {
            if (!waitReadable(listener)) break;
            int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            {
                std::lock_guard lock(mutex);
                clients.push_back(client);
            }
            sessions.emplace_back([this, client] { serve(client); });
        }
        for (auto& session : sessions)
            session.join();
        std::lock_guard lock(mutex);
        for (int client : clients)
            ::close(client);
    }
};

FakeFTPServer::FakeFTPServer(std::vector<Step> script) : impl_(std::make_unique<Impl>()) {
    impl_->script = std::move(script);
    if (::pipe(impl_->stopPipe) != 0) return;
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listener, 8) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    impl_->port = ntohs(addr.sin_port);
    impl_->thread = std::thread([this] { impl_->run(); });
}

FakeFTPServer::~FakeFTPServer() {
    if (impl_->stopPipe[1] >= 0) {
        char one = 1;
        [[maybe_unused]] auto n = ::write(impl_->stopPipe[1], &one, 1);
    }
    if (impl_->thread.joinable()) impl_->thread.join();
    for (int fd : {impl_->listener, impl_->stopPipe[0], impl_->stopPipe[1]})
        if (fd >= 0) ::close(fd);
}

int FakeFTPServer::port() const {
    return impl_->port;
}

std::vector<std::string> FakeFTPServer::receivedLines() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lines;
}

std::vector<std::string> FakeFTPServer::mismatches() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mismatches;
}

bool FakeFTPServer::waitForScriptEnd(double seconds) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [&] { return impl_->scriptsDone > 0; });
}
