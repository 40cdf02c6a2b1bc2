/*
 * Creates temporary files relative to an opened folder descriptor and manages each one's life
 * through a move-only owner. A named file gets a random name and is tried again on a clash; an
 * anonymous one has no name, or loses it at once where the file system cannot make such files. The
 * descriptor and the path together say what remains to be done: closing resets them, so the
 * destructor, moves and release can all go through the same close.
 */
#include "Platform/Foundation/TemporaryFile.h"

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/FileManager.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Random characters ahead of mkstemp's own, so the name is unguessable
// whatever the C library's generator.
std::string randomTag(size_t length) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    // Bounds the length that may be asked for: at most 32.
    uint8_t bytes[32];
    size_t got = 0;
    while (got < length) {
        // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from
        // what it already has.
        ssize_t n = getrandom(bytes + got, length - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += size_t(n);
    }
    for (size_t i = 0; i < got; ++i) out += alphabet[bytes[i] % 62];
    return out;
}

std::string defaultDirectory(const std::string& directory) {
    return directory.empty() ? FileManager::defaultManager().temporaryDirectory() : directory;
}

// The folder as itself: in the container, a link in its path is not followed.
Result<ContainerFile::Descriptor> openDirectory(const std::string& dir) {
    auto folder = ContainerFile::openFolder(dir, false);
    if (!folder) {
        // Callers get the system's own error code where there is one, otherwise a general I/O
        // error.
        int err = folder.error().underlyingError ? int(folder.error().underlyingError->code) : EIO;
        return cocoaFileError(err, FileOperation::write, dir);
    }
    return folder;
}

} // namespace

Result<TemporaryFile> TemporaryFile::create(const std::string& directory, std::string_view prefix,
                                            std::string_view suffix, bool unlinkOnClose) {
    std::string dir = defaultDirectory(directory);
    auto folder = openDirectory(dir);
    if (!folder) return folder.error();
    // New and not a link (O_EXCL, O_NOFOLLOW), as mkstemp makes them, but in the opened folder.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = std::string(prefix) + randomTag(16) + std::string(suffix);
        // Opening relative to the descriptor keeps to the folder already checked, even if its path
        // comes to name another one meanwhile.
        int fd =
            ::openat(folder->get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return TemporaryFile(fd, dir + "/" + name, unlinkOnClose);
        // Only a name clash is worth another random name; other errors would come back each time.
        if (errno != EEXIST) return cocoaFileError(errno, FileOperation::write, dir);
    }
    return cocoaFileError(EEXIST, FileOperation::write, dir);
}

Result<TemporaryFile> TemporaryFile::anonymous(const std::string& directory) {
    std::string dir = defaultDirectory(directory);
    auto folder = openDirectory(dir);
    if (!folder) return folder.error();
    int fd = ::openat(folder->get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return TemporaryFile(fd, std::string(), false);
    // These codes can mean that O_TMPFILE is not supported here, which leads to the named
    // fallback. Others are real failures.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return cocoaFileError(errno, FileOperation::write, dir);
    // Not unlinked on close, because the name is removed by hand just below.
    auto named = create(dir, ".anon", {}, false);
    if (!named) return named.error();
    ::unlink(named->path().c_str());
    int kept = named->fd_;
    // Takes the descriptor away from the named object, whose destructor would otherwise close it
    // under the new owner.
    named->fd_ = -1;
    return TemporaryFile(kept, std::string(), false);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), unlinkOnClose_(other.unlinkOnClose_) {
    // Both must be reset, or the source's destructor would close and remove the file that now
    // belongs here. A moved-from string is not sure to be empty, hence the clear.
    other.fd_ = -1;
    other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        // The file held until now is closed, and removed if it was so marked, before its fields
        // are overwritten.
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        unlinkOnClose_ = other.unlinkOnClose_;
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

TemporaryFile::~TemporaryFile() { close(); }

Status TemporaryFile::write(const Data& data) {
    return write(data.data(), data.size());
}

Status TemporaryFile::write(const void* bytes, size_t count) {
    auto p = static_cast<const uint8_t*>(bytes);
    size_t left = count;
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return cocoaFileError(errno, FileOperation::write, path_);
        }
        // A short write is not an error: the loop goes on with the bytes left.
        p += n;
        left -= size_t(n);
    }
    return std::nullopt;
}

Status TemporaryFile::sync() {
    if (::fsync(fd_) != 0) return cocoaFileError(errno, FileOperation::write, path_);
    return std::nullopt;
}

Status TemporaryFile::close() {
    Status result;
    if (fd_ >= 0) {
        if (::close(fd_) != 0) result = cocoaFileError(errno, FileOperation::write, path_);
        // Reset even when close fails, since Linux has freed the number by then and a second close
        // could hit a descriptor opened elsewhere.
        fd_ = -1;
    }
    if (unlinkOnClose_ && !path_.empty()) {
        ::unlink(path_.c_str());
        // With the path cleared, a second close does not remove a newer file of the same name.
        path_.clear();
    }
    return result;
}

std::string TemporaryFile::release() {
    std::string path = path_;
    // Must come before close(), which would otherwise remove the file.
    unlinkOnClose_ = false;
    close();
    path_.clear();
    return path;
}
