// Listing, search, attributes, storage and reachability: one PROPFIND each.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/RFCDate.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "ArdoFileProvider/WebDAV/DavResponseStream.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVListingLimit.h"
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"

#include <charconv>

namespace K = URLResourceKeys;

namespace {

// Accepts only text that is a decimal number from end to end: "12" and "+12" give 12, while "",
// "12 KB" and "12.5" give none. A number too large for 64 bits also gives none instead of a
// clipped value.
std::optional<int64_t> integer64(const std::string& text) {
    std::string_view digits(text);
    // std::from_chars takes a minus sign but refuses a plus, so one leading plus is removed first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The error code catches overflow and text without digits; the end pointer catches anything
    // left over after the digits.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Also used when the provider was released before its answer came, so the caller still hears an
// outcome.
NSError cancelledError(const std::optional<URL>& url) {
    return urlError(NSURLErrorCancelled, url);
}

} // namespace

void WebDAVFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    contentsOfDirectory(path, {}, std::move(completionHandler));
}

void WebDAVFileProvider::contentsOfDirectory(const std::string& path, const std::vector<URLResourceKey>& including,
                                             ListingCompletion completionHandler) {
    // The listing is a one-level search that lets every entry through. The progress that search()
    // returns is dropped here, so a caller of this form has no handle to cancel with.
    search(path, false, false, FilePredicate::value(true), including, nullptr, std::move(completionHandler));
}

std::shared_ptr<Progress> WebDAVFileProvider::searchFiles(const std::string& path, bool recursive,
                                                          const FilePredicate& query,
                                                          FoundItemHandler foundItemHandler,
                                                          ListingCompletion completionHandler) {
    return search(path, false, recursive, query, {}, std::move(foundItemHandler), std::move(completionHandler));
}

