/*
 * Downloads files through an inner URLSession into partial files, so that a transfer can be
 * suspended, cancelled with resume data, or continued after its process has ended. A task's calls
 * go to Impl, which starts one inner data task for a running download and writes the sealed rows
 * of the live tasks to a table on disk. The inner session's events come back on the worker queue,
 * find their task by the inner task's address and append the body to its file. One mutex guards
 * this state, and delegate calls are queued on the delegate queue instead of being made under it.
 * A session has to come from make, which connects the parts before it loads the table; a new task
 * stays idle until it is resumed.
 */
#include "Platform/Foundation/BackgroundURLSession.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/TransferRecords.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UUID.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// State of one download, reached both from the task object the app holds and from Impl. The
// session is held weakly, so a task kept by the app does not keep the session alive. Request and
// partial name are set in makeTask and not changed afterwards.
struct BackgroundDownloadTask::Shared {
    std::weak_ptr<BackgroundURLSession::Impl> impl;
    // Stays 0 until the first start; resume assigns the number, and 0 is refused as an identifier
    // when the table is read.
    uint64_t identifier = 0;
    URLRequest request;
    std::string partialName;
    // The rest is guarded by the session's mutex.
    std::string description;
    State state = State::suspended;
    std::optional<HTTPURLResponse> response;
    std::optional<NSError> error;
    int64_t received = 0;
    // -1 while the length is unknown, as when the answer carries no Content-Length.
    int64_t expected = -1;
    // Validators of the version whose bytes are in the partial file. With both empty the file
    // cannot be continued and the next start empties it.
    std::string etag, lastModified;
    double progress = 0;
    std::shared_ptr<URLSessionDataTask> inner;
    // Open just while a transfer runs; stopLocked closes it and puts -1 back, which makes a second
    // stop harmless.
    int fd = -1;
    // Whether the current inner request asked for a continuation; receivedResponse judges the
    // status code by it.
    bool sentRange = false;
    // Bytes written but not yet reported to the delegate, gathered while progress events are held
    // back.
    int64_t pendingDelta = 0;
    std::chrono::steady_clock::time_point lastEvent{};
};

namespace {

// A partial file's name as the table or resume data give it: never a path.
bool plainName(const std::string& name) {
    // partialPath joins the name to the folder, so it must not lead out of it: "a.part" passes,
    // while "../a.part" fails on the slash and ".." by itself is named here.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// A link in the partial file's place holds none of the transfer's bytes.
int64_t fileSize(const std::string& path) {
    struct stat info {};
    // -1 stands for a missing file as well as for anything that is not a regular file; lstat looks
    // at a link itself, not at its target.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? int64_t(info.st_size) : -1;
}

} // namespace

// The working half of the session. Methods ending in Locked expect the caller to hold the mutex,
// which is not recursive; resume, suspend, cancel, getTasks and the transfer events take it
// themselves. Inner tasks are resumed and cancelled after it is released.
struct BackgroundURLSession::Impl : std::enable_shared_from_this<Impl> {
    using Task = std::shared_ptr<BackgroundDownloadTask>;
    using State = URLSessionTask::State;

    // Forwards the inner session's events to Impl. It holds Impl weakly because Impl owns it; a
    // strong pointer would keep both alive for good.
    class InnerDelegate : public URLSessionDataDelegate {
    public:
        explicit InnerDelegate(std::weak_ptr<Impl> impl) : impl_(std::move(impl)) {}
        void didReceiveResponse(URLSession&, URLSessionDataTask& task, const HTTPURLResponse& response,
                                URLSessionResponseCompletion completion) override {
            auto impl = impl_.lock();
            // The completion is answered in either case: with Impl gone, or with an answer it
            // turned down, the transfer is cancelled rather than left waiting.
            bool go = impl && impl->receivedResponse(task, response);
            completion(go ? URLSessionResponseDisposition::allow : URLSessionResponseDisposition::cancel);
        }
        void didReceiveData(URLSession&, URLSessionDataTask& task, const Data& data) override {
            if (auto impl = impl_.lock()) impl->receivedData(task, data);
        }
        void didComplete(URLSession&, URLSessionTask& task, const std::optional<NSError>& error) override {
            if (auto impl = impl_.lock()) impl->completed(task, error);
        }

    private:
        std::weak_ptr<Impl> impl_;
    };

    std::string identifier;
    std::weak_ptr<BackgroundURLSessionDelegate> delegate;
    // Set by make and locked in post for each event, since the delegate's methods take the session
    // itself.
    std::weak_ptr<BackgroundURLSession> owner;
    Options options;
    std::shared_ptr<DispatchQueue> delegateQueue;
    std::shared_ptr<DispatchQueue> worker;
    std::shared_ptr<InnerDelegate> innerDelegate;
    std::shared_ptr<URLSession> inner;

