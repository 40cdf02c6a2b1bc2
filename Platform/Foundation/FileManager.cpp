/*
 * Carries out file and folder operations with Linux system calls and reports failures as Cocoa
 * errors that name the path at fault. The helpers in the unnamed namespaces mostly return 0 or an
 * errno value, which the public methods turn into those errors. The standard folders hang off a
 * home or a cloud folder and are created when asked for. Copying and removing recurse through a
 * tree, while the enumerator walks one lazily with its own stack of listed folders. An atomic
 * write fills a temporary file beside the target, flushes it and renames it into place, in that
 * order.
 */
#include "Platform/Foundation/FileManager.h"

#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/UUID.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's file-creation mask, read without changing it. Modes the code sets
// explicitly (after a copy, for an atomic write) go through it like those given at creation.
mode_t creationMask() {
    // umask() can report the mask only by setting a new one, and the mask is shared by the whole
    // process, so a file created by another thread in between would get wrong rights.
    FILE* status = std::fopen("/proc/self/status", "re");
    // This value stands when the status file cannot be opened or has no Umask line.
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return mode_t(mask);
}

// The default argument reads errno at the moment of the call, so nothing that may change errno can
// come between the failed system call and this. Where something does, the saved value is passed
// instead.
NSError readError(const std::string& path, int err = errno) { return cocoaFileError(err, FileOperation::read, path); }
NSError writeError(const std::string& path, int err = errno) { return cocoaFileError(err, FileOperation::write, path); }

// Closes the descriptor on every way out of a scope. Setting fd to -1 gives up ownership, as
// writeAtomically does before it closes the file itself.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result can be passed to a
// system call as it is.
std::string parentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// "/a/b/" gives "b". The root "/" gives an empty string, which writeAtomically refuses.
std::string lastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v ? v : fallback;
}

std::string userHome() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

// mkdir -p; existing folders are fine. A file in the way is EEXIST at the
// end of the path and ENOTDIR above it.
int makeDirectories(const std::string& path, mode_t mode, bool isParent = false) {
    if (path.empty()) return ENOENT;
    struct stat st {};
    // stat follows links, so a link to a folder passes as a folder.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : (isParent ? ENOTDIR : EEXIST);
    std::string parent = parentOf(path);
    // The comparison with the path itself ends the recursion, as do "." and "/", which need no
    // creating.
    if (parent != path && parent != "." && parent != "/") {
        // Folders above the last one get 0755 whatever mode was asked: "/a/b/c" with 0700 makes a
        // and b with 0755 and only c with 0700.
        if (int err = makeDirectories(parent, 0755, true)) return err;
    }
    // Another thread or process may have made the folder since the stat above, so EEXIST is not a
    // failure here.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Returns the path whether or not the folder could be made; a failure shows when the path is first
// used.
std::string ensured(const std::string& path, mode_t mode = 0755) {
    makeDirectories(path, mode);
    return path;
}

// 10 s and 500000000 ns give 10.5. For present-day times a double resolves only a fraction of a
// microsecond, so nanoseconds do not survive exactly.
Date dateOf(const struct statx_timestamp& t) { return Date(double(t.tv_sec) + double(t.tv_nsec) / 1e9); }

FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) return FileType::regular;
    if (S_ISDIR(mode)) return FileType::directory;
    if (S_ISLNK(mode)) return FileType::symbolicLink;
    if (S_ISSOCK(mode)) return FileType::socket;
    if (S_ISCHR(mode)) return FileType::characterSpecial;
    if (S_ISBLK(mode)) return FileType::blockSpecial;
    if (S_ISFIFO(mode)) return FileType::fifo;
    return FileType::unknown;
}

