// Construction, the request form, listing, attributes and the recursive video scan.

#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Core/ResourceValue.h"
#include "ArdoFileProvider/Drives/DriveProviderArchive.h"
#include "ArdoFileProvider/Drives/BaiduDriveAnswer.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProviderDetail.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Drives/FileProviderBaiduDriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/UserDefaults.h"

#include <charconv>
#include <mutex>
#include <utility>

namespace BaiduDriveDetail {

FileProviderHTTPErrorCode statusCode(int status) {
    if (auto code = fileProviderHTTPErrorCode(status)) return *code;
    return static_cast<FileProviderHTTPErrorCode>(status);
}

std::string withoutToken(std::string text, const std::string& token) {
    static const std::string item = "access_token=";
    for (std::size_t at = text.find(item); at != std::string::npos; at = text.find(item, at)) {
        auto end = text.find_first_of("&#", at);
        // Take the item with one of its "&" separators, so the query stays well formed.
        std::size_t from = at, to = end == std::string::npos ? text.size() : end;
        if (to < text.size() && text[to] == '&')
            ++to;
        else if (from > 0 && text[from - 1] == '&')
            --from;
        text.erase(from, to - from);
        at = from;
    }
    // A token quoted outside a query (a description) goes as well; a short one could match
    // ordinary words, and such tokens do not exist outside tests.
    if (token.size() >= 8)
        for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, token.size(), "<token>");
    return text;
}

NSError scrubbed(NSError error, const std::string& token) {
    for (auto& [key, value] : error.userInfo)
        value = withoutToken(std::move(value), token);
    if (error.underlyingError)
        error.underlyingError = std::make_shared<const NSError>(scrubbed(*error.underlyingError, token));
    return error;
}

std::optional<NSError> scrubbed(std::optional<NSError> error, const std::string& token) {
    if (!error) return error;
    return scrubbed(std::move(*error), token);
}

NSError pageFailure(const std::optional<HTTPURLResponse>& response, const std::optional<NSError>& error,
                    const std::optional<Data>& data, const std::string& path, const std::string& token,
                    const std::optional<URL>& url) {
    if (error) return scrubbed(*error, token);
    if (response && response->statusCode >= 300)
        return FileProviderBaiduDriveError::make(statusCode(response->statusCode), path, data).nsError();
    if (auto refused = BaiduDriveAnswer::refusal(data)) return *refused;
    return urlError(NSURLErrorBadServerResponse, url);
}

} // namespace BaiduDriveDetail

using namespace BaiduDriveDetail;

std::string BaiduDriveFileProvider::host() {
    std::string text = DriveRequests::hostSetting(hostSettingKey, defaultHost);
    if (!URL::string(text + "/")) text = defaultHost;
    return text;
}

std::shared_ptr<BaiduDriveFileProvider> BaiduDriveFileProvider::make(std::optional<URLCredential> credential,
                                                                     std::shared_ptr<URLCache> cache) {
    return std::make_shared<BaiduDriveFileProvider>(PrivateKey{}, std::move(credential), std::move(cache));
}

std::shared_ptr<BaiduDriveFileProvider> BaiduDriveFileProvider::decode(const ResourceValues& archive) {
    return decodeDriveProvider<BaiduDriveFileProvider>(archive);
}

BaiduDriveFileProvider::BaiduDriveFileProvider(PrivateKey, std::optional<URLCredential> credential,
                                               std::shared_ptr<URLCache> cache)
    : DriveProvider(kType, std::nullopt, std::move(credential), std::move(cache)),
      fileApiURL_(*URL::string(host() + "/rest/2.0/xpan/file")),
      profileApiURL_(*URL::string(host() + "/rest/2.0/xpan/nas")),
      quotaApiURL_(*URL::string(host() + "/api/quota")),
      fileInfoApiURL_(*URL::string(host() + "/rest/2.0/xpan/multimedia")),
      getMediaSourcesQueue_(DispatchQueue::make(
          "com.lumora.getMediaSourcesQueue", DispatchQueue::Attributes::serial, DispatchQoS::userInitiated)) {
    URLComponents parts(fileApiURL_);
    panHost_ = parts.percentEncodedHost.value_or("");
    if (parts.port) panHost_ += ":" + std::to_string(*parts.port);
}

