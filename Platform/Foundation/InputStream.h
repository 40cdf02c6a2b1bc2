#pragma once
// A byte source read front to back: over memory or over a local file. Not thread-safe: one
// reader at a time (a URL session reads a request's body stream on its worker thread).
// Subclasses supply other sources.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <memory>
#include <optional>

enum class StreamStatus {
    notOpen = 0,
    opening = 1,
    open = 2,
    reading = 3,
    writing = 4,
    atEnd = 5,
    closed = 6,
    error = 7
};

class InputStream {
public:
    static std::shared_ptr<InputStream> make(Data data);
    // `length` bytes of shared data from `offset` (clamped to the data), without a copy.
    static std::shared_ptr<InputStream> make(std::shared_ptr<const Data> data, size_t offset, size_t length);
    // Fails on open() (streamStatus error) when the file cannot be read.
    static std::shared_ptr<InputStream> make(const URL& fileURL);
    virtual ~InputStream() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    // Bytes read (0 at the end), or -1 with streamError() set.
    virtual long read(uint8_t* buffer, size_t maxLength) = 0;
    virtual bool hasBytesAvailable() const = 0;
    virtual StreamStatus streamStatus() const = 0;
    virtual std::optional<NSError> streamError() const = 0;
    // Back to the first byte, for a load that must send its body again (an answer to an
    // authentication challenge). False when the source cannot start over.
    virtual bool rewind() { return false; }
    // The byte count when the source knows it.
    virtual std::optional<int64_t> length() const { return std::nullopt; }
};