    std::mutex mutex;
    uint64_t nextIdentifier = 1;
    std::map<uint64_t, Task> tasks;                       // not yet ended
    // Keyed by address. The entry goes when a transfer is stopped or replaced, so a late event of
    // that transfer finds no task and is ignored.
    std::map<const URLSessionTask*, uint64_t> byInner;     // the running transfers
    std::vector<Task> leftovers;                           // ended by the end of an earlier process
    // The leftovers are handed out by the first getTasks call and by no later one.
    bool leftoversAnswered = false;
    // Resume data without a sealer names a record kept here, in this process only.
    std::map<std::string, std::string> memoryResumeData;

    // Runs at each use of the folder, so a folder removed in between is made again. A failure is
    // not reported here; it shows when a file in the folder is opened or written.
    std::string folderPath() const {
        std::string path = options.folder.empty()
                               ? FileManager::defaultManager().cachesDirectory() + "/lumora-transfer-service/" + identifier
                               : options.folder;
        // Made and narrowed as itself: a link in its place would have both done to its target.
        if (auto folder = ContainerFile::openFolder(path, true, 0700)) ::fchmod(folder->get(), 0700);
        return path;
    }

    std::string partialPath(const BackgroundDownloadTask::Shared& task) const {
        return folderPath() + "/" + task.partialName;
    }

    // -- table ---------------------------------------------------------------------------------

    static TransferRecord record(const BackgroundDownloadTask::Shared& task) {
        // Just the running state is marked as such. On the next load that mark separates a
        // transfer cut off by the end of its process from one that was suspended.
        return {task.identifier, task.description, task.state == State::running, task.partialName,
                task.expected,   task.etag,        task.lastModified};
    }

    // Gives nothing when there is no sealer or sealing fails, and saveLocked then leaves the task
    // out. The sealed bytes are coded as base64 to fit a text table; load decodes them before
    // opening.
    std::optional<std::string> sealRequest(const URLRequest& request) const {
        if (!options.sealer.seal) return std::nullopt;
        auto sealed = options.sealer.seal(transferRequestText(request));
        if (!sealed) return std::nullopt;
        return Data(std::string_view(*sealed)).base64EncodedString();
    }

    // Caller holds the mutex.
    void saveLocked() {
        // The whole table is rebuilt from the live tasks at each call. A task erased from the map
        // is therefore gone from disk with the next save, and nextIdentifier is kept even when
        // there are no rows.
        std::vector<TransferTable::Row> rows;
        for (const auto& [id, task] : tasks) {
            const auto& shared = *task->shared();
            auto sealed = sealRequest(shared.request);
            if (!sealed) continue;  // nothing may be kept in the clear
            rows.push_back({record(shared), *sealed});
        }
        // A failed write is logged and nothing more: running transfers go on from the state in
        // memory.
        if (auto error = FileManager::defaultManager().writeAtomically(
                folderPath() + "/tasks.json", Data(std::string_view(transferTableText(nextIdentifier, rows))), 0600))
            NSLog("transfer service: cannot write its task table: " + error->localizedDescription());
    }

    // The first four characters tell openResumeData which form follows: LRD1 the sealed record
    // itself, LRD0 a token for a record kept in memory. A sealer that fails falls through to the
    // token, so the record does not leave in the clear.
    Data resumeDataLocked(const BackgroundDownloadTask::Shared& task) {
        std::string text = resumeRecordText(record(task), identifier, task.request);
        if (options.sealer.seal) {
            if (auto sealed = options.sealer.seal(text)) return Data("LRD1" + *sealed);
        }
        std::string token = UUID().uuidString();
        memoryResumeData[token] = std::move(text);
        return Data("LRD0" + token);
    }

    // Takes the mutex for the token lookup, so it must not be called with the mutex held. The
    // remembered record is not removed, and the same resume data can be opened again in this
    // process.
    std::optional<ResumeRecord> openResumeData(const Data& data) {
        std::string text = data.toString();
        std::optional<ResumeRecord> record;
        if (text.rfind("LRD0", 0) == 0) {
            std::lock_guard lock(mutex);
            auto it = memoryResumeData.find(text.substr(4));
            if (it == memoryResumeData.end()) return std::nullopt;
            record = readResumeRecord(it->second);
        } else {
            if (text.rfind("LRD1", 0) != 0 || !options.sealer.open) return std::nullopt;
            auto plain = options.sealer.open(std::string_view(text).substr(4));
            if (!plain) return std::nullopt;
            record = readResumeRecord(*plain);
        }
        // The record names a partial file by its bare name, which has a meaning only in the folder
        // of the session that wrote it; a record of another session is refused.
        if (!record || record->session != identifier || !record->request) return std::nullopt;
        return record;
    }

    // The task starts suspended, with identifier 0 and outside the tasks map; until resume enters
    // it there, no save writes it. weak_from_this needs Impl to be owned by a shared_ptr already.
    Task makeTask(URLRequest request, std::string partialName) {
        auto shared = std::make_shared<BackgroundDownloadTask::Shared>();
        shared->impl = weak_from_this();
        shared->request = std::move(request);
        shared->partialName = std::move(partialName);
        return std::make_shared<BackgroundDownloadTask>(shared);
    }