std::string BaiduDriveFileProvider::accessToken() const {
    auto login = credential();
    return login && login->password ? *login->password : std::string();
}

std::optional<NSError> BaiduDriveFileProvider::missingToken() const {
    if (!accessToken().empty()) return std::nullopt;
    return urlError(NSURLErrorUserAuthenticationRequired, fileApiURL_);
}

NSError BaiduDriveFileProvider::scrubbed(NSError error) const {
    return BaiduDriveDetail::scrubbed(std::move(error), accessToken());
}

std::optional<NSError> BaiduDriveFileProvider::scrubbed(std::optional<NSError> error) const {
    return BaiduDriveDetail::scrubbed(std::move(error), accessToken());
}

std::optional<URLRequest> BaiduDriveFileProvider::apiRequest(const URL& base,
                                                             const std::optional<std::string>& method,
                                                             const QueryItems& items) const {
    URLComponents components(base);
    std::vector<URLQueryItem> query;
    if (method) query.emplace_back("method", *method);
    query.emplace_back("access_token", accessToken());
    for (const auto& [name, value] : items)
        query.emplace_back(name, value);
    // Encodes "+" as "%2B" in every value, not only in the paths: the drive reads a bare "+"
    // as a space wherever it stands.
    components.setQueryItems(std::move(query));
    auto url = components.url();
    if (!url) return std::nullopt;
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "GET";
    setContentType(request, ContentMIMEType::json);
    return request;
}

std::shared_ptr<URLSessionDataTask> BaiduDriveFileProvider::send(const URLRequest& request,
                                                                 DataTaskCompletion completionHandler) {
    // An empty token only earns a refusal for every call: say what is missing instead.
    if (auto missing = missingToken()) {
        dispatch_queue()->async(
            [completionHandler, missing] { completionHandler(std::nullopt, std::nullopt, missing); });
        return nullptr;
    }
    auto task = session()->dataTask(request, std::move(completionHandler));
    task->resume();
    return task;
}

NSError BaiduDriveFileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                            const std::optional<Data>& data) {
    return FileProviderBaiduDriveError::make(code, path, data).nsError();
}

void BaiduDriveFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    auto request =
        apiRequest(fileInfoApiURL_, "filemetas",
                   {{"fsids", "[" + path + "]"}, {"needmedia", "1"}, {"dlink", "1"}, {"thumb", "1"}});
    if (!request) {
        dispatch_queue()->async([completionHandler, url = fileInfoApiURL_] {
            completionHandler(nullptr, urlError(NSURLErrorBadURL, url));
        });
        return;
    }
    std::string token = accessToken();
    send(*request, [token, completionHandler, errorURL = fileInfoApiURL_](std::optional<Data> data,
                                                                          std::optional<HTTPURLResponse>,
                                                                          std::optional<NSError> error) {
        if (error) return completionHandler(nullptr, BaiduDriveDetail::scrubbed(*error, token));
        if (auto item = BaiduDriveAnswer::firstItem(data)) return completionHandler(item, std::nullopt);
        // An answer without the item is a failure the caller must see, not an empty success.
        if (auto refused = BaiduDriveAnswer::refusal(data)) return completionHandler(nullptr, refused);
        completionHandler(nullptr, urlError(NSURLErrorBadServerResponse, errorURL));
    });
}

// One scan: the search with the token its pages are asked with.
struct BaiduDriveFileProvider::Search : DriveVideoSearch<BaiduDriveFileProvider> {
    std::string accessToken;
    std::optional<URL> listURL; // named by a failed page's error

    // True when one of `ids` is no entry reported before.
    bool anyUnvisited(const std::vector<int64_t>& ids) {
        std::lock_guard lock(mutex);
        for (auto id : ids)
            if (!visited.count(std::to_string(id))) return true;
        return false;
    }
};

struct BaiduDriveFileProvider::ListAllAnswer {
    std::optional<Data> data;
    std::optional<HTTPURLResponse> response;
    std::optional<NSError> error;
};

