// Construction, requests, listing, item reads, the account, reachability, the video walk and
// the multipart rename and delete.

#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "ArdoFileProvider/Drives/DriveVideoSearch.h"
#include "ArdoFileProvider/Drives/FileProviderPremiumizeDriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// The "content" and "breadcrumbs" arrays of a listing answer, or none.
std::optional<std::pair<const json*, const json*>> listing(const json& answer) {
    // Anything but an object yields none, so callers can pass whatever the parser returned,
    // including the result for an empty or broken body, and test just the returned value.
    if (!answer.is_object()) return std::nullopt;
    auto content = answer.find("content");
    auto crumbs = answer.find("breadcrumbs");
    // Both arrays are required. An empty folder still passes, because an empty "content" array is
    // a valid listing with nothing in it.
    if (content == answer.end() || !content->is_array() || crumbs == answer.end() || !crumbs->is_array())
        return std::nullopt;
    // The breadcrumbs describe the folder itself and are handed to the reading of its items, so a
    // single crumb that is not an object rejects the whole answer. Elements of "content" are not
    // checked here; the callers skip bad ones one at a time.
    for (const auto& crumb : *crumbs)
        if (!crumb.is_object()) return std::nullopt;
    // The pair points into the caller's JSON value and owns nothing. The value must stay alive and
    // unchanged while the lists are read, so do not call this with a temporary.
    return std::pair{&*content, &*crumbs};
}

} // namespace

// The state of one video walk, shared by all its folder requests through a shared_ptr: the weak
// provider, the stop token, the handler for found items, the set of visited folders and the count
// of open steps. Each step that joins must leave once, since the last leave is what ends the
// search.
struct PremiumizeFileProvider::Search : DriveVideoSearch<PremiumizeFileProvider> {};

URL PremiumizeFileProvider::apiBase() {
    auto value = UserDefaults::standard()->string(hostSettingKey);
    std::string text = value && !value->empty() ? *value : std::string(defaultHost);
    while (text.ends_with("/"))
        text.pop_back();
    auto url = URL::string(text + "/api/");
    return url ? *url : *URL::string(std::string(defaultHost) + "/api/");
}

// The private key type lets std::make_shared reach the public constructor while code outside the
// class cannot name the key, so providers are created through here and are owned by a shared_ptr
// from the start.
std::shared_ptr<PremiumizeFileProvider> PremiumizeFileProvider::make(std::optional<URLCredential> credential,
                                                                     std::shared_ptr<URLCache> cache) {
    return std::make_shared<PremiumizeFileProvider>(PrivateKey{}, std::move(credential), std::move(cache));
}

// Rebuilds a provider from its archived values. The credential comes back with the user name but
// no password and is not persisted. The cache switches are touched when the archive has them, else
// the defaults stay. The host is not taken from the archive; it is read from the current user
// default.
std::shared_ptr<PremiumizeFileProvider> PremiumizeFileProvider::decode(const ResourceValues& archive) {
    std::optional<URLCredential> credential;
    if (auto user = resourceValue<std::string>(archive, "credential"))
        credential = URLCredential(*user, std::nullopt, URLCredential::Persistence::none);
    auto provider = make(std::move(credential));
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    return provider;
}

PremiumizeFileProvider::PremiumizeFileProvider(PrivateKey, std::optional<URLCredential> credential,
                                               std::shared_ptr<URLCache> cache)
    : IdAddressedDriveProvider(kType, sourceName, std::move(credential), std::move(cache)),
      baseDriveURL_(apiBase()) {}

// Shared by the GET calls of this class. operationRequest builds its request separately because
// its body needs a multipart Content-Type.
URLRequest PremiumizeFileProvider::getRequest(const URL& url) const {
    URLRequest request(url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    request.setValue(std::string("application/json"), "Content-Type");
    return request;
}

// listRequest("abc") asks for "folder/list" with includebreadcrumbs=true and id=abc, while
// listRequest("/") leaves the id out and so gets the root.
URLRequest PremiumizeFileProvider::listRequest(const std::string& folderId, bool breadcrumbs) const {
    URLComponents components(*URL::string("folder/list", baseDriveURL_));
    std::vector<URLQueryItem> items;
    if (breadcrumbs) items.push_back({"includebreadcrumbs", "true"});
    // Short ids are dropped in the breadcrumb form alone. With breadcrumbs off the id is sent as
    // it is, even when empty, because the query then has no other item.
    if (folderId.size() >= 2 || !breadcrumbs) items.push_back({"id", folderId});
    components.setQueryItems(items);
    return getRequest(components.url().value_or(baseDriveURL_));
}

NSError PremiumizeFileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                            const std::optional<Data>& data) {
    return FileProviderPremiumizeDriveError::make(code, path, data).nsError();
}

