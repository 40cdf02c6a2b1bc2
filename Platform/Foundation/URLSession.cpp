#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionTrust.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/HTTPResponseHead.h"
#include "Platform/Foundation/InputStream.h"
#include "Platform/Foundation/TemporaryFile.h"
#include "Platform/Foundation/URLComponents.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Errors carry the URL without user info or query: they end up in logs.
std::string loggableURL(const URLRequest& request) {
    return request.url ? request.url->redactedString() : std::string();
}

long urlErrorCode(CURLcode code, bool writeFailed) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_WEIRD_SERVER_REPLY:
        return NSURLErrorBadServerResponse;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return NSURLErrorNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
        return NSURLErrorHTTPTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
        return NSURLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return NSURLErrorSecureConnectionFailed;
    case CURLE_BAD_CONTENT_ENCODING:
        return NSURLErrorCannotDecodeContentData;
    case CURLE_FILESIZE_EXCEEDED:
        return NSURLErrorDataLengthExceedsMaximum;
    case CURLE_LOGIN_DENIED:
        return NSURLErrorUserAuthenticationRequired;
    case CURLE_WRITE_ERROR:
        return writeFailed ? NSURLErrorCannotWriteToFile : NSURLErrorUnknown;
    default:
        return NSURLErrorUnknown;
    }
}

std::string lowercased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The scheme and realm of the first challenge in a WWW-Authenticate field.
struct ChallengeHeader {
    std::string scheme;
    std::optional<std::string> realm;
};

ChallengeHeader parseChallenge(std::string_view field) {
    ChallengeHeader header;
    field = trim(field);
    auto space = field.find_first_of(" \t");
    header.scheme = lowercased(std::string(field.substr(0, space)));
    if (space == std::string_view::npos) return header;
    std::string rest = lowercased(std::string(field.substr(space)));
    auto at = rest.find("realm=");
    if (at == std::string::npos) return header;
    std::string_view value = std::string_view(field).substr(space + at + 6);
    if (!value.empty() && value.front() == '"') {
        auto end = value.find('"', 1);
        header.realm = std::string(value.substr(1, end == std::string_view::npos ? end : end - 1));
    } else {
        header.realm = std::string(trim(value.substr(0, value.find(','))));
    }
    return header;
}

std::string authenticationMethod(const std::string& scheme) {
    if (scheme == "basic") return NSURLAuthenticationMethodHTTPBasic;
    if (scheme == "digest") return NSURLAuthenticationMethodHTTPDigest;
    if (scheme == "ntlm") return NSURLAuthenticationMethodNTLM;
    if (scheme == "negotiate") return NSURLAuthenticationMethodNegotiate;
    return NSURLAuthenticationMethodDefault;
}

long streamErrorCode(const std::optional<NSError>& error) {
    if (!error || error->domain != NSPOSIXErrorDomain) return NSURLErrorCannotOpenFile;
    switch (error->code) {
    case ENOENT:
        return NSURLErrorFileDoesNotExist;
    case EISDIR:
        return NSURLErrorFileIsDirectory;
    case EACCES:
    case EPERM:
        return NSURLErrorNoPermissionsToReadFile;
    default:
        return NSURLErrorCannotOpenFile;
    }
}

URLRequestCachePolicy effectivePolicy(const URLRequest& request,
                                      const URLSessionConfiguration& configuration) {
    return request.cachePolicy == URLRequestCachePolicy::useProtocolCachePolicy
               ? configuration.requestCachePolicy
               : request.cachePolicy;
}

bool isGET(const URLRequest& request) {
    return request.httpMethod.empty() || request.httpMethod == "GET";
}

// Calls its action once: when called, or (with the default answer) when the last copy of it
// goes without having been called, so that a question a delegate drops never hangs a load.
template <class... Args> class Once {
public:
    Once(std::function<void(Args...)> action, std::function<void()> dropped)
        : action_(std::move(action)), dropped_(std::move(dropped)) {}
    ~Once() {
        if (!done_.exchange(true) && dropped_) dropped_();
    }
    void operator()(Args... args) {
        if (done_.exchange(true)) return;
        action_(std::move(args)...);
    }

private:
    std::function<void(Args...)> action_;
    std::function<void()> dropped_;
    std::atomic<bool> done_{false};
};

// Hands the session's reports to its delegate queue in order: a serial DispatchQueue keeps
// order itself; on an OperationQueue (which may run operations side by side) one operation at
// a time drains the reports.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    Channel(std::shared_ptr<DispatchQueue> queue, std::shared_ptr<OperationQueue> operations)
        : queue_(std::move(queue)), operations_(std::move(operations)) {}

    void post(std::function<void()> block) {
        if (queue_) {
            queue_->async(std::move(block));
            return;
        }
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(block));
            if (draining_) return;
            draining_ = true;
        }
        operations_->addOperation([self = shared_from_this()] { self->drain(); });
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> block;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty()) {
                    draining_ = false;
                    return;
                }
                block = std::move(pending_.front());
                pending_.pop_front();
            }
            block();
        }
    }

    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<OperationQueue> operations_;
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool draining_ = false;
};

bool isAddressLiteral(std::string host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

int trustDataIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace

// ---------------------------------------------------------------------------
// The worker: one thread and one curl multi handle per session.

namespace {

// Authorities trusted beside the system's (URLSessionTrust).
std::mutex authoritiesMutex;
std::vector<X509*>& authorityList() {
    // Kept for the process: a transfer may be reading them at exit.
    static auto* list = new std::vector<X509*>();
    return *list;
}

std::vector<X509*> additionalAuthorities() {
    std::lock_guard lock(authoritiesMutex);
    return authorityList();
}

// The system's authorities, read once for the process and shared by every TLS context: libcurl
// does not cache them while a context callback is set, and reading the bundle again for each new
// connection cost several milliseconds of CPU each.
X509_STORE* systemTrustStore() {
    static X509_STORE* const store = [] {
        X509_STORE* made = X509_STORE_new();
        const char* file = nullptr;
        const char* directory = nullptr;
        std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
        if (easy) {
            curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &file);
            curl_easy_getinfo(easy.get(), CURLINFO_CAPATH, &directory);
        }
        if (made && file) X509_STORE_load_file(made, file);
        if (made && directory) X509_STORE_load_path(made, directory);
        ERR_clear_error();
        return made;
    }();
    return store;
}

// The TLS sessions of one session's connections, resumed by its later connections to the same
// host as a browser resumes them: the server's chain and signature are checked once, not on
// every new connection (libcurl keeps them per handle unless shared). Easy handles may be
// cleaned up off the worker, so the share locks.
struct TLSSessionShare {
    CURLSH* handle = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    TLSSessionShare() : handle(curl_share_init()) {
        if (!handle) return;
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &TLSSessionShare::lock);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &TLSSessionShare::unlock);
        curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~TLSSessionShare() {
        if (handle) curl_share_cleanup(handle);
    }
    TLSSessionShare(const TLSSessionShare&) = delete;
    TLSSessionShare& operator=(const TLSSessionShare&) = delete;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<TLSSessionShare*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<TLSSessionShare*>(self)->locks[data].unlock();
    }
};

} // namespace

struct URLSession::Engine : std::enable_shared_from_this<URLSession::Engine> {
    using Task = std::shared_ptr<URLSessionTask>;

    struct Transfer {
        Engine* engine = nullptr;
        Task task;
        // Outlives the handle that uses it: a transfer held by a delegate may outlive the engine.
        std::shared_ptr<TLSSessionShare> share;
        std::unique_ptr<CURL, EasyDeleter> easy;
        std::unique_ptr<curl_slist, SlistDeleter> headerList;
        std::unique_ptr<curl_slist, SlistDeleter> connectToList;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        std::string url;
        // The request's own URL when the load was pinned to its address (pinToAddress).
        std::optional<std::string> pinnedFrom;
        Data body;
        std::optional<TemporaryFile> file;
        std::shared_ptr<InputStream> bodyStream;
        bool writeFailed = false;
        bool readFailed = false;
        // Size bounds of a data task's body (not of a download's file). `decoded` counts the
        // body after libcurl's decoding; it is bounded only when the answer came compressed.
        int64_t bufferLimit = 0;
        bool compressed = false;
        int64_t decoded = 0;
        // The limit the answer went past, with its description; the load then fails.
        std::string exceededLimit, exceededDescription;
        // Headers of the response being received; a redirect or 1xx starts a new one.
        HTTPResponseHead head;
        bool responsePublished = false;
        // A 401/407 that goes to the delegate: its body is held back meanwhile.
        bool challenged = false;
        // A complete 200 answer to a GET is kept in the URL cache.
        bool cacheable = false;
        Data cacheBody;
        // What OpenSSL's check of the server's chain found (worker thread only).
        URLServerTrust trust;
        double idleTimeout = 60;
        SteadyClock::time_point lastActivity = SteadyClock::now();
        curl_off_t lastUploaded = 0;
        // The answer head has the request timeout (idleTimeout) to arrive whole, counted from
        // the request's last byte sent or, for a head after another answer (a 1xx, a redirect
        // libcurl follows), that answer's last byte. Unlike the idle timer, a head's own lines
        // never reset it: a head sent a byte a second would otherwise never time out.
        SteadyClock::time_point headClock = SteadyClock::now();
        bool headWhole = false;
        // The session's deadline on the whole answer, in seconds (0: none), counted from the
        // request's last byte (hops.requestSent).
        double answerDeadline = 0;
        // What ran out of time when a deadline ended the load, for its error.
        std::string lateDeadline, lateDescription;
        // A kept connection that had bytes waiting before this request went out (an answer
        // before it was longer than it said): they would be read as this request's answer, so
        // the request is made again on a connection of its own.
        bool staleConnection = false;
        bool freshConnection = false;

