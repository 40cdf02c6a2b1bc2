// Construction, the request form, listing, item reads, links, play sources, the account,
// reachability, item operations and the calls this drive does not serve.

#include "ArdoFileProvider/Drives/Drive123FileProvider.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "ArdoFileProvider/Drives/DriveOpenAPI.h"
#include "ArdoFileProvider/Drives/DriveProviderArchive.h"
#include "ArdoFileProvider/Drives/DriveQPSFactory.h"
#include "ArdoFileProvider/Drives/FileProvider123DriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Binds a call family to the shared limiter. The limiter is looked up each time a permit is taken,
// not when the taker is made, so a stored taker doesn't hold on to an old one.
DriveOpenAPI::PermitTaker permit(Drive123QPSType family) {
    return [family](std::function<void()> resume) {
        Drive123QPSFactory::shared()->consume(family, std::move(resume));
    };
}

// Reads an integer that may also be written as a float, such as 42.0. It serves the listing cursor
// and the account's uid.
std::optional<int64_t> number(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_integer()) return AliyunJSON::integer<int64_t>(object, key);
    double value = found->get<double>();
    // Bounds the value before the cast, since converting a double beyond the 64-bit range is
    // undefined. NaN fails both comparisons and is refused by the negation.
    if (!(value >= -9.2e18 && value <= 9.2e18)) return std::nullopt;
    return static_cast<int64_t>(value);
}

} // namespace

// Takes the API address from the settings, and falls back to the built-in one when the setting
// doesn't parse. That fallback is dereferenced unchecked, so defaultAPIOrigin must stay a valid
// URL.
URL Drive123FileProvider::apiOrigin() {
    std::string text = DriveRequests::hostSetting(apiOriginSettingKey, defaultAPIOrigin);
    auto url = URL::string(text);
    return url ? *url : *URL::string(defaultAPIOrigin);
}

std::shared_ptr<Drive123FileProvider> Drive123FileProvider::make(std::optional<URLCredential> credential,
                                                                 std::shared_ptr<URLCache> cache) {
    return std::make_shared<Drive123FileProvider>(PrivateKey{}, std::move(credential), std::move(cache));
}

std::shared_ptr<Drive123FileProvider> Drive123FileProvider::decode(const ResourceValues& archive) {
    return decodeDriveProvider<Drive123FileProvider>(archive);
}

Drive123FileProvider::Drive123FileProvider(PrivateKey, std::optional<URLCredential> credential,
                                           std::shared_ptr<URLCache> cache)
    : DriveProvider(kType, std::string(sourceName), std::move(credential), std::move(cache)),
      baseDriveURL_(apiOrigin()) {}

// The common form of this drive's requests: address, query, credential and headers. nullopt means
// that no valid URL came out, and each caller has to report that itself, as there is nothing to
// send.
std::optional<URLRequest>
Drive123FileProvider::apiRequest(const std::string& path,
                                 const std::vector<std::pair<std::string, std::string>>& query,
                                 const std::string& method) const {
    // Origin and path are joined as plain text, so `path` has to bring its own leading slash.
    auto base = URL::string(baseDriveURL_.absoluteString() + path);
    if (!base) return std::nullopt;
    URLComponents components(*base);
    if (!query.empty()) {
        std::vector<URLQueryItem> items;
        // The values are handed over as they are; turning them into query text is left to
        // URLComponents, so callers shouldn't encode them beforehand.
        for (const auto& [name, value] : query)
            items.push_back({name, value});
        components.setQueryItems(items);
    }
    auto url = components.url();
    if (!url) return std::nullopt;
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = method;
    // The credential is read for each request, so a request built after a change of credential
    // carries the new one. One already built, such as a download request waiting for its permit,
    // keeps the old one.
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    request.setValue(std::string("open_platform"), "Platform");
    setContentType(request, ContentMIMEType::json);
    return request;
}

// Builds the request for one page. Without lastFileId it asks for the first page; with it, for the
// page after that cursor.
std::optional<URLRequest>
Drive123FileProvider::listRequest(const std::string& folder,
                                  const std::optional<std::string>& lastFileId) const {
    // The API knows the root by the id 0, so "/" is translated here and other folders pass through
    // as their id text.
    std::vector<std::pair<std::string, std::string>> query{{"limit", std::to_string(pageSize)},
                                                           {"parentFileId", folder == "/" ? "0" : folder}};
    if (lastFileId) query.push_back({"lastFileId", *lastFileId});
    return apiRequest("/api/v2/file/list", query);
}

NSError Drive123FileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                          const std::optional<Data>& data) {
    return FileProvider123DriveError::make(code, path, data).nsError();
}

