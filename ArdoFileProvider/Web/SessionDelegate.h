#pragma once
// The delegate of a web provider's URL session. It answers authentication challenges with the
// provider's credential, routes each task's events (response, data, finished download,
// completion) to the closures the provider registered in four module-wide handler tables,
// reports upload and download fractions to the provider's delegate, and keeps the Progress
// of running tasks up to date from their byte counters.
//
// Callbacks arrive on the session's delegate queue (the provider's operation_queue); counter
// observations on the session's worker thread. The tables are keyed by the session's
// description (a UUID per provider) and the task identifier.

#include "ArdoFileProvider/Core/FileProviderOperations.h"
#include "ArdoFileProvider/Core/ThreadsSafeDict.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/URLSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

using TaskCompletionHandler = std::function<void(std::optional<NSError> error)>;
using TaskDownloadHandler = std::function<void(const URL& location)>;
using TaskDataHandler = std::function<void(const Data& chunk)>;
using TaskResponseHandler = std::function<void(const HTTPURLResponse& response)>;

template <class Handler>
using HandlerTable = ThreadsSafeDict<std::string, std::unordered_map<uint64_t, Handler>>;

HandlerTable<TaskCompletionHandler>& taskCompletionHandlers();
HandlerTable<TaskDownloadHandler>& taskDownloadHandlers();
HandlerTable<TaskDataHandler>& taskDataHandlers();
HandlerTable<TaskResponseHandler>& taskResponseHandlers();

// An empty per-task dictionary under `sessionIdentifier` in each table, replacing any earlier.
void prepareHandlerTables(const std::string& sessionIdentifier);
// Drops the session's entries from all four tables.
void removeHandlerTables(const std::string& sessionIdentifier);

// Stores, reads or takes out one task's closure; each is one atomic step on the table.
template <class Handler>
void setTaskHandler(HandlerTable<Handler>& table, const std::string& session, uint64_t task,
                    Handler handler) {
    table.modify(session, [&](std::optional<std::unordered_map<uint64_t, Handler>>& tasks) {
        if (!tasks) tasks.emplace();
        (*tasks)[task] = std::move(handler);
    });
}
template <class Handler>
std::optional<Handler> taskHandler(const HandlerTable<Handler>& table, const std::string& session,
                                   uint64_t task) {
    auto tasks = table.value(session);
    if (!tasks) return std::nullopt;
    auto it = tasks->find(task);
    if (it == tasks->end()) return std::nullopt;
    return it->second;
}
template <class Handler>
std::optional<Handler> takeTaskHandler(HandlerTable<Handler>& table, const std::string& session,
                                       uint64_t task) {
    std::optional<Handler> taken;
    table.modify(session, [&](std::optional<std::unordered_map<uint64_t, Handler>>& tasks) {
        if (!tasks) return;
        auto it = tasks->find(task);
        if (it == tasks->end()) return;
        taken = std::move(it->second);
        tasks->erase(it);
    });
    return taken;
}

class SessionDelegate : public URLSessionDataDelegate,
                        public URLSessionDownloadDelegate,
                        public std::enable_shared_from_this<SessionDelegate> {
public:
    enum class ObserveKind { upload, download };

    // Holds the provider weakly and starts with a copy of its credential.
    explicit SessionDelegate(std::weak_ptr<FileProviderOperations> fileProvider);

    // The credential offered when the provider is gone; while it exists, its current
    // credential is offered, so a change reaches the next challenge.
    std::optional<URLCredential> credential() const;
    void setCredential(std::optional<URLCredential> credential);

    // Follows the task's byte counters into `progress` until the task completes.
    void observeProgress(const std::shared_ptr<URLSessionTask>& task,
                         const std::shared_ptr<Progress>& progress, ObserveKind kind);
    // Stops following the task.
    void removeObservers(const URLSessionTask& task);
    size_t observedTaskCount() const;

    // Keeps this delegate alive until the session reports it is invalid, so that a provider's
    // teardown still answers its running tasks' closures (with the cancellation error).
    void retainUntilInvalid();

    void didReceiveChallenge(URLSession& session, const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override;
    void didReceiveChallenge(URLSession& session, URLSessionTask& task,
                             const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override;
    void didReceiveResponse(URLSession& session, URLSessionDataTask& task, const HTTPURLResponse& response,
                            URLSessionResponseCompletion completion) override;
    void didReceiveData(URLSession& session, URLSessionDataTask& task, const Data& data) override;
    void didFinishDownloading(URLSession& session, URLSessionDownloadTask& task,
                              const URL& location) override;
    void didComplete(URLSession& session, URLSessionTask& task, const std::optional<NSError>& error) override;
    void didSendBodyData(URLSession& session, URLSessionTask& task, int64_t bytesSent, int64_t totalBytesSent,
                         int64_t totalBytesExpectedToSend) override;
    void didWriteData(URLSession& session, URLSessionDownloadTask& task, int64_t bytesWritten,
                      int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
    void didBecomeInvalid(URLSession& session, const std::optional<NSError>& error) override;

    // The challenge rule, apart from the session: what to answer `challenge` with.
    std::pair<URLSessionAuthChallengeDisposition, std::optional<URLCredential>>
    answer(const URLAuthenticationChallenge& challenge) const;

private:
    struct Observation {
        const URLSessionTask* task;
        std::weak_ptr<URLSessionTask> taskRef;
        std::shared_ptr<Progress> progress;
        ObserveKind kind;
        uint64_t token;
    };
    void onCount(URLSessionTask& task, URLSessionTask::CountKey key, int64_t value,
                 const std::shared_ptr<Progress>& progress);

    std::weak_ptr<FileProviderOperations> fileProvider_;
    mutable std::mutex credentialMutex_;
    std::optional<URLCredential> credential_;
    mutable std::mutex observeProgressesLock_;
    std::vector<Observation> observeProgresses_;
};
