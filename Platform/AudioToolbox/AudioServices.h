#pragma once
// System sounds. The vibration sound has no counterpart on a desktop: playing it is recorded
// (so callers can be checked) and does nothing else. Any thread.

#include <cstdint>
#include <vector>

using SystemSoundID = uint32_t;
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

void AudioServicesPlayAlertSound(SystemSoundID sound);

namespace AudioServicesRecord {
// Every sound asked for since the last clear, in order.
std::vector<SystemSoundID> played();
void clear();
} // namespace AudioServicesRecord