// Lists a folder page by page at the listFile pace. `reader` decides for each item what is kept,
// while the cursor in the answer decides whether another page follows, so a page whose items are
// all dropped doesn't end the listing.
void Drive123FileProvider::listPages(const std::string& folder, ItemReader reader,
                                     ListingCompletion completionHandler) {
    // The handlers hold the provider weakly, so a listing still waiting for its pace doesn't keep
    // it alive. Once it is gone there is no next request.
    std::weak_ptr<Drive123FileProvider> weak = std::static_pointer_cast<Drive123FileProvider>(self());
    auto requestHandler = [weak,
                           folder](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        return provider->listRequest(folder, token);
    };
    // Needed for the error below; it is computed now because the page handler doesn't hold the
    // provider.
    auto listURL = URL::string(baseDriveURL_.absoluteString() + "/api/v2/file/list");
    auto pageHandler = [reader, listURL](const std::optional<Data>& data,
                                         const std::shared_ptr<Progress>&) -> PageResult {
        // An answer without a body is an empty last page.
        if (!data || data->empty()) return {{}, std::nullopt, std::nullopt};
        auto answer = AliyunJSON::parse(data);
        auto page = DriveOpenAPI::successData(answer);
        const json* files = nullptr;
        if (page)
            if (auto found = page->find("fileList"); found != page->end() && found->is_array())
                files = &*found;
        // A refused answer and one without a "fileList" array both end the listing with this
        // error. An empty array is fine and adds nothing.
        if (!files) return {{}, urlError(NSURLErrorBadServerResponse, listURL), std::nullopt};
        std::vector<std::shared_ptr<FileObject>> kept;
        for (const auto& element : *files)
            if (element.is_object()) reader(element, kept);
        std::optional<std::string> next;
        // The cursor goes back to listRequest as text: 5021 asks for the page after "5021". A
        // negative value such as -1, or none at all, makes this the last page.
        if (auto last = number(*page, "lastFileId"); last && *last >= 0) next = std::to_string(*last);
        return {std::move(kept), std::nullopt, next};
    };
    DriveOpenAPI::requestPagesAtPace(weak, permit(Drive123QPSType::listFile), folder, std::nullopt,
                                     Progress::make(-1), {}, requestHandler, pageHandler,
                                     std::move(completionHandler));
}

// Lists one folder's visible items. Trashed items are left out in any case, hidden ones unless the
// setting asks for them.
void Drive123FileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    // Read once before the first page, so a change of the setting during the listing doesn't split
    // it into two kinds of pages.
    bool showHidden = showHiddenFiles().value_or(false);
    listPages(
        path,
        [showHidden](const json& element, std::vector<std::shared_ptr<FileObject>>& kept) {
            // No parent path is passed, so the items' realPath is "/" plus the name, whatever
            // folder they are in.
            auto file = Drive123FileObject::make(element);
            if (file->trashed() || (file->isHidden() && !showHidden)) return;
            kept.push_back(file);
        },
        std::move(completionHandler));
}

// Reads a single item by its id. The request goes straight to the session without waiting for a
// permit.
void Drive123FileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    // The query key is "fileID" here but "fileId" in the download and transcode calls; the
    // difference matters when copying one call from another.
    auto request = apiRequest("/api/v1/file/detail", {{"fileID", path}});
    if (!request) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(nullptr, urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    session()
        ->dataTask(*request,
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       auto item = DriveOpenAPI::successData(answer);
                       // The error is the transport's. When the transfer succeeds but the API
                       // refuses, both the item and the error are empty, so callers have to check
                       // the item too.
                       completionHandler(item ? Drive123FileObject::make(*item) : nullptr, error);
                   })
        ->resume();
}

// Uses the account call as the probe. Its errors carry an empty path, since no item is involved.
void Drive123FileProvider::isReachable(ReachabilityCompletion completionHandler) {
    judgeReachable(
        apiRequest("/api/v1/user/info"),
        [](FileProviderHTTPErrorCode code, std::optional<std::string> text) {
            return FileProvider123DriveError{code, "", std::move(text)}.nsError();
        },
        std::move(completionHandler));
}