    // Takes the attributes a stored record gives a task.
    static void apply(const TransferRecord& record, BackgroundDownloadTask::Shared& shared) {
        shared.identifier = record.identifier;
        shared.description = record.description;
        shared.expected = record.expected;
        shared.etag = record.etag;
        shared.lastModified = record.lastModified;
    }

    // Reads the table of an earlier process. A suspended transfer becomes a live task again; one
    // that was running becomes a leftover, ended with an error that carries its resume data.
    void load() {
        const std::string path = folderPath() + "/tasks.json";
        auto contents = FileManager::defaultManager().contents(path);
        if (!contents) return;
        auto table = readTransferTable(contents->toString());
        if (!table) {
            // Kept aside for a look, out of the way of the next write; the transfers start empty.
            std::string aside = path + ".damaged-" + UUID().uuidString();
            auto moved = FileManager::defaultManager().moveItem(path, aside);
            NSLog("transfer service: its task table is damaged; it starts empty" +
                  (moved ? std::string(", and the table could not be set aside: ") + moved->localizedDescription()
                         : ", the table is set aside as " + aside));
            return;
        }
        std::lock_guard lock(mutex);
        nextIdentifier = table->nextIdentifier;
        for (const auto& [stored, sealedRequest] : table->rows) {
            if (!options.sealer.open) continue;
            auto sealed = Data::fromBase64(sealedRequest);
            // A row whose base64 is broken is given a failed result here, so it is dropped by the
            // same test as one the sealer cannot open.
            auto plain = sealed ? options.sealer.open(sealed->toString()) : Result<std::string>(NSError());
            std::optional<URLRequest> request;
            if (plain) request = readTransferRequest(*plain);
            // Skipping a row affects that transfer alone; the others are still loaded.
            if (!request || !plainName(stored.partialName) || stored.identifier == 0) continue;
            auto task = makeTask(*request, stored.partialName);
            auto& shared = *task->shared();
            apply(stored, shared);
            // Guards against a counter that lags behind its rows: with a stored counter of 5 and a
            // row numbered 7, the next new task gets 8.
            nextIdentifier = std::max(nextIdentifier, shared.identifier + 1);
            // The count comes from the file, not from the table, because the table is not saved
            // for each chunk and the file may have grown since. A missing file counts as 0.
            shared.received = std::max<int64_t>(0, fileSize(partialPath(shared)));
            if (stored.running) {
                // The process that ran it is gone: the task ended there, and can go on from here.
                shared.state = State::completed;
                NSError error = makeURLError(NSURLErrorCancelled, request->url->absoluteString());
                error.userInfo[NSURLErrorBackgroundTaskCancelledReasonKey] =
                    std::to_string(NSURLErrorCancelledReasonUserForceQuitApplication);
                // Coded as base64 because the value goes into userInfo as text. The attributes
                // must be applied before this, as the record is built from them.
                error.userInfo[NSURLSessionDownloadTaskResumeData] = resumeDataLocked(shared).base64EncodedString();
                shared.error = error;
                leftovers.push_back(task);
            } else {
                tasks[shared.identifier] = task;
            }
        }
        // Writes the table without the leftovers, so a further load does not report them again;
        // what is left of them is the resume data in their errors.
        saveLocked();
    }

    // -- events to the app ---------------------------------------------------------------------

    void post(std::function<void(BackgroundURLSession&, BackgroundURLSessionDelegate&)> call) {
        // Session and delegate are looked up when the call runs, not when it is queued; if either
        // has gone by then, the event is dropped.
        delegateQueue->async([owner = owner, delegate = delegate, call = std::move(call)] {
            auto session = owner.lock();
            auto target = delegate.lock();
            if (session && target) call(*session, *target);
        });
    }

    // Caller holds the mutex.
    void postProgressLocked(const Task& task, bool force) {
        auto& shared = *task->shared();
        // With nothing new to report even a forced call sends no event, so callers can force one
        // before a change of state without checking first.
        if (shared.pendingDelta == 0) return;
        auto now = std::chrono::steady_clock::now();
        // At 4 events per second the interval is 0.25 s. A rate of 0 or below counts as 0.1, one
        // event in 10 s, which also keeps the division from meeting zero.
        auto interval = std::chrono::duration<double>(1.0 / std::max(0.1, options.progressEventsPerSecond));
        if (!force && now - shared.lastEvent < interval) return;
        shared.lastEvent = now;
        // Copied under the mutex, since the event runs later. If chunks of 300 and 500 bytes were
        // held back and one of 200 passes the interval, the delta is 1000.
        int64_t delta = shared.pendingDelta, total = shared.received, expected = shared.expected;
        shared.pendingDelta = 0;
        post([task, delta, total, expected](BackgroundURLSession& session, BackgroundURLSessionDelegate& delegate) {
            delegate.didWriteData(session, *task, delta, total, expected);
        });
    }

