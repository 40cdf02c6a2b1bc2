// The video walk: folders descended page by page, finds reported as their page arrives.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

// Names the shared search state for this provider. The header only declares the type, which keeps
// the search template out of it.
struct Drive189FileProvider::Search : DriveVideoSearch<Drive189FileProvider> {};

std::shared_ptr<Progress> Drive189FileProvider::searchVideos(const std::string& path,
                                                             std::optional<std::string> realPath,
                                                             FoundItemHandler foundItemsHandler,
                                                             OperationCompletion completionHandler) {
    // The walk state is created by startVideoSearch, which is given searchFolder as the step to
    // run for a folder; from there each folder starts its own subfolders.
    return startVideoSearch<Search>(std::static_pointer_cast<Drive189FileProvider>(self()), beginVideoSearch(), path,
                                    std::move(realPath), std::move(foundItemsHandler),
                                    std::move(completionHandler), &Drive189FileProvider::searchFolder);
}

// Lists one folder and calls itself for each subfolder. Every call joins the search once and
// leaves it once, either right away when the folder is skipped or when its last page is done.
void Drive189FileProvider::searchFolder(const std::shared_ptr<Search>& search, const std::string& path,
                                        std::optional<std::string> realPath) {
    // Joining comes before any check so that each leave() has its join. Subfolders join while
    // their parent's page is being handled, before the parent leaves, so the search cannot look
    // finished between the two.
    search->join();
    // The visit check keeps a folder that is listed twice, for instance on two pages, from being
    // walked and reported twice.
    if (search->token->isStopped() || !search->firstVisit(path)) return search->leave(std::nullopt);
    providerLog(ProviderLogLevel::debug, "get contents of cloud 189 folder: " + path, true);
    std::weak_ptr<Drive189FileProvider> weak = search->provider;
    std::string folder = std::to_string(folderId(path));
    auto requestHandler = [weak, folder](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        return provider->apiRequest("/open/file/listFiles.action",
                                    {{"folderId", folder},
                                     {"pageNum", token.value_or("1")},
                                     {"pageSize", std::to_string(pageSize)}});
    };
    auto listURL = *URL::string("open/file/listFiles.action", baseDriveURL_);
    auto page = std::make_shared<int>(1);
    auto pageHandler = [search, realPath, listURL, page](const std::optional<Data>& data,
                                                         const std::shared_ptr<Progress>&) -> PageResult {
        auto provider = search->provider.lock();
        // Unlike in a plain listing, a vanished provider is an error here, so that a walk cut
        // short does not pass for a complete one.
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        const nlohmann::json* lists = nullptr;
        if (answer.is_object())
            if (auto found = answer.find("fileListAO"); found != answer.end() && found->is_object())
                lists = &*found;
        if (!lists) return {{}, urlError(NSURLErrorBadServerResponse, listURL), std::nullopt};
        std::size_t entries = 0;
        if (auto folders = lists->find("folderList"); folders != lists->end() && folders->is_array()) {
            entries += folders->size();
            // Hidden folders are walked too: the finds inside them need not be hidden.
            for (const auto& record : *folders) {
                auto folder = Drive189FileObject::make(record, true, realPath);
                // Extends the display path by one level: "/Movies" and a folder "2020" give
                // "/Movies/2020"; with no path yet the result is "/2020".
                std::string below = realPath.value_or("") + "/" + folder->name();
                providerLog(ProviderLogLevel::debug,
                            "recursively request get children file objects for 189 drive folder: " +
                                folder->path() + ", " + below,
                            true);
                // Walks by the folder's id path, while `below` only carries the readable path for
                // the records found there.
                provider->searchFolder(search, folder->path(), below);
            }
        }
        if (auto files = lists->find("fileList"); files != lists->end() && files->is_array()) {
            entries += files->size();
            for (const auto& record : *files) {
                auto file = Drive189FileObject::make(record, false, realPath);
                bool find = file->isVideo() || file->isNFO() || file->isVideoInfoImage();
                // Hidden files are left out whatever showHiddenFiles says. Finds go straight to
                // the handler, so the pages return no items and nothing piles up over a large
                // tree.
                if (find && !file->isHidden() && search->foundItemsHandler) search->foundItemsHandler(file);
            }
        }
        // The count covers every folder and file record, not just the finds; counting finds alone
        // would end the walk of a folder after its first page.
        if (entries != static_cast<std::size_t>(pageSize)) return {{}, std::nullopt, std::nullopt};
        return {{}, std::nullopt, std::to_string(++*page)};
    };
    // Pages of a stopped walk still arrive; its new folders are not started.
    requestPages(path, std::nullopt, Progress::make(-1), {}, requestHandler, pageHandler,
                 [search](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
                     search->leave(std::move(error));
                 });
}
