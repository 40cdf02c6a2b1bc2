#pragma once
// The desktop's media controls: publishes a command centre and a now-playing store on the
// session bus as an MPRIS 2 player ("org.mpris.MediaPlayer2.<name>" at /org/mpris/MediaPlayer2),
// which media keys, panels and desktop widgets talk to.
// - Calls from the bus (Play, Pause, PlayPause, Stop, Next, Previous, Seek, SetPosition, and
//   setting Rate) are delivered on the main queue through the commands' send(), as the
//   system's controls are; the caller's reply waits for the handlers' status.
// - Metadata, PlaybackStatus, Position, Rate and the Can* properties are read from the two
//   centres; writes to the now-playing store raise PropertiesChanged (and Seeked when the
//   position jumps). PlaybackStatus is the store's playback state where the player tells it;
//   else its rate; a player that publishes neither counts as playing while its elapsed time
//   keeps moving. Without now-playing information the status is "Stopped".
// The bus is served by a thread of the bridge's own. Without a session bus start() logs once
// and the bridge stays idle. start() and stop() on one thread (the main thread in the app).

#include <functional>
#include <memory>
#include <string>

class MPNowPlayingInfoCenter;
class MPRemoteCommandCenter;

class MPRISBridge {
public:
    struct Identity {
        std::string name = "lumora";       // the bus name's last element
        std::string identity = "Lumora";   // what the desktop shows
        std::string desktopEntry = "lumora"; // the desktop file, without ".desktop"
        // Brings the app's window to the front, on the main queue; without it the desktop is
        // told the player cannot be raised.
        std::function<void()> raise;
    };

    // The bridge of the process's shared centres.
    static MPRISBridge& shared();
    MPRISBridge(MPRemoteCommandCenter& commands, MPNowPlayingInfoCenter& nowPlaying);
    ~MPRISBridge();
    MPRISBridge(const MPRISBridge&) = delete;
    MPRISBridge& operator=(const MPRISBridge&) = delete;

    // Connects to the session bus and publishes the player. When another process holds the
    // name, the instance form "<name>.instance<pid>" is used. False without a session bus.
    bool start(const Identity& identity);
    bool start() { return start(Identity{}); }
    // Leaves the bus; calls waiting for the main queue are answered with an error.
    void stop();
    // The bus name owned while published, else empty.
    std::string busName() const;

    // Seconds without progress after which a player that publishes no rate counts as paused.
    static constexpr double progressWindow = 2.0;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
