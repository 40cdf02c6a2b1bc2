/*
 * Plays an FTP server on the loopback address by running a script of steps against each control
 * connection. One thread accepts clients and gives each its own session thread, which sends
 * replies, checks commands, switches to TLS or moves bytes over a data port shared by all
 * sessions. Received lines, data and mismatches are collected under one mutex for the test to
 * read. A byte written to the stop pipe wakes the waiting threads; the destructor then joins them
 * before the descriptors are closed.
 */
#include "tests/support/FakeFTPServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct SSLCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SSLFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// A server context with a fresh P-256 key and a self-signed certificate for 127.0.0.1.
std::unique_ptr<SSL_CTX, SSLCtxFree> makeServerContext() {
    std::unique_ptr<SSL_CTX, SSLCtxFree> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) return nullptr;
    // Key and certificate are created together and checked once, so both are freed on a single
    // path; the free functions accept null. The context holds its own references, which is why
    // freeing them after a success is right.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool made = key && cert;
    if (made) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Starts a minute in the past, so a small clock difference does not make the certificate
        // not yet valid. It ends a day ahead.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject makes it self-signed. The names, dates and key must be set
        // before signing, because the signature covers them.
        X509_set_issuer_name(cert, name);
        made = X509_sign(cert, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(ctx.get(), cert) == 1 &&
               SSL_CTX_use_PrivateKey(ctx.get(), key) == 1;
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!made) return nullptr;
    return ctx;
}

} // namespace

