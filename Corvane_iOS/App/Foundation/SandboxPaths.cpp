#include "Corvane_iOS/App/Foundation/SandboxPaths.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/ContainerRoots.h"

#include <iostream>

namespace {

std::string withoutPrivate(std::string_view path) {
    constexpr std::string_view prefix = "/private";
    if (path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/')) {
        path.remove_prefix(prefix.size());
    }
    return std::string(path);
}

std::string documentsPath() {
    return withoutPrivate(CXUtils::documentsDirectory().path());
}

// `path` is `base` or lies below it.
bool isWithin(std::string_view path, std::string_view base) {
    return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/');
}

// The part after the first whole "Documents" component (from its "/"), if any.
std::optional<std::string> belowDocumentsComponent(std::string_view path, size_t from) {
    constexpr std::string_view component = "/Documents";
    for (size_t at = path.find(component, from); at != std::string_view::npos;
         at = path.find(component, at + 1)) {
        size_t end = at + component.size();
        if (end == path.size()) return std::string();
        if (path[end] == '/') return std::string(path.substr(end));
    }
    return std::nullopt;
}

// A "." or ".." component anywhere in the path.
bool hasDotComponent(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view component = path.substr(start, end - start);
        if (component == "." || component == "..") return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string relativePathToDocuments(std::string_view path) {
    std::string documents = documentsPath();
    std::string candidate = withoutPrivate(path);
    // Only a path that stays below Documents becomes relative to it.
    if (!documents.empty() && isWithin(candidate, documents) && !hasDotComponent(candidate)) return candidate.substr(documents.size());
    return std::string(path);
}

std::string absolutePathFromDocuments(std::string_view stored) {
    // Stored paths come from synced records and side-file scans: one that could step out of
    // the folder it names is refused rather than resolved.
    if (hasDotComponent(stored) || stored.find('\0') != std::string_view::npos) return std::string();
    std::string documents = documentsPath();
    std::string path = withoutPrivate(stored);
    if (isWithin(path, documents)) return path;
    // Under the Documents folder of this container before it moved.
    if (auto moved = ContainerRoots::rerooted(path)) return *moved;
    // A path of an earlier container: keep what lies below its Documents folder. Elsewhere in
    // that container there is nothing this container can reach.
    constexpr std::string_view containerMarker = "/Containers/Data/Application/";
    size_t marker = path.find(containerMarker);
    if (marker != std::string::npos) {
        if (auto below = belowDocumentsComponent(path, marker + containerMarker.size()))
            return documents + *below;
        return std::string();
    }
    if (!stored.empty() && stored.front() != '/') return documents + "/" + std::string(stored);
    return documents + std::string(stored);
}

std::string sideFileAbsolutePath(std::string_view localPath, std::optional<std::string_view> outsideFolder) {
    if (!outsideFolder) return absolutePathFromDocuments(localPath);
    if (hasDotComponent(localPath) || localPath.find('\0') != std::string_view::npos) return std::string();
    std::string_view folder = *outsideFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty() || folder.front() != '/' || hasDotComponent(folder) || localPath == folder ||
        !isWithin(localPath, folder))
        return std::string();
    return std::string(localPath);
}

std::string rememberedLocalFilePath(std::string_view stored) {
    std::string underDocuments = absolutePathFromDocuments(stored);
    auto& files = FileManager::defaultManager();
    if (!underDocuments.empty() && files.fileExists(underDocuments)) return underDocuments;
    const std::string path(stored);
    if (!path.empty() && path.front() == '/' && relativePathToDocuments(path) == path && !hasDotComponent(path) &&
        path.find('\0') == std::string::npos && files.fileExists(path))
        return path;
    return underDocuments;
}

bool isInsideDocumentsSubfolder(std::string_view path, std::string_view name) {
    if (hasDotComponent(path) || path.find('\0') != std::string_view::npos) return false;
    std::string folder = documentsPath() + "/" + std::string(name);
    std::string candidate = withoutPrivate(path);
    return candidate != folder && isWithin(candidate, folder);
}

Result<std::string> documentsSubfolderPath(const std::string& name) {
    auto folder = CXUtils::documentsSubfolder(name);
    if (!folder) return folder.error();
    return folder->path();
}

std::optional<FileAttributes> fileAttributes(const URL& url) {
    auto attributes = FileManager::defaultManager().attributesOfItem(url.path());
    if (!attributes) {
        std::cout << "FileAttribute error: " << attributes.error().localizedDescription() << std::endl;
        return std::nullopt;
    }
    return *attributes;
}
