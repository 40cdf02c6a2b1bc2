#pragma once
// The error domain of the media layer: timebases, renderers and the audio session.

#include "Platform/Foundation/NSError.h"

#include <string>

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";

enum class AVError : long {
    unknown = -11800,
    invalidArgument = -11801,
    deviceNotAvailable = -11814,
    failedToDecode = -11821,
    timebaseCycle = -12753,
};

inline NSError avError(AVError code, const std::string& description) {
    return NSError(AVFoundationErrorDomain, static_cast<long>(code),
                   {{NSLocalizedDescriptionKey, description}});
}
