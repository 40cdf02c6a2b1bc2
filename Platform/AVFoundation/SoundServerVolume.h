#pragma once
// The volume of the sound server's default output, through libpulse (PulseAudio, and PipeWire
// through its PulseAudio service). One connection, on libpulse's own thread; reads return the
// last value the server reported. Thread-safe.

#include <functional>
#include <memory>
#include <optional>

class SoundServerVolume {
public:
    // Connects to the user's server (PULSE_SERVER or the default socket), never starting one.
    // Nullptr when no server answers. `onChange` runs on libpulse's thread with each new volume
    // of the default output (0 to 1), whatever made the change.
    static std::unique_ptr<SoundServerVolume> connect(std::function<void(float)> onChange);
    ~SoundServerVolume();

    // False once the server has gone (stopped or crashed).
    bool isConnected() const;
    // The volume last reported, 0 to 1 (the average over the output's channels).
    float volume() const;
    // Sets every channel of the default output; the server's change notice follows.
    void setVolume(float value);

    struct Impl;
    explicit SoundServerVolume(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};
