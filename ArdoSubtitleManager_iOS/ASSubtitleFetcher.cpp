/*
 * Searches the Assrt service for subtitles and fetches the file of one hit, reporting to a weakly
 * held delegate under the caller's ticket. A search is one request; a download is two, first for
 * the detail answer and then for the file it names. Each request runs in a session of its own,
 * whose callback keeps the fetcher alive. Both answers are judged in the same order: no response,
 * bad HTTP status or empty body, undecodable body, then the service's own status. An address that
 * cannot be built is reported before the call returns.
 */
#include "ArdoSubtitleManager_iOS/ASSubtitleFetcher.h"

#include "KZPlayerCore/Subtitles/AssrtSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/RequestHelpers.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <algorithm>

using namespace modelfield;

namespace {

// Missing, empty and all-whitespace text count alike, since all_of is true for an empty range. The
// unsigned char matters because isspace is undefined for negative values, which the bytes of
// non-ASCII titles can be where char is signed.
bool blank(const std::optional<std::string>& text) {
    if (!text) return true;
    return std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c); });
}

// A session of its own, without a delegate: the platform's default challenge handling, and
// callbacks on the session's own serial queue. It goes away once its one task has ended.
std::shared_ptr<URLSession> requestSession() {
    return URLSession::make(URLSessionConfiguration{});
}

} // namespace

// The first name that is not blank wins and is returned as it came, with any spaces around it. The
// fixed text stands in when both are blank.
std::string ASSearchResult::displayName() const {
    if (!blank(native_name)) return *native_name;
    if (!blank(videoname)) return *videoname;
    return "unkown";
}

URL ASSubtitleFetcher::defaultBaseURL() {
    return AssrtSubtitleDataSource::defaultBaseURL();
}

std::string ASSubtitleFetcher::defaultAPIToken() {
    return AssrtSubtitleDataSource::defaultAPIToken();
}

// search and download call shared_from_this, which needs an object already owned by a shared_ptr,
// so fetchers are to be made through here.
std::shared_ptr<ASSubtitleFetcher> ASSubtitleFetcher::make(std::weak_ptr<ASSubtitleFetcherDelegate> delegate,
                                                           URL baseURL, std::string token) {
    return std::shared_ptr<ASSubtitleFetcher>(new ASSubtitleFetcher(std::move(delegate), std::move(baseURL), std::move(token)));
}

ASSubtitleFetcher::ASSubtitleFetcher(std::weak_ptr<ASSubtitleFetcherDelegate> delegate, URL baseURL, std::string token)
    : delegate_(std::move(delegate)), baseURL_(std::move(baseURL)), token_(std::move(token)) {}

// The token travels in the query of each API request, so an error text that quotes the address
// would contain it. New messages belong here too, so that it is taken out of them.
void ASSubtitleFetcher::print(const std::string& line) const {
    printRedacted(line, {token_});
}

std::optional<URL> ASSubtitleFetcher::endpoint(const std::string& path,
                                               const std::vector<std::pair<std::string, std::string>>& items) const {
    std::string base = baseURL_.absoluteString();
    // Bases ending in /api and /api/ both lead to /api/v1/sub/search. The empty test comes first
    // because back() on an empty string is undefined.
    if (base.empty() || base.back() != '/') base += '/';
    auto url = URL::string(base + path);
    if (!url) return std::nullopt;
    return appendingQueryItems(*url, items);
}

