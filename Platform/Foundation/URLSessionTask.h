#pragma once
// One load in a URLSession. Made suspended; resume() starts it. It ends exactly once, on the
// session's delegate queue: a task made with a completion handler calls it (with the result,
// the error, or NSURLErrorCancelled after cancel() or invalidation); a task made without one
// reports to the session's delegate instead, ending with didComplete. The accessors are
// thread-safe.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLCredential.h"
#include "Platform/Foundation/URLRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
    enum class Kind { data, upload, download };
    // The byte counters, which observers may follow.
    enum class CountKey {
        countOfBytesSent,
        countOfBytesReceived,
        countOfBytesExpectedToReceive,
        countOfBytesExpectedToSend
    };
    // The counter's platform key path, e.g. "countOfBytesReceived".
    static const char* keyPath(CountKey key);
    // Called on the thread that changed the counter (the session's worker), after the change.
    using CountObserver = std::function<void(URLSessionTask& task, CountKey key, int64_t newValue)>;

    URLSessionTask(URLSessionTaskKey, std::weak_ptr<URLSession> session, URLRequest request,
                   uint64_t identifier, Kind kind);
    virtual ~URLSessionTask();

    // Virtual for tasks that run on their own rather than on the session's worker.
    virtual void resume();
    virtual void cancel();

    uint64_t taskIdentifier() const { return identifier_; }
    Kind kind() const { return kind_; }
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
    // The body's size; -1 for a stream of unknown size.
    int64_t countOfBytesExpectedToSend() const { return bytesExpectedToSend_.load(); }

    uint64_t addCountObserver(CountObserver observer);
    void removeCountObserver(uint64_t token);

    std::string taskDescription() const;
    void setTaskDescription(std::string description);

    // A tighter bound than the session's maximumBufferedBodyBytes for this task's body (a
    // listing, say), set before resume(); -1 (the default) keeps the session's. On a download
    // task it bounds the file, which otherwise has no bound.
    int64_t maximumBufferedBodyBytes() const { return maximumBufferedBodyBytes_.load(); }
    void setMaximumBufferedBodyBytes(int64_t bytes) { maximumBufferedBodyBytes_ = bytes; }

    // A tighter bound than the session's timeoutIntervalForResource on this task's whole load, in
    // seconds (a folder listing, say), set before resume(); 0 (the default) keeps the session's.
    // Past it the load fails with NSURLErrorTimedOut, URLErrorDeadlineKey "maximumDuration",
    // however steadily the server sends.
    double maximumDuration() const { return maximumDuration_.load(); }
    void setMaximumDuration(double seconds) { maximumDuration_ = seconds; }

    // Whether the session's answer deadline (URLSessionConfiguration::answerTimeoutFactor) bounds
    // this task: by default data and upload tasks are bound and download tasks are not. Off for
    // an answer that lasts as long as its reader takes it (a media stream, a file's contents
    // read on), on for a download that is a small answer of a service (a subtitle file). Set
    // before resume().
    bool boundsAnswer() const;
    void setBoundsAnswer(bool bounded) { boundsAnswer_ = bounded ? 1 : 0; }

    // Sees each piece of a data task's body on the session's worker as it arrives, besides the
    // body the completion gets, so that a large answer can be read while it loads. Only the
    // final answer's body is shown: not a redirect's, nor a challenged answer's. Set before
    // resume(); the observer must be quick and must not call into the session.
    using BodyObserver = std::function<void(std::string_view piece)>;
    void setBodyObserver(BodyObserver observer) { bodyObserver_ = std::move(observer); }

    // Takes a data task's final body on the session's worker as it arrives, instead of keeping it
    // for the completion (which then gets none) or handing it to the delegate: for a caller that
    // passes the body on at its reader's pace. The sink returns false to leave the piece untaken
    // and pause the transfer (nothing more is read from the server meanwhile, and the load does
    // not count as idle); resumeBody(), from any thread, offers the piece again. Set before
    // resume(); the sink must be quick and must not call into the session.
    using BodySink = std::function<bool(std::string_view piece)>;
    void setBodySink(BodySink sink) { bodySink_ = std::move(sink); }
    void resumeBody();

protected:
    // For tasks that keep their own life cycle: the counters tell the observers.
    void setCount(CountKey key, int64_t value);
    void setState(State state) { state_ = state; }
    void setError(std::optional<NSError> error) {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }

private:
    friend class URLSession;

    std::weak_ptr<URLSession> session_;
    // From resume() until it has ended, a task keeps its session alive, as on the platform.
    // Guarded by mutex_.
    std::shared_ptr<URLSession> keepAlive_;
    const URLRequest request_;
    const uint64_t identifier_;
    const Kind kind_;
    std::atomic<State> state_{State::suspended};
    std::atomic<bool> started_{false}, finished_{false};
    // Set when the delegate refused the response: later chunks are dropped.
    std::atomic<bool> responseRefused_{false};
    std::atomic<int64_t> bytesReceived_{0}, bytesSent_{0}, bytesExpectedToReceive_{-1},
        bytesExpectedToSend_{0};
    std::atomic<int64_t> maximumBufferedBodyBytes_{-1};
    std::atomic<double> maximumDuration_{0};
    std::atomic<int> boundsAnswer_{-1}; // -1: as the kind says
    mutable std::mutex mutex_;
    std::optional<HTTPURLResponse> response_;
    std::optional<NSError> error_;
    std::string description_;
    uint64_t nextObserverToken_ = 1;
    std::map<uint64_t, std::shared_ptr<CountObserver>> countObservers_;
    // Set by the session when it makes the task; called once when present.
    std::function<void(std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>)>
        dataHandler_;
    std::function<void(std::optional<URL>, std::optional<HTTPURLResponse>, std::optional<NSError>)>
        fileHandler_;
    bool hasHandler_ = false;
    // Set before resume(), read on the worker only.
    BodyObserver bodyObserver_;
    BodySink bodySink_;
    // The body of an upload task: a local file or bytes (else the request's own body).
    std::optional<URL> uploadFile_;
    std::optional<Data> uploadData_;
    // Synchronous loads are answered on the worker, not the delegate queue.
    bool answerOnWorker_ = false;
    // After an answered challenge (guarded by mutex_): the credential, how to send it, where
    // (the URL that asked, never the hosts a redirect passes through) and how often it failed.
    std::optional<URLCredential> credential_;
    std::string authMethod_;
    std::optional<URL> authURL_;
    // The URL that asked was reached by leaving the request's origin: its credential headers
    // stay behind on the retry too.
    bool authWithoutCredentialHeaders_ = false;
    int failureCount_ = 0;
};

class URLSessionDataTask : public URLSessionTask {
public:
    using URLSessionTask::URLSessionTask;
};

// A data task whose body is a file, bytes or a stream.
class URLSessionUploadTask : public URLSessionDataTask {
public:
    using URLSessionDataTask::URLSessionDataTask;
};

// The body goes to a private temporary file instead of memory.
class URLSessionDownloadTask : public URLSessionTask {
public:
    using URLSessionTask::URLSessionTask;
};
