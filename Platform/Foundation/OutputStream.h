#pragma once
// A byte sink: into memory or a local file. Not thread-safe: one writer at a time.
// Subclasses supply other sinks.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/InputStream.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <memory>
#include <optional>

class OutputStream {
public:
    static std::shared_ptr<OutputStream> toMemory();
    static std::shared_ptr<OutputStream> make(const URL& fileURL, bool append);
    virtual ~OutputStream() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    // Bytes accepted (possibly fewer than asked), or -1 with streamError() set when it has one.
    virtual long write(const uint8_t* buffer, size_t maxLength) = 0;
    virtual bool hasSpaceAvailable() const = 0;
    virtual StreamStatus streamStatus() const = 0;
    virtual std::optional<NSError> streamError() const = 0;
    // What a memory stream holds (the platform's NSStreamDataWrittenToMemoryStreamKey);
    // nothing for other sinks.
    virtual std::optional<Data> dataWrittenToMemoryStream() const { return std::nullopt; }
};
