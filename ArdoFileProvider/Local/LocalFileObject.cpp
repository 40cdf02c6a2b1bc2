/*
 * Builds records of local items and answers questions about them from the facts read at that time.
 * make, makeEntry and makeWalked differ in how they reach the item and learn its access, and all
 * end in record. The getters answer from those facts until the base class's dictionary is filled
 * by fillValues, and from the dictionary afterwards. LocalAccess spares a walk most access checks
 * by working from the mode bits.
 */
#include "ArdoFileProvider/Local/LocalFileObject.h"

#include "Platform/Foundation/FileManager.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace K = URLResourceKeys;

namespace {

// Whether the process may read and write the item (links followed, as access() does); one
// call in the common case of both.
std::pair<bool, bool> readableWritable(int folder, const char* path) {
    if (faccessat(folder, path, R_OK | W_OK, 0) == 0) return {true, true};
    // Reached when one of the two is refused, or the item cannot be reached, in which case both
    // answers are false.
    return {faccessat(folder, path, R_OK, 0) == 0, faccessat(folder, path, W_OK, 0) == 0};
}

std::shared_ptr<LocalFileObject> record(std::string realPath, std::string name, std::string reported,
                                        const FileAttributes& attributes, std::pair<bool, bool> access) {
    // Reported paths start with a slash: "a/b" becomes "/a/b", and an empty path becomes "/".
    if (reported.empty() || reported[0] != '/') reported.insert(0, 1, '/');
    auto object = std::make_shared<LocalFileObject>(LocalFileObject::Facts{
        std::move(name), std::move(reported), std::move(realPath), attributes, access.first, access.second});
    object->setIsLocalFile(true);
    return object;
}

} // namespace

// Takes the real user and group, the ids access() judges by. The group list is read in two steps,
// first its length and then its entries. The second count is the one kept, and a failure there
// leaves the list empty.
LocalAccess::LocalAccess() : user_(getuid()), group_(getgid()) {
    int count = getgroups(0, nullptr);
    if (count > 0) {
        groups_.resize(size_t(count));
        count = getgroups(count, groups_.data());
        groups_.resize(size_t(std::max(count, 0)));
    }
}