    void postCompletion(const Task& task, std::optional<NSError> error) {
        post([task, error](BackgroundURLSession& session, BackgroundURLSessionDelegate& delegate) {
            delegate.didCompleteWithError(session, *task, error);
        });
    }

    // -- control -------------------------------------------------------------------------------

    void resume(const Task& task) {
        std::shared_ptr<URLSessionDataTask> started;
        {
            std::lock_guard lock(mutex);
            auto& shared = *task->shared();
            // A second resume is ignored, so two transfers never append to the same partial file
            // for one task.
            if (shared.state != State::suspended) return;
            // A task that was suspended or loaded from the table keeps its number.
            if (shared.identifier == 0) shared.identifier = nextIdentifier++;
            tasks[shared.identifier] = task;
            // Continued from what the opened file holds: a link planted in its place is set aside,
            // never appended to, and the transfer starts again in a fresh file.
            auto opened = ContainerFile::openFile(partialPath(shared), O_WRONLY | O_CREAT | O_APPEND, 0600);
            struct stat info {};
            if (!opened || ::fstat(opened->get(), &info) != 0) {
                int err = !opened && opened.error().underlyingError
                              ? int(opened.error().underlyingError->code)
                              : errno;
                // The task is in the map by now, so the failure takes the common way out:
                // endLocked removes it, saves and reports the error. No transfer has been started,
                // so there is nothing to cancel.
                endLocked(task, posixError(err), false);
                return;
            }
            // The descriptor belongs to the task from here until stopLocked closes it. It was
            // opened for appending, so after a truncation to 0 the next write lands at byte 0
            // without a seek.
            shared.fd = opened->release();
            int64_t offset = int64_t(info.st_size);
            shared.received = offset;
            URLRequest request = shared.request;
            // A continuation needs both bytes and a validator. With 1000 bytes on disk and an
            // ETag, the request asks for "bytes=1000-" and sends that ETag as If-Range, so a
            // server that honours it answers a changed file with the whole of it.
            shared.sentRange = offset > 0 && (!shared.etag.empty() || !shared.lastModified.empty());
            if (!shared.sentRange && offset > 0) {
                // Nothing to prove the file unchanged: start again.
                ::ftruncate(shared.fd, 0);
                shared.received = 0;
            }
            if (shared.sentRange) {
                request.setValue("bytes=" + std::to_string(offset) + "-", "Range");
                request.setValue(!shared.etag.empty() ? shared.etag : shared.lastModified, "If-Range");
            }
            // The body goes to the file as it is; a compressed answer would not continue by range.
            request.setValue("identity", "Accept-Encoding");
            shared.state = State::running;
            shared.inner = inner->dataTask(request);
            // Entered before the transfer is resumed, so its first event already finds the task.
            byInner[shared.inner.get()] = shared.identifier;
            started = shared.inner;
            // Saved as running before the transfer starts: should the process end from here on,
            // the next load finds it as a leftover.
            saveLocked();
        }
        started->resume();
    }

    // Stops the running transfer, keeping the partial file. Caller holds the mutex; the returned
    // task is cancelled by the caller after unlocking.
    std::shared_ptr<URLSessionDataTask> stopLocked(BackgroundDownloadTask::Shared& shared) {
        // The map entry goes together with the descriptor. An event arriving after this finds no
        // task and so cannot write to a closed descriptor.
        auto running = std::move(shared.inner);
        shared.inner.reset();
        if (running) byInner.erase(running.get());
        if (shared.fd >= 0) ::close(shared.fd);
        shared.fd = -1;
        return running;
    }

    // Keeps the partial file and the validators, which is what a later resume continues from. The
    // task stays in the map and in the table, marked as not running.
    void suspend(const Task& task) {
        std::shared_ptr<URLSessionDataTask> running;
        {
            std::lock_guard lock(mutex);
            auto& shared = *task->shared();
            if (shared.state != State::running) return;
            running = stopLocked(shared);
            // Reports the bytes still held back, so the delegate's last total matches the file.
            postProgressLocked(task, true);
            shared.state = State::suspended;
            saveLocked();
        }
        if (running) running->cancel();
    }

    // Ends the task with `error`. Caller holds the mutex.
    std::shared_ptr<URLSessionDataTask> endLocked(const Task& task, std::optional<NSError> error, bool keepPartial) {
        // The common end for failures and cancellation. The order matters to the delegate:
        // remaining progress is queued before the completion. It may be called for a task that
        // never started or whose transfer is already stopped; then nothing is returned to cancel.
        auto& shared = *task->shared();
        auto running = stopLocked(shared);
        postProgressLocked(task, true);
        if (!keepPartial) ::unlink(partialPath(shared).c_str());
        shared.state = State::completed;
        shared.error = error;
        tasks.erase(shared.identifier);
        saveLocked();
        postCompletion(task, error);
        return running;
    }

