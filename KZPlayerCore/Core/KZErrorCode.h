#pragma once
// The player core's failure codes. A failure is an NSError of the domain "KZErrorDomain" whose
// code is one of these; where an FFmpeg call failed, its underlying error is an AVError.

#include "Platform/Foundation/NSError.h"

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

inline constexpr const char* KZErrorErrorDomain = "KZErrorDomain";

// Spellings are the published ones.
enum class KZErrorCode {
    unknown = 0,
    noStream = 1,
    customIOCreate = 2,
    formatCreationFailed = 3,
    formatFindStreamInfo = 4,
    demuxingFailed = 5,
    codecContextCreate = 6,
    codecContextSetParam = 7,
    codecContextFindDecoder = 8,
    codesContextOpen = 9,
    codecVideoReceiveFrame = 10,
    codecAudioReceiveFrame = 11,
    auidoSwrInit = 12,
    auidoConvertionError = 13,
    chardetError = 14,
    subtitleParseFailed = 15,
    unsupportSubtitleFmt = 16,
};

// The code of a raw value; none outside 0...16.
std::optional<KZErrorCode> makeKZErrorCode(int64_t rawValue);
// The code's text. formatCreationFailed and demuxingFailed are looked up in the app's string
// table on every call (a missing entry gives the English text).
std::string description(KZErrorCode code);

// An error of the code with `userInfo`; the description replaces any NSLocalizedDescriptionKey
// the caller put there.
NSError kzError(KZErrorCode code, std::map<std::string, std::string> userInfo = {});
// An error of the code whose underlying error is the AVError of an FFmpeg result.
NSError kzError(KZErrorCode code, int32_t avErrorCode);
