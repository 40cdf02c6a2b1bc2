#pragma once
// One load in a URLSession. Made suspended; resume() starts it. Its completion
// handler runs exactly once, on the session's delegate queue: with the result,
// with the error, or with NSURLErrorCancelled after cancel() (also when the
// session is invalidated first). The accessors are thread-safe.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class URLSession;

// Only a session makes tasks.
class URLSessionTaskKey {
    friend class URLSession;
    URLSessionTaskKey() = default;
};

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
    // The platform's raw values.
    enum class State { running = 0, suspended = 1, canceling = 2, completed = 3 };

    URLSessionTask(URLSessionTaskKey, std::weak_ptr<URLSession> session, URLRequest request,
                   uint64_t identifier);
    virtual ~URLSessionTask();

    void resume();
    void cancel();

    uint64_t taskIdentifier() const { return identifier_; }
    State state() const { return state_.load(); }
    const URLRequest& originalRequest() const { return request_; }
    // The final response once its headers arrived.
    std::optional<HTTPURLResponse> response() const;
    // The error the task completed with.
    std::optional<NSError> error() const;

    int64_t countOfBytesReceived() const { return bytesReceived_.load(); }
    int64_t countOfBytesSent() const { return bytesSent_.load(); }
    // -1 until the response's Content-Length is known (and when it has none).
    int64_t countOfBytesExpectedToReceive() const { return bytesExpectedToReceive_.load(); }
    int64_t countOfBytesExpectedToSend() const { return bytesExpectedToSend_.load(); }

    std::string taskDescription() const;
    void setTaskDescription(std::string description);

private:
    friend class URLSession;

    std::weak_ptr<URLSession> session_;
    // From resume() until the handler has run, a task keeps its session alive,
    // as on the platform. Guarded by mutex_.
    std::shared_ptr<URLSession> keepAlive_;
    const URLRequest request_;
    const uint64_t identifier_;
    std::atomic<State> state_{State::suspended};
    std::atomic<bool> started_{false}, finished_{false};
    std::atomic<int64_t> bytesReceived_{0}, bytesSent_{0}, bytesExpectedToReceive_{-1},
        bytesExpectedToSend_{0};
    mutable std::mutex mutex_;
    std::optional<HTTPURLResponse> response_;
    std::optional<NSError> error_;
    std::string description_;
    // Set by the session when it makes the task; one of them is called, once.
    std::function<void(std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>)>
        dataHandler_;
    std::function<void(std::optional<URL>, std::optional<HTTPURLResponse>, std::optional<NSError>)>
        fileHandler_;
    bool isDownload_ = false;
    // Synchronous loads are answered on the worker, not the delegate queue.
    bool answerOnWorker_ = false;
};

class URLSessionDataTask : public URLSessionTask {
public:
    using URLSessionTask::URLSessionTask;
};

// The body goes to a private temporary file instead of memory.
class URLSessionDownloadTask : public URLSessionTask {
public:
    using URLSessionTask::URLSessionTask;
};
