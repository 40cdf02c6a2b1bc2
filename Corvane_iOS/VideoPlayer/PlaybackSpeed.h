#pragma once
// The classic player's preset speeds, fastest first (the speed menu lists them in this order).

#include <array>
#include <optional>

enum class PlaybackSpeed { speed_2_0X, speed_1_75X, speed_1_5X, speed_1_25X, speed_1_0X, speed_0_75X, speed_0_5X, speed_0_25X };

inline constexpr std::array<PlaybackSpeed, 8> allPlaybackSpeeds = {
    PlaybackSpeed::speed_2_0X,  PlaybackSpeed::speed_1_75X, PlaybackSpeed::speed_1_5X, PlaybackSpeed::speed_1_25X,
    PlaybackSpeed::speed_1_0X,  PlaybackSpeed::speed_0_75X, PlaybackSpeed::speed_0_5X, PlaybackSpeed::speed_0_25X};

// The raw value: the rate the engine gets.
constexpr double rawValue(PlaybackSpeed speed) {
    constexpr double values[] = {2.0, 1.75, 1.5, 1.25, 1.0, 0.75, 0.5, 0.25};
    return values[static_cast<int>(speed)];
}

// The case of exactly this raw value; none for any other.
std::optional<PlaybackSpeed> playbackSpeed(double rawValue);
