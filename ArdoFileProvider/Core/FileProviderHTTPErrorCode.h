#pragma once
// The HTTP status codes a web provider can receive, with their texts.
// Cases spelled as keywords carry a trailing underscore (continue_).

#include <functional>
#include <optional>
#include <string>

enum class FileProviderHTTPErrorCode : int {
    continue_ = 100,
    switchingProtocols = 101,
    processing = 102,
    ok = 200,
    created = 201,
    accepted = 202,
    nonAuthoritativeInformation = 203,
    noContent = 204,
    resetContent = 205,
    partialContent = 206,
    multiStatus = 207,
    alreadyReported = 208,
    imUsed = 226,
    multipleChoices = 300,
    movedPermanently = 301,
    found = 302,
    seeOther = 303,
    notModified = 304,
    useProxy = 305,
    switchProxy = 306,
    temporaryRedirect = 307,
    permanentRedirect = 308,
    badRequest = 400,
    unauthorized = 401,
    paymentRequired = 402,
    forbidden = 403,
    notFound = 404,
    methodNotAllowed = 405,
    notAcceptable = 406,
    proxyAuthenticationRequired = 407,
    requestTimeout = 408,
    conflict = 409,
    gone = 410,
    lengthRequired = 411,
    preconditionFailed = 412,
    payloadTooLarge = 413,
    uriTooLong = 414,
    unsupportedMediaType = 415,
    rangeNotSatisfiable = 416,
    expectationFailed = 417,
    misdirectedRequest = 421,
    unprocessableEntity = 422,
    locked = 423,
    failedDependency = 424,
    unorderedCollection = 425,
    upgradeRequired = 426,
    preconditionRequired = 428,
    tooManyRequests = 429,
    requestHeaderFieldsTooLarge = 431,
    unavailableForLegalReasons = 451,
    internalServerError = 500,
    notImplement = 501,
    badGateway = 502,
    serviceUnavailable = 503,
    gatewayTimeout = 504,
    httpVersionNotSupported = 505,
    variantAlsoNegotiates = 506,
    insufficientStorage = 507,
    loopDetected = 508,
    bandwidthLimitExceeded = 509,
    notExtended = 510,
    networkAuthenticationRequired = 511,
};

// The case of exactly that status number; none for any other number.
std::optional<FileProviderHTTPErrorCode> fileProviderHTTPErrorCode(int rawValue);
inline int rawValue(FileProviderHTTPErrorCode code) {
    return static_cast<int>(code);
}
// "Not Found", "Unauthorized/Expired Session", ...
std::string description(FileProviderHTTPErrorCode code);
// The platform's reason phrase for the number.
std::string localizedStatusText(FileProviderHTTPErrorCode code);
