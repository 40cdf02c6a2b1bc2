/*
 * Serves the items below one root folder under provider paths such as "/a/b" and reports results
 * through completion handlers. absolutePath turns a provider path into a real one, writablePath
 * adds a check of links for changes, and providerPath maps back. Reads run on a concurrent
 * dispatch queue, while changes and copies pass through runOperation onto a serial operation
 * queue, where undo registration and the delegate's notice follow the work. Both kinds of search
 * share walk, which keeps a stack of open folders. Queued work holds a shared pointer to the
 * provider, so the provider must be owned by one.
 */
#include "ArdoFileProvider/Local/LocalFileProvider.h"

#include "ArdoFileProvider/Local/LocalMediaInfo.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

NSError fileError(long code, const std::string& path, const std::string& message) {
    return NSError(NSCocoaErrorDomain, code,
                   {{NSLocalizedDescriptionKey, message}, {NSFilePathErrorKey, path}});
}

NSError cancelled() {
    return NSError(NSCocoaErrorDomain, NSUserCancelledError,
                   {{NSLocalizedDescriptionKey, "The search was stopped."}});
}

// Videos, NFO files and artwork: what a video search reports.
bool isLibraryFile(const FileObject& file) {
    return file.isVideo() || file.isNFO() || file.isVideoInfoImage();
}

bool isHiddenName(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// Gives the text after the last slash: "/srv/media" yields "media", and "/" yields an empty
// string, which callers have to expect.
std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder "/" adds nothing of its own, so "/" and "x" give "/x" and "/a" and "x" give "/a/x".
// Works for real and provider paths alike.
std::string joined(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    if (folder != "/") path += folder;
    path += '/';
    path += name;
    return path;
}

// A fresh name beside `destination` for a copy that replaces it only once complete.
std::string stagingPath(const std::string& destination) {
    // The name stays in the target's folder, and the UUID keeps two copies to the same target from
    // sharing a staging item.
    return destination + ".lumora-copy-" + UUID().uuidString();
}

// Closes its descriptor on every way out of the function that holds it. A negative value from a
// failed open is left alone, so callers can build it first and test fd afterwards.
struct FDCloser {
    int fd;
    ~FDCloser() {
        if (fd >= 0) close(fd);
    }
};

} // namespace

// Checks only the scheme. Whether the folder exists is not looked at here; isReachable answers
// that. Only the URL's path is carried over, marked as a folder.
Result<std::shared_ptr<LocalFileProvider>> LocalFileProvider::make(const URL& baseURL) {
    if (!baseURL.isFileURL())
        return NSError(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError,
                       {{NSLocalizedDescriptionKey, "Cannot initialize a Local provider from remote URL."},
                        {NSURLErrorKey, baseURL.redactedString()}});
    auto provider =
        std::make_shared<LocalFileProvider>(PrivateKey(), URL::fileURLWithPath(baseURL.path(), true));
    return provider;
}

std::shared_ptr<LocalFileProvider> LocalFileProvider::makeForDocuments() {
    // The result is used without a test because make refuses nothing but URLs that are not file
    // URLs, and this one is built from a path.
    return *make(URL::fileURLWithPath(FileManager::defaultManager().documentsDirectory(), true));
}

// rootPath_ is computed from rootURL_, so rootURL_ has to be declared before it in the class:
// members are initialized in the order of declaration, not in the order written here.
LocalFileProvider::LocalFileProvider(PrivateKey, URL rootURL)
    : rootURL_(std::move(rootURL)), rootPath_(rootURL_.path()) {
    setDispatch_queue(
        DispatchQueue::make("FileProvider.LocalFileProvider", DispatchQueue::Attributes::concurrent));
    auto queue = OperationQueue::make();
    queue->setName("FileProvider.LocalFileProvider.Operation");
    // One at a time, so that later operations see the results of earlier ones.
    queue->setMaxConcurrentOperationCount(1);
    setOperation_queue(queue);
}

// Clearing the map destroys the monitors, and each of them joins its reader thread, so no reader
// outlives the provider.
LocalFileProvider::~LocalFileProvider() {
    std::lock_guard lock(monitorsMutex_);
    monitors_.clear();
}

// Queued blocks capture this pointer, which keeps the provider alive until they have run. It needs
// a shared_ptr that already owns the object, so it cannot be used in the constructor.
std::shared_ptr<LocalFileProvider> LocalFileProvider::sharedLocal() {
    return std::dynamic_pointer_cast<LocalFileProvider>(shared_from_this());
}

// Adds only the leading slash; "." and ".." are left for absolutePath. Subclasses may clean paths
// further, and as the results also serve as monitor keys and operation paths, one item should
// always give one spelling.
std::string LocalFileProvider::normalizedPath(const std::string& path) const {
    if (path.empty()) return "/";
    return path[0] == '/' ? path : "/" + path;
}

