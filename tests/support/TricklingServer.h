// A loopback server that never finishes an answer: for each connection it reads the request's
// head, sends `opening` at once, then `piece` every `interval` until the client goes or the
// server stops. A server that keeps every idle timer from firing without ever getting
// anywhere: an HTTP head sent a field at a time, a PROPFIND body a response at a time, an FTP
// listing a line at a time (as the data connection of a FakeFTPServer script: `readsRequest`
// false, since nothing is asked there).
//
//     TricklingServer server("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 100ms);
//     ... "http://127.0.0.1:" + std::to_string(server.port()) + "/" ...
//     EXPECT_GT(server.piecesSent(), 10u);
//
// The destructor stops the server promptly.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

class TricklingServer {
public:
    TricklingServer(std::string opening, std::string piece, std::chrono::milliseconds interval,
                    bool readsRequest = true);
    // Sends `piece` `count` times only, then closes: an answer whose reads come apart as chosen.
    TricklingServer(std::string opening, std::string piece, std::chrono::milliseconds interval,
                    std::size_t count);
    ~TricklingServer();
    TricklingServer(const TricklingServer&) = delete;
    TricklingServer& operator=(const TricklingServer&) = delete;

    int port() const;
    // Pieces sent so far, over every connection.
    std::size_t piecesSent() const;
    // Connections accepted so far.
    std::size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
