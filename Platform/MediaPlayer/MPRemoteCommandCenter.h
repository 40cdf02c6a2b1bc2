/*
 * Creates fourteen command objects together with the centre and keeps them for its whole life. The
 * pointers are const, so a command can be looked up from any thread without a lock and is never
 * replaced. Handlers and enabled state live in the commands, not in the centre.
 */
#pragma once
// The process's media commands: what the desktop's media keys and controls (and tests) send to
// the app. One shared centre whose commands every player screen adds its handlers to.
// Thread-safe (see MPRemoteCommand).

#include "Platform/MediaPlayer/MPRemoteCommand.h"

#include <memory>

class MPRemoteCommandCenter {
public:
    static MPRemoteCommandCenter& shared();

    // Shared ownership is required here: send() stores a weak pointer to the command in the event,
    // which would be empty for a plain member object.
    const std::shared_ptr<MPRemoteCommand> playCommand = std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPRemoteCommand> pauseCommand = std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPRemoteCommand> togglePlayPauseCommand = std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPRemoteCommand> stopCommand = std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPRemoteCommand> nextTrackCommand = std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPRemoteCommand> previousTrackCommand = std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPChangeRepeatModeCommand> changeRepeatModeCommand =
        std::make_shared<MPChangeRepeatModeCommand>();
    const std::shared_ptr<MPChangeShuffleModeCommand> changeShuffleModeCommand =
        std::make_shared<MPChangeShuffleModeCommand>();
    const std::shared_ptr<MPChangePlaybackRateCommand> changePlaybackRateCommand =
        std::make_shared<MPChangePlaybackRateCommand>();
    // Forward and backward are separate objects, so their preferred intervals, handlers and
    // enabled state are set independently.
    const std::shared_ptr<MPSkipIntervalCommand> skipForwardCommand =
        std::make_shared<MPSkipIntervalCommand>();
    const std::shared_ptr<MPSkipIntervalCommand> skipBackwardCommand =
        std::make_shared<MPSkipIntervalCommand>();
    const std::shared_ptr<MPRemoteCommand> changePlaybackPositionCommand =
        std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPRemoteCommand> enableLanguageOptionCommand = std::make_shared<MPRemoteCommand>();
    const std::shared_ptr<MPRemoteCommand> disableLanguageOptionCommand = std::make_shared<MPRemoteCommand>();

    // Every command, in the order above.
    std::vector<std::shared_ptr<MPRemoteCommand>> allCommands() const;

    // Public, so a separate centre can be built with its own commands, independent of shared().
    MPRemoteCommandCenter() = default;
    // A copied centre would hold pointers to the same commands, so handlers added through one
    // would also appear in the other.
    MPRemoteCommandCenter(const MPRemoteCommandCenter&) = delete;
    MPRemoteCommandCenter& operator=(const MPRemoteCommandCenter&) = delete;
};
