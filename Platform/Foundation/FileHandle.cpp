#include "Platform/Foundation/FileHandle.h"

#include "Platform/Foundation/CocoaError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Result<std::unique_ptr<FileHandle>> FileHandle::forReadingFrom(const URL& url) {
    std::string path = url.path();
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return NSError(NSCocoaErrorDomain, NSFileNoSuchFileError, {{NSFilePathErrorKey, path}});
    return std::unique_ptr<FileHandle>(new FileHandle(descriptor, std::move(path)));
}

FileHandle::~FileHandle() {
    ::close(descriptor_);
}

uint64_t FileHandle::seek(uint64_t offset) {
    off_t reached = ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET);
    return reached < 0 ? static_cast<uint64_t>(::lseek(descriptor_, 0, SEEK_CUR))
                       : static_cast<uint64_t>(reached);
}

Result<Data> FileHandle::readData(uint64_t count) {
    std::vector<uint8_t> bytes(count);
    uint64_t filled = 0;
    while (filled < count) {
        ssize_t got = ::read(descriptor_, bytes.data() + filled, count - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return cocoaFileError(errno, FileOperation::read, path_);
        if (got == 0) break;
        filled += static_cast<uint64_t>(got);
    }
    bytes.resize(filled);
    return Data(std::move(bytes));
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
