// The library scan's walk of a drive: one search request per folder page, folders side by side.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunDriveAnswer.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProviderDetail.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

using nlohmann::json;
using namespace AliyunDriveDetail;

// One walk: its folders still running, the first failure, and who hears of finds and the end.
struct AliyunDriveFileProvider::FolderSearch {
    std::weak_ptr<AliyunDriveFileProvider> provider;
    std::shared_ptr<VideoSearchToken> token;
    FoundItemHandler foundItemsHandler;
    OperationCompletion completionHandler;

    std::mutex mutex; // guards the two below
    int running = 0;
    std::optional<NSError> failure;

    void join() {
        std::lock_guard lock(mutex);
        ++running;
    }
    // The walk ends when its last folder leaves: the completion, once, on the search queue.
    void leave(std::shared_ptr<DispatchQueue> queue, std::optional<NSError> error) {
        std::optional<NSError> result;
        {
            std::lock_guard lock(mutex);
            if (error && !failure) failure = error;
            if (--running > 0) return;
            result = failure;
        }
        queue->async([completion = completionHandler, result] {
            if (completion) completion(result);
        });
    }
};

std::shared_ptr<Progress> AliyunDriveFileProvider::searchVideos(const std::string& path,
                                                                std::optional<std::string> realPath,
                                                                FoundItemHandler foundItemsHandler,
                                                                OperationCompletion completionHandler) {
    auto progress = Progress::make(-1);
    auto token = beginVideoSearch();
    // Cancelling the returned progress stops this walk as stopSearchingVideos() would.
    progress->setCancellationHandler([weakToken = std::weak_ptr<VideoSearchToken>(token)] {
        if (auto running = weakToken.lock()) running->stop();
    });
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    auto queue = recursiveSearchQueue_;
    auto finish = [weak, token, completionHandler](std::optional<NSError> error) {
        if (auto provider = weak.lock()) provider->endVideoSearch(token);
        if (completionHandler) completionHandler(error);
    };
    getDriveInfo([weak, queue, path, realPath, token, foundItemsHandler, finish](
                     std::vector<AliyunDriveDisk> drives, std::optional<NSError> error) {
        queue->async([weak, path, realPath, token, foundItemsHandler, finish, drives, error] {
            auto provider = weak.lock();
            if (!provider) return finish(urlError(NSURLErrorCancelled, std::nullopt));
            if (error) return finish(error);
            auto search = std::make_shared<FolderSearch>();
            search->provider = weak;
            search->token = token;
            search->foundItemsHandler = foundItemsHandler;
            search->completionHandler = finish;
            std::string folderId = idParts(path).front();
            if (path.empty() || path == "/") {
                if (drives.empty()) return finish(std::nullopt);
                // Every drive joins before the first starts, so that a quick one cannot end the walk.
                for (std::size_t i = 0; i < drives.size(); ++i)
                    search->join();
                for (const auto& drive : drives)
                    provider->searchFolder(search, drive.id, folderId, realPath);
                return;
            }
            auto where = provider->target(path, drives);
            if (!where.driveId) return finish(std::nullopt);
            search->join();
            // The start folder's real path places the finds; only a folder below the root without
            // a given real path needs its name.
            if (realPath || folderId == "root") {
                provider->searchFolder(search, *where.driveId, folderId, realPath);
                return;
            }
            provider->attributesOfItem(path, [weak, search, driveId = *where.driveId,
                                              folderId](std::shared_ptr<FileObject> item,
                                                                      std::optional<NSError>) {
                auto provider = weak.lock();
                if (!provider) return search->leave(DispatchQueue::global(), urlError(NSURLErrorCancelled, std::nullopt));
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
    if (search->token->isStopped()) return search->leave(recursiveSearchQueue_, std::nullopt);
    providerLog(ProviderLogLevel::debug, "get contents of aliyun drive folder: " + folderId, true);
    std::string queryId = folderId.empty() || folderId == "/" ? "root" : folderId;
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    auto requestHandler = [weak, queryId, driveId](const std::string& marker)
        -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        json body{{"drive_id", driveId},
                  {"limit", 100},
                  {"query", "parent_file_id = '" + queryId + "'"},
                  {"video_thumbnail_width", 1280}};
        if (!marker.empty()) body["marker"] = marker;
        return provider->apiRequest(Base::file, "search", body);
    };
    auto queue = recursiveSearchQueue_;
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
            std::string subfolderPath = realPath.value_or("") + "/" + item->name();
            providerLog(ProviderLogLevel::debug,
                        "recursively request get children file objects for aliyun drive folder: " + subfolderId +
                            ", " + subfolderPath,
                        true);
            search->join();
            queue->async([weak, search, driveId, subfolderId, subfolderPath] {
                auto provider = weak.lock();
                if (!provider) return search->leave(DispatchQueue::global(), urlError(NSURLErrorCancelled, std::nullopt));
                provider->searchFolder(search, driveId, subfolderId, subfolderPath);
            });
        }
        return finds;
    };
    pageThrough(folderId, AliYunQPSType::others, requestHandler, pageHandler, realPath, Progress::make(-1),
                [search, queue, folderId](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
                    if (error && error->code == 429)
                        providerLog(ProviderLogLevel::warning, "!!! aliyun too many request error: 429");
                    if (error)
                        providerLog(ProviderLogLevel::debug,
                                    "aliyun drive folder " + folderId + " failed: " + error->localizedDescription(),
                                    true);
                    search->leave(queue, error);
                });
}