// The path is resolved against the open folder, or against the working directory with AT_FDCWD. A
// link is described itself, not its target. On failure out is left untouched.
int attributesOf(int folder, const char* path, FileAttributes& out) {
    struct statx stx {};
    if (::statx(folder, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return errno;
    out.type = typeOf(stx.stx_mode);
    out.size = stx.stx_size;
    out.modificationDate = dateOf(stx.stx_mtime);
    // Not every file system records a birth time. The mask tells whether one was filled in;
    // otherwise the time of the last status change stands in.
    out.creationDate = (stx.stx_mask & STATX_BTIME) ? dateOf(stx.stx_btime) : dateOf(stx.stx_ctime);
    // Keeps the nine permission bits with setuid, setgid and sticky, and drops the file type.
    out.posixPermissions = stx.stx_mode & 07777;
    out.ownerAccountID = stx.stx_uid;
    out.groupOwnerAccountID = stx.stx_gid;
    out.systemFileNumber = stx.stx_ino;
    out.referenceCount = stx.stx_nlink;
    // The kernel counts these blocks in units of 512 bytes whatever the file system's own block
    // size. A sparse file can therefore show less here than in its size.
    out.allocatedSize = stx.stx_blocks * 512;
    out.accessDate = dateOf(stx.stx_atime);
    return 0;
}

int listDirectory(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return errno;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    // Saved before closedir, which may change it.
    int err = errno;
    ::closedir(dir);
    // The kernel gives names in no useful order. Names read before an error stay in the list, and
    // the caller decides whether to use them.
    std::sort(names.begin(), names.end());
    return err;
}

int writeAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        // write may take fewer bytes than offered: if 60 of 100 go out, the loop continues with
        // the remaining 40.
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += n;
        count -= size_t(n);
    }
    return 0;
}

// Copies one item; the destination must not exist. Returns errno and the failing path.
int copyTree(const std::string& source, const std::string& destination, std::string& failedPath) {
    struct stat st {};
    // lstat, so that a link is copied as a link and not as what it points to.
    if (::lstat(source.c_str(), &st) != 0) {
        failedPath = source;
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        // Some file systems report a size of 0 for a link, so the buffer has room well beyond
        // st_size.
        std::vector<char> target(size_t(st.st_size) + 1 + 4096);
        ssize_t n = ::readlink(source.c_str(), target.data(), target.size() - 1);
        if (n < 0) { failedPath = source; return errno; }
        // The target text is copied unchanged, so a relative link resolves from its new place.
        if (::symlink(std::string(target.data(), size_t(n)).c_str(), destination.c_str()) != 0) {
            failedPath = destination;
            return errno;
        }
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // The owner needs full access while the entries are created. A source folder of 0555 is
        // made as 0755 and gets its own rights, less the mask, once it is filled.
        if (::mkdir(destination.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
            failedPath = destination;
            return errno;
        }
        std::vector<std::string> names;
        if (int err = listDirectory(source, names)) { failedPath = source; return err; }
        for (const auto& name : names)
            if (int err = copyTree(source + "/" + name, destination + "/" + name, failedPath)) return err;
        ::chmod(destination.c_str(), st.st_mode & 07777 & ~creationMask());
        // The times come after the children, because each entry created changes the folder's
        // modification time.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, destination.c_str(), times, 0);
        return 0;
    }
    // Sockets, devices and pipes end the copy with ENOTSUP. Opening a pipe for reading could also
    // block until a writer appears.
    if (!S_ISREG(st.st_mode)) {
        failedPath = source;
        return ENOTSUP;
    }
    FdCloser in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) { failedPath = source; return errno; }
    // O_EXCL makes the open fail if something has taken the destination's name. The kernel applies
    // the creation mask to this mode.
    FdCloser out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)};
    if (out.fd < 0) { failedPath = destination; return errno; }
    std::vector<uint8_t> buffer(1 << 16);
    while (true) {
        ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failedPath = source;
            return errno;
        }
        if (n == 0) break;
        if (int err = writeAll(out.fd, buffer.data(), size_t(n))) { failedPath = destination; return err; }
    }
    // Set after the last write, which would otherwise move the modification time again.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.fd, times);
    return 0;
}

} // namespace

// ---- DirectoryEnumerator ----

