#pragma once
// The client side of a TLS session over a connected socket, through OpenSSL: the security
// layer a socket stream pair carries once its security level is raised.
//
// The server's certificate is checked against the system's certificate authorities (and
// $SSL_CERT_FILE / $SSL_CERT_DIR, as OpenSSL reads them) and against the peer name, unless
// the settings turn validation off, which only a source's own setting may ask for.
//
// Sessions are kept per peer identifier for the whole process (the most recent 1024
// identifiers): a context whose identifier names an earlier session resumes it. This is how a
// second connection proves it belongs to the first (FTPS servers that demand it on data
// connections). TLS 1.3 tickets are taken one per connection, as servers may accept each
// only once. All members are thread-safe.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/SocketStreamLayer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

using OSStatus = int32_t;

inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";
// The platform's secure-transport results, as stream errors carry them.
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus errSSLProtocol = -9800;
inline constexpr OSStatus errSSLWouldBlock = -9803;
inline constexpr OSStatus errSSLClosedGraceful = -9805;
inline constexpr OSStatus errSSLClosedAbort = -9806;
inline constexpr OSStatus errSSLXCertChainInvalid = -9807;
inline constexpr OSStatus errSSLBadCert = -9808;
inline constexpr OSStatus errSecParam = -50;

enum class SSLSessionState { idle = 0, handshake = 1, connected = 2, closed = 3, aborted = 4 };

class SSLContext : public SocketStreamLayer {
public:
    struct Settings {
        // Off: neither the chain nor the name is checked.
        bool validatesCertificateChain = true;
        // The name (or IP address) the certificate must be for; empty with validation on
        // fails the handshake rather than accept any name.
        std::string peerName;
        // TLS 1.2 exactly, not 1.3: for connections that must resume one session many times
        // (FTPS data connections), where a server may take each 1.3 ticket only once.
        bool onlyTLS12 = false;
    };

    // None when OpenSSL cannot make a context.
    static std::shared_ptr<SSLContext> makeClient(Settings settings);
    ~SSLContext() override;

    // Settings and the peer identifier count only before the handshake starts.
    void setSettings(Settings settings);
    Settings settings() const;
    // errSecParam once the handshake has started.
    OSStatus setPeerID(const std::string& peerID);
    std::string peerID() const;

    SSLSessionState sessionState() const;
    // Sends the close notification; errSSLWouldBlock until the peer's has arrived as well.
    OSStatus close();
    // Whether the handshake resumed a session kept under the peer identifier.
    bool sessionWasReused() const;
    // Drops every kept session (tests).
    static void forgetSessions();
    // Drops the session kept under one identifier (its connection is gone).
    static void forgetSession(const std::string& peerID);

    void attach(int fd) override;
    Step handshake() override;
    Step read(uint8_t* buffer, size_t maxLength, size_t& count) override;
    Step write(const uint8_t* buffer, size_t length, size_t& count) override;
    Step shutdown() override;
    std::optional<NSError> error() const override;

    struct Impl;

private:
    explicit SSLContext(std::unique_ptr<Impl> impl);
    Step failLocked(int sslResult, const char* during);
    Step shutdownLocked();

    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
};
