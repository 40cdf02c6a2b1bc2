/*
 * Keeps the handler and the last path under one mutex and calls the handler while holding it. A
 * handler must therefore not call back into the source, and stop() waits for a report running on
 * another thread.
 */
#include "Platform/Network/NWPathSource.h"

NWPathTestSource::NWPathTestSource(NWPath initial) : last_(std::move(initial)) {}

void NWPathTestSource::start(ChangeHandler onChange) {
    NWPath current;
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(onChange);
        current = last_;
    }
    std::lock_guard lock(mutex_);
    if (handler_) handler_(current);
}

void NWPathTestSource::stop() {
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
}

void NWPathTestSource::push(const NWPath& path, bool evenIfUnchanged) {
    // Held while reporting, so reports never overlap (as the kernel source's one thread).
    std::lock_guard lock(mutex_);
    bool changed = !(path == last_);
    // Stored even with no handler set, so a later start() reports the newest path pushed.
    last_ = path;
    if (handler_ && (changed || evenIfUnchanged)) handler_(path);
}

bool NWPathTestSource::isStarted() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
}
