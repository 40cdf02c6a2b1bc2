#pragma once
// One active download's place in the manager's queue. It stays executing while its task is
// preparing, resuming or downloading; the task's status ends it. Its body only hands the start
// phase to a start thread, which passes the shared start gate, waits the spacing pause (1 s for
// Aliyun, else 0.5 s, on the process clock) and runs the task's start().

#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"

#include <memory>

class CXDownloadTask;

class CXDownloadDataTaskOperation : public CXAsyncOperation {
public:
    explicit CXDownloadDataTaskOperation(std::weak_ptr<CXDownloadTask> downloadTask)
        : downloadTask_(std::move(downloadTask)) {}
    // "com.lumora.datatask.asyncoperation", shared by all download operations.
    std::shared_ptr<DispatchQueue> lockQueue() const override;
    void main() override;
    std::shared_ptr<CXDownloadTask> downloadTask() const { return downloadTask_.lock(); }

    // Ends an operation from outside: finished when it started, else cancelled. Aborts on the
    // lock queue.
    void end();

private:
    std::weak_ptr<CXDownloadTask> downloadTask_;
};