void ASSubtitleFetcher::search(uint64_t ticket, const std::string& keyword) {
    // The callback gets its own copy of the weak pointer and does not keep the delegate alive. If
    // the delegate is gone by then, the outcome is dropped.
    auto delegate = delegate_;
    auto url = endpoint("v1/sub/search", {{"token", token_}, {"q", keyword}, {"pos", "0"}, {"is_file", "1"}});
    if (!url) {
        if (auto d = delegate.lock()) d->searchDidFail(ticket, SubtitleLoadError::NoResult);
        return;
    }
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, searchTimeout);
    // Holds the fetcher until the callback has run, even if its owner lets go of it in the
    // meantime; print still needs the token then.
    auto self = shared_from_this();
    auto session = requestSession();
    withBound(session
        ->dataTask(request,
                   [self, delegate, ticket](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                            std::optional<NSError> error) {
                       auto fail = [&](SubtitleLoadError e) {
                           if (auto d = delegate.lock()) d->searchDidFail(ticket, e);
                       };
                       // A status of 0 counts as no HTTP answer at all. This has to come before
                       // the next check, which reads the response without testing it.
                       if (!response || response->statusCode == 0) {
                           if (error) self->print("[ASSubtitleFetcher] search " + error->localizedDescription());
                           return fail(SubtitleLoadError::NoResult);
                       }
                       // An empty body is a failure even with a good status: a 204, for example,
                       // ends as NetworkError.
                       if (response->statusCode < 200 || response->statusCode > 299 || !data || data->empty()) {
                           self->print("[ASSubtitleFetcher] search " +
                                       (error ? error->localizedDescription() : std::string("network fail")) + " ");
                           return fail(SubtitleLoadError::NetworkError);
                       }
                       ASSearchResponse decoded;
                       // The decoder reports broken JSON and missing or mistyped fields by
                       // throwing. Caught here, they become an outcome for the delegate instead of
                       // escaping into the session's queue.
                       try {
                           decoded = ASSearchResponse::decode(data->toString());
                       } catch (const std::exception& e) {
                           self->print(std::string("[ASSubtitleFetcher] search decode error :") + e.what());
                           return fail(SubtitleLoadError::DecodeFail);
                       }
                       // The service can refuse a request in a body that arrived with a good HTTP
                       // status, so its own status is checked as well; only 0 is success.
                       if (decoded.status != 0) {
                           self->print("[ASSubtitleFetcher] search decode error :" +
                                       (error ? error->localizedDescription() : std::string("APIError")));
                           return fail(SubtitleLoadError::ApiError);
                       }
                       // Status 0 without a sub is a search that found nothing: it finishes with
                       // an empty list and is not a failure.
                       auto hits = decoded.sub ? std::move(decoded.sub->subs) : std::vector<ASSearchResult>{};
                       if (auto d = delegate.lock()) d->searchDidFinish(ticket, std::move(hits));
                   }), kSubtitleAnswerBytes)
        ->resume();
    // Lets the task already started run to its end and then closes the session. It has to come
    // after the task is made, since an invalidated session takes no new ones.
    session->finishTasksAndInvalidate();
}

// Only the id of the hit is used; name and address come from the detail answer. The folder is
// copied into the callback, which outlives this call.
void ASSubtitleFetcher::download(uint64_t ticket, const ASSearchResult& hit, const std::string& folder) {
    auto delegate = delegate_;
    auto url = endpoint("v1/sub/detail", {{"token", token_}, {"id", std::to_string(hit.id)}});
    if (!url) {
        if (auto d = delegate.lock()) d->downloadDidFail(ticket, SubtitleLoadError::NoResult);
        return;
    }
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, detailTimeout);
    auto self = shared_from_this();
    auto session = requestSession();
    withBound(session
        ->dataTask(request,
                   [self, delegate, ticket, folder](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                                    std::optional<NSError> error) {
                       auto fail = [&](SubtitleLoadError e) {
                           if (auto d = delegate.lock()) d->downloadDidFail(ticket, e);
                       };
                       if (!response || response->statusCode == 0) return fail(SubtitleLoadError::NoResult);
                       if (response->statusCode < 200 || response->statusCode > 299 || !data || data->empty()) {
                           self->print("[ASSubtitleFetcher] download " +
                                       (error ? error->localizedDescription() : std::string("network fail")) + " ");
                           return fail(SubtitleLoadError::NetworkError);
                       }
                       ASDetailResponse decoded;
                       try {
                           decoded = ASDetailResponse::decode(data->toString());
                       } catch (const std::exception& e) {
                           self->print(std::string("[ASSubtitleFetcher] downloaddecode error :") + e.what());
                           return fail(SubtitleLoadError::DecodeFail);
                       }
                       if (decoded.status != 0) {
                           self->print("[ASSubtitleFetcher] download " +
                                       (error ? error->localizedDescription() : std::string("APIError")) + " ");
                           return fail(SubtitleLoadError::ApiError);
                       }
                       // Makes front() below valid. An answer without files is a failure here,
                       // unlike an empty search.
                       if (!decoded.sub || decoded.sub->subs.empty()) return fail(SubtitleLoadError::NoResult);
                       // Only the first file listed is fetched. The ticket is handed on, so the
                       // caller sees both requests as one download.
                       self->downloadSubtitleFile(ticket, decoded.sub->subs.front(), folder);
                   }), kSubtitleAnswerBytes)
        ->resume();
    session->finishTasksAndInvalidate();
}

