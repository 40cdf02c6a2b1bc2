#pragma once
// Stored local paths are relative to the Documents folder and re-rooted when used, because the
// container moves between installs. Stateless; any queue.

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

// The path below the Documents folder, starting with "/" ("" for Documents itself). A leading
// "/private" is ignored on both sides. The Documents path must end at a path component:
// ".../Documents2/a" is not inside Documents. Any other path, and one with a "." or ".."
// component, comes back exactly as given.
std::string relativePathToDocuments(std::string_view path);

// A stored path made absolute under the current Documents folder; the result never lies outside
// it. A path already under the current Documents folder is kept; a path inside an older phone
// container (".../Containers/Data/Application/<id>/Documents/...") is re-rooted under the
// current one; every other path is taken as relative to Documents, with or without its leading
// "/" (so an absolute path of another folder is not reached). "" when the path has a "." or
// ".." component, or lies in an older container outside its Documents folder: no usable path.
std::string absolutePathFromDocuments(std::string_view stored);

// The file a side-file record points at. A record of a Local source whose folder lies outside
// Documents (`outsideFolder`: that source's path) names the user's own file: used as it is when
// it has no ".", ".." or NUL component and lies inside that folder, "" otherwise. Every other
// record goes through absolutePathFromDocuments.
std::string sideFileAbsolutePath(std::string_view localPath, std::optional<std::string_view> outsideFolder);

// A remembered local file (a subtitle the user loaded) as relativePathToDocuments stored it: a
// path below Documents is re-rooted there; one that was outside Documents is kept as it is when
// that file still exists. Otherwise absolutePathFromDocuments's answer.
std::string rememberedLocalFilePath(std::string_view stored);

// `path` lies inside the Documents subfolder `name` (not the folder itself); no "." or ".."
// component and no NUL.
bool isInsideDocumentsSubfolder(std::string_view path, std::string_view name);

// Documents/<name>, created with its intermediate folders when missing.
Result<std::string> documentsSubfolderPath(const std::string& name);

// The item's attributes; on failure "FileAttribute error: <description>" goes to standard output.
std::optional<FileAttributes> fileAttributes(const URL& url);
