#include "Platform/Foundation/URLSession.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/TemporaryFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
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

} // namespace

// ---------------------------------------------------------------------------
// The worker: one thread and one curl multi handle per session.

struct URLSession::Engine : std::enable_shared_from_this<URLSession::Engine> {
    struct Transfer {
        std::shared_ptr<URLSessionTask> task;
        std::unique_ptr<CURL, EasyDeleter> easy;
        std::unique_ptr<curl_slist, SlistDeleter> headerList;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        Data body;
        std::optional<TemporaryFile> file;
        bool writeFailed = false;
        // Headers of the response being received; a redirect or 1xx starts a new one.
        int status = 0;
        HTTPHeaderFields headers;
        std::string lastHeaderName;
        bool responsePublished = false;
        double idleTimeout = 60;
        SteadyClock::time_point lastActivity = SteadyClock::now();
        curl_off_t lastUploaded = 0;
    };

    URLSessionConfiguration configuration;
    std::shared_ptr<DispatchQueue> delegateQueue;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::thread thread;

    std::mutex mutex; // guards the three below
    std::deque<std::shared_ptr<URLSessionTask>> toStart;
    std::vector<std::shared_ptr<URLSessionTask>> toCancel;
    bool stopping = false;

    // Worker thread only.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    Engine(URLSessionConfiguration configuration, std::shared_ptr<DispatchQueue> queue)
        : configuration(std::move(configuration)), delegateQueue(std::move(queue)) {
        initCurlOnce();
        multi.reset(curl_multi_init());
        curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(std::max(1, this->configuration.httpMaximumConnectionsPerHost)));
    }

    void launch() {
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

    // Any thread. False when the session is shutting down.
    bool enqueueStart(const std::shared_ptr<URLSessionTask>& task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            toStart.push_back(task);
        }
        wake();
        return true;
    }

    void enqueueCancel(const std::shared_ptr<URLSessionTask>& task) {
        {
            std::lock_guard lock(mutex);
            auto pending = std::find(toStart.begin(), toStart.end(), task);
            if (pending != toStart.end()) {
                toStart.erase(pending);
            } else if (!stopping && task->started_) {
                toCancel.push_back(task);
                wake();
                return;
            }
        }
        // Never handed to the worker (or the worker is finishing everything anyway).
        finish(task, std::nullopt, std::nullopt, std::nullopt,
               makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
    }

    // Answers a task exactly once, on the delegate queue (or at once for a
    // synchronous load). A download's file is removed after its handler.
    void finish(const std::shared_ptr<URLSessionTask>& task, std::optional<Data> data,
                std::optional<std::string> filePath, std::optional<HTTPURLResponse> response,
                std::optional<NSError> error) {
        deliver(task, delegateQueue, std::move(data), std::move(filePath), std::move(response),
                std::move(error));
    }

    static void deliver(const std::shared_ptr<URLSessionTask>& task,
                        const std::shared_ptr<DispatchQueue>& queue, std::optional<Data> data,
                        std::optional<std::string> filePath, std::optional<HTTPURLResponse> response,
                        std::optional<NSError> error) {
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
        task->state_ = URLSessionTask::State::completed;
        // The session is let go only after the handler: never on the worker,
        // which its destructor joins.
        auto call = [task, keepAlive = std::move(keepAlive), data = std::move(data),
                     filePath = std::move(filePath), response = std::move(response),
                     error = std::move(error)]() mutable {
            if (task->isDownload_) {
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
            keepAlive.reset();
        };
        if (task->answerOnWorker_ || !queue)
            call();
        else
            queue->async(std::move(call));
    }

    void run() {
        for (;;) {
            std::deque<std::shared_ptr<URLSessionTask>> starts;
            std::vector<std::shared_ptr<URLSessionTask>> cancels;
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
            if (stop) break;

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
        std::deque<std::shared_ptr<URLSessionTask>> late;
        {
            std::lock_guard lock(mutex);
            late.swap(toStart);
        }
        for (auto& task : late)
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
    }

    void begin(const std::shared_ptr<URLSessionTask>& task, bool stopping) {
        if (task->finished_) return; // cancelled on its way here
        const URLRequest& request = task->request_;
        if (stopping) {
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorCancelled, loggableURL(request)));
            return;
        }
        if (!request.url || !request.url->host() || request.url->host()->empty()) {
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorBadURL, loggableURL(request)));
            return;
        }
        auto scheme = request.url->scheme().value_or("");
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme != "http" && scheme != "https") {
            finish(task, std::nullopt, std::nullopt, std::nullopt,
                   makeURLError(NSURLErrorUnsupportedURL, loggableURL(request)));
            return;
        }

        auto transfer = std::make_unique<Transfer>();
        transfer->task = task;
        transfer->idleTimeout = request.timeoutInterval != URLRequest::defaultTimeoutInterval
                                    ? request.timeoutInterval
                                    : configuration.timeoutIntervalForRequest;
        if (task->isDownload_) {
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

        CURL* easy = curl_easy_init();
        transfer->easy.reset(easy);
        configure(*transfer, request);
        curl_multi_add_handle(multi.get(), easy);
        task->state_ = URLSessionTask::State::running;
        transfers.emplace(easy, std::move(transfer));
    }

    void configure(Transfer& transfer, const URLRequest& request) {
        CURL* easy = transfer.easy.get();
        curl_easy_setopt(easy, CURLOPT_URL, request.url->absoluteString().c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, configuration.tlsCertificateVerification ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, configuration.tlsCertificateVerification ? 2L : 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.idleTimeout * 1000));
        if (configuration.timeoutIntervalForResource > 0)
            curl_easy_setopt(
                easy, CURLOPT_TIMEOUT_MS,
                static_cast<long>(std::min(configuration.timeoutIntervalForResource * 1000, 2.0e9)));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        std::string agent = "Lumora/" + Bundle::main().shortVersionString();
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());

        const std::string& method = request.httpMethod.empty() ? std::string("GET") : request.httpMethod;
        const Data* body = request.httpBody ? &*request.httpBody : nullptr;
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && !body) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (!body && method != "POST" && method != "PUT" && method != "PATCH") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else {
            static const char empty[] = "";
            // The task keeps the request (and its body) alive for the whole transfer.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             body && !body->empty() ? reinterpret_cast<const char*>(body->data()) : empty);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body ? body->size() : 0));
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            transfer.task->bytesExpectedToSend_ = body ? static_cast<int64_t>(body->size()) : 0;
        }

        HTTPHeaderFields fields = configuration.httpAdditionalHeaders;
        for (const auto& [name, value] : request.allHTTPHeaderFields)
            fields.insert_or_assign(name, value);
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
    }

    static size_t onHeader(char* buffer, size_t size, size_t count, void* context) {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t length = size * count;
        std::string_view line(buffer, length);
        transfer.lastActivity = SteadyClock::now();
        if (line.starts_with("HTTP/")) {
            transfer.status = 0;
            transfer.headers.clear();
            transfer.lastHeaderName.clear();
            auto space = line.find(' ');
            if (space != std::string_view::npos)
                transfer.status = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
            return length;
        }
        if (trim(line).empty()) return length;
        if ((line.front() == ' ' || line.front() == '\t') && !transfer.lastHeaderName.empty()) {
            transfer.headers[transfer.lastHeaderName] += " " + std::string(trim(line));
            return length;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        std::string name(trim(line.substr(0, colon)));
        std::string value(trim(line.substr(colon + 1)));
        auto it = transfer.headers.find(name);
        // Repeated fields are joined, as HTTP allows for lists.
        if (it != transfer.headers.end())
            it->second += ", " + value;
        else
            transfer.headers.emplace(name, std::move(value));
        transfer.lastHeaderName = name;
        return length;
    }

    static size_t onBody(char* buffer, size_t size, size_t count, void* context) {
        auto& transfer = *static_cast<Transfer*>(context);
        size_t length = size * count;
        transfer.lastActivity = SteadyClock::now();
        if (!transfer.responsePublished) publishResponse(transfer);
        if (transfer.file) {
            if (transfer.file->write(Data(buffer, length))) {
                transfer.writeFailed = true;
                return 0; // makes libcurl stop with CURLE_WRITE_ERROR
            }
        } else {
            transfer.body.append(buffer, length);
        }
        transfer.task->bytesReceived_ += static_cast<int64_t>(length);
        return length;
    }

    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto& transfer = *static_cast<Transfer*>(context);
        if (uploaded != transfer.lastUploaded) {
            transfer.lastUploaded = uploaded;
            transfer.lastActivity = SteadyClock::now();
            transfer.task->bytesSent_ = static_cast<int64_t>(uploaded);
        }
        return 0;
    }

    static HTTPURLResponse responseOf(Transfer& transfer) {
        CURL* easy = transfer.easy.get();
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        std::optional<URL> url;
        if (effective) url = URL::string(effective);
        if (!url) url = transfer.task->request_.url;
        return HTTPURLResponse(*url, static_cast<int>(status ? status : transfer.status), transfer.headers);
    }

    static void publishResponse(Transfer& transfer) {
        transfer.responsePublished = true;
        HTTPURLResponse response = responseOf(transfer);
        transfer.task->bytesExpectedToReceive_ = response.expectedContentLength();
        std::lock_guard lock(transfer.task->mutex_);
        transfer.task->response_ = std::move(response);
    }

    void complete(CURL* easy, CURLcode result) {
        auto node = transfers.extract(easy);
        if (node.empty()) return;
        auto transfer = std::move(node.mapped());
        curl_multi_remove_handle(multi.get(), easy);
        const auto& task = transfer->task;
        if (result != CURLE_OK) {
            fail(*transfer, urlErrorCode(result, transfer->writeFailed), result);
            return;
        }
        HTTPURLResponse response = responseOf(*transfer);
        if (!transfer->responsePublished) {
            transfer->responsePublished = true;
            task->bytesExpectedToReceive_ = response.expectedContentLength();
        }
        if (transfer->file) {
            if (auto error = transfer->file->sync()) {
                fail(*transfer, NSURLErrorCannotWriteToFile, CURLE_WRITE_ERROR);
                return;
            }
            std::string path = transfer->file->release();
            finish(task, std::nullopt, std::move(path), std::move(response), std::nullopt);
        } else {
            finish(task, std::move(transfer->body), std::nullopt, std::move(response), std::nullopt);
        }
    }

    void fail(Transfer& transfer, long code, CURLcode result) {
        auto error = makeURLError(code, loggableURL(transfer.task->request_));
        error.userInfo[URLErrorCurlCodeKey] = std::to_string(static_cast<int>(result));
        error.userInfo[URLErrorCurlMessageKey] =
            transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(result);
        // The partial file is gone before anyone hears of the failure.
        transfer.file.reset();
        finish(transfer.task, std::nullopt, std::nullopt, std::nullopt, std::move(error));
    }

    void cancelRunning(const std::shared_ptr<URLSessionTask>& task) {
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

    void expireIdleTransfers() {
        auto now = SteadyClock::now();
        for (auto it = transfers.begin(); it != transfers.end();) {
            auto& transfer = *it->second;
            std::chrono::duration<double> idle = now - transfer.lastActivity;
            if (transfer.idleTimeout > 0 && idle.count() > transfer.idleTimeout) {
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
// (queues, files): exit cancels them and waits for every worker.
class EngineRegistry {
public:
    void add(const std::shared_ptr<URLSession::Engine>& engine) {
        std::lock_guard lock(mutex_);
        std::erase_if(engines_, [](const auto& weak) { return weak.expired(); });
        engines_.push_back(engine);
    }
    ~EngineRegistry() {
        std::vector<std::weak_ptr<URLSession::Engine>> engines;
        {
            std::lock_guard lock(mutex_);
            engines.swap(engines_);
        }
        for (auto& weak : engines)
            if (auto engine = weak.lock()) engine->shutdown();
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<URLSession::Engine>> engines_;
};

EngineRegistry& engineRegistry() {
    static EngineRegistry registry;
    return registry;
}

} // namespace

// ---------------------------------------------------------------------------
// Session

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<DispatchQueue> delegateQueue)
    : configuration_(std::move(configuration)),
      delegateQueue_(delegateQueue ? std::move(delegateQueue)
                                   : DispatchQueue::make("URLSession delegate queue")),
      engine_(std::make_shared<Engine>(configuration_, delegateQueue_)) {
    // Made after the delegate queue's machinery, so it is torn down before it.
    engineRegistry().add(engine_);
    engine_->launch();
}

URLSession::~URLSession() {
    engine_->shutdown();
}

std::shared_ptr<URLSession> URLSession::shared() {
    static const std::shared_ptr<URLSession> session = make();
    return session;
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<DispatchQueue> delegateQueue) {
    struct Shareable : URLSession {
        Shareable(URLSessionConfiguration c, std::shared_ptr<DispatchQueue> q)
            : URLSession(std::move(c), std::move(q)) {}
    };
    return std::make_shared<Shareable>(std::move(configuration), std::move(delegateQueue));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URLRequest& request,
                                                         DataCompletion completion) {
    auto task = std::make_shared<URLSessionDataTask>(URLSessionTaskKey{}, weak_from_this(), request,
                                                     nextTaskIdentifier_++);
    task->dataHandler_ = std::move(completion);
    return task;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URL& url, DataCompletion completion) {
    return dataTask(URLRequest(url), std::move(completion));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(const URLRequest& request,
                                                                 DownloadCompletion completion) {
    auto task = std::make_shared<URLSessionDownloadTask>(URLSessionTaskKey{}, weak_from_this(), request,
                                                         nextTaskIdentifier_++);
    task->fileHandler_ = std::move(completion);
    task->isDownload_ = true;
    return task;
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(const URL& url,
                                                                 DownloadCompletion completion) {
    return downloadTask(URLRequest(url), std::move(completion));
}

void URLSession::invalidateAndCancel() {
    engine_->stop();
}

void URLSession::start(const std::shared_ptr<URLSessionTask>& task) {
    if (!engine_->enqueueStart(task))
        engine_->finish(task, std::nullopt, std::nullopt, std::nullopt,
                        makeURLError(NSURLErrorCancelled, loggableURL(task->request_)));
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

// ---------------------------------------------------------------------------
// Task

URLSessionTask::URLSessionTask(URLSessionTaskKey, std::weak_ptr<URLSession> session, URLRequest request,
                               uint64_t identifier)
    : session_(std::move(session)), request_(std::move(request)), identifier_(identifier) {}

URLSessionTask::~URLSessionTask() = default;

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
    } else
        URLSession::Engine::deliver(self, DispatchQueue::global(), std::nullopt, std::nullopt, std::nullopt,
                                    makeURLError(NSURLErrorCancelled, loggableURL(request_)));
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
        URLSession::Engine::deliver(self, DispatchQueue::global(), std::nullopt, std::nullopt, std::nullopt,
                                    makeURLError(NSURLErrorCancelled, loggableURL(request_)));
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
