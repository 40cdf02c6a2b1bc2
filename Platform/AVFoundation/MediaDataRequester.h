#pragma once
// The "request media data when ready" contract shared by the renderers: while requesting, the
// block runs on the given queue whenever the renderer is ready for more data. When the block
// returns and the renderer is still ready (the source had nothing), it runs again after a
// short retry delay on the process clock; when the renderer is full, it runs again as soon as
// the renderer signals room. The block never runs twice at once. Thread-safe.

#include "Platform/Dispatch/DispatchQueue.h"

#include <functional>
#include <memory>

class MediaDataRequester {
public:
    // `isReady` is asked outside the requester's lock; it may take the renderer's own lock.
    explicit MediaDataRequester(std::function<bool()> isReady, double retryDelay = 0.01);
    ~MediaDataRequester();
    MediaDataRequester(const MediaDataRequester&) = delete;
    MediaDataRequester& operator=(const MediaDataRequester&) = delete;

    void start(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    // A block already running finishes; none starts afterwards.
    void stop();
    bool isRequesting() const;
    // Readiness may have changed (data consumed, flushed).
    void signal();

    struct State;

private:
    std::shared_ptr<State> state_;
};
