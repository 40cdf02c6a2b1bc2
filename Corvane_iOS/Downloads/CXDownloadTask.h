#pragma once
// The live object of one download: its record, the background-session task that carries it (or
// an SMB copy's state), the queue operation holding its slot and its own speed sampler.
//
// Threads: touched from the main queue (screen actions), the session's delegate queue and the
// start threads. The record, the platform task and the flags are guarded by the downloads lock
// (downloadsLock()), which also guards the manager's list; it is never held while calling out
// (delegate, operation flags, the session, the file system). The speed sampler guards itself.

#include "Corvane_iOS/Downloads/CXDataTask.h"
#include "Corvane_iOS/Downloads/CXDataTaskSpeedCalculator.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/URL.h"

#include <atomic>

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BackgroundDownloadTask;
class CXDataTaskManager;
class CXDownloadDataTaskOperation;
class SMBFileProvider;

// The lock of every download's record and of the manager's list.
std::mutex& downloadsLock();

// What a request builder answers: the platform task, or none and why.
struct DownloadTaskBuildAnswer {
    std::shared_ptr<BackgroundDownloadTask> task;
    std::optional<NSError> error;
};

class CXDownloadTask : public CXDataTask, public std::enable_shared_from_this<CXDownloadTask> {
public:
    // The default record, no platform task, no operation.
    CXDownloadTask();
    // A file of the library or of a file source.
    static std::shared_ptr<CXDownloadTask> make(std::string fileName, std::string sourcePath,
                                                std::optional<std::string> cloudDriveFileID,
                                                std::optional<std::string> downloadUrl,
                                                CXBackgroundTaskDriverType driverType, std::optional<UUID> mediaItemId,
                                                std::optional<UUID> fileSourceProviderId,
                                                std::optional<UUID> fileSourceId, int64_t fileSize,
                                                std::optional<double> originalMediaItemProgress);
    // With ready credentials and no size (media-server versions).
    static std::shared_ptr<CXDownloadTask> make(std::string fileName, std::string sourcePath,
                                                std::optional<std::string> cloudDriveFileID,
                                                std::optional<std::string> downloadUrl,
                                                CXBackgroundTaskDriverType driverType, std::optional<UUID> mediaItemId,
                                                std::optional<UUID> fileSourceProviderId,
                                                std::optional<UUID> fileSourceId,
                                                std::optional<std::string> basicAccessToken,
                                                std::optional<std::string> bearerAccessToken,
                                                std::optional<double> originalMediaItemProgress);

    // The manager whose queue and session the task uses; the shared one unless set.
    void setManager(std::weak_ptr<CXDataTaskManager> manager);
    std::shared_ptr<CXDataTaskManager> manager() const;

    CXDownloadTaskInfo taskInfo() const;
    void setTaskInfo(CXDownloadTaskInfo info);
    // Changes the record under the lock; `change` must not call out.
    void updateTaskInfo(const std::function<void(CXDownloadTaskInfo&)>& change);
    std::string taskIdentifier() const;
    CXBackgroundTaskDriverType driverType() const;

    DownloadTaskStatus status() const;
    // Stores the status and keeps the queue operation in step: it holds its slot exactly while
    // the status is preparing, resuming or downloading.
    void setStatus(DownloadTaskStatus status);
    // The same, only while the status is one of `from` (checked and stored at once; an empty
    // `from` takes any); says whether it was stored.
    bool setStatusIf(std::initializer_list<DownloadTaskStatus> from, DownloadTaskStatus status);

    std::shared_ptr<BackgroundDownloadTask> task() const;
    void setTask(std::shared_ptr<BackgroundDownloadTask> task);
    bool manuallyCancleTask() const;
    void setManuallyCancleTask(bool cancelled);
    std::optional<TaskFailedError> taskFailedError() const;
    void setTaskFailedError(std::optional<TaskFailedError> error);
    std::shared_ptr<CXDownloadDataTaskOperation> relatedOperation() const;
    CXDataTaskSpeedCalculator& speedCalculator() { return speedCalculator_; }
    // The platform task's fraction written so far (0 without one).
    double progress() const;

