#pragma once
// Small helpers the online subtitle sources build and send their requests with.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class URLSession;
class URLSessionDataTask;

// The URL with the items appended after its existing query items, percent-encoded; none when
// the URL cannot be taken apart or put together again.
std::optional<URL> appendingQueryItems(const URL& url,
                                       const std::vector<std::pair<std::string, std::string>>& items);
std::optional<URL> appendingQueryItems(const URL& url, const std::map<std::string, std::string>& items);

// The value limited to [low, high].
template <class T> T clamped(const T& value, const T& low, const T& high) {
    return std::min(high, std::max(value, low));
}

// A list of records stored as one JSON text (settings that hold arrays): "[]" when encoding
// fails; none when the text is not JSON of such a list.
template <class T> std::string rawValue(const std::vector<T>& values) {
    try {
        return nlohmann::json(values).dump();
    } catch (...) {
        return "[]";
    }
}
template <class T> std::optional<std::vector<T>> fromRawValue(const std::string& text) {
    try {
        return JSONSerialization::parseOrThrow(text).get<std::vector<T>>();
    } catch (...) {
        return std::nullopt;
    }
}

// One data request that can be cancelled at any time, also before it has started: a
// cancellation that comes first cancels the task as soon as it exists. The completion runs
// once, on the session's callback queue, with the body and response or the error (a cancelled
// request ends with NSURLErrorCancelled).
class DataRequest : public std::enable_shared_from_this<DataRequest> {
public:
    using Completion = std::function<void(Result<std::pair<Data, HTTPURLResponse>>)>;

    static std::shared_ptr<DataRequest> make();
    void start(const std::shared_ptr<URLSession>& session, const URLRequest& request, Completion completion);
    void cancel();
    bool isCancelled() const;

private:
    DataRequest() = default;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::shared_ptr<URLSessionDataTask> task_;
};
