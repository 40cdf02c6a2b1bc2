#pragma once
// HTTP(S) loads over libcurl. Each session runs its transfers on one worker
// thread of its own and calls completion handlers on its delegate queue (a
// serial DispatchQueue; by default a private one, never the worker).
//
// Like the platform, an HTTP error status is not a transport error: a 404
// completes with its body and response, and no error. Transport failures are
// NSURLErrorDomain errors (see URLError.h). Redirects (http/https only) are
// followed up to 10 times. TLS certificates are verified unless the session's
// configuration turns that off.
//
// Lifetime: a resumed task keeps its session alive until its handler has run,
// so a session made for one load may be dropped right after resume(), as on
// the platform. The worker stops once the last reference is gone; a task
// resumed after that answers NSURLErrorCancelled. invalidateAndCancel() ends
// every load now.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSessionConfiguration.h"
#include "Platform/Foundation/URLSessionTask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DispatchQueue;

class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    using DataCompletion =
        std::function<void(std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>)>;
    // The file is deleted after the handler returns: move it away inside it.
    using DownloadCompletion =
        std::function<void(std::optional<URL>, std::optional<HTTPURLResponse>, std::optional<NSError>)>;

    static std::shared_ptr<URLSession> shared();
    static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration = {},
                                            std::shared_ptr<DispatchQueue> delegateQueue = nullptr);
    ~URLSession();

    const URLSessionConfiguration& configuration() const { return configuration_; }
    const std::shared_ptr<DispatchQueue>& delegateQueue() const { return delegateQueue_; }

    std::shared_ptr<URLSessionDataTask> dataTask(const URLRequest& request, DataCompletion completion);
    std::shared_ptr<URLSessionDataTask> dataTask(const URL& url, DataCompletion completion);
    std::shared_ptr<URLSessionDownloadTask> downloadTask(const URLRequest& request,
                                                         DownloadCompletion completion);
    std::shared_ptr<URLSessionDownloadTask> downloadTask(const URL& url, DownloadCompletion completion);

    // Cancels every task; later tasks complete at once with NSURLErrorCancelled.
    void invalidateAndCancel();

    struct DataTaskResult {
        std::optional<Data> data;
        std::optional<HTTPURLResponse> response;
        std::optional<NSError> error;
    };
    // Loads and waits, for worker threads only (it blocks). Gives up after
    // `timeoutSeconds` of real time with NSURLErrorTimedOut. The result does
    // not pass through the delegate queue, so it cannot deadlock on it.
    DataTaskResult synchronousDataTask(const URLRequest& request, double timeoutSeconds);

    struct Engine;

private:
    friend class URLSessionTask;
    URLSession(URLSessionConfiguration configuration, std::shared_ptr<DispatchQueue> delegateQueue);

    void start(const std::shared_ptr<URLSessionTask>& task);
    void cancel(const std::shared_ptr<URLSessionTask>& task);

    const URLSessionConfiguration configuration_;
    std::shared_ptr<DispatchQueue> delegateQueue_;
    std::shared_ptr<Engine> engine_;
    std::atomic<uint64_t> nextTaskIdentifier_{1};
};
