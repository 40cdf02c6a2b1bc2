// The server as a file tree: media folders at the root, children by item id, the probe and the
// video walk of the library scan.
#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/MediaServer/MediaServerAnswers.h"
#include "ArdoFileProvider/MediaServer/MediaServerCallOutcome.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileObject.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include <atomic>
#include <iostream>

namespace {

// Shared by the folder listing and the video walk, so a file object is built from the same fields
// whichever way it was found. The root listing does not ask for them.
constexpr const char* kFileFields = "DateCreated,DateModified,Size,Width,Height,RunTimeTicks,ParentId,Path";

// Gives a pointer into the answer, so the answer must stay alive while the list is read. A missing
// answer, a missing "Items" and an "Items" that is no array all give null; an empty array does
// not, which lets callers tell an empty folder from a bad answer.
const nlohmann::json* itemsOf(const std::optional<nlohmann::json>& answer) {
    if (!answer) return nullptr;
    auto list = answer->find("Items");
    return list != answer->end() && list->is_array() ? &*list : nullptr;
}

// The size test has to come first: for a two-letter text and the tail ".d.ts" the subtraction
// would wrap around and compare would throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// isVideo decides first; the extension is looked up only for regular files it did not claim.
// TypeScript declarations end in ".d.ts" and would otherwise pass for ts transport streams. The
// extension is lowercased, so "MKV" and "mkv" are treated alike.
bool isWalkVideo(const FileObject& file) {
    if (file.isVideo()) return true;
    auto path = file.url().path();
    if (endsWith(path, ".d.ts") || !file.isRegularFile()) return false;
    std::string extension = file.url().pathExtension();
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return FileObjectVocabulary::isVideoExtension(extension);
}

} // namespace

// One walk: its pages in flight, its own stop token, the first failed page, and the found count.
struct MediaServerFileProvider::Walk : DriveVideoSearch<MediaServerFileProvider> {
    std::shared_ptr<Progress> progress;
    // Atomic because the next page is asked for before the current one is read, so two page
    // callbacks may count at the same time.
    std::atomic<int64_t> found{0};
};

// The path is the id of a parent item, not a file path; empty and "/" mean the root. A missing
// base URL or request is answered before this method returns, a sent request later from the task's
// callback.
void MediaServerFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    auto base = baseURL();
    if (!base) return completionHandler({}, NSError("request url is nil", -1));
    std::optional<URLRequest> request;
    if (path.empty() || path == "/") {
        std::cout << "get Media Folders of Emby/Jellyfin" << std::endl;
        request = makeRequest("Library/MediaFolders", {{"IsHidden", "false"}}, "GET");
        if (request) request->setValue("application/json;charset=utf-8", "Content-Type");
    } else {
        std::cout << "get items of Emby/Jellyfin parent id: " << path << std::endl;
        request = makeRequest("Items", {{"ParentId", path}, {"Fields", kFileFields}}, "GET");
    }
    if (!request) return completionHandler({}, noRequestError());
    startDataTask(*request, [base = *base, completionHandler](std::optional<Data> data,
                                                              std::optional<HTTPURLResponse> response,
                                                              std::optional<NSError> error) {
        auto answer = readJSONObject(data);
        const auto* items = itemsOf(answer);
        auto failed = mediaServerCallError(response, error);
        // The call's own error counts even when a list could be read, and it is preferred over the
        // general bad-answer error.
        if (!items || failed) {
            // A refusal or an unreadable answer is no empty folder.
            return completionHandler({}, failed ? failed : urlError(NSURLErrorBadServerResponse, std::nullopt));
        }
        std::vector<std::shared_ptr<FileObject>> contents;
        // An element that gives no file object is left out; it does not fail the listing.
        for (const auto& element : *items)
            if (auto file = MediaServerFileObject::make(element, base)) contents.push_back(std::move(file));
        completionHandler(std::move(contents), std::nullopt);
    });
}

void MediaServerFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    auto base = baseURL();
    // The path is appended as plain text, so the base URL has to end in a slash. Without a usable
    // URL the answer is false with no error.
    auto url = base ? URL::string(base->absoluteString() + "Users/Public") : std::nullopt;
    if (!url) return completionHandler(false, std::nullopt);
    // Anonymous: no identity and no token, so a probe works before any sign-in.
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "GET";
    request.setValue("application/json", "Content-Type");
    request.setValue("Lumora/" + appVersion(), "User-Agent");
    startDataTask(request, [completionHandler](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                               std::optional<NSError> error) {
        // Only status 200 counts as reachable; another success status such as 204 is answered with
        // false.
        if (response && response->statusCode == 200) return completionHandler(true, std::nullopt);
        completionHandler(false, error ? error : std::optional(mediaServerUnreadableAnswer(response, error)));
    });
}