DirectoryEnumerator::DirectoryEnumerator(std::string root, ErrorHandler errorHandler)
    : root_(std::move(root)), errorHandler_(std::move(errorHandler)) {
    Frame frame;
    // The root is listed at once, so the error handler may run before the constructor returns.
    // After a failure the frame is still pushed with the names that were read, possibly none.
    if (int err = listDirectory(root_, frame.names)) fail(root_, err);
    stack_.push_back(std::move(frame));
}

void DirectoryEnumerator::fail(const std::string& path, int error) {
    // A handler that returns false ends the whole walk. Without a handler, errors are passed over
    // and the walk goes on.
    if (errorHandler_ && !errorHandler_(path, readError(path, error))) ended_ = true;
}

std::optional<std::string> DirectoryEnumerator::nextObject() {
    // A folder is listed only on the call after the one that returned it. That leaves the caller a
    // chance to skip its contents, and puts each folder before what it holds.
    if (pendingDirectory_ && !ended_) {
        Frame frame;
        frame.relative = *pendingDirectory_;
        pendingDirectory_.reset();
        std::string folder = root_ + "/" + frame.relative;
        if (int err = listDirectory(folder, frame.names)) fail(folder, err);
        stack_.push_back(std::move(frame));
    }
    while (!stack_.empty() && !ended_) {
        Frame& top = stack_.back();
        if (top.next >= top.names.size()) {
            // top refers to the frame removed here, so the loop starts again and takes a new
            // reference.
            stack_.pop_back();
            continue;
        }
        const std::string& name = top.names[top.next++];
        // In the frame for "a", the name "b" gives "a/b"; the root's frame has an empty prefix.
        std::string relative = top.relative.empty() ? name : top.relative + "/" + name;
        // Entries directly in the root are at level 1, as the root's frame is the first on the
        // stack.
        lastLevel_ = int(stack_.size());
        lastAttributes_ = FileAttributes();
        std::string full = root_ + "/" + relative;
        // An entry removed since its folder was listed is simply gone; any other failure
        // leaves its kind unknown, and a folder among them would go unwalked.
        int err = attributesOf(AT_FDCWD, full.c_str(), lastAttributes_);
        lastAttributesRead_ = err == 0;
        if (err && err != ENOENT) {
            fail(full, err);
            if (ended_) return std::nullopt;
        }
        // The attributes describe a link itself, so a link to a folder is returned but not
        // entered, and links cannot lead the walk in circles.
        if (lastAttributes_.type == FileType::directory) pendingDirectory_ = relative;
        return relative;
    }
    return std::nullopt;
}

// Has an effect only between the call that returned a folder and the next one, which would list
// it.
void DirectoryEnumerator::skipDescendants() { pendingDirectory_.reset(); }

// ---- FileManager ----

FileManager& FileManager::defaultManager() {
    // Built on first use; the language makes this initialization happen once even when several
    // threads arrive together.
    static FileManager manager;
    return manager;
}

std::string FileManager::homeDirectory() const {
    // LUMORA_HOME replaces the whole default path, not just the user's home. The folder is checked
    // on each call, so one deleted while the program runs is made again.
    return ensured(envOr("LUMORA_HOME", userHome() + "/.local/share/lumora"));
}
std::string FileManager::documentsDirectory() const { return ensured(homeDirectory() + "/Documents"); }
std::string FileManager::libraryDirectory() const { return ensured(homeDirectory() + "/Library"); }
std::string FileManager::cachesDirectory() const { return ensured(homeDirectory() + "/Library/Caches"); }
std::string FileManager::applicationSupportDirectory() const {
    return ensured(homeDirectory() + "/Library/Application Support");
}
std::string FileManager::preferencesDirectory() const { return ensured(homeDirectory() + "/Library/Preferences"); }

std::string FileManager::temporaryDirectory() const {
    std::string path = homeDirectory() + "/tmp";
    // The mode matters only when the folder is new, since makeDirectories leaves an existing one
    // as it is.
    makeDirectories(path, 0700);
    // Tighten a folder left with wider rights (we own the container).
    struct stat st {};
    // A mode of 0755 has 055 left under the 0077 test and is cut to 0700. A folder of another
    // owner is left alone.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 0077) && st.st_uid == ::geteuid()) ::chmod(path.c_str(), 0700);
    return path;
}