// Sends one PROPFIND and parses its body while it loads, but filters and reports entries only in
// the completion, once the body is whole. `withoutTrailingSlash` chooses the form of the folder's
// URL and also marks the second try, which is what limits a search to two requests.
std::shared_ptr<Progress> WebDAVFileProvider::search(const std::string& path, bool withoutTrailingSlash,
                                                     bool recursive, const FilePredicate& query,
                                                     const std::vector<URLResourceKey>& including,
                                                     FoundItemHandler foundItemHandler,
                                                     ListingCompletion completionHandler) {
    // "/a" and "/a/" both become "/a/"; the second try then takes the slash off and asks for "/a".
    std::string folder = path.ends_with("/") ? path : path + "/";
    if (withoutTrailingSlash) folder.pop_back();
    URL folderURL = url(folder);
    URLRequest request = propfindRequest(folderURL, recursive ? "infinity" : "1", including);
    // The number of entries is unknown until the answer has been read, so the total stays
    // indeterminate and only the completed count grows.
    auto progress = Progress::make(-1);
    progress->setUserInfoObject(folderURL, NSProgressFileURLKey);
    // Lets a plain listing skip building the predicate attributes of each entry.
    bool everything = query.kind() == FilePredicate::Kind::truePredicate;

    // A weak reference, so that a slow request does not keep a released provider alive.
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    // The three bounds are read once and captured, so that a failure is judged by the same values
    // the task ran with, even if the settings change during the load.
    const int64_t listingLimit = WebDAVListingLimit::maximumListingBytes();
    const int64_t sessionLimit = session()->configuration().maximumBufferedBodyBytes;
    const double deadline = WebDAVListingLimit::listingDeadline(session()->configuration(), request);
    // The body is read while it loads (see DavResponseStream); the files are filtered and
    // reported on the delegate queue once it is whole.
    const std::string folderPath = slashedPath(folderURL);
    // The maker holds copies of the folder path and base URL instead of the provider, so it can go
    // on while the body loads even if the provider is released. It returns null for the folder's
    // own record, which a PROPFIND of depth 1 or infinity includes beside the children.
    auto stream = std::make_shared<DavResponseStream>(
        baseURL(), [folderPath, baseURL = baseURL()](DavResponse& record) -> std::shared_ptr<FileObject> {
            if (isFolderItself(record.href, folderPath)) return nullptr;
            return WebDavFileObject::make(std::move(record), baseURL);
        });
    auto task = session()->dataTask(request, [weak, path, withoutTrailingSlash, recursive, query, including,
                                              foundItemHandler, completionHandler, progress, folderURL,
                                              everything, listingLimit, sessionLimit, deadline, folderPath,
                                              stream](std::optional<Data> data,
                                                      std::optional<HTTPURLResponse> response,
                                                      std::optional<NSError> error) {
        auto complete = [&](std::vector<std::shared_ptr<FileObject>> items, std::optional<NSError> result) {
            // A body that failed or was refused is not read on: its batches end before the caller hears.
            if (result) stream->abandon();
            if (completionHandler) completionHandler(std::move(items), std::move(result));
        };
        if (error) {
            // A load stopped by the listing's own size or time bound gets an error that names that
            // bound; other transport errors go to the caller unchanged.
            auto bounded =
                WebDAVListingLimit::listingFailure(*error, listingLimit, sessionLimit, deadline, path);
            return complete({}, bounded ? bounded : error);
        }
        auto provider = weak.lock();
        if (!provider) return complete({}, cancelledError(folderURL));
        // A cancel that comes after the body has loaded can no longer stop the task, so it is
        // honoured here before any entry is reported.
        if (progress->isCancelled()) return complete({}, cancelledError(folderURL));
        // Without an HTTP response the status is 0, which passes as success here and leaves the
        // outcome to the body.
        int status = response ? response->statusCode : 0;
        if (status >= 300) {
            // Some servers answer a folder only without its trailing slash: one more try.
            if (!withoutTrailingSlash && fileProviderHTTPErrorCode(status)) {
                // The second search takes over the completion, so this handler must return without
                // calling it; otherwise the caller would hear twice. As it is started with
                // `withoutTrailingSlash` true, its own failure is reported and not tried again.
                auto retry =
                    provider->search(path, true, recursive, query, including, foundItemHandler, completionHandler);
                // The caller holds the first progress: cancelling it cancels the second try too.
                progress->setCancellationHandler([retry] { retry->cancel(); });
                // complete() does not run on this path, so the stream has to be ended by hand.
                stream->abandon();
                return;
            }
            return complete({}, FileProviderWebDavError::make(status, path, data, provider->url(path)).nsError());
        }
        std::vector<std::shared_ptr<FileObject>> items;
        // A successful answer without a body is an empty listing, not an error. complete()
        // abandons the stream only when it carries an error, hence the explicit call.
        if (!data) {
            stream->abandon();
            return complete({}, std::nullopt);
        }
        bool showHidden = provider->showHiddenFiles().value_or(false);
        // Both ways of reading the body end here, so the filter, the hidden-entry rule and the
        // count are the same for each. An entry is added to the result before the handler hears of
        // it, and the completed count equals the entries kept: 3 kept out of 10 read gives 3.
        auto take = [&](std::shared_ptr<FileObject> file) {
            if (!everything && !query.evaluate(file->predicateAttributes())) return;
            if (!showHidden && file->isHidden()) return;
            items.push_back(file);
            progress->setCompletedUnitCount(static_cast<int64_t>(items.size()));
            if (foundItemHandler) foundItemHandler(file);
        };
        bool readable = true;
        // When the stream can't give the files for a body of this size, the whole body is parsed
        // again from `data`. Nothing has been reported by then, so no entry is handed out twice.
        // This second reading bypasses the stream's maker and must therefore leave out the folder
        // itself.
        if (auto files = stream->finish(data->size())) {
            for (auto& file : *files)
                take(std::move(file));
        } else {
            const auto& baseURL = provider->baseURL();
            readable = DavResponse::readEach(*data, baseURL, [&](DavResponse& record) {
                if (isFolderItself(record.href, folderPath)) return;
                if (auto file = WebDavFileObject::make(std::move(record), baseURL)) take(std::move(file));
            });
        }
        // An answer that is no multistatus (a login page, a proxy's error) is no empty folder.
        if (!readable)
            return complete({}, FileProviderWebDavError::unreadable(status, path, data, folderURL).nsError());
        complete(std::move(items), std::nullopt);
    });
    // The bounds, the observer and the cancellation handler are all set before resume(); an
    // observer added later could miss the first bytes of the body.
    task->setMaximumBufferedBodyBytes(listingLimit);
    task->setMaximumDuration(deadline);
    task->setBodyObserver([stream](std::string_view piece) { stream->append(piece); });
    // The task's completion holds the progress, so a strong task reference in the progress's
    // handler would make the two keep each other alive.
    std::weak_ptr<URLSessionTask> weakTask = task;
    progress->setCancellationHandler([weakTask] {
        if (auto running = weakTask.lock()) running->cancel();
    });
    progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
    task->resume();
    return progress;
}

void WebDAVFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    attributesOfItem(path, {}, std::move(completionHandler));
}

