#include "Corvane_iOS/App/Launch/SingleInstance.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The largest hand-over one connection may send; a URL list is far smaller.
constexpr size_t maxHandOver = 64 * 1024;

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
    std::thread thread;
    std::atomic<bool> stopping{false};
};

SingleInstance::SingleInstance(std::string socketPath) : impl_(std::make_unique<Impl>()), path_(std::move(socketPath)) {
    if (path_.empty()) path_ = FileManager::defaultManager().homeDirectory() + "/lumora.sock";
}

SingleInstance::~SingleInstance() {
    if (impl_->listener.fd >= 0) {
        impl_->stopping = true;
        ::shutdown(impl_->listener.fd, SHUT_RDWR);
        if (impl_->thread.joinable()) impl_->thread.join();
        ::unlink(path_.c_str());
    }
}

bool SingleInstance::handOver(const std::vector<URL>& urls) {
    sockaddr_un addr;
    if (!address(path_, addr)) return false;
    // On a first run the container may not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0 || ::connect(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    std::string message;
    for (auto& url : urls) message += url.absoluteString() + "\n";
    const char* data = message.data();
    size_t left = message.size();
    while (left > 0) {
        ssize_t n = ::send(fd.fd, data, left, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool SingleInstance::listen(std::function<void(const URL&)> receive) {
    sockaddr_un addr;
    if (!address(path_, addr)) return false;
    // On a first run the container may not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0) return false;
    ::unlink(path_.c_str()); // a socket left by a crashed run; a live one answered handOver
    mode_t old = ::umask(077);
    int bound = ::bind(fd.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd.fd, 8) != 0) return false;
    impl_->listener.fd = fd.fd;
    fd.fd = -1;
    int listener = impl_->listener.fd;
    impl_->thread = std::thread([this, listener, receive] {
        while (!impl_->stopping) {
            Fd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            if (client.fd < 0) {
                if (impl_->stopping) return;
                continue;
            }
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(client.fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
                CXLogger::warning("[SingleInstance] hand-over from another user refused");
                continue;
            }
            std::string text;
            char buffer[4096];
            ssize_t n;
            while (text.size() < maxHandOver && (n = ::recv(client.fd, buffer, sizeof buffer, 0)) > 0)
                text.append(buffer, static_cast<size_t>(n));
            size_t start = 0;
            for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
                if (auto url = URL::string(text.substr(start, end - start)); url && url->scheme())
                    DispatchQueue::main()->async([receive, url = *url] { receive(url); });
            }
        }
    });
    return true;
}