std::string FileManager::cloudDirectory() const {
    // A server URL there chooses the cloud store; what stays local keeps the default folder.
    std::string chosen = envOr("LUMORA_CLOUD", userHome() + "/.local/share/lumora-cloud");
    // rfind with a position of 0 can match only at the start, so this is a prefix test.
    if (chosen.rfind("postgresql://", 0) == 0 || chosen.rfind("postgres://", 0) == 0)
        chosen = userHome() + "/.local/share/lumora-cloud";
    return ensured(chosen);
}
std::string FileManager::ubiquityDirectory() const { return ensured(cloudDirectory() + "/Drive"); }

std::string FileManager::path(SearchPathDirectory directory) const {
    // There is no default label, so a compiler can warn when a new enumerator has no case. The
    // return below the switch serves values outside the cases.
    switch (directory) {
    case SearchPathDirectory::documentDirectory: return documentsDirectory();
    case SearchPathDirectory::libraryDirectory: return libraryDirectory();
    case SearchPathDirectory::cachesDirectory: return cachesDirectory();
    case SearchPathDirectory::applicationSupportDirectory: return applicationSupportDirectory();
    case SearchPathDirectory::preferencesDirectory: return preferencesDirectory();
    case SearchPathDirectory::downloadsDirectory: return ensured(homeDirectory() + "/Library/Downloads");
    }
    return homeDirectory();
}

// The domain mask has no influence; the result holds exactly one URL.
std::vector<URL> FileManager::urls(SearchPathDirectory directory, SearchPathDomainMask) const {
    return {URL::fileURLWithPath(path(directory), true)};
}

