/*
 * Gathers small process-wide helpers: identifiers, lazily made queues and a shared list, and the
 * keeping of JSON files that could not be decoded. Function-local statics hold the shared objects,
 * so the language makes each one once even when several threads ask first together. The backup
 * runs as a block on a global queue, and both it and hasFailedJSONFiles reach the folder through
 * failedJSONFolderURL, which creates it on demand.
 */
#include "Corvane_iOS/App/Foundation/SharedUtils.h"

#include "ArdoFileProvider/Core/FileProviderBasic.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"

#include <mutex>

std::string SharedUtils::appVersion() {
    return AppVersion::current();
}

std::optional<std::string> SharedUtils::deviceIdentifier() {
    auto id = UIDevice::current().identifierForVendor();
    if (!id) return std::nullopt;
    return id->uuidString();
}

std::string SharedUtils::persistentUUID() {
    static std::mutex creation;
    // The lock spans the read and the write: without it two first callers could both find nothing,
    // and one would return a UUID that the other then overwrites.
    std::lock_guard lock(creation);
    auto defaults = CXDefaults::defaults();
    if (auto stored = defaults->string("UUID")) return *stored;
    std::string made = UUID().uuidString();
    defaults->set(made, "UUID");
    defaults->synchronize();
    return made;
}

const std::shared_ptr<DispatchQueue>& SharedUtils::getMediaItemAccessURLQueue() {
    static const auto queue = DispatchQueue::make("com.lumora.getMediaItemAccessURLQueue",
                                                  DispatchQueue::Attributes::serial, DispatchQoS::background);
    return queue;
}

const std::shared_ptr<DispatchQueue>& SharedUtils::getMediaItemSameFolderURLQueue() {
    static const auto queue = DispatchQueue::make("com.lumora.getMediaItemSameFolderURLQueue",
                                                  DispatchQueue::Attributes::serial, DispatchQoS::background);
    return queue;
}

const std::shared_ptr<ThreadSafeArray<std::string>>& SharedUtils::handledDiscFolders() {
    static const auto folders = ThreadSafeArray<std::string>::make();
    return folders;
}

std::string SharedUtils::discFolderKey(const FileProviderBasic& provider, const std::string& streamFolderPath) {
    auto base = provider.baseURL();
    // Newlines keep the three parts apart, and a provider without a base URL leaves the middle one
    // empty: type "a" with path "/x" gives "a", an empty line, then "/x".
    return provider.type() + "\n" + (base ? base->absoluteString() : std::string()) + "\n" + streamFolderPath;
}

URL SharedUtils::failedJSONFolderURL() {
    auto& files = FileManager::defaultManager();
    const std::string path = files.cachesDirectory() + "/Failed_Json";
    bool isDirectory = false;
    // A plain file in the folder's place also leads here, since isDirectory then stays false.
    if (!files.fileExists(path, &isDirectory) || !isDirectory) files.createDirectory(path, true);
    return URL::fileURLWithPath(path, true);
}

void SharedUtils::backupFailedJSONFile(const URL& at) {
    // The URL is captured by value because the block can run after the caller's reference has
    // gone.
    DispatchQueue::global()->async([source = at] {
        auto& files = FileManager::defaultManager();
        URL destination = failedJSONFolderURL().appendingPathComponent(source.lastPathComponent());
        CXLogger::info("copy failed json file to " + destination.absoluteString());
        if (files.fileExists(destination.path())) {
            if (auto failure = files.removeItem(destination.path())) {
                // The older copy stays; copying over it would fail anyway.
                CXLogger::error("failed to remove old json file " + failure->localizedDescription());
                return;
            }
        }
        // The accounts file holds passwords and tokens as stored: the copy is the owner's only.
        // A file is written private and renamed into place, so it is never readable by others;
        // anything else in the file's place is copied as it is and then closed.
        bool isDirectory = false;
        // Tests true once it holds an error, so both branches below share one report.
        Status failure;
        if (files.fileExists(source.path(), &isDirectory) && !isDirectory) {
            auto contents = files.readFile(source.path());
            failure = contents ? files.writeAtomically(destination.path(), *contents, 0600) : contents.error();
        } else {
            failure = files.copyItem(source.path(), destination.path());
            // 0700 rather than 0600, because a directory needs its owner's execute bit to be
            // entered.
            if (!failure) failure = files.setAttributes({std::nullopt, 0700}, destination.path());
        }
        if (failure) CXLogger::error("failed to copy failed json file " + failure->localizedDescription());
    });
}

// Asking creates the folder if it is missing, and a failed listing is logged and answered as no
// files.
bool SharedUtils::hasFailedJSONFiles() {
    auto names = FileManager::defaultManager().contentsOfDirectory(failedJSONFolderURL().path());
    if (!names) {
        CXLogger::error("failed to get failed json files " + names.error().localizedDescription());
        return false;
    }
    return !names->empty();
}
