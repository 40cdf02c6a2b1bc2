/*
 * Checks the disk on every call and caches nothing, so a folder deleted while the app runs is
 * created anew at the next call.
 */
#include "Corvane_iOS/App/Foundation/SyncEngineFolderStandIn.h"

#include "Platform/Foundation/FileManager.h"

namespace SyncEngineFolderStandIn {

URL syncEngineDirectoryURL() {
    auto& files = FileManager::defaultManager();
    const std::string path = files.documentsDirectory() + "/SyncEngine";
    bool isDirectory = false;
    if (!files.fileExists(path, &isDirectory) || !isDirectory) files.createDirectory(path, true);
    return URL::fileURLWithPath(path, true);
}

} // namespace SyncEngineFolderStandIn