// Fetches a temporary link for one file. The request is built first, so a bad one fails without
// using up a permit, and is sent once the download_info family allows it.
void Drive123FileProvider::getDownloadInfo(const std::string& fileId, LinkCompletion completion) {
    auto request = apiRequest("/api/v1/file/download_info", {{"fileId", fileId}});
    if (!request) {
        dispatch_queue()->async([completion] {
            if (completion)
                completion(std::nullopt, nullptr, std::nullopt, urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    // A call waiting for its permit must not keep the provider alive, hence the weak pointer here
    // and the lock once the permit comes.
    std::weak_ptr<Drive123FileProvider> weak = std::static_pointer_cast<Drive123FileProvider>(self());
    afterPermit(
        permit(Drive123QPSType::download_info), dispatch_queue(), [weak, request = *request, completion] {
            auto provider = weak.lock();
            if (!provider) {
                // The provider went away during the wait. The completion is still called, so the
                // caller isn't left waiting.
                if (completion)
                    completion(std::nullopt, nullptr, std::nullopt,
                               urlError(NSURLErrorCancelled, std::nullopt));
                return;
            }
            provider->session()
                ->dataTask(request,
                           [completion](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                        std::optional<NSError> error) {
                               auto answer = AliyunJSON::parse(data);
                               std::optional<URL> link;
                               // The order of the branches matters. Data gives a link and leaves
                               // the transport's error as it is; a refusal replaces that error
                               // with the API's own. The last test matches any integer code, so it
                               // has to come after the refusal or it would swallow it.
                               if (auto found = DriveOpenAPI::successData(answer)) {
                                   if (auto text = AliyunJSON::text(*found, "downloadUrl"))
                                       link = URL::string(*text);
                               } else if (auto refused = DriveOpenAPI::refusal(answer)) {
                                   error = refused;
                               } else if (AliyunJSON::integer<long>(answer, "code")) {
                                   // "code" 0 without a "data" object.
                                   error = NSError(AliyunJSON::text(answer, "message").value_or(""), 0);
                               }
                               std::optional<Date> expiry;
                               // The lifetime is counted from the moment the answer arrives, and
                               // without a link there is no expiry.
                               if (link) expiry = Date::fromTimeIntervalSinceNow(linkLifetime);
                               if (completion) completion(link, nullptr, expiry, error);
                           })
                ->resume();
        });
}

// Shares the same link that getDownloadInfo fetches, under the same pacing. The expiry is dropped
// on the way, so the receiver isn't told that the link is limited in time.
void Drive123FileProvider::shareLink(
    const std::string& path,
    std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) {
    getDownloadInfo(path, [completionHandler](std::optional<URL> link, std::shared_ptr<FileObject>,
                                              std::optional<Date>, std::optional<NSError> error) {
        if (completionHandler) completionHandler(link, error);
    });
}

// Lists the transcoded versions of a video. Unlike getDownloadInfo it doesn't wait for a permit.
void Drive123FileProvider::getMediaSources(const std::string& fileId, MediaSourcesCompletion completion) {
    auto request = apiRequest("/api/v1/video/transcode/list", {{"fileId", fileId}});
    if (!request) {
        dispatch_queue()->async([completion] {
            if (completion) completion({}, urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    session()
        ->dataTask(
            *request,
            [completion](std::optional<Data> data, std::optional<HTTPURLResponse>,
                         std::optional<NSError> error) {
                if (!completion) return;
                auto answer = AliyunJSON::parse(data);
                auto found = DriveOpenAPI::successData(answer);
                if (!found) {
                    // The API's own refusal is tried first, because the code test below would
                    // accept its code as well.
                    if (auto refused = DriveOpenAPI::refusal(answer)) return completion({}, refused);
                    if (AliyunJSON::integer<long>(answer, "code"))
                        return completion({}, NSError(AliyunJSON::text(answer, "message").value_or(""), 0));
                    // An answer without an integer code gives an empty list and no error.
                    return completion({}, std::nullopt);
                }
                auto list = found->find("list");
                // Success without a list is treated as a video that has no transcoded versions,
                // not as a failure.
                if (list == found->end() || !list->is_array()) return completion({}, std::nullopt);
                std::vector<CloudDriveMediaSource> sources;
                for (const auto& element : *list) {
                    auto url = AliyunJSON::nonEmptyText(element, "url");
                    auto resolution = AliyunJSON::text(element, "resolution");
                    // Entries still being transcoded are skipped. A missing status is an empty
                    // optional, which doesn't equal the finished one, so such an entry is skipped
                    // too.
                    if (!url || !resolution ||
                        AliyunJSON::integer<int>(element, "status") != std::optional<int>(finishedTranscode))
                        continue;
                    // The resolution text serves as both id and title, so an entry with "1080p"
                    // gets the id "1080p", and two entries of the same resolution would share it.
                    // No width is read from the entry, just the height.
                    sources.emplace_back(*resolution, URL::string(*url), resolution, std::nullopt,
                                         AliyunJSON::integer<int>(element, "height"),
                                         CloudDriveStatus::finished, CloudDriveMediaSourceDrive::drive123,
                                         std::nullopt, false);
                }
                completion(std::move(sources), error);
            })
        ->resume();
}

// Reports the account's id as text. Whatever goes wrong, the completion gets two nullopts; the
// transport's error is not passed on.
void Drive123FileProvider::getUserInfo(UserInfoCompletion completion) {
    auto request = apiRequest("/api/v1/user/info");
    if (!request) {
        dispatch_queue()->async([completion] {
            if (completion) completion(std::nullopt, std::nullopt);
        });
        return;
    }
    session()
        ->dataTask(
            *request,
            [completion](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError>) {
                if (!completion) return;
                auto answer = AliyunJSON::parse(data);
                auto user = DriveOpenAPI::successData(answer);
                // The local reader is used because it also takes a uid written as a float: 1001.0
                // gives "1001".
                auto uid = user ? number(*user, "uid") : std::nullopt;
                if (!uid) return completion(std::nullopt, std::nullopt);
                completion(ThirdPartyCloudUserInfo{std::to_string(*uid), std::nullopt}, std::nullopt);
            })
        ->resume();
}

// Turns an operation into a request with a JSON body. Remove and delete_ share one body and differ
// in the address; move becomes a rename; other kinds give nullopt, as does an address that can't
// be built.
std::optional<URLRequest> Drive123FileProvider::operationRequest(const FileOperationType& operation) const {
    using Kind = FileOperationType::Kind;
    json body;
    std::optional<URLRequest> request;
    if (operation.kind == Kind::remove || operation.kind == Kind::delete_) {
        json ids = json::array();
        std::string piece;
        // The added comma closes the last id, so no step is needed after the loop. "12,13" is read
        // as "12,13," and gives the array ["12", "13"], with the ids as texts and not as numbers.
        for (char c : operation.source() + ",") {
            if (c != ',') {
                piece += c;
                continue;
            }
            ids.push_back(piece);
            piece.clear();
        }
        body = json{{"fileIDs", ids}};
        // The two kinds part here: remove sends the items to the trash address, delete_ to the
        // delete address. Swapping them would change what happens to the user's files.
        request = apiRequest(operation.kind == Kind::remove ? "/api/v1/file/trash" : "/api/v1/file/delete",
                             {}, "POST");
    } else if (operation.kind == Kind::move) {
        body = json{{"fileId", operation.source()}};
        if (auto destination = operation.destination()) {
            auto slash = destination->rfind('/');
            // Just the last path component is the new name: "/Films/b.mkv" has its last slash at
            // 6, so the name starts at 7 and is "b.mkv". A destination without a slash is used
            // whole.
            std::string name = slash == std::string::npos ? *destination : destination->substr(slash + 1);
            // A destination ending in a slash leaves no name, and then "fileName" is not sent at
            // all rather than sent empty.
            if (!name.empty()) body["fileName"] = name;
        }
        request = apiRequest("/api/v1/file/name", {}, "PUT");
    } else {
        return std::nullopt;
    }
    if (!request) return std::nullopt;
    try {
        // The strict handler throws on text that isn't UTF-8, which is what the catch below relies
        // on; the replacing or ignoring handlers would quietly send a different name.
        request->httpBody = Data(body.dump(-1, ' ', false, json::error_handler_t::strict));
    } catch (const json::exception&) {
        // A name that is not UTF-8 cannot be written as JSON; the request goes without a body.
    }
    return request;
}

// Gives the unsent request for an operation, or an empty one for a kind this drive doesn't serve.
// The unnamed parameters are ignored.
URLRequest Drive123FileProvider::request(const FileOperationType& operation, bool, const ResourceValues&) {
    return operationRequest(operation).value_or(URLRequest());
}

// Rename, trash and delete all pass through here and so share the fileMove family's permits.
// Calling the session directly from one of them would bypass that pacing.
std::shared_ptr<Progress> Drive123FileProvider::runOperation(const FileOperationType& operation,
                                                             OperationCompletion completionHandler) {
    return runPacedOperation(
        operation, permit(Drive123QPSType::fileMove), operationRequest(operation),
        [](const std::string& path, std::optional<std::string> text) {
            // Built with the HTTP code ok, so the text and the path say what failed, not the
            // status.
            return FileProvider123DriveError{FileProviderHTTPErrorCode::ok, path, std::move(text)}.nsError();
        },
        std::move(completionHandler));
}

// Changes the name alone: the folder part of `to` is cut off in operationRequest, so the item
// stays in its folder. The unnamed bool is not used.
std::shared_ptr<Progress> Drive123FileProvider::moveItem(const std::string& path, const std::string& to, bool,
                                                         OperationCompletion completionHandler) {
    return runOperation(FileOperationType::move(path, to), std::move(completionHandler));
}

// Takes one id or several separated by commas, and goes to the trash address.
std::shared_ptr<Progress> Drive123FileProvider::removeItem(const std::string& path,
                                                           OperationCompletion completionHandler) {
    return runOperation(FileOperationType::remove(path), std::move(completionHandler));
}

// Takes the same id list as removeItem but goes to the delete address instead of the trash.
std::shared_ptr<Progress> Drive123FileProvider::deleteItem(const std::string& path,
                                                           OperationCompletion completionHandler) {
    return runOperation(FileOperationType::delete_(path), std::move(completionHandler));
}