// Works on the text alone, without asking the file system, so the item need not exist. With the
// root "/srv/m", the path "/a/../b//c/." leaves the parts b and c and gives "/srv/m/b/c".
Result<std::string> LocalFileProvider::absolutePath(const std::string& path) const {
    std::vector<std::string> parts;
    std::string normalized = normalizedPath(path);
    size_t start = 0;
    // The comparison includes the end of the string. For the last part, end equals the size and
    // start moves one past it, which ends the loop.
    while (start <= normalized.size()) {
        size_t end = normalized.find('/', start);
        if (end == std::string::npos) end = normalized.size();
        std::string part = normalized.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A provider path never leaves its root.
            if (parts.empty())
                return fileError(NSFileReadInvalidFileNameError, path, "The path leads outside the folder.");
            // A ".." may undo only a part of this same path: "/a/../b" is accepted, while "/../b"
            // fails before any folder is touched.
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // A root of "/" starts out empty, since each part brings its own slash. With no parts at all
    // the result would stay empty, hence the "/" on return.
    std::string absolute = rootPath_ == "/" ? "" : rootPath_;
    for (const auto& part : parts)
        absolute += "/" + part;
    return absolute.empty() ? std::string("/") : absolute;
}

namespace {
// Follows all links and needs the item to exist. On failure errno is left for the caller to
// report.
std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

// The slash after the root matters: "/srv/media" is not within "/srv/m", although the text begins
// the same. Both paths must already be resolved for the answer to mean anything.
bool isWithin(const std::string& path, const std::string& root) {
    return path == root || root == "/" || path.compare(0, root.size() + 1, root + "/") == 0;
}

NSError outsideRoot(const std::string& path) {
    return fileError(NSFileWriteNoPermissionError, path, "A link leads this change outside the folder.");
}
} // namespace

// absolutePath keeps ".." inside the root, but a folder on the way may be a link to somewhere
// else. This resolves the containing folder and compares it with the resolved root, so a root that
// is itself reached through a link still matches. The path returned is the unresolved one.
Result<std::string> LocalFileProvider::writablePath(const std::string& path) const {
    auto absolute = absolutePath(path);
    // The root itself passes here, so operations that must not touch it test for it themselves.
    if (!absolute || *absolute == rootPath_) return absolute;
    // The item itself may be a link: a change acts on the link. The folders on the way are
    // followed, so their nearest existing one must lie inside the root.
    std::string folder = absolute->substr(0, absolute->find_last_of('/'));
    struct stat st {};
    // Climbs over folders that do not exist yet. For "/r/new/x" with the root "/r", "/r/new" is
    // missing and the climb stops at "/r". lstat is used so that a link whose target is missing
    // still counts as existing.
    while (folder.size() > rootPath_.size() && ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT)
        folder = folder.substr(0, folder.find_last_of('/'));
    // Directly under "/" the text before the last slash is empty.
    if (folder.empty()) folder = "/";
    auto root = realPath(rootPath_);
    auto resolved = realPath(folder);
    if (!root) return cocoaFileError(errno, FileOperation::write, rootPath_);
    if (resolved && !isWithin(*resolved, *root)) return outsideRoot(path);
    return absolute;
}

// The inverse of absolutePath. With the root "/data", "/data/a/b" becomes "/a/b". A path outside
// the root, such as "/database/x", comes back unchanged, so the result is not always a path this
// provider would map back to the same item.
std::string LocalFileProvider::providerPath(const std::string& absolute) const {
    if (absolute == rootPath_) return "/";
    if (rootPath_ == "/") return absolute;
    if (absolute.compare(0, rootPath_.size() + 1, rootPath_ + "/") == 0)
        return absolute.substr(rootPath_.size());
    return absolute;
}

std::string LocalFileProvider::relativePathOf(const URL& url) const {
    return providerPath(url.path());
}

// Lists one level. Failures of the folder end the listing with an error, while a single entry that
// cannot be read is merely missing from it.
void LocalFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    auto self = sharedLocal();
    dispatch_queue()->async([self, path, completionHandler] {
        auto absolute = self->absolutePath(path);
        if (!absolute) return completionHandler({}, absolute.error());
        // Names are read first and the folder is then opened on its own, so that each entry's
        // attributes can be read relative to the descriptor.
        auto names = FileManager::defaultManager().contentsOfDirectory(*absolute);
        if (!names) return completionHandler({}, names.error());
        bool showHidden = self->showHiddenFiles().value_or(false);
        // Built from the absolute path, so that the entries' paths come out tidy: a request for
        // "/a/./b/" reports its entries under "/a/b".
        std::string folder = self->providerPath(*absolute);
        int descriptor = ::open(absolute->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return completionHandler({}, cocoaFileError(errno, FileOperation::read, *absolute));
        std::vector<std::shared_ptr<FileObject>> contents;
        contents.reserve(names->size());
        for (const auto& name : *names) {
            if (!showHidden && isHiddenName(name)) continue;
            // An item removed while the folder is read is left out.
            if (auto file = LocalFileObject::makeEntry(descriptor, *absolute, name, joined(folder, name)))
                contents.push_back(std::move(file));
        }
        ::close(descriptor);
        completionHandler(std::move(contents), std::nullopt);
    });
}

void LocalFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    auto self = sharedLocal();
    dispatch_queue()->async([self, path, completionHandler] {
        auto absolute = self->absolutePath(path);
        if (!absolute) return completionHandler(nullptr, absolute.error());
        // make answers only with a null pointer on failure, so the attributes are read here first
        // to have a proper error to pass on. An item that disappears between the two reads gets
        // the message below.
        auto attributes = FileManager::defaultManager().attributesOfItem(*absolute);
        if (!attributes) return completionHandler(nullptr, attributes.error());
        auto file = LocalFileObject::make(URL::fileURLWithPath(*absolute), self->providerPath(*absolute));
        if (!file)
            return completionHandler(nullptr, fileError(NSFileNoSuchFileError, path, "The item is gone."));
        completionHandler(file, std::nullopt);
    });
}

void LocalFileProvider::storageProperties(StorageCompletion completionHandler) {
    auto self = sharedLocal();
    dispatch_queue()->async([self, completionHandler] {
        struct statvfs st {};
        // A failure is reported as no volume at all, as this completion carries no error.
        if (statvfs(self->rootPath_.c_str(), &st) != 0) return completionHandler(nullptr);
        auto volume = std::make_shared<VolumeObject>(ResourceValues{});
        volume->setUrl(self->rootURL_);
        // For the root "/" the last component is empty, so the slash itself serves as the name.
        volume->setName(lastComponent(self->rootPath_).empty() ? "/" : lastComponent(self->rootPath_));
        // Block counts are in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes. The
        // factors are widened to 64 bits before the product is taken.
        volume->setTotalCapacity(int64_t(st.f_blocks) * int64_t(st.f_frsize));
        // f_bavail counts the blocks open to ordinary users, which can be fewer than all the free
        // ones.
        volume->setAvailableCapacity(int64_t(st.f_bavail) * int64_t(st.f_frsize));
        volume->setIsReadOnly((st.f_flag & ST_RDONLY) != 0);
        completionHandler(volume);
    });
}

namespace {

// One folder of a walk: open while its entries are visited, so that each entry is read relative
// to it rather than by a full path looked up again from the root.
struct WalkFolder {
    int descriptor = -1;
    bool readOnlyMount = false;
    std::string absolute, provider;
    std::vector<std::pair<std::string, unsigned char>> entries; // name and d_type, sorted by name
    // Index of the next entry to visit. It lets the walk go down into a subfolder and later resume
    // this folder where it left off.
    size_t next = 0;

