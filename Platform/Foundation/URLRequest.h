#pragma once
// What to load: a plain value, copied into a task when the task is made.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPHeaderFields.h"
#include "Platform/Foundation/URL.h"

#include <memory>
#include <optional>
#include <string>

// The platform's raw values, so that stored or logged values compare.
enum class URLRequestCachePolicy {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
    returnCacheDataElseLoad = 2,
    returnCacheDataDontLoad = 3,
    reloadIgnoringLocalAndRemoteCacheData = 4,
    reloadRevalidatingCacheData = 5,
};

class InputStream;

struct URLRequest {
    using CachePolicy = URLRequestCachePolicy;
    static constexpr double defaultTimeoutInterval = 60;

    URLRequest() = default;
    explicit URLRequest(URL url, CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                        double timeoutInterval = defaultTimeoutInterval)
        : url(std::move(url)), timeoutInterval(timeoutInterval), cachePolicy(cachePolicy) {}

    std::optional<URL> url;
    std::string httpMethod = "GET";
    HTTPHeaderFields allHTTPHeaderFields;
    std::optional<Data> httpBody;
    // A body read while it is sent, in place of httpBody (which then is ignored). Its size
    // comes from a "Content-Length" field when the request has one; otherwise the body goes
    // out chunked. Shared: one request's stream is read by one load at a time.
    std::shared_ptr<InputStream> httpBodyStream;
    // Seconds without any data before the load fails with "timed out". A
    // request left at the default takes its session's timeoutIntervalForRequest.
    double timeoutInterval = defaultTimeoutInterval;
    // useProtocolCachePolicy takes the session's policy (see URLCache.h).
    CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;

    // Case-insensitive field access. setValue(nullopt) removes the field;
    // addValue appends to an existing value with ",".
    std::optional<std::string> value(std::string_view forHTTPHeaderField) const;
    void setValue(std::optional<std::string> value, const std::string& forHTTPHeaderField);
    void addValue(const std::string& value, const std::string& forHTTPHeaderField);
};