// One listall page asked for. Its answer is read only once the page before it keeps it, after
// that page's finds are reported, so that pages report in order; it is dropped (cancelled, its
// answer unread) when that page's full parse does not lead to it.
struct BaiduDriveFileProvider::ListAllPage {
    enum class Verdict { pending, kept, dropped };
    int64_t start = 0;
    std::mutex mutex; // guards the three below
    Verdict verdict = Verdict::pending;
    std::shared_ptr<const ListAllAnswer> arrived; // an answer that came while pending
    std::weak_ptr<URLSessionDataTask> task;

    // Records the verdict; gives the answer that came while pending, and the request.
    std::pair<std::shared_ptr<const ListAllAnswer>, std::shared_ptr<URLSessionDataTask>> decide(bool keep) {
        std::lock_guard lock(mutex);
        verdict = keep ? Verdict::kept : Verdict::dropped;
        return {std::exchange(arrived, nullptr), task.lock()};
    }
    // An answer that comes while the verdict is pending is kept for it; otherwise the verdict.
    Verdict arrive(const std::shared_ptr<const ListAllAnswer>& answer) {
        std::lock_guard lock(mutex);
        if (verdict == Verdict::pending) arrived = answer;
        return verdict;
    }
    void sentAs(const std::shared_ptr<URLSessionDataTask>& sent) {
        std::lock_guard lock(mutex);
        task = sent;
    }
};

struct BaiduDriveFileProvider::FolderListing {
    std::weak_ptr<BaiduDriveFileProvider> provider;
    std::string folder;
    bool showHidden = false;
    std::optional<URL> errorURL;
    std::string token;
    std::shared_ptr<DispatchQueue> queue; // where a page that came early is read
    ListingCompletion completionHandler;
    std::vector<std::shared_ptr<FileObject>> items;

    // Only the page the one before kept ends the listing, so this runs once.
    void finish(std::optional<NSError> error) {
        if (completionHandler)
            completionHandler(std::move(items), BaiduDriveDetail::scrubbed(std::move(error), token));
        completionHandler = nullptr;
    }
};

std::shared_ptr<Progress> BaiduDriveFileProvider::searchVideos(const std::string& path,
                                                               std::optional<std::string>,
                                                               FoundItemHandler foundItemsHandler,
                                                               OperationCompletion completionHandler) {
    auto progress = Progress::make(-1);
    auto search = std::make_shared<Search>();
    // Cancelling the returned progress stops this walk; its first step leaves the hold.
    search->start(std::static_pointer_cast<BaiduDriveFileProvider>(self()), beginVideoSearch(),
                  std::move(foundItemsHandler), std::move(completionHandler), *progress);
    search->accessToken = accessToken();
    search->listURL = fileInfoApiURL_;
    if (auto missing = missingToken()) {
        search->leave(missing);
        return progress;
    }
    std::string start = path.empty() ? "/" : path;
    dispatch_queue()->async([search, start] {
        auto provider = search->provider.lock();
        if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
        if (auto first = provider->requestListAllPage(search, start, 0)) settle(search, start, first, true);
        search->leave(std::nullopt);
    });
    return progress;
}

std::shared_ptr<BaiduDriveFileProvider::ListAllPage>
BaiduDriveFileProvider::requestListAllPage(const std::shared_ptr<Search>& search, const std::string& path,
                                           int64_t start) {
    search->join();
    if (search->token->isStopped()) {
        search->leave(std::nullopt);
        return nullptr;
    }
    providerLog(ProviderLogLevel::debug, "get contents of baidu folder: " + path, true);
    auto request = apiRequest(fileInfoApiURL_, "listall",
                              {{"path", path},
                               {"recursion", "1"},
                               {"web", "1"},
                               {"start", std::to_string(start)},
                               {"limit", std::to_string(listAllPageSize)}});
    if (!request) {
        search->leave(urlError(NSURLErrorBadURL, fileInfoApiURL_));
        return nullptr;
    }
    auto page = std::make_shared<ListAllPage>();
    page->start = start;
    auto task =
        send(*request, [search, path, page](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                            std::optional<NSError> error) {
            auto answer = std::make_shared<const ListAllAnswer>(
                ListAllAnswer{std::move(data), std::move(response), std::move(error)});
            const auto verdict = page->arrive(answer);
            if (verdict == ListAllPage::Verdict::pending) return;
            if (verdict == ListAllPage::Verdict::dropped) return search->leave(std::nullopt);
            readListAllPage(search, path, page->start, *answer);
        });
    page->sentAs(task);
    return page;
}

