/*
 * Builds the shared centre on first use and lists its commands through their common base type.
 */
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"

MPRemoteCommandCenter& MPRemoteCommandCenter::shared() {
    static MPRemoteCommandCenter center;
    return center;
}

std::vector<std::shared_ptr<MPRemoteCommand>> MPRemoteCommandCenter::allCommands() const {
    // The list is kept by hand: a command added to the class is missing from it until it is also
    // entered here.
    return {playCommand,
            pauseCommand,
            togglePlayPauseCommand,
            stopCommand,
            nextTrackCommand,
            previousTrackCommand,
            changeRepeatModeCommand,
            changeShuffleModeCommand,
            changePlaybackRateCommand,
            skipForwardCommand,
            skipBackwardCommand,
            changePlaybackPositionCommand,
            enableLanguageOptionCommand,
            disableLanguageOptionCommand};
}
