#pragma once
// Where the share extension hands files to the app, and the downloads folder.

#include "Platform/Foundation/URL.h"

#include <optional>

namespace DirectoryConstants {

// "DocumentsInbox" in the app group's shared container; none when the container cannot be had.
const std::optional<URL>& sharedInboxURL();
// "lumora://shareExtension", opened by the share extension after it filled the inbox.
const URL& shareExtensionURL();
// Documents/Lumora_Downloads, created when missing.
const URL& downloadsFolderURL();

// The app group's shared container: $LUMORA_HOME/Shared/<app-group identifier>, created on
// first use; none when it cannot be created.
std::optional<URL> appGroupContainerURL();

} // namespace DirectoryConstants
