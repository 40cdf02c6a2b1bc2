#pragma once
// The error every cloud operation answers with: a code, the items it concerns, a retry hint.
// A value; the codes are the store's stable numbers, which callers compare directly.

#include <map>
#include <optional>
#include <string>

enum class CKErrorCode : long {
    internalError = 1,
    partialFailure = 2,
    networkUnavailable = 3,
    networkFailure = 4,
    serviceUnavailable = 6,
    requestRateLimited = 7,
    notAuthenticated = 9,
    unknownItem = 11,
    invalidArguments = 12,
    changeTokenExpired = 21,
    batchRequestFailed = 22,
    zoneBusy = 23,
    quotaExceeded = 25,
    zoneNotFound = 26,
};

inline constexpr const char* CKErrorDomain = "CKErrorDomain";
// The user-info key of the retry hint, in seconds.
inline constexpr const char* CKErrorRetryAfterKey = "CKRetryAfter";

struct CKError {
    CKErrorCode code = CKErrorCode::internalError;
    std::string message;
    std::optional<double> retryAfterSeconds;
    // For partialFailure: the error of each failing item, by record name (or zone or
    // subscription ID for those operations).
    std::map<std::string, CKError> partialErrorsByItemID;

    CKError() = default;
    CKError(CKErrorCode code, std::string message = {}, std::optional<double> retryAfter = std::nullopt)
        : code(code), message(std::move(message)), retryAfterSeconds(retryAfter) {}

    long codeValue() const { return static_cast<long>(code); }
    // "CKErrorDomain error <code>: <message>". Never carries field values.
    std::string localizedDescription() const;
};
