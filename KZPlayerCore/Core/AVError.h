#pragma once
// An FFmpeg error number with FFmpeg's text for it. The numbers are FFmpeg's on this system
// (AVERROR(EAGAIN) is -11 on Linux); compare results against the well-known values below,
// never against literal numbers.

#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <optional>
#include <string>

// The domain of an AVError carried as an NSError (an underlying error of the core's errors).
inline constexpr const char* AVErrorDomain = "KZPlayerCore.AVError";

struct AVError {
    int32_t code = 0;
    std::string message;

    AVError() = default;
    AVError(int32_t code, std::string message) : code(code), message(std::move(message)) {}
    // FFmpeg's text for the number (av_strerror into 64 bytes, so at most 63).
    explicit AVError(int32_t code);

    bool operator==(const AVError&) const = default;

    // As an error object: domain AVErrorDomain, the FFmpeg number as code, the text as its
    // description.
    NSError asNSError() const;
    // The AVError an error object carries, when it is one.
    static std::optional<AVError> from(const NSError& error);

    // Built once on first use.
    static const AVError& tryAgain();         // AVERROR(EAGAIN)
    static const AVError& invalidArgument();  // AVERROR(EINVAL)
    static const AVError& outOfMemory();      // AVERROR(ENOMEM)
    static const AVError& outOfRange();       // AVERROR(ERANGE)
    static const AVError& invalidValue();     // AVERROR(EINVAL)
    static const AVError& noSystem();         // AVERROR(ENOSYS)
    static const AVError& eof();              // AVERROR_EOF
    static const AVError& exit();             // AVERROR_EXIT
    static const AVError& external();         // AVERROR_EXTERNAL
    static const AVError& unknown();          // AVERROR_UNKNOWN
};

// FFmpeg's text for an error number.
std::string avErrorMessage(int32_t code);