// Success is judged by the body: the status and the transport error are not looked at, and
// whatever is not a listing ends with badServerResponse for this folder's URL. The provider is
// held weakly, so a pending request does not keep it alive.
void PremiumizeFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    std::weak_ptr<PremiumizeFileProvider> weak = std::static_pointer_cast<PremiumizeFileProvider>(self());
    auto errorURL = url(path);
    session()
        ->dataTask(listRequest(path),
                   [weak, errorURL, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                                       std::optional<NSError>) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       auto lists = listing(answer);
                       if (!lists) return completionHandler({}, urlError(NSURLErrorBadServerResponse, errorURL));
                       auto provider = weak.lock();
                       // The setting is read when the answer arrives, not when the call was made.
                       // If the provider is gone by then, the items are still delivered, without
                       // the hidden ones.
                       bool showHidden = provider && provider->showHiddenFiles().value_or(false);
                       std::vector<std::shared_ptr<FileObject>> items;
                       for (const auto& element : *lists->first) {
                           if (!element.is_object()) continue;
                           auto item = PremiumizeFileObject::make(element, lists->second);
                           // A record without a usable name and id is passed over, so one bad
                           // record does not cost the caller the rest of the folder.
                           if (!item || (item->isHidden() && !showHidden)) continue;
                           items.push_back(item);
                       }
                       completionHandler(std::move(items), std::nullopt);
                   })
        ->resume();
}

// The kind stands in front here ("folder@abc"), the reverse of the "abc@folder" that
// operationRequest takes, so the first part is the kind and the second the id.
void PremiumizeFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    auto [head, rest] = idAndKind(path);
    std::string lowered = head;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Exactly one "@" and the word "folder" in any case select the folder read: "Folder@abc" lists
    // abc, while "folder@a@b" and a plain "abc" go whole to "item/details".
    bool folder = std::count(path.begin(), path.end(), '@') == 1 && lowered == "folder";
    // A folder's own name and id stand at the head of its listing, so no breadcrumbs are
    // requested. The lambda is called on the spot and builds the item request just when it is
    // needed.
    URLRequest request = folder ? listRequest(rest, false) : [&] {
        URLComponents components(*URL::string("item/details", baseDriveURL_));
        components.setQueryItems(std::vector<URLQueryItem>{{"id", path}});
        return getRequest(components.url().value_or(baseDriveURL_));
    }();
    session()
        ->dataTask(request, [folder, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                                        std::optional<NSError> error) {
            if (!completionHandler) return;
            // Without a body the transport error is all there is to report.
            if (!data) return completionHandler(nullptr, error);
            auto answer = AliyunJSON::parse(data);
            std::shared_ptr<FileObject> item;
            // The two answers have different keys for the id ("folder_id" against "id"), hence the
            // two readers. A body that fits neither gives a null item, and the error is then empty
            // if the transfer itself went well, so callers must test the item too.
            if (answer.is_object())
                item = folder ? PremiumizeFileObject::makeFolder(answer) : PremiumizeFileObject::make(answer);
            completionHandler(item, error);
        })
        ->resume();
}

// A 200 gives true. Another status below 400, such as 204, gives false with the transport error,
// which may be empty. From 400 up, a status in the code table becomes a drive error record, and
// one outside it gives false with the transport error.
void PremiumizeFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    session()
        ->dataTask(getRequest(*URL::string("account/info", baseDriveURL_)),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       int status = response ? response->statusCode : 400;
                       if (status < 400) return completionHandler(status == 200, error);
                       auto code = fileProviderHTTPErrorCode(status);
                       if (!code) return completionHandler(false, error);
                       FileProviderPremiumizeDriveError record{*code, "", std::nullopt};
                       // The body is attached just when a response really came; for the assumed
                       // 400 there is no server text to quote.
                       if (response && data) record.serverDescription = data->toString();
                       completionHandler(false, record.nsError());
                   })
        ->resume();
}