bool LocalAccess::inGroup(gid_t group) const {
    return group == group_ || std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

// Picks one set of three bits, as the kernel does. For mode 0640 and a member of the item's group
// the shift is 3, and 0640 >> 3 is 064: bit 04 is set, so it is readable, and bit 02 is not, so
// faccessat is asked about writing.
std::pair<bool, bool> LocalAccess::of(const FileAttributes& attributes, int folder, const char* name,
                                      bool readOnlyMount) const {
    bool readable, writable;
    if (user_ == 0) {
        readable = writable = true;
    } else {
        uint32_t bits = attributes.posixPermissions;
        int shift = attributes.ownerAccountID == user_ ? 6 : inGroup(attributes.groupOwnerAccountID) ? 3 : 0;
        readable = (bits >> shift) & 04;
        writable = (bits >> shift) & 02;
        if (!readable) readable = faccessat(folder, name, R_OK, 0) == 0;
        // On a read-only mount the answer is false whatever the item says, so the call is spared.
        if (!writable && !readOnlyMount) writable = faccessat(folder, name, W_OK, 0) == 0;
    }
    return {readable, writable && !readOnlyMount};
}

std::shared_ptr<LocalFileObject> LocalFileObject::make(const URL& fileURL, std::optional<std::string> path) {
    if (!fileURL.isFileURL()) return nullptr;
    std::string realPath = fileURL.path();
    auto& fm = FileManager::defaultManager();
    // Read before anything else, because a record without attributes is not made.
    auto attributes = fm.attributesOfItem(realPath);
    if (!attributes) return nullptr;

    std::string name = fileURL.lastPathComponent();
    // The root folder has no last component to show, so the file manager's display name stands in.
    if (name.empty() || name == "/") name = fm.displayName(realPath);
    std::string reported = path.value_or(realPath);
    // Must come before realPath is moved into the record.
    auto access = readableWritable(AT_FDCWD, realPath.c_str());
    return record(std::move(realPath), std::move(name), std::move(reported), *attributes, access);
}

std::shared_ptr<LocalFileObject> LocalFileObject::makeWalked(int folder, bool readOnlyMount,
                                                             const LocalAccess& access, std::string name,
                                                             std::string fullPath, std::string path,
                                                             const FileAttributes& attributes) {
    // A link's access is its target's, which the walk did not read.
    if (attributes.type == FileType::symbolicLink) return make(URL::fileURLWithPath(fullPath), std::move(path));
    auto allowed = access.of(attributes, folder, name.c_str(), readOnlyMount);
    return record(std::move(fullPath), std::move(name), std::move(path), attributes, allowed);
}

std::shared_ptr<LocalFileObject> LocalFileObject::makeEntry(int folder, const std::string& folderPath,
                                                            const std::string& name, std::string path) {
    // Under "/" the entry x is "/x", not "//x".
    std::string realPath = folderPath == "/" ? "/" + name : folderPath + "/" + name;
    auto attributes = FileManager::defaultManager().attributesOfItem(folder, name, realPath);
    if (!attributes) return nullptr;
    auto access = readableWritable(folder, name.c_str());
    return record(std::move(realPath), name, std::move(path), *attributes, access);
}

// These values must agree with the getters below, which give the same answers before the
// dictionary exists. A change to one, such as the rule for hidden names, belongs in both.
void LocalFileObject::fillValues(ResourceValues& values) const {
    const FileAttributes& attributes = facts_.attributes;
    values[K::fileURLKey] = URL::fileURLWithPath(facts_.realPath, isFolder());
    values[K::nameKey] = facts_.name;
    values[K::pathKey] = facts_.path;
    values[K::realPathKey] = facts_.realPath;
    values[K::fileSizeKey] = int64_t(attributes.size);
    values[K::creationDateKey] = attributes.creationDate;
    values[K::contentModificationDateKey] = attributes.modificationDate;
    values[K::fileResourceTypeKey] = resourceType(attributes.type);
    values[K::isHiddenKey] = !facts_.name.empty() && facts_.name[0] == '.';
    values[K::isWritableKey] = facts_.writable;
    values[K::isReadableKey] = facts_.readable;
    values[K::isDirectoryKey] = isFolder();
    values[K::isRegularFileKey] = attributes.type == FileType::regular;
    values[K::isSymbolicLinkKey] = attributes.type == FileType::symbolicLink;
    values[K::totalFileAllocatedSizeKey] = int64_t(attributes.allocatedSize);
    values[K::contentAccessDateKey] = attributes.accessDate;
}

// Until the dictionary is filled, the facts are what it would hold.
std::string LocalFileObject::name() const {
    // Once the dictionary is filled it may have been changed, while facts_ is const and keeps the
    // first reading. The getters that follow choose in the same way.
    return valuesFilled() ? FileObject::name() : facts_.name;
}
std::string LocalFileObject::path() const {
    return valuesFilled() ? FileObject::path() : facts_.path;
}
std::string LocalFileObject::realPath() const {
    return valuesFilled() ? FileObject::realPath() : facts_.realPath;
}
int64_t LocalFileObject::size() const {
    return valuesFilled() ? FileObject::size() : int64_t(facts_.attributes.size);
}
std::optional<Date> LocalFileObject::creationDate() const {
    return valuesFilled() ? FileObject::creationDate() : facts_.attributes.creationDate;
}
std::optional<Date> LocalFileObject::modifiedDate() const {
    return valuesFilled() ? FileObject::modifiedDate() : facts_.attributes.modificationDate;
}
URLFileResourceType LocalFileObject::type() const {
    return valuesFilled() ? FileObject::type() : resourceType(facts_.attributes.type);
}
bool LocalFileObject::isHidden() const {
    return valuesFilled() ? FileObject::isHidden() : !facts_.name.empty() && facts_.name[0] == '.';
}
bool LocalFileObject::isReadOnly() const {
    return valuesFilled() ? FileObject::isReadOnly() : !facts_.writable;
}
bool LocalFileObject::isVideo() const {
    // The URL's path is the real path it was made from.
    if (valuesFilled()) return FileObject::isVideo();
    // The type is that of the item itself, so a symbolic link with a video's name does not count
    // here.
    return facts_.attributes.type == FileType::regular && FileObjectVocabulary::isVideoPath(facts_.realPath);
}

std::optional<int> LocalFileObject::childrenCount() const {
    // A count set earlier wins over the folder's present contents.
    if (auto count = stored<int>(K::childrensCountKey)) return count;
    if (!isDirectory()) return std::nullopt;
    // Nothing here stores the result, so each call without a stored count lists the folder again.
    // A folder that cannot be listed gives no count rather than zero.
    auto names = FileManager::defaultManager().contentsOfDirectory(realPath());
    if (!names) return std::nullopt;
    int count = 0;
    for (const auto& name : *names)
        if (!name.empty() && name[0] != '.') ++count;
    return count;
}

void LocalFileObject::setChildrenCount(std::optional<int> count) {
    FileObject::setChildrenCount(count);
}
