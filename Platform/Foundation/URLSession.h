#pragma once
// HTTP(S) loads over libcurl. Each session runs its transfers on one worker thread of its own
// (libcurl's multi interface) and reports on its delegate queue: a serial DispatchQueue (by
// default a private one) or an OperationQueue, on which the session's calls still come one at
// a time, in order. Never on the worker, except for synchronousDataTask.
//
// Like the platform, an HTTP error status is not a transport error: a 404 completes with its
// body and response, and no error. Transport failures are NSURLErrorDomain errors (see
// URLError.h). Redirects (http/https only) are followed up to 10 times, unless the configuration
// says not to. A request whose headers carry a credential (CredentialedAddress::
// isCredentialHeader: a login, a token, a cookie) sends them only while its redirects stay on
// its first address's origin (scheme, host and port); from the first hop that leaves it on,
// they stay behind, and so does a credential a challenge was answered with. Other headers,
// the method and the body go on as libcurl's own following sends them.
//
// Size: a data task keeps at most the configuration's maximumBufferedBodyBytes (or its own,
// tighter bound) of body in memory, and a compressed body inflates to at most
// maximumDecodedBodyBytes; past either it fails with NSURLErrorDataLengthExceedsMaximum.
//
// Time: a load fails with NSURLErrorTimedOut after the request timeout without a byte (the
// idle timer), when its answer head has not arrived whole within the request timeout of the
// request's last byte (however steadily it trickles in, interim heads included; URLErrorDeadlineKey
// "responseHead"), when a data task's whole answer has not ended within the configuration's
// answerTimeoutFactor times the request timeout ("answer"), past the configuration's resource
// timeout, and past the task's own maximumDuration.
//
// Connections: a kept plain HTTP connection that holds bytes before the next request goes out on
// it (an answer longer than it said) is not reused; the request goes on a new connection.
//
// Authentication: a 401 (or 407) with a challenge goes to the delegate before anything else
// of that answer. An answer with a credential loads again from the URL that asked, sending the
// credential only there (Basic or Digest as the server asked; Digest through libcurl's own
// exchange); default handling or rejection hands the 401 on as the load's answer; cancelling
// ends the load with NSURLErrorCancelled. Without a delegate the 401 is the answer.
//
// TLS: certificates are checked by OpenSSL against the system's CAs and the host name unless
// the configuration turns that off (only a source's own setting does). When the check fails,
// the delegate hears a server-trust challenge with what OpenSSL found; no answer turns the
// failure into acceptance: cancelling ends the load with NSURLErrorCancelled, any other answer
// with NSURLErrorServerCertificateUntrusted.
//
// Lifetime: a resumed task keeps its session alive until it has ended, so a session made for
// one load may be dropped right after resume(), as on the platform. The worker stops once the
// last reference is gone; a task resumed after that answers NSURLErrorCancelled.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSessionConfiguration.h"
#include "Platform/Foundation/URLSessionDelegate.h"
#include "Platform/Foundation/URLSessionTask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class DispatchQueue;
class OperationQueue;
class FileProviderStreamTask;
struct SocketStreamPair;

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
    // The delegate is held weakly: its owner keeps it alive.
    static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration,
                                            std::weak_ptr<URLSessionDelegate> delegate,
                                            std::shared_ptr<DispatchQueue> delegateQueue = nullptr);
    static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration,
                                            std::weak_ptr<URLSessionDelegate> delegate,
                                            std::shared_ptr<OperationQueue> delegateQueue);
    ~URLSession();

    const URLSessionConfiguration& configuration() const { return configuration_; }
    // The serial queue the session reports on; none when it reports on an OperationQueue.
    const std::shared_ptr<DispatchQueue>& delegateQueue() const { return delegateQueue_; }
    const std::shared_ptr<OperationQueue>& delegateOperationQueue() const { return delegateOperationQueue_; }
    std::shared_ptr<URLSessionDelegate> delegate() const { return delegate_.lock(); }

    std::string sessionDescription() const;
    void setSessionDescription(std::string description);

    // With an empty completion the task reports to the delegate.
    std::shared_ptr<URLSessionDataTask> dataTask(const URLRequest& request, DataCompletion completion = {});
    std::shared_ptr<URLSessionDataTask> dataTask(const URL& url, DataCompletion completion = {});
    std::shared_ptr<URLSessionUploadTask> uploadTask(const URLRequest& request, const URL& fromFile,
                                                     DataCompletion completion = {});
    std::shared_ptr<URLSessionUploadTask> uploadTask(const URLRequest& request, Data fromData,
                                                     DataCompletion completion = {});
    // The body is the request's httpBodyStream; the task reports to the delegate.
    std::shared_ptr<URLSessionUploadTask> uploadTask(const URLRequest& streamedRequest);
    std::shared_ptr<URLSessionDownloadTask> downloadTask(const URLRequest& request,
                                                         DownloadCompletion completion = {});
    std::shared_ptr<URLSessionDownloadTask> downloadTask(const URL& url, DownloadCompletion completion = {});

    // A TCP connection task to host:port, made by the file-provider module (which defines
    // these, as the platform's extension of the session); it reports to this session's
    // delegate. Each call makes a new task, suspended.
    std::shared_ptr<FileProviderStreamTask> fpstreamTask(const std::string& hostName, int port);
    // Over a pair made elsewhere (listenForOneConnection); TLS checks `tlsPeerName`.
    std::shared_ptr<FileProviderStreamTask> fpstreamTask(SocketStreamPair streams,
                                                         const std::string& tlsPeerName);

    // Cancels every task; tasks resumed later complete at once with NSURLErrorCancelled. Once
    // every task has ended, the delegate hears didBecomeInvalid.
    void invalidateAndCancel();
    // Lets running tasks end, refuses new ones (NSURLErrorCancelled), then didBecomeInvalid.
    void finishTasksAndInvalidate();

    struct DataTaskResult {
        std::optional<Data> data;
        std::optional<HTTPURLResponse> response;
        std::optional<NSError> error;
    };
    // Loads and waits, for worker threads only (it blocks). Gives up after
    // `timeoutSeconds` of real time with NSURLErrorTimedOut. The result does
    // not pass through the delegate queue, so it cannot deadlock on it.
    DataTaskResult synchronousDataTask(const URLRequest& request, double timeoutSeconds);
    // The awaited load of worker code: waits (blocking, so never on the main thread) until the
    // load ends. `installCanceller` is handed the function that cancels it, for the caller's
    // own cancellation to call from any thread; the load then ends with NSURLErrorCancelled.
    DataTaskResult data(const URL& url, const std::function<void(std::function<void()>)>& installCanceller = {});

    struct Engine;

private:
    friend class URLSessionTask;
    URLSession(URLSessionConfiguration configuration, std::weak_ptr<URLSessionDelegate> delegate,
               std::shared_ptr<DispatchQueue> delegateQueue, std::shared_ptr<OperationQueue> operationQueue);
    static std::shared_ptr<URLSession> create(URLSessionConfiguration configuration,
                                              std::weak_ptr<URLSessionDelegate> delegate,
                                              std::shared_ptr<DispatchQueue> delegateQueue,
                                              std::shared_ptr<OperationQueue> operationQueue);
    template <class T> std::shared_ptr<T> makeTask(const URLRequest& request, URLSessionTask::Kind kind);

    void start(const std::shared_ptr<URLSessionTask>& task);
    void cancel(const std::shared_ptr<URLSessionTask>& task);

    const URLSessionConfiguration configuration_;
    const std::weak_ptr<URLSessionDelegate> delegate_;
    std::shared_ptr<DispatchQueue> delegateQueue_;
    std::shared_ptr<OperationQueue> delegateOperationQueue_;
    std::shared_ptr<Engine> engine_;
    std::atomic<uint64_t> nextTaskIdentifier_{1};
    mutable std::mutex descriptionMutex_;
    std::string sessionDescription_;
};
