/*
 * Turns a search or a picked hit into HTTP requests and reports the outcome to the delegate under
 * the caller's ticket. A search is one request whose body OPSearchSubResponse decodes. A download
 * takes two: downloadSubtitleItem posts a file id to get a link, then downloadSubtitleFile fetches
 * the link, moves the file into the folder and hands it to deliverDownloadedFile. Handlers hold
 * the fetcher strongly, so it outlives its requests, and the delegate weakly, so one that is gone
 * gets no report. The mutex guards only languageId_; the other fields are set in the constructor
 * and then only read.
 */
#include "ArdoSubtitleManager_iOS/OPSubtitleFetcher.h"

#include "KZPlayerCore/Subtitles/OpenSubtitleDataSource.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <algorithm>

using namespace modelfield;

namespace {

// The timeout given to all three requests below: the search, the link and the file.
constexpr double requestTimeout = 60;

} // namespace

// Writes only the fields that hold a value, under the keys decodeItem reads, so an absent field
// reads back as none rather than as null or zero. An item with just the id 7 becomes an object
// with the single key "id".
nlohmann::json encode(const OPSubtitleItem& item) {
    nlohmann::json out = nlohmann::json::object();
    if (item.id) out["id"] = *item.id;
    if (item.type) out["type"] = *item.type;
    if (auto& a = item.attributes) {
        nlohmann::json attributes = nlohmann::json::object();
        if (a->subtitle_id) attributes["subtitle_id"] = *a->subtitle_id;
        if (a->language) attributes["language"] = *a->language;
        if (a->ratings) attributes["ratings"] = *a->ratings;
        if (a->download_count) attributes["download_count"] = *a->download_count;
        if (a->format) attributes["format"] = *a->format;
        if (a->files) {
            attributes["files"] = nlohmann::json::array();
            for (auto& f : *a->files) {
                nlohmann::json file = nlohmann::json::object();
                if (f.file_id) file["file_id"] = *f.file_id;
                if (f.file_name) file["file_name"] = *f.file_name;
                attributes["files"].push_back(file);
            }
        }
        out["attributes"] = attributes;
    }
    return out;
}

URL OPSubtitleFetcher::defaultBaseURL() {
    return OpenSubtitleDataSource::defaultBaseURL();
}

std::string OPSubtitleFetcher::defaultAPIKey() {
    return OpenSubtitleDataSource::defaultAPIKey();
}

// The constructor is private, so each fetcher is owned by a shared_ptr from the start;
// shared_from_this in the request methods depends on that. It is also why plain new is used here,
// as make_shared could not reach the constructor.
std::shared_ptr<OPSubtitleFetcher> OPSubtitleFetcher::make(std::weak_ptr<OPSubtitleFetcherDelegate> delegate,
                                                           URL baseURL, std::string apiKey) {
    return std::shared_ptr<OPSubtitleFetcher>(new OPSubtitleFetcher(std::move(delegate), std::move(baseURL), std::move(apiKey)));
}

OPSubtitleFetcher::OPSubtitleFetcher(std::weak_ptr<OPSubtitleFetcherDelegate> delegate, URL baseURL, std::string apiKey)
    : delegate_(std::move(delegate)), baseURL_(std::move(baseURL)), apiKey_(std::move(apiKey)) {}

std::string OPSubtitleFetcher::languageId() const {
    std::lock_guard lock(mutex_);
    return languageId_;
}

// Diagnostics of this class go through here, so that the API key is replaced even when an error
// text or an answer body repeats it.
void OPSubtitleFetcher::print(const std::string& line) const {
    printRedacted(line, {apiKey_});
}

// Joins with exactly one slash when the base ends in one or none: both "/v" and "/v/" give
// "/v/api/v1/download". If the joined text does not parse, the base URL itself is used.
URL OPSubtitleFetcher::endpoint(const std::string& path) const {
    std::string base = baseURL_.absoluteString();
    if (base.empty() || base.back() != '/') base += '/';
    return URL::string(base + path).value_or(baseURL_);
}