    WalkFolder() = default;
    // The stack moves its folders when it grows. The source must be left with -1, or its
    // destructor would close the descriptor the new object now uses.
    WalkFolder(WalkFolder&& other) noexcept
        : descriptor(std::exchange(other.descriptor, -1)), readOnlyMount(other.readOnlyMount),
          absolute(std::move(other.absolute)), provider(std::move(other.provider)),
          entries(std::move(other.entries)), next(other.next) {}
    ~WalkFolder() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

// Opens `name` in `parent` (AT_FDCWD and a full path for the start folder) and reads its
// entries; errno on failure. A folder entry is opened without following a final link, so that
// one swapped in for it after its attributes were read is not walked into.
int openFolder(int parent, const char* name, bool isStart, WalkFolder& folder, std::vector<char>& buffer) {
    // The start folder may be a link, as the provider's root can be one; entries below it may not.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isStart ? 0 : O_NOFOLLOW);
    folder.descriptor = ::openat(parent, name, flags);
    if (folder.descriptor < 0) return errno;
    struct statvfs volume {};
    // Asked once per folder and used for the access of all its entries. If the volume cannot be
    // queried, the mount counts as writable and the entries' own checks decide.
    folder.readOnlyMount = ::fstatvfs(folder.descriptor, &volume) == 0 && (volume.f_flag & ST_RDONLY);
    while (true) {
        // Each call fills the buffer with as many whole records as fit, and zero marks the end. On
        // an error the open descriptor stays in folder, whose destructor closes it.
        ssize_t n = ::getdents64(folder.descriptor, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
            // Records differ in length, so the step is the length each one states. Advancing here,
            // before the skip below, keeps "." and ".." from being met again.
            at += entry->d_reclen;
            std::string_view entryName(entry->d_name);
            if (entryName == "." || entryName == "..") continue;
            folder.entries.emplace_back(std::string(entryName), entry->d_type);
        }
    }
    // The kernel returns entries in no useful order; sorting by name makes a walk repeatable.
    std::sort(folder.entries.begin(), folder.entries.end());
    return 0;
}

} // namespace

// Visits a tree depth first without recursion: the top of the stack is the current folder, and a
// subfolder is pushed as soon as its own record has been visited. It runs on the caller's thread
// and returns nothing. A cancelled progress or a visit that returns false just ends it, so callers
// must check for that themselves.
void LocalFileProvider::walk(const std::string& path, bool recursive,
                             const std::shared_ptr<Progress>& progress,
                             const std::function<bool(const std::shared_ptr<LocalFileObject>&)>& visit,
                             bool skipHidden,
                             const std::function<void(const std::string&, const NSError&)>& failed,
                             const std::function<bool(const LocalFileObject&)>& wanted) {
    auto absolute = absolutePath(path);
    // Returns without calling failed, so callers resolve the path themselves first and report its
    // error.
    if (!absolute) return;
    auto fail = [&failed](const std::string& at, int error) {
        if (failed) failed(at, cocoaFileError(error, FileOperation::read, at));
    };
    // One buffer of 32768 bytes serves all folders, since openFolder copies the names out before
    // it returns.
    std::vector<char> buffer(1 << 15);
    std::vector<WalkFolder> stack(1);
    if (int error = openFolder(AT_FDCWD, absolute->c_str(), true, stack.back(), buffer)) {
        // Gone, or no longer a folder, since the caller looked.
        fail(*absolute, error == ENOTDIR ? ENOENT : error);
        return;
    }
    stack.back().absolute = *absolute;
    stack.back().provider = providerPath(*absolute);
    // The user and groups are read once here and used for each entry of the walk.
    const LocalAccess access;
    auto& fm = FileManager::defaultManager();
    while (!stack.empty()) {
        WalkFolder& top = stack.back();
        // A finished folder is popped, which closes its descriptor. At any moment only the folders
        // from the start down to the current one are open.
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        if (progress->isCancelled()) return;
        // The index moves on before the entry is handled, so each continue below goes to the next
        // entry and none is visited twice.
        const auto& [name, listedType] = top.entries[top.next++];
        // Hidden entries are passed over before any read of them.
        if (skipHidden && isHiddenName(name)) continue;
        std::string full = joined(top.absolute, name);
        // Past the path limit the item could not be opened by its path later.
        if (full.size() >= PATH_MAX) {
            fail(full, ENAMETOOLONG);
            continue;
        }
        std::string provided = joined(top.provider, name);
        bool isFolder = listedType == DT_DIR;
        bool read = true;
        // wanted decides from the name and the listed type alone, which saves reading the
        // attributes of entries nobody asked for. Some file systems list no type; those entries
        // are read in full, so visit has to apply its own test again.
        if (wanted && listedType != DT_UNKNOWN) {
            LocalFileObject::Facts named{name, provided, full, {}, false, false};
            named.attributes.type = isFolder               ? FileType::directory
                                    : listedType == DT_REG ? FileType::regular
                                    : listedType == DT_LNK ? FileType::symbolicLink
                                                           : FileType::unknown;
            // The record handed over holds no size, dates or access, only names, paths and type. A
            // refusal skips the reading and the visit, but a listed folder is still entered below.
            read = wanted(LocalFileObject(std::move(named)));
        }
        if (read) {
            auto attributes = fm.attributesOfItem(top.descriptor, name, full);
            if (!attributes) {
                // An entry removed since its folder was read is simply gone.
                if (attributes.error().code != NSFileReadNoSuchFileError && failed)
                    failed(full, attributes.error());
                continue;
            }
            // The attributes are newer than the listing and also settle entries whose type was not
            // listed.
            isFolder = attributes->type == FileType::directory;
            auto file = LocalFileObject::makeWalked(top.descriptor, top.readOnlyMount, access, name, full,
                                                    provided, *attributes);
            if (file) {
                // Counts the records visited. The callers here create the progress with a total of
                // -1, so this is a running number and not a share.
                progress->setCompletedUnitCount(progress->completedUnitCount() + 1);
                if (!visit(file)) return;
            }
        }
        // A symbolic link has a type of its own and is not a folder here, so links to folders are
        // reported but not entered, which also keeps the walk out of loops.
        if (!isFolder || !recursive) continue;
        WalkFolder child;
        // Opened by name relative to the parent's descriptor, so a parent renamed during the walk
        // does not lead it astray.
        if (int error = openFolder(top.descriptor, name.c_str(), false, child, buffer)) {
            // Even one gone since its entry was read: a walk that missed it has not seen the tree.
            fail(full, error);
            continue;
        }
        // Moved only now, because the failure report above still needs the full path.
        child.absolute = std::move(full);
        child.provider = std::move(provided);
        stack.push_back(std::move(child)); // `top` is not used past here
    }
}

std::shared_ptr<Progress> LocalFileProvider::searchFiles(const std::string& path, bool recursive,
                                                         const FilePredicate& query,
                                                         FoundItemHandler foundItemHandler,
                                                         ListingCompletion completionHandler) {
    auto progress = Progress::make(-1);
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    auto self = sharedLocal();
    dispatch_queue()->async([self, path, recursive, query, foundItemHandler, completionHandler, progress] {
        // Checked before the walk, which would give up on a bad path without a word.
        auto absolute = self->absolutePath(path);
        if (!absolute) return completionHandler({}, absolute.error());
        bool isDirectory = false;
        if (!FileManager::defaultManager().fileExists(*absolute, &isDirectory) || !isDirectory)
            return completionHandler({},
                                     fileError(NSFileReadNoSuchFileError, path, "There is no such folder."));
        std::vector<std::shared_ptr<FileObject>> found;
        // Follows the provider's setting, with hidden entries left out when none is set. A hidden
        // folder is then skipped with everything in it.
        bool skipHidden = !self->showHiddenFiles().value_or(false);
        self->walk(
            path, recursive, progress,
            [&](const auto& file) {
                // The handler hears of each match at once, while the list is kept for the
                // completion.
                if (query.evaluate(file->predicateAttributes())) {
                    if (foundItemHandler) foundItemHandler(file);
                    found.push_back(file);
                }
                return true;
            },
            skipHidden);
        // A cancelled search drops its list and ends with an error, though the handler may already
        // have been given some of the items.
        if (progress->isCancelled()) return completionHandler({}, cancelled());
        completionHandler(std::move(found), std::nullopt);
    });
    return progress;
}

// The unnamed argument is not used. Without a folder failure handler, subfolders that cannot be
// read are passed over and the search goes on.
std::shared_ptr<Progress> LocalFileProvider::searchVideos(const std::string& path, std::optional<std::string>,
                                                          FoundItemHandler foundItemsHandler,
                                                          OperationCompletion completionHandler) {
    return searchVideos(path, std::move(foundItemsHandler), nullptr, std::move(completionHandler));
}

std::shared_ptr<Progress> LocalFileProvider::searchVideos(const std::string& path, FoundItemHandler foundItemsHandler,
                                                          FolderFailureHandler folderFailureHandler,
                                                          OperationCompletion completionHandler) {
    // Taken before the block is queued, so that a stop arriving while the search still waits for
    // its turn can already reach it.
    auto token = beginVideoSearch();
    auto progress = Progress::make(-1);
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    auto self = sharedLocal();
    dispatch_queue()->async([self, token, path, foundItemsHandler, folderFailureHandler, completionHandler,
                             progress] {
        // The lambdas below capture locals such as this one by reference. That holds because walk
        // runs to its end before the block returns.
        std::optional<NSError> error;
        auto absolute = self->absolutePath(path);
        bool isDirectory = false;
        if (!absolute)
            error = absolute.error();
        else if (!FileManager::defaultManager().fileExists(*absolute, &isDirectory) || !isDirectory)
            error = fileError(NSFileReadNoSuchFileError, path, "There is no such folder.");
        else
            self->walk(
                path, true, progress,
                [&](const auto& file) {
                    // A stop takes effect at the next item that is visited. Files the name filter
                    // refused are not visited, so they do not lead here.
                    if (token->isStopped()) return false;
                    // Tested again although the filter below has looked at the name: entries
                    // listed without a type reach this point unfiltered.
                    if (isLibraryFile(*file))
                        if (foundItemsHandler) foundItemsHandler(file);
                    return true;
                },
                true,
                [&](const std::string& at, const NSError& failure) {
                    // The start folder itself is the walk's own failure, as on the other shares.
                    if (at == *absolute) {
                        // The first failure of the start folder is the one that is reported.
                        if (!error) error = failure;
                    } else if (folderFailureHandler) {
                        folderFailureHandler(self->providerPath(at), failure.localizedDescription());
                    }
                },
                // Only what it would report is read: the kind and name decide.
                [](const LocalFileObject& named) { return isLibraryFile(named); });
        // Read before the token is handed back. There are two ways to stop: the provider's own
        // stop, seen in the token, and the cancelling of the returned progress.
        bool stopped = token->isStopped() || progress->isCancelled();
        self->endVideoSearch(token);
        // A real failure is kept even if the search was stopped as well.
        if (!error && stopped) error = cancelled();
        if (completionHandler) completionHandler(error);
    });
    return progress;
}

void LocalFileProvider::stopSearchingVideos() {
    stopAllVideoSearches();
}

void LocalFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    auto self = sharedLocal();
    dispatch_queue()->async([self, completionHandler] {
        bool isDirectory = false;
        // Reachable means that the root exists and is a folder; whether it can be read is not
        // tested.
        if (FileManager::defaultManager().fileExists(self->rootPath_, &isDirectory) && isDirectory)
            return completionHandler(true, std::nullopt);
        completionHandler(false, fileError(NSFileReadNoSuchFileError, "/", "The folder is not there."));
    });
}

