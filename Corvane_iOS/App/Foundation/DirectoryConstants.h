#pragma once
// Where the share extension hands files to the app, and the downloads folder.

#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>

namespace DirectoryConstants {

// "DocumentsInbox" in the app group's shared container; none when the container cannot be had.
const std::optional<URL>& sharedInboxURL();
// "lumora://shareExtension", opened by the share extension after it filled the inbox.
const URL& shareExtensionURL();
// The path of Documents/Lumora_Downloads. When nothing is there it first makes the folder
// (Documents itself must exist); a failure to make it is ignored and the path returned anyway.
std::string downloadsDirectoryPath();
// downloadsDirectoryPath() as a file URL, built once on the first read (from any thread; a
// reader arriving during the build waits for it). Later reads touch no file: a folder deleted
// after the first read is not made again here.
const URL& downloadsFolderURL();

// The app group's shared container: $LUMORA_HOME/Shared/<app-group identifier>, created on
// first use; none when it cannot be created.
std::optional<URL> appGroupContainerURL();

} // namespace DirectoryConstants
