/*
 * Turns the session's callbacks into calls on closures, fractions for the provider and updates of
 * Progress objects. Closures sit in four process-wide tables, found by the session's description
 * and the task identifier; one-shot closures are taken out before they run, while the data closure
 * stays until the task completes. Fractions come from the operation stored as JSON in the task's
 * description, and Progress values from observers on the task's byte counters. The session's
 * tables are dropped and the delegate's self-retention ends when the session reports it is
 * invalid.
 */
#include "ArdoFileProvider/Web/SessionDelegate.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

namespace {

// The tables live as long as the process: a session's delegate queue may still remove its
// tables (didBecomeInvalid) while static destructors run at exit.
template <class Handler> HandlerTable<Handler>& processTable() {
    // Each handler type gets its own static, hence its own table. Two handler types with the same
    // function signature would be one type to the template and would share a table, so the four
    // signatures have to stay distinct.
    static HandlerTable<Handler>* const table = std::make_unique<HandlerTable<Handler>>().release();
    return *table;
}

// Delegates whose provider is gone, kept until their session reports it is invalid. A table of
// the process rather than a delegate holding itself: one still waiting when the process exits
// is held, not lost, and the table outlives the static destructors its queue may race.
struct AwaitingInvalidation {
    std::mutex mutex;
    // Keyed by the delegate's address, which stays valid as a key because the mapped shared_ptr
    // keeps that very object alive.
    std::unordered_map<const SessionDelegate*, std::shared_ptr<SessionDelegate>> delegates;
};

AwaitingInvalidation& awaitingInvalidation() {
    static AwaitingInvalidation* const table = std::make_unique<AwaitingInvalidation>().release();
    return *table;
}

} // namespace

HandlerTable<TaskCompletionHandler>& taskCompletionHandlers() {
    return processTable<TaskCompletionHandler>();
}
HandlerTable<TaskDownloadHandler>& taskDownloadHandlers() {
    return processTable<TaskDownloadHandler>();
}
HandlerTable<TaskDataHandler>& taskDataHandlers() {
    return processTable<TaskDataHandler>();
}
HandlerTable<TaskResponseHandler>& taskResponseHandlers() {
    return processTable<TaskResponseHandler>();
}

// Call it before the session's tasks register closures: a second call for a session in use throws
// away the closures stored so far. Each table is replaced in its own step, so another thread can
// see some tables prepared and others not yet.
void prepareHandlerTables(const std::string& sessionIdentifier) {
    taskCompletionHandlers().set(sessionIdentifier, std::unordered_map<uint64_t, TaskCompletionHandler>());
    taskDownloadHandlers().set(sessionIdentifier, std::unordered_map<uint64_t, TaskDownloadHandler>());
    taskDataHandlers().set(sessionIdentifier, std::unordered_map<uint64_t, TaskDataHandler>());
    taskResponseHandlers().set(sessionIdentifier, std::unordered_map<uint64_t, TaskResponseHandler>());
}

// Closures still stored here are destroyed without being called, so this belongs at the end of a
// session, after its tasks have completed.
void removeHandlerTables(const std::string& sessionIdentifier) {
    taskCompletionHandlers().set(sessionIdentifier, std::nullopt);
    taskDownloadHandlers().set(sessionIdentifier, std::nullopt);
    taskDataHandlers().set(sessionIdentifier, std::nullopt);
    taskResponseHandlers().set(sessionIdentifier, std::nullopt);
}

