#include "Platform/Security/SSLContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <csignal>

#include <deque>
#include <list>
#include <map>

namespace {

// Connections may still close on worker threads while the process exits: OpenSSL's own exit
// handler must not free its tables under them (the system takes the memory back anyway). Our
// programs ask this before any library starts (ProgramStart/OpenSSLFirst.cpp); this is for
// the others, where it holds only if no library initialised OpenSSL before.
[[maybe_unused]] const bool openSSLOutlivesExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// OpenSSL writes to its sockets without MSG_NOSIGNAL: a peer that hung up (a close_notify sent
// to a closed connection) must fail that write with EPIPE, not end the process.
[[maybe_unused]] const bool brokenPipesIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

struct SessionFree {
    void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};

// Sessions by peer identifier, for the whole process. Identifiers may be made per connection
// (an FTP control connection and its data connections), so the store keeps only the most
// recently used ones: the oldest go first.
//
// A TLS 1.3 session (a ticket) may be good for one resumption only, and a server sends a few
// with each connection: they are kept in turn, and a connection takes one of them, leaving
// the newest for the next (a TLS 1.2 session is resumed as often as the server allows).
struct SessionStore {
    static constexpr size_t limit = 1024;
    static constexpr size_t ticketsPerPeer = 8;

    struct Entry {
        std::deque<std::unique_ptr<SSL_SESSION, SessionFree>> sessions;
        std::list<std::string>::iterator age;
    };

    std::mutex mutex;
    std::map<std::string, Entry> entries;
    std::list<std::string> oldestFirst;

    static SessionStore& shared() {
        static auto* store = new SessionStore();
        return *store;
    }

    // With the mutex held, here and below.
    Entry& touch(const std::string& peerID) {
        auto found = entries.find(peerID);
        if (found != entries.end()) {
            oldestFirst.splice(oldestFirst.end(), oldestFirst, found->second.age);
            return found->second;
        }
        oldestFirst.push_back(peerID);
        auto& entry = entries[peerID];
        entry.age = std::prev(oldestFirst.end());
        while (entries.size() > limit) {
            entries.erase(oldestFirst.front());
            oldestFirst.pop_front();
        }
        return entry;
    }
    void put(const std::string& peerID, SSL_SESSION* session) {
        auto& entry = touch(peerID);
        // Sessions of a version before 1.3 are reusable: the newest one is enough.
        if (SSL_SESSION_get_protocol_version(session) < TLS1_3_VERSION) entry.sessions.clear();
        entry.sessions.emplace_back(session);
        while (entry.sessions.size() > ticketsPerPeer)
            entry.sessions.pop_front();
    }
    // Sets the session to resume on `ssl`, if one is kept.
    void resume(const std::string& peerID, SSL* ssl) {
        auto found = entries.find(peerID);
        if (found == entries.end() || found->second.sessions.empty()) return;
        auto& sessions = found->second.sessions;
        SSL_SESSION* oldest = sessions.front().get();
        SSL_set_session(ssl, oldest); // takes its own reference
        // The last one stays: without another it is still worth trying.
        if (SSL_SESSION_get_protocol_version(oldest) >= TLS1_3_VERSION && sessions.size() > 1)
            sessions.pop_front();
    }
    void forget(const std::string& peerID) {
        auto found = entries.find(peerID);
        if (found == entries.end()) return;
        oldestFirst.erase(found->second.age);
        entries.erase(found);
    }
};

int contextIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool isIPAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

std::string openSSLErrors() {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text;
}

} // namespace

struct SSLContext::Impl {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    Settings settings;
    std::string peerID;
    SSLSessionState state = SSLSessionState::idle;
    bool started = false;
    std::optional<NSError> error;

    ~Impl() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }

    // OpenSSL hands over each new session (in TLS 1.3 they come after the handshake).
    static int onNewSession(SSL* ssl, SSL_SESSION* session) {
        auto* impl = static_cast<Impl*>(SSL_get_ex_data(ssl, contextIndex()));
        if (!impl || impl->peerID.empty()) return 0;
        auto& store = SessionStore::shared();
        std::lock_guard lock(store.mutex);
        store.put(impl->peerID, session);
        return 1; // the store owns it now
    }
};

