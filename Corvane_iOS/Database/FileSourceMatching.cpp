/*
 * Filters out sources that are already saved, encrypts credentials and decides whether a browsed
 * folder already lies inside a saved source. That decision takes one of four routes: local folders
 * by URL path, folders in a share by share and path, path-based providers by path, and
 * identifier-based ones by their opened ancestors.
 */
#include "Corvane_iOS/Database/FileSourceMatching.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileObject.h"
#include "ArdoFileProvider/Drives/DriveFileObjects.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/FileSource.h"

#include <algorithm>

std::vector<FileSource> unsavedFileSources(const std::vector<FileSource>& candidates,
                                           const std::vector<FileSource>& saved) {
    return unsavedRecords(candidates, saved);
}

// An absent plain value counts as success and leaves the field untouched. A failed encryption
// overwrites the field with nothing, so plain text never lands in it.
bool encryptInto(std::optional<std::string>& field, const std::optional<std::string>& plain) {
    if (!plain) return true;
    field = aesEncrypted(*plain);
    return field.has_value();
}

namespace {

// "/" in front, one trailing "/" off: "" and "/" are both "/", "TV/Shows/" is "/TV/Shows".
std::string normalisedFolder(std::string path) {
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    return path;
}

// Strictly inside: the source itself is not.
bool isStrictlyInside(const std::string& folder, const std::string& source) {
    std::string f = normalisedFolder(folder), s = normalisedFolder(source);
    // Root needs its own case: the test below would look for a slash at index 1 of "/TV" and find
    // "T".
    if (s == "/") return true;
    if (f == s) return false;
    // With source "/TV", the folder "/TV/Shows" has a slash at index 3 and is inside; "/TVs/A"
    // shares the prefix but has "s" there.
    return f.size() > s.size() && f.compare(0, s.size(), s) == 0 && f[s.size()] == '/';
}

bool isMediaServerObject(const FileObject& object) {
    return dynamic_cast<const MediaServerFileObject*>(&object) != nullptr;
}

bool isIdentifierBased(const FileObject& object) {
    return dynamic_cast<const AliyunDriveFileObject*>(&object) ||
           dynamic_cast<const Drive123FileObject*>(&object) ||
           dynamic_cast<const Drive115FileObject*>(&object) ||
           dynamic_cast<const Drive189FileObject*>(&object) ||
           dynamic_cast<const GoogleDriveFileObject*>(&object) ||
           dynamic_cast<const PremiumizeFileObject*>(&object) || isMediaServerObject(object);
}

} // namespace

bool isCoveredByExistedFileSource(const std::vector<FileSource>& existedFileSources,
                                  const std::shared_ptr<FileProvider>& fileProvider,
                                  const FileObject& fileObject,
                                  const std::vector<std::shared_ptr<FileObject>>& parentFileObjects,
                                  const std::optional<std::string>& currentShareName) {
    if (!fileObject.isDirectory()) return false;
    auto anySourceHolds = [&](const std::string& folder) {
        return std::any_of(existedFileSources.begin(), existedFileSources.end(),
                           [&](const FileSource& s) { return isStrictlyInside(folder, s.path); });
    };
    // Tested first, so a local folder ignores any share name.
    if (dynamic_cast<const LocalFileObject*>(&fileObject)) {
        // Without a provider there is no URL path to compare, so the folder counts as not covered.
        if (!fileProvider) return false;
        return anySourceHolds(fileProvider->url(fileObject.path()).path());
    }
    if (currentShareName) {
        return std::any_of(existedFileSources.begin(), existedFileSources.end(), [&](const FileSource& s) {
            // The share must match as well: "/Movies" saved on one share does not cover
            // "/Movies/A" on another.
            return s.share == currentShareName && isStrictlyInside(fileObject.path(), s.path);
        });
    }
    if (!isIdentifierBased(fileObject)) return anySourceHolds(fileObject.path());
    // A root source covers every folder. It is tested apart because an ancestor's key may be an
    // identifier, which need not be "/".
    if (std::any_of(existedFileSources.begin(), existedFileSources.end(),
                    [](const FileSource& s) { return s.path == "/"; }))
        return true;
    // Only the opened ancestors count; a media-server folder without an identifier matches none.
    const bool byIdentifier = isMediaServerObject(fileObject);
    // The list must hold ancestors only: with the folder itself in it, a folder that is a source
    // would count as covered.
    return std::any_of(parentFileObjects.begin(), parentFileObjects.end(), [&](const auto& parent) {
        if (!parent) return false;
        // Media-server ancestors are matched by resource identifier, the other drives' by path,
        // each compared whole with the saved path.
        auto key = byIdentifier ? parent->resourceIdentifier() : std::optional<std::string>(parent->path());
        return key && std::any_of(existedFileSources.begin(), existedFileSources.end(),
                                  [&](const FileSource& s) { return s.path == *key; });
    });
}
