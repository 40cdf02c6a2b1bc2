#pragma once
// The process's audio session. Linux has no session to negotiate with: the preferences are
// kept, and every call is recorded so that callers' requests can be checked. The audio
// renderer opens its device with the preferred output channel count. Thread-safe.

#include "Platform/Foundation/NSError.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AVAudioSession {
public:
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
    std::string category() const;
    std::string mode() const;
    Status setActive(bool active);
    bool isActive() const;

    // Every call made, in order, as "name(arguments)".
    std::vector<std::string> calls() const;
    void clearCalls();

private:
    mutable std::mutex mutex_;
    int preferredChannels_ = 2;
    std::string category_ = CategoryAmbient;
    std::string mode_ = ModeDefault;
    bool active_ = false;
    std::vector<std::string> calls_;
};