struct FakeFTPServer::Impl {
    std::unique_ptr<SSL_CTX, SSLCtxFree> tls = makeServerContext();
    // Not changed once the accept thread runs: sessions keep pointers to their script without
    // holding the mutex.
    std::vector<std::vector<Step>> scripts;
    int accepted = 0; // guarded by mutex
    std::vector<std::string> dataReceived;
    int listener = -1;
    int port = 0;
    int dataListener = -1;
    int dataPort = 0;
    // The stop byte is never read back, so the pipe stays readable and a single write wakes all
    // the threads polling it, now or later.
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
        // A timeout of -1 waits without limit; a timeout or a failed poll also gives false. Stop
        // wins when both descriptors are ready. Any event on fd counts, so a hang-up returns true
        // and the following read finds it.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        return n > 0 && !(fds[1].revents & POLLIN) && fds[0].revents;
    }

    std::string expand(std::string text) const {
        auto replace = [&](const std::string& key, const std::string& value) {
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        };
        // The port is written as its high and low byte: 50000 becomes "127,0,0,1,195,80", as 195 *
        // 256 + 80 = 50000.
        replace("{PASV}",
                "127,0,0,1," + std::to_string(dataPort / 256) + "," + std::to_string(dataPort % 256));
        replace("{PORT}", std::to_string(dataPort));
        replace("{PORTPAIR}", std::to_string(dataPort / 256) + "," + std::to_string(dataPort % 256));
        return text;
    }

    // The control connection, in the clear or under TLS.
    struct Control {
        // Not owned: freeing the SSL object leaves the socket open, and run() closes it after the
        // sessions have ended.
        int fd;
        std::unique_ptr<SSL, SSLFree> ssl;

        bool send(const std::string& text) {
            // An empty text is skipped because SSL_write has no defined result for zero bytes.
            if (ssl)
                return text.empty() || SSL_write(ssl.get(), text.data(), static_cast<int>(text.size())) > 0;
            // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE
            // that would end the test program.
            return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) >= 0;
        }
        ssize_t receive(char* buffer, size_t size) {
            if (ssl) return SSL_read(ssl.get(), buffer, static_cast<int>(size));
            return ::recv(fd, buffer, size, 0);
        }
        // Bytes already decrypted inside the SSL object do not make the socket readable, so this
        // must be asked before polling, or a command that has already arrived could wait forever.
        bool hasBuffered() const { return ssl && SSL_pending(ssl.get()) > 0; }
    };

    void serve(int client, const std::vector<Step>& script) {
        Control control{client, nullptr};
        serve(control, script);
    }

    // Accepts one client on the data port within 10 s; -1 when none came or the server stops.
    int acceptData() {
        // The data port listens from construction on, so a client may connect before its script
        // reaches the data step; the connection waits in the backlog.
        if (!waitReadable(dataListener, 10000)) return -1;
        return ::accept(dataListener, nullptr, nullptr);
    }

    // Runs the steps in order. A close step, a failure or a stop returns early, and such a script
    // is not counted as done.
    void serve(Control& client, const std::vector<Step>& script) {
        std::string buffer;
        for (const auto& step : script) {
            switch (step.kind) {
            case Step::Kind::send: {
                if (!client.send(expand(step.text))) return;
                break;
            }
            case Step::Kind::startTLS: {
                if (!tls) return;
                client.ssl.reset(SSL_new(tls.get()));
                SSL_set_fd(client.ssl.get(), client.fd);
                // The socket blocks: a client that never answers must not hold the server's stop.
                timeval bound{10, 0};
                ::setsockopt(client.fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
                // The receive timeout set above stays on the socket, so it also bounds later reads
                // that wait for the rest of a TLS record.
                if (SSL_accept(client.ssl.get()) != 1) {
                    ERR_clear_error();
                    return;
                }
                break;
            }
            case Step::Kind::receiveData: {
                int data = acceptData();
                if (data < 0) return;
                std::string bytes;
                char chunk[65536];
                for (;;) {
                    // The client's closing of the connection marks the end of the upload. A stop
                    // ends the loop too, and the bytes received so far are still recorded as one
                    // entry.
                    if (!waitReadable(data)) break;
                    ssize_t n = ::recv(data, chunk, sizeof chunk, 0);
                    if (n <= 0) break;
                    bytes.append(chunk, static_cast<size_t>(n));
                }
                ::close(data);
                std::lock_guard lock(mutex);
                dataReceived.push_back(std::move(bytes));
                break;
            }
            case Step::Kind::holdData: {
                int data = acceptData();
                if (data < 0) return;
                // The bytes go out but the connection stays open, so the client sees a transfer
                // that does not finish.
                if (::send(data, step.text.data(), step.text.size(), MSG_NOSIGNAL) < 0) {
                    ::close(data);
                    return;
                }
                // Closed with the control connections when the server stops.
                std::lock_guard lock(mutex);
                clients.push_back(data);
                break;
            }
            case Step::Kind::sendData: {
                int data = acceptData();
                if (data < 0) return;
                size_t sent = 0;
                // send may take only part of the bytes, so the loop goes on from the offset
                // reached. A failed send ends the transfer, not the script.
                while (sent < step.text.size()) {
                    ssize_t n = ::send(data, step.text.data() + sent, step.text.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
                ::close(data);
                break;
            }
            case Step::Kind::pause: {
                pollfd stop{stopPipe[0], POLLIN, 0};
                // Polling the stop pipe serves as a sleep that can be interrupted: 0 means the
                // time has passed, more than 0 means stop.
                if (::poll(&stop, 1, step.milliseconds) > 0) return;
                break;
            }
            // Shuts down without closing, since run() closes the descriptor later. Closing it here
            // too could hit an unrelated descriptor that had been given the same number.
            case Step::Kind::close:
                ::shutdown(client.fd, SHUT_RDWR);
                return;
            case Step::Kind::expect: {
                size_t lf;
                // One read may bring several commands or half of one, so reading goes on only
                // until a line feed is in the buffer; what follows it stays for the next expect
                // step.
                while ((lf = buffer.find('\n')) == std::string::npos) {
                    if (!client.hasBuffered() && !waitReadable(client.fd)) return;
                    char chunk[1024];
                    ssize_t n = client.receive(chunk, sizeof chunk);
                    if (n <= 0) return;
                    buffer.append(chunk, static_cast<size_t>(n));
                }
                std::string line = buffer.substr(0, lf);
                buffer.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::lock_guard lock(mutex);
                lines.push_back(line);
                // Only the start has to match: "USER" accepts "USER anonymous". A mismatch is
                // noted and the script goes on, so the test must ask for the mismatches.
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
            if (!client.hasBuffered() && !waitReadable(client.fd)) return;
            char chunk[1024];
            ssize_t n = client.receive(chunk, sizeof chunk);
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
                // Registered before its session starts, so the descriptor is closed at the end
                // however the session finishes.
                clients.push_back(client);
            }
            const std::vector<Step>* script;
            {
                std::lock_guard lock(mutex);
                // Connections beyond the last script repeat it: with two scripts, the first client
                // gets script 0 and all later ones script 1.
                script = &scripts[std::min<size_t>(static_cast<size_t>(accepted++), scripts.size() - 1)];
            }
            sessions.emplace_back([this, client, script] { serve(client, *script); });
        }
        // Sessions still use the descriptors until they return, so joining has to come before
        // closing.
        for (auto& session : sessions)
            session.join();
        std::lock_guard lock(mutex);
        for (int client : clients)
            ::close(client);
    }
};

FakeFTPServer::FakeFTPServer(std::vector<Step> script)
    : FakeFTPServer(PerConnection{}, std::vector<std::vector<Step>>{std::move(script)}) {}

FakeFTPServer::FakeFTPServer(PerConnection, std::vector<std::vector<Step>> scripts)
    : impl_(std::make_unique<Impl>()) {
    impl_->scripts = std::move(scripts);
    // Keeps at least one script, even an empty one, so that size() - 1 in run() cannot wrap
    // around.
    if (impl_->scripts.empty()) impl_->scripts.emplace_back();
    if (::pipe(impl_->stopPipe) != 0) return;
    impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port is left at 0, so the system picks a free one and getsockname reports which;
    // parallel tests do not collide.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(impl_->listener, 8) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    impl_->port = ntohs(addr.sin_port);
    impl_->dataListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in data{};
    data.sin_family = AF_INET;
    data.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof data;
    if (::bind(impl_->dataListener, reinterpret_cast<sockaddr*>(&data), sizeof data) != 0 ||
        ::listen(impl_->dataListener, 8) != 0 ||
        ::getsockname(impl_->dataListener, reinterpret_cast<sockaddr*>(&data), &len) != 0)
        return;
    impl_->dataPort = ntohs(data.sin_port);
    // Started last, so the threads see finished ports and scripts and can read them without the
    // lock. An early return above leaves no thread, which the destructor allows for.
    impl_->thread = std::thread([this] { impl_->run(); });
}

FakeFTPServer::~FakeFTPServer() {
    if (impl_->stopPipe[1] >= 0) {
        char one = 1;
        [[maybe_unused]] auto n = ::write(impl_->stopPipe[1], &one, 1);
    }
    // The listeners and the pipe may be closed only after this join, because the threads poll them
    // until they end. Descriptors that were never opened are still -1 and are skipped.
    if (impl_->thread.joinable()) impl_->thread.join();
    for (int fd : {impl_->listener, impl_->dataListener, impl_->stopPipe[0], impl_->stopPipe[1]})
        if (fd >= 0) ::close(fd);
}

int FakeFTPServer::port() const {
    return impl_->port;
}

int FakeFTPServer::dataPort() const {
    return impl_->dataPort;
}

std::vector<std::string> FakeFTPServer::receivedLines() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lines;
}

std::vector<std::string> FakeFTPServer::receivedData() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->dataReceived;
}

std::vector<std::string> FakeFTPServer::mismatches() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mismatches;
}

bool FakeFTPServer::waitForScriptEnd(double seconds) const {
    std::unique_lock lock(impl_->mutex);
    // The condition is tested before waiting, so a script that has already ended returns true at
    // once. One finished script is enough, whichever connection ran it; false means the time ran
    // out.
    return impl_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [&] { return impl_->scriptsDone > 0; });
}
