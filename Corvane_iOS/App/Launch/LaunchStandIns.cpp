#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/App/Launch/SyncEngineStandIn.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/OldMediaServerManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/MediaServer/MediaServerMediaSource.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <filesystem>

#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

namespace {
// Never destroyed: a launch completion on a worker thread may record while the process exits.
struct StandInCalls {
    std::mutex mutex;
    std::vector<std::string> calls;
};
StandInCalls& standInCalls() {
    static NoDestructor<StandInCalls> calls;
    return *calls;
}
} // namespace

void registerLaunchStandInInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("Settings", "DownloadCenterVC",
                                             [] { return std::make_shared<DownloadCenterVC>(); });
        VideoPlayerVC::registerInterfaceFile();
    });
}

void LaunchStandInLog::record(const std::string& call) {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    log.calls.push_back(call);
}

std::vector<std::string> LaunchStandInLog::calls() {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    return log.calls;
}

void LaunchStandInLog::reset() {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    log.calls.clear();
}

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"

void SyncEngineStandIn::submitMediaItemSave(const std::string& mediaItemId, bool isEnable) {
    LaunchStandInLog::record("submitTask save " + mediaItemId + (isEnable ? " enabled" : " disabled"));
}
void SyncEngineStandIn::recordLibraryCall(const std::string& call) { LaunchStandInLog::record(call); }

std::vector<std::string> SyncEngineStandIn::recordedCalls() { return LaunchStandInLog::calls(); }
void SyncEngineStandIn::migrateJsonFileToDB() {
    LaunchStandInLog::record("migrateJsonFileToDB");
    // Only the media-server step so far; the store leaves out servers it holds already, so the
    // step is harmless to repeat.
    auto servers = OldMediaServerManager::shared().listAllMediaServers();
    if (servers && !servers->empty()) {
        CXLogger::info("[SyncEngine] start migrate media servers json file");
        LocalDBManager::shared().insertMediaServers(*servers);
    }
}


void AttributionStandIn::start(const std::string& appToken, const std::string& environment, bool) {
    LaunchStandInLog::record(appToken.empty() ? "attribution off" : "attribution start " + environment);
}
void AttributionStandIn::trackFirstInstall(const std::string& eventToken) {
    LaunchStandInLog::record(eventToken.empty() ? "first-install event off" : "first-install event");
}

void launchFacilityStandIn(const std::string& name) { LaunchStandInLog::record(name); }

CXDataTaskManagerStandIn2& CXDataTaskManagerStandIn2::shared() {
    static CXDataTaskManagerStandIn2 manager;
    return manager;
}
void CXDataTaskManagerStandIn2::addDownloadTask(const std::shared_ptr<FileObject>& fileObject,
                                                const std::shared_ptr<FileProvider>&, const FileSource&,
                                                const FileSourceProvider&,
                                                std::function<void(bool, std::optional<std::string>)> completion) {
    const bool taken = !downloadAcceptLimit || *downloadAcceptLimit > 0;
    if (taken) addedDownloadPaths.push_back(fileObject->path());
    auto message = taken ? std::nullopt : downloadAnswerMessage;
    DispatchQueue::main()->async([completion, taken, message] { completion(taken, message); });
}
void CXDataTaskManagerStandIn2::addDownloadTask(const MediaItem& mediaItem,
                                                std::function<void(bool, std::optional<std::string>)> completion) {
    const bool taken = !downloadAcceptLimit || *downloadAcceptLimit > 0;
    if (taken) addedDownloadMediaItemIDs.push_back(mediaItem.id);
    auto message = taken ? std::nullopt : downloadAnswerMessage;
    DispatchQueue::main()->async([completion, taken, message] { completion(taken, message); });
}
void CXDataTaskManagerStandIn2::addDownloadTask(const MediaServerMediaSource& source,
                                                std::function<void(bool)> completion) {
    const bool named = source.path && removingPercentEncoding(*source.path).has_value();
    const bool taken = named && source.downloadURL && (!downloadAcceptLimit || *downloadAcceptLimit > 0);
    addedServerMediaSources.push_back(source);
    DispatchQueue::main()->async([completion, taken] {
        if (completion) completion(taken);
    });
}
void CXDataTaskManagerStandIn2::append(const std::vector<MediaServerMediaSource>& sources,
                                       std::function<void(std::vector<MediaServerMediaSource>)> completion) {
    CXUtils::checkCellularAccessBeforeDownloadAsync([this, sources, completion](bool proceed) {
        // The lists are main-queue state, wherever the answer arrives.
        DispatchQueue::main()->async([this, sources, completion, proceed] {
            std::vector<MediaServerMediaSource> queued;
            if (proceed)
                for (const auto& source : sources) {
                    addedServerMediaSources.push_back(source);
                    if (!downloadAcceptLimit || queued.size() < *downloadAcceptLimit) queued.push_back(source);
                }
            if (completion) completion(queued);
        });
    });
}
void CXDataTaskManagerStandIn2::addDownloadTasks(
    const std::vector<MediaItem>& mediaItems,
    std::function<void(std::vector<MediaItem>, std::optional<std::string>)> completion) {
    std::vector<MediaItem> added;
    for (const auto& item : mediaItems)
        if (!downloadAcceptLimit || added.size() < *downloadAcceptLimit) {
            added.push_back(item);
            addedDownloadMediaItemIDs.push_back(item.id);
        }
    auto message = added.size() == mediaItems.size() ? std::nullopt : downloadAnswerMessage;
    DispatchQueue::main()->async([completion, added, message] { completion(added, message); });
}
void CXDataTaskManagerStandIn2::addDownloadTasks(
    const std::vector<std::shared_ptr<FileObject>>& fileObjects, const std::shared_ptr<FileProvider>&, const FileSource&,
    const FileSourceProvider&, std::function<void(std::vector<std::string>, std::optional<std::string>)> completion) {
    std::vector<std::string> added;
    for (const auto& file : fileObjects)
        if (!downloadAcceptLimit || added.size() < *downloadAcceptLimit) added.push_back(file->path());
    addedDownloadPaths.insert(addedDownloadPaths.end(), added.begin(), added.end());
    auto message = added.size() == fileObjects.size() ? std::nullopt : downloadAnswerMessage;
    DispatchQueue::main()->async([completion, added, message] { completion(added, message); });
}

