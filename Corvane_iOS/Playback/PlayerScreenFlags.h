#pragma once
// Whether the classic player is playing a video: the player controller sets it while a video
// plays, the player screen clears it when it disappears or stops its timers, and the idle rule
// lets the display sleep only while it is false. Written on the main thread, read anywhere.

#include <atomic>

inline std::atomic<bool> isVideoPlaying{false};
