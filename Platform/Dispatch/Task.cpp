/*
 * Passes jobs to the shared worker pool and brackets blocking waits with the pool's scope object.
 */
#include "Platform/Dispatch/Task.h"

#include "Platform/Dispatch/Internal/WorkerPool.h"

namespace TaskRuntime {

void start(std::function<void()> job, DispatchQoS qos) {
    WorkerPool::shared().submit(std::move(job), qos);
}

void blockingWait(const std::function<void()>& wait) {
    WorkerPool::BlockingScope blocking;
    wait();
}

} // namespace TaskRuntime