// ---- file operations ----

bool LocalFileProvider::shouldDo(const FileOperationType& operation) {
    auto delegate = fileOperationDelegate();
    // Without a delegate every operation goes ahead.
    if (!delegate) return true;
    return delegate->fileProviderShouldDo(sharedOperations(), operation);
}

// Asked after a failure: true means the error is passed over and the work goes on as if the step
// had succeeded. Without a delegate the answer is no, so errors are reported.
bool LocalFileProvider::shouldProceed(const NSError& error, const FileOperationType& operation) {
    auto delegate = fileOperationDelegate();
    if (!delegate) return false;
    return delegate->fileProviderShouldProceed(sharedOperations(), error, operation);
}

// The common frame of the changing operations. work runs later on the serial operation queue and
// returns an Outcome: an error, a success, or a skip when the delegate refused. The progress is
// returned at once, and the result reaches the delegate first and the completion handler second.
std::shared_ptr<Progress> LocalFileProvider::runOperation(const FileOperationType& operation, bool undoable,
                                                          OperationCompletion completionHandler,
                                                          std::function<Outcome(LocalFileProvider&)> work) {
    // A cancelled progress is seen by the block, which still runs so that the
    // completion is always called.
    auto progress = makeOperationProgress(operation);
    if (operation.kind == FileOperationType::Kind::copy)
        progress->setUserInfoObject(std::string(NSProgressFileOperationKindCopying),
                                    NSProgressFileOperationKindKey);
    // An operation that copies a file in names its source by URL, while the others use a provider
    // path. Text that does not parse as a URL, or a path that leads outside the root, leaves the
    // key unset, and the operation itself then reports the fault.
    if (operation.first.rfind("file://", 0) == 0) {
        if (auto source = URL::string(operation.first))
            progress->setUserInfoObject(*source, NSProgressFileURLKey);
    } else if (auto source = absolutePath(operation.first)) {
        progress->setUserInfoObject(URL::fileURLWithPath(*source), NSProgressFileURLKey);
    }
    auto self = sharedLocal();
    // The inverse an undo starts finishes later, on the operation queue; were
    // it registered then, it would land as a fresh undo step instead of a redo.
    if (auto manager = undoManager(); manager && (manager->isUndoing() || manager->isRedoing()))
        undoable = false;
    auto block = BlockOperation::make([self, operation, undoable, completionHandler, work, progress] {
        Outcome outcome(std::nullopt);
        // Looked at once, just before the work starts; this frame does not interrupt work that is
        // already running.
        if (progress->isCancelled())
            outcome = NSError(NSCocoaErrorDomain, NSUserCancelledError,
                              {{NSLocalizedDescriptionKey, "Cancelled."}});
        else
            outcome = work(*self);
        const std::optional<NSError>& error = outcome.error;
        if (!error) {
            // On failure the count is left where it was, so an unfinished progress goes with an
            // error.
            progress->setCompletedUnitCount(progress->totalUnitCount());
            // A skipped operation changed nothing, so an undo step for it would reverse something
            // that did not happen.
            if (undoable && !outcome.skipped) self->registerUndo(operation);
        }
        self->notifyDelegate(operation, error);
        if (completionHandler) completionHandler(error);
    });
    operation_queue()->addOperation(block);
    return progress;
}

