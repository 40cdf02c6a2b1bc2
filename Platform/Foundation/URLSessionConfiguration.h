#pragma once
// How a session loads: a plain value, copied when the session is made.

#include "Platform/Foundation/HTTPHeaderFields.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct URLSessionConfiguration {
    // `default` is a keyword here. Sessions keep no cookies; the URL cache is
    // whatever urlCache names, so both configurations start alike.
    static URLSessionConfiguration defaultConfiguration() { return {}; }
    static URLSessionConfiguration ephemeral() { return {}; }

    // Seconds without data before a load fails with "timed out" (for requests
    // that keep the default timeout), and the most a whole load may take. The
    // request timeout also bounds the answer head: it must arrive whole within
    // that time of the request's last byte, however steadily it trickles in.
    double timeoutIntervalForRequest = 60;
    double timeoutIntervalForResource = 7 * 24 * 3600;
    // A data or upload task's answer must end within this many times its request timeout,
    // counted from the request's last byte, however steadily it trickles in (a server's JSON
    // reply, a listing, a page): past it the load fails with NSURLErrorTimedOut,
    // URLErrorDeadlineKey "answer". 0 for none. Download tasks are not bound by it, nor is a
    // task that says so (URLSessionTask::setBoundsAnswer: a media stream, a file's contents);
    // a task's own maximumDuration takes its place.
    double answerTimeoutFactor = 5;
    // Sent with every request; the request's own fields win.
    HTTPHeaderFields httpAdditionalHeaders;
    // For requests that keep useProtocolCachePolicy. returnCacheDataElseLoad and
    // returnCacheDataDontLoad answer GETs from urlCache; every other policy loads
    // from the network (useProtocolCachePolicy does not revalidate by itself).
    URLRequestCachePolicy requestCachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    // Where complete 200 answers to GETs are kept; none keeps nothing.
    std::shared_ptr<URLCache> urlCache;
    int httpMaximumConnectionsPerHost = 6;
    // What a server may make a data task hold: the most body bytes a task keeps in memory (for
    // its completion handler, or while a challenge is with the delegate), and the most a
    // compressed body (Content-Encoding) may inflate to, whether kept or handed to the delegate.
    // Past either the load fails with NSURLErrorDataLengthExceedsMaximum, its description and
    // URLErrorLimitKey naming the limit. Download tasks write to a file and have neither bound
    // (only a task's own, see URLSessionTask::setMaximumBufferedBodyBytes).
    int64_t maximumBufferedBodyBytes = int64_t(256) << 20;
    int64_t maximumDecodedBodyBytes = int64_t(256) << 20;
    // The most a load reads from its connection at once, and so the largest chunk a data delegate
    // is handed (over TLS a chunk is still one record). 0 keeps libcurl's 16 KiB, 256 KiB for
    // download tasks.
    long receiveBufferBytes = 0;
    // Server certificates are checked against the system's CAs and the host
    // name. Only a source whose own setting says so turns this off.
    bool tlsCertificateVerification = true;
    // Off: a 3xx answer is the load's answer, its Location for the caller to judge (where a
    // request's headers may go next).
    bool followsRedirects = true;
    // Host-and-port mappings, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" (libcurl's
    // connect-to form): the request keeps its URL and Host header but connects elsewhere.
    // Set only by tests, to reach a named host on loopback.
    std::vector<std::string> connectTo;
};
