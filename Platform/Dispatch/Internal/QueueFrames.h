#pragma once
// Which queues the calling thread is running work of, innermost last. A sync that runs a block
// inline on the caller's thread adds a frame too, so the outer queue still counts as current.

#include <vector>

class DispatchQueue;

struct QueueFrame {
    const DispatchQueue* queue;
    bool exclusive; // a serial queue's block or a barrier: nothing else of the queue runs
};

std::vector<QueueFrame>& currentQueueFrames();
const QueueFrame* findQueueFrame(const DispatchQueue* queue);

class QueueFrameScope {
public:
    QueueFrameScope(const DispatchQueue* queue, bool exclusive) {
        currentQueueFrames().push_back({queue, exclusive});
    }
    ~QueueFrameScope() { currentQueueFrames().pop_back(); }
    QueueFrameScope(const QueueFrameScope&) = delete;
    QueueFrameScope& operator=(const QueueFrameScope&) = delete;
};