void OPSubtitleFetcher::search(uint64_t ticket, const std::string& text, const std::string& languages) {
    {
        std::lock_guard lock(mutex_);
        languageId_ = languages;
    }
    // The search text goes in as one query value: "&", "=", "+", "?" and "/" stay inside it.
    auto url = URL::string(endpoint("api/v1/subtitles").absoluteString() + "?query=" + percentEncodedUnreserved(text) +
                           "&languages=" + percentEncodedUnreserved(languages));
    // Copied for the handler, which must not keep the delegate alive while the request runs.
    auto delegate = delegate_;
    // This failure is reported on the caller's own thread before search returns, so a caller must
    // not hold a lock that its delegate methods take.
    if (!url) {
        if (auto d = delegate.lock()) d->searchDidFail(ticket, SubtitleLoadError::NetworkError);
        return;
    }
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, requestTimeout);
    request.setValue("application/json", "accept");
    request.setValue(apiKey_, "Api-Key");
    auto self = shared_from_this();
    withBound(URLSession::shared()
        ->dataTask(request,
                   [self, delegate, ticket](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                            std::optional<NSError> error) {
                       // Locked once for the whole handler: the delegate cannot go away between
                       // this check and the report.
                       auto d = delegate.lock();
                       // No HTTP answer at all. It is told apart from a bad status below only in
                       // what gets printed; the delegate sees NetworkError for both.
                       if (!response || response->statusCode == 0) {
                           if (error) self->print("[OPSubtitleFetcher] search " + error->localizedDescription());
                           if (d) d->searchDidFail(ticket, SubtitleLoadError::NetworkError);
                           return;
                       }
                       // An empty body counts as a network failure, so a 200 with no bytes ends in
                       // NetworkError and not in DecodeFail.
                       if (response->statusCode < 200 || response->statusCode > 299 || !data || data->empty()) {
                           self->print("[OPSubtitleFetcher] search " +
                                       (error ? error->localizedDescription() : std::string("network fail")) + " ");
                           if (d) d->searchDidFail(ticket, SubtitleLoadError::NetworkError);
                           return;
                       }
                       OPSearchSubResponse decoded;
                       // Catches both a body that is not JSON and one with a missing or mistyped
                       // field, so no decoding exception leaves the handler.
                       try {
                           decoded = OPSearchSubResponse::decode(data->toString());
                       } catch (const std::exception& e) {
                           self->print(std::string("[OPSubtitleFetcher] search error :") + e.what());
                           if (d) d->searchDidFail(ticket, SubtitleLoadError::DecodeFail);
                           return;
                       }
                       if (d) d->searchDidFinish(ticket, std::move(decoded.data));
                   }), kSubtitleAnswerBytes)
        ->resume();
}

void OPSubtitleFetcher::downloadSubtitleItem(uint64_t ticket, const OPSubtitleItem& item, const std::string& folder) {
    auto delegate = delegate_;
    std::optional<int64_t> fileId;
    // Only the first file of a hit is downloaded. Attributes, the list and the id may each be
    // missing, and the list may be empty, so all are tested before front() is used.
    if (item.attributes && item.attributes->files && !item.attributes->files->empty())
        fileId = item.attributes->files->front().file_id;
    if (!fileId) {
        // Reported before the method returns, like the early failure in search.
        if (auto d = delegate.lock()) d->downloadDidFail(ticket, SubtitleLoadError::DownloadURLInvalid);
        return;
    }
    URLRequest request(endpoint("api/v1/download"), URLRequestCachePolicy::useProtocolCachePolicy, requestTimeout);
    request.httpMethod = "POST";
    // The inner pair starts with a string, so the library builds an object and not an array: id 42
    // is sent as an object whose "file_id" is 42.
    request.httpBody = Data(nlohmann::json{{"file_id", *fileId}}.dump(2));
    request.setValue("application/json", "Content-Type");
    request.setValue(apiKey_, "Api-Key");
    auto self = shared_from_this();
    withBound(URLSession::shared()
        ->dataTask(request,
                   [self, delegate, ticket, folder](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                                    std::optional<NSError> error) {
                       // Captures by reference, which holds only because it is called within this
                       // handler and never stored.
                       auto fail = [&](SubtitleLoadError e) {
                           if (auto d = delegate.lock()) d->downloadDidFail(ticket, e);
                       };
                       if (!response || response->statusCode == 0) return fail(SubtitleLoadError::ApiError);
                       if (response->statusCode < 200 || response->statusCode > 299 || !data || data->empty()) {
                           self->print("[OPSubtitleFetcher] downloadSubtitleItem " +
                                       (error ? error->localizedDescription() : std::string("network fail")) + " ");
                           return fail(SubtitleLoadError::ApiError);
                       }
                       std::string body = data->toString();
                       auto json = JSONSerialization::parsed(body);
                       // An unreadable answer ends in ApiError here, while an unreadable search
                       // answer ends in DecodeFail.
                       if (!json.is_object()) {
                           self->print("OPSubtitleFetcher downloadSubtitleItem JSONSerialization error, result:" + body);
                           return fail(SubtitleLoadError::ApiError);
                       }
                       auto link = json.find("link");
                       if (link == json.end() || !link->is_string()) {
                           // A failure, so the row does not spin for ever.
                           self->print("OPSubtitleFetcher downloadSubtitleItem response error, result:" + body);
                           return fail(SubtitleLoadError::ApiError);
                       }
                       // Nothing is reported yet: the ticket passes on, and the next step makes
                       // the report.
                       self->downloadSubtitleFile(ticket, link->get<std::string>(), folder);
                   }), kSubtitleAnswerBytes)
        ->resume();
}

