// A scripted FTP control server on 127.0.0.1, for tests of how a client reads replies that
// come split, late, malformed or never. Each accepted connection runs the script from the
// top, one step after the other, then stays silent until the client or the server closes it.
//
//     FakeFTPServer server({FakeFTPServer::send("220 hi\r\n"), FakeFTPServer::expect("USER"),
//                           FakeFTPServer::send("331 "), FakeFTPServer::pause(50),
//                           FakeFTPServer::send("pass\r\n")});
//     ... connect to 127.0.0.1:server.port() ...
//
// Steps are plain values, so a test can add more kinds (a data port to announce) without
// changing the ones here.
#pragma once

#include <memory>
#include <string>
#include <vector>

class FakeFTPServer {
public:
    struct Step {
        enum class Kind { send, expect, pause, close };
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

    explicit FakeFTPServer(std::vector<Step> script);
    ~FakeFTPServer();
    FakeFTPServer(const FakeFTPServer&) = delete;
    FakeFTPServer& operator=(const FakeFTPServer&) = delete;

    int port() const;
    // Every line clients sent so far, without the line break.
    std::vector<std::string> receivedLines() const;
    std::vector<std::string> mismatches() const;
    // Waits (real time) until a connection ran the whole script; false when it did not in time.
    bool waitForScriptEnd(double seconds) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