        // Called after `head` took the line. An interim head (1xx) is not the answer's head: the
        // final one is still to come, on the same clock, so a server sending "102 Processing"
        // now and then does not hold the request for ever.
        void noteHeadLine(std::string_view line) {
            if (line.starts_with("HTTP/")) {
                headWhole = false;
            } else if ((line == "\r\n" || line == "\n") && (head.status < 100 || head.status > 199)) {
                headWhole = true;
                headClock = SteadyClock::now();
            }
        }
        // Download progress for the delegate: a report at most every reportInterval, and only
        // when the last one has been delivered; each carries every byte written since the one
        // before. A call per received block would wake the delegate queue (and the provider's
        // main-queue notices) for every 16 KiB.
        struct WriteReports {
            std::atomic<int64_t> unreported{0};
            std::atomic<bool> queued{false};
            SteadyClock::time_point lastPost{}; // worker thread only
            int64_t delivered = 0;              // delegate queue only
        };
        std::shared_ptr<WriteReports> writeReports = std::make_shared<WriteReports>();
        // Redirects of a request with credential headers are followed here, a transfer per hop:
        // libcurl would send them to whatever host a Location names (it holds back only
        // Authorization and Cookie). Each hop goes on with the hop before's method, body and
        // headers, as libcurl's own following does, except that once a hop leaves the origin
        // (scheme, host and port) of the load's first address, the credential headers and an
        // answered challenge's credential stay behind for the rest of the load.
        struct Hops {
            bool bySession = false;
            int followed = 0;
            std::string method;
            bool withBody = true;
            bool credentialHeaders = true;
            bool onOrigin = true;
            std::optional<URL> origin;
            // The whole load shares the resource timeout, as it does when libcurl follows.
            SteadyClock::time_point started = SteadyClock::now();
            // The request's last byte sent: the answer's deadline counts from here, so that an
            // upload's own time is not the answer's.
            SteadyClock::time_point requestSent = SteadyClock::now();
        } hops;
        // What a followed redirect sent of its own body, dropped; past a bound the hop stops
        // reading it (a redirect's body can be endless) and goes on to its Location.
        int64_t redirectBody = 0;
        bool redirectCut = false;
        // The body sink refused a piece: libcurl holds it until resumeBody().
        bool bodyPaused = false;
    };

    URLSessionConfiguration configuration;
    std::weak_ptr<URLSessionDelegate> delegateRef;
    std::weak_ptr<URLSession> owner;
    std::shared_ptr<Channel> channel;
    std::shared_ptr<TLSSessionShare> tlsSessions = std::make_shared<TLSSessionShare>();
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::thread thread;

    std::mutex mutex; // guards the block below
    std::deque<Task> toStart;
    std::vector<Task> toCancel;
    std::vector<Task> toResumeBody;
    // Tasks whose challenge is with the delegate.
    std::set<Task> awaiting;
    bool stopping = false;
    bool draining = false;
    // The session that asked to be invalidated, kept until the delegate has heard of it.
    std::shared_ptr<URLSession> invalidator;

    // Worker thread only.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    // Sockets of connections an answer ended on, by local port (noteKeptSocket).
    std::map<int, curl_socket_t> keptSockets;

