#pragma once
// The log text of an audio route change reason (AVAudioSessionRouteChangeReason raw values).

#include <string>

// Unknown values (0, 5 and any other) read as the unknown reason.
std::string routeChangeReasonText(unsigned long rawReason);
