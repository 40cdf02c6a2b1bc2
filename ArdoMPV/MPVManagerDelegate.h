#pragma once
// What the engine reports to its player. Every call runs on the manager's serial queue
// ("com.ArdoMPV.MPVManager"), one at a time in libmpv's event order, never on the main thread.

#include <cstdint>
#include <optional>
#include <string>

// libmpv's end-of-file reasons (lower case: EOF is a C macro).
enum class FileEndReason : uint32_t { eof = 0, stop = 2, quit = 3, error = 4, redirect = 5 };
std::optional<FileEndReason> fileEndReason(uint32_t rawValue);

// Why a file failed, where the engine can tell.
enum class FileFailure {
    unknown,
    nothingPlayed,     // the file opened, but gave no picture and no sound before it ended
    sourceUnreachable, // the server could not be reached, or reading from it failed mid-play
    noSoundOutput,     // a file of sound alone, on a machine where no sound output opens
};

class MPVManagerDelegate {
public:
    virtual ~MPVManagerDelegate() = default;
    virtual void mpvPlaybackDidBecomeIdle() {}
    virtual void mpvFileDidLoad() {}
    // Idle after a file that never loaded.
    virtual void mpvFileDidFailToLoad() {}
    // Idle after a file that failed: never loaded, gave nothing to play, or lost its source
    // mid-play. By default the plain load failure.
    virtual void mpvFileDidFail(FileFailure) { mpvFileDidFailToLoad(); }
    virtual void mpvPauseDidChange(bool paused) {}
    virtual void mpvSpeedDidChange(double speed) {}
    virtual void mpvChapterDidChange(int64_t chapter) {}
    virtual void mpvVolumeDidChange(double volume) {}
    virtual void mpvAudioDelayDidChange(double delay) {}
    virtual void mpvSubtitleDelayDidChange(double delay) {}
    virtual void mpvDidStartSeeking() {}
    virtual void mpvPlaybackDidRestart() {}
    // libmpv's status for the screenshot command (negative: no file was written).
    virtual void mpvScreenshotDidFinish(int status) {}
    virtual void mpvFileDidStart(const std::optional<std::string>& path) {}
    // Also an error end of a file that had loaded (a stream that broke mid-play).
    virtual void mpvFileDidEnd(FileEndReason reason) {}
    virtual void mpvVideoDidReconfigure() {}
    virtual void mpvPlaybackSettingsDidChange() {}
    virtual void mpvVideoTrackDidChange() {}
    virtual void mpvAudioSelectionDidChange() {}
    virtual void mpvVideoPrimariesDidChange() {}
    virtual void mpvDolbyVisionDetected(const std::string& profile, const std::string& level) {}
};
