#pragma once
// Whether a player screen is up. The home screens set it when they start a playback and refuse
// a second one while it is set; it is cleared when a player screen goes away and by the
// launcher's failure handler. Any thread.

#include <atomic>

inline std::atomic<bool> isPlayerPresented{false};
