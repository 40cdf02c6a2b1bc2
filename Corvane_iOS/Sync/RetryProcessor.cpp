/*
 * Keeps failed cloud modifications in a list and sends them to the sync engine again from a
 * repeating timer. The first append starts the timer; each pass then submits at most one task and
 * arms the next pass. A task leaves the list when its submission succeeds, when it has failed too
 * often, or when the list is cleared. Passes work on a copy of the task, so results are matched
 * back to the list by id.
 */
#include "Corvane_iOS/Sync/RetryProcessor.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"

#include <algorithm>

RetryProcessor::~RetryProcessor() {
    std::shared_ptr<DispatchWorkItem> timer;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Taken out under the lock but cancelled after it is released, so cancel never runs with
        // the mutex held.
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();
    CXLogger::info("[RetryProcessor] deinit");
}

void RetryProcessor::appendRetryTask(const std::vector<SyncItem>& items, CloudAction action, std::optional<double> retryAfter) {
    RetryModifyTask task;
    task.action = action;
    task.items = items;
    // With a clock of 1000 and retryAfter 40 the task is held until 1040: passes at 1015 and 1030
    // skip it, one at 1045 may send it.
    if (retryAfter) task.allowRetryDate = Clock::currentTime() + *retryAfter;
    bool startTimer = false;
    {
        std::lock_guard lock(mutex_);
        retryTasks_.push_back(task);
        startTimer = !timer_;
    }
    CXLogger::info("[RetryProcessor] appendRetryTask with id " + task.id.uuidString() + " , action " + cloudActionName(action) +
                   ", items count " + std::to_string(items.size()));
    if (startTimer) scheduleNextPass();
}

// The timer task: sleep 15 s on the shared clock, run a pass, again, for the processor's life.
void RetryProcessor::scheduleNextPass() {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    // Weak: a pass that is running when the processor goes keeps it alive, later ones do not run.
    std::weak_ptr<RetryProcessor> weak = weak_from_this();
    // weak_from_this needs a processor owned by a shared_ptr; otherwise the pointer is empty and
    // no pass does anything.
    timer_ = DispatchQueue::global(DispatchQoS::utility)->asyncAfter(retryPeriod, [weak] {
        if (auto self = weak.lock()) {
            self->tryExecuteRetryTask();
            self->scheduleNextPass();
        }
    });
}

bool RetryProcessor::timerStarted() const {
    std::lock_guard lock(mutex_);
    return timer_ != nullptr;
}

std::vector<RetryModifyTask> RetryProcessor::retryTasks() const {
    std::lock_guard lock(mutex_);
    return retryTasks_;
}

void RetryProcessor::removeAllTasks() {
    std::lock_guard lock(mutex_);
    // The timer goes on, and a task already being submitted is not recalled.
    retryTasks_.clear();
}

void RetryProcessor::tryExecuteRetryTask() {
    std::optional<RetryModifyTask> task;
    {
        std::lock_guard lock(mutex_);
        if (retryTasks_.empty()) return;
        // Leaving here, or when sync is off, costs the task no try.
        if (!SyncEngine::shared().isNetworkAvaliable.load()) return;
    }
    if (!SharedSettings::isCloudSyncEnabled()) return;
    {
        std::lock_guard lock(mutex_);
        double now = Clock::currentTime();
        for (auto& t : retryTasks_)
            if (!t.allowRetryDate || now >= *t.allowRetryDate) {
                // The earliest eligible task wins, so one that keeps failing stays ahead of later
                // ones until it is given up.
                task = t;
                break;
            }
    }
    if (!task) return;
    CXLogger::info("[RetryProcessor] try execute retry task id " + task->id.uuidString() + " with times " +
                   std::to_string(task->retryTimes));
    // Submitted without the lock: appends from new failures go on meanwhile.
    auto result = SyncEngine::shared().submitTask(task->items, task->action, false, false, false);
    // A submission that returns false without an error counts as a failed try too.
    if (result.ok() && *result.value) {
        CXLogger::info("[RetryProcessor] success execute retry task id " + task->id.uuidString() + " ");
        std::lock_guard lock(mutex_);
        std::erase_if(retryTasks_, [&](const RetryModifyTask& t) { return t.id == task->id; });
        return;
    }
    if (result.ok()) CXLogger::info("[RetryProcessor] failed execute retry task id " + task->id.uuidString() + " ");
    else
        CXLogger::info("[RetryProcessor] failed execute retry task id " + task->id.uuidString() + " with error " +
                       result.error->localizedMessage());
    handleFailedRetryTask(*task);
}

void RetryProcessor::handleFailedRetryTask(const RetryModifyTask& task) {
    std::lock_guard lock(mutex_);
    // Looked up again by id, as the list may have changed during the submission.
    auto it = std::find_if(retryTasks_.begin(), retryTasks_.end(), [&](const RetryModifyTask& t) { return t.id == task.id; });
    if (it == retryTasks_.end()) return;
    it->retryTimes += 1;
    // Failures take retryTimes to 1, 2 and 3, and the third removes the task.
    if (it->retryTimes >= maximumRetryTimes) {
        CXLogger::info("[RetryProcessor] give up retry task  id " + task.id.uuidString() + " ");
        retryTasks_.erase(it);
    }
}
