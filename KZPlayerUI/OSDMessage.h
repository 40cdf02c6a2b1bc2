#pragma once
// A message of the player screen's on-screen display. Only the coordinator publishes them.

#include <optional>
#include <string>

enum class OSDMessageType {
    play,
    pause,
    fastForward,
    rewind,
    swipeProgressForward,
    swipeProgressRewind,
    playRate,
    brightness,
    volume,
    pureText,
    unknown
};

struct OSDMessage {
    OSDMessageType type = OSDMessageType::unknown;
    // The text shown with the message.
    std::optional<std::string> value;
    bool operator==(const OSDMessage&) const = default;
};
