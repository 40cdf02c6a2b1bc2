#pragma once
// Identifiers of the player screen's control buttons (used as view tags).

#include <cstddef>
#include <functional>
#include <optional>

enum class PlayerButtonType {
    play = 101,
    pause = 102,
    back = 103,
    srt = 104,
    landscape = 105,
    replay = 106,
    lock = 107,
    rate = 108,
    definition = 109,
    pictureInPicture = 110,
    audioSwitch = 111,
    videoSwitch = 112,
};

// The button of a raw value; none outside 101...112.
std::optional<PlayerButtonType> makePlayerButtonType(int rawValue);
