/*
 * Provides two readers behind the InputStream interface, one over shared bytes in memory and one
 * over a file descriptor; the make functions choose between them. Both must be opened before read,
 * which returns the number of bytes, 0 at the end, or -1 when the stream is not readable. A status
 * field drives both: reading on at the end is allowed, and close is final, as neither open nor
 * rewind revives a closed stream.
 */
#include "Platform/Foundation/InputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

NSError posixError(int code, const std::string& path = {}) {
    std::map<std::string, std::string> info{{NSLocalizedDescriptionKey, std::strerror(code)}};
    if (!path.empty()) info[NSFilePathErrorKey] = path;
    return NSError(NSPOSIXErrorDomain, code, std::move(info));
}

// Reads a window of a buffer it shares ownership of, so the bytes are not copied for the stream.
class DataInputStream : public InputStream {
public:
    // Clamps the window to the data: with 10 bytes, offset 8 and length 5 give 8 to 10, and offset
    // 12 gives an empty window. The length is compared with what is left, so a huge length cannot
    // overflow a sum.
    DataInputStream(std::shared_ptr<const Data> data, size_t offset, size_t length)
        : data_(std::move(data)), begin_(std::min(offset, data_->size())),
          end_(begin_ + std::min(length, data_->size() - begin_)), offset_(begin_) {}
    void open() override {
        if (status_ == StreamStatus::notOpen) status_ = StreamStatus::open;
    }
    void close() override { status_ = StreamStatus::closed; }
    long read(uint8_t* buffer, size_t maxLength) override {
        if (status_ != StreamStatus::open && status_ != StreamStatus::atEnd) return -1;
        size_t n = std::min(maxLength, end_ - offset_);
        if (n) std::memcpy(buffer, data_->data() + offset_, n);
        offset_ += n;
        // The end is reported by the read that delivers the last byte, not by the one after it.
        if (offset_ == end_) status_ = StreamStatus::atEnd;
        return static_cast<long>(n);
    }
    bool hasBytesAvailable() const override { return status_ == StreamStatus::open && offset_ < end_; }
    StreamStatus streamStatus() const override { return status_; }
    std::optional<NSError> streamError() const override { return std::nullopt; }
    // Also opens a stream that was never opened; only a closed one refuses.
    bool rewind() override {
        if (status_ == StreamStatus::closed) return false;
        offset_ = begin_;
        status_ = StreamStatus::open;
        return true;
    }
    std::optional<int64_t> length() const override { return static_cast<int64_t>(end_ - begin_); }

private:
    // Must stay declared before begin_ and end_, whose initialisers read the size through it.
    std::shared_ptr<const Data> data_;
    size_t begin_;
    size_t end_;
    size_t offset_;
    StreamStatus status_ = StreamStatus::notOpen;
};

// Owns its descriptor from open until close, a failure or destruction; fd_ is -1 at other times.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}
    ~FileInputStream() override { close(); }
    void open() override {
        if (status_ != StreamStatus::notOpen) return;
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return fail(errno);
        struct stat info {};
        if (fstat(fd_, &info) != 0) return fail(errno);
        // Opening a folder for reading succeeds, so it is turned away here rather than at the
        // first read.
        if (S_ISDIR(info.st_mode)) return fail(EISDIR);
        // Pipes and devices have no known length, so length_ stays empty for them.
        if (S_ISREG(info.st_mode)) length_ = info.st_size;
        status_ = StreamStatus::open;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        // An error status outlasts close, so callers can still see that the stream failed.
        if (status_ != StreamStatus::error) status_ = StreamStatus::closed;
    }
    long read(uint8_t* buffer, size_t maxLength) override {
        if (status_ != StreamStatus::open && status_ != StreamStatus::atEnd) return -1;
        ssize_t n;
        do {
            // A read interrupted by a signal before any data arrived is simply tried again.
            n = ::read(fd_, buffer, maxLength);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            fail(errno);
            return -1;
        }
        if (n == 0) status_ = StreamStatus::atEnd;
        return static_cast<long>(n);
    }
    // Stays true until a read returns 0, so the next read may still find nothing.
    bool hasBytesAvailable() const override { return status_ == StreamStatus::open; }
    StreamStatus streamStatus() const override { return status_; }
    std::optional<NSError> streamError() const override { return error_; }
    bool rewind() override {
        // Needs an open descriptor, and fails on input that cannot seek, such as a pipe.
        if (fd_ < 0 || lseek(fd_, 0, SEEK_SET) != 0) return false;
        status_ = StreamStatus::open;
        return true;
    }
    std::optional<int64_t> length() const override { return length_; }

private:
    // The code arrives by value, so the close below cannot overwrite the errno being reported.
    void fail(int code) {
        error_ = posixError(code, path_);
        status_ = StreamStatus::error;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    StreamStatus status_ = StreamStatus::notOpen;
    std::optional<NSError> error_;
    std::optional<int64_t> length_;
};

} // namespace

std::shared_ptr<InputStream> InputStream::make(Data data) {
    auto shared = std::make_shared<const Data>(std::move(data));
    // Taken before shared is moved from.
    size_t size = shared->size();
    return std::make_shared<DataInputStream>(std::move(shared), 0, size);
}

std::shared_ptr<InputStream> InputStream::make(std::shared_ptr<const Data> data, size_t offset,
                                               size_t length) {
    // Null data becomes an empty buffer, because the constructor dereferences the pointer.
    return std::make_shared<DataInputStream>(data ? std::move(data) : std::make_shared<const Data>(), offset,
                                             length);
}

std::shared_ptr<InputStream> InputStream::make(const URL& fileURL) {
    // Nothing is opened yet; a missing file shows up as an error status after open.
    return std::make_shared<FileInputStream>(fileURL.path());
}