    void cancel(const Task& task, std::function<void(std::optional<Data>)> resumeData) {
        std::shared_ptr<URLSessionDataTask> running;
        std::optional<Data> data;
        {
            std::lock_guard lock(mutex);
            auto& shared = *task->shared();
            if (shared.state == State::completed || shared.state == State::canceling) {
                // The callback is answered for a finished task too, with no data.
                if (resumeData) delegateQueue->async([resumeData] { resumeData(std::nullopt); });
                return;
            }
            // Made before endLocked, because the error passed to it has to contain the data
            // already.
            if (resumeData) data = resumeDataLocked(shared);
            NSError error = makeURLError(NSURLErrorCancelled,
                                         shared.request.url ? shared.request.url->absoluteString() : "");
            if (data) error.userInfo[NSURLSessionDownloadTaskResumeData] = data->base64EncodedString();
            // The callback also decides about the file: asked for resume data, the partial file
            // stays for the next task; a plain cancel deletes it.
            running = endLocked(task, error, bool(resumeData));
        }
        if (running) running->cancel();
        if (resumeData) delegateQueue->async([resumeData, data] { resumeData(data); });
    }

    // -- transfer events (on the worker) -------------------------------------------------------

    Task findLocked(const URLSessionTask& innerTask) {
        // Gives null for a transfer that was stopped or replaced; the event handlers take that as
        // the sign to do nothing.
        auto it = byInner.find(&innerTask);
        if (it == byInner.end()) return nullptr;
        auto found = tasks.find(it->second);
        return found == tasks.end() ? nullptr : found->second;
    }

    // A continuation is of the version the file began with only when the whole length and the
    // validator the first answer gave are the same: a server that ignores If-Range sends the
    // rest of another version under the same address.
    static bool sameVersion(const BackgroundDownloadTask::Shared& shared, const HTTPURLResponse& response,
                            int64_t total) {
        // With 5000 bytes expected, a total of 6000 fails, and so does an unknown total of -1. If
        // no length was known before, the validator decides alone, the ETag ahead of
        // Last-Modified.
        if (shared.expected >= 0 && total != shared.expected) return false;
        if (!shared.etag.empty()) return response.value("ETag").value_or("") == shared.etag;
        if (!shared.lastModified.empty()) return response.value("Last-Modified").value_or("") == shared.lastModified;
        return true;
    }

    // Drops the partial file and asks for the whole file again. Caller holds the mutex; the
    // returned transfer replaces `shared`'s and is resumed by the caller after unlocking.
    std::shared_ptr<URLSessionDataTask> restartLocked(BackgroundDownloadTask::Shared& shared) {
        // The entry must go while shared.inner still holds the old transfer; afterwards its events
        // find no task. The descriptor stays open and is used by the new transfer.
        byInner.erase(shared.inner.get());
        ::ftruncate(shared.fd, 0);
        shared.received = 0;
        shared.sentRange = false;
        // Length and validators described the old version; kept, they would be compared with the
        // answer for the new one.
        shared.expected = -1;
        shared.etag.clear();
        shared.lastModified.clear();
        URLRequest request = shared.request;
        request.setValue("identity", "Accept-Encoding");
        shared.inner = inner->dataTask(request);
        byInner[shared.inner.get()] = shared.identifier;
        saveLocked();
        return shared.inner;
    }

