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
    return {faccessat(folder, path, R_OK, 0) == 0, faccessat(folder, path, W_OK, 0) == 0};
}

std::shared_ptr<LocalFileObject> record(URL fileURL, std::string realPath, std::string name, std::string reported,
                                        const FileAttributes& attributes, std::pair<bool, bool> access) {
    if (reported.empty() || reported[0] != '/') reported.insert(0, 1, '/');
    const bool isDirectory = attributes.type == FileType::directory;
    const bool hidden = !name.empty() && name[0] == '.';
    ResourceValues values;
    values[K::fileURLKey] = std::move(fileURL);
    values[K::nameKey] = std::move(name);
    values[K::pathKey] = std::move(reported);
    values[K::realPathKey] = std::move(realPath);
    values[K::fileSizeKey] = int64_t(attributes.size);
    values[K::creationDateKey] = attributes.creationDate;
    values[K::contentModificationDateKey] = attributes.modificationDate;
    values[K::fileResourceTypeKey] = resourceType(attributes.type);
    values[K::isHiddenKey] = hidden;
    values[K::isWritableKey] = access.second;
    values[K::isReadableKey] = access.first;
    values[K::isDirectoryKey] = isDirectory;
    values[K::isRegularFileKey] = attributes.type == FileType::regular;
    values[K::isSymbolicLinkKey] = attributes.type == FileType::symbolicLink;
    values[K::totalFileAllocatedSizeKey] = int64_t(attributes.allocatedSize);
    values[K::contentAccessDateKey] = attributes.accessDate;
    auto object = std::make_shared<LocalFileObject>(std::move(values));
    object->setIsLocalFile(true);
    return object;
}

} // namespace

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
        if (!writable && !readOnlyMount) writable = faccessat(folder, name, W_OK, 0) == 0;
    }
    return {readable, writable && !readOnlyMount};
}

std::shared_ptr<LocalFileObject> LocalFileObject::make(const URL& fileURL, std::optional<std::string> path) {
    if (!fileURL.isFileURL()) return nullptr;
    std::string realPath = fileURL.path();
    auto& fm = FileManager::defaultManager();
    auto attributes = fm.attributesOfItem(realPath);
    if (!attributes) return nullptr;

    std::string name = fileURL.lastPathComponent();
    if (name.empty() || name == "/") name = fm.displayName(realPath);
    std::string reported = path.value_or(realPath);
    auto access = readableWritable(AT_FDCWD, realPath.c_str());
    URL url = URL::fileURLWithPath(realPath, attributes->type == FileType::directory);
    return record(std::move(url), std::move(realPath), std::move(name), std::move(reported), *attributes, access);
}

std::shared_ptr<LocalFileObject> LocalFileObject::makeWalked(int folder, bool readOnlyMount,
                                                             const LocalAccess& access, std::string name,
                                                             std::string fullPath, std::string path,
                                                             const FileAttributes& attributes) {
    // A link's access is its target's, which the walk did not read.
    if (attributes.type == FileType::symbolicLink) return make(URL::fileURLWithPath(fullPath), std::move(path));
    URL fileURL = URL::fileURLWithPath(fullPath, attributes.type == FileType::directory);
    auto allowed = access.of(attributes, folder, name.c_str(), readOnlyMount);
    return record(std::move(fileURL), std::move(fullPath), std::move(name), std::move(path), attributes,
                  allowed);
}

std::shared_ptr<LocalFileObject> LocalFileObject::makeEntry(int folder, const std::string& folderPath,
                                                            const std::string& name, std::string path) {
    std::string realPath = folderPath == "/" ? "/" + name : folderPath + "/" + name;
    auto attributes = FileManager::defaultManager().attributesOfItem(folder, name, realPath);
    if (!attributes) return nullptr;
    auto access = readableWritable(folder, name.c_str());
    URL url = URL::fileURLWithPath(realPath, attributes->type == FileType::directory);
    return record(std::move(url), std::move(realPath), name, std::move(path), *attributes, access);
}

std::optional<int> LocalFileObject::childrenCount() const {
    if (auto count = stored<int>(K::childrensCountKey)) return count;
    if (!isDirectory()) return std::nullopt;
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