// Copies one item and, for a folder, its contents by calling itself. The delegate is asked about
// each item on its own, so it can leave out single files or whole branches. The delegate may also
// wave an error through, in which case the rest of the tree is still copied.
LocalFileProvider::Outcome LocalFileProvider::copyTree(const std::string& source,
                                                       const std::string& destination) {
    auto& fm = FileManager::defaultManager();
    auto attributes = fm.attributesOfItem(source);
    // The type is that of the item itself, so a link is handed to copyItem and not entered as a
    // folder.
    if (!attributes) return attributes.error();
    auto operation = FileOperationType::copy(providerPath(source), providerPath(destination));
    if (!shouldDo(operation)) return Outcome::skip();
    if (attributes->type != FileType::directory) {
        auto status = fm.copyItem(source, destination);
        if (status && !shouldProceed(*status, operation)) return status;
        return std::nullopt;
    }
    // The folder has to exist before its contents can go in. If this fails and the delegate lets
    // it pass, the contents are left out as well, since there is nowhere to put them.
    if (auto status = fm.createDirectory(destination, false)) {
        if (!shouldProceed(*status, operation)) return status;
        return std::nullopt;
    }
    auto names = fm.contentsOfDirectory(source);
    if (!names) return names.error();
    // Only an error stops the loop. A child that was skipped does not mark its parent as skipped,
    // so the skip flag tells of the top item alone.
    for (const auto& name : *names)
        if (auto outcome = copyTree(source + "/" + name, destination + "/" + name); outcome.error)
            return outcome;
    return std::nullopt;
}

// Removes the contents before the folder, asking the delegate about each item from the top down. A
// refused folder is therefore kept whole, and its contents are not asked about. asDelete changes
// only the kind of operation the delegate sees.
LocalFileProvider::Outcome LocalFileProvider::removeTree(const std::string& path, bool asDelete) {
    auto& fm = FileManager::defaultManager();
    auto attributes = fm.attributesOfItem(path);
    if (!attributes) return attributes.error();
    auto operation = asDelete ? FileOperationType::delete_(providerPath(path))
                              : FileOperationType::remove(providerPath(path));
    if (!shouldDo(operation)) return Outcome::skip();
    // A link to a folder has the type of a link, so the link goes and the folder it points to
    // keeps its contents.
    if (attributes->type == FileType::directory) {
        auto names = fm.contentsOfDirectory(path);
        if (!names) return names.error();
        for (const auto& name : *names)
            if (auto outcome = removeTree(path + "/" + name, asDelete); outcome.error) return outcome;
        // A folder whose items the delegate kept stays too.
        auto left = fm.contentsOfDirectory(path);
        // Ends as a success, because keeping those items was the delegate's wish and not a
        // failure.
        if (left && !left->empty()) return std::nullopt;
    }
    // An error the delegate lets pass leaves the item in place, and its parent then finds itself
    // not empty and stays too.
    if (auto status = fm.removeItem(path); status && !shouldProceed(*status, operation)) return status;
    return std::nullopt;
}

std::shared_ptr<Progress> LocalFileProvider::create(const std::string& folder, const std::string& at,
                                                    OperationCompletion completionHandler) {
    // Goes through the virtual normalizedPath, so a subclass's cleaning applies to the parent but
    // not to the new folder's name.
    std::string parent = normalizedPath(at);
    std::string path = joined(parent == "/" ? "/" : parent, folder);
    // The trailing slash marks the created item as a folder in the operation; the path used for
    // the work is without it.
    auto operation = FileOperationType::create(path + "/");
    return runOperation(
        operation, true, completionHandler, [path, folder](LocalFileProvider& self) -> Outcome {
            // Tested inside the work, so that a bad name is reported through the completion
            // handler like any other failure. A name such as "a/b" would otherwise name an item in
            // another folder.
            if (folder.empty() || folder.find('/') != std::string::npos || folder == "." || folder == "..")
                return fileError(NSFileWriteInvalidFileNameError, path, "The folder name is not valid.");
            auto absolute = self.writablePath(path);
            if (!absolute) return absolute.error();
            if (FileManager::defaultManager().fileExists(*absolute))
                return fileError(NSFileWriteFileExistsError, path, "An item with this name exists already.");
            return FileManager::defaultManager().createDirectory(*absolute, false);
        });
}

std::shared_ptr<Progress> LocalFileProvider::moveItem(const std::string& path, const std::string& to,
                                                      bool overwrite, OperationCompletion completionHandler) {
    auto operation = FileOperationType::move(normalizedPath(path), normalizedPath(to));
    return runOperation(
        operation, true, completionHandler, [operation, overwrite](LocalFileProvider& self) -> Outcome {
            // Both ends of a move are changes, as the source disappears from its folder, so both
            // need the check for links.
            auto source = self.writablePath(operation.first);
            if (!source) return source.error();
            auto destination = self.writablePath(*operation.second);
            if (!destination) return destination.error();
            // Compared as absolute paths, so "/", "/." and "/a/.." are all recognized as the root.
            if (*source == self.rootPath_)
                return fileError(NSFileWriteNoPermissionError, operation.first,
                                 "The root folder cannot be moved.");
            // Asked once for the whole item, since a move does not go through its contents.
            if (!self.shouldDo(operation)) return Outcome::skip();
            auto& fm = FileManager::defaultManager();
            if (!fm.fileExists(*source))
                return fileError(NSFileNoSuchFileError, operation.first, "There is no such item.");
            if (fm.fileExists(*destination)) {
                if (!overwrite)
                    return fileError(NSFileWriteFileExistsError, *operation.second,
                                     "An item with this name exists already.");
                // Replace in one step, so that the old item is kept if the move fails.
                auto replaced = fm.replaceItemAt(*destination, *source);
                if (!replaced)
                    return self.shouldProceed(replaced.error(), operation) ? std::nullopt
                                                                           : std::optional(replaced.error());
                return std::nullopt;
            }
            // The status is empty on success, so the delegate is asked only after a failure.
            auto status = fm.moveItem(*source, *destination);
            if (status && self.shouldProceed(*status, operation)) return std::nullopt;
            return status;
        });
}

