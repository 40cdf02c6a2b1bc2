// The video walk: folders listed page by page at the listFile pace, finds reported as their page
// arrives, every subfolder descended into.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

struct Drive123FileProvider::Search : DriveVideoSearch<Drive123FileProvider> {};

std::shared_ptr<Progress> Drive123FileProvider::searchVideos(const std::string& path,
                                                             std::optional<std::string> realPath,
                                                             FoundItemHandler foundItemsHandler,
                                                             OperationCompletion completionHandler) {
    return startVideoSearch<Search>(std::static_pointer_cast<Drive123FileProvider>(self()), beginVideoSearch(), path,
                                    std::move(realPath), std::move(foundItemsHandler),
                                    std::move(completionHandler), &Drive123FileProvider::searchFolder);
}

void Drive123FileProvider::searchFolder(const std::shared_ptr<Search>& search, const std::string& id,
                                        std::optional<std::string> path) {
    search->join();
    if (search->token->isStopped() || !search->firstVisit(id)) return search->leave(std::nullopt);
    providerLog(ProviderLogLevel::debug, "get contents of 123 drive folder: " + id, true);
    listPages(
        id,
        [search, path](const nlohmann::json& element, std::vector<std::shared_ptr<FileObject>>& kept) {
            auto file = Drive123FileObject::make(element, path);
            bool find = file->isVideo() || file->isNFO() || file->isVideoInfoImage();
            // Hidden finds are never reported, whatever the listing setting says.
            if (find && !file->isHidden() && !file->trashed()) {
                kept.push_back(file);
                if (search->foundItemsHandler) search->foundItemsHandler(file);
            }
            if (!file->isDirectory()) return;
            // Hidden and trashed folders are walked too.
            std::string below = path.value_or("") + "/" + file->name();
            providerLog(ProviderLogLevel::debug,
                        "recursively request get children file objects for 123 drive folder: " +
                            file->path() + ", " + below,
                        true);
            if (auto provider = search->provider.lock()) provider->searchFolder(search, file->path(), below);
        },
        [search](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
            search->leave(std::move(error));
        });
}