namespace {

// The operation a task carries in its description, with the upload's own counts.
struct TaggedOperation {
    FileOperationType operation;
    std::optional<int64_t> uploadedBytes, totalBytes;
};

// Gives nothing for a task without a description, with text that is not a JSON object, or with an
// operation that cannot be read; callers then treat the task as untagged. The two counts are
// optional on their own: a missing or non-integer value (such as 10.5) leaves only that count
// empty.
std::optional<TaggedOperation> taggedOperation(const URLSessionTask& task) {
    std::string text = task.taskDescription();
    if (text.empty()) return std::nullopt;
    auto object = JSONSerialization::parsed(text);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    auto operation = FileOperationType::fromJSON(object);
    if (!operation) return std::nullopt;
    TaggedOperation tagged{*operation, std::nullopt, std::nullopt};
    if (auto it = object.find("uploadedBytes"); it != object.end() && it->is_number_integer())
        tagged.uploadedBytes = it->get<int64_t>();
    if (auto it = object.find("totalBytes"); it != object.end() && it->is_number_integer())
        tagged.totalBytes = it->get<int64_t>();
    return tagged;
}

bool isUpload(const FileOperationType& operation) {
    using Kind = FileOperationType::Kind;
    switch (operation.kind) {
    case Kind::create:
        return !operation.source().ends_with("/");
    case Kind::copy:
        return operation.source().starts_with("file://");
    case Kind::modify:
        return true;
    default:
        return false;
    }
}

// Has to give the same text that was passed to prepareHandlerTables and setTaskHandler. Changing a
// session's description while tasks run would leave their closures out of reach.
std::string sessionKey(const URLSession& session) {
    return session.sessionDescription();
}

// Seconds since the progress's start, when it has one and some time has passed.
std::optional<double> elapsedSeconds(const Progress& progress) {
    auto start = progress.userInfoValue<Date>(ProgressUserInfoKeys::startingTimeKey);
    if (!start) return std::nullopt;
    double elapsed = Date::now().timeIntervalSince(*start);
    // Zero would divide by zero in storeRates, and a clock set back gives a negative time; both
    // count as no elapsed time yet.
    if (elapsed <= 0) return std::nullopt;
    return elapsed;
}

// Throughput in bytes per second, and the time the rest takes at that pace. The time is
// left out while the pace or the remaining size is unknown.
void storeRates(Progress& progress, int64_t done, double elapsed, std::optional<int64_t> remaining) {
    double throughput = static_cast<double>(done) / elapsed;
    progress.setUserInfoObject(throughput, NSProgressThroughputKey);
    if (remaining && *remaining >= 0 && throughput > 0)
        progress.setUserInfoObject(static_cast<double>(*remaining) / throughput,
                                   NSProgressEstimatedTimeRemainingKey);
}

} // namespace

// If the provider is already gone, the credential starts out empty. The weak pointer keeps the
// delegate from prolonging the provider's life, so each callback that needs the provider locks it
// again.
SessionDelegate::SessionDelegate(std::weak_ptr<FileProviderOperations> fileProvider)
    : fileProvider_(std::move(fileProvider)) {
    if (auto provider = fileProvider_.lock()) credential_ = provider->credential();
}

std::optional<URLCredential> SessionDelegate::credential() const {
    std::lock_guard lock(credentialMutex_);
    return credential_;
}

void SessionDelegate::setCredential(std::optional<URLCredential> credential) {
    std::lock_guard lock(credentialMutex_);
    credential_ = std::move(credential);
}

