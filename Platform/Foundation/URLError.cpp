/*
 * Builds the errors for failed loads: a code is matched to a fixed English text, and both go into
 * an NSError of the URL error domain, with the failing URL when there is one. No state is kept, so
 * the result depends on the arguments alone.
 */
#include "Platform/Foundation/URLError.h"

namespace {

// Returns string literals, so the pointer stays valid for the life of the program.
const char* describe(long code) {
    switch (code) {
    case NSURLErrorCancelled:
        return "cancelled";
    case NSURLErrorBadURL:
        return "bad URL";
    case NSURLErrorTimedOut:
        return "The request timed out.";
    case NSURLErrorUnsupportedURL:
        return "unsupported URL";
    case NSURLErrorCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case NSURLErrorCannotConnectToHost:
        return "Could not connect to the server.";
    case NSURLErrorNetworkConnectionLost:
        return "The network connection was lost.";
    case NSURLErrorHTTPTooManyRedirects:
        return "too many HTTP redirects";
    case NSURLErrorBadServerResponse:
        return "bad server response";
    case NSURLErrorUserAuthenticationRequired:
        return "The server requires authentication.";
    case NSURLErrorCannotDecodeRawData:
        return "cannot decode raw data";
    case NSURLErrorCannotDecodeContentData:
        return "cannot decode content data";
    case NSURLErrorCannotParseResponse:
        return "cannot parse response";
    case NSURLErrorDataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case NSURLErrorSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case NSURLErrorServerCertificateUntrusted:
        return "The certificate for this server is invalid.";
    case NSURLErrorRequestBodyStreamExhausted:
        return "request body stream exhausted";
    case NSURLErrorFileDoesNotExist:
        return "The requested URL was not found on this server.";
    case NSURLErrorFileIsDirectory:
        return "file is directory";
    case NSURLErrorNoPermissionsToReadFile:
        return "no permission to read file";
    case NSURLErrorResourceUnavailable:
        return "resource unavailable";
    case NSURLErrorCannotLoadFromNetwork:
        return "cannot load from network";
    case NSURLErrorCannotMoveFile:
        return "cannot move file";
    case NSURLErrorCannotCreateFile:
        return "cannot create file";
    case NSURLErrorCannotWriteToFile:
        return "cannot write to file";
    // Codes without a case of their own, such as NSURLErrorDNSLookupFailed and
    // NSURLErrorNotConnectedToInternet, share this text. The error still carries the exact code,
    // so callers should tell failures apart by code and not by description.
    default:
        return "An unknown error occurred.";
    }
}

} // namespace

NSError makeURLError(long code, const std::string& failingURL) {
    std::map<std::string, std::string> info{{NSLocalizedDescriptionKey, describe(code)}};
    // An empty URL leaves the key out, so a reader must allow for its absence. The text is stored
    // as given: callers must remove user info before passing it.
    if (!failingURL.empty()) info[NSURLErrorFailingURLStringErrorKey] = failingURL;
    return NSError(NSURLErrorDomain, code, std::move(info));
}
