#pragma once
// Downloads that outlive the process. Linux has no transfer service running beside the app,
// so this session keeps its own task table on disk and continues by range after a restart.
//
// Folder: <Library/Caches>/lumora-transfer-service/<identifier> (0700, files 0600), holding
// tasks.json and one partial file per transfer; data goes to the partial file as it arrives and
// the resume offset is that file's size. The folder may be deleted at any time: it is made again,
// and a transfer whose partial file is gone starts from byte 0. A task's request (its URL, method,
// headers and body, which can carry tokens) is kept only sealed by the given sealer; without one
// the table keeps no request and its transfers cannot survive a restart.
//
// Loads go through a URLSession: TLS verified, redirects followed with credential headers kept
// to the first origin, the request's timeout an idle limit. A resumed transfer sends Range with
// If-Range (ETag, else Last-Modified): 206 appends, 200 starts again from byte 0, anything else
// fails the task. A fresh transfer's error answer (403, 404, 500) completes without an error, as
// on the platform: the delegate reads response() before moving the file.
//
// Events per task, in order, on the delegate queue (one serial queue of the session when none is
// given): didWriteData (coalesced, deltas summed), didFinishDownloadingTo with a temporary file
// the delegate may move during the call (what is left is removed after it), didCompleteWithError
// (a cancel too, with NSURLErrorCancelled). A failed local write ends the task with
// NSPOSIXErrorDomain and the errno (28 for a full disk).
//
// In a new process getTasks answers with the tasks left suspended and, already ended, those that
// were running when the last process ended (quit, signal, SIGKILL or crash): error cancelled with
// NSURLErrorBackgroundTaskCancelledReasonKey "0" and resume data. Their didCompleteWithError comes
// after that answer, then one urlSessionDidFinishEvents.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSessionTask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DispatchQueue;
class BackgroundURLSession;

// User-info keys of an ended task's error. Resume data travels base64-encoded.
inline constexpr const char* NSURLSessionDownloadTaskResumeData = "NSURLSessionDownloadTaskResumeData";
inline constexpr const char* NSURLErrorBackgroundTaskCancelledReasonKey = "NSURLErrorBackgroundTaskCancelledReasonKey";
// The reason a task left running by an ended process has.
inline constexpr int NSURLErrorCancelledReasonUserForceQuitApplication = 0;

// Seals the stored requests and the resume data; the secret store gives one.
struct TransferSealer {
    std::function<Result<std::string>(std::string_view plain)> seal;
    std::function<Result<std::string>(std::string_view sealed)> open;
};

class BackgroundDownloadTask : public std::enable_shared_from_this<BackgroundDownloadTask> {
public:
    using State = URLSessionTask::State;
    struct Shared;
    explicit BackgroundDownloadTask(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    uint64_t taskIdentifier() const;
    std::string taskDescription() const;
    void setTaskDescription(std::string description);
    State state() const;
    const URLRequest& originalRequest() const;
    // The final answer's status and headers once they arrived.
    std::optional<HTTPURLResponse> response() const;
    std::optional<NSError> error() const;
    int64_t countOfBytesReceived() const;
    int64_t countOfBytesExpectedToReceive() const;
    // A progress the app may write; the session does not read it.
    double progress() const;
    void setProgress(double fraction);

    void resume();
    // Stops the transfer and keeps its partial file; resume() continues by range.
    void suspend();
    // Ends the task with NSURLErrorCancelled and removes its partial file.
    void cancel();
    // Ends the task and hands over resume data (none when it cannot continue).
    void cancelByProducingResumeData(std::function<void(std::optional<Data>)> completion);

    const std::shared_ptr<Shared>& shared() const { return shared_; }

private:
    std::shared_ptr<Shared> shared_;
};

class BackgroundURLSessionDelegate {
public:
    virtual ~BackgroundURLSessionDelegate() = default;
    virtual void didWriteData(BackgroundURLSession&, BackgroundDownloadTask&, int64_t bytesWritten,
                              int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {}
    virtual void didFinishDownloadingTo(BackgroundURLSession&, BackgroundDownloadTask&, const URL&) {}
    virtual void didCompleteWithError(BackgroundURLSession&, BackgroundDownloadTask&, const std::optional<NSError>&) {}
    virtual void urlSessionDidFinishEvents(BackgroundURLSession&) {}
};

class BackgroundURLSession : public std::enable_shared_from_this<BackgroundURLSession> {
public:
    struct Options {
        TransferSealer sealer;
        std::shared_ptr<DispatchQueue> delegateQueue;
        // Tests only: the folder instead of the caches one, and hosts mapped to loopback.
        std::string folder;
        std::vector<std::string> connectTo;
        // The most didWriteData calls per task and second.
        double progressEventsPerSecond = 10;
    };
    // The delegate is held weakly. Reads the task table of an earlier process.
    static std::shared_ptr<BackgroundURLSession> make(std::string identifier,
                                                      std::weak_ptr<BackgroundURLSessionDelegate> delegate,
                                                      Options options);
    ~BackgroundURLSession();

    const std::string& identifier() const { return identifier_; }
    const std::shared_ptr<DispatchQueue>& delegateQueue() const { return delegateQueue_; }
    std::string folder() const;

    // Not yet resumed.
    std::shared_ptr<BackgroundDownloadTask> downloadTask(const URLRequest& request);
    // None when the data is not this session's resume data.
    std::shared_ptr<BackgroundDownloadTask> downloadTask(const Data& resumeData);

    // On the delegate queue: the tasks not yet ended, and those an earlier process left.
    void getTasks(std::function<void(std::vector<std::shared_ptr<BackgroundDownloadTask>>)> completion);

    // Writes the task table now (it is also written at every change of a task).
    void flush();

    struct Impl;

private:
    BackgroundURLSession(std::string identifier, std::weak_ptr<BackgroundURLSessionDelegate> delegate,
                         Options options);
    const std::string identifier_;
    std::shared_ptr<DispatchQueue> delegateQueue_;
    std::shared_ptr<Impl> impl_;
};
