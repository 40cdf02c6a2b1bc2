/*
 * Collects copies of JSON files in one cache folder. Both other calls get the path through
 * directory(), so the folder has been created, where that succeeds, before it is listed or written
 * to. Copying runs in the background, so hasEntries() may still give false right after a copy was
 * requested.
 */
#include "Corvane_iOS/App/Foundation/FailedJsonFiles.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"

namespace FailedJsonFiles {

URL directory() {
    auto& files = FileManager::defaultManager();
    std::string path = files.cachesDirectory() + "/Failed_Json";
    files.createDirectory(path, true);
    return URL::fileURLWithPath(path, true);
}

bool hasEntries() {
    auto names = FileManager::defaultManager().contentsOfDirectory(directory().path());
    if (!names) {
        CXLogger::error("failed to get failed json files " + names.error().localizedDescription());
        return false;
    }
    return !names->empty();
}

void copyFailedJsonFile(const URL& file) {
    DispatchQueue::global()->async([file] {
        auto& files = FileManager::defaultManager();
        std::string destination = directory().path() + "/" + file.lastPathComponent();
        // The older copy goes first so that the new one can take its name. A failed removal is
        // only logged, and the copy is still tried.
        if (files.fileExists(destination)) {
            if (auto failure = files.removeItem(destination)) {
                CXLogger::error("failed to remove old json file " + failure->localizedDescription());
            }
        }
        CXLogger::info("copy failed json file to " + destination);
        if (auto failure = files.copyItem(file.path(), destination)) {
            CXLogger::error("failed to copy failed json file " + failure->localizedDescription());
        }
    });
}

} // namespace FailedJsonFiles
