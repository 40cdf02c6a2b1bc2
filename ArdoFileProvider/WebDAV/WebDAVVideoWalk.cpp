// The library scanner's walk: one folder at a time, depth first, on a thread of
// dispatch_queue. Answers only hand their result back; everything that sends a request
// (the next folder, the retry without the trailing slash) happens on the walk's own thread,
// so no thread of the session's delegate queue ever waits for another answer.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVListingLimit.h"
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <future>

namespace {

struct Folder {
    std::string path;
    bool withoutTrailingSlash = false;
};

// What one folder's answer gave.
struct FolderAnswer {
    std::optional<int> failedStatus;      // a final status of 300 or more
    std::optional<NSError> error;         // the failure to report, if any
    std::vector<std::string> subfolders;  // in document order
    bool providerGone = false;            // the provider was released: the walk ends
};

} // namespace

std::shared_ptr<Progress> WebDAVFileProvider::searchVideos(const std::string& path, std::optional<std::string>,
                                                           FoundItemHandler foundItemsHandler,
                                                           OperationCompletion completionHandler) {
    return searchVideos(path, std::move(foundItemsHandler), nullptr, std::move(completionHandler));
}

std::shared_ptr<Progress> WebDAVFileProvider::searchVideos(const std::string& path,
                                                           FoundItemHandler foundItemsHandler,
                                                           FolderFailureHandler folderFailureHandler,
                                                           OperationCompletion completionHandler) {
    auto token = beginVideoSearch();
    auto progress = Progress::make(-1);
    progress->setCancellationHandler([token] { token->stop(); });
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    std::weak_ptr<WebDAVFileProvider> weak = shared();

    // One folder's request, answered through a promise the walk waits on. The request's own
    // time-out bounds the wait; a released provider's session ends it with a cancellation.
    auto ask = [weak, foundItemsHandler](const Folder& folder) -> FolderAnswer {
        auto provider = weak.lock();
        if (!provider) return {std::nullopt, urlError(NSURLErrorCancelled, std::nullopt), {}, true};
        std::string p = folder.path.ends_with("/") ? folder.path : folder.path + "/";
        if (folder.withoutTrailingSlash) p.pop_back();
        providerLog(ProviderLogLevel::debug, "get contents of web dav folder: " + p, true);
        URL folderURL = provider->url(p);
        auto baseURL = provider->baseURL();
        auto answer = std::make_shared<std::promise<FolderAnswer>>();
        auto done = answer->get_future();
        std::string folderPath = folder.path;
        const int64_t listingLimit = WebDAVListingLimit::maximumListingBytes();
        const int64_t sessionLimit = provider->session()->configuration().maximumBufferedBodyBytes;
        auto task = provider->session()->dataTask(
            provider->propfindRequest(folderURL, "1", {}),
            [answer, foundItemsHandler, folderURL, folderPath, baseURL, listingLimit, sessionLimit](
                std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
                FolderAnswer result;
                if (error) {
                    result.error = WebDAVListingLimit::listingError(*error, listingLimit, sessionLimit, folderPath)
                                       .value_or(*error);
                } else if (response && response->statusCode >= 300) {
                    result.failedStatus = response->statusCode;
                    result.error =
                        FileProviderWebDavError::make(response->statusCode, folderPath, data, folderURL).nsError();
                } else if (!data) {
                    result.error = NSError(FileProviderWebDavError::domain, 0,
                                           {{NSLocalizedDescriptionKey, WebDAVFileProvider::noResponseDataText}});
                } else if (auto records = DavResponse::read(*data, baseURL); !records) {
                    int status = response ? response->statusCode : 0;
                    result.error = FileProviderWebDavError::unreadable(status, folderPath, data, folderURL).nsError();
                } else {
                    for (const auto& record : *records) {
                        if (WebDAVFileProvider::isFolderItself(record.href, folderURL)) continue;
                        auto file = WebDavFileObject::make(record, baseURL);
                        if (!file || file->isHidden()) continue;
                        if (file->isVideo() || file->isNFO() || file->isVideoInfoImage())
                            if (foundItemsHandler) foundItemsHandler(file);
                        if (file->isDirectory()) result.subfolders.push_back(file->path());
                    }
                }
                answer->set_value(std::move(result));
            });
        provider.reset();
        task->setMaximumBufferedBodyBytes(listingLimit);
        task->resume();
        return done.get();
    };

    dispatch_queue()->async([weak, token, path, ask, folderFailureHandler, completionHandler] {
        std::optional<NSError> rootError;
        std::vector<Folder> pending{{path, false}};
        bool atRoot = true;
        while (!pending.empty() && !token->isStopped()) {
            Folder folder = pending.back();
            pending.pop_back();
            FolderAnswer answer = ask(folder);
            if (answer.providerGone) {
                token->stop();
                break;
            }
            if (answer.failedStatus && !folder.withoutTrailingSlash) {
                // Asked again without the trailing slash; its subfolders keep that form.
                pending.push_back({folder.path, true});
                continue;
            }
            if (answer.error) {
                if (atRoot)
                    rootError = answer.error;
                else if (folderFailureHandler)
                    folderFailureHandler(folder.path, answer.error->localizedDescription());
            }
            atRoot = false;
            for (auto it = answer.subfolders.rbegin(); it != answer.subfolders.rend(); ++it)
                pending.push_back({*it, folder.withoutTrailingSlash});
        }
        bool stopped = token->isStopped();
        if (auto provider = weak.lock()) provider->endVideoSearch(token);
        std::optional<NSError> result = rootError;
        if (!result && stopped) result = urlError(NSURLErrorCancelled, std::nullopt);
        if (completionHandler) completionHandler(result);
    });
    return progress;
}