std::string FileManager::currentDirectoryPath() const {
    std::error_code ec;
    // With the error code given, a failure such as a deleted working directory yields an empty
    // string and no exception.
    return std::filesystem::current_path(ec).string();
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as not existing, although lstat
    // would find it.
    if (::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

// access() checks with the real user and group, not the effective ones.
bool FileManager::isReadableFile(const std::string& path) const { return ::access(path.c_str(), R_OK) == 0; }
bool FileManager::isWritableFile(const std::string& path) const { return ::access(path.c_str(), W_OK) == 0; }
bool FileManager::isDeletableFile(const std::string& path) const {
    struct stat st {};
    // Removing an entry needs write and search rights on its folder, not on the item. lstat lets a
    // dangling link count as an item.
    return ::lstat(path.c_str(), &st) == 0 && ::access(parentOf(path).c_str(), W_OK | X_OK) == 0;
}

Status FileManager::createDirectory(const std::string& path, bool withIntermediateDirectories,
                                    std::optional<uint32_t> posixPermissions) const {
    mode_t mode = posixPermissions ? mode_t(*posixPermissions) : 0755;
    // With intermediates an existing folder is a success, and any rights given are applied to it
    // too. Without them mkdir reports it as EEXIST.
    if (withIntermediateDirectories) {
        if (int err = makeDirectories(path, mode)) return writeError(path, err);
    } else if (::mkdir(path.c_str(), mode) != 0) {
        return writeError(path);
    }
    // mkdir applies the umask; explicit rights are meant as given.
    if (posixPermissions && ::chmod(path.c_str(), mode) != 0) return writeError(path);
    return std::nullopt;
}

Result<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) const {
    std::vector<std::string> names;
    // Names read before a failure are dropped; the caller gets the whole list or an error.
    if (int err = listDirectory(path, names)) return readError(path, err);
    return names;
}

Result<std::vector<std::string>> FileManager::subpathsOfDirectory(const std::string& path) const {
    bool isDir = false;
    // Checked here because the walker would report a bad root only to an error handler, and it is
    // given none.
    if (!fileExists(path, &isDir)) return readError(path, ENOENT);
    if (!isDir) return readError(path, ENOTDIR);
    std::vector<std::string> out;
    // Without a handler, a subfolder that cannot be read appears in the result but its contents do
    // not.
    DirectoryEnumerator walker(path);
    while (auto next = walker.nextObject()) out.push_back(*next);
    return out;
}

std::unique_ptr<DirectoryEnumerator> FileManager::enumerator(const std::string& path,
                                                             DirectoryEnumerator::ErrorHandler errorHandler) const {
    bool isDir = false;
    // Null stands for a missing path as well as for one that is not a folder.
    if (!fileExists(path, &isDir) || !isDir) return nullptr;
    return std::make_unique<DirectoryEnumerator>(path, std::move(errorHandler));
}

Result<FileAttributes> FileManager::attributesOfItem(const std::string& path) const {
    FileAttributes attributes;
    if (int err = attributesOf(AT_FDCWD, path.c_str(), attributes)) return readError(path, err);
    return attributes;
}

Result<FileAttributes> FileManager::attributesOfItem(int folder, const std::string& name,
                                                     const std::string& path) const {
    FileAttributes attributes;
    // The name is looked up in the open folder; path serves only to name the item in the error.
    if (int err = attributesOf(folder, name.c_str(), attributes)) return readError(path, err);
    return attributes;
}

Status FileManager::setAttributes(const FileAttributeChanges& attributes, const std::string& path) const {
    // The rights are changed first and stay changed if setting the time then fails.
    if (attributes.posixPermissions && ::chmod(path.c_str(), mode_t(*attributes.posixPermissions)) != 0)
        return writeError(path);
    if (attributes.modificationDate) {
        double t = attributes.modificationDate->secondsSince1970;
        struct timespec times[2];
        // Leaves the access time as it is.
        times[0].tv_nsec = UTIME_OMIT;
        times[0].tv_sec = 0;
        // tv_nsec may not be negative, so times before 1970 round down: -1.5 becomes -2 s and
        // 500000000 ns, where truncation would give -1 s and a negative rest.
        double whole = std::floor(t);
        times[1].tv_sec = time_t(whole);
        times[1].tv_nsec = long((t - whole) * 1e9);
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return writeError(path);
    }
    return std::nullopt;
}

namespace {
// Removes `name` in the folder open as `parent`, a folder with everything below it, by
// descriptor as rm does: no path is walked again for every entry, which on a cache tree of a
// hundred thousand files is most of the work. Links are removed, never followed. 0 or errno.
int removeTreeAt(int parent, const char* name, bool isDirectory) {
    if (!isDirectory) return ::unlinkat(parent, name, 0) == 0 ? 0 : errno;
    // If a link has taken the folder's place since its type was read, O_NOFOLLOW makes this fail
    // instead of leading the removal elsewhere.
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    // On success the stream owns fd and closedir closes it, so only the failure branch closes it
    // by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int err = errno;
        ::close(fd);
        return err;
    }
    // The first error is kept and the remaining entries are still tried, so one stubborn file does
    // not save its siblings.
    int failed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* child = entry->d_name;
        if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) continue;
        bool childIsDirectory = entry->d_type == DT_DIR;
        // Some file systems do not fill in the entry type, and then it has to be asked for. If
        // that fails, the entry is treated as a non-folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, child, &st, AT_SYMLINK_NOFOLLOW) == 0) childIsDirectory = S_ISDIR(st.st_mode);
        }
        // Children are resolved against fd, so it stays open during the recursion: one descriptor
        // for each level of depth.
        if (int err = removeTreeAt(fd, child, childIsDirectory); err && !failed) failed = err;
    }
    ::closedir(dir);
    // Removing the folder now would fail with ENOTEMPTY and hide the real cause.
    if (failed) return failed;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}
} // namespace

