/*
 * Runs a supply block on a queue for as long as a readiness test holds. start() and signal()
 * schedule a run; each run calls the block if ready, then schedules a delayed retry if readiness
 * remains. When it does not, the chain ends until signal() restarts it. A generation number makes
 * runs queued before a start() or stop() return without effect.
 */
#include "Platform/AVFoundation/MediaDataRequester.h"

#include <mutex>

struct MediaDataRequester::State : std::enable_shared_from_this<State> {
    std::function<bool()> isReady;
    double retryDelay;
    std::mutex mutex;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> block;
    uint64_t generation = 0;
    // True from queuing a run until its block has returned, so signals in between do not queue a
    // second one.
    bool scheduled = false;

    void schedule(uint64_t forGeneration, bool delayed) {
        std::shared_ptr<DispatchQueue> q;
        {
            std::lock_guard lock(mutex);
            if (!block || generation != forGeneration || scheduled) return;
            scheduled = true;
            q = queue;
        }
        // The queued closure owns the state, so a late run still finds it after the requester is
        // destroyed.
        auto self = shared_from_this();
        auto run = [self, forGeneration] { self->run(forGeneration); };
        if (delayed)
            q->asyncAfter(retryDelay, run);
        else
            q->async(run);
    }

    void run(uint64_t forGeneration) {
        std::function<void()> current;
        {
            std::lock_guard lock(mutex);
            if (generation != forGeneration || !block) {
                if (generation == forGeneration) scheduled = false;
                return;
            }
            current = block;
        }
        // Readiness is tested again because it may have changed while the run waited in the queue.
        // The block is called unlocked, so it can call stop() or signal().
        if (isReady()) current();
        {
            std::lock_guard lock(mutex);
            // The block or another thread may have restarted or stopped requesting; the flag then
            // belongs to the newer generation.
            if (generation != forGeneration) return;
            scheduled = false;
        }
        // Still ready: the source had nothing to give; ask again a little later.
        if (isReady()) schedule(forGeneration, true);
    }
};

MediaDataRequester::MediaDataRequester(std::function<bool()> isReady, double retryDelay)
    : state_(std::make_shared<State>()) {
    state_->isReady = std::move(isReady);
    state_->retryDelay = retryDelay;
}

MediaDataRequester::~MediaDataRequester() {
    stop();
}

void MediaDataRequester::start(std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    uint64_t generation;
    {
        std::lock_guard lock(state_->mutex);
        // A new generation cancels runs still queued for the previous block, and clearing the flag
        // lets the new block be scheduled at once.
        generation = ++state_->generation;
        state_->queue = std::move(queue);
        state_->block = std::move(block);
        state_->scheduled = false;
    }
    if (state_->isReady()) state_->schedule(generation, false);
}

void MediaDataRequester::stop() {
    std::lock_guard lock(state_->mutex);
    ++state_->generation;
    state_->block = nullptr;
    state_->queue.reset();
    state_->scheduled = false;
}

bool MediaDataRequester::isRequesting() const {
    std::lock_guard lock(state_->mutex);
    return state_->block != nullptr;
}

void MediaDataRequester::signal() {
    uint64_t generation;
    {
        std::lock_guard lock(state_->mutex);
        // A signal during a run can be dropped, because run() tests readiness again after clearing
        // the flag.
        if (!state_->block || state_->scheduled) return;
        generation = state_->generation;
    }
    if (state_->isReady()) state_->schedule(generation, false);
}
