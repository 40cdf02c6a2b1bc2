// The video walk: folder ids descended page by page, finds reported as their page arrives.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

struct GoogleDriveFileProvider::Search : DriveVideoSearch<GoogleDriveFileProvider> {};

std::shared_ptr<Progress> GoogleDriveFileProvider::searchVideos(const std::string& path,
                                                                std::optional<std::string> realPath,
                                                                FoundItemHandler foundItemsHandler,
                                                                OperationCompletion completionHandler) {
    return startVideoSearch<Search>(std::static_pointer_cast<GoogleDriveFileProvider>(self()), beginVideoSearch(), path,
                                    std::move(realPath), std::move(foundItemsHandler),
                                    std::move(completionHandler), &GoogleDriveFileProvider::searchFolder);
}

void GoogleDriveFileProvider::searchFolder(const std::shared_ptr<Search>& search, const std::string& folderId,
                                           std::optional<std::string> realPath) {
    search->join();
    if (search->token->isStopped() || !search->firstVisit(folderId)) return search->leave(std::nullopt);
    providerLog(ProviderLogLevel::debug, "get contents of google drive folder: " + folderId, true);
    if (folderId == "/") {
        for (const auto& base : googleDriveBaseFolders)
            searchFolder(search, base.id, "/" + std::string(base.segment));
        return search->leave(std::nullopt);
    }
    std::weak_ptr<GoogleDriveFileProvider> weak = search->provider;
    auto requestHandler = [weak,
                           folderId](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        return provider->listRequest(folderId, token, searchPageSize);
    };
    auto errorURL = url(folderId);
    auto filesURL = fileApiURL_;
    auto pageHandler = [search, realPath, errorURL, filesURL](
                           const std::optional<Data>& data, const std::shared_ptr<Progress>&) -> PageResult {
        auto provider = search->provider.lock();
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        const nlohmann::json* files = nullptr;
        if (answer.is_object() && !answer.empty())
            if (auto found = answer.find("files"); found != answer.end() && found->is_array())
                files = &*found;
        if (!files) return {{}, urlError(NSURLErrorBadServerResponse, errorURL), std::nullopt};
        std::vector<std::shared_ptr<FileObject>> finds;
        for (const auto& element : *files) {
            auto file = GoogleDriveFileObject::make(element, filesURL, realPath);
            if (!file) continue;
            bool find = file->isVideo() || file->isNFO() || file->isVideoInfoImage();
            if (find && !file->isHidden()) {
                finds.push_back(file);
                if (search->foundItemsHandler) search->foundItemsHandler(file);
            }
            // Hidden folders are walked too; a shortcut is a regular file and is not.
            if (file->isDirectory())
                provider->searchFolder(search, file->path(), realPath.value_or("") + "/" + file->name());
        }
        return {std::move(finds), std::nullopt, AliyunJSON::text(answer, "nextPageToken")};
    };
    // Pages of a stopped walk still arrive; its new folders are not started.
    requestPages(folderId, std::nullopt, Progress::make(-1), {}, requestHandler, pageHandler,
                 [search](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
                     search->leave(std::move(error));
                 });
}
