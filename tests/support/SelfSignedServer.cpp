#include "tests/support/SelfSignedServer.h"

#include "tests/support/Subprocess.h"

#include <httplib.h>

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

struct SelfSignedServer::Impl {
    fs::path dir;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    // Atomic because the callback counts on the server's threads while a test reads through
    // handshakes().
    std::atomic<int> full{0}, resumed{0};

    static int dataIndex() {
        // The static asks OpenSSL for an index just once per process; all servers share it, each
        // storing its own pointer in its own context.
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }
    static int connectionIndex() {
        static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }
    static void onInfo(const SSL* ssl, int where, int) {
        if (!(where & SSL_CB_HANDSHAKE_DONE)) return;
        // The callback has no argument for user data, so the Impl comes from the context the
        // connection belongs to.
        auto* self = static_cast<Impl*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), dataIndex()));
        if (!self) return;
        // TLS 1.3 reports the end of the handshake again for each ticket sent after it.
        if (SSL_get_ex_data(ssl, connectionIndex())) return;
        // Marks the connection as counted; the value only has to be non-null. The cast is needed
        // because the callback gets a const SSL.
        SSL_set_ex_data(const_cast<SSL*>(ssl), connectionIndex(), self);
        (SSL_session_reused(ssl) ? self->resumed : self->full).fetch_add(1);
    }
};

namespace {

// `openssl req -x509` only dates a certificate from now on; `openssl ca` takes any dates.
bool makeExpiredCertificate(const fs::path& dir, const std::string& key, const std::string& cert) {
    const auto at = [&](const char* name) { return (dir / name).string(); };
    {
        std::ofstream config(at("ca.cnf"));
        // "copy_extensions = copy" carries the subjectAltName from the request into the
        // certificate; without it the address would appear in the common name alone.
        config << "[ca]\ndefault_ca = here\n[here]\ndatabase = " << at("index.txt")
               << "\nnew_certs_dir = " << dir.string() << "\nserial = " << at("serial")
               << "\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\nunique_subject = no\n"
                  "[any]\ncommonName = supplied\n";
        // "openssl ca" expects its database and serial files to exist: an empty list and a first
        // number. All three files are closed by the end of this block, before openssl reads them.
        std::ofstream(at("index.txt"));
        std::ofstream(at("serial")) << "01\n";
    }
    // The first command writes the key and the request, the second signs that request with the
    // same key for a single day in the past. If the first fails, the second is not run.
    return Subprocess::run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                            at("request.pem")})
                   .exitCode == 0 &&
           Subprocess::run({"openssl", "ca", "-batch", "-config", at("ca.cnf"), "-selfsign", "-keyfile", key,
                            "-in", at("request.pem"), "-startdate", "20200101000000Z", "-enddate",
                            "20200102000000Z", "-out", cert})
                   .exitCode == 0;
}

} // namespace

SelfSignedServer::SelfSignedServer(std::vector<Route> routes, bool expired)
    : impl_(std::make_unique<Impl>()) {
    // A folder of its own per server: several may run in one test program.
    std::string pattern = (fs::temp_directory_path() / "lumora-tls-XXXXXX").string();
    // mkdtemp() writes the final name over the X characters in pattern itself. On failure dir
    // stays empty, so the destructor removes nothing.
    if (!mkdtemp(pattern.data())) return;
    impl_->dir = pattern;
    const auto key = (impl_->dir / "key.pem").string();
    const auto cert = (impl_->dir / "cert.pem").string();
    bool made = expired ? makeExpiredCertificate(impl_->dir, key, cert)
                        : Subprocess::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                           "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                           "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert})
                                  .exitCode == 0;
    if (!made) return;

    impl_->server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!impl_->server->is_valid()) return;
    // Both are set before the server listens, so the first handshake is counted too. The stored
    // pointer stays valid because the Impl lives on the heap until after the server has stopped.
    SSL_CTX_set_ex_data(impl_->server->ssl_context(), Impl::dataIndex(), impl_.get());
    SSL_CTX_set_info_callback(impl_->server->ssl_context(), &Impl::onInfo);
    for (auto& route : routes) {
        // Captures a copy of the route, as the routes parameter is gone once the constructor
        // returns.
        auto answer = [route](const httplib::Request&, httplib::Response& response) {
            response.status = route.status;
            if (!route.body.empty()) response.set_content(route.body, "text/plain");
        };
        if (route.method == "GET")
            impl_->server->Get(route.path, answer);
        else if (route.method == "POST")
            impl_->server->Post(route.path, answer);
        else if (route.method == "PUT")
            impl_->server->Put(route.path, answer);
        else if (route.method == "DELETE")
            impl_->server->Delete(route.path, answer);
        else if (route.method == "OPTIONS")
            impl_->server->Options(route.path, answer);
        else if (route.method == "PATCH")
            impl_->server->Patch(route.path, answer);
        else
            return; // not ready: a test asked for a method this server cannot route
    }
    // Binding here and not in the thread makes the port known at once, and a failure can still end
    // the setup.
    int port = impl_->server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
    using namespace std::chrono_literals;
    // Waits for the thread to start serving, at most 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(10ms);
    impl_->port = port;
}

SelfSignedServer::~SelfSignedServer() {
    // Has to come before the join, since the thread stays in listen_after_bind() until the server
    // stops.
    if (impl_->server) impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    if (!impl_->dir.empty()) {
        // With an error code remove_all() reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(impl_->dir, ec);
    }
}

bool SelfSignedServer::ready() const {
    return impl_->port > 0;
}

int SelfSignedServer::port() const {
    return impl_->port;
}

std::string SelfSignedServer::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(impl_->port);
}

std::string SelfSignedServer::url(const std::string& path) const {
    return baseURL() + path;
}

std::string SelfSignedServer::certificateFile() const {
    // Not empty as soon as the folder exists, even if making the certificate failed; ready() tells
    // whether the file can be used.
    return impl_->dir.empty() ? std::string() : (impl_->dir / "cert.pem").string();
}

SelfSignedServer::Handshakes SelfSignedServer::handshakes() const {
    // The two counters are read one after the other, so a handshake that ends in between may show
    // in the second only.
    return {impl_->full.load(), impl_->resumed.load()};
}