void OPSubtitleFetcher::downloadSubtitleFile(uint64_t ticket, const std::string& link, const std::string& folder) {
    auto delegate = delegate_;
    // Captures by value, unlike the helper above, because it is copied into the handler and on
    // into the unpacking, both of which may run after this method has returned.
    auto fail = [delegate, ticket](SubtitleLoadError e) {
        if (auto d = delegate.lock()) d->downloadDidFail(ticket, e);
    };
    auto url = URL::string(link);
    // A relative link such as "files/1.srt" can parse as a URL but names no scheme to load it
    // with, so it is refused before any request.
    if (!url || !url->scheme()) {
        print("download url unavailable");
        return fail(SubtitleLoadError::DownloadURLInvalid);
    }
    // Unlike the two API requests, this one carries no Api-Key header, so the host named in the
    // link is not sent the key.
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, requestTimeout);
    auto self = shared_from_this();
    withBound(URLSession::shared()
        ->downloadTask(request,
                       [self, delegate, ticket, folder, link, fail](std::optional<URL> location,
                                                                   std::optional<HTTPURLResponse> response,
                                                                   std::optional<NSError> error) {
                           if (error || !location || !response) {
                               self->print("download error :" +
                                           (error ? error->localizedDescription() : std::string("no file")));
                               return fail(SubtitleLoadError::ApiError);
                           }
                           // An error page is not a subtitle: nothing is saved.
                           if (response->statusCode < 200 || response->statusCode > 299) {
                               self->print("download error :HTTP " + std::to_string(response->statusCode));
                               return fail(SubtitleLoadError::ApiError);
                           }
                           // The server's name decides no path: only its last component is kept.
                           std::string name = safeFileName(response->suggestedFilename().value_or(""), link, "subtitle.srt");
                           // "movie.srt.txt" becomes "movie.srt"; left alone, its "txt" extension
                           // would send a plain subtitle to the unarchiver. The size test comes
                           // first because size() - 7 would wrap round for a shorter name. The
                           // match is case-sensitive.
                           if (name.size() >= 7 && name.compare(name.size() - 7, 7, "srt.txt") == 0) {
                               for (size_t at = name.find("srt.txt"); at != std::string::npos; at = name.find("srt.txt", at))
                                   name.replace(at, 7, "srt");
                           }
                           std::string destination = folder + "/" + name;
                           // Holds the error when the move failed, and nothing when it succeeded.
                           auto moved = FileManager::defaultManager().moveItem(location->path(), destination);
                           // A name taken by an earlier download delivers that file; nothing there
                           // at all is a failed download, not a missing file delivered.
                           if (moved && !FileManager::defaultManager().fileExists(destination)) {
                               self->print("download error :" + moved->localizedDescription());
                               return fail(SubtitleLoadError::ApiError);
                           }
                           // A subtitle is reported from within this call, an archive once its
                           // unpacking ends. The log callback holds the fetcher, so it can still
                           // print then.
                           deliverDownloadedFile(
                               destination,
                               [delegate, ticket](std::vector<URL> files) {
                                   if (auto d = delegate.lock()) d->downloadDidFinish(ticket, std::move(files));
                               },
                               fail, [self](const std::string& line) { self->print("[OPSubtitleFetcher] " + line); });
                       }), kSubtitleDownloadBytes)
        ->resume();
}
