// The video walk: folders listed page by page at the listFile pace, finds reported as their page
// arrives, every subfolder descended into.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/DriveOpenAPI.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

// Gives the shared walk state a name of its own inside the provider, so that walkFolder can take
// it as a parameter.
struct Drive115FileProvider::Search : DriveVideoSearch<Drive115FileProvider> {};

// Starts the walk by handing walkFolder over as the step to run. walkFolder then calls itself for
// subfolders, all of them sharing one Search.
std::shared_ptr<Progress> Drive115FileProvider::searchVideos(const std::string& path,
                                                             std::optional<std::string> realPath,
                                                             FoundItemHandler foundItemsHandler,
                                                             OperationCompletion completionHandler) {
    return startVideoSearch<Search>(std::static_pointer_cast<Drive115FileProvider>(self()), beginVideoSearch(), path,
                                    std::move(realPath), std::move(foundItemsHandler),
                                    std::move(completionHandler), &Drive115FileProvider::walkFolder);
}

// Walks one folder. Each call joins the search once and leaves it once, either at the early return
// or when the folder's last page is done; a path that skips either one would unbalance the search.
void Drive115FileProvider::walkFolder(const std::shared_ptr<Search>& search, const std::string& fileID,
                                      std::optional<std::string> parentPath) {
    // Joining comes first so that the early return below has something to leave. A subfolder joins
    // while its parent's page is still being handled, hence before the parent leaves, so the
    // search isn't left by everyone while folders are still to come.
    search->join();
    // The visit check keeps a folder that is reached twice from being listed and reported twice.
    if (search->token->isStopped() || !search->firstVisit(fileID)) return search->leave(std::nullopt);
    std::weak_ptr<Drive115FileProvider> weak = search->provider;
    // Shared by the two handlers: the page handler moves it forward and the request handler reads
    // it for the next page. The page token passed to the request handler is ignored.
    auto offset = std::make_shared<int64_t>(0);
    auto requestHandler = [weak, fileID,
                           offset](const std::optional<std::string>&) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        return provider->listRequest(fileID, *offset);
    };
    auto errorURL = url(fileID);
    auto pageHandler = [search, parentPath, offset, errorURL](
                           const std::optional<Data>& data, const std::shared_ptr<Progress>&) -> PageResult {
        // With the provider gone there is no one to list the subfolders, so the folder ends with a
        // cancelled error instead of passing for a complete one.
        auto provider = search->provider.lock();
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        const nlohmann::json* files = nullptr;
        // In a listing "data" is an array and not an object, so it is looked up directly here. An
        // empty array is a valid, empty page; a missing one is an error.
        if (answer.is_object())
            if (auto found = answer.find("data"); found != answer.end() && found->is_array()) files = &*found;
        if (!files) return {{}, urlError(NSURLErrorBadServerResponse, errorURL), std::nullopt};
        std::vector<std::shared_ptr<FileObject>> finds;
        for (const auto& element : *files) {
            if (!element.is_object()) continue;
            auto file = Drive115FileObject::make(element, parentPath);
            bool find = file->isVideo() || file->isNFO() || file->isVideoInfoImage();
            if (find && !file->isHidden()) {
                finds.push_back(file);
                // Finds are reported one by one as the page is read, before the folder or the walk
                // is complete.
                if (search->foundItemsHandler) search->foundItemsHandler(file);
            }
            // The hidden test above applies to finds alone, so hidden folders are still descended
            // into.
            if (file->isDirectory()) {
                providerLog(ProviderLogLevel::debug,
                            "recursively get children file objects for 115 drive folder: " + file->realPath(),
                            true);
                // Builds the child's readable path: "/Films" and "Extras" give "/Films/Extras",
                // and without a parent path the result is "/Extras".
                provider->walkFolder(search, file->path(), parentPath.value_or("") + "/" + file->name());
            }
        }
        // The raw element count decides, not the number of finds, so a full page without a single
        // video still leads to the next one. If the last page happens to be full, one more request
        // brings an empty page and ends the folder.
        if (files->size() != static_cast<std::size_t>(pageSize))
            return {std::move(finds), std::nullopt, std::nullopt};
        *offset += pageSize;
        // Any token means that another page follows; the offset itself travels through the shared
        // counter.
        return {std::move(finds), std::nullopt, std::to_string(*offset)};
    };
    // Pages of a stopped walk still arrive; its new folders are not started.
    DriveOpenAPI::requestPagesAtPace(
        weak,
        [](std::function<void()> resume) {
            Drive115QPSFactory::shared()->consume(Drive115QPSType::listFile, std::move(resume));
        },
        fileID, std::nullopt, Progress::make(-1), {}, requestHandler, pageHandler,
        [search](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
            // The collected files are ignored because the page handler has already reported them;
            // just the error matters here.
            search->leave(std::move(error));
        });
}