std::shared_ptr<Progress> LocalFileProvider::copyItem(const std::string& path, const std::string& to,
                                                      bool overwrite, OperationCompletion completionHandler) {
    auto operation = FileOperationType::copy(normalizedPath(path), normalizedPath(to));
    return runOperation(
        operation, true, completionHandler, [operation, overwrite](LocalFileProvider& self) -> Outcome {
            // The source is only read, so it may lie behind a link that leads out of the root; the
            // destination may not.
            auto source = self.absolutePath(operation.first);
            if (!source) return source.error();
            auto destination = self.writablePath(*operation.second);
            if (!destination) return destination.error();
            auto& fm = FileManager::defaultManager();
            if (!fm.fileExists(*source))
                return fileError(NSFileNoSuchFileError, operation.first, "There is no such item.");
            // Copying "/a" to "/a/b" would list its own growing copy. The added slash keeps "/ab"
            // allowed as a target for "/a".
            if (*destination == *source || destination->rfind(*source + "/", 0) == 0)
                return fileError(NSFileWriteInvalidFileNameError, *operation.second,
                                 "An item cannot be copied into itself.");
            if (fm.fileExists(*destination)) {
                if (!overwrite)
                    return fileError(NSFileWriteFileExistsError, *operation.second,
                                     "An item with this name exists already.");
                // Copy beside the target first, so that a failed copy leaves the old item.
                std::string staging = stagingPath(*destination);
                // An outcome with an error or a skip must not replace the old item. The staging
                // item is removed, and the skip is passed on so that no undo step is registered.
                if (auto outcome = self.copyTree(*source, staging); outcome.error || outcome.skipped) {
                    fm.removeItem(staging);
                    return outcome;
                }
                auto replaced = fm.replaceItemAt(*destination, staging);
                if (!replaced) {
                    // The staging name appears nowhere else, so a copy left behind here would not
                    // be found and cleaned up later.
                    fm.removeItem(staging);
                    return replaced.error();
                }
                return std::nullopt;
            }
            return self.copyTree(*source, *destination);
        });
}

std::shared_ptr<Progress> LocalFileProvider::removeItem(const std::string& path,
                                                        OperationCompletion completionHandler) {
    auto operation = FileOperationType::remove(normalizedPath(path));
    // Registered without undo: the contents are gone and nothing is kept to bring them back.
    // deleteItem does the same and differs in the kind of operation reported.
    return runOperation(operation, false, completionHandler, [operation](LocalFileProvider& self) -> Outcome {
        auto absolute = self.writablePath(operation.first);
        if (!absolute) return absolute.error();
        if (*absolute == self.rootPath_)
            return fileError(NSFileWriteNoPermissionError, "/", "The root folder cannot be removed.");
        return self.removeTree(*absolute, false);
    });
}

std::shared_ptr<Progress> LocalFileProvider::deleteItem(const std::string& path,
                                                        OperationCompletion completionHandler) {
    auto operation = FileOperationType::delete_(normalizedPath(path));
    return runOperation(operation, false, completionHandler, [operation](LocalFileProvider& self) -> Outcome {
        auto absolute = self.writablePath(operation.first);
        if (!absolute) return absolute.error();
        // removeTree has no such test of its own, so the root must be stopped here.
        if (*absolute == self.rootPath_)
            return fileError(NSFileWriteNoPermissionError, "/", "The root folder cannot be deleted.");
        return self.removeTree(*absolute, true);
    });
}

std::shared_ptr<Progress> LocalFileProvider::copyItem(const URL& localFile, const std::string& to,
                                                      bool overwrite, OperationCompletion completionHandler) {
    auto operation = FileOperationType::copy(localFile.absoluteString(), normalizedPath(to));
    return runOperation(operation, true, completionHandler,
                        [localFile, operation, overwrite](LocalFileProvider& self) -> Outcome {
                            if (!localFile.isFileURL())
                                return fileError(NSFileReadUnsupportedSchemeError, localFile.redactedString(),
                                                 "Only local files can be copied in.");
                            auto destination = self.writablePath(*operation.second);
                            if (!destination) return destination.error();
                            // Asked once for the whole copy, because the copy below is a single
                            // call and does not pass through copyTree.
                            if (!self.shouldDo(operation)) return Outcome::skip();
                            auto& fm = FileManager::defaultManager();
                            if (fm.fileExists(*destination)) {
                                if (!overwrite)
                                    return fileError(NSFileWriteFileExistsError, *operation.second,
                                                     "An item with this name exists already.");
                                // The same order as in the copy between provider paths: the old
                                // item is touched only when the new one is complete, and the
                                // staging item is removed if either step fails.
                                std::string staging = stagingPath(*destination);
                                if (auto status = fm.copyItem(localFile.path(), staging)) {
                                    fm.removeItem(staging);
                                    return status;
                                }
                                auto replaced = fm.replaceItemAt(*destination, staging);
                                if (!replaced) fm.removeItem(staging);
                                return replaced ? std::nullopt : std::optional(replaced.error());
                            }
                            return fm.copyItem(localFile.path(), *destination);
                        });
}

std::shared_ptr<Progress> LocalFileProvider::copyItem(const std::string& path, const URL& toLocalURL,
                                                      OperationCompletion completionHandler) {
    // The destination is outside this provider: no undo (removing it by a
    // provider path would hit the wrong file).
    auto operation = FileOperationType::copy(normalizedPath(path), toLocalURL.absoluteString());
    return runOperation(
        operation, false, completionHandler, [toLocalURL, operation](LocalFileProvider& self) -> Outcome {
            if (!toLocalURL.isFileURL())
                return fileError(518 /* NSFileWriteUnsupportedSchemeError */, toLocalURL.redactedString(),
                                 "Only local files can be written.");
            // Only the source belongs to this provider, so it alone is resolved against the root;
            // the destination is used exactly as the URL gives it.
            auto source = self.absolutePath(operation.first);
            if (!source) return source.error();
            if (!self.shouldDo(operation)) return Outcome::skip();
            return FileManager::defaultManager().copyItem(*source, toLocalURL.path());
        });
}

