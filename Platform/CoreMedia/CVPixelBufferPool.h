#pragma once
// Recycles pixel buffers of one size and format: a buffer released by its last user returns
// its planes to the pool, so a steady stream of frames allocates only at the start.
// Thread-safe; buffers may outlive the pool (their planes are then simply freed).

#include "Platform/CoreMedia/CVPixelBuffer.h"

#include <memory>

class CVPixelBufferPool {
public:
    // `maximumRetained` buffers are kept for reuse at most. With a positive
    // `bytesPerRowAlignment` every row of its buffers is a multiple of it long.
    static std::shared_ptr<CVPixelBufferPool> create(int width, int height, int avPixelFormat,
                                                     FourCharCode pixelFormat, size_t maximumRetained = 8,
                                                     int bytesPerRowAlignment = 0);
    int bytesPerRowAlignment() const;
    ~CVPixelBufferPool();

    int width() const;
    int height() const;
    int avPixelFormat() const;
    FourCharCode pixelFormat() const;
    // A buffer with planes from the pool, or newly allocated; null when allocation fails.
    std::shared_ptr<CVPixelBuffer> createPixelBuffer();
    // Buffers waiting for reuse.
    size_t idleCount() const;
    // Keeps at most `count` buffers for reuse from now on; the ones beyond it are freed.
    void setMaximumRetained(size_t count);
    // A parked pool (waiting for a later user) keeps its retained buffers but is no user of
    // the planes' shared memory, which then keeps only what it keeps without users.
    void setParked(bool parked);

    struct State;

private:
    std::shared_ptr<State> state_;
};
