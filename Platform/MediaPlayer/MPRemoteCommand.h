#pragma once
// One command of the remote command centre. Several owners (player screens) may add handlers
// to the same command; each addTarget returns a token, and an owner removes only its own
// handlers with it. Thread-safe; handlers run on the thread that sends the event (the main
// thread for the system's controls) and outside the command's lock, so a handler may add or
// remove handlers.

#include "Platform/MediaPlayer/MPRemoteCommandEvent.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MPRemoteCommand : public std::enable_shared_from_this<MPRemoteCommand> {
public:
    using Handler = std::function<MPRemoteCommandHandlerStatus(const MPRemoteCommandEvent& event)>;
    // Identifies one added handler; opaque.
    using Target = std::shared_ptr<const void>;

    MPRemoteCommand() = default;
    virtual ~MPRemoteCommand() = default;
    MPRemoteCommand(const MPRemoteCommand&) = delete;
    MPRemoteCommand& operator=(const MPRemoteCommand&) = delete;

    // Enabled commands are shown to the user; a disabled one is not delivered. On by default.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    Target addTarget(Handler handler);
    // Removes that one handler; an unknown or already removed token does nothing.
    void removeTarget(const Target& target);
    // Removes every handler, also other owners'. Only the owner of the whole centre may do this.
    void removeAllTargets();
    size_t targetCount() const;

    // Delivers an event as the system would when the user uses the control: every handler in
    // the order added. The result is the first status that is not success, success when all
    // succeeded, and commandFailed when the command is disabled or has no handler.
    MPRemoteCommandHandlerStatus send(MPRemoteCommandEvent& event);
    MPRemoteCommandHandlerStatus send();

private:
    struct Entry {
        Target target;
        Handler handler;
    };
    mutable std::mutex mutex_;
    bool enabled_ = true;
    std::vector<Entry> entries_;
};

class MPSkipIntervalCommand : public MPRemoteCommand {
public:
    // Seconds the control offers to skip.
    std::vector<double> preferredIntervals() const;
    void setPreferredIntervals(std::vector<double> intervals);

private:
    mutable std::mutex valuesMutex_;
    std::vector<double> preferredIntervals_;
};

class MPChangePlaybackRateCommand : public MPRemoteCommand {
public:
    std::vector<float> supportedPlaybackRates() const;
    void setSupportedPlaybackRates(std::vector<float> rates);

private:
    mutable std::mutex valuesMutex_;
    std::vector<float> supportedPlaybackRates_;
};

class MPChangeRepeatModeCommand : public MPRemoteCommand {
public:
    MPRepeatType currentRepeatType = MPRepeatType::off;
};

class MPChangeShuffleModeCommand : public MPRemoteCommand {
public:
    MPShuffleType currentShuffleType = MPShuffleType::off;
};
