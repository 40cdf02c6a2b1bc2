/*
 * Runs a small HTTP/1.1 server on plain sockets, with one thread that accepts and a further thread
 * for each connection. The constructor binds a port and starts the accepting thread, which hands
 * each socket to serve(). That reads a single request, logs it, wakes waitForRequests(), asks the
 * handler for a response and writes it out through sendAll(). The log, the sockets and the threads
 * are shared under one mutex, while an atomic flag tells the loops to stop. The destructor keeps a
 * fixed order: accepting ends first, then the sockets are shut down, the threads joined and the
 * descriptors closed.
 */
#include "tests/support/RawHttpFake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 423: return "Locked";
    default: return "Status";
    }
}

} // namespace

std::string RawHttpFake::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return {};
}
std::string RawHttpFake::Request::path() const {
    // Without a "?" find() gives npos and substr() keeps the whole target; "/dav/?x=1" gives
    // "/dav/".
    return target.substr(0, target.find('?'));
}
std::string RawHttpFake::Request::query() const {
    auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

struct RawHttpFake::Impl {
    Handler handler;
    std::string address;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    // Guards log, connections and threads. A handler runs without it held, so it may call
    // requests() itself.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Request> log;
    std::vector<int> connections;
    std::vector<std::thread> threads;
    std::thread acceptor;

    // Body of a connection's thread. A handler must not throw: the exception would leave the
    // thread's function and end the program.
    void serve(int fd) {
        std::string input;
        char buffer[8192];
        size_t headerEnd = std::string::npos;
        while (headerEnd == std::string::npos) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            input.append(buffer, size_t(got));
            // Searches all input so far, not just the new bytes, because the blank line may be
            // split between two reads.
            headerEnd = input.find("\r\n\r\n");
        }
        Request request;
        std::string head = input.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        auto space = line.find(' ');
        request.method = line.substr(0, space);
        // Takes what lies between the first and the last space: in "GET /a HTTP/1.1" these are at
        // 3 and 6, so 6 - 3 - 1 = 2 characters, "/a".
        request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t end = head.find("\r\n", at);
            // The last field has no line break of its own, as head was cut before the blank line.
            if (end == std::string::npos) end = head.size();
            std::string field = head.substr(at, end - at);
            auto colon = field.find(':');
            if (colon != std::string::npos) {
                std::string value = field.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers.emplace_back(field.substr(0, colon), value);
            }
            at = end + 2;
        }
        size_t length = 0;
        if (auto text = request.header("Content-Length"); !text.empty()) length = std::stoul(text);
        // The reads above may have taken in the start of the body already; the loop below fetches
        // only the rest. Without a Content-Length nothing more is read.
        request.body = input.substr(headerEnd + 4);
        while (request.body.size() < length) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.body.append(buffer, size_t(got));
        }
        {
            // The lock ends with this block, before the handler runs. A test can thus see a
            // request whose handler is still waiting.
            std::lock_guard lock(mutex);
            log.push_back(request);
        }
        changed.notify_all();
        Response response = handler(request);
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        // For a body of 10 bytes, a repeated part of 5 sent 3 times and a tail of 4, the length is
        // 10 + 15 + 4 = 29.
        const size_t total = response.body.size() + response.repeated.size() * response.repeat + response.tail.size();
        if (!response.endless) out += "Content-Length: " + std::to_string(total) + "\r\n";
        out += "Connection: close\r\n\r\n";
        // A HEAD answer still carries the Content-Length worked out above, but no body. With
        // cutBody the shutdown makes the client see the end of the stream after the head.
        if (request.method == "HEAD" || response.cutBody) {
            sendAll(fd, out);
            if (response.cutBody) shutdown(fd, SHUT_RDWR);
            return;
        }
        out += response.body;
        if (!sendAll(fd, out)) return;
        if (!response.repeated.empty()) {
            // Many small units go out in blocks of some 64 KiB.
            const size_t perBlock = std::max<size_t>(1, 65536 / response.repeated.size());
            std::string block;
            for (size_t i = 0; i < perBlock; ++i)
                block += response.repeated;
            size_t left = response.repeat;
            while (response.endless || left > 0) {
                // With 1000 units left and 655 per block, the first round sends the full block and
                // the second a cut of 345 units.
                size_t units = response.endless ? perBlock : std::min(left, perBlock);
                if (!sendAll(fd, units == perBlock ? block : block.substr(0, units * response.repeated.size())))
                    return;
                if (!response.endless) left -= units;
            }
        }
        // An endless answer with something to repeat leaves the loop above only when a send fails,
        // so its tail is not reached.
        sendAll(fd, response.tail);
    }

    // Loops because send() may take only part of the data. MSG_NOSIGNAL makes a vanished client an
    // error return; otherwise SIGPIPE could end the test program. False means that some bytes were
    // not sent, be it through an error or through stop.
    bool sendAll(int fd, const std::string& out) {
        size_t sent = 0;
        while (sent < out.size() && !stop) {
            ssize_t wrote = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) return false;
            sent += size_t(wrote);
        }
        return sent == out.size();
    }
};

