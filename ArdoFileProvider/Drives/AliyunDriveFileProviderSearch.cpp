// The library scan's walk of a drive: one search request per folder page, folders side by side.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunDriveAnswer.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProviderDetail.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

using nlohmann::json;
using namespace AliyunDriveDetail;

// One walk. Its steps and its completion run on the recursive search queue.
struct AliyunDriveFileProvider::FolderSearch : DriveVideoSearch<AliyunDriveFileProvider> {};

std::shared_ptr<Progress> AliyunDriveFileProvider::searchVideos(const std::string& path,
                                                                std::optional<std::string> realPath,
                                                                FoundItemHandler foundItemsHandler,
                                                                OperationCompletion completionHandler) {
    // A negative total makes the progress indeterminate, as the number of folders is unknown until
    // the walk ends.
    auto progress = Progress::make(-1);
    auto search = std::make_shared<FolderSearch>();
    // Cancelling the returned progress stops this walk; the drive list's answer leaves the hold.
    search->start(std::static_pointer_cast<AliyunDriveFileProvider>(self()), beginVideoSearch(),
                  std::move(foundItemsHandler), std::move(completionHandler), *progress);
    // Has to be set before getDriveInfo, which may call back on this thread at once when the list
    // is already kept.
    search->queue = recursiveSearchQueue_;
    getDriveInfo([search, path, realPath](std::vector<AliyunDriveDisk> drives, std::optional<NSError> error) {
        // The drive list can arrive on the session's queue or on the calling thread; this hop
        // brings the walk's first step onto the search queue.
        search->queue->async([search, path, realPath, drives, error] {
            auto provider = search->provider.lock();
            if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
            if (error) return search->leave(error);
            std::string folderId = idParts(path).front();
            if (path.empty() || path == "/") {
                // Each drive gets a join of its own, and the starting hold is left only after the
                // loop. The walk therefore cannot complete while drives are still being started.
                // With two drives there are three holds, and the last to be left ends the walk.
                for (const auto& drive : drives) {
                    search->join();
                    provider->searchFolder(search, drive.id, folderId, realPath);
                }
                return search->leave(std::nullopt);
            }
            auto where = provider->target(path, drives);
            // Without a drive the walk ends with nothing found and no error.
            if (!where.driveId) return search->leave(std::nullopt);
            // The start folder's real path places the finds; only a folder below the root without
            // a given real path needs its name. The hold passes to the start folder's search.
            if (realPath || folderId == "root")
                return provider->searchFolder(search, *where.driveId, folderId, realPath);
            // The starting hold stays in place during this request, so each way out of the
            // callback must leave it or pass it to searchFolder.
            provider->attributesOfItem(path, [search, driveId = *where.driveId, folderId](
                                                 std::shared_ptr<FileObject> item, std::optional<NSError>) {
                auto provider = search->provider.lock();
                if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
                // A failed lookup does not stop the walk, which then starts without a real path.
                // For a folder named "Movies" the start is "/Movies".
                std::optional<std::string> start;
                if (item) start = "/" + item->name();
                provider->searchFolder(search, driveId, folderId, start);
            });
        });
    });
    return progress;
}

void AliyunDriveFileProvider::searchFolder(const std::shared_ptr<FolderSearch>& search, std::string driveId,
                                           std::string folderId, std::optional<std::string> realPath) {
    // The top level reaches this point as "" or "/", and the query needs a real folder id. Mapping
    // before the visit check also makes all three spellings share one key, such as "77/root" on
    // drive 77.
    std::string queryId = folderId.empty() || folderId == "/" ? "root" : folderId;
    // Returning early must still leave, to balance the join the caller made. The drive id is part
    // of the key because folder ids such as "root" occur on every drive.
    if (search->token->isStopped() || !search->firstVisit(driveId + "/" + queryId))
        return search->leave(std::nullopt);
    providerLog(ProviderLogLevel::debug, "get contents of aliyun drive folder: " + folderId, true);
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    auto requestHandler = [weak, queryId, driveId](const std::string& marker)
        -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        json body{{"drive_id", driveId},
                  {"limit", 100},
                  {"query", "parent_file_id = '" + queryId + "'"},
                  {"video_thumbnail_width", 1280}};
        // The first page has no marker; later ones send the marker of the page before.
        if (!marker.empty()) body["marker"] = marker;
        return provider->apiRequest(Base::file, "search", body);
    };
    auto queue = recursiveSearchQueue_;
    // Reports finds page by page, so the caller sees them before the folder is finished, and
    // starts the subfolders as they turn up.
    auto pageHandler = [weak, search, driveId, realPath, queue](AliyunDriveAnswer::Page& page) {
        std::vector<std::shared_ptr<FileObject>> finds;
        for (auto& item : page.items) {
            bool find = item->isVideo() || item->isNFO() || item->isVideoInfoImage();
            if (find && !item->isHidden()) {
                finds.push_back(item);
                if (search->foundItemsHandler) search->foundItemsHandler(item);
            }
            if (!item->isDirectory()) continue;
            std::string subfolderId = idParts(item->path()).front();
            // "/Movies" and "2020" make "/Movies/2020"; without a real path the result is "/2020".
            std::string subfolderPath = realPath.value_or("") + "/" + item->name();
            providerLog(ProviderLogLevel::debug,
                        "recursively request get children file objects for aliyun drive folder: " + subfolderId +
                            ", " + subfolderPath,
                        true);
            // Joined before it is queued: this folder may finish first, and its leave could
            // otherwise end the walk with the subfolder still waiting.
            search->join();
            queue->async([weak, search, driveId, subfolderId, subfolderPath] {
                auto provider = weak.lock();
                if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
                provider->searchFolder(search, driveId, subfolderId, subfolderPath);
            });
        }
        return finds;
    };
    // The real path goes along as the parent path for the items. The folder's own progress is
    // separate from the one the caller holds.
    pageThrough(folderId, AliYunQPSType::others, requestHandler, pageHandler, realPath, Progress::make(-1),
                [search, folderId](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
                    if (error && error->code == 429)
                        providerLog(ProviderLogLevel::warning, "!!! aliyun too many request error: 429");
                    if (error)
                        providerLog(ProviderLogLevel::debug,
                                    "aliyun drive folder " + folderId + " failed: " + error->localizedDescription(),
                                    true);
                    // Leaves the hold this folder was entered with, whether it failed or not. Its
                    // subfolders hold their own joins by now, so they carry on after an error
                    // here.
                    search->leave(error);
                });
}
