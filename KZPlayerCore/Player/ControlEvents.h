#pragma once
// Control events of a player screen. Public for screens; the core neither reads nor writes them.

#include <optional>

enum class ControlEvents { play = 0, pause = 1, seek = 2, stop = 3, next = 4, previous = 5, toggleControls = 6 };

// The event of a raw value, none outside 0...6.
std::optional<ControlEvents> makeControlEvents(int rawValue);