    // Decides from status and headers what the body means for the partial file, before any of it
    // is written. False tells the inner session to drop this transfer, either because the task has
    // ended or because a new transfer has replaced it.
    bool receivedResponse(URLSessionDataTask& innerTask, const HTTPURLResponse& response) {
        std::shared_ptr<URLSessionDataTask> running, restarted;
        {
            std::lock_guard lock(mutex);
            auto task = findLocked(innerTask);
            if (!task) return false;
            auto& shared = *task->shared();
            shared.response = response;
            auto length = response.value("Content-Length");
            int64_t bodyLength = length ? std::atoll(length->c_str()) : -1;
            if (shared.sentRange && response.statusCode == 206) {
                // The answer must continue where the file ends.
                auto range = response.value("Content-Range").value_or("");
                // With 1000 bytes on disk, "bytes 1000-4999/5000" matches and "bytes 0-4999/5000"
                // does not. The hyphen is part of the test, so that 100 is not taken for the
                // beginning of 1000.
                std::string expectStart = "bytes " + std::to_string(shared.received) + "-";
                if (range.rfind(expectStart, 0) != 0) {
                    running = endLocked(task, makeURLError(NSURLErrorBadServerResponse,
                                                           shared.request.url->absoluteString()), true);
                } else {
                    // The total stands after the slash, 5000 in "bytes 1000-4999/5000"; a "*"
                    // there means that the server does not know it, which gives -1.
                    auto slash = range.rfind('/');
                    int64_t total = slash != std::string::npos && range.substr(slash + 1) != "*"
                                        ? std::atoll(range.c_str() + slash + 1)
                                        : -1;
                    if (sameVersion(shared, response, total)) {
                        shared.expected = total;
                    } else {
                        NSLog("transfer service: the file changed on the server; it is fetched again from its start");
                        // Taken before restartLocked, which puts the new transfer in shared.inner;
                        // the old one still has to be cancelled below.
                        running = shared.inner;
                        restarted = restartLocked(shared);
                    }
                }
            } else if (shared.sentRange && response.statusCode != 200) {
                // Another status, such as 416 or 503, brings no continuation, and its body must
                // not be appended to the file.
                running = endLocked(task, makeURLError(NSURLErrorBadServerResponse,
                                                       shared.request.url->absoluteString()), true);
            } else if (response.statusCode == 206 && !shared.request.value("Range")) {
                // Part of a file, to a request for all of it: never a finished download.
                running = endLocked(task, makeURLError(NSURLErrorBadServerResponse,
                                                       shared.request.url->absoluteString()), false);
            } else {
                // A whole body: from byte 0, whatever the file held.
                if (shared.received > 0) ::ftruncate(shared.fd, 0);
                shared.received = 0;
                shared.expected = bodyLength;
                // Validators are kept from a 200 alone. The body of a 404, for one, is stored like
                // any other, but with the validators empty a later start fetches the file from
                // byte 0.
                if (response.statusCode == 200) {
                    shared.etag = response.value("ETag").value_or("");
                    shared.lastModified = response.value("Last-Modified").value_or("");
                } else {
                    shared.etag.clear();
                    shared.lastModified.clear();
                }
            }
            // endLocked and restartLocked have saved already; this covers the answers that let the
            // transfer go on.
            if (!running) saveLocked();
        }
        if (running) {
            // Outside the mutex: the old transfer is cancelled first, then the replacement, if
            // there is one, is started.
            running->cancel();
            if (restarted) restarted->resume();
            return false;
        }
        return true;
    }

    // Writes under the mutex, so that a suspend or cancel from another thread cannot close the
    // descriptor in the middle of a chunk.
    void receivedData(URLSessionDataTask& innerTask, const Data& data) {
        std::shared_ptr<URLSessionDataTask> running;
        {
            std::lock_guard lock(mutex);
            auto task = findLocked(innerTask);
            if (!task) return;
            auto& shared = *task->shared();
            const uint8_t* bytes = data.data();
            size_t left = data.size();
            while (left > 0) {
                // A write may take less than was asked for; the loop goes on with the rest, and
                // repeats a call that a signal interrupted.
                ssize_t n = ::write(shared.fd, bytes, left);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    // A full disk ends the task; what it wrote is freed again.
                    running = endLocked(task, posixError(errno), false);
                    break;
                }
                bytes += n;
                left -= size_t(n);
            }
            if (!running) {
                // Counted once the whole chunk is in the file, so the total does not run ahead of
                // what was written.
                shared.received += int64_t(data.size());
                shared.pendingDelta += int64_t(data.size());
                postProgressLocked(task, false);
            }
        }
        if (running) running->cancel();
    }

    // Ends the task when its transfer ends by itself. The inner task is finished by then, so what
    // endLocked returns is not cancelled.
    void completed(URLSessionTask& innerTask, const std::optional<NSError>& error) {
        std::lock_guard lock(mutex);
        auto task = findLocked(innerTask);
        if (!task) return;  // suspended, cancelled or failed here already
        auto& shared = *task->shared();
        if (error) {
            NSError failure = *error;
            // Without a byte on disk there is nothing to continue: the error then carries no
            // resume data and the partial file is removed.
            bool canContinue = shared.received > 0;
            if (canContinue)
                failure.userInfo[NSURLSessionDownloadTaskResumeData] = resumeDataLocked(shared).base64EncodedString();
            endLocked(task, failure, canContinue);
            return;
        }
        // Handed over as written, without a sync: what a transfer must outlive is the end of its
        // process, which the page cache does too; syncing would wait for the whole file to reach
        // the disk before every hand-over.
        // What is handed over must be the file written: anything put in its place meanwhile (a
        // link, say) is not.
        struct stat written {
        }, named{};
        // Device and inode together identify a file: the open descriptor and the name in the
        // folder must give the same pair. This has to come before stopLocked, which closes the
        // descriptor.
        if (::fstat(shared.fd, &written) != 0 || ::lstat(partialPath(shared).c_str(), &named) != 0 ||
            written.st_dev != named.st_dev || written.st_ino != named.st_ino) {
            NSLog("transfer service: the partial file was replaced while it was written; the transfer fails");
            endLocked(task, posixError(ENOENT, "The partial file of the download was replaced."), false);
            return;
        }
        // If the move below fails, endLocked stops the task a second time, which does nothing, and
        // the progress sent here is not repeated because the delta is 0 by then.
        stopLocked(shared);
        postProgressLocked(task, true);
        std::string temporary = FileManager::defaultManager().temporaryDirectory() + "/CFNetworkDownload_" +
                                UUID().uuidString() + ".tmp";
        if (auto moveError = FileManager::defaultManager().moveItem(partialPath(shared), temporary)) {
            endLocked(task, *moveError, false);
            return;
        }
        // Set after the move has succeeded; until then the task can still end with an error.
        shared.state = State::completed;
        tasks.erase(shared.identifier);
        saveLocked();
        post([task, temporary](BackgroundURLSession& session, BackgroundURLSessionDelegate& delegate) {
            delegate.didFinishDownloadingTo(session, *task, URL::fileURLWithPath(temporary));
        });
        // Queued behind the delegate call above. On a queue that runs its work in order, the
        // delegate has to move or open the file before it returns. Queued directly and not through
        // post, the removal also happens when session or delegate is gone.
        delegateQueue->async([temporary] { ::unlink(temporary.c_str()); });
        postCompletion(task, std::nullopt);
    }

