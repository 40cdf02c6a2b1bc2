// The name search over the whole drive and the video walk with thumbnails.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Web/PredicateValues.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// The text a name search sends: the first plain value compared with "name", else the first
// text compared with anything.
std::string searchText(const FilePredicate& query) {
    // A negated comparison is passed over here, because its text would ask the server for just the
    // names the query excludes.
    for (const auto& found : comparisonValues(query, std::string("name")))
        if (!found.negated && found.value && std::holds_alternative<std::string>(*found.value))
            return std::get<std::string>(*found.value);
    for (const auto& found : comparisonValues(query, std::nullopt))
        if (found.value && std::holds_alternative<std::string>(*found.value))
            return std::get<std::string>(*found.value);
    // With no text to send the search still runs, and the page handler's own test of the predicate
    // picks the results.
    return {};
}

// Gives the entries array of a Graph answer, or null when the answer is not an object or its
// "value" is missing or not an array. The pointer leads into `answer`, so the parsed answer must
// outlive every use of it.
const json* pageValues(const json& answer) {
    if (!answer.is_object()) return nullptr;
    auto found = answer.find("value");
    return found != answer.end() && found->is_array() ? &*found : nullptr;
}

} // namespace

// The state one video search shares among its callbacks: the handlers, the stop token, the folders
// already visited and a count of holds. Each piece of pending work takes a hold with join and
// gives it back with exactly one leave; a missing leave would keep the search from ending, and an
// extra one would end it early. It refers to the provider weakly, so a walk in progress does not
// keep the provider alive.
struct OneDriveFileProvider::Walk : DriveVideoSearch<OneDriveFileProvider> {};

// Sends one text to the drive's search, follows the answer's pages and applies the full predicate
// locally. `path` does not narrow the search, which starts at the drive root; it serves the error
// URL and the paging call. Matches go to foundItemHandler as each page is read.
std::shared_ptr<Progress> OneDriveFileProvider::searchFiles(const std::string& path, bool,
                                                            const FilePredicate& query,
                                                            FoundItemHandler foundItemHandler,
                                                            ListingCompletion completionHandler) {
    // A negative total marks the progress as indeterminate, since the number of matches is not
    // known beforehand; the completed count grows by one for each match.
    auto progress = Progress::make(-1);
    std::string text = searchText(query);
    // An OData string literal doubles its quotes.
    std::string literal;
    // The text sits between single quotes in q='...', so a lone quote would end the literal early:
    // "it's" becomes "it''s".
    for (char c : text) {
        literal += c;
        if (c == '\'') literal += '\'';
    }
    std::weak_ptr<OneDriveFileProvider> weak = std::static_pointer_cast<OneDriveFileProvider>(self());
    auto requestHandler = [weak,
                           literal](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        // The token is the complete next-page address from the previous answer, so it is requested
        // as it stands and the search address is not built again.
        if (token)
            if (auto next = URL::string(*token)) return provider->apiRequest(*next);
        auto address = provider->baseURL()
                           ->appendingPathComponent(provider->route().apiPath())
                           .appendingPathComponent("root/search(q='" + literal + "')");
        return provider->apiRequest(address);
    };
    // The error address, base and route are copied now, so the page handler builds all the file
    // objects of this search from the same values.
    auto errorURL = url(path);
    auto base = *baseURL();
    auto route = route_;
    auto pageHandler = [weak, query, errorURL, base, route,
                        foundItemHandler](const std::optional<Data>& data,
                                          const std::shared_ptr<Progress>& pageProgress) -> PageResult {
        auto provider = weak.lock();
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        // An answer without an entries array, such as a Graph error object, ends the search as a
        // bad response; an empty array is a valid page with no matches.
        const json* values = pageValues(answer);
        if (!values) return {{}, urlError(NSURLErrorBadServerResponse, errorURL), std::nullopt};
        auto next = AliyunJSON::text(answer, "@odata.nextLink");
        // The link comes from the answer and would next be requested through apiRequest, so one
        // that does not parse or lies outside the service fails the search instead of being
        // followed. The test comes before the entries are read, so nothing from such a page is
        // reported.
        if (next)
            if (auto link = URL::string(*next); !link || !provider->isServiceURL(*link))
                return {{}, urlError(NSURLErrorBadServerResponse, errorURL), std::nullopt};
        std::vector<std::shared_ptr<FileObject>> matches;
        for (const auto& element : *values) {
            auto file = OneDriveFileObject::make(base, route, element);
            // The server was given a single text, so its entries are only candidates: the other
            // conditions of the query, negated ones included, are decided here.
            if (!file || file->isHidden() || !query.evaluate(file->predicateAttributes())) continue;
            matches.push_back(file);
            pageProgress->setCompletedUnitCount(pageProgress->completedUnitCount() + 1);
            if (foundItemHandler) foundItemHandler(file);
        }
        return {std::move(matches), std::nullopt, next};
    };
    requestPages(path, std::nullopt, progress, {}, requestHandler, pageHandler, std::move(completionHandler));
    return progress;
}