// Reads a range on the concurrent queue, so it does not wait for pending changes on the operation
// queue. A length of -1 means up to the end of the file. A range reaching past the end is
// shortened rather than refused.
std::shared_ptr<Progress> LocalFileProvider::contents(const std::string& path, int64_t offset, int64_t length,
                                                      DataCompletion completionHandler) {
    auto progress =
        makeOperationProgress(FileOperationType::fetch(normalizedPath(path)), length < 0 ? -1 : length);
    auto self = sharedLocal();
    dispatch_queue()->async([self, path, offset, length, completionHandler, progress] {
        auto absolute = self->absolutePath(path);
        if (!absolute) return completionHandler(absolute.error());
        // Rejected before the file is opened: offset goes to pread as it is, and of the negative
        // lengths only -1 has a meaning.
        if (offset < 0 || length < -1)
            return completionHandler(
                fileError(NSFileReadUnknownError, path, "The range to read is not valid."));
        FDCloser file{open(absolute->c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0) return completionHandler(cocoaFileError(errno, FileOperation::read, *absolute));
        struct stat st {};
        if (fstat(file.fd, &st) != 0)
            return completionHandler(cocoaFileError(errno, FileOperation::read, *absolute));
        // Opening a folder for reading succeeds, so it has to be turned away by its type.
        if (S_ISDIR(st.st_mode))
            return completionHandler(
                fileError(NSFileReadUnknownError, path, "A folder has no contents to read."));
        // For a file of 100 bytes, offset 90 and length 20 give 10 available and 10 wanted. Offset
        // 150 gives 0, so the answer is empty data and not an error.
        int64_t available = std::max<int64_t>(0, int64_t(st.st_size) - offset);
        int64_t wanted = length < 0 ? available : std::min(length, available);
        std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
        int64_t done = 0;
        while (done < wanted) {
            if (progress->isCancelled())
                return completionHandler(NSError(NSCocoaErrorDomain, NSUserCancelledError,
                                                 {{NSLocalizedDescriptionKey, "Cancelled."}}));
            // Reads at most 1048576 bytes at a time, so a cancelled progress is noticed between
            // pieces even in a large read.
            ssize_t n = pread(file.fd, bytes.data() + done, size_t(std::min<int64_t>(wanted - done, 1 << 20)),
                              offset + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return completionHandler(cocoaFileError(errno, FileOperation::read, *absolute));
            // The file became shorter after its size was taken; what was read so far is returned.
            if (n == 0) break;
            done += n;
        }
        // Cuts off the zero bytes left at the end when less was read than planned.
        bytes.resize(size_t(done));
        progress->setCompletedUnitCount(done);
        completionHandler(Data(std::move(bytes)));
    });
    return progress;
}

std::shared_ptr<Progress> LocalFileProvider::writeContents(const std::string& path,
                                                           std::optional<Data> contents, bool atomically,
                                                           bool overwrite,
                                                           OperationCompletion completionHandler) {
    std::string normalized = normalizedPath(path);
    auto absolute = absolutePath(normalized);
    // Looked up when the call is made, because the kind of operation and its undo must be known
    // before queueing. The work looks again when its turn comes, as earlier operations may have
    // created or removed the file by then.
    bool exists = absolute && FileManager::defaultManager().fileExists(*absolute);
    auto operation = exists ? FileOperationType::modify(normalized) : FileOperationType::create(normalized);
    // Held by a shared pointer so that copies of the work do not copy the bytes. Missing contents
    // are written as an empty file.
    auto data = std::make_shared<Data>(contents.value_or(Data()));
    return runOperation(
        operation, !exists, completionHandler,
        [operation, data, atomically, overwrite](LocalFileProvider& self) -> Outcome {
            auto absolute = self.writablePath(operation.first);
            if (!absolute) return absolute.error();
            auto& fm = FileManager::defaultManager();
            bool isDirectory = false;
            if (fm.fileExists(*absolute, &isDirectory)) {
                if (isDirectory)
                    return fileError(NSFileWriteFileExistsError, operation.first, "A folder has this name.");
                if (!overwrite)
                    return fileError(NSFileWriteFileExistsError, operation.first,
                                     "A file with this name exists already.");
            }
            // The check in writablePath and the opening of the file are separate moments, so the
            // writing step makes sure of the folder again by descriptor.
            return self.writeBeneathRoot(operation.first, *absolute, *data, atomically);
        });
}

// Expects an absolute path below the root, as writablePath returns it. Opens the root, then the
// target's folder relative to it, then the file relative to that folder, so each step starts from
// a descriptor and not from a path that may have changed.
Status LocalFileProvider::writeBeneathRoot(const std::string& path, const std::string& absolute,
                                           const Data& data, bool atomically) const {
    // The folder is opened without leaving the root, so that a link swapped in after
    // the check cannot take the write elsewhere.
    FDCloser root{open(rootPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (root.fd < 0) return cocoaFileError(errno, FileOperation::write, rootPath_);
    // Drops the root and its slash: with the root "/r", "/r/a/b.txt" becomes "a/b.txt", which
    // splits into the folder "a" and the name "b.txt". With the root "/" just the first character
    // goes. A file directly in the root gets the folder ".".
    std::string relative = absolute.substr(rootPath_ == "/" ? 1 : rootPath_.size() + 1);
    auto slash = relative.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : relative.substr(0, slash);
    std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH makes the kernel refuse any step that leaves the starting folder, whether by
    // ".." or by a link, and the other flag refuses the special links found under /proc.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    FDCloser pinned{int(syscall(SYS_openat2, root.fd, folder.c_str(), &how, sizeof how))};
    if (pinned.fd < 0) {
        // These are the two answers for a refused link or an escape; other codes, such as a
        // missing folder, are ordinary file errors.
        if (errno == EXDEV || errno == ELOOP) return outsideRoot(path);
        return cocoaFileError(errno, FileOperation::write, absolute);
    }
    // The path through /proc/self/fd leads to the pinned folder itself, so a writer that takes
    // only paths still ends up in the folder that was checked. pinned must stay open until the
    // call returns.
    if (atomically)
        return FileManager::defaultManager().writeAtomically(
            "/proc/self/fd/" + std::to_string(pinned.fd) + "/" + name, data);
    // O_NOFOLLOW covers the last part of the path, which the folder check did not: an existing
    // link under this name fails with ELOOP instead of being written through. An existing file is
    // emptied at this point, so a write that fails later leaves it incomplete.
    FDCloser file{openat(pinned.fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)};
    if (file.fd < 0) {
        if (errno == ELOOP) return outsideRoot(path);
        return cocoaFileError(errno, FileOperation::write, absolute);
    }
    size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        ssize_t n = write(file.fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return cocoaFileError(errno, FileOperation::write, absolute);
        done += size_t(n);
    }
    return std::nullopt;
}

// ---- monitors ----

void LocalFileProvider::registerPath(const std::string& path, std::function<void()> eventHandler) {
    // The normalized path is the key in registerPath, unregister and isRegistered alike, so "a"
    // and "/a" name the same registration.
    std::string key = normalizedPath(path);
    auto absolute = absolutePath(key);
    if (!absolute) return;
    auto monitor = LocalFileMonitor::make(*absolute, std::move(eventHandler));
    std::lock_guard lock(monitorsMutex_);
    // If the new watch cannot be set up, an earlier one for the same path is dropped as well, so
    // isRegistered does not answer for a handler that was meant to be replaced.
    if (!monitor) {
        monitors_.erase(key);
        return;
    }
    // There is one monitor per path: a second registration destroys the first monitor, and with it
    // the first handler.
    monitors_[key] = std::move(*monitor);
}

void LocalFileProvider::unregister(const std::string& path) {
    std::unique_ptr<LocalFileMonitor> stopped;
    {
        std::lock_guard lock(monitorsMutex_);
        auto it = monitors_.find(normalizedPath(path));
        if (it == monitors_.end()) return;
        stopped = std::move(it->second);
        monitors_.erase(it);
    }
    // Stopped outside the lock: the destructor waits for the reader thread.
}

bool LocalFileProvider::isRegistered(const std::string& path) const {
    std::lock_guard lock(monitorsMutex_);
    // Tells that a monitor is held, not that it still reports: after its item is removed or moved
    // the reader ends, but the entry stays until it is unregistered.
    return monitors_.count(normalizedPath(path)) > 0;
}

// ---- symbolic links ----

void LocalFileProvider::createSymbolicLink(const std::string& at, const std::string& withDestinationPath,
                                           OperationCompletion completionHandler) {
    auto operation = FileOperationType::link(normalizedPath(at), normalizedPath(withDestinationPath));
    runOperation(operation, true, completionHandler, [operation](LocalFileProvider& self) -> Outcome {
        auto link = self.writablePath(operation.first);
        if (!link) return link.error();
        // The target is not changed, so it needs no check for links, but as provider path it still
        // cannot climb above the root. The link receives the absolute path.
        auto target = self.absolutePath(*operation.second);
        if (!target) return target.error();
        if (!self.shouldDo(operation)) return Outcome::skip();
        auto status = FileManager::defaultManager().createSymbolicLink(*link, *target);
        if (status && self.shouldProceed(*status, operation)) return std::nullopt;
        return status;
    });
}

void LocalFileProvider::destinationOfSymbolicLink(const std::string& at, ItemCompletion completionHandler) {
    auto self = sharedLocal();
    dispatch_queue()->async([self, at, completionHandler] {
        auto link = self->absolutePath(at);
        if (!link) return completionHandler(nullptr, link.error());
        auto destination = FileManager::defaultManager().destinationOfSymbolicLink(*link);
        if (!destination) return completionHandler(nullptr, destination.error());
        std::string target = *destination;
        // A relative target counts from the folder that holds the link: for "/r/a/l" pointing to
        // "../b" this gives "/r/a/../b", which the file system resolves.
        if (target.empty() || target[0] != '/') {
            auto slash = link->find_last_of('/');
            target = link->substr(0, slash) + "/" + target;
        }
        // A target outside the root keeps its absolute path as the reported one, because
        // providerPath returns such paths unchanged.
        auto file = LocalFileObject::make(URL::fileURLWithPath(target), self->providerPath(target));
        if (!file)
            return completionHandler(nullptr,
                                     fileError(NSFileNoSuchFileError, at, "The link points to nothing."));
        completionHandler(file, std::nullopt);
    });
}

// ---- file information ----

bool LocalFileProvider::propertiesOfFileSupported(const std::string& path) const {
    return LocalMediaInfo::isMediaPath(path);
}

std::shared_ptr<Progress> LocalFileProvider::propertiesOfFile(const std::string& path,
                                                              PropertiesCompletion completionHandler) {
    auto progress = makeOperationProgress(FileOperationType::fetch(normalizedPath(path)));
    auto self = sharedLocal();
    dispatch_queue()->async([self, path, completionHandler, progress] {
        auto absolute = self->absolutePath(path);
        if (!absolute) return completionHandler({}, {}, absolute.error());
        auto info = LocalMediaInfo::properties(*absolute);
        // Set before the result is looked at, so a file whose properties cannot be read also
        // finishes its progress. The thumbnail below does the same.
        progress->setCompletedUnitCount(1);
        if (!info) return completionHandler({}, {}, info.error());
        completionHandler(info->values, info->keys, std::nullopt);
    });
    return progress;
}

bool LocalFileProvider::thumbnailOfFileSupported(const std::string& path) const {
    return LocalMediaInfo::isMediaPath(path);
}

std::shared_ptr<Progress> LocalFileProvider::thumbnailOfFile(const std::string& path,
                                                             std::optional<CGSize> dimension,
                                                             ThumbnailCompletion completionHandler) {
    auto progress = makeOperationProgress(FileOperationType::fetch(normalizedPath(path)));
    auto self = sharedLocal();
    // Without a wish from the caller the thumbnail is asked for at 64 by 64.
    CGSize size = dimension.value_or(CGSize{64, 64});
    dispatch_queue()->async([self, path, size, completionHandler, progress] {
        auto absolute = self->absolutePath(path);
        if (!absolute) return completionHandler(nullptr, absolute.error());
        // The sizes are cut to whole numbers, so 99.9 becomes 99.
        auto png = LocalMediaInfo::thumbnailPNG(*absolute, int(size.width), int(size.height));
        progress->setCompletedUnitCount(1);
        if (!png) return completionHandler(nullptr, png.error());
        // The bytes may have been made and still not decode as an image, which gets an error of
        // its own.
        auto image = UIImage::fromData(*png);
        if (!image)
            return completionHandler(
                nullptr, fileError(NSFileReadCorruptFileError, path, "The thumbnail could not be made."));
        completionHandler(image, std::nullopt);
    });
    return progress;
}

// The new provider has the same root but its own queues, and it starts without monitors. Only the
// setting for hidden files and the credential are carried over here, so a new setting that copies
// should share has to be added.
std::shared_ptr<FileProvider> LocalFileProvider::copy() const {
    auto provider = std::make_shared<LocalFileProvider>(PrivateKey(), rootURL_);
    provider->setShowHiddenFiles(showHiddenFiles());
    provider->setCredential(credential());
    return provider;
}
