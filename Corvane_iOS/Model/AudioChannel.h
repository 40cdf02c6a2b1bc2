#pragma once
// One entry of the player's audio-channel menu: a value in the syntax of mpv's "audio-channels"
// property and the localized text shown for it. A plain value.

#include <optional>
#include <string>

struct AudioChannel {
    std::string name;
    std::string displayString;

    // The name kept as given (the empty text included); none is "auto-safe". The text is Mono
    // for exactly "mono", Stereo for exactly "7.1,5.1,stereo", and Auto for any other value.
    explicit AudioChannel(const std::optional<std::string>& name);
};