    // Answers with the live tasks and, the first time, the leftovers. On a delegate queue that
    // keeps order the app gets the list first, then a completion for each leftover, then the
    // notice that the events are finished, so it can match the completions to tasks it has seen.
    void getTasks(std::function<void(std::vector<Task>)> completion) {
        std::vector<Task> answer, ended;
        {
            std::lock_guard lock(mutex);
            for (const auto& [id, task] : tasks) answer.push_back(task);
            if (!leftoversAnswered) {
                leftoversAnswered = true;
                ended = leftovers;
                leftovers.clear();
                answer.insert(answer.end(), ended.begin(), ended.end());
            }
        }
        delegateQueue->async([completion = std::move(completion), answer] { completion(answer); });
        if (ended.empty()) return;
        // error() takes the mutex itself, so this loop has to stay outside the locked block.
        for (const auto& task : ended) postCompletion(task, task->error());
        post([](BackgroundURLSession& session, BackgroundURLSessionDelegate& delegate) {
            delegate.urlSessionDidFinishEvents(session);
        });
    }
};

// -- task ----------------------------------------------------------------------------------------

namespace {
// Reads one value under the session's mutex. With the session gone there is no mutex left to take,
// and the setters change nothing either. Code that holds the mutex must read Shared directly, as
// these accessors would lock it twice.
template <class T, class F> T readShared(const BackgroundDownloadTask::Shared& shared, F read) {
    auto impl = shared.impl.lock();
    if (!impl) return read(shared);
    std::lock_guard lock(impl->mutex);
    return read(shared);
}
} // namespace

uint64_t BackgroundDownloadTask::taskIdentifier() const {
    return readShared<uint64_t>(*shared_, [](const Shared& s) { return s.identifier; });
}
std::string BackgroundDownloadTask::taskDescription() const {
    return readShared<std::string>(*shared_, [](const Shared& s) { return s.description; });
}
void BackgroundDownloadTask::setTaskDescription(std::string description) {
    auto impl = shared_->impl.lock();
    if (!impl) return;
    std::lock_guard lock(impl->mutex);
    shared_->description = std::move(description);
    // A task that has not started or has ended is not in the map, so nothing is written for it;
    // resume saves a description set before the start.
    if (impl->tasks.count(shared_->identifier)) impl->saveLocked();
}
BackgroundDownloadTask::State BackgroundDownloadTask::state() const {
    return readShared<State>(*shared_, [](const Shared& s) { return s.state; });
}
// Needs no lock, since the request is not changed after makeTask. The reference is good for as
// long as the task's shared state lives.
const URLRequest& BackgroundDownloadTask::originalRequest() const { return shared_->request; }
std::optional<HTTPURLResponse> BackgroundDownloadTask::response() const {
    return readShared<std::optional<HTTPURLResponse>>(*shared_, [](const Shared& s) { return s.response; });
}
std::optional<NSError> BackgroundDownloadTask::error() const {
    return readShared<std::optional<NSError>>(*shared_, [](const Shared& s) { return s.error; });
}
int64_t BackgroundDownloadTask::countOfBytesReceived() const {
    return readShared<int64_t>(*shared_, [](const Shared& s) { return s.received; });
}
int64_t BackgroundDownloadTask::countOfBytesExpectedToReceive() const {
    return readShared<int64_t>(*shared_, [](const Shared& s) { return s.expected; });
}
double BackgroundDownloadTask::progress() const {
    return readShared<double>(*shared_, [](const Shared& s) { return s.progress; });
}
void BackgroundDownloadTask::setProgress(double fraction) {
    auto impl = shared_->impl.lock();
    if (!impl) return;
    std::lock_guard lock(impl->mutex);
    // Kept in memory alone: the stored record has no place for it, and a task loaded from the
    // table begins at 0 again.
    shared_->progress = fraction;
}
void BackgroundDownloadTask::resume() {
    if (auto impl = shared_->impl.lock()) impl->resume(shared_from_this());
}
void BackgroundDownloadTask::suspend() {
    if (auto impl = shared_->impl.lock()) impl->suspend(shared_from_this());
}
void BackgroundDownloadTask::cancel() {
    if (auto impl = shared_->impl.lock()) impl->cancel(shared_from_this(), nullptr);
}
void BackgroundDownloadTask::cancelByProducingResumeData(std::function<void(std::optional<Data>)> completion) {
    // A missing completion is replaced by an empty one, because cancel takes a null function as a
    // plain cancel and would delete the partial file. This way the file stays and the error still
    // carries the resume data.
    if (auto impl = shared_->impl.lock()) impl->cancel(shared_from_this(), completion ? completion : [](auto) {});
    else if (completion) completion(std::nullopt);
}