// The callback has no error argument, so a failed request and an account without a text
// "customer_id" look alike to the caller.
void PremiumizeFileProvider::getAccountName(std::function<void(std::optional<std::string>)> completionHandler) {
    session()
        ->dataTask(getRequest(*URL::string("account/info", baseDriveURL_)),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
                       if (!completionHandler) return;
                       completionHandler(AliyunJSON::text(AliyunJSON::parse(data), "customer_id"));
                   })
        ->resume();
}

void PremiumizeFileProvider::shareLink(const std::string& path, LinkCompletion completionHandler) {
    // Posted to the queue so that the completion does not run on the caller's stack, as with the
    // calls that do send a request.
    dispatch_queue()->async([path, completionHandler] {
        if (!completionHandler) return;
        completionHandler(std::nullopt, NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                                                {{NSLocalizedDescriptionKey,
                                                  "Premiumize files play from their own link; none is made"},
                                                 {NSFilePathErrorKey, path}}));
    });
}

std::shared_ptr<Progress> PremiumizeFileProvider::searchVideos(const std::string& path,
                                                               std::optional<std::string> realPath,
                                                               FoundItemHandler foundItemsHandler,
                                                               OperationCompletion completionHandler) {
    // A total of -1 makes the progress indeterminate: the number of folders is not known before
    // the walk has seen them.
    auto progress = Progress::make(-1);
    auto search = std::make_shared<Search>();
    // Cancelling the returned progress stops this walk; its first step leaves the hold.
    search->start(std::static_pointer_cast<PremiumizeFileProvider>(self()), beginVideoSearch(),
                  std::move(foundItemsHandler), std::move(completionHandler), *progress);
    dispatch_queue()->async([search, path, realPath] {
        auto provider = search->provider.lock();
        // The search holds its provider weakly. When it has been released, leaving with a
        // cancelled error gives up the hold taken at the start, so the completion still comes.
        if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
        // This read serves the display name alone. Its error is ignored on purpose of the flow:
        // the walk below makes its own request for the folder and reports a failure there.
        provider->attributesOfItem("folder@" + path, [search, path, realPath](std::shared_ptr<FileObject> folder,
                                                                             std::optional<NSError>) {
            auto display = realPath;
            if (!display && folder) display = "/" + folder->name();
            auto provider = search->provider.lock();
            if (!provider) return search->leave(urlError(NSURLErrorCancelled, std::nullopt));
            // walkFolder joins before it returns, and the starting hold is left after it. In the
            // opposite order the count could reach zero and end the search before the first folder
            // was requested.
            provider->walkFolder(search, path, display);
            search->leave(std::nullopt);
        });
    });
    return progress;
}

// Handles one folder and calls itself for each subfolder once the listing has arrived, so the
// branches of the tree run as separate requests without a common order.
void PremiumizeFileProvider::walkFolder(const std::shared_ptr<Search>& search, const std::string& folderId,
                                        std::optional<std::string> displayPath) {
    // Joined before anything can return, and matched by one leave on each way out, here or in the
    // answer's handler. A missing leave would keep the completion from coming; a second one would
    // bring it too early.
    search->join();
    // The stop is checked before the request, so folders already requested still report their
    // items. firstVisit keeps a folder that turns up twice from being listed and reported again,
    // which also ends a cycle.
    if (search->token->isStopped() || !search->firstVisit(folderId)) return search->leave(std::nullopt);
    providerLog(ProviderLogLevel::debug, "get contents of premiumize folder: " + folderId, true);
    auto errorURL = url(folderId);
    session()
        ->dataTask(listRequest(folderId), [search, displayPath, errorURL](std::optional<Data> data,
                                                                          std::optional<HTTPURLResponse>,
                                                                          std::optional<NSError> error) {
            auto answer = AliyunJSON::parse(data);
            auto lists = listing(answer);
            // The transport error is preferred, as it says more than a bad answer. This ends just
            // the one branch; the others go on, and the search keeps the error for its completion.
            if (!lists) return search->leave(error ? error : urlError(NSURLErrorBadServerResponse, errorURL));
            auto provider = search->provider.lock();
            if (!provider) return search->leave(urlError(NSURLErrorCancelled, errorURL));
            for (const auto& element : *lists->first) {
                if (!element.is_object()) continue;
                auto item = PremiumizeFileObject::make(element, lists->second);
                // A hidden folder is skipped together with all that lies below it. Unlike
                // contentsOfDirectory, the walk does not consult showHiddenFiles.
                if (!item || item->isHidden()) continue;
                // A folder named like a video is walked, never reported.
                bool find = item->isVideo() || item->isNFO() || item->isVideoInfoImage();
                if (find && item->isRegularFile() && search->foundItemsHandler) search->foundItemsHandler(item);
                if (item->isDirectory()) {
                    providerLog(ProviderLogLevel::debug,
                                "recursively get children file objects for premiumize folder: " + item->path(), true);
                    // The child joins inside this call, before the present folder leaves after the
                    // loop, so the count cannot drop to zero between a folder and its subfolders.
                    provider->walkFolder(search, item->path(), displayPath.value_or("") + "/" + item->name());
                }
            }
            search->leave(std::nullopt);
        })
        ->resume();
}