// Asks for the "large" thumbnail of one item and hands over its address, or nullopt when there is
// none. Failures also arrive as nullopt, so a missing picture never counts as an error of the
// walk. The walk holds a place until the handler runs, so every path through here must call it
// once.
void OneDriveFileProvider::fetchThumbnailURL(
    const std::string& itemId, std::function<void(std::optional<std::string>)> completionHandler) {
    // The id goes in as one encoded segment before "thumbnails" is appended; with the route
    // "me/drive", the id "01AB" gives me/drive/items/01AB/thumbnails.
    URLComponents components(
        oneDriveWithSegment(baseURL()->appendingPathComponent(route_.apiPath()).appendingPathComponent("items"),
                            percentEncodedPathSegment(itemId))
            .appendingPathComponent("thumbnails"));
    components.setQueryItems(std::vector<URLQueryItem>{{"select", "large"}});
    auto address = components.url();
    if (!address) {
        // The handler is queued even for this early failure, so it does not run inside the
        // caller's own call.
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(std::nullopt);
        });
        return;
    }
    session()
        ->dataTask(apiRequest(*address),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
                       if (!completionHandler) return;
                       // The response and the transport error are not examined; a request that
                       // failed shows up as an answer without usable sets.
                       auto answer = AliyunJSON::parse(data);
                       const json* sets = pageValues(answer);
                       if (!sets || sets->empty()) return completionHandler(std::nullopt);
                       // In nlohmann/json, find on a value that is not an object returns end(), so
                       // the lookup may come before the is_object test. Only the first thumbnail
                       // set is read.
                       auto large = sets->front().find("large");
                       if (!sets->front().is_object() || large == sets->front().end())
                           return completionHandler(std::nullopt);
                       completionHandler(AliyunJSON::text(*large, "url"));
                   })
        ->resume();
}

// Walks the folder tree below `path` and reports videos, NFO files and video info images as they
// are found. The calls overlap, so the order of the finds is not fixed.
std::shared_ptr<Progress> OneDriveFileProvider::searchVideos(const std::string& path,
                                                             std::optional<std::string>,
                                                             FoundItemHandler foundItemsHandler,
                                                             OperationCompletion completionHandler) {
    auto progress = Progress::make(-1);
    auto walk = std::make_shared<Walk>();
    // Cancelling the returned progress stops this walk; its first step leaves the hold.
    walk->start(std::static_pointer_cast<OneDriveFileProvider>(self()), beginVideoSearch(),
                std::move(foundItemsHandler), std::move(completionHandler), *progress);
    // If the provider is gone before the queue gets here, the starting hold is given back with a
    // cancelled error, and the search still completes.
    dispatch_queue()->async([walk, path] {
        auto provider = walk->provider.lock();
        if (!provider) return walk->leave(urlError(NSURLErrorCancelled, std::nullopt));
        provider->walkFolder(walk, path);
        // walkFolder has taken its own hold by now, so giving back the starting one cannot end the
        // walk while the first folder is pending.
        walk->leave(std::nullopt);
    });
    return progress;
}

