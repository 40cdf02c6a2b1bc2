/*
 * Hands out pixel buffers of one fixed size and format and takes their planes back when the last
 * holder lets go. The state is a shared block that the pool owns and handed-out buffers refer to
 * only weakly, so a buffer released after its pool finds nowhere to return to and is freed. One
 * mutex guards the idle list, the retention limit and the parked flag. Size and format are set
 * once, in create(), and are read without it.
 */
#include "Platform/CoreMedia/CVPixelBufferPool.h"

#include "Platform/CoreMedia/PageBlockCache.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <mutex>
#include <vector>

struct CVPixelBufferPool::State {
    // The planes' pages are kept a while after the last pool goes, for the next one.
    State() { CVPixelBuffer::planeMemory().retain(); }
    ~State() {
        // A parked pool has already given up its use of the plane memory; a second release would
        // take away another pool's.
        if (!parked) CVPixelBuffer::planeMemory().release();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    int width = 0;
    int height = 0;
    int avPixelFormat = 0;
    FourCharCode pixelFormat = 0;
    size_t maximumRetained = 0;
    int bytesPerRowAlignment = 0;
    mutable std::mutex mutex;
    // Used as a stack: the buffer returned last is handed out first.
    std::vector<std::shared_ptr<CVPixelBuffer>> idle;
    bool parked = false; // guarded by mutex
};

std::shared_ptr<CVPixelBufferPool> CVPixelBufferPool::create(int width, int height, int avPixelFormat,
                                                             FourCharCode pixelFormat,
                                                             size_t maximumRetained, int bytesPerRowAlignment) {
    if (width <= 0 || height <= 0) return nullptr;
    auto pool = std::make_shared<CVPixelBufferPool>();
    pool->state_ = std::make_shared<State>();
    pool->state_->width = width;
    pool->state_->height = height;
    pool->state_->avPixelFormat = avPixelFormat;
    pool->state_->pixelFormat = pixelFormat;
    pool->state_->maximumRetained = maximumRetained;
    pool->state_->bytesPerRowAlignment = bytesPerRowAlignment;
    return pool;
}

CVPixelBufferPool::~CVPixelBufferPool() = default;

int CVPixelBufferPool::width() const {
    return state_->width;
}
int CVPixelBufferPool::height() const {
    return state_->height;
}
int CVPixelBufferPool::avPixelFormat() const {
    return state_->avPixelFormat;
}
FourCharCode CVPixelBufferPool::pixelFormat() const {
    return state_->pixelFormat;
}
int CVPixelBufferPool::bytesPerRowAlignment() const {
    return state_->bytesPerRowAlignment;
}

size_t CVPixelBufferPool::idleCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle.size();
}

std::shared_ptr<CVPixelBuffer> CVPixelBufferPool::createPixelBuffer() {
    std::shared_ptr<CVPixelBuffer> buffer;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->idle.empty()) {
            buffer = std::move(state_->idle.back());
            state_->idle.pop_back();
        }
    }
    if (!buffer)
        buffer =
            CVPixelBuffer::create(state_->width, state_->height, state_->avPixelFormat, state_->pixelFormat,
                                  state_->bytesPerRowAlignment);
    if (!buffer) return nullptr;
    // Cleared on the way out, so a reused buffer does not carry the tags of its previous picture.
    buffer->attachments.clear();
    // The handed-out pointer returns the planes to the pool when its last user lets go.
    std::weak_ptr<State> weakState = state_;
    CVPixelBuffer* raw = buffer.get();
    // The deleter's own `buffer` keeps the object alive, and `raw` is never deleted directly.
    // Moving `buffer` into the idle list ends this handle but not the planes.
    return std::shared_ptr<CVPixelBuffer>(raw, [weakState, buffer](CVPixelBuffer*) mutable {
        if (auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            if (state->idle.size() < state->maximumRetained) state->idle.push_back(std::move(buffer));
        }
        // Does nothing after a move; otherwise the list was full or the pool gone, and the planes
        // are let go here, outside the lock.
        buffer.reset();
    });
}

void CVPixelBufferPool::setMaximumRetained(size_t count) {
    // Declared before the lock and so destroyed after it: the planes are let go with the mutex
    // free.
    std::vector<std::shared_ptr<CVPixelBuffer>> excess;
    std::lock_guard lock(state_->mutex);
    state_->maximumRetained = count;
    while (state_->idle.size() > count) {
        excess.push_back(std::move(state_->idle.back()));
        state_->idle.pop_back();
    }
}

void CVPixelBufferPool::setParked(bool parked) {
    std::lock_guard lock(state_->mutex);
    // A repeated call must change nothing, or retains and releases would no longer pair up.
    if (state_->parked == parked) return;
    state_->parked = parked;
    if (parked)
        CVPixelBuffer::planeMemory().release();
    else
        CVPixelBuffer::planeMemory().retain();
}