// -- session -------------------------------------------------------------------------------------

BackgroundURLSession::BackgroundURLSession(std::string identifier, std::weak_ptr<BackgroundURLSessionDelegate> delegate,
                                           Options options)
    : identifier_(std::move(identifier)) {
    // Read from the options before they are moved into Impl below.
    delegateQueue_ = options.delegateQueue ? options.delegateQueue
                                           : DispatchQueue::make("lumora.transfer-service.delegate");
    impl_ = std::make_shared<Impl>();
    impl_->identifier = identifier_;
    impl_->delegate = std::move(delegate);
    impl_->options = std::move(options);
    impl_->delegateQueue = delegateQueue_;
    impl_->worker = DispatchQueue::make("lumora.transfer-service.worker");
}

// Builds a session in two steps, because the weak pointers to the session and to Impl can be taken
// once both are owned by a shared_ptr.
std::shared_ptr<BackgroundURLSession> BackgroundURLSession::make(std::string identifier,
                                                                 std::weak_ptr<BackgroundURLSessionDelegate> delegate,
                                                                 Options options) {
    std::shared_ptr<BackgroundURLSession> session(
        new BackgroundURLSession(std::move(identifier), std::move(delegate), std::move(options)));
    auto& impl = *session->impl_;
    impl.owner = session;
    impl.innerDelegate = std::make_shared<Impl::InnerDelegate>(session->impl_);
    URLSessionConfiguration configuration;
    configuration.connectTo = impl.options.connectTo;
    // A chunk is one hop to the worker and one write into the partial file.
    configuration.receiveBufferBytes = 1L << 20;
    // A download takes as long as the file needs; the idle timer still ends a silent one.
    configuration.answerTimeoutFactor = 0;
    impl.inner = URLSession::make(configuration, impl.innerDelegate, impl.worker);
    // Comes last, when a task from the table has an inner session to be resumed with.
    impl.load();
    return session;
}

// Stops the transfers but leaves their partial files. The tasks do not change state, so a running
// one with a sealed row is stored as running, and the next session of this folder reports it as a
// leftover with resume data.
BackgroundURLSession::~BackgroundURLSession() {
    std::vector<std::shared_ptr<URLSessionDataTask>> running;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->saveLocked();
        for (auto& [id, task] : impl_->tasks)
            if (auto inner = impl_->stopLocked(*task->shared())) running.push_back(inner);
    }
    // Cancelled without the mutex, as elsewhere; their entries in byInner are gone, so the
    // cancellations are not taken for failures of the tasks.
    for (auto& task : running) task->cancel();
    impl_->inner->invalidateAndCancel();
}

std::string BackgroundURLSession::folder() const { return impl_->folderPath(); }

std::shared_ptr<BackgroundDownloadTask> BackgroundURLSession::downloadTask(const URLRequest& request) {
    // The random name keeps two downloads of the same address in separate partial files.
    return impl_->makeTask(request, UUID().uuidString() + ".part");
}

// Gives null for resume data that cannot be opened, belongs to another session or names anything
// but a plain file. The new task takes over the old partial file by name and, through apply, the
// length and validators that let resume continue it.
std::shared_ptr<BackgroundDownloadTask> BackgroundURLSession::downloadTask(const Data& resumeData) {
    auto record = impl_->openResumeData(resumeData);
    if (!record || !plainName(record->record.partialName)) return nullptr;
    auto task = impl_->makeTask(*record->request, record->record.partialName);
    auto& shared = *task->shared();
    // No lock is needed here, as the task has not been handed to anyone yet.
    Impl::apply(record->record, shared);
    // A new task of this process: it gets its identifier when it starts.
    shared.identifier = 0;
    return task;
}

void BackgroundURLSession::getTasks(std::function<void(std::vector<std::shared_ptr<BackgroundDownloadTask>>)> completion) {
    impl_->getTasks(std::move(completion));
}

// Writes the task table at once; the bytes of the transfers are not synced by this.
void BackgroundURLSession::flush() {
    std::lock_guard lock(impl_->mutex);
    impl_->saveLocked();
}
