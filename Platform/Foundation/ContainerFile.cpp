/*
 * Opens files and folders through directory descriptors instead of whole paths, so a name already
 * checked cannot be swapped for a link before the next step. walkFor splits a path into a
 * trusted-as-given anchor and the names below it, openFolderAt opens those names one by one, and
 * openFileIn opens the last name in the folder reached. The other entry points build on these.
 * Failures travel as errno values inside and become NSError at the Result functions.
 */
#include "Platform/Foundation/ContainerFile.h"

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/DamagedFileAside.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ContainerFile {

// Closes the descriptor held so far before taking over the other's; the self-test keeps an object
// from closing its own.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// Hands ownership to the caller; the destructor then finds -1 and closes nothing.
int Descriptor::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Drops empty and "." parts, so "/a//./b/" gives "a", "b". ".." is kept for openFolderAt to
// refuse.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = slash + 1;
    }
    return parts;
}

// Where the walk starts: a container folder (followed, it may be a link of the user's) and the
// names below it, each opened as itself. Elsewhere the whole folder is followed as given.
struct Walk {
    std::string anchor;
    std::vector<std::string> names;
    bool guarded = false;
};

// With a home of "/c", "/c/Library/Logs" gives anchor "/c" and names "Library", "Logs", while
// "/c/Documents/x" comes back whole and unguarded. Comparing components rather than text keeps
// "/cd" from counting as below "/c".
Walk walkFor(const std::string& folder) {
    if (!folder.starts_with("/")) return {folder, {}, false};
    auto& files = FileManager::defaultManager();
    auto parts = componentsOf(folder);
    struct Root {
        std::string path;
        const char* userVisible;
    };
    for (const Root& root :
         {Root{files.homeDirectory(), "Documents"}, Root{files.cloudDirectory(), "Drive"}}) {
        auto rootParts = componentsOf(root.path);
        if (rootParts.size() > parts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin()))
            continue;
        std::vector<std::string> below(parts.begin() + std::ptrdiff_t(rootParts.size()), parts.end());
        if (!below.empty() && below.front() == root.userVisible) break;
        return {root.path, std::move(below), true};
    }
    return {folder, {}, false};
}

// errno, or 0 with `out` holding the folder.
int openFolderAt(const std::string& path, bool create, mode_t mode, Descriptor& out) {
    Walk walk = walkFor(path);
    // The outcome is not looked at here: if the folder could not be made, the open below reports
    // why.
    if (!walk.guarded && create) FileManager::defaultManager().createDirectory(walk.anchor, true, mode);
    Descriptor current(::open(walk.anchor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current && walk.guarded && create && errno == ENOENT) {
        FileManager::defaultManager().createDirectory(walk.anchor, true);
        current = Descriptor(::open(walk.anchor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!current) return errno;
    std::string reached = walk.anchor;
    for (const auto& name : walk.names) {
        // A ".." would leave the folder the walk vouches for.
        if (name == "..") return EINVAL;
        reached += "/" + name;
        Descriptor next(::openat(current.get(), name.c_str(), folderFlags));
        if (!next) {
            int err = errno;
            bool setAside = false;
            // Either error can mean a link stood there, since the flags ask for both a directory
            // and no following. A plain file also gives ENOTDIR; it is not a link, so it stays and
            // the error is returned.
            if (err == ELOOP || err == ENOTDIR) {
                if (!setAsideIfLink(current.get(), name, reached)) return err;
                setAside = true;
            }
            // A folder the app had is made again in a link's place.
            if (!setAside && (err != ENOENT || !create)) return err;
            // EEXIST is accepted because someone else may have made the folder meanwhile. The
            // reopen uses the same flags, so a link put there is still refused.
            if (::mkdirat(current.get(), name.c_str(), mode) != 0 && errno != EEXIST) return errno;
            next = Descriptor(::openat(current.get(), name.c_str(), folderFlags));
            if (!next) return errno;
        }
        // The assignment closes the parent, so only the deepest folder reached stays open.
        current = std::move(next);
    }
    out = std::move(current);
    return 0;
}

NSError writeFailure(int err, const std::string& path) {
    return cocoaFileError(err, FileOperation::write, path);
}

// Keeps a lone "/" as it is, so the root does not turn into an empty path.
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// "/a/b/" gives "/a", "/a" gives "/" and "a" gives ".".
std::string parentOf(const std::string& path) {
    std::string p = trimmed(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// For "/" the name is empty, which openFileIn rejects with EINVAL.
std::string nameOf(const std::string& path) {
    std::string p = trimmed(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

// False covers a missing entry, one that is no link, and a link that could not be moved; callers
// then report their own error.
bool setAsideIfLink(int folder, const std::string& name, const std::string& path) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::string failure;
    if (auto kept = setLinkAside(folder, name, &failure)) {
        NSLog("A link stood where the app keeps its own " + path + ": set aside as " + *kept +
              " without following it");
        return true;
    }
    NSLog("A link stands where the app keeps its own " + path + " and cannot be set aside: " + failure);
    return false;
}

Result<Descriptor> openFolder(const std::string& path, bool create, mode_t mode) {
    Descriptor folder;
    if (int err = openFolderAt(path, create, mode, folder)) return writeFailure(err, path);
    return folder;
}

Result<Descriptor> openFileIn(int folder, const std::string& name, int flags, mode_t mode,
                              const std::string& path) {
    // The name must be a single entry, because O_NOFOLLOW guards only the last component of a
    // path.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return writeFailure(EINVAL, path);
    for (int attempt = 0;; ++attempt) {
        int fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return Descriptor(fd);
        int err = errno;
        // ELOOP for a final link; EEXIST for one when the file must be new.
        if (attempt == 0 && (err == ELOOP || err == EEXIST) && setAsideIfLink(folder, name, path)) continue;
        return writeFailure(err, path);
    }
}

Result<Descriptor> openFile(const std::string& path, int flags, mode_t mode) {
    Descriptor folder;
    if (int err = openFolderAt(parentOf(path), (flags & O_CREAT) != 0, 0755, folder))
        return writeFailure(err, path);
    return openFileIn(folder.get(), nameOf(path), flags, mode, path);
}

std::FILE* openStream(const std::string& path, const char* mode, mode_t permissions) {
    // Any mode other than "a" truncates.
    int flags = O_WRONLY | O_CREAT | (std::strcmp(mode, "a") == 0 ? O_APPEND : O_TRUNC);
    auto file = openFile(path, flags, permissions);
    if (!file) {
        // The underlying POSIX error carries the original errno, which stdio-style callers expect.
        errno = file.error().underlyingError ? int(file.error().underlyingError->code) : EIO;
        return nullptr;
    }
    std::FILE* stream = ::fdopen(file->get(), mode);
    // Ownership passes to the stream only on success; otherwise file closes the descriptor on
    // return.
    if (stream) file->release();
    return stream;
}

bool setAsideLink(const std::string& path) {
    Descriptor folder;
    if (openFolderAt(parentOf(path), false, 0755, folder) != 0) return false;
    return setAsideIfLink(folder.get(), nameOf(path), path);
}

void setAsideLinksOfDatabase(const std::string& path) {
    // In memory, or named by a URI: no file of ours by that name.
    if (path.empty() || path.front() == ':' || path.starts_with("file:")) return;
    Descriptor folder;
    if (openFolderAt(parentOf(path), false, 0755, folder) != 0) return;
    const std::string name = nameOf(path);
    // The empty suffix stands for the database itself. Each name is handled separately, so a
    // missing journal does not stop the rest.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        setAsideIfLink(folder.get(), name + suffix, path + suffix);
}

} // namespace ContainerFile
