// A loopback HTTPS server whose certificate, made for 127.0.0.1 when the server starts, no
// system CA signed: for tests of how a client treats a peer it cannot trust.
//
//     SelfSignedServer server({{"GET", "/secure", 200, "secret"}});
//     ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
//     ... server.url("/secure") ...
//
// The certificate comes from the openssl command; ready() is false when that or the bind
// failed. Unknown paths answer 404. The destructor stops the server and removes the key.
#pragma once

#include <memory>
#include <string>
#include <vector>

class SelfSignedServer {
public:
    struct Route {
        std::string method; // "GET", "DELETE", ...
        std::string path;
        int status = 200;
        std::string body; // sent as text/plain when not empty
    };

    // `expired`: the certificate's days of validity ended in 2020.
    explicit SelfSignedServer(std::vector<Route> routes, bool expired = false);
    ~SelfSignedServer();
    SelfSignedServer(const SelfSignedServer&) = delete;
    SelfSignedServer& operator=(const SelfSignedServer&) = delete;

    bool ready() const;
    int port() const;
    std::string baseURL() const;                    // "https://127.0.0.1:<port>"
    std::string url(const std::string& path) const; // baseURL() + path
    // Its certificate in PEM, its own root: an authority that nothing else in the process
    // trusts until a test adds it.
    std::string certificateFile() const;
    // TLS handshakes completed so far: full ones, and those that resumed an earlier session.
    struct Handshakes {
        int full = 0;
        int resumed = 0;
    };
    Handshakes handshakes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
