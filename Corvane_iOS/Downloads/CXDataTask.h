#pragma once
// What the manager accepts as a download, and how it tells the downloads screen of changes.

#include <memory>

class CXDownloadTask;

// Any value the manager can be given; it acts only on a CXDownloadTask.
class CXDataTask {
public:
    virtual ~CXDataTask() = default;
};

// Told of every write and status change, on whatever queue the change happened (the session's
// delegate queue, a start thread, the main queue); the conformer moves to the main queue.
class CXDataTaskManagerDelegate {
public:
    virtual ~CXDataTaskManagerDelegate() = default;
    virtual void downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>& task) = 0;
};
