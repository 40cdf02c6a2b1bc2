#pragma once
// Whether the engine holds enough data to play. Transitions belong to the engine.

#include <optional>

enum class MediaLoadState { idle = 0, loading = 1, playable = 2 };

// The state of a raw value, none outside 0...2.
std::optional<MediaLoadState> makeMediaLoadState(int rawValue);
