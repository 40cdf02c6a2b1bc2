/*
 * Relays paths from an NWPathSource to the update handler on the queue given to start(). The
 * source's callback stores each path and appends it to a pending list under the mutex; a single
 * queued drain takes them off in order and calls the handler with the mutex released. The callback
 * and the queued block hold the monitor weakly, so neither keeps it alive.
 */
#include "Platform/Network/NWPathMonitor.h"

std::shared_ptr<NWPathMonitor> NWPathMonitor::make() {
    return make(std::make_shared<NetlinkPathSource>());
}

std::shared_ptr<NWPathMonitor> NWPathMonitor::make(std::shared_ptr<NWPathSource> source) {
    return std::make_shared<NWPathMonitor>(PrivateKey{}, std::move(source));
}

NWPathMonitor::NWPathMonitor(PrivateKey, std::shared_ptr<NWPathSource> source) : source_(std::move(source)) {}

NWPathMonitor::~NWPathMonitor() {
    if (source_) source_->stop();
}

void NWPathMonitor::setPathUpdateHandler(UpdateHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void NWPathMonitor::start(std::shared_ptr<DispatchQueue> queue) {
    {
        std::lock_guard lock(mutex_);
        if (started_ || cancelled_ || !source_) return;
        started_ = true;
        queue_ = queue ? std::move(queue) : DispatchQueue::global();
    }
    std::weak_ptr<NWPathMonitor> weak = weak_from_this();
    // Called without the mutex: a source may report at once on this thread, and received() takes
    // the same mutex.
    source_->start([weak](const NWPath& path) {
        if (auto self = weak.lock()) self->received(path);
    });
}

void NWPathMonitor::cancel() {
    std::shared_ptr<NWPathSource> source;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        source = source_;
    }
    // Also outside the mutex, as stop() may wait for a report that is itself waiting for the mutex
    // in received().
    if (source) source->stop();
}

NWPath NWPathMonitor::currentPath() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void NWPathMonitor::received(const NWPath& path) {
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        current_ = path;
        pending_.push_back(path);
        // The drain under way will find the path just appended, because it clears draining_ under
        // the same lock under which it sees the list empty.
        if (draining_) return;
        draining_ = true;
        queue = queue_;
    }
    // One drain at a time, so updates arrive in order and never overlap even on a global
    // (concurrent) queue.
    std::weak_ptr<NWPathMonitor> weak = weak_from_this();
    queue->async([weak] {
        if (auto self = weak.lock()) self->drain();
    });
}

void NWPathMonitor::drain() {
    for (;;) {
        NWPath path;
        UpdateHandler handler;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty() || cancelled_) {
                pending_.clear();
                draining_ = false;
                return;
            }
            path = std::move(pending_.front());
            pending_.pop_front();
            // Copied for each path, so a replaced handler takes effect from the next one, and a
            // handler may call currentPath() or cancel() without deadlock.
            handler = handler_;
        }
        if (handler) handler(path);
    }
}
