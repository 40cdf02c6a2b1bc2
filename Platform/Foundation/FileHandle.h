#pragma once
// Reading one byte range of a local file at a time, so that a large file is never held in
// memory whole. One handle is used by one thread at a time.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/InputStream.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <memory>
#include <optional>

class FileHandle {
public:
    // The file at the URL's path, opened for reading; NSFileNoSuchFileError (with the path) when
    // it cannot be opened.
    static Result<std::unique_ptr<FileHandle>> forReadingFrom(const URL& url);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // The offset reached: the one asked for, unless the file could not seek there.
    uint64_t seek(uint64_t offset);
    // Up to `count` bytes from the current offset; fewer at the end of the file.
    Result<Data> readData(uint64_t count);
    // The next `count` bytes from the handle's offset (fewer at the end of the file) as a
    // stream that reads them only as it is read, so that a chunk of a large upload is never a
    // buffer of its own; rewind() goes back to that offset. The stream owns the handle.
    static std::shared_ptr<InputStream> readingStream(std::unique_ptr<FileHandle> handle, uint64_t count);

    // A local file's size from its resource values; none when it cannot be read.
    static std::optional<int64_t> fileSize(const URL& url);
    // True exactly for a regular file (links followed).
    static bool isRegularFile(const URL& url);

private:
    FileHandle(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
    int descriptor_;
    std::string path_;
};
