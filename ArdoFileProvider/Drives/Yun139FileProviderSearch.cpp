// The video walk: catalogs paged one page at a time each, sub-catalogs started as their page
// arrives, finds reported at once.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

using namespace Yun139XML;

struct Yun139FileProvider::Search : DriveVideoSearch<Yun139FileProvider> {};

std::shared_ptr<Progress> Yun139FileProvider::searchVideos(const std::string& path,
                                                           std::optional<std::string> realPath,
                                                           FoundItemHandler foundItemsHandler,
                                                           OperationCompletion completionHandler) {
    auto progress = Progress::make(-1);
    auto search = std::make_shared<Search>();
    // Cancelling the returned progress stops this walk; its first step leaves the hold.
    search->start(std::static_pointer_cast<Yun139FileProvider>(self()), beginVideoSearch(),
                  std::move(foundItemsHandler), std::move(completionHandler), *progress);
    dispatch_queue()->async([search, path, realPath] {
        if (auto provider = search->provider.lock()) {
            provider->searchCatalog(search, path, realPath, 0);
            return search->leave(std::nullopt);
        }
        search->leave(urlError(NSURLErrorCancelled, std::nullopt));
    });
    return progress;
}

// `start` 0 begins the catalog (a new walk step); later pages carry their start number.
void Yun139FileProvider::searchCatalog(const std::shared_ptr<Search>& search, const std::string& path,
                                       std::optional<std::string> realPath, int64_t start) {
    if (start == 0) {
        search->join();
        if (search->token->isStopped() || !search->firstVisit(path)) return search->leave(std::nullopt);
        providerLog(ProviderLogLevel::debug, "get contents of yun139 folder: " + path, true);
        start = 1;
    }
    auto request =
        envelope("getdisk", getDiskBody(catalogOf(path), std::to_string(start), std::to_string(start + pageSize - 1)));
    auto address = *request.url;
    session()
        ->dataTask(request, [search, path, realPath, start, address](std::optional<Data> data,
                                                                     std::optional<HTTPURLResponse>,
                                                                     std::optional<NSError> error) {
            if (error || !data) return search->leave(error ? error : urlError(NSURLErrorBadServerResponse, address));
            auto provider = search->provider.lock();
            if (!provider) return search->leave(urlError(NSURLErrorCancelled, address));
            auto answer = decodeGetDisk(data);
            // A folder whose answer cannot be read is a failed folder, not an empty one.
            if (!answer) return search->leave(urlError(NSURLErrorBadServerResponse, address));
            if (answer->resultCode != 0) return search->leave(Yun139Error{answer->resultCode, answer->desc}.nsError());
            if (!answer->getDiskResult) return search->leave(urlError(NSURLErrorBadServerResponse, address));
            const auto& page = *answer->getDiskResult;
            std::size_t entries = 0;
            if (page.contentList)
                for (const auto& info : page.contentList->contentInfos) {
                    ++entries;
                    auto file = Yun139FileObject::make(info, realPath);
                    bool find = file->isVideo() || file->isNFO() || file->isVideoInfoImage();
                    if (find && !file->isHidden() && search->foundItemsHandler) search->foundItemsHandler(file);
                }
            if (page.catalogList)
                for (const auto& info : page.catalogList->catalogInfos) {
                    ++entries;
                    provider->searchCatalog(search, info.catalogID, realPath.value_or("") + "/" + info.catalogName, 0);
                }
            if (page.isCompleted.value_or(true) || entries == 0) return search->leave(std::nullopt);
            provider->searchCatalog(search, path, realPath, start + pageSize);
        })
        ->resume();
}
