/*
 * Takes one FileProviderStreamTask through starting TLS on an open connection, a line exchanged
 * under it, ending TLS and a line exchanged in the clear. The peer is an OpenSSL server on
 * loopback with a certificate made on the spot, which serves a single client from its own thread.
 * Its steps run in a fixed order and block on the client, so the test must write, read and stop
 * TLS in that same order.
 */
#include "ArdoFileProvider/Stream/FileProviderStreamTask.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Security/SSLContext.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// A loopback peer that starts TLS on its first connection, answers one line under it, takes
// the client's close notification, answers with its own and then answers one line in the clear.
class TLSThenPlainServer {
public:
    TLSThenPlainServer() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // The version field counts from zero, so 2 stands for X.509 version 3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same and the certificate is signed with its own key, so no
        // chain leads to a known authority; the client has to switch evaluation off to accept it.
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        // Signing comes last because the signature covers the fields set above.
        X509_sign(cert, key, EVP_sha256());
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        // The context holds its own references to certificate and key, so the local ones can go.
        X509_free(cert);
        EVP_PKEY_free(key);

        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, as serve() uses ctx_ and listener_ at once.
        thread_ = std::thread([this] { serve(); });
    }
    // The shutdowns make a blocked accept or receive return, so that the join can end. Descriptors
    // and context are released only after it, since the thread uses them until then.
    ~TLSThenPlainServer() {
        shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0) shutdown(client_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        if (client_ >= 0) close(client_);
        SSL_CTX_free(ctx_);
    }
    int port() const { return port_; }
    std::string plainLine() const { return plainLine_; }

private:
    void serve() {
        client_ = accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, client_);
        char buffer[256];
        // 1 is the only result that means a finished handshake; after any other the connection is
        // left unanswered.
        if (SSL_accept(ssl) == 1) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n > 0 && std::string(buffer, n) == "SECRET\r\n") SSL_write(ssl, "OK\r\n", 4);
            // The client's close notification, then ours.
            if (SSL_read(ssl, buffer, sizeof buffer) <= 0 && SSL_get_error(ssl, 0) == SSL_ERROR_ZERO_RETURN)
                SSL_shutdown(ssl);
            // Reads the socket directly, past OpenSSL. That works because OpenSSL by default takes
            // no more than the record it needs, so plain bytes sent after the close notification
            // are still in the socket.
            ssize_t got = recv(client_, buffer, sizeof buffer, 0);
            if (got > 0) {
                plainLine_.assign(buffer, got);
                send(client_, "PLAIN OK\r\n", 10, MSG_NOSIGNAL);
            }
        }
        // Frees the TLS state only: SSL_set_fd does not hand over the descriptor, so client_ stays
        // open until the destructor closes it.
        SSL_free(ssl);
    }

    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
    std::string plainLine_;
    std::thread thread_;
};

// Returns whatever the first completed read brings, which is at least one byte and not necessarily
// a full line. Failures come back as text, so a failed comparison shows the reason.
std::string readLine(FileProviderStreamTask& task) {
    std::promise<std::string> promise;
    task.readData(1, 100, 20, [&](std::optional<Data> data, bool, std::optional<NSError> error) {
        promise.set_value(data ? data->toString() : "error " + (error ? error->localizedDescription() : ""));
    });
    auto future = promise.get_future();
    // The 30 s here outlast the read's own 20 s, so its completion is due before this function
    // gives up. That matters because the closure refers to the local promise.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no completion";
    return future.get();
}

TEST(StreamTaskTLS, StartsTLSOnTheOpenConnectionAndEndsItToGoOnInTheClear) {
    TLSThenPlainServer server;
    auto session = URLSession::make();
    auto task = session->fpstreamTask("127.0.0.1", server.port());
    task->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    task->resume();
    // The connection is already open here. The checks that follow don't poll, so they count on the
    // handshake being over when this call returns.
    task->startSecureConnection();
    auto context = std::dynamic_pointer_cast<SSLContext>(task->inputStream()->securityLayer());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->sessionState(), SSLSessionState::connected);
    // No identifier was set on this task, so it falls back to host and port.
    EXPECT_EQ(sslPeerID(*task->inputStream()), "127.0.0.1:" + std::to_string(server.port()));

    task->write(Data(std::string("SECRET\r\n")), 10, [](std::optional<NSError>) {});
    EXPECT_EQ(readLine(*task), "OK\r\n");
    task->stopSecureConnection();
    // The server accepts only once, so an answer to this line also shows that the TCP connection
    // outlived the TLS session.
    task->write(Data(std::string("PLAIN\r\n")), 10, [](std::optional<NSError>) {});
    EXPECT_EQ(readLine(*task), "PLAIN OK\r\n");
    EXPECT_EQ(task->inputStream()->securityLevel(), StreamSocketSecurityLevel::none);
    // The local pointer keeps the context alive after the stream has dropped its security layer,
    // so its final state can still be read.
    EXPECT_EQ(context->sessionState(), SSLSessionState::closed);
    EXPECT_FALSE(task->isSecure());
}

} // namespace