void BaiduDriveFileProvider::settle(const std::shared_ptr<Search>& search, const std::string& path,
                                    const std::shared_ptr<ListAllPage>& page, bool keep) {
    const auto [arrived, task] = page->decide(keep);
    if (!keep) {
        // A cancelled task still completes, and leaves then.
        if (arrived)
            search->leave(std::nullopt);
        else if (task)
            task->cancel();
        return;
    }
    if (!arrived) return;
    // Read on the queue, not inside the page before: when answers come faster than they are
    // read, each page's reading would nest in the one before.
    search->queue->async(
        [search, path, start = page->start, arrived] { readListAllPage(search, path, start, *arrived); });
}

void BaiduDriveFileProvider::readListAllPage(const std::shared_ptr<Search>& search, const std::string& path,
                                             int64_t start, const ListAllAnswer& page) {
    const auto& [data, response, error] = page;
    bool delivered = !error && (!response || response->statusCode < 300);
    // The next page is asked for as soon as a quick look at this answer finds its cursor and an
    // entry not listed before; the drive answers it while this one is parsed. The parse then
    // keeps it, or drops it when it reads the answer otherwise.
    std::shared_ptr<ListAllPage> early;
    if (delivered)
        if (auto hint = BaiduDriveAnswer::pageHint(data);
            hint && hint->nextCursor && *hint->nextCursor > start &&
            (hint->ids.empty() || search->anyUnvisited(hint->ids)))
            if (auto provider = search->provider.lock())
                early = provider->requestListAllPage(search, path, *hint->nextCursor);
    auto answer = delivered ? BaiduDriveAnswer::listAnswer(data) : std::nullopt;
    if (!answer) {
        if (early) settle(search, path, early, false);
        auto failure = pageFailure(response, error, data, path, search->accessToken, search->listURL);
        providerLog(ProviderLogLevel::debug,
                    "baidu folder " + path + " failed: " + failure.localizedDescription(), true);
        return search->leave(failure);
    }
    // The drive walks the tree itself; an answer whose walk comes back through a folder repeats
    // entries already listed. Each entry counts once, and a page that brings nothing new ends the
    // walk, as a cursor that does not move on does. The entries are told apart by their ids
    // alone: their records are built after the next page is asked for.
    std::vector<const nlohmann::json*> fresh;
    bool anyEntry = false;
    if (auto list = answer->find("list"); list != answer->end())
        for (const auto& entry : *list)
            if (auto identity = BaiduDriveFileObject::identity(entry)) {
                anyEntry = true;
                if (search->firstVisit(*identity)) fresh.push_back(&entry);
            }
    bool repeating = anyEntry && fresh.empty();
    std::shared_ptr<ListAllPage> next;
    if (auto cursor = BaiduDriveAnswer::nextCursor(*answer); cursor && *cursor > start && !repeating) {
        if (early && early->start == *cursor) {
            next = std::move(early);
            early.reset();
        } else if (auto provider = search->provider.lock()) {
            next = provider->requestListAllPage(search, path, *cursor);
        } else {
            // Only the failure is noted: this page still holds the scan open.
            search->join();
            search->leave(urlError(NSURLErrorCancelled, std::nullopt));
        }
    }
    if (early) settle(search, path, early, false);
    for (const auto* entry : fresh) {
        auto item = BaiduDriveFileObject::make(*entry);
        if (!item) continue;
        bool find = item->isVideo() || item->isNFO() || item->isVideoInfoImage();
        if (find && !item->isHidden() && search->foundItemsHandler) search->foundItemsHandler(item);
    }
    if (next) settle(search, path, next, true);
    search->leave(std::nullopt);
}