RawHttpFake::RawHttpFake(Handler handler, const std::string& address) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->address = address;
    const bool v6 = address.find(':') != std::string::npos;
    // Zeroed, so the port stays 0 and bind() picks a free one; getsockname() then reads it back.
    sockaddr_storage storage{};
    socklen_t size = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    auto* addr = reinterpret_cast<sockaddr*>(&storage);
    int parsed = v6 ? inet_pton(AF_INET6, address.c_str(), &reinterpret_cast<sockaddr_in6*>(addr)->sin6_addr)
                    : inet_pton(AF_INET, address.c_str(), &reinterpret_cast<sockaddr_in*>(addr)->sin_addr);
    if (parsed != 1) throw std::runtime_error("RawHttpFake: not an IP address: " + address);
    addr->sa_family = v6 ? AF_INET6 : AF_INET;
    impl_->listener = socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl_->listener < 0 || bind(impl_->listener, addr, size) != 0 || listen(impl_->listener, 64) != 0 ||
        getsockname(impl_->listener, addr, &size) != 0) {
        // The destructor does not run when a constructor throws, so the socket has to be closed
        // here.
        if (impl_->listener >= 0) close(impl_->listener);
        throw std::runtime_error("RawHttpFake: cannot listen on " + address);
    }
    impl_->port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(addr)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(addr)->sin_port);
    impl_->acceptor = std::thread([impl = impl_.get()] {
        while (!impl->stop) {
            // The wait ends after 50 ms at the latest so that stop is looked at again; a blocking
            // accept would hold up the destructor's join.
            pollfd waiting{impl->listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            int fd = accept4(impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(impl->mutex);
            impl->connections.push_back(fd);
            impl->threads.emplace_back([impl, fd] { impl->serve(fd); });
        }
    });
}

RawHttpFake::~RawHttpFake() {
    impl_->stop = true;
    impl_->changed.notify_all();
    // Once this thread has ended, no connection or thread can be added behind the steps below.
    impl_->acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        // Wakes threads blocked in recv() or send(), which would otherwise never be joined.
        for (int fd : impl_->connections)
            shutdown(fd, SHUT_RDWR);
        // Moved out so that the joins happen without the mutex: a thread in serve() may still need
        // it to log its request.
        threads.swap(impl_->threads);
    }
    for (auto& thread : threads)
        thread.join();
    // Closed only after the joins, so that no thread uses a descriptor number the system has given
    // out again.
    for (int fd : impl_->connections)
        close(fd);
    close(impl_->listener);
}

int RawHttpFake::port() const {
    return impl_->port;
}
std::string RawHttpFake::baseURL() const {
    const bool v6 = impl_->address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + impl_->address + "]" : impl_->address) + ":" + std::to_string(impl_->port);
}
std::string RawHttpFake::url(const std::string& path) const {
    return baseURL() + path;
}
std::vector<RawHttpFake::Request> RawHttpFake::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}
bool RawHttpFake::waitForRequests(const std::function<bool(const Request&)>& match, std::size_t count,
                                  std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // The count covers the whole log, requests from before the call included. match runs under the
    // mutex, so it must not call requests().
    return impl_->changed.wait_for(lock, timeout, [&] {
        return size_t(std::count_if(impl_->log.begin(), impl_->log.end(), match)) >= count;
    });
}
bool RawHttpFake::stopping() const {
    return impl_->stop;
}
