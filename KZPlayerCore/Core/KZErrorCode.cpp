/*
 * Turns failure codes into texts and NSError values. Both kzError() forms end in the one taking a
 * dictionary, which obtains its text from description(); the form for FFmpeg results then attaches
 * the underlying error.
 */
#include "KZPlayerCore/Core/KZErrorCode.h"

#include "KZPlayerCore/Core/AVError.h"
#include "Platform/Foundation/Bundle.h"

#include <memory>

std::optional<KZErrorCode> makeKZErrorCode(int64_t rawValue) {
    // The bounds mirror the first and last enumerators, which run without gaps. A code added after
    // 16 needs this limit raised, or its raw value is refused.
    if (rawValue < 0 || rawValue > 16) return std::nullopt;
    return static_cast<KZErrorCode>(rawValue);
}

std::string description(KZErrorCode code) {
    switch (code) {
    case KZErrorCode::unknown: return "unknown";
    case KZErrorCode::noStream: return "No playable stream";
    case KZErrorCode::customIOCreate: return "failed to create custom IO";
    case KZErrorCode::formatCreationFailed:
        // The English text is also the lookup key, so it must match the string table's entry
        // letter for letter.
        return Bundle::main().localizedString("Failed to load file, pelase check network");
    case KZErrorCode::formatFindStreamInfo: return "avformat_find_stream_info return nil";
    case KZErrorCode::demuxingFailed:
        return Bundle::main().localizedString("Reading file failed, please check network");
    case KZErrorCode::codecContextCreate: return "avcodec_alloc_context3 return nil";
    case KZErrorCode::codecContextSetParam: return "unknown";
    case KZErrorCode::codecContextFindDecoder: return "unknown";
    case KZErrorCode::codesContextOpen: return "codesContext can't Open";
    case KZErrorCode::codecVideoReceiveFrame: return "avcodec can't receive video frame";
    case KZErrorCode::codecAudioReceiveFrame: return "avcodec can't receive audio frame";
    case KZErrorCode::auidoSwrInit: return "swr_init swrContext fail";
    case KZErrorCode::auidoConvertionError: return "audio convertion error";
    case KZErrorCode::chardetError: return "failed to parse data with proper encoding";
    case KZErrorCode::subtitleParseFailed: return "subtitle parsing with empty result returned";
    case KZErrorCode::unsupportSubtitleFmt: return "subtitle format not supported";
    }
    // Reached only by a value cast from outside the enumerators, which the switch has no case for.
    return "unknown";
}

// `userInfo` is taken by value, so writing the description into it leaves the caller's dictionary
// alone.
NSError kzError(KZErrorCode code, std::map<std::string, std::string> userInfo) {
    userInfo[NSLocalizedDescriptionKey] = description(code);
    return NSError(KZErrorErrorDomain, static_cast<long>(code), std::move(userInfo));
}

NSError kzError(KZErrorCode code, int32_t avErrorCode) {
    // With one argument this picks the dictionary overload and its empty default, not this
    // function again.
    NSError error = kzError(code);
    error.underlyingError = std::make_shared<const NSError>(AVError(avErrorCode).asNSError());
    return error;
}