void ASSubtitleFetcher::downloadSubtitleFile(uint64_t ticket, const ASSubtitleDetail& detail, const std::string& folder) {
    auto delegate = delegate_;
    // Captures by value, unlike the fail in the two API callbacks, because it is stored in the
    // task's callback and used after this function has returned.
    auto fail = [delegate, ticket](SubtitleLoadError e) {
        if (auto d = delegate.lock()) d->downloadDidFail(ticket, e);
    };
    auto url = detail.url ? URL::string(*detail.url) : std::nullopt;
    // A text such as "files/a.srt" may parse as a relative URL but names nothing that can be
    // requested, so a scheme is demanded too.
    if (!url || !url->scheme()) return fail(SubtitleLoadError::DownloadURLInvalid);
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, fileTimeout);
    auto self = shared_from_this();
    // Has to stay below the check above, which also ensures that detail.url is set. The filename
    // comes from the service, so it goes through safeFileName before it is joined to the folder's
    // path.
    std::string name = safeFileName(detail.filename, *detail.url, "subtitle.srt");
    auto session = requestSession();
    withBound(session
        ->downloadTask(request,
                       [self, delegate, ticket, folder, name, fail](std::optional<URL> location,
                                                                   std::optional<HTTPURLResponse> response,
                                                                   std::optional<NSError> error) {
                           // Transport errors, a missing file and bad HTTP statuses all end as
                           // DownloadURLInvalid; only the printed line tells them apart.
                           if (error || !location || !response) {
                               self->print("[ASSubtitleFetcher] downloadSubtitleFile download error :" +
                                           (error ? error->localizedDescription() : std::string("no file")));
                               return fail(SubtitleLoadError::DownloadURLInvalid);
                           }
                           // An error page is not a subtitle: nothing is saved.
                           if (response->statusCode < 200 || response->statusCode > 299) {
                               self->print("[ASSubtitleFetcher] downloadSubtitleFile download error :HTTP " +
                                           std::to_string(response->statusCode));
                               return fail(SubtitleLoadError::DownloadURLInvalid);
                           }
                           std::string destination = folder + "/" + name;
                           auto moved = FileManager::defaultManager().moveItem(location->path(), destination);
                           // moveItem returns an error, or nothing on success. A failed move
                           // counts as a failure only if no file is at the destination; one
                           // already there under that name is delivered.
                           if (moved && !FileManager::defaultManager().fileExists(destination)) {
                               self->print("[ASSubtitleFetcher] downloadSubtitleFile download error :" +
                                           moved->localizedDescription());
                               return fail(SubtitleLoadError::DownloadURLInvalid);
                           }
                           // The last step hands over three ways to report: finished with a list
                           // of files, failed, or a line to print. The ticket is bound into the
                           // first two, so the helper needs to know nothing of it.
                           deliverDownloadedFile(
                               destination,
                               [delegate, ticket](std::vector<URL> files) {
                                   if (auto d = delegate.lock()) d->downloadDidFinish(ticket, std::move(files));
                               },
                               fail, [self](const std::string& line) { self->print("[ASSubtitleFetcher] " + line); });
                       }), kSubtitleDownloadBytes)
        ->resume();
    session->finishTasksAndInvalidate();
}
