/*
 * Reads local files through one POSIX descriptor per handle, either in blocks with a seek and a
 * read or as a stream over a fixed byte range. A handle exists only once its open has succeeded,
 * and its destructor closes the descriptor. The seek and block read share the kernel's file
 * offset, so their order matters. The stream takes that offset once, as its start, and from then
 * on reads by position.
 */
#include "Platform/Foundation/FileHandle.h"

#include "Platform/Foundation/CocoaError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Result<std::unique_ptr<FileHandle>> FileHandle::forReadingFrom(const URL& url) {
    std::string path = url.path();
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return NSError(NSCocoaErrorDomain, NSFileNoSuchFileError, {{NSFilePathErrorKey, path}});
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<FileHandle>(new FileHandle(descriptor, std::move(path)));
}

FileHandle::~FileHandle() {
    ::close(descriptor_);
}

uint64_t FileHandle::seek(uint64_t offset) {
    off_t reached = ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET);
    // A refused seek leaves the offset where it was, and the second lseek asks for that place.
    return reached < 0 ? static_cast<uint64_t>(::lseek(descriptor_, 0, SEEK_CUR))
                       : static_cast<uint64_t>(reached);
}

Result<Data> FileHandle::readData(uint64_t count) {
    // The full count is allocated before the first read, however short the file is.
    std::vector<uint8_t> bytes(count);
    uint64_t filled = 0;
    while (filled < count) {
        ssize_t got = ::read(descriptor_, bytes.data() + filled, count - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return cocoaFileError(errno, FileOperation::read, path_);
        // With 40 bytes left and a count of 100, the first read gives 40, the next gives 0, and
        // the resize cuts the buffer to 40.
        if (got == 0) break;
        filled += static_cast<uint64_t>(got);
    }
    bytes.resize(filled);
    return Data(std::move(bytes));
}

std::shared_ptr<InputStream> FileHandle::readingStream(std::unique_ptr<FileHandle> handle, uint64_t count) {
    class RangeStream : public InputStream {
    public:
        RangeStream(std::unique_ptr<FileHandle> handle, uint64_t count) : handle_(std::move(handle)) {
            // The range begins at the handle's current offset, so a caller seeks before making the
            // stream.
            off_t at = ::lseek(handle_->descriptor_, 0, SEEK_CUR);
            start_ = at < 0 ? 0 : static_cast<uint64_t>(at);
            struct stat info {};
            // Only a regular file has a size to clip against; for other kinds the range is taken
            // as asked.
            uint64_t size = ::fstat(handle_->descriptor_, &info) == 0 && S_ISREG(info.st_mode)
                                ? static_cast<uint64_t>(info.st_size)
                                : start_ + count;
            // In a file of 1000 bytes, a start of 900 and a count of 300 give 100. A start at or
            // past the end gives 0, and the subtraction cannot wrap.
            count_ = size > start_ ? std::min(count, size - start_) : 0;
        }
        void open() override {
            if (status_ == StreamStatus::notOpen) status_ = StreamStatus::open;
        }
        void close() override {
            // An error outlives close(), so the status still agrees with streamError().
            if (status_ != StreamStatus::error) status_ = StreamStatus::closed;
        }
        long read(uint8_t* buffer, size_t maxLength) override {
            // Reading at the end is no failure: once the range is used up, asked is 0 and so is
            // the result.
            if (status_ != StreamStatus::open && status_ != StreamStatus::atEnd) return -1;
            size_t asked = static_cast<size_t>(std::min<uint64_t>(maxLength, count_ - read_));
            ssize_t got = 0;
            if (asked) {
                do {
                    // pread leaves the descriptor's offset alone, so read_ is the whole position
                    // and rewind() only has to clear it.
                    got = ::pread(handle_->descriptor_, buffer, asked, static_cast<off_t>(start_ + read_));
                } while (got < 0 && errno == EINTR);
                if (got < 0) {
                    error_ = cocoaFileError(errno, FileOperation::read, handle_->path_);
                    status_ = StreamStatus::error;
                    return -1;
                }
            }
            read_ += static_cast<uint64_t>(got);
            // A file cut short under the stream ends it early; the sender sees the missing bytes.
            if (read_ == count_ || (asked && got == 0)) status_ = StreamStatus::atEnd;
            return static_cast<long>(got);
        }
        bool hasBytesAvailable() const override { return status_ == StreamStatus::open && read_ < count_; }
        StreamStatus streamStatus() const override { return status_; }
        std::optional<NSError> streamError() const override { return error_; }
        bool rewind() override {
            if (status_ == StreamStatus::closed || status_ == StreamStatus::error) return false;
            read_ = 0;
            // This also opens a stream that was never opened.
            status_ = StreamStatus::open;
            return true;
        }
        std::optional<int64_t> length() const override { return static_cast<int64_t>(count_); }

    private:
        std::unique_ptr<FileHandle> handle_;
        uint64_t start_ = 0;
        uint64_t count_ = 0;
        uint64_t read_ = 0;
        StreamStatus status_ = StreamStatus::notOpen;
        std::optional<NSError> error_;
    };
    if (!handle) return InputStream::make(Data());
    return std::make_shared<RangeStream>(std::move(handle), count);
}

std::optional<int64_t> FileHandle::fileSize(const URL& url) {
    struct stat info {};
    if (::stat(url.path().c_str(), &info) != 0) return std::nullopt;
    return static_cast<int64_t>(info.st_size);
}

bool FileHandle::isRegularFile(const URL& url) {
    struct stat info {};
    return ::stat(url.path().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
