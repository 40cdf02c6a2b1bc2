/*
 * Builds request URLs and wraps a session's data task so that it can be cancelled from another
 * thread at any moment. The map overload feeds the vector one, so items from a map are appended in
 * key order. In DataRequest, start() and cancel() meet over a flag and a task pointer guarded by
 * one mutex.
 */
#include "KZPlayerCore/Subtitles/RequestHelpers.h"

#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"

std::optional<URL> appendingQueryItems(const URL& url,
                                       const std::vector<std::pair<std::string, std::string>>& items) {
    auto components = URLComponents::string(url.absoluteString());
    if (!components) return std::nullopt;
    auto query = components->queryItems().value_or(std::vector<URLQueryItem>{});
    for (const auto& [name, value] : items)
        query.emplace_back(name, value);
    components->setQueryItems(query);
    return components->url();
}

std::optional<URL> appendingQueryItems(const URL& url, const std::map<std::string, std::string>& items) {
    return appendingQueryItems(url,
                               std::vector<std::pair<std::string, std::string>>(items.begin(), items.end()));
}

std::shared_ptr<DataRequest> DataRequest::make() {
    return std::shared_ptr<DataRequest>(new DataRequest());
}

void DataRequest::start(const std::shared_ptr<URLSession>& session, const URLRequest& request,
                        Completion completion) {
    URL url = request.url.value_or(URL::fileURLWithPath("/"));
    // The callback captures no reference to the DataRequest, so a caller that never cancels may
    // drop it right after start().
    auto task = session->dataTask(request, [completion, url](std::optional<Data> data,
                                                             std::optional<HTTPURLResponse> response,
                                                             std::optional<NSError> error) {
        if (error) return completion(*error);
        // Without an error the completion still gets a pair: a missing body becomes empty data, a
        // missing response one with status 0.
        completion(std::make_pair(data.value_or(Data()), response.value_or(HTTPURLResponse(url, 0))));
    });
    bool cancelNow;
    {
        // Storing the task and reading the flag under one lock leaves no gap: either cancel()
        // finds the task, or start() sees the flag.
        std::lock_guard lock(mutex_);
        task_ = task;
        cancelNow = cancelled_;
    }
    task->resume();
    if (cancelNow) task->cancel();
}

void DataRequest::cancel() {
    std::shared_ptr<URLSessionDataTask> task;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        // Copied out so that the task is cancelled without holding the mutex, which a callback
        // might need.
        task = task_;
    }
    if (task) task->cancel();
}

bool DataRequest::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}