std::shared_ptr<SSLContext> SSLContext::makeClient(Settings settings) {
    auto impl = std::make_unique<Impl>();
    impl->ctx = SSL_CTX_new(TLS_client_method());
    if (!impl->ctx) return nullptr;
    SSL_CTX_set_min_proto_version(impl->ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(impl->ctx);
    SSL_CTX_set_session_cache_mode(impl->ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(impl->ctx, &Impl::onNewSession);
    impl->ssl = SSL_new(impl->ctx);
    if (!impl->ssl) return nullptr;
    SSL_set_ex_data(impl->ssl, contextIndex(), impl.get());
    SSL_set_connect_state(impl->ssl);
    impl->settings = std::move(settings);
    return std::shared_ptr<SSLContext>(new SSLContext(std::move(impl)));
}

SSLContext::SSLContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SSLContext::~SSLContext() = default;

void SSLContext::setSettings(Settings settings) {
    std::lock_guard lock(mutex_);
    if (!impl_->started) impl_->settings = std::move(settings);
}

SSLContext::Settings SSLContext::settings() const {
    std::lock_guard lock(mutex_);
    return impl_->settings;
}

OSStatus SSLContext::setPeerID(const std::string& peerID) {
    std::lock_guard lock(mutex_);
    if (impl_->started) return errSecParam;
    impl_->peerID = peerID;
    return noErr;
}

std::string SSLContext::peerID() const {
    std::lock_guard lock(mutex_);
    return impl_->peerID;
}

SSLSessionState SSLContext::sessionState() const {
    std::lock_guard lock(mutex_);
    return impl_->state;
}

bool SSLContext::sessionWasReused() const {
    std::lock_guard lock(mutex_);
    return impl_->state != SSLSessionState::idle && SSL_session_reused(impl_->ssl) == 1;
}

void SSLContext::forgetSessions() {
    auto& store = SessionStore::shared();
    std::lock_guard lock(store.mutex);
    store.entries.clear();
    store.oldestFirst.clear();
}

void SSLContext::forgetSession(const std::string& peerID) {
    auto& store = SessionStore::shared();
    std::lock_guard lock(store.mutex);
    store.forget(peerID);
}

void SSLContext::attach(int fd) {
    std::lock_guard lock(mutex_);
    SSL_set_fd(impl_->ssl, fd);
}

SSLContext::Step SSLContext::failLocked(int sslResult, const char* during) {
    int reason = SSL_get_error(impl_->ssl, sslResult);
    if (reason == SSL_ERROR_WANT_READ) return Step::wantRead;
    if (reason == SSL_ERROR_WANT_WRITE) return Step::wantWrite;
    if (reason == SSL_ERROR_ZERO_RETURN) {
        impl_->state = SSLSessionState::closed;
        ERR_clear_error();
        return Step::closed;
    }
    OSStatus status = errSSLProtocol;
    std::string text = std::string("TLS ") + during + " failed";
    long verify = SSL_get_verify_result(impl_->ssl);
    if (impl_->state == SSLSessionState::handshake && verify != X509_V_OK) {
        status = errSSLXCertChainInvalid;
        text += ": the server's certificate is not trusted (" +
                std::string(X509_verify_cert_error_string(verify)) + ")";
    } else if (reason == SSL_ERROR_SYSCALL ||
               (reason == SSL_ERROR_SSL &&
                ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
        // The socket ended without the layer's close notification: a cut, not an end.
        status = errSSLClosedAbort;
        text += ": the connection ended without a close notification";
    }
    std::string details = openSSLErrors();
    if (!details.empty()) text += " (" + details + ")";
    impl_->error = NSError(NSOSStatusErrorDomain, status, {{NSLocalizedDescriptionKey, text}});
    impl_->state = SSLSessionState::aborted;
    return Step::failed;
}

SSLContext::Step SSLContext::handshake() {
    std::lock_guard lock(mutex_);
    auto& impl = *impl_;
    if (impl.state == SSLSessionState::connected) return Step::done;
    if (impl.state == SSLSessionState::aborted) return Step::failed;
    if (impl.state == SSLSessionState::closed) return Step::closed;
    if (!impl.started) {
        impl.started = true;
        impl.state = SSLSessionState::handshake;
        const auto& name = impl.settings.peerName;
        if (impl.settings.onlyTLS12) SSL_set_max_proto_version(impl.ssl, TLS1_2_VERSION);
        if (impl.settings.validatesCertificateChain) {
            SSL_set_verify(impl.ssl, SSL_VERIFY_PEER, nullptr);
            X509_VERIFY_PARAM* param = SSL_get0_param(impl.ssl);
            if (isIPAddress(name)) {
                X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
            } else {
                // An empty name matches no certificate, so the check still fails closed.
                X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                X509_VERIFY_PARAM_set1_host(param, name.empty() ? "invalid." : name.c_str(), 0);
            }
        } else {
            SSL_set_verify(impl.ssl, SSL_VERIFY_NONE, nullptr);
        }
        if (!name.empty() && !isIPAddress(name)) SSL_set_tlsext_host_name(impl.ssl, name.c_str());
        if (!impl.peerID.empty()) {
            auto& store = SessionStore::shared();
            std::lock_guard storeLock(store.mutex);
            store.resume(impl.peerID, impl.ssl);
        }
    }
    ERR_clear_error();
    int rc = SSL_do_handshake(impl.ssl);
    if (rc == 1) {
        impl.state = SSLSessionState::connected;
        return Step::done;
    }
    auto step = failLocked(rc, "handshake");
    if (step == Step::closed) {
        // The peer ended the connection before the handshake finished.
        impl.state = SSLSessionState::aborted;
        impl.error =
            NSError(NSOSStatusErrorDomain, errSSLClosedAbort,
                    {{NSLocalizedDescriptionKey, "TLS handshake failed: the peer closed the connection"}});
        return Step::failed;
    }
    return step;
}

SSLContext::Step SSLContext::read(uint8_t* buffer, size_t maxLength, size_t& count) {
    std::lock_guard lock(mutex_);
    count = 0;
    if (impl_->state == SSLSessionState::aborted) return Step::failed;
    ERR_clear_error();
    int rc = SSL_read_ex(impl_->ssl, buffer, maxLength, &count);
    if (rc == 1) return Step::done;
    auto step = failLocked(rc, "read");
    if (step == Step::closed && !(SSL_get_shutdown(impl_->ssl) & SSL_SENT_SHUTDOWN)) {
        // Answer the peer's close notification with ours.
        SSL_shutdown(impl_->ssl);
    }
    return step;
}

SSLContext::Step SSLContext::write(const uint8_t* buffer, size_t length, size_t& count) {
    std::lock_guard lock(mutex_);
    count = 0;
    if (impl_->state == SSLSessionState::aborted) return Step::failed;
    ERR_clear_error();
    int rc = SSL_write_ex(impl_->ssl, buffer, length, &count);
    if (rc == 1) return Step::done;
    return failLocked(rc, "write");
}

SSLContext::Step SSLContext::shutdownLocked() {
    auto& impl = *impl_;
    if (impl.state == SSLSessionState::aborted) return Step::failed;
    if (impl.state == SSLSessionState::idle) return Step::done;
    int flags = SSL_get_shutdown(impl.ssl);
    if ((flags & SSL_SENT_SHUTDOWN) && (flags & SSL_RECEIVED_SHUTDOWN)) {
        impl.state = SSLSessionState::closed;
        return Step::done;
    }
    if (!(flags & SSL_SENT_SHUTDOWN)) {
        ERR_clear_error();
        int rc = SSL_shutdown(impl.ssl);
        if (rc == 1) {
            impl.state = SSLSessionState::closed;
            return Step::done;
        }
        if (rc < 0) {
            int reason = SSL_get_error(impl.ssl, rc);
            if (reason == SSL_ERROR_WANT_WRITE) return Step::wantWrite;
            if (reason != SSL_ERROR_WANT_READ) return failLocked(rc, "close");
        }
    }
    // Ours is out; the peer's arrives through the reads.
    return Step::wantRead;
}

SSLContext::Step SSLContext::shutdown() {
    std::lock_guard lock(mutex_);
    return shutdownLocked();
}

OSStatus SSLContext::close() {
    std::lock_guard lock(mutex_);
    switch (shutdownLocked()) {
    case Step::done:
    case Step::closed:
        return noErr;
    case Step::failed:
        return impl_->error ? static_cast<OSStatus>(impl_->error->code) : errSSLClosedAbort;
    default:
        return errSSLWouldBlock;
    }
}

std::optional<NSError> SSLContext::error() const {
    std::lock_guard lock(mutex_);
    return impl_->error;
}
