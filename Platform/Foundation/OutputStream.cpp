/*
 * Provides two byte sinks behind one interface, a growing memory buffer and a POSIX file. Both
 * start unopened, accept bytes only while open, and cannot be opened again once closed. The file
 * sink can also enter an error state, after a failed open or write; it then refuses further writes
 * and keeps the error for the caller to read.
 */
#include "Platform/Foundation/OutputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

class MemoryOutputStream : public OutputStream {
public:
    void open() override {
        if (status_ == StreamStatus::notOpen) status_ = StreamStatus::open;
    }
    void close() override { status_ = StreamStatus::closed; }
    long write(const uint8_t* buffer, size_t maxLength) override {
        if (status_ != StreamStatus::open) return -1;
        data_.append(buffer, maxLength);
        return static_cast<long>(maxLength);
    }
    bool hasSpaceAvailable() const override { return status_ == StreamStatus::open; }
    StreamStatus streamStatus() const override { return status_; }
    std::optional<NSError> streamError() const override { return std::nullopt; }
    // Not tied to the status: the bytes stay readable after close(), and before any write the
    // result is empty data rather than nullopt.
    std::optional<Data> dataWrittenToMemoryStream() const override { return data_; }

private:
    Data data_;
    StreamStatus status_ = StreamStatus::notOpen;
};

class FileOutputStream : public OutputStream {
public:
    FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
    ~FileOutputStream() override { close(); }
    void open() override {
        if (status_ != StreamStatus::notOpen) return;
        // Appending puts each write at the file's current end; otherwise existing content is
        // discarded on opening. The mode applies only to a newly created file and is narrowed by
        // the process umask.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC), 0644);
        if (fd_ < 0) return fail(errno);
        status_ = StreamStatus::open;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        // An error outlives close(), so a caller can close first and check the status afterwards.
        if (status_ != StreamStatus::error) status_ = StreamStatus::closed;
    }
    long write(const uint8_t* buffer, size_t maxLength) override {
        if (status_ != StreamStatus::open) return -1;
        ssize_t n;
        // A signal can interrupt the call before any byte is written, so that case is retried. A
        // short write is returned as it is, and the caller must send the rest.
        do {
            n = ::write(fd_, buffer, maxLength);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            fail(errno);
            return -1;
        }
        return static_cast<long>(n);
    }
    bool hasSpaceAvailable() const override { return status_ == StreamStatus::open; }
    StreamStatus streamStatus() const override { return status_; }
    std::optional<NSError> streamError() const override { return error_; }

private:
    // Takes the code by value because later calls here may change errno. Resetting the descriptor
    // keeps close() and the destructor from closing a number the system may have given out again.
    void fail(int code) {
        error_ = NSError(NSPOSIXErrorDomain, code,
                         {{NSLocalizedDescriptionKey, std::strerror(code)}, {NSFilePathErrorKey, path_}});
        status_ = StreamStatus::error;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    bool append_;
    int fd_ = -1;
    StreamStatus status_ = StreamStatus::notOpen;
    std::optional<NSError> error_;
};

} // namespace

std::shared_ptr<OutputStream> OutputStream::toMemory() {
    return std::make_shared<MemoryOutputStream>();
}

std::shared_ptr<OutputStream> OutputStream::make(const URL& fileURL, bool append) {
    return std::make_shared<FileOutputStream>(fileURL.path(), append);
}