// Checks the method first, then the origin, then which credential to offer. Each refusal is
// performDefaultHandling with no credential, so the session still gets an answer on every path.
std::pair<URLSessionAuthChallengeDisposition, std::optional<URLCredential>>
SessionDelegate::answer(const URLAuthenticationChallenge& challenge) const {
    using D = URLSessionAuthChallengeDisposition;
    const auto& space = challenge.protectionSpace;
    // A failed certificate check is never answered with acceptance.
    if (space.authenticationMethod == NSURLAuthenticationMethodServerTrust)
        return {D::performDefaultHandling, {}};
    // The password goes only to the provider's own server (not to a proxy, nor to a host a
    // redirect led to).
    auto provider = fileProvider_.lock();
    if (!provider || space.isProxy()) return {D::performDefaultHandling, {}};
    auto base = provider->baseURL();
    if (!base || !base->host()) return {D::performDefaultHandling, {}};
    auto scheme = base->scheme().value_or("");
    // Scheme and host names ignore case, so both are lowered before comparing. The challenge's
    // protocol is compared as it comes and must be in lower case to match.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int port = base->port().value_or(scheme == "https" ? 443 : 80);
    auto sameHost = [](std::string a, std::string b) {
        for (auto* s : {&a, &b})
            for (char& c : *s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return a == b;
    };
    // Host, port and scheme must all agree. The same host on another port, or reached over http
    // instead of https, does not get the password.
    if (!sameHost(*base->host(), space.host) || port != space.port || scheme != space.protocol)
        return {D::performDefaultHandling, {}};

    auto stored = provider->credential();
    int failures = challenge.previousFailureCount;
    // With failure counts 0 and 1 the stored credential is sent; from 2 on it is withheld. A
    // stored credential also rules out the proposed one, even after it has been refused.
    if (stored) {
        // Offered at most twice: a wrong password is not sent again and again.
        if (failures <= 1) return {D::useCredential, stored};
        return {D::performDefaultHandling, {}};
    }
    // Without a stored credential, the session's own proposal gets a single try; once it has
    // failed, it is not repeated.
    if (failures == 0 && challenge.proposedCredential)
        return {D::useCredential, challenge.proposedCredential};
    return {D::performDefaultHandling, {}};
}

void SessionDelegate::didReceiveChallenge(URLSession&, const URLAuthenticationChallenge& challenge,
                                          URLSessionChallengeCompletion completion) {
    auto [disposition, credential] = answer(challenge);
    completion(disposition, std::move(credential));
}

// Task-level challenges go through the same rule as session-level ones, so a change to answer
// covers both.
void SessionDelegate::didReceiveChallenge(URLSession& session, URLSessionTask&,
                                          const URLAuthenticationChallenge& challenge,
                                          URLSessionChallengeCompletion completion) {
    didReceiveChallenge(session, challenge, std::move(completion));
}

void SessionDelegate::didReceiveResponse(URLSession& session, URLSessionDataTask& task,
                                         const HTTPURLResponse& response,
                                         URLSessionResponseCompletion completion) {
    // Taken out rather than read, so the closure runs once per registration. The table step is
    // over before the call, so the closure may itself register or remove handlers.
    if (auto handler = takeTaskHandler(taskResponseHandlers(), sessionKey(session), task.taskIdentifier()))
        (*handler)(response);
    // The completion is called whether or not a closure was registered, since the task waits for
    // this disposition before its body is delivered.
    completion(URLSessionResponseDisposition::allow);
}

void SessionDelegate::didReceiveData(URLSession& session, URLSessionDataTask& task, const Data& data) {
    // Read as a copy and left in the table, because a body may arrive in many chunks; didComplete
    // removes it.
    if (auto handler = taskHandler(taskDataHandlers(), sessionKey(session), task.taskIdentifier()))
        (*handler)(data);
}

void SessionDelegate::didFinishDownloading(URLSession& session, URLSessionDownloadTask& task,
                                           const URL& location) {
    // Both closures are taken before the download closure runs, so didComplete, which follows for
    // the same task, finds neither of them. The closure has to move or read the file before it
    // returns, as the session may delete the temporary file afterwards.
    auto key = sessionKey(session);
    auto handler = takeTaskHandler(taskDownloadHandlers(), key, task.taskIdentifier());
    // A download that arrived reports through its download closure only.
    takeTaskHandler(taskCompletionHandlers(), key, task.taskIdentifier());
    if (handler) (*handler)(location);
}

void SessionDelegate::didComplete(URLSession& session, URLSessionTask& task,
                                  const std::optional<NSError>& error) {
    // Observers go first, so the Progress stops following the task before its completion closure
    // runs.
    removeObservers(task);
    auto key = sessionKey(session);
    uint64_t id = task.taskIdentifier();
    takeTaskHandler(taskDataHandlers(), key, id);
    // A task that failed before its response or its file leaves no entries behind.
    takeTaskHandler(taskResponseHandlers(), key, id);
    takeTaskHandler(taskDownloadHandlers(), key, id);
    // Taken out even when it will not be called, so that a finished download leaves no completion
    // closure in the table.
    auto handler = takeTaskHandler(taskCompletionHandlers(), key, id);
    // A download without an error has already been reported by didFinishDownloading. A failed one
    // goes on to the completion closure, which is its only report.
    if (!error && task.kind() == URLSessionTask::Kind::download) return;
    if (handler && *handler) (*handler)(error);
}

void SessionDelegate::didSendBodyData(URLSession&, URLSessionTask& task, int64_t, int64_t totalBytesSent,
                                      int64_t totalBytesExpectedToSend) {
    auto tagged = taggedOperation(task);
    if (!tagged) return;
    auto provider = fileProvider_.lock();
    if (!provider || !isUpload(tagged->operation)) return;
    // An upload sent in parts reports its place in the whole. With uploadedBytes 400, totalBytes
    // 1000 and 100 bytes sent by this task, the fraction is 500 / 1000 = 0.5. Without the tagged
    // counts, the task's own numbers are used.
    int64_t already = tagged->uploadedBytes.value_or(0);
    int64_t total = tagged->totalBytes.value_or(totalBytesExpectedToSend);
    // An unknown or empty size gives no fraction, which also avoids dividing by zero.
    if (total <= 0) return;
    provider->notifyDelegate(tagged->operation,
                             static_cast<double>(already + totalBytesSent) / static_cast<double>(total));
}

void SessionDelegate::didWriteData(URLSession&, URLSessionDownloadTask& task, int64_t,
                                   int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
    // A server that does not announce a length leaves the expected size at zero or below; no
    // fraction is reported then.
    if (totalBytesExpectedToWrite <= 0) return;
    auto tagged = taggedOperation(task);
    if (!tagged) return;
    auto provider = fileProvider_.lock();
    if (!provider) return;
    provider->notifyDelegate(tagged->operation, static_cast<double>(totalBytesWritten) /
                                                    static_cast<double>(totalBytesExpectedToWrite));
}

// The delegate must already be owned by a shared_ptr, or shared_from_this throws. Call it before
// the session is invalidated: only didBecomeInvalid removes the entry. Calling it twice just
// stores the same owner again.
void SessionDelegate::retainUntilInvalid() {
    auto& table = awaitingInvalidation();
    std::lock_guard lock(table.mutex);
    table.delegates[this] = shared_from_this();
}

void SessionDelegate::didBecomeInvalid(URLSession& session, const std::optional<NSError>&) {
    removeHandlerTables(sessionKey(session));
    std::shared_ptr<SessionDelegate> self; // released after the lock: this may be the last owner
    auto& table = awaitingInvalidation();
    std::lock_guard lock(table.mutex);
    // No entry is found when retainUntilInvalid was not called; then only the handler tables are
    // dropped.
    if (auto it = table.delegates.find(this); it != table.delegates.end()) {
        self = std::move(it->second);
        table.delegates.erase(it);
    }
}

void SessionDelegate::observeProgress(const std::shared_ptr<URLSessionTask>& task,
                                      const std::shared_ptr<Progress>& progress, ObserveKind kind) {
    // The observer holds both objects weakly, so a task that outlives them is not what keeps them
    // alive, and a late count is ignored once either is gone.
    std::weak_ptr<Progress> weakProgress = progress;
    std::weak_ptr<SessionDelegate> weakSelf = weak_from_this();
    uint64_t token =
        task->addCountObserver([weakSelf, weakProgress, kind](URLSessionTask& observed,
                                                              URLSessionTask::CountKey key, int64_t value) {
            // An upload follows only the sent count. The task's expected size is not forwarded, so
            // it cannot replace the total of a Progress that covers more than this one task. A
            // download follows the received count and the expected size.
            bool wanted = kind == ObserveKind::upload
                              ? key == URLSessionTask::CountKey::countOfBytesSent
                              : key == URLSessionTask::CountKey::countOfBytesReceived ||
                                    key == URLSessionTask::CountKey::countOfBytesExpectedToReceive;
            if (!wanted) return;
            auto self = weakSelf.lock();
            auto progress = weakProgress.lock();
            if (self && progress) self->onCount(observed, key, value, progress);
        });
    std::lock_guard lock(observeProgressesLock_);
    // The list shares ownership of the progress, so it lives at least until removeObservers. The
    // raw task pointer serves only for comparison; the weak reference is what gets used.
    observeProgresses_.push_back({task.get(), task, progress, kind, token});
}

void SessionDelegate::removeObservers(const URLSessionTask& task) {
    std::vector<Observation> removed;
    {
        std::lock_guard lock(observeProgressesLock_);
        // Moves the observations to keep to the front and this task's to the back. They are cut
        // off under the lock but unregistered after it is released, so the task is not called with
        // the lock held.
        auto split = std::stable_partition(observeProgresses_.begin(), observeProgresses_.end(),
                                           [&](const Observation& o) { return o.task != &task; });
        removed.assign(std::make_move_iterator(split), std::make_move_iterator(observeProgresses_.end()));
        observeProgresses_.erase(split, observeProgresses_.end());
    }
    for (auto& observation : removed)
        if (auto observed = observation.taskRef.lock()) observed->removeCountObserver(observation.token);
}

// Counts observations, so a task observed twice counts twice.
size_t SessionDelegate::observedTaskCount() const {
    std::lock_guard lock(observeProgressesLock_);
    return observeProgresses_.size();
}

// Turns one counter change into Progress values. Rates need a start time in the progress's user
// info; without it only the counts move.
void SessionDelegate::onCount(URLSessionTask& task, URLSessionTask::CountKey key, int64_t value,
                              const std::shared_ptr<Progress>& progress) {
    using Key = URLSessionTask::CountKey;
    switch (key) {
    case Key::countOfBytesReceived: {
        progress->setCompletedUnitCount(value);
        if (auto elapsed = elapsedSeconds(*progress)) {
            int64_t expected = task.countOfBytesExpectedToReceive();
            storeRates(*progress, value, *elapsed,
                       expected > 0 ? std::optional<int64_t>(expected - value) : std::nullopt);
        }
        break;
    }
    case Key::countOfBytesSent: {
        auto elapsed = elapsedSeconds(*progress);
        // Tells a progress without a start time from one whose start is not yet in the past. The
        // first takes the plain count and stops here; the second goes on with the tagged counts
        // but stores no rates.
        if (!elapsed && !progress->userInfoValue<Date>(ProgressUserInfoKeys::startingTimeKey)) {
            progress->setCompletedUnitCount(value);
            break;
        }
        auto tagged = taggedOperation(task);
        int64_t already = tagged ? tagged->uploadedBytes.value_or(0) : 0;
        int64_t total =
            tagged && tagged->totalBytes ? *tagged->totalBytes : task.countOfBytesExpectedToSend();
        // Completed units include earlier parts, while the pace uses only this task's bytes, since
        // the elapsed time is measured for them. With 400 bytes already uploaded of 1000 and 100
        // sent in 2 seconds, it shows 500 completed, 50 bytes per second and 10 seconds left.
        progress->setCompletedUnitCount(value + already);
        if (elapsed)
            storeRates(*progress, value, *elapsed,
                       total > 0 ? std::optional<int64_t>(total - (value + already)) : std::nullopt);
        break;
    }
    case Key::countOfBytesExpectedToReceive:
    case Key::countOfBytesExpectedToSend:
        progress->setTotalUnitCount(value);
        break;
    }
}