// Asks with Depth 0, for the item alone, and then looks for the record whose path matches the one
// asked for.
void WebDAVFileProvider::attributesOfItem(const std::string& path, const std::vector<URLResourceKey>& including,
                                          ItemCompletion completionHandler) {
    URL itemURL = url(path);
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    runDataTask(propfindRequest(itemURL, "0", including), std::nullopt,
                [weak, path, itemURL, completionHandler](std::optional<Data> data,
                                                         std::optional<HTTPURLResponse> response,
                                                         std::optional<NSError> error) {
                    auto complete = [&](std::shared_ptr<FileObject> file, std::optional<NSError> result) {
                        if (completionHandler) completionHandler(std::move(file), std::move(result));
                    };
                    if (error) return complete(nullptr, error);
                    auto provider = weak.lock();
                    if (!provider) return complete(nullptr, cancelledError(itemURL));
                    // Kept aside and not returned at once: an error status whose body still holds
                    // a readable record delivers both the file and the error.
                    std::optional<NSError> serverError;
                    if (response && response->statusCode >= 300)
                        serverError =
                            FileProviderWebDavError::make(response->statusCode, path, data, itemURL).nsError();
                    if (!data) return complete(nullptr, serverError);
                    std::vector<std::shared_ptr<FileObject>> files;
                    for (const auto& record : DavResponse::parse(*data, provider->baseURL()))
                        if (auto file = WebDavFileObject::make(record, provider->baseURL())) files.push_back(file);
                    if (files.empty()) return complete(nullptr, serverError);
                    // The answer names the item by its own spelling of the path; the first
                    // record stands for the item when none names it as asked.
                    std::string wanted = path.starts_with("/") ? path : "/" + path;
                    // Brings the path to the form used for the comparison: "a/b/" becomes "/a/b".
                    // The length check keeps the root as "/" and not empty.
                    while (wanted.size() > 1 && wanted.ends_with("/"))
                        wanted.pop_back();
                    for (const auto& file : files)
                        if (file->path() == wanted) return complete(file, serverError);
                    // The file takes the caller's path in place of the server's spelling, so later
                    // calls made with it address the same item.
                    files.front()->setPath(wanted);
                    complete(files.front(), serverError);
                });
}

// Transport errors and the status are not looked at: only a body with at least one record gives a
// volume, and everything else ends in null.
void WebDAVFileProvider::storageProperties(StorageCompletion completionHandler) {
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    auto request = propfindRequest(*baseURL(), "0",
                                   {K::volumeTotalCapacityKey, K::volumeAvailableCapacityKey, K::creationDateKey});
    runDataTask(request, std::nullopt,
                [weak, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                          std::optional<NSError>) {
                    auto complete = [&](std::shared_ptr<VolumeObject> volume) {
                        if (completionHandler) completionHandler(std::move(volume));
                    };
                    auto provider = weak.lock();
                    if (!provider || !data) return complete(nullptr);
                    auto records = DavResponse::parse(*data, provider->baseURL());
                    if (records.empty()) return complete(nullptr);
                    // Depth 0 asks about the base folder alone, so the first record is the one
                    // that counts.
                    const auto& prop = records.front().prop;
                    auto value = [&](const char* name) -> std::optional<std::string> {
                        auto it = prop.find(name);
                        if (it == prop.end()) return std::nullopt;
                        return it->second;
                    };
                    auto volume = std::make_shared<VolumeObject>(ResourceValues{});
                    if (auto created = value("creationdate")) volume->setCreationDate(dateFromRFCString(*created));
                    auto available = value("quota-available-bytes");
                    // A missing or unreadable value counts as 0 available bytes, which also enters
                    // the total below.
                    int64_t availableBytes = available ? integer64(*available).value_or(0) : 0;
                    volume->setAvailableCapacity(availableBytes);
                    int64_t total = 0;
                    // The total is derived as used plus available: 300 used and 700 available give
                    // 1000. If the used value is missing or unreadable, or the sum overflows, the
                    // total is left unset.
                    if (auto used = value("quota-used-bytes"))
                        if (auto usedBytes = integer64(*used);
                            usedBytes && !__builtin_add_overflow(*usedBytes, availableBytes, &total))
                            volume->setTotalCapacity(total);
                    complete(volume);
                });
}

// Depth 0 on the base URL with a 30 second timeout, shorter than the default of propfindRequest().
// The body matters only to the Alist login check; otherwise the status alone decides.
void WebDAVFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    auto request = propfindRequest(*baseURL(), "0", {K::volumeTotalCapacityKey, K::volumeAvailableCapacityKey}, 30);
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    runDataTask(request, std::nullopt,
                [weak, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                          std::optional<NSError> error) {
                    // No response counts as 400, so a transport failure answers false. A 207 gives
                    // true, and a 401 gives false without an error unless the load itself failed.
                    int status = response ? response->statusCode : 400;
                    // An Alist server may refuse WebDAV to an account whose login works.
                    auto provider = weak.lock();
                    // alistReachability() takes over the completion here, so it must not be called
                    // below as well.
                    if (provider && provider->isAlistWebDav() && status >= 400 && fileProviderHTTPErrorCode(status))
                        return provider->alistReachability(status, std::move(data), error, completionHandler);
                    if (completionHandler) completionHandler(status < 400, error);
                });
}
