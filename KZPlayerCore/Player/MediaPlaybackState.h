#pragma once
// The engine's playback state. Transitions belong to the engine.

#include <optional>

enum class MediaPlaybackState { idle = 0, playing = 1, paused = 2, seeking = 3, finished = 4, stopped = 5 };

// The state of a raw value, none outside 0...5.
std::optional<MediaPlaybackState> makeMediaPlaybackState(int rawValue);