// Lists one folder page by page and calls itself for the subfolders it meets. Its own hold is
// given back either at the early return or in the completion of requestPages, never both.
void OneDriveFileProvider::walkFolder(const std::shared_ptr<Walk>& walk, const std::string& folderPath,
                                      std::optional<std::string> folderId) {
    walk->join();
    // A folder is entered once, whether the answer names it again by its path or by its id.
    std::string pathKey = folderPath;
    // Trailing slashes are dropped so that "/Movies/" and "/Movies" share one key; the size test
    // keeps the root "/" from becoming empty.
    while (pathKey.size() > 1 && pathKey.ends_with("/"))
        pathKey.pop_back();
    bool newPath = walk->firstVisit("path " + pathKey);
    // Both visits are recorded in separate statements, so a folder already known by one key still
    // has its other key noted. A folder without an id, such as the starting one, is judged by its
    // path alone. The prefixes keep paths and ids apart in the one set.
    bool newId = !folderId || walk->firstVisit("id " + *folderId);
    if (walk->token->isStopped() || !newPath || !newId) return walk->leave(std::nullopt);
    providerLog(ProviderLogLevel::debug, "get contents of one drive folder: " + folderPath, true);
    std::weak_ptr<OneDriveFileProvider> weak = walk->provider;
    auto requestHandler = [weak,
                           folderPath](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        if (token)
            if (auto next = URL::string(*token)) return provider->apiRequest(*next);
        return provider->apiRequest(provider->url(folderPath, "children"));
    };
    auto folderURL = url(folderPath);
    auto base = *baseURL();
    auto route = route_;
    // The handler owns the walk, which therefore lives as long as a page is outstanding. Since the
    // walk holds the provider weakly, this makes no ownership cycle through it.
    auto pageHandler = [walk, folderURL, base, route](const std::optional<Data>& data,
                                                      const std::shared_ptr<Progress>&) -> PageResult {
        auto provider = walk->provider.lock();
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        const json* values = pageValues(answer);
        if (!values) return {{}, urlError(NSURLErrorBadServerResponse, folderURL), std::nullopt};
        auto next = AliyunJSON::text(answer, "@odata.nextLink");
        if (next)
            if (auto link = URL::string(*next); !link || !provider->isServiceURL(*link))
                return {{}, urlError(NSURLErrorBadServerResponse, folderURL), std::nullopt};
        std::vector<std::shared_ptr<FileObject>> finds;
        for (const auto& element : *values) {
            auto file = OneDriveFileObject::make(base, route, element);
            if (!file) continue;
            bool candidate = file->isVideo() || file->isNFO() || file->isVideoInfoImage();
            // Hidden files are left out of the finds, but the folder test further down does not
            // look at isHidden, so hidden folders are still entered.
            if (candidate && !file->isHidden()) {
                finds.push_back(file);
                auto id = file->resourceIdentifier();
                // Without an id no thumbnail can be requested, so the file is reported at once.
                if (!id) {
                    if (walk->foundItemsHandler) walk->foundItemsHandler(file);
                } else {
                    // Reported once its thumbnail is known; the walk waits for it, no thread does.
                    walk->join();
                    provider->fetchThumbnailURL(*id, [walk, file](std::optional<std::string> link) {
                        file->setThumbnailLink(link);
                        if (walk->foundItemsHandler) walk->foundItemsHandler(file);
                        walk->leave(std::nullopt);
                    });
                }
            }
            // A folder whose child count is zero or absent is not requested.
            if (file->isDirectory() && file->childrenCount().value_or(0) > 0) {
                // The path must have one of the two forms oneDriveItemURL knows: "Movies/New"
                // becomes "/Movies/New", while "id:01AB" stays as it is.
                std::string child = file->path().starts_with("/") || file->path().starts_with("id:")
                                        ? file->path()
                                        : "/" + file->path();
                providerLog(ProviderLogLevel::debug,
                            "recursively get children file objects for one drive folder: " + child, true);
                // The child takes its hold during this call, while the current folder still has
                // its own, so the count cannot fall to zero between parent and child.
                provider->walkFolder(walk, child, file->resourceIdentifier());
            }
        }
        return {std::move(finds), std::nullopt, next};
    };
    // Each folder pages under a progress of its own, and the file list is ignored because the
    // finds were already reported one by one. The folder's error, if any, passes to the walk with
    // its hold.
    requestPages(folderPath, std::nullopt, Progress::make(-1), {}, requestHandler, pageHandler,
                 [walk](std::vector<std::shared_ptr<FileObject>>, std::optional<NSError> error) {
                     walk->leave(std::move(error));
                 });
}
