#include "Corvane_iOS/Downloads/CXDownloadDataTaskOperation.h"

#include "Corvane_iOS/Downloads/CXDownloadTask.h"
#include "Corvane_iOS/Downloads/Semaphore.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <thread>

std::shared_ptr<DispatchQueue> CXDownloadDataTaskOperation::lockQueue() const {
    // Never destroyed: a start thread may still end its operation while the process exits.
    static auto* queue = new std::shared_ptr<DispatchQueue>(makeLockQueue("com.lumora.datatask.asyncoperation"));
    return *queue;
}

void CXDownloadDataTaskOperation::end() {
    // Finishing writes the flags in a barrier on the lock queue, which deadlocks from inside it;
    // checked on every call, not only on those that reach the barrier.
    dispatchPrecondition(DispatchPredicate::notOnQueue(lockQueue()));
    if (isFinished()) return;
    if (hasStarted()) finish();
    else cancel();
}

void CXDownloadDataTaskOperation::main() {
    auto task = downloadTask_.lock();
    if (isCancelled() || !task) {
        finish();
        return;
    }
    // The start phase blocks (gate, pause, link requests): it runs on a thread of its own so
    // that the queue's threads stay free. The operation stays executing after it.
    std::thread([task] {
        Semaphore::shared().wait();
        DispatchSemaphore never(0);
        waitOnClock(never, task->driverType() == CXBackgroundTaskDriverType::AliyunDrive ? 1.0 : 0.5);
        task->start();
        Semaphore::shared().signal(1);
    }).detach();
}
