#include "ArdoFileProvider/Local/LocalFileObject.h"

#include "Platform/Foundation/FileManager.h"

#include <sys/stat.h>
#include <unistd.h>

namespace K = URLResourceKeys;

std::shared_ptr<LocalFileObject> LocalFileObject::make(const URL& fileURL, std::optional<std::string> path) {
    if (!fileURL.isFileURL()) return nullptr;
    std::string realPath = fileURL.path();
    auto& fm = FileManager::defaultManager();
    auto attributes = fm.attributesOfItem(realPath);
    if (!attributes) return nullptr;

    std::string name = fileURL.lastPathComponent();
    if (name.empty() || name == "/") name = fm.displayName(realPath);
    std::string reported = path.value_or(realPath);
    if (reported.empty() || reported[0] != '/') reported = "/" + reported;
    bool isDirectory = attributes->type == FileType::directory;

    ResourceValues values;
    values[K::fileURLKey] =
        isDirectory ? URL::fileURLWithPath(realPath, true) : URL::fileURLWithPath(realPath, false);
    values[K::nameKey] = name;
    values[K::pathKey] = reported;
    values[K::realPathKey] = realPath;
    values[K::fileSizeKey] = int64_t(attributes->size);
    values[K::creationDateKey] = attributes->creationDate;
    values[K::contentModificationDateKey] = attributes->modificationDate;
    values[K::fileResourceTypeKey] = resourceType(attributes->type);
    values[K::isHiddenKey] = !name.empty() && name[0] == '.';
    values[K::isWritableKey] = access(realPath.c_str(), W_OK) == 0;
    values[K::isReadableKey] = access(realPath.c_str(), R_OK) == 0;
    values[K::isDirectoryKey] = isDirectory;
    values[K::isRegularFileKey] = attributes->type == FileType::regular;
    values[K::isSymbolicLinkKey] = attributes->type == FileType::symbolicLink;
    struct stat st {};
    if (lstat(realPath.c_str(), &st) == 0) {
        values[K::totalFileAllocatedSizeKey] = int64_t(st.st_blocks) * 512;
        values[K::contentAccessDateKey] = Date(double(st.st_atim.tv_sec) + st.st_atim.tv_nsec / 1e9);
    }
    auto object = std::make_shared<LocalFileObject>(std::move(values));
    object->setIsLocalFile(true);
    return object;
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
