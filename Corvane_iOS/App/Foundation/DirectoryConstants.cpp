#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Platform/Foundation/FileManager.h"

namespace DirectoryConstants {

std::optional<URL> appGroupContainerURL() {
    auto& files = FileManager::defaultManager();
    std::string path = files.homeDirectory() + "/Shared/" + AppConstants::appGroupIdentifier();
    if (files.createDirectory(path, true)) return std::nullopt;
    return URL::fileURLWithPath(path, true);
}

const std::optional<URL>& sharedInboxURL() {
    static const std::optional<URL> url = []() -> std::optional<URL> {
        auto container = appGroupContainerURL();
        if (!container) return std::nullopt;
        return container->appendingPathComponent("DocumentsInbox", true);
    }();
    return url;
}

const URL& shareExtensionURL() {
    static const URL url = *URL::string("lumora://shareExtension");
    return url;
}

std::string downloadsDirectoryPath() {
    auto& files = FileManager::defaultManager();
    std::string path = files.documentsDirectory() + "/Lumora_Downloads";
    if (!files.fileExists(path)) files.createDirectory(path, false);
    return path;
}

const URL& downloadsFolderURL() {
    static const URL url = URL::fileURLWithPath(downloadsDirectoryPath(), true);
    return url;
}

} // namespace DirectoryConstants