    Engine(URLSessionConfiguration configuration, std::weak_ptr<URLSessionDelegate> delegate,
           std::shared_ptr<Channel> channel)
        : configuration(std::move(configuration)), delegateRef(std::move(delegate)),
          channel(std::move(channel)) {
        initCurlOnce();
        multi.reset(curl_multi_init());
        curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(std::max(1, this->configuration.httpMaximumConnectionsPerHost)));
    }

    void launch() {
        // Under the join lock: process exit may be stopping and joining this engine already,
        // from the registry, while another thread makes its session.
        std::lock_guard join(joinMutex);
        {
            std::lock_guard lock(mutex);
            // Stopped before it started (the process is exiting): no thread to start or join.
            if (stopping) return;
        }
        // The thread keeps the engine alive until it has answered every task.
        thread = std::thread([self = shared_from_this()] { self->run(); });
    }

    void wake() { curl_multi_wakeup(multi.get()); }

    // Stops the worker and waits for it, unless called on the worker itself.
    // Both the session's destructor and process exit may call it.
    void shutdown() {
        stop();
        std::lock_guard lock(joinMutex);
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    std::mutex joinMutex;

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake();
    }

    void invalidate(std::shared_ptr<URLSession> session, bool cancelRunning) {
        {
            std::lock_guard lock(mutex);
            if (invalidator || stopping) return;
            invalidator = std::move(session);
            draining = true;
            if (cancelRunning) stopping = true;
        }
        wake();
    }

    // Any thread. False when the session takes no more tasks. A restart (after a challenge)
    // belongs to a task already in flight, which a draining session still finishes.
    bool enqueueStart(const Task& task, bool restart = false) {
        {
            std::lock_guard lock(mutex);
            awaiting.erase(task);
            if (stopping || (draining && !restart)) return false;
            toStart.push_back(task);
        }
        wake();
        return true;
    }

    void enqueueCancel(const Task& task) {
        {
            std::lock_guard lock(mutex);
            auto pending = std::find(toStart.begin(), toStart.end(), task);
            if (pending != toStart.end()) {
                toStart.erase(pending);
            } else if (!stopping && task->started_ && !awaiting.count(task)) {
                toCancel.push_back(task);
                wake();
                return;
            }
            awaiting.erase(task);
        }
        wake();
        // Never handed to the worker, or waiting for the delegate's answer.
        finish(task, std::nullopt, std::nullopt, std::nullopt,
               makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
    }

    std::shared_ptr<URLSessionDelegate> delegate() const { return delegateRef.lock(); }

    // Runs `call` with the session and its delegate on the delegate queue, if both still exist.
    void post(std::function<void(URLSession&, URLSessionDelegate&)> call) {
        auto session = owner.lock();
        if (!session) return;
        channel->post([session = std::move(session), weak = delegateRef, call = std::move(call)] {
            if (auto delegate = weak.lock()) call(*session, *delegate);
        });
    }

    // Ends a task exactly once: its completion handler, or its delegate's last calls, on the
    // delegate queue (or at once for a synchronous load). A download's file is removed after.
    void finish(const Task& task, std::optional<Data> data, std::optional<std::string> filePath,
                std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
        if (task->finished_.exchange(true)) {
            if (filePath) unlink(filePath->c_str());
            return;
        }
        {
            std::lock_guard lock(task->mutex_);
            if (response) task->response_ = response;
            task->error_ = error;
        }
        std::shared_ptr<URLSession> keepAlive;
        {
            std::lock_guard lock(task->mutex_);
            keepAlive = std::move(task->keepAlive_);
        }
        if (!keepAlive) keepAlive = owner.lock();
        task->state_ = URLSessionTask::State::completed;
        std::function<void()> call;
        if (task->hasHandler_ || !keepAlive) {
            call = handlerCall(task, std::move(data), std::move(filePath), std::move(response),
                               std::move(error));
        } else {
            call = [task, weak = delegateRef, filePath = std::move(filePath), error = std::move(error),
                    session = keepAlive]() {
                auto delegate = weak.lock();
                if (filePath) {
                    if (auto downloads = std::dynamic_pointer_cast<URLSessionDownloadDelegate>(delegate))
                        downloads->didFinishDownloading(*session, static_cast<URLSessionDownloadTask&>(*task),
                                                        URL::fileURLWithPath(*filePath, false));
                    unlink(filePath->c_str());
                }
                if (auto tasks = std::dynamic_pointer_cast<URLSessionTaskDelegate>(delegate))
                    tasks->didComplete(*session, *task, error);
            };
        }
        // The session is let go only after the call: never on the worker, which its
        // destructor joins.
        auto wrapped = [call = std::move(call), keepAlive = std::move(keepAlive)]() mutable {
            call();
            keepAlive.reset();
        };
        if (task->answerOnWorker_)
            wrapped();
        else
            channel->post(std::move(wrapped));
    }

    static std::function<void()> handlerCall(const Task& task, std::optional<Data> data,
                                             std::optional<std::string> filePath,
                                             std::optional<HTTPURLResponse> response,
                                             std::optional<NSError> error) {
        return [task, data = std::move(data), filePath = std::move(filePath), response = std::move(response),
                error = std::move(error)]() mutable {
            if (task->kind_ == URLSessionTask::Kind::download) {
                auto handler = std::move(task->fileHandler_);
                std::optional<URL> fileURL;
                if (filePath) fileURL = URL::fileURLWithPath(*filePath, false);
                if (handler) handler(std::move(fileURL), std::move(response), std::move(error));
                // As on the platform: the handler had its chance to move the file.
                if (filePath) unlink(filePath->c_str());
            } else {
                auto handler = std::move(task->dataHandler_);
                if (handler) handler(std::move(data), std::move(response), std::move(error));
            }
        };
    }

    // For a task whose session is gone: only a completion handler can hear of it.
    static void finishOrphan(const Task& task) {
        if (task->finished_.exchange(true)) return;
        auto error = makeURLError(NSURLErrorCancelled, loggableURL(task->request_));
        {
            std::lock_guard lock(task->mutex_);
            task->error_ = error;
        }
        task->state_ = URLSessionTask::State::completed;
        if (task->hasHandler_)
            DispatchQueue::global()->async(
                handlerCall(task, std::nullopt, std::nullopt, std::nullopt, error));
    }

    // An answer that did not stream to the delegate as it came (from the cache, or a 401 the
    // delegate let through): a delegate's data task hears its response and body first.
    void answer(const Task& task, HTTPURLResponse response, Data body, std::optional<std::string> filePath) {
        if (!task->hasHandler_ && task->kind_ != URLSessionTask::Kind::download) {
            publishToDelegate(task, response);
            if (!body.empty()) postData(task, std::move(body));
            finish(task, std::nullopt, std::nullopt, std::move(response), std::nullopt);
            return;
        }
        finish(task, std::move(body), std::move(filePath), std::move(response), std::nullopt);
    }

    void publishToDelegate(const Task& task, const HTTPURLResponse& response) {
        post([task, response](URLSession& session, URLSessionDelegate& delegate) {
            auto* data = dynamic_cast<URLSessionDataDelegate*>(&delegate);
            if (!data) return;
            auto decide = std::make_shared<Once<URLSessionResponseDisposition>>(
                [task](URLSessionResponseDisposition disposition) {
                    if (disposition != URLSessionResponseDisposition::cancel) return;
                    task->responseRefused_ = true;
                    task->cancel();
                },
                nullptr);
            data->didReceiveResponse(session, static_cast<URLSessionDataTask&>(*task), response,
                                     [decide](URLSessionResponseDisposition d) { (*decide)(d); });
        });
    }

    void postData(const Task& task, Data chunk) {
        post([task, chunk = std::move(chunk)](URLSession& session, URLSessionDelegate& delegate) {
            if (task->responseRefused_ || task->state_ == URLSessionTask::State::canceling) return;
            if (auto* data = dynamic_cast<URLSessionDataDelegate*>(&delegate))
                data->didReceiveData(session, static_cast<URLSessionDataTask&>(*task), chunk);
        });
    }

    void run() {
        for (;;) {
            std::deque<Task> starts;
            std::vector<Task> cancels;
            bool stop;
            {
                std::lock_guard lock(mutex);
                starts.swap(toStart);
                cancels.swap(toCancel);
                stop = stopping;
            }
            for (auto& task : starts)
                begin(task, stop);
            for (auto& task : cancels)
                cancelRunning(task);
            resumeBodies();
            if (stop) break;
            {
                std::lock_guard lock(mutex);
                if (draining && transfers.empty() && toStart.empty() && toCancel.empty() &&
                    awaiting.empty()) {
                    stopping = true;
                    break;
                }
            }

            int running = 0;
            curl_multi_perform(multi.get(), &running);
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &running)) {
                if (message->msg == CURLMSG_DONE) complete(message->easy_handle, message->data.result);
            }
            expireIdleTransfers();

            int waitMs = 1000;
            if (!transfers.empty()) {
                long curlTimeout = -1;
                curl_multi_timeout(multi.get(), &curlTimeout);
                // Idle timeouts are ours, checked at least ten times a second.
                waitMs = curlTimeout < 0 ? 100 : static_cast<int>(std::min<long>(curlTimeout, 100));
            }
            curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
        }
        // Shutting down: every task still here hears that it was cancelled.
        for (auto& [easy, transfer] : transfers) {
            curl_multi_remove_handle(multi.get(), easy);
            finish(transfer->task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorCancelled, loggableURL(transfer->task->request_)));
        }
        transfers.clear();
        std::deque<Task> late;
        std::set<Task> waiting;
        std::shared_ptr<URLSession> invalidated;
        {
            std::lock_guard lock(mutex);
            late.swap(toStart);
            waiting.swap(awaiting);
            invalidated = std::move(invalidator);
        }
        for (auto& task : late)
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
        for (auto& task : waiting)
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
        if (invalidated) {
            // After every task's last report, in queue order.
            channel->post([session = std::move(invalidated), weak = delegateRef]() mutable {
                if (auto delegate = weak.lock()) delegate->didBecomeInvalid(*session, std::nullopt);
                session.reset();
            });
        }
    }

    void begin(const Task& task, bool stopping) {
        if (task->finished_) return; // cancelled on its way here
        const URLRequest& request = task->request_;
        if (stopping) {
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorCancelled, loggableURL(request)));
            return;
        }
        std::optional<URLCredential> credential;
        std::string method;
        std::optional<URL> target;
        bool withheld;
        {
            std::lock_guard lock(task->mutex_);
            credential = task->credential_;
            method = task->authMethod_;
            target = task->authURL_ ? task->authURL_ : request.url;
            withheld = task->authWithoutCredentialHeaders_;
        }
        if (!target || !target->host() || target->host()->empty()) {
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorBadURL, loggableURL(request)));
            return;
        }
        auto scheme = lowercased(target->scheme().value_or(""));
        if (scheme != "http" && scheme != "https") {
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorUnsupportedURL, loggableURL(request)));
            return;
        }

        auto transfer = std::make_unique<Transfer>();
        transfer->engine = this;
        transfer->task = task;
        transfer->url = target->absoluteString();
        transfer->trust.host = target->host().value_or("");
        transfer->idleTimeout = request.timeoutInterval != URLRequest::defaultTimeoutInterval
                                    ? request.timeoutInterval
                                    : configuration.timeoutIntervalForRequest;
        if (task->boundsAnswer() && configuration.answerTimeoutFactor > 0 && transfer->idleTimeout > 0)
            transfer->answerDeadline = configuration.answerTimeoutFactor * transfer->idleTimeout;
        transfer->bufferLimit = configuration.maximumBufferedBodyBytes;
        if (int64_t own = task->maximumBufferedBodyBytes(); own >= 0)
            transfer->bufferLimit = std::min(transfer->bufferLimit, own);
        if (task->kind_ == URLSessionTask::Kind::download) {
            auto file = TemporaryFile::create(FileManager::defaultManager().temporaryDirectory(), "download-",
                                              ".tmp");
            if (!file) {
                auto error = makeURLError(NSURLErrorCannotCreateFile, loggableURL(request));
                error.underlyingError = std::make_shared<NSError>(file.error());
                finish(task, std::nullopt, std::nullopt, std::nullopt, std::move(error));
                return;
            }
            transfer->file.emplace(std::move(*file));
        }
        // A fresh attempt (also after a challenge) counts from zero.
        task->setCount(URLSessionTask::CountKey::countOfBytesReceived, 0);
        task->setCount(URLSessionTask::CountKey::countOfBytesExpectedToReceive, -1);
        task->setCount(URLSessionTask::CountKey::countOfBytesSent, 0);

        auto& hops = transfer->hops;
        hops.method = request.httpMethod.empty() ? std::string("GET") : request.httpMethod;
        hops.origin = *target;
        hops.credentialHeaders = !withheld;
        const auto fields = headerFields(request);
        hops.bySession = configuration.followsRedirects &&
                         std::any_of(fields.begin(), fields.end(), [](const auto& field) {
                             return CredentialedAddress::isCredentialHeader(field.first);
                         });
        task->state_ = URLSessionTask::State::running;
        startTransfer(std::move(transfer), credential, method);
    }

    // Hands one hop of a load to libcurl.
    void startTransfer(std::unique_ptr<Transfer> transfer, const std::optional<URLCredential>& credential,
                       const std::string& method) {
        const Task task = transfer->task;
        CURL* easy = curl_easy_init();
        transfer->share = tlsSessions;
        transfer->easy.reset(easy);
        if (tlsSessions->handle) curl_easy_setopt(easy, CURLOPT_SHARE, tlsSessions->handle);
        if (auto error = configure(*transfer, task->request_, credential, method)) {
            finish(task, std::nullopt, std::nullopt, std::nullopt, std::move(error));
            return;
        }
        curl_multi_add_handle(multi.get(), easy);
        transfers.emplace(easy, std::move(transfer));
    }

    // The configuration's headers with the request's own over them.
    HTTPHeaderFields headerFields(const URLRequest& request) const {
        HTTPHeaderFields fields = configuration.httpAdditionalHeaders;
        for (const auto& [name, value] : request.allHTTPHeaderFields)
            fields.insert_or_assign(name, value);
        return fields;
    }

    static constexpr int kMaxRedirects = 10;
    static constexpr int64_t kMaxRedirectBody = 64 * 1024;

    // The answer is a redirect that this session follows itself; its body is not the load's.
    // As libcurl: any 3xx with a non-empty Location, except 304 (a conditional request's answer).
    static bool followsOn(const Transfer& transfer) {
        int status = transfer.head.status;
        if (!transfer.hops.bySession || status < 300 || status >= 400 || status == 304) return false;
        auto location = headerValue(transfer.head.headers, "Location");
        return location && !trim(*location).empty();
    }

    // Asks the Location of `previous` with the method rules of libcurl's following: 301 and 302
    // turn a POST into a GET, 303 turns all but GET and HEAD into a GET (both without the body);
    // 307, 308 and the rest keep the method and the body.
    void followRedirect(std::unique_ptr<Transfer> previous) {
        const Task task = previous->task;
        auto hops = previous->hops;
        if (hops.followed >= kMaxRedirects) {
            snprintf(previous->errorBuffer, CURL_ERROR_SIZE, "Maximum (%d) redirects followed",
                     kMaxRedirects);
            fail(*previous, NSURLErrorHTTPTooManyRedirects, CURLE_TOO_MANY_REDIRECTS);
            return;
        }
        auto current = URL::string(previous->url);
        std::string location(trim(headerValue(previous->head.headers, "Location").value_or("")));
        auto next = current ? URL::string(location, *current) : std::nullopt;
        if (!next || next->host().value_or("").empty()) {
            snprintf(previous->errorBuffer, CURL_ERROR_SIZE, "The redirect's Location is no address");
            fail(*previous, NSURLErrorBadURL, CURLE_URL_MALFORMAT);
            return;
        }
        auto scheme = lowercased(next->scheme().value_or(""));
        if (scheme != "http" && scheme != "https") {
            snprintf(previous->errorBuffer, CURL_ERROR_SIZE, "A redirect to a %s address is not followed",
                     scheme.c_str());
            fail(*previous, NSURLErrorUnsupportedURL, CURLE_UNSUPPORTED_PROTOCOL);
            return;
        }
        int status = previous->head.status;
        ++hops.followed;
        if (((status == 301 || status == 302) && hops.method == "POST") ||
            (status == 303 && hops.method != "GET" && hops.method != "HEAD")) {
            hops.method = "GET";
            hops.withBody = false;
        }
        if (!CredentialedAddress::sameOrigin(*hops.origin, *next)) {
            hops.onOrigin = false;
            hops.credentialHeaders = false;
        }

        auto transfer = std::make_unique<Transfer>();
        transfer->engine = this;
        transfer->task = task;
        transfer->url = next->absoluteString();
        transfer->trust.host = next->host().value_or("");
        transfer->idleTimeout = previous->idleTimeout;
        transfer->answerDeadline = previous->answerDeadline;
        transfer->bufferLimit = previous->bufferLimit;
        // A download's file: still empty, since the redirects' bodies were dropped.
        transfer->file = std::move(previous->file);
        transfer->writeReports = previous->writeReports;
        transfer->hops = std::move(hops);
        previous.reset();
        std::optional<URLCredential> credential;
        std::string method;
        if (transfer->hops.onOrigin) {
            std::lock_guard lock(task->mutex_);
            credential = task->credential_;
            method = task->authMethod_;
        }
        startTransfer(std::move(transfer), credential, method);
    }

    std::optional<NSError> configure(Transfer& transfer, const URLRequest& request,
                                     const std::optional<URLCredential>& credential,
                                     const std::string& method) {
        CURL* easy = transfer.easy.get();
        const auto& task = transfer.task;
        std::vector<std::string> connectTo = configuration.connectTo;
        pinToAddress(transfer, request, connectTo);
        curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION,
                         configuration.followsRedirects && !transfer.hops.bySession ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // Fewer, larger writes into a download's file over a plain connection (TLS hands over a
        // record at a time whatever the size).
        if (configuration.receiveBufferBytes > 0)
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, configuration.receiveBufferBytes);
        else if (transfer.file)
            curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, configuration.tlsCertificateVerification ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, configuration.tlsCertificateVerification ? 2L : 0L);
        if (configuration.tlsCertificateVerification) {
            // Only to learn what OpenSSL found; its verdict stands.
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Engine::onSSLContext);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer);
            // The context gets the shared store instead of reading the bundle itself.
            curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.idleTimeout * 1000));
        if (configuration.timeoutIntervalForResource > 0) {
            std::chrono::duration<double, std::milli> spent = SteadyClock::now() - transfer.hops.started;
            double left = std::max(configuration.timeoutIntervalForResource * 1000 - spent.count(), 1.0);
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(left, 2.0e9)));
        }
        refuseStaleConnections(transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        std::string agent = "Lumora/" + Bundle::main().shortVersionString();
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());

        // The credential an answered challenge gave, for the URL that asked only: libcurl
        // does not send it on to other hosts a redirect leads to.
        bool withCredential = credential && (credential->user || credential->password);
        if (withCredential) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, credential->user.value_or("").c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, credential->password.value_or("").c_str());
            long scheme = method == NSURLAuthenticationMethodHTTPBasic    ? CURLAUTH_BASIC
                          : method == NSURLAuthenticationMethodHTTPDigest ? CURLAUTH_DIGEST
                                                                          : CURLAUTH_ANY;
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, scheme);
        }

        const std::string& verb = transfer.hops.method;
        // The body: an upload task's file or bytes, else the request's stream, else its bytes.
        std::shared_ptr<InputStream> stream;
        const Data* body = nullptr;
        if (!transfer.hops.withBody) {
            // None: a redirect made the load a GET.
        } else if (task->uploadFile_) {
            stream = InputStream::make(*task->uploadFile_);
        } else if (task->uploadData_) {
            body = &*task->uploadData_;
        } else if (request.httpBodyStream) {
            stream = request.httpBodyStream;
        } else if (request.httpBody) {
            body = &*request.httpBody;
        }
        std::optional<int64_t> streamLength;
        if (stream) {
            if (stream->streamStatus() == StreamStatus::notOpen)
                stream->open();
            else
                stream->rewind();
            if (stream->streamStatus() == StreamStatus::error) {
                auto error = makeURLError(streamErrorCode(stream->streamError()), loggableURL(request));
                if (auto cause = stream->streamError())
                    error.underlyingError = std::make_shared<NSError>(*cause);
                return error;
            }
            streamLength = stream->length();
            if (!task->uploadFile_) {
                if (auto field = request.value("Content-Length")) {
                    char* end = nullptr;
                    long long value = std::strtoll(field->c_str(), &end, 10);
                    if (end && *end == '\0' && value >= 0) streamLength = value;
                }
            }
            transfer.bodyStream = stream;
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Engine::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Engine::onSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
            // Without a size libcurl sends the body chunked.
            if (streamLength)
                curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*streamLength));
            if (verb != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
            task->setCount(URLSessionTask::CountKey::countOfBytesExpectedToSend, streamLength.value_or(-1));
        } else if (verb == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (verb == "GET" && !body) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (!body && verb != "POST" && verb != "PUT" && verb != "PATCH") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
        } else {
            static const char empty[] = "";
            // The task keeps the request (and its body) alive for the whole transfer.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             body && !body->empty() ? reinterpret_cast<const char*>(body->data()) : empty);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body ? body->size() : 0));
            if (verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
            task->setCount(URLSessionTask::CountKey::countOfBytesExpectedToSend,
                           body ? static_cast<int64_t>(body->size()) : 0);
        }

        HTTPHeaderFields fields = headerFields(request);
        if (!transfer.hops.credentialHeaders)
            erase_if(fields,
                     [](const auto& field) { return CredentialedAddress::isCredentialHeader(field.first); });
        if (!transfer.hops.withBody) fields.erase("Content-Length");
        // A header that already failed gives way to the challenge's answer.
        if (withCredential) fields.erase("Authorization");
        // libcurl sends the size of a stream itself.
        if (stream) fields.erase("Content-Length");
        curl_slist* list = nullptr;
        // libcurl would otherwise wait for "100 Continue" before sending a body.
        if (!fields.count("Expect")) list = curl_slist_append(list, "Expect:");
        for (const auto& [name, value] : fields) {
            // A header value with a line break would let a caller inject headers.
            if (name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos)
                continue;
            // "Name;" is libcurl's way to send a header with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            list = curl_slist_append(list, line.c_str());
        }
        transfer.headerList.reset(list);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
        if (!connectTo.empty()) {
            curl_slist* mappings = nullptr;
            for (const auto& mapping : connectTo)
                mappings = curl_slist_append(mappings, mapping.c_str());
            transfer.connectToList.reset(mappings);
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, mappings);
        }
        return std::nullopt;
    }

    // A URL that holds an address, with a "Host" header naming a host: the load connects to that
    // address but speaks TLS (SNI and the certificate check) for the named host, as the
    // platform does for a resolved address. The request and its answer keep the address.
    static void pinToAddress(Transfer& transfer, const URLRequest& request, std::vector<std::string>& connectTo) {
        auto url = URL::string(transfer.url);
        auto field = request.value("Host");
        if (!url || !field || !url->host() || !isAddressLiteral(*url->host())) return;
        std::string name = *field;
        if (auto colon = name.rfind(':'); colon != std::string::npos && name.find(']') == std::string::npos &&
                                          name.find(':') == colon)
            name.resize(colon);
        if (name.empty() || isAddressLiteral(name) || name.find_first_of("/@[] \r\n") != std::string::npos) return;
        URLComponents parts(*url);
        std::string address = parts.percentEncodedHost.value_or("");
        parts.percentEncodedHost = name;
        auto named = parts.url();
        if (!named) return;
        bool secure = lowercased(url->scheme().value_or("")) == "https";
        int port = url->port().value_or(secure ? 443 : 80);
        transfer.pinnedFrom = transfer.url;
        transfer.url = named->absoluteString();
        transfer.trust.host = name;
        connectTo.push_back(name + ":" + std::to_string(port) + ":" + address + ":" + std::to_string(port));
    }

    static int onVerify(int ok, X509_STORE_CTX* store) {
        auto* ssl =
            static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (!ssl) return ok;
        auto* transfer = static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), trustDataIndex()));
        if (!transfer) return ok;
        if (X509_STORE_CTX_get_error_depth(store) == 0 && transfer->trust.leafCertificateDER.empty())
            if (X509* leaf = X509_STORE_CTX_get_current_cert(store)) {
                unsigned char* der = nullptr;
                int length = i2d_X509(leaf, &der);
                if (length > 0) transfer->trust.leafCertificateDER.assign(reinterpret_cast<char*>(der), length);
                OPENSSL_free(der);
            }
        if (ok || transfer->trust.verificationErrorCode != 0) return ok;
        int code = X509_STORE_CTX_get_error(store);
        transfer->trust.verificationErrorCode = code;
        transfer->trust.chainErrorCode = code;
        transfer->trust.verificationError = X509_verify_cert_error_string(code);
        auto subjectOf = [](X509* certificate) {
            char line[512] = {};
            X509_NAME_oneline(X509_get_subject_name(certificate), line, sizeof line);
            return std::string(line);
        };
        if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(store)) {
            for (int i = 0; i < sk_X509_num(chain); ++i)
                transfer->trust.certificateSubjects.push_back(subjectOf(sk_X509_value(chain, i)));
        } else if (X509* current = X509_STORE_CTX_get_current_cert(store)) {
            transfer->trust.certificateSubjects.push_back(subjectOf(current));
        }
        return ok;
    }

    static CURLcode onSSLContext(CURL*, void* context, void* data) {
        auto* ctx = static_cast<SSL_CTX*>(context);
        if (X509_STORE* store = systemTrustStore()) {
            for (X509* authority : additionalAuthorities())
                X509_STORE_add_cert(store, authority); // a repeat is refused, harmlessly
            SSL_CTX_set1_cert_store(ctx, store);
        }
        SSL_CTX_set_ex_data(ctx, trustDataIndex(), data);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &Engine::onVerify);
        return CURLE_OK;
    }

    // libcurl keeps a connection for the next request once an answer has come as long as it
    // said, even when the server sends on (a body longer than its Content-Length, a body to a
    // HEAD): the next request on it would read those bytes as its answer (as "HTTP/0.9", or as
    // an answer the server never gave it). Before a request goes out on a kept connection, bytes
    // waiting there mean it is not reused. Plain connections only: over TLS the bytes may be in
    // OpenSSL's buffer, and a TLS record (a ticket) is no sign of a broken answer.
    static void refuseStaleConnections(Transfer& transfer) {
        CURL* easy = transfer.easy.get();
        if (transfer.freshConnection) {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            return;
        }
        if (lowercased(transfer.url.substr(0, 7)) != "http://") return;
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Engine::onPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    }

    static int onPrerequest(void* context, char*, char*, int, int localPort) {
        auto& transfer = *static_cast<Transfer*>(context);
        long made = 0;
        if (curl_easy_getinfo(transfer.easy.get(), CURLINFO_NUM_CONNECTS, &made) != CURLE_OK || made > 0)
            return CURL_PREREQFUNC_OK;
        auto kept = transfer.engine->keptSockets.find(localPort);
        if (kept == transfer.engine->keptSockets.end()) return CURL_PREREQFUNC_OK;
        // The number may stand for another socket by now.
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (getsockname(kept->second, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            localPortOf(local) != localPort)
            return CURL_PREREQFUNC_OK;
        pollfd waiting{kept->second, POLLIN, 0};
        if (poll(&waiting, 1, 0) <= 0) return CURL_PREREQFUNC_OK;
        transfer.staleConnection = true;
        return CURL_PREREQFUNC_ABORT;
    }

    static int localPortOf(const sockaddr_storage& address) {
        if (address.ss_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        if (address.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        return -1;
    }

    // After an answer: the socket of the connection libcurl keeps, by its local port, for the
    // check before the next request on it (libcurl names only the port then).
    void noteKeptSocket(CURL* easy) {
        curl_socket_t socket = CURL_SOCKET_BAD;
        long port = 0;
        if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
            socket == CURL_SOCKET_BAD || curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &port) != CURLE_OK ||
            port <= 0)
            return;
        // Connections long closed leave their entries; a few dozen are kept at most.
        if (keptSockets.size() >= 64) keptSockets.clear();
        keptSockets[static_cast<int>(port)] = socket;
    }

    // The request did not go out on a stale connection: it goes on a new one, once.
    bool retryOnFreshConnection(std::unique_ptr<Transfer>& transfer) {
        if (!transfer->staleConnection || transfer->freshConnection) return false;
        transfer->staleConnection = false;
        transfer->freshConnection = true;
        transfer->errorBuffer[0] = '\0';
        transfer->lastActivity = transfer->headClock = SteadyClock::now();
        std::optional<URLCredential> credential;
        std::string method;
        if (transfer->hops.onOrigin) {
            std::lock_guard lock(transfer->task->mutex_);
            credential = transfer->task->credential_;
            method = transfer->task->authMethod_;
        }
        startTransfer(std::move(transfer), credential, method);
        return true;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* context) {
        auto& transfer = *static_cast<Transfer*>(context);
        long n = transfer.bodyStream->read(reinterpret_cast<uint8_t*>(buffer), size * count);
        if (n < 0) {
            transfer.readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        transfer.lastActivity = SteadyClock::now();
        transfer.headClock = transfer.hops.requestSent = transfer.lastActivity;
        return static_cast<size_t>(n);
    }

    static int onSeek(void* context, curl_off_t offset, int origin) {
        auto& transfer = *static_cast<Transfer*>(context);
        if (offset == 0 && origin == SEEK_SET && transfer.bodyStream->rewind()) return CURL_SEEKFUNC_OK;
        return CURL_SEEKFUNC_CANTSEEK;
    }

    static size_t onHeader(char* buffer, size_t size, size_t count, void* context) {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t length = size * count;
        transfer.lastActivity = SteadyClock::now();
        if (!transfer.head.takeLine(std::string_view(buffer, length))) {
            transfer.exceededLimit = "responseHead";
            transfer.exceededDescription = transfer.head.refusal;
            return 0;
        }
        transfer.noteHeadLine(std::string_view(buffer, length));
        return length;
    }

    static size_t onBody(char* buffer, size_t size, size_t count, void* context) {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t length = size * count;
        transfer.lastActivity = SteadyClock::now();
        transfer.headClock = transfer.lastActivity;
        if (followsOn(transfer)) {
            transfer.redirectBody += static_cast<int64_t>(length);
            if (transfer.redirectBody <= kMaxRedirectBody) return length;
            transfer.redirectCut = true;
            return 0;
        }
        if (!transfer.responsePublished) transfer.engine->publishResponse(transfer);
        const auto& task = transfer.task;
        int64_t received = task->countOfBytesReceived() + static_cast<int64_t>(length);
        if (transfer.file) {
            // A download task's own bound, when it has one, holds its file.
            if (int64_t own = task->maximumBufferedBodyBytes(); own >= 0 && received > own)
                return exceed(transfer, "maximumBufferedBodyBytes", own, "is larger than");
            if (transfer.file->write(buffer, length)) {
                transfer.writeFailed = true;
                return 0; // makes libcurl stop with CURLE_WRITE_ERROR
            }
            task->setCount(URLSessionTask::CountKey::countOfBytesReceived, received);
            transfer.engine->reportWritten(transfer, static_cast<int64_t>(length), false);
            return length;
        }
        transfer.decoded += static_cast<int64_t>(length);
        if (transfer.compressed && transfer.decoded > transfer.engine->configuration.maximumDecodedBodyBytes)
            return exceed(transfer, "maximumDecodedBodyBytes", transfer.engine->configuration.maximumDecodedBodyBytes,
                          "inflates past");
        if (task->bodySink_ && !transfer.challenged)
            return transfer.engine->sinkBody(transfer, buffer, length);
        bool kept = task->hasHandler_ || transfer.challenged;
        // A declared length past the bound fails at once, before the body is read.
        bool declaredTooLong = !transfer.compressed && task->countOfBytesExpectedToReceive() > transfer.bufferLimit;
        if (kept && (declaredTooLong || static_cast<int64_t>(transfer.body.size() + length) > transfer.bufferLimit))
            return exceed(transfer, "maximumBufferedBodyBytes", transfer.bufferLimit, "is larger than");
        // The cache gives up on an answer it could not keep, quietly.
        if (transfer.cacheable && static_cast<int64_t>(transfer.cacheBody.size() + length) > transfer.bufferLimit) {
            transfer.cacheable = false;
            transfer.cacheBody = Data();
        }
        if (kept) {
            appendWithin(transfer.body, buffer, length, transfer.bufferLimit);
            if (task->bodyObserver_ && !transfer.challenged)
                task->bodyObserver_(std::string_view(buffer, length));
        } else {
            if (transfer.cacheable) appendWithin(transfer.cacheBody, buffer, length, transfer.bufferLimit);
            transfer.engine->postData(task, Data(buffer, length));
        }
        task->setCount(URLSessionTask::CountKey::countOfBytesReceived, received);
        return length;
    }

    // A body that goes to its task's sink, at the pace the sink takes it.
    static size_t sinkBody(Transfer& transfer, const char* buffer, size_t length) {
        const auto& task = transfer.task;
        if (!task->bodySink_(std::string_view(buffer, length))) {
            transfer.bodyPaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        task->setCount(URLSessionTask::CountKey::countOfBytesReceived,
                       task->countOfBytesReceived() + static_cast<int64_t>(length));
        return length;
    }

    // Any thread: the sink takes pieces again.
    void enqueueResumeBody(const Task& task) {
        {
            std::lock_guard lock(mutex);
            toResumeBody.push_back(task);
        }
        wake();
    }

    // Worker thread: libcurl offers the held piece again, at once, and reads on.
    void resumeBodies() {
        std::vector<Task> resumed;
        {
            std::lock_guard lock(mutex);
            resumed.swap(toResumeBody);
        }
        for (const auto& task : resumed)
            for (auto& [easy, transfer] : transfers)
                if (transfer->task == task && transfer->bodyPaused) {
                    transfer->bodyPaused = false;
                    transfer->lastActivity = SteadyClock::now();
                    curl_easy_pause(easy, CURLPAUSE_CONT);
                    break;
                }
    }

    // Appends to a body that may not pass `bound`, growing it so that it never holds much more
    // than the bound: doubling would take a body just under a bound of 256 MiB to 512 MiB, and
    // a compressed answer reaches any bound in a fraction of a second. Once doubling would pass
    // half the bound, the body takes the whole bound at once, so the last move copies at most
    // half of it and no page past the bound is ever touched.
    static void appendWithin(Data& body, const char* bytes, size_t length, int64_t bound) {
        auto& held = body.mutableBytes();
        const size_t needed = held.size() + length;
        if (needed > held.capacity() && bound > 0) {
            size_t grown = std::max(needed, held.capacity() * 2);
            if (grown > static_cast<uint64_t>(bound) / 2)
                grown = std::max(needed, static_cast<size_t>(bound));
            held.reserve(grown);
        }
        // As bytes, so that the copy is one block move rather than a conversion per char.
        const auto* from = reinterpret_cast<const uint8_t*>(bytes);
        held.insert(held.end(), from, from + length);
    }

    // Stops the transfer (libcurl ends it with a write error) and records which limit the
    // answer went past, for the error the load then fails with.
    static size_t exceed(Transfer& transfer, const char* limit, int64_t bytes, const char* verb) {
        transfer.exceededLimit = limit;
        transfer.exceededDescription = "The server's answer " + std::string(verb) + " the session's " + limit +
                                       " (" + std::to_string(bytes) + " bytes).";
        transfer.body = Data();
        transfer.cacheBody = Data();
        return 0;
    }

    static constexpr std::chrono::milliseconds reportInterval{100};

    // `last` sends what is left before the download is handed over.
    void reportWritten(Transfer& transfer, int64_t length, bool last) {
        const auto& task = transfer.task;
        if (task->hasHandler_ || transfer.challenged) return;
        auto& reports = transfer.writeReports;
        reports->unreported += length;
        auto now = SteadyClock::now();
        if (!last && now - reports->lastPost < reportInterval) return;
        // A report still queued takes these bytes too.
        if (reports->queued.exchange(true)) return;
        reports->lastPost = now;
        int64_t expected = task->countOfBytesExpectedToReceive();
        post([task, reports, expected](URLSession& session, URLSessionDelegate& d) {
            // Cleared first: bytes written from here on are taken by this report or by the next
            // one, which is queued behind it.
            reports->queued = false;
            int64_t chunk = reports->unreported.exchange(0);
            if (chunk == 0) return;
            reports->delivered += chunk;
            if (auto* downloads = dynamic_cast<URLSessionDownloadDelegate*>(&d))
                downloads->didWriteData(session, static_cast<URLSessionDownloadTask&>(*task), chunk,
                                        reports->delivered, expected);
        });
    }

    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto& transfer = *static_cast<Transfer*>(context);
        if (uploaded == transfer.lastUploaded) return 0;
        int64_t sent = static_cast<int64_t>(uploaded - transfer.lastUploaded);
        transfer.lastUploaded = uploaded;
        transfer.lastActivity = SteadyClock::now();
        transfer.headClock = transfer.hops.requestSent = transfer.lastActivity;
        const auto& task = transfer.task;
        task->setCount(URLSessionTask::CountKey::countOfBytesSent, static_cast<int64_t>(uploaded));
        int64_t total = static_cast<int64_t>(uploaded);
        int64_t expected = task->countOfBytesExpectedToSend();
        transfer.engine->post(
            [task, sent, total, expected](URLSession& session, URLSessionDelegate& delegate) {
                if (auto* tasks = dynamic_cast<URLSessionTaskDelegate*>(&delegate))
                    tasks->didSendBodyData(session, *task, sent, total, expected);
            });
        return 0;
    }

    HTTPURLResponse responseOf(Transfer& transfer) {
        CURL* easy = transfer.easy.get();
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        std::optional<URL> url;
        if (transfer.pinnedFrom && effective && transfer.url == effective)
            url = URL::string(*transfer.pinnedFrom);
        else if (effective)
            url = URL::string(effective);
        if (!url) url = URL::string(transfer.url);
        int code = static_cast<int>(status ? status : transfer.head.status);
        return HTTPURLResponse(*url, code, transfer.head.headers);
    }

    // The final response's headers are in: record them and decide what the body is for.
    void publishResponse(Transfer& transfer) {
        transfer.responsePublished = true;
        HTTPURLResponse response = responseOf(transfer);
        const auto& task = transfer.task;
        task->setCount(URLSessionTask::CountKey::countOfBytesExpectedToReceive,
                       response.expectedContentLength());
        {
            std::lock_guard lock(task->mutex_);
            task->response_ = response;
        }
        auto encoding = lowercased(response.value("Content-Encoding").value_or(""));
        transfer.compressed = !encoding.empty() && encoding != "identity";
        int failures;
        {
            std::lock_guard lock(task->mutex_);
            failures = task->failureCount_;
        }
        const char* field = response.statusCode == 401   ? "WWW-Authenticate"
                            : response.statusCode == 407 ? "Proxy-Authenticate"
                                                         : nullptr;
        // A delegate that keeps answering with wrong credentials gets the 401 in the end.
        if (field && response.value(field) && delegate() && failures < 10) {
            transfer.challenged = true;
            return;
        }
        const URLRequest& request = task->request_;
        transfer.cacheable =
            configuration.urlCache && task->kind_ != URLSessionTask::Kind::download && isGET(request) &&
            response.statusCode == 200 &&
            effectivePolicy(request, configuration) !=
                URLRequestCachePolicy::reloadIgnoringLocalAndRemoteCacheData &&
            lowercased(response.value("Cache-Control").value_or("")).find("no-store") == std::string::npos;
        if (!task->hasHandler_ && task->kind_ != URLSessionTask::Kind::download)
            publishToDelegate(task, response);
    }

    void complete(CURL* easy, CURLcode result) {
        auto node = transfers.extract(easy);
        if (node.empty()) return;
        std::unique_ptr<Transfer> transfer = std::move(node.mapped());
        if (result == CURLE_OK) noteKeptSocket(easy);
        curl_multi_remove_handle(multi.get(), easy);
        if (!transfer->exceededLimit.empty()) {
            failForLimit(*transfer, result);
            return;
        }
        if (result == CURLE_ABORTED_BY_CALLBACK && retryOnFreshConnection(transfer)) return;
        if ((result == CURLE_OK || transfer->redirectCut) && followsOn(*transfer)) {
            followRedirect(std::move(transfer));
            return;
        }
        // libcurl refuses a head line past its own bound (100 KiB) as out of memory.
        if (result == CURLE_OUT_OF_MEMORY && transfer->head.status != 0 && !transfer->responsePublished) {
            transfer->exceededLimit = "responseHead";
            transfer->exceededDescription =
                "A line of the server's answer head is longer than libcurl takes.";
            failForLimit(*transfer, result);
            return;
        }
        if (result != CURLE_OK) {
            bool untrusted =
                result == CURLE_PEER_FAILED_VERIFICATION || transfer->trust.verificationErrorCode != 0;
            if (untrusted && delegate()) {
                askAboutTrust(std::move(transfer), result);
                return;
            }
            fail(*transfer, urlErrorCode(result, transfer->writeFailed), result);
            return;
        }
        if (!transfer->responsePublished) publishResponse(*transfer);
        HTTPURLResponse response = responseOf(*transfer);
        if (transfer->challenged) {
            askForCredential(std::move(transfer), std::move(response));
            return;
        }
        succeed(*transfer, std::move(response));
    }

    void succeed(Transfer& transfer, HTTPURLResponse response) {
        const auto& task = transfer.task;
        // The transfer is out of libcurl and will not be sent again: an uploaded body (a chunk of
        // a large upload, say) is freed before the handler, which may read the next one.
        if (!transfer.challenged) task->uploadData_.reset();
        if (transfer.cacheable) {
            Data stored = task->hasHandler_ ? transfer.body : transfer.cacheBody;
            configuration.urlCache->storeCachedResponse(
                CachedURLResponse{response, std::move(stored), Date::now()}, task->request_);
        }
        if (transfer.file) {
            if (transfer.file->sync()) {
                fail(transfer, NSURLErrorCannotWriteToFile, CURLE_WRITE_ERROR);
                return;
            }
            reportWritten(transfer, 0, true);
            std::string path = transfer.file->release();
            if (transfer.challenged)
                answer(task, std::move(response), Data(), std::move(path));
            else
                finish(task, std::nullopt, std::move(path), std::move(response), std::nullopt);
        } else if (transfer.challenged) {
            answer(task, std::move(response), std::move(transfer.body), std::nullopt);
        } else {
            finish(task, std::move(transfer.body), std::nullopt, std::move(response), std::nullopt);
        }
    }

    // Asks the delegate on its queue; the answer comes back from there.
    void challenge(
        const Task& task, URLAuthenticationChallenge challenge,
        std::function<void(URLSessionAuthChallengeDisposition, std::optional<URLCredential>)> onAnswer) {
        {
            std::lock_guard lock(mutex);
            awaiting.insert(task);
        }
        auto once = std::make_shared<Once<URLSessionAuthChallengeDisposition, std::optional<URLCredential>>>(
            onAnswer, [onAnswer] {
                onAnswer(URLSessionAuthChallengeDisposition::performDefaultHandling, std::nullopt);
            });
        URLSessionChallengeCompletion completion = [once](URLSessionAuthChallengeDisposition d,
                                                          std::optional<URLCredential> c) {
            (*once)(d, std::move(c));
        };
        auto session = owner.lock();
        if (!session) return; // the answer comes as the default, when `completion` goes
        channel->post([session, task, weak = delegateRef, challenge = std::move(challenge),
                       completion = std::move(completion)]() mutable {
            auto delegate = weak.lock();
            if (!delegate || task->finished_) return;
            if (auto tasks = std::dynamic_pointer_cast<URLSessionTaskDelegate>(delegate))
                tasks->didReceiveChallenge(*session, *task, challenge, std::move(completion));
            else
                delegate->didReceiveChallenge(*session, challenge, std::move(completion));
        });
    }

    void askForCredential(std::unique_ptr<Transfer> transfer, HTTPURLResponse response) {
        Task task = transfer->task;
        bool proxy = response.statusCode == 407;
        auto header =
            parseChallenge(response.value(proxy ? "Proxy-Authenticate" : "WWW-Authenticate").value_or(""));
        URLAuthenticationChallenge question;
        question.protectionSpace.host = response.url.host().value_or("");
        question.protectionSpace.protocol = lowercased(response.url.scheme().value_or(""));
        question.protectionSpace.port =
            response.url.port().value_or(question.protectionSpace.protocol == "https" ? 443 : 80);
        question.protectionSpace.realm = header.realm;
        question.protectionSpace.authenticationMethod = authenticationMethod(header.scheme);
        if (proxy) question.protectionSpace.proxyType = question.protectionSpace.protocol;
        {
            std::lock_guard lock(task->mutex_);
            question.previousFailureCount = task->failureCount_;
            if (task->failureCount_ > 0)
                question.proposedCredential = task->credential_;
            else if (task->request_.url && task->request_.url->user())
                question.proposedCredential =
                    URLCredential(task->request_.url->user(), task->request_.url->password());
        }
        question.failureResponse = response;
        std::string method = question.protectionSpace.authenticationMethod;
        auto held = std::make_shared<std::pair<std::unique_ptr<Transfer>, HTTPURLResponse>>(
            std::move(transfer), std::move(response));
        std::weak_ptr<Engine> weak = weak_from_this();
        challenge(task, std::move(question),
                  [weak, task, held, method](URLSessionAuthChallengeDisposition disposition,
                                             std::optional<URLCredential> credential) {
                      auto engine = weak.lock();
                      if (!engine || !held->first) return;
                      auto transfer = std::move(held->first);
                      if (task->finished_) return;
                      if (disposition == URLSessionAuthChallengeDisposition::useCredential && credential &&
                          (credential->user || credential->password)) {
                          {
                              std::lock_guard lock(task->mutex_);
                              task->credential_ = credential;
                              task->authMethod_ = method;
                              task->authURL_ = held->second.url;
                              task->authWithoutCredentialHeaders_ = !transfer->hops.credentialHeaders;
                              ++task->failureCount_;
                          }
                          transfer.reset(); // its partial file goes now
                          if (!engine->enqueueStart(task, true))
                              engine->finish(task, std::nullopt, std::nullopt, std::nullopt,
                                             makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
                          return;
                      }
                      engine->settle(task);
                      if (disposition == URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge) {
                          engine->finish(task, std::nullopt, std::nullopt, std::nullopt,
                                         makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
                          return;
                      }
                      // Default handling (no stored credentials here) and rejection: the 401
                      // is the answer.
                      engine->succeed(*transfer, held->second);
                  });
    }

    void askAboutTrust(std::unique_ptr<Transfer> transfer, CURLcode result) {
        Task task = transfer->task;
        URLAuthenticationChallenge question;
        auto url = URL::string(transfer->url);
        question.protectionSpace.host = transfer->trust.host;
        question.protectionSpace.protocol = "https";
        question.protectionSpace.port = url && url->port() ? *url->port() : 443;
        question.protectionSpace.authenticationMethod = NSURLAuthenticationMethodServerTrust;
        if (transfer->trust.verificationError.empty())
            transfer->trust.verificationError =
                transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(result);
        if (transfer->trust.verificationErrorCode == 0) transfer->trust.verificationErrorCode = -1;
        question.protectionSpace.serverTrust = transfer->trust;
        auto held = std::make_shared<std::unique_ptr<Transfer>>(std::move(transfer));
        std::weak_ptr<Engine> weak = weak_from_this();
        challenge(task, std::move(question),
                  [weak, task, held, result](URLSessionAuthChallengeDisposition disposition,
                                             std::optional<URLCredential>) {
                      auto engine = weak.lock();
                      if (!engine || !*held) return;
                      auto transfer = std::move(*held);
                      engine->settle(task);
                      if (disposition == URLSessionAuthChallengeDisposition::cancelAuthenticationChallenge)
                          engine->finish(task, std::nullopt, std::nullopt, std::nullopt,
                                         makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
                      else
                          // A failed check is never overruled, whatever the answer.
                          engine->fail(*transfer, NSURLErrorServerCertificateUntrusted, result);
                  });
    }

    // The delegate has answered for `task`: a draining session may now be done.
    void settle(const Task& task) {
        {
            std::lock_guard lock(mutex);
            awaiting.erase(task);
        }
        wake();
    }

    void fail(Transfer& transfer, long code, CURLcode result) {
        if (transfer.readFailed) code = NSURLErrorRequestBodyStreamExhausted;
        auto error = makeURLError(code, loggableURL(transfer.task->request_));
        error.userInfo[URLErrorCurlCodeKey] = std::to_string(static_cast<int>(result));
        error.userInfo[URLErrorCurlMessageKey] =
            transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(result);
        // A refused certificate says why (self-signed, another host's, expired): the one
        // sentence alone leaves a user nothing to act on.
        if (code == NSURLErrorServerCertificateUntrusted) {
            std::string reason = !transfer.trust.verificationError.empty()
                                     ? transfer.trust.verificationError
                                     : error.userInfo[URLErrorCurlMessageKey];
            if (!reason.empty())
                error.userInfo[NSLocalizedDescriptionKey] =
                    error.localizedDescription() + " (" + reason + ")";
        }
        if (transfer.readFailed && transfer.bodyStream && transfer.bodyStream->streamError())
            error.underlyingError = std::make_shared<NSError>(*transfer.bodyStream->streamError());
        if (code == NSURLErrorTimedOut && !transfer.lateDeadline.empty()) {
            error.userInfo[URLErrorDeadlineKey] = transfer.lateDeadline;
            error.userInfo[NSLocalizedDescriptionKey] = transfer.lateDescription;
        }
        // The partial file is gone before anyone hears of the failure.
        transfer.file.reset();
        finish(transfer.task, std::nullopt, std::nullopt, std::nullopt, std::move(error));
    }

    void failForLimit(Transfer& transfer, CURLcode result) {
        auto error = makeURLError(NSURLErrorDataLengthExceedsMaximum, loggableURL(transfer.task->request_));
        error.userInfo[NSLocalizedDescriptionKey] = transfer.exceededDescription;
        error.userInfo[URLErrorLimitKey] = transfer.exceededLimit;
        error.userInfo[URLErrorCurlCodeKey] = std::to_string(static_cast<int>(result));
        finish(transfer.task, std::nullopt, std::nullopt, std::nullopt, std::move(error));
    }

    void cancelRunning(const Task& task) {
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->second->task != task) continue;
            curl_multi_remove_handle(multi.get(), it->first);
            auto transfer = std::move(it->second);
            transfers.erase(it);
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
            return;
        }
        // Not running (yet): a resume racing this cancel finds it answered.
        finish(task, std::nullopt, std::nullopt, std::nullopt,
               makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
    }

    // Whether a deadline that bytes arriving do not move has passed: the answer head's, or the
    // task's own on its whole load. Records which, for the error.
    static bool pastDeadline(Transfer& transfer, SteadyClock::time_point now) {
        auto seconds = [](double value) {
            char text[32];
            snprintf(text, sizeof text, "%g", value);
            return std::string(text);
        };
        const double whole = transfer.task->maximumDuration();
        std::chrono::duration<double> loading = now - transfer.hops.started;
        if (whole > 0 && loading.count() > whole) {
            transfer.lateDeadline = "maximumDuration";
            transfer.lateDescription = "The server's answer did not end within " + seconds(whole) + " s.";
            return true;
        }
        std::chrono::duration<double> answering = now - transfer.hops.requestSent;
        if (whole <= 0 && transfer.answerDeadline > 0 && answering.count() > transfer.answerDeadline) {
            transfer.lateDeadline = "answer";
            transfer.lateDescription = "The server's answer did not end within " +
                                       seconds(transfer.answerDeadline) + " s (" +
                                       seconds(transfer.engine->configuration.answerTimeoutFactor) +
                                       " times the request timeout).";
            return true;
        }
        std::chrono::duration<double> waiting = now - transfer.headClock;
        if (!transfer.headWhole && transfer.idleTimeout > 0 && waiting.count() > transfer.idleTimeout) {
            transfer.lateDeadline = "responseHead";
            transfer.lateDescription =
                "The server's answer head did not arrive within " + seconds(transfer.idleTimeout) + " s.";
            return true;
        }
        return false;
    }

    void expireIdleTransfers() {
        auto now = SteadyClock::now();
        for (auto it = transfers.begin(); it != transfers.end();) {
            auto& transfer = *it->second;
            // Waiting for its sink is not the server's silence.
            if (transfer.bodyPaused) transfer.lastActivity = now;
            std::chrono::duration<double> idle = now - transfer.lastActivity;
            // The deadline first: a server silent from the start did not send its head either.
            if (pastDeadline(transfer, now) ||
                (transfer.idleTimeout > 0 && idle.count() > transfer.idleTimeout)) {
                curl_multi_remove_handle(multi.get(), it->first);
                auto expired = std::move(it->second);
                it = transfers.erase(it);
                fail(*expired, NSURLErrorTimedOut, CURLE_OPERATION_TIMEDOUT);
            } else {
                ++it;
            }
        }
    }
};

namespace {

// Loads still running when the process exits would outlive what they use
// (queues, files): exit cancels them and waits for every worker. The list itself is never
// destroyed, so that a session made while the program exits (by work still running on a
// queue) is still listed safely.
class EngineRegistry {
public:
    void add(const std::shared_ptr<URLSession::Engine>& engine) {
        {
            std::lock_guard lock(mutex_);
            if (!shutDown_) {
                std::erase_if(engines_, [](const auto& weak) { return weak.expired(); });
                engines_.push_back(engine);
                return;
            }
        }
        // Made after exit stopped the others: stopped before its thread starts, so none is
        // left running past the exit.
        engine->stop();
    }
    void shutdownAll() {
        std::vector<std::weak_ptr<URLSession::Engine>> engines;
        {
            std::lock_guard lock(mutex_);
            shutDown_ = true;
            engines.swap(engines_);
        }
        for (auto& weak : engines)
            if (auto engine = weak.lock()) engine->shutdown();
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<URLSession::Engine>> engines_;
    bool shutDown_ = false;
};

// Its destructor runs with the other statics at exit: before those made earlier, which the
// workers may still use.
struct ExitShutdown {
    EngineRegistry& registry;
    ~ExitShutdown() { registry.shutdownAll(); }
};

EngineRegistry& engineRegistry() {
    static EngineRegistry* const registry = std::make_unique<EngineRegistry>().release();
    static ExitShutdown atExit{*registry};
    return *registry;
}

} // namespace

// ---------------------------------------------------------------------------
// Session

URLSession::URLSession(URLSessionConfiguration configuration, std::weak_ptr<URLSessionDelegate> delegate,
                       std::shared_ptr<DispatchQueue> delegateQueue,
                       std::shared_ptr<OperationQueue> operationQueue)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)),
      delegateQueue_(operationQueue  ? nullptr
                     : delegateQueue ? std::move(delegateQueue)
                                     : DispatchQueue::make("URLSession delegate queue")),
      delegateOperationQueue_(std::move(operationQueue)),
      engine_(std::make_shared<Engine>(configuration_, delegate_,
                                       std::make_shared<Channel>(delegateQueue_, delegateOperationQueue_))) {
    // Made after the delegate queue's machinery, so it is torn down before it.
    engineRegistry().add(engine_);
}

URLSession::~URLSession() {
    engine_->shutdown();
}

std::shared_ptr<URLSession> URLSession::create(URLSessionConfiguration configuration,
                                               std::weak_ptr<URLSessionDelegate> delegate,
                                               std::shared_ptr<DispatchQueue> delegateQueue,
                                               std::shared_ptr<OperationQueue> operationQueue) {
    struct Shareable : URLSession {
        Shareable(URLSessionConfiguration c, std::weak_ptr<URLSessionDelegate> d,
                  std::shared_ptr<DispatchQueue> q, std::shared_ptr<OperationQueue> o)
            : URLSession(std::move(c), std::move(d), std::move(q), std::move(o)) {}
    };
    auto session = std::make_shared<Shareable>(std::move(configuration), std::move(delegate),
                                               std::move(delegateQueue), std::move(operationQueue));
    session->engine_->owner = session;
    session->engine_->launch();
    return session;
}

bool URLServerTrust::evaluate(std::string_view hostName) const {
    if (chainErrorCode != 0 || leafCertificateDER.empty() || hostName.empty()) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(leafCertificateDER.data());
    std::unique_ptr<X509, void (*)(X509*)> leaf(d2i_X509(nullptr, &bytes, static_cast<long>(leafCertificateDER.size())),
                                                X509_free);
    if (!leaf) return false;
    std::string host(hostName);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (isAddressLiteral(host)) return X509_check_ip_asc(leaf.get(), host.c_str(), 0) == 1;
    return X509_check_host(leaf.get(), host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

bool URLSessionTrust::trustCertificateAuthorities(const std::string& pemFile) {
    FILE* file = fopen(pemFile.c_str(), "r");
    if (!file) return false;
    std::vector<X509*> read;
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr))
        read.push_back(certificate);
    fclose(file);
    ERR_clear_error();
    if (read.empty()) return false;
    std::lock_guard lock(authoritiesMutex);
    auto& list = authorityList();
    list.insert(list.end(), read.begin(), read.end());
    return true;
}

std::shared_ptr<URLSession> URLSession::shared() {
    // Never destroyed: work still running on a queue at exit may load through it (its loads
    // are cancelled by then), as it may at any other time.
    static const std::shared_ptr<URLSession>* const session =
        std::make_unique<std::shared_ptr<URLSession>>(make()).release();
    return *session;
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<DispatchQueue> delegateQueue) {
    return create(std::move(configuration), {}, std::move(delegateQueue), nullptr);
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::weak_ptr<URLSessionDelegate> delegate,
                                             std::shared_ptr<DispatchQueue> delegateQueue) {
    return create(std::move(configuration), std::move(delegate), std::move(delegateQueue), nullptr);
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::weak_ptr<URLSessionDelegate> delegate,
                                             std::shared_ptr<OperationQueue> delegateQueue) {
    if (!delegateQueue) return create(std::move(configuration), std::move(delegate), nullptr, nullptr);
    return create(std::move(configuration), std::move(delegate), nullptr, std::move(delegateQueue));
}

std::string URLSession::sessionDescription() const {
    std::lock_guard lock(descriptionMutex_);
    return sessionDescription_;
}

void URLSession::setSessionDescription(std::string description) {
    std::lock_guard lock(descriptionMutex_);
    sessionDescription_ = std::move(description);
}

template <class T>
std::shared_ptr<T> URLSession::makeTask(const URLRequest& request, URLSessionTask::Kind kind) {
    return std::make_shared<T>(URLSessionTaskKey{}, weak_from_this(), request, nextTaskIdentifier_++, kind);
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URLRequest& request,
                                                         DataCompletion completion) {
    auto task = makeTask<URLSessionDataTask>(request, URLSessionTask::Kind::data);
    task->hasHandler_ = static_cast<bool>(completion);
    task->dataHandler_ = std::move(completion);
    return task;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URL& url, DataCompletion completion) {
    return dataTask(URLRequest(url), std::move(completion));
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTask(const URLRequest& request, const URL& fromFile,
                                                             DataCompletion completion) {
    auto task = makeTask<URLSessionUploadTask>(request, URLSessionTask::Kind::upload);
    task->uploadFile_ = fromFile;
    task->hasHandler_ = static_cast<bool>(completion);
    task->dataHandler_ = std::move(completion);
    return task;
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTask(const URLRequest& request, Data fromData,
                                                             DataCompletion completion) {
    auto task = makeTask<URLSessionUploadTask>(request, URLSessionTask::Kind::upload);
    task->uploadData_ = std::move(fromData);
    task->hasHandler_ = static_cast<bool>(completion);
    task->dataHandler_ = std::move(completion);
    return task;
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTask(const URLRequest& streamedRequest) {
    return makeTask<URLSessionUploadTask>(streamedRequest, URLSessionTask::Kind::upload);
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(const URLRequest& request,
                                                                 DownloadCompletion completion) {
    auto task = makeTask<URLSessionDownloadTask>(request, URLSessionTask::Kind::download);
    task->hasHandler_ = static_cast<bool>(completion);
    task->fileHandler_ = std::move(completion);
    return task;
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(const URL& url,
                                                                 DownloadCompletion completion) {
    return downloadTask(URLRequest(url), std::move(completion));
}

void URLSession::invalidateAndCancel() {
    engine_->invalidate(shared_from_this(), true);
}

void URLSession::finishTasksAndInvalidate() {
    engine_->invalidate(shared_from_this(), false);
}

void URLSession::start(const std::shared_ptr<URLSessionTask>& task) {
    const URLRequest& request = task->request_;
    auto policy = effectivePolicy(request, configuration_);
    bool fromCache = policy == URLRequestCachePolicy::returnCacheDataElseLoad ||
                     policy == URLRequestCachePolicy::returnCacheDataDontLoad;
    if (fromCache && configuration_.urlCache && task->kind_ != URLSessionTask::Kind::download &&
        isGET(request)) {
        if (auto cached = configuration_.urlCache->cachedResponse(request)) {
            task->setCount(URLSessionTask::CountKey::countOfBytesExpectedToReceive,
                           static_cast<int64_t>(cached->data.size()));
            task->setCount(URLSessionTask::CountKey::countOfBytesReceived,
                           static_cast<int64_t>(cached->data.size()));
            engine_->answer(task, std::move(cached->response), std::move(cached->data), std::nullopt);
            return;
        }
        if (policy == URLRequestCachePolicy::returnCacheDataDontLoad) {
            engine_->finish(task, std::nullopt, std::nullopt, std::nullopt,
                            makeURLError(NSURLErrorResourceUnavailable, loggableURL(request)));
            return;
        }
    }
    if (!engine_->enqueueStart(task))
        engine_->finish(task, std::nullopt, std::nullopt, std::nullopt,
                        makeURLError(NSURLErrorCancelled, loggableURL(request)));
}

void URLSession::cancel(const std::shared_ptr<URLSessionTask>& task) {
    engine_->enqueueCancel(task);
}

URLSession::DataTaskResult URLSession::synchronousDataTask(const URLRequest& request, double timeoutSeconds) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<DataTaskResult> result;
    };
    auto shared = std::make_shared<Shared>();
    auto task = dataTask(request, [shared](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                           std::optional<NSError> error) {
        std::lock_guard lock(shared->mutex);
        shared->result = DataTaskResult{std::move(data), std::move(response), std::move(error)};
        shared->done.notify_all();
    });
    task->answerOnWorker_ = true;
    task->resume();
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                               [&] { return shared->result.has_value(); })) {
        lock.unlock();
        task->cancel();
        return {std::nullopt, std::nullopt, makeURLError(NSURLErrorTimedOut, loggableURL(request))};
    }
    return std::move(*shared->result);
}

URLSession::DataTaskResult URLSession::data(const URL& url,
                                            const std::function<void(std::function<void()>)>& installCanceller) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<DataTaskResult> result;
    };
    auto shared = std::make_shared<Shared>();
    auto task = dataTask(URLRequest(url), [shared](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                                   std::optional<NSError> error) {
        std::lock_guard lock(shared->mutex);
        shared->result = DataTaskResult{std::move(data), std::move(response), std::move(error)};
        shared->done.notify_all();
    });
    task->answerOnWorker_ = true;
    task->resume();
    // After resume: a cancel that came first runs at once and must find a started load.
    if (installCanceller) installCanceller([weak = std::weak_ptr<URLSessionDataTask>(task)] {
            if (auto t = weak.lock()) t->cancel();
        });
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&] { return shared->result.has_value(); });
    return std::move(*shared->result);
}