    // SMB copy state (the copy itself is run by the SMB provider). While the copy runs the
    // destination is the hidden partial file; once it finished, the file under its free name.
    std::optional<URL> smbLocalDestinationUrl() const;
    void setSmbLocalDestinationUrl(std::optional<URL> url);
    std::shared_ptr<Progress> smbProgress() const;
    void setSmbProgress(std::shared_ptr<Progress> progress);

    // Tags, resumes and observes smbProgress; nothing without one.
    void observeSMBProgress();

    // Ends the previous operation, queues a new one and makes the status preparing.
    void enqueue();
    // The start phase, run on a start thread once the task holds the gate; returns when the
    // transfer was started or the start failed. It blocks, and aborts on the main queue.
    void start();
    void pause();
    // Leaves a finished task alone; otherwise stops the transfer for good (no resume data).
    void cancel();
    void deleteDownloadedFile();
    void removeSMBPartialFile();
    // After the process that ran the transfer was ended: continue from the resume data the
    // platform task ended with.
    void restartFromResumeData();

    // The common request: the stored link with the record's credentials, in the manager's
    // session; none when the link does not parse.
    std::shared_ptr<BackgroundDownloadTask> commonDownloadTask();

    // Tells the manager's delegate, if any.
    void notifyDelegate();

private:
    // Reads the records' states while it holds the downloads lock.
    friend class CXDataTaskManager;

    void endRelatedOperation();
    // Runs a builder and waits for its answer at most the build limit.
    std::optional<DownloadTaskBuildAnswer> awaitBuilder();
    // Takes the built task, or cancels it when the download was paused, cancelled or removed
    // while it was being built.
    void adoptBuiltTask(std::shared_ptr<BackgroundDownloadTask> built);
    void startSMBDownload();
    // A new task from the resume data of one ended by the end of its process; none otherwise.
    std::shared_ptr<BackgroundDownloadTask> taskFromResumeData(const std::shared_ptr<BackgroundDownloadTask>& ended);

    std::weak_ptr<CXDataTaskManager> manager_;
    bool hasOwnManager_ = false;
    std::weak_ptr<CXDownloadDataTaskOperation> relatedOperation_;
    CXDataTaskSpeedCalculator speedCalculator_;
    CXDownloadTaskInfo taskInfo_;
    std::shared_ptr<BackgroundDownloadTask> task_;
    bool manuallyCancleTask_ = false;
    std::optional<TaskFailedError> taskFailedError_;
    std::optional<URL> smbLocalDestinationUrl_;
    std::shared_ptr<Progress> smbProgress_;
    std::shared_ptr<SMBFileProvider> smbProvider_;
    ProgressObservation sbmFractionObservation;
    ProgressObservation sbmReceiveUnitObservation;
    ProgressObservation sbmCacnelObservation;
    // One run of the copy: its own partial file, and the flag set by its first end (finish,
    // failure, pause or cancel). A copy restarted while the previous one is still winding down
    // writes elsewhere, and the previous one's late events change nothing.
    struct SMBCopy;
    std::shared_ptr<SMBCopy> smbCopy_;

    void finishSMBCopy(const std::shared_ptr<SMBCopy>& copy);
    void failSMBCopy(const std::shared_ptr<SMBCopy>& copy);
};

// The hidden file the `copy`-th SMB copy of a download writes into, in the downloads folder,
// until it is complete.
std::string smbPartialFilePath(const std::string& taskIdentifier, uint64_t copy);
// Removes the partial files no copy of `runningIdentifiers` writes.
void removeLeftoverSMBPartialFiles(const std::vector<std::string>& runningIdentifiers);

// The setting naming how long a start waits for its request builder, in seconds (120 when
// absent or not a positive number).
inline constexpr const char* kDownloadBuildTimeLimitKey = "downloadTaskBuildTimeLimit";
double downloadBuildTimeLimit();
