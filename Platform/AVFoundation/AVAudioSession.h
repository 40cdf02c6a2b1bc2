#pragma once
// The process's audio session. Linux has no session to negotiate with: the preferences are
// kept, and every call is recorded so that callers' requests can be checked. The audio
// renderer opens its device with the preferred output channel count. Thread-safe.

#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Combine/PassthroughSubject.h"
#include "Platform/Foundation/NSError.h"

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

// One output (or input) of a route: its port type (the platform's texts) and its name.
struct AVAudioSessionPortDescription {
    std::string portType;
    std::string portName;
};
struct AVAudioSessionRouteDescription {
    std::vector<AVAudioSessionPortDescription> outputs;
};
inline constexpr const char* AVAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* AVAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* AVAudioSessionPortBluetoothA2DP = "BluetoothA2DPOutput";
inline constexpr const char* AVAudioSessionPortBluetoothLE = "BluetoothLEOutput";
inline constexpr const char* AVAudioSessionPortBluetoothHFP = "BluetoothHFP";
inline constexpr const char* AVAudioSessionPortAirPlay = "AirPlay";
inline constexpr const char* AVAudioSessionPortHDMI = "HDMIOutput";

class SoundServerVolume;

class AVAudioSession {
public:
    AVAudioSession();
    ~AVAudioSession();

    static std::shared_ptr<AVAudioSession> sharedInstance();

    // Categories and modes keep the platform's texts.
    static constexpr const char* CategoryPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* CategoryAmbient = "AVAudioSessionCategoryAmbient";
    static constexpr const char* ModeMoviePlayback = "AVAudioSessionModeMoviePlayback";
    static constexpr const char* ModeDefault = "AVAudioSessionModeDefault";
    // The most channels the output device takes.
    static constexpr int maximumOutputNumberOfChannels = 8;

    // Fails for a count outside 1 to maximumOutputNumberOfChannels; the preference is kept then.
    Status setPreferredOutputNumberOfChannels(int count);
    int preferredOutputNumberOfChannels() const;
    Status setCategory(const std::string& category, const std::string& mode = ModeDefault);
    // Changes only the mode.
    Status setMode(const std::string& mode);
    std::string category() const;
    std::string mode() const;
    Status setActive(bool active);
    bool isActive() const;

    // The outputs sound goes to now. The host (or a test) says what they are; until then one
    // built-in speaker.
    AVAudioSessionRouteDescription currentRoute() const;
    void setCurrentRoute(AVAudioSessionRouteDescription route);

    // The volume of the system's output, 0 to 1: the sound server's default output (connected on
    // first use, and again after it went away), or a plain value starting at 1 where no sound
    // server runs.
    float outputVolume() const;
    // What the system volume control (MPVolumeView's slider) writes; kept within 0...1.
    void setOutputVolume(float value);
    // Forgets the connection (or the lack of one): the next use looks for the server again, as
    // PULSE_SERVER names it then. For a test that started a server of its own.
    void reconnectSoundServer();
    // Whether the volume is the sound server's (false: the plain value).
    bool outputVolumeFollowsSoundServer() const;
    // Observation of outputVolume with its initial value: `handler` gets the current value at
    // once, then every changed value, from any source, on the main queue.
    [[nodiscard]] AnyCancellable observeOutputVolume(std::function<void(float)> handler);

    // Every call made, in order, as "name(arguments)".
    std::vector<std::string> calls() const;
    void clearCalls();

    // Makes every later call of `name` ("setCategory", "setMode", "setActive",
    // "setPreferredOutputNumberOfChannels") fail with `error` and change nothing, or succeed
    // again with none. There is no session here that could refuse; this lets callers' error
    // paths run (tests).
    void setFailure(const std::string& name, std::optional<NSError> error);

private:
    mutable std::mutex mutex_;
    int preferredChannels_ = 2;
    std::string category_ = CategoryAmbient;
    std::string mode_ = ModeDefault;
    bool active_ = false;
    std::vector<std::string> calls_;
    std::map<std::string, NSError> failures_;
    AVAudioSessionRouteDescription route_{{{AVAudioSessionPortBuiltInSpeaker, "Speaker"}}};
    Status failure(const std::string& name) const;

    // Connects to the sound server once; volumeMutex_ guards the plain value and the connection.
    SoundServerVolume* soundServer() const;
    mutable std::mutex volumeMutex_;
    mutable bool volumeConnected_ = false;
    mutable std::unique_ptr<SoundServerVolume> soundServer_;
    float plainVolume_ = 1.0f;
    std::shared_ptr<PassthroughSubject<float>> volumeChanges_ = std::make_shared<PassthroughSubject<float>>();
};

// Posted on the default centre, with the shared session as sender, when another audio user
// interrupts playback and when that interruption ends. Linux has no such arbiter, so nothing
// posts it here yet; the names let observers and tests agree. userInfo: the type under
// AVAudioSessionInterruptionTypeKey (unsigned: 1 began, 0 ended) and, when it ended, the
// options under AVAudioSessionInterruptionOptionKey (bit 0: playback should resume).
inline constexpr const char* AVAudioSessionInterruptionNotification = "AVAudioSessionInterruptionNotification";
inline constexpr const char* AVAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
inline constexpr const char* AVAudioSessionInterruptionOptionKey = "AVAudioSessionInterruptionOptionKey";

// Posted on the default centre, with the shared session as sender, when the audio output route
// changed (a device came or went). Nothing on Linux detects that yet; whoever learns of a
// change posts it. userInfo: the reason under AVAudioSessionRouteChangeReasonKey, an unsigned
// long of AVAudioSessionRouteChangeReason.
inline constexpr const char* AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
inline constexpr const char* AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
// The route before the change, an AVAudioSessionRouteDescription.
inline constexpr const char* AVAudioSessionRouteChangePreviousRouteKey = "AVAudioSessionRouteChangePreviousRouteKey";

enum class AVAudioSessionRouteChangeReason : unsigned long {
    unknown = 0,
    newDeviceAvailable = 1,
    oldDeviceUnavailable = 2,
    categoryChange = 3,
    override = 4,
    wakeFromSleep = 6,
    noSuitableRouteForCategory = 7,
    routeConfigurationChange = 8,
};