// ---------------------------------------------------------------------------
// Task

const char* URLSessionTask::keyPath(CountKey key) {
    switch (key) {
    case CountKey::countOfBytesSent:
        return "countOfBytesSent";
    case CountKey::countOfBytesReceived:
        return "countOfBytesReceived";
    case CountKey::countOfBytesExpectedToReceive:
        return "countOfBytesExpectedToReceive";
    case CountKey::countOfBytesExpectedToSend:
        return "countOfBytesExpectedToSend";
    }
    return "";
}

URLSessionTask::URLSessionTask(URLSessionTaskKey, std::weak_ptr<URLSession> session, URLRequest request,
                               uint64_t identifier, Kind kind)
    : session_(std::move(session)), request_(std::move(request)), identifier_(identifier), kind_(kind) {}

URLSessionTask::~URLSessionTask() = default;

bool URLSessionTask::boundsAnswer() const {
    int bounded = boundsAnswer_.load();
    return bounded < 0 ? kind_ != Kind::download : bounded != 0;
}

void URLSessionTask::resume() {
    if (started_.exchange(true) || finished_) return;
    state_ = State::running;
    auto self = shared_from_this();
    if (auto session = session_.lock()) {
        {
            std::lock_guard lock(mutex_);
            if (!finished_) keepAlive_ = session;
        }
        session->start(self);
    } else {
        URLSession::Engine::finishOrphan(self);
    }
}