Status FileManager::removeItem(const std::string& path) const {
    struct stat st {};
    // lstat, so a link is removed itself, even a dangling one, and a link to a folder does not
    // count as a folder.
    if (::lstat(path.c_str(), &st) != 0) return writeError(path);
    if (int err = removeTreeAt(AT_FDCWD, path.c_str(), S_ISDIR(st.st_mode))) return writeError(path, err);
    return std::nullopt;
}

// Beside FileManager::removeItem, whose walk it shares.
Status ContainerFile::removeItemIn(int folder, const std::string& name, const std::string& path) {
    struct stat st {};
    // The entry is found through the open folder, so a change to the path leading there does not
    // redirect the removal.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return writeError(path);
    if (int err = removeTreeAt(folder, name.c_str(), S_ISDIR(st.st_mode))) return writeError(path, err);
    return std::nullopt;
}

Status FileManager::moveItem(const std::string& source, const std::string& destination) const {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return writeError(source);
    // The flag makes the check for an existing destination and the rename one step, so nothing can
    // appear in between and be overwritten.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    int err = errno;
    if (err == EINVAL) {
        // A file system without RENAME_NOREPLACE: check, then rename.
        if (::lstat(destination.c_str(), &st) == 0) return writeError(destination, EEXIST);
        if (::rename(source.c_str(), destination.c_str()) == 0) return std::nullopt;
        err = errno;
    }
    // EXDEV means the two paths lie on different file systems, where rename cannot work. Other
    // errors end here, with EEXIST blamed on the destination and the rest on the source.
    if (err != EXDEV) return writeError(err == EEXIST ? destination : source, err);
    // The source is removed only after a complete copy. If that removal fails, the copy remains
    // and the error is returned.
    if (auto error = copyItem(source, destination)) return error;
    return removeItem(source);
}

Status FileManager::copyItem(const std::string& source, const std::string& destination) const {
    struct stat st {};
    // lstat, so even a dangling link at the destination counts as occupying it.
    if (::lstat(destination.c_str(), &st) == 0) return writeError(destination, EEXIST);
    std::string failed;
    if (int err = copyTree(source, destination, failed)) {
        // Leave nothing half-copied behind.
        std::error_code ec;
        if (failed != source || ::lstat(destination.c_str(), &st) == 0) std::filesystem::remove_all(destination, ec);
        return failed == source ? readError(source, err) : writeError(failed, err);
    }
    return std::nullopt;
}

Status FileManager::linkItem(const std::string& source, const std::string& destination) const {
    // Both names then refer to the same file and its contents; a hard link cannot cross file
    // systems.
    if (::link(source.c_str(), destination.c_str()) != 0) return writeError(destination);
    return std::nullopt;
}

Status FileManager::createSymbolicLink(const std::string& path, const std::string& destination) const {
    // symlink takes the target text first and the new link's path second. The target is stored as
    // given and need not exist.
    if (::symlink(destination.c_str(), path.c_str()) != 0) return writeError(path);
    return std::nullopt;
}

Result<std::string> FileManager::destinationOfSymbolicLink(const std::string& path) const {
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return readError(path);
    // readlink writes no terminating zero, so the length has to come from its result.
    return std::string(buffer.data(), size_t(n));
}

Result<std::string> FileManager::replaceItemAt(const std::string& original, const std::string& newItem) const {
    struct stat newStat {}, oldStat {};
    if (::lstat(newItem.c_str(), &newStat) != 0) return readError(newItem);
    // When the original is missing or neither item is a folder, a single rename does it: readers
    // see the old item or the new one. A rename cannot put a folder in a file's place, or the
    // reverse, hence the exchange below.
    if (::lstat(original.c_str(), &oldStat) != 0 || (!S_ISDIR(oldStat.st_mode) && !S_ISDIR(newStat.st_mode))) {
        if (::rename(newItem.c_str(), original.c_str()) != 0) return writeError(original);
        return original;
    }
    // A folder is involved: swap both names in one step, then drop the old item.
    if (::renameat2(AT_FDCWD, newItem.c_str(), AT_FDCWD, original.c_str(), RENAME_EXCHANGE) != 0)
        return writeError(original);
    // After the exchange newItem names the old item. If removing it fails, an error is returned
    // although the replacement is already in place.
    if (auto error = removeItem(newItem)) return *error;
    return original;
}