// Hands back the progress at once and starts the walk on the provider's queue. From there
// walkFolderPage asks for page after page, and finish runs when the walk ends.
std::shared_ptr<Progress> MediaServerFileProvider::searchVideos(const std::string& path, std::optional<std::string>,
                                                                FoundItemHandler foundItemsHandler,
                                                                OperationCompletion completionHandler) {
    // The number of videos is unknown until the walk ends, so the total starts as -1. With 37
    // videos found, finish sets it to 37 and the progress stands at 37 of 37.
    auto progress = Progress::make(-1);
    auto walk = std::make_shared<Walk>();
    walk->progress = progress;
    auto owner = std::static_pointer_cast<MediaServerFileProvider>(self());
    // The progress finishes with the walk: its total becomes the number of videos found.
    auto finish = [progress, completionHandler](std::optional<NSError> error) {
        progress->setTotalUnitCount(progress->completedUnitCount());
        if (completionHandler) completionHandler(std::move(error));
    };
    // Held once until the first page has joined.
    walk->start(owner, beginVideoSearch(), std::move(foundItemsHandler), finish, *progress);
    dispatch_queue()->async([walk, path] {
        // The walk refers to its provider weakly, so a queued or running walk has to lock it again
        // before each use and ends if it is gone.
        auto provider = walk->provider.lock();
        if (!provider) return walk->leave(urlError(NSURLErrorCancelled, std::nullopt));
        // The first page joins inside this call, before the starting hold is given up on the next
        // line. In the other order the walk could end with no page asked for.
        provider->walkFolderPage(walk, path, 0);
        walk->leave(std::nullopt);
    });
    return progress;
}

// Reaches all walks of this provider. The walk code looks at its token just before asking for a
// page, so a page already answered is still read to its end.
void MediaServerFileProvider::stopSearchingVideos() { stopAllVideoSearches(); }

// Each call joins the walk once and must leave it exactly once on whichever path it ends, or the
// walk would never finish or finish too early. The server does the descent through "Recursive", so
// only pages are followed here, not folders.
void MediaServerFileProvider::walkFolderPage(const std::shared_ptr<Walk>& walk, const std::string& parentId,
                                             int startIndex) {
    walk->join();
    // Each page asks its own walk's token: another walk ending or stopping leaves this one be.
    if (walk->token->isStopped() || !baseURL()) return walk->leave(std::nullopt);
    std::cout << "get contents of Emby/Jellyfin folder: " << parentId << std::endl;
    auto request = makeRequest("Items",
                               {{"ParentId", parentId},
                                {"Fields", kFileFields},
                                {"Recursive", "true"},
                                {"MediaTypes", "Video"},
                                {"StartIndex", std::to_string(startIndex)},
                                {"Limit", std::to_string(kWalkPageSize)}},
                               "GET");
    if (!request) return walk->leave(noRequestError());
    auto base = *baseURL();
    startDataTask(*request, [walk, parentId, startIndex, base](std::optional<Data> data,
                                                               std::optional<HTTPURLResponse> response,
                                                               std::optional<NSError> error) {
        auto answer =
            MediaServerAnswers::readObject(data, kWalkPageSize * MediaServerAnswers::kPageItemsPerLimit);
        const auto* items = itemsOf(answer);
        auto failed = mediaServerCallError(response, error);
        // A failed page ends the chain, because the next page is asked for only after this check.
        // Videos from earlier pages have already been handed out and stay so.
        if (!items || failed) {
            NSError reason = failed ? *failed : urlError(NSURLErrorBadServerResponse, std::nullopt);
            providerLog(ProviderLogLevel::error, "media server walk page " + std::to_string(startIndex) + " of " +
                                                     parentId + " failed: " + reason.localizedDescription());
            return walk->leave(reason);
        }
        // The next page is asked for first, so it loads while this one is read.
        if (items->size() == static_cast<size_t>(kWalkPageSize))
            if (auto provider = walk->provider.lock())
                provider->walkFolderPage(walk, parentId, startIndex + kWalkPageSize);
        for (const auto& element : *items) {
            auto file = MediaServerFileObject::make(element, base);
            if (!file || !isWalkVideo(*file) || file->isHidden()) continue;
            // A video known only by its extension says so too: the scan takes isVideo files.
            file->setIsVideo(true);
            walk->progress->setCompletedUnitCount(++walk->found);
            if (walk->foundItemsHandler) walk->foundItemsHandler(file);
        }
        walk->leave(std::nullopt);
    });
}
