// A scripted FTP control server on 127.0.0.1, for tests of how a client reads replies that
// come split, late, malformed or never. Each accepted connection runs the script from the
// top (or, given several, its own: the n-th connection the n-th), one step after the other,
// then stays silent until the client or the server closes it.
//
//     FakeFTPServer server({FakeFTPServer::send("220 hi\r\n"), FakeFTPServer::expect("USER"),
//                           FakeFTPServer::send("331 "), FakeFTPServer::pause(50),
//                           FakeFTPServer::send("pass\r\n")});
//     ... connect to 127.0.0.1:server.port() ...
//
// Steps are plain values, so a test can add more kinds without changing the ones here.
//
// The server also listens on a data port of its own. In sent text, "{PASV}" becomes that
// port as the six numbers of a PASV reply (127,0,0,1,p1,p2), "{PORTPAIR}" its last two numbers
// (p1,p2) and "{PORT}" its decimal number;
// sendData accepts one data connection there, sends its bytes and closes it.
//
// startTLS turns the control connection into a TLS server side (a certificate made for
// 127.0.0.1 when the server starts, which no CA signed: clients must not check it); the
// steps after it run over TLS. Data connections stay in the clear.
#pragma once

#include <memory>
#include <string>
#include <vector>

class FakeFTPServer {
public:
    struct Step {
        enum class Kind { send, expect, pause, close, sendData, startTLS, receiveData, holdData };
        Kind kind = Kind::send;
        std::string text; // bytes to send, or the start of the expected line
        int milliseconds = 0;
    };
    static Step send(std::string bytes) { return {Step::Kind::send, std::move(bytes), 0}; }
    // Reads one line from the client (CR LF or LF ended); a line that does not begin with
    // `lineStart` is recorded in mismatches().
    static Step expect(std::string lineStart) { return {Step::Kind::expect, std::move(lineStart), 0}; }
    static Step pause(int milliseconds) { return {Step::Kind::pause, {}, milliseconds}; }
    static Step close() { return {Step::Kind::close, {}, 0}; }
    // Waits up to 10 s for a client on the data port, sends `bytes` there and closes it.
    static Step sendData(std::string bytes) { return {Step::Kind::sendData, std::move(bytes), 0}; }
    // Waits up to 10 s for a client on the data port and reads what it sends until it closes
    // its side; the bytes are kept in receivedData().
    static Step receiveData() { return {Step::Kind::receiveData, {}, 0}; }
    // Waits up to 10 s for a client on the data port, sends `bytes` there and keeps the
    // connection open, silent, until the client closes it or the server stops; the script
    // goes on at once.
    static Step holdData(std::string bytes) { return {Step::Kind::holdData, std::move(bytes), 0}; }
    // Accepts the client's TLS handshake on the control connection.
    static Step startTLS() { return {Step::Kind::startTLS, {}, 0}; }

    explicit FakeFTPServer(std::vector<Step> script);
    // The n-th connection runs the n-th script; later ones run the last.
    struct PerConnection {};
    FakeFTPServer(PerConnection, std::vector<std::vector<Step>> scripts);
    ~FakeFTPServer();
    FakeFTPServer(const FakeFTPServer&) = delete;
    FakeFTPServer& operator=(const FakeFTPServer&) = delete;

    int port() const;
    int dataPort() const;
    // Every line clients sent so far, without the line break.
    std::vector<std::string> receivedLines() const;
    std::vector<std::string> mismatches() const;
    // What each receiveData step read, in order.
    std::vector<std::string> receivedData() const;
    // Waits (real time) until a connection ran the whole script; false when it did not in time.
    bool waitForScriptEnd(double seconds) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