void URLSessionTask::cancel() {
    if (finished_) return;
    State expected = state_.load();
    if (expected == State::completed || expected == State::canceling) return;
    state_ = State::canceling;
    auto self = shared_from_this();
    if (auto session = session_.lock())
        session->cancel(self);
    else
        URLSession::Engine::finishOrphan(self);
}

void URLSessionTask::resumeBody() {
    if (finished_) return;
    if (auto session = session_.lock()) session->engine_->enqueueResumeBody(shared_from_this());
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<NSError> URLSessionTask::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::string URLSessionTask::taskDescription() const {
    std::lock_guard lock(mutex_);
    return description_;
}

void URLSessionTask::setTaskDescription(std::string description) {
    std::lock_guard lock(mutex_);
    description_ = std::move(description);
}

uint64_t URLSessionTask::addCountObserver(CountObserver observer) {
    std::lock_guard lock(mutex_);
    uint64_t token = nextObserverToken_++;
    countObservers_.emplace(token, std::make_shared<CountObserver>(std::move(observer)));
    return token;
}

void URLSessionTask::removeCountObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    countObservers_.erase(token);
}

void URLSessionTask::setCount(CountKey key, int64_t value) {
    std::atomic<int64_t>* counter = nullptr;
    switch (key) {
    case CountKey::countOfBytesSent:
        counter = &bytesSent_;
        break;
    case CountKey::countOfBytesReceived:
        counter = &bytesReceived_;
        break;
    case CountKey::countOfBytesExpectedToReceive:
        counter = &bytesExpectedToReceive_;
        break;
    case CountKey::countOfBytesExpectedToSend:
        counter = &bytesExpectedToSend_;
        break;
    }
    if (counter->exchange(value) == value) return;
    std::vector<std::shared_ptr<CountObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, observer] : countObservers_)
            observers.push_back(observer);
    }
    for (auto& observer : observers)
        (*observer)(*this, key, value);
}