void BaiduDriveFileProvider::contentsOfDirectory(const std::string& path,
                                                 ListingCompletion completionHandler) {
    if (auto missing = missingToken()) {
        dispatch_queue()->async([completionHandler, missing] { completionHandler({}, missing); });
        return;
    }
    auto listing = std::make_shared<FolderListing>();
    listing->provider = std::static_pointer_cast<BaiduDriveFileProvider>(self());
    listing->folder = path.empty() ? "/" : path;
    listing->showHidden = showHiddenFiles().value_or(false);
    listing->errorURL = url(listing->folder);
    listing->token = accessToken();
    listing->queue = dispatch_queue();
    listing->completionHandler = std::move(completionHandler);
    if (auto first = requestListPage(listing, 0))
        settleListPage(listing, first, true);
    else
        listing->finish(urlError(NSURLErrorBadURL, std::nullopt));
}

std::shared_ptr<BaiduDriveFileProvider::ListAllPage>
BaiduDriveFileProvider::requestListPage(const std::shared_ptr<FolderListing>& listing, int64_t start) {
    auto provider = listing->provider.lock();
    if (!provider) return nullptr;
    auto request = provider->apiRequest(provider->fileApiURL_, "list",
                                        {{"dir", listing->folder},
                                         {"start", std::to_string(start)},
                                         {"limit", std::to_string(listPageSize)}});
    if (!request) return nullptr;
    auto page = std::make_shared<ListAllPage>();
    page->start = start;
    auto task = provider->send(*request, [listing, page](std::optional<Data> data,
                                                         std::optional<HTTPURLResponse> response,
                                                         std::optional<NSError> error) {
        auto answer = std::make_shared<const ListAllAnswer>(
            ListAllAnswer{std::move(data), std::move(response), std::move(error)});
        const auto verdict = page->arrive(answer);
        if (verdict == ListAllPage::Verdict::pending) return;
        if (verdict == ListAllPage::Verdict::kept) readListPage(listing, page->start, *answer);
    });
    page->sentAs(task);
    return page;
}

void BaiduDriveFileProvider::settleListPage(const std::shared_ptr<FolderListing>& listing,
                                            const std::shared_ptr<ListAllPage>& page, bool keep) {
    const auto [arrived, task] = page->decide(keep);
    if (!keep) {
        if (!arrived && task) task->cancel();
        return;
    }
    if (!arrived) return;
    // Read on the queue, not inside the page before, so that pages do not nest.
    listing->queue->async(
        [listing, start = page->start, arrived] { readListPage(listing, start, *arrived); });
}

void BaiduDriveFileProvider::readListPage(const std::shared_ptr<FolderListing>& listing, int64_t start,
                                          const ListAllAnswer& page) {
    const auto& [data, response, error] = page;
    // A listing cut short by the provider's release says so rather than look complete.
    if (!listing->provider.lock()) return listing->finish(urlError(NSURLErrorCancelled, std::nullopt));
    if (error) return listing->finish(error);
    if (response && response->statusCode >= 300)
        return listing->finish(NSError(listing->folder, response->statusCode));
    // The next offset is known; a quick look that finds a full page asks for it at once, and the
    // drive answers it while this one is parsed. The parse then keeps it or drops it.
    std::shared_ptr<ListAllPage> early;
    if (auto hint = BaiduDriveAnswer::pageHint(data);
        hint && hint->ids.size() == static_cast<std::size_t>(listPageSize))
        early = requestListPage(listing, start + listPageSize);
    auto parsed = BaiduDriveAnswer::page(data);
    if (!parsed) {
        if (early) settleListPage(listing, early, false);
        return listing->finish(urlError(NSURLErrorBadServerResponse, listing->errorURL));
    }
    for (auto& item : parsed->items)
        if (listing->showHidden || !item->isHidden()) listing->items.push_back(std::move(item));
    // The raw count decides: skipped entries still filled the page.
    if (parsed->entryCount != static_cast<std::size_t>(listPageSize)) {
        if (early) settleListPage(listing, early, false);
        return listing->finish(std::nullopt);
    }
    auto next = std::move(early);
    if (!next) next = requestListPage(listing, start + listPageSize);
    if (!next)
        return listing->finish(listing->provider.lock() ? urlError(NSURLErrorBadURL, listing->errorURL)
                                                        : urlError(NSURLErrorCancelled, std::nullopt));
    settleListPage(listing, next, true);
}
