// A private PulseAudio server with one null output, for one test. While it lives, PULSE_SERVER
// names its socket, so the code under test reaches it and never the user's own server.
#pragma once

#include <string>

class PulsePeer {
public:
    PulsePeer();
    ~PulsePeer();
    PulsePeer(const PulsePeer&) = delete;
    PulsePeer& operator=(const PulsePeer&) = delete;

    // False when the server could not start (error() says why).
    bool started() const { return !server_.empty(); }
    const std::string& error() const { return error_; }
    // "unix:" and the socket path.
    const std::string& server() const { return server_; }
    // The null output's volume as the server reports it (pactl), 0 to 1; -1 when unreadable.
    double sinkVolume() const;
    // Sets it from outside the program, as another mixer would.
    bool setSinkVolume(double value) const;

private:
    std::string dir_;
    std::string server_;
    std::string error_;
    std::string previousServer_;
    int pid_ = 0;
};