std::optional<Data> FileManager::contents(const std::string& path) const {
    auto data = readFile(path);
    // The reason for a failure is lost here; readFile keeps it.
    if (!data) return std::nullopt;
    return std::move(*data);
}

Result<Data> FileManager::readFile(const std::string& path) const {
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return readError(path);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return readError(path);
    // A folder can be opened for reading, so it has to be refused by its type.
    if (S_ISDIR(st.st_mode)) return readError(path, EISDIR);
    std::vector<uint8_t> bytes;
    // The size only saves reallocations. The loop reads until the end, so a file that grows, or
    // one that reports a size of 0, is still read whole.
    bytes.reserve(size_t(st.st_size));
    uint8_t buffer[1 << 16];
    while (true) {
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return readError(path);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return Data(std::move(bytes));
}

Status FileManager::writeAtomically(const std::string& path, const Data& contents,
                                    std::optional<uint32_t> posixPermissions) const {
    std::string folderPath = parentOf(path);
    std::string name = lastComponent(path);
    // These names leave no file to replace: "/" arrives as an empty name, and "." and ".." are
    // folders.
    if (name.empty() || name == "/" || name == "." || name == "..") return writeError(path, EINVAL);
    // The folder as itself: in the app's container a link in its path is not followed.
    auto folder = ContainerFile::openFolder(folderPath, false);
    if (!folder)
        return writeError(path,
                          folder.error().underlyingError ? int(folder.error().underlyingError->code) : EIO);
    // The later steps go through this descriptor, so they act on the same folder even if its path
    // is renamed meanwhile.
    const int dir = folder->get();
    // Given rights win, then those of an existing regular file, then this default: 0666 with a
    // mask of 022 gives 0644.
    mode_t mode = 0666 & ~creationMask();
    struct stat existing {};
    if (posixPermissions) mode = mode_t(*posixPermissions);
    else if (::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;

    // A short name of its own: one made from the target's would pass NAME_MAX for a legal
    // name of 248 bytes or more. New and not a link (O_EXCL, O_NOFOLLOW), in the folder opened.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = ".lumora-write-" + UUID().uuidString().substr(0, 8);
        // The file stays at 0600 until it is filled, so others cannot read the contents before the
        // final rights are set.
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try, up to 16 in all; any other error would come back
        // each time.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return writeError(path);
    FdCloser file{fd};
    // The error number is passed in by the caller, so the unlink cannot overwrite it.
    auto fail = [&](int err) -> Status {
        ::unlinkat(dir, temp.c_str(), 0);
        return writeError(path, err);
    };
    if (int err = writeAll(fd, contents.data(), contents.size())) return fail(err);
    // fchmod does not apply the creation mask, which is why the default mode above has already
    // been through it.
    if (::fchmod(fd, mode) != 0) return fail(errno);
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an empty or partial file.
    if (::fsync(fd) != 0) return fail(errno);
    // Ownership ends before the explicit close. Closing twice could hit a descriptor that another
    // thread has since been given under the same number.
    file.fd = -1;
    // Some file systems report a failed write only at close, so the result counts.
    if (::close(fd) != 0) return fail(errno);
    // A link in the file's place would be replaced silently: it is kept aside and logged.
    ContainerFile::setAsideIfLink(dir, name, path);
    // Both names are in one folder, so the rename is a single step: a reader finds the old
    // contents or the new, not a mixture.
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return fail(errno);
    // The rename itself must reach the disk before we report success.
    ::fsync(dir);
    return std::nullopt;
}

bool FileManager::createFile(const std::string& path, const Data& contents,
                             std::optional<uint32_t> posixPermissions) const {
    // An existing file is replaced, not refused, and the cause of a failure is reduced to false.
    return !writeAtomically(path, contents, posixPermissions).has_value();
}

std::string FileManager::displayName(const std::string& path) const { return lastComponent(path); }
