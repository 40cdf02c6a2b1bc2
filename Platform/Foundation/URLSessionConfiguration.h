#pragma once
// How a session loads: a plain value, copied when the session is made.

#include "Platform/Foundation/HTTPHeaderFields.h"
#include "Platform/Foundation/URLRequest.h"

struct URLSessionConfiguration {
    // `default` is a keyword here. Sessions keep no cookies and no URL cache
    // yet, so both configurations behave alike.
    static URLSessionConfiguration defaultConfiguration() { return {}; }
    static URLSessionConfiguration ephemeral() { return {}; }

    // Seconds without data before a load fails with "timed out" (for requests
    // that keep the default timeout), and the most a whole load may take.
    double timeoutIntervalForRequest = 60;
    double timeoutIntervalForResource = 7 * 24 * 3600;
    // Sent with every request; the request's own fields win.
    HTTPHeaderFields httpAdditionalHeaders;
    // Kept for callers; until the session has a URL cache every load goes to
    // the network whatever the policy says.
    URLRequestCachePolicy requestCachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    int httpMaximumConnectionsPerHost = 6;
    // Server certificates are checked against the system's CAs and the host
    // name. Only a source whose own setting says so turns this off.
    bool tlsCertificateVerification = true;
};
