#pragma once
// The filters the file browser applies to a fresh listing: search by name and the hiding of
// private folders. Each returns a new list in the same order.

#include "ArdoFileProvider/Core/FileObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using FileObjects = std::vector<std::shared_ptr<FileObject>>;

namespace FileListFilters {

// Items whose name contains `key`, ignoring case. The key is trimmed first; a key of white
// space only filters nothing.
FileObjects search(const FileObjects& items, const std::string& key);
// For Local sources: items whose path below Documents is not one of the private folders.
FileObjects hideLocalPrivacyFolders(const FileObjects& items,
                                    const std::vector<std::string>& privacyFolderPathes);
// For other sources: items the browser's predicate does not call private.
FileObjects hidePrivacyFolders(const FileObjects& items,
                               const std::function<bool(const FileObject&)>& isPrivacy);
// Gives every item its name path through the browser's path assignment.
FileObjects assignNamePaths(const FileObjects& items, const std::function<void(FileObject&)>& assign);

} // namespace FileListFilters