// For the field id=7 and the boundary B the body is "--B", the Content-Disposition line, an empty
// line, "7" and then "--B--", each ended by CRLF. Names and values are written unescaped, so the
// boundary must not occur in them.
std::string PremiumizeFileProvider::multipartBody(const std::vector<std::pair<std::string, std::string>>& fields,
                                                  const std::string& boundary) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    return body + "--" + boundary + "--\r\n";
}

// Turns an operation into a request, or into an error before anything is sent. The source reads
// "<id>@folder" or "<id>@file", and the kind picks the endpoint.
Result<URLRequest> PremiumizeFileProvider::operationRequest(const FileOperationType& operation) {
    using Kind = FileOperationType::Kind;
    if (operation.kind != Kind::remove && operation.kind != Kind::move) return unsupportedError(operation);
    auto [id, kind] = idAndKind(operation.source());
    auto refused = [&](const std::string& why) {
        return NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                       {{NSLocalizedDescriptionKey, why + " in " + std::string(sourceName)},
                        {NSFilePathErrorKey, operation.source()}});
    };
    // The comparison is exact, so "Folder" is refused here although attributesOfItem accepts it.
    if (kind != "folder" && kind != "file") return refused("No folder or file to " + operation.description());
    std::vector<std::pair<std::string, std::string>> fields{{"id", id}};
    std::string endpoint;
    if (operation.kind == Kind::remove) {
        endpoint = kind == "folder" ? "folder/delete" : "item/delete";
    } else {
        if (!operation.destination()) return refused("No new name to " + operation.description());
        endpoint = kind == "folder" ? "folder/rename" : "item/rename";
        // The new name is the last part of the destination: "/Movies/New.mkv" and "New.mkv" both
        // send "New.mkv". The folder part is not sent, so the item is renamed where it is.
        const auto& destination = *operation.destination();
        auto slash = destination.rfind('/');
        fields.emplace_back("name", slash == std::string::npos ? destination : destination.substr(slash + 1));
    }
    // A fresh UUID makes it practically impossible for the boundary to occur in an id or name. The
    // same string must go into both the header and the body, or the server cannot split the parts.
    std::string boundary = "Boundary-" + UUID().uuidString();
    URLRequest request(*URL::string(endpoint, baseDriveURL_), URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    request.httpBody = Data(multipartBody(fields, boundary));
    return request;
}

// No error means the operation is done. A body without a text "status" compares unequal to
// "success", so an empty or unreadable answer counts as a refusal, too.
std::optional<NSError> PremiumizeFileProvider::operationRefusal(const FileOperationType& operation,
                                                                const std::optional<Data>& body,
                                                                const HTTPURLResponse& response) {
    auto answer = AliyunJSON::parse(body);
    if (AliyunJSON::text(answer, "status") == std::optional<std::string>("success")) return std::nullopt;
    // The refusal usually arrives with a success status, which need not be in the error table; ok
    // then stands in, and the server's text carries the reason.
    auto code = fileProviderHTTPErrorCode(response.statusCode).value_or(FileProviderHTTPErrorCode::ok);
    FileProviderPremiumizeDriveError record{code, operation.source(), std::nullopt};
    record.serverDescription = DriveRequests::serverDescription(body);
    return record.nsError();
}
