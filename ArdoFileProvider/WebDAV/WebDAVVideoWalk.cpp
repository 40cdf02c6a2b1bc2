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

#include <algorithm>
#include <future>
#include <set>

namespace {

// Links followed by the server can make the tree endless (a folder linking to itself or to
// its parent), and WebDAV names no identity of a folder. A folder reached again through a link
// answers exactly what the folder it leads to answered: the same names, kinds, sizes and
// times. So a folder whose listing equals that of a folder above it is not walked again; no
// folder is walked twice under one path, nor deeper than maxDepth below the start.
constexpr int maxDepth = 64;

struct Folder {
    std::string path;
    bool withoutTrailingSlash = false;
    int depth = 0;
    std::shared_ptr<const std::vector<size_t>> above; // the listings' fingerprints up to the start
};

// What one folder's answer gave.
struct FolderAnswer {
    std::optional<int> failedStatus;      // a final status of 300 or more
    std::optional<NSError> error;         // the failure to report, if any
    std::vector<std::string> subfolders;  // in document order
    std::vector<std::shared_ptr<FileObject>> found; // to report, in document order
    size_t fingerprint = 0;
    bool providerGone = false;            // the provider was released: the walk ends
};

size_t fingerprintOf(std::vector<std::string> entries) {
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const auto& entry : entries)
        all.append(entry).push_back('\n');
    return std::hash<std::string>{}(all);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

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
    auto ask = [weak](const Folder& folder) -> FolderAnswer {
        auto provider = weak.lock();
        if (!provider) {
            FolderAnswer gone;
            gone.error = urlError(NSURLErrorCancelled, std::nullopt);
            gone.providerGone = true;
            return gone;
        }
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
        auto request = provider->propfindRequest(folderURL, "1", {});
        const double deadline =
            WebDAVListingLimit::listingDeadline(provider->session()->configuration(), request);
        auto task = provider->session()->dataTask(
            request, [answer, folderURL, folderPath, baseURL, listingLimit, sessionLimit,
                      deadline](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
                FolderAnswer result;
                if (error) {
                    result.error = WebDAVListingLimit::listingFailure(*error, listingLimit, sessionLimit,
                                                                      deadline, folderPath)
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
                    std::vector<std::string> entries;
                    for (auto& record : *records) {
                        if (WebDAVFileProvider::isFolderItself(record.href, folderURL)) continue;
                        auto file = WebDavFileObject::make(std::move(record), baseURL);
                        if (!file) continue;
                        auto modified = file->modifiedDate();
                        entries.push_back(file->name() + '\t' + (file->isDirectory() ? "d" : "f") + '\t' +
                                          std::to_string(file->size()) + '\t' +
                                          (modified ? std::to_string(modified->secondsSince1970) : ""));
                        if (file->isHidden()) continue;
                        if (file->isVideo() || file->isNFO() || file->isVideoInfoImage())
                            result.found.push_back(file);
                        if (file->isDirectory()) result.subfolders.push_back(file->path());
                    }
                    result.fingerprint = fingerprintOf(std::move(entries));
                }
                answer->set_value(std::move(result));
            });
        provider.reset();
        task->setMaximumBufferedBodyBytes(listingLimit);
        task->setMaximumDuration(deadline);
        task->resume();
        return done.get();
    };

    dispatch_queue()->async(
        [weak, token, path, ask, foundItemsHandler, folderFailureHandler, completionHandler] {
            std::optional<NSError> rootError;
            std::vector<Folder> pending{{path, false, 0, std::make_shared<const std::vector<size_t>>()}};
            std::set<std::string> visited{withoutTrailingSlashes(path)};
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
                    pending.push_back({folder.path, true, folder.depth, folder.above});
                    continue;
                }
                if (answer.error) {
                    if (atRoot)
                        rootError = answer.error;
                    else if (folderFailureHandler)
                        folderFailureHandler(folder.path, answer.error->localizedDescription());
                }
                atRoot = false;
                if (answer.error) continue;
                const auto& above = *folder.above;
                if (std::find(above.begin(), above.end(), answer.fingerprint) != above.end()) continue;
                // A stop ends the walk after this folder: what it found is still reported.
                if (foundItemsHandler)
                    for (const auto& file : answer.found)
                        foundItemsHandler(file);
                if (folder.depth >= maxDepth) continue;
                auto here = std::make_shared<std::vector<size_t>>(above);
                here->push_back(answer.fingerprint);
                for (auto it = answer.subfolders.rbegin(); it != answer.subfolders.rend(); ++it)
                    if (visited.insert(withoutTrailingSlashes(*it)).second)
                        pending.push_back({*it, folder.withoutTrailingSlash, folder.depth + 1, here});
            }
            bool stopped = token->isStopped();
            if (auto provider = weak.lock()) provider->endVideoSearch(token);
            std::optional<NSError> result = rootError;
            if (!result && stopped) result = urlError(NSURLErrorCancelled, std::nullopt);
            if (completionHandler) completionHandler(result);
        });
    return progress;
}
