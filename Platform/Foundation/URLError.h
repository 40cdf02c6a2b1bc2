#pragma once
// Codes of NSURLErrorDomain errors, with the platform's values so that code
// that compares against them (and stored logs) keeps its meaning.

#include "Platform/Foundation/NSError.h"

#include <string>

// userInfo keys of a load error. The URL is given without user info.
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";
// The libcurl result code and message behind a transport error.
inline constexpr const char* URLErrorCurlCodeKey = "CurlCode";
inline constexpr const char* URLErrorCurlMessageKey = "CurlMessage";
// The name of the size limit an answer went past (NSURLErrorDataLengthExceedsMaximum).
inline constexpr const char* URLErrorLimitKey = "Limit";
// What did not end in time when a deadline, not the idle timer, ended the load
// (NSURLErrorTimedOut): "responseHead", "answer" (the session's deadline on a data task's
// whole answer) or "maximumDuration" (a provider's folder listing says "listing").
inline constexpr const char* URLErrorDeadlineKey = "Deadline";

enum : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorDNSLookupFailed = -1006,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorResourceUnavailable = -1008,
    NSURLErrorNotConnectedToInternet = -1009,
    NSURLErrorRedirectToNonExistentLocation = -1010,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorUserAuthenticationRequired = -1013,
    NSURLErrorZeroByteResource = -1014,
    NSURLErrorCannotDecodeRawData = -1015,
    NSURLErrorCannotDecodeContentData = -1016,
    NSURLErrorCannotParseResponse = -1017,
    NSURLErrorRequestBodyStreamExhausted = -1021,
    NSURLErrorFileDoesNotExist = -1100,
    NSURLErrorFileIsDirectory = -1101,
    NSURLErrorNoPermissionsToReadFile = -1102,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateHasBadDate = -1201,
    NSURLErrorServerCertificateUntrusted = -1202,
    NSURLErrorServerCertificateHasUnknownRoot = -1203,
    NSURLErrorServerCertificateNotYetValid = -1204,
    NSURLErrorClientCertificateRejected = -1205,
    NSURLErrorClientCertificateRequired = -1206,
    NSURLErrorCannotLoadFromNetwork = -2000,
    NSURLErrorCannotCreateFile = -3000,
    NSURLErrorCannotOpenFile = -3001,
    NSURLErrorCannotCloseFile = -3002,
    NSURLErrorCannotWriteToFile = -3003,
    NSURLErrorCannotRemoveFile = -3004,
    NSURLErrorCannotMoveFile = -3005,
};

// An NSURLErrorDomain error with the platform's description for `code`.
NSError makeURLError(long code, const std::string& failingURL = {});
