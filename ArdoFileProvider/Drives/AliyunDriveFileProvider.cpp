// Construction, the request form, the drive list, listing and attributes.

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"

#include "ArdoFileProvider/Drives/AliyunDriveAnswer.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProviderDetail.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/FileProviderAliyunDriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;
using namespace AliyunDriveDetail;

namespace AliyunDriveDetail {

// Splits at each "@" and keeps empty parts: "f1@d1" gives {"f1", "d1"}, "f1" gives {"f1"}, "f1@"
// gives {"f1", ""}. The result holds at least one part, even for an empty path.
std::vector<std::string> idParts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto at = path.find('@', start);
        parts.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// A status the enum does not name is cast as it is, so its number still reaches the error built
// from it.
FileProviderHTTPErrorCode statusCode(int status) {
    if (auto code = fileProviderHTTPErrorCode(status)) return *code;
    return static_cast<FileProviderHTTPErrorCode>(status);
}

} // namespace AliyunDriveDetail

// The configured host is tried as a URL before use, because the constructor dereferences the URLs
// it builds from this text without a check. A setting that does not parse gives way to the default
// host.
std::string AliyunDriveFileProvider::host() {
    std::string text = DriveRequests::hostSetting(hostSettingKey, defaultHost);
    if (!URL::string(text + "/")) text = defaultHost;
    return text;
}

std::shared_ptr<AliyunDriveFileProvider> AliyunDriveFileProvider::make(std::optional<URLCredential> credential,
                                                                       std::optional<std::string> userId,
                                                                       std::shared_ptr<URLCache> cache) {
    return std::make_shared<AliyunDriveFileProvider>(PrivateKey{}, std::move(credential), std::move(userId),
                                                     std::move(cache));
}

// Rebuilds a provider from its archived values. The archived credential is a user name without a
// password, so calls end in the missing-token error until a credential with a password is set.
std::shared_ptr<AliyunDriveFileProvider> AliyunDriveFileProvider::decode(const ResourceValues& archive) {
    std::optional<URLCredential> credential;
    if (auto user = resourceValue<std::string>(archive, "credential"))
        credential = URLCredential(*user, std::nullopt, URLCredential::Persistence::none);
    auto provider = make(std::move(credential));
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    // The limiter chosen above stays: it is picked when the provider is made.
    provider->setUserId(resourceValue<std::string>(archive, "userId").value_or(AliYunQPSFactory::globalKey));
    return provider;
}

// The base URLs end in a slash because apiRequest appends the bare call name, as in
// ".../adrive/v1.0/openFile/" + "list". The host is read here and baked into them, so a later
// change of the setting affects new providers, not this one. A missing or empty user id becomes
// the global key, which then also selects the limiter.
AliyunDriveFileProvider::AliyunDriveFileProvider(PrivateKey, std::optional<URLCredential> credential,
                                                 std::optional<std::string> userId, std::shared_ptr<URLCache> cache)
    : DriveProvider(kType, std::nullopt, std::move(credential), std::move(cache)),
      fileApiURL_(*URL::string(host() + "/adrive/v1.0/openFile/")), oAuthApiURL_(*URL::string(host() + "/oauth/")),
      userApiURL_(*URL::string(host() + "/adrive/v1.0/user/")),
      businessUserApiURL_(*URL::string(host() + "/business/v1.0/user/")),
      recursiveSearchQueue_(DispatchQueue::make("com.ardo.recursiveSearchQueue")),
      getFileDetailQueue_(DispatchQueue::make("com.ardo.getFileDetailQueue")), permitQueue_(dispatch_queue()),
      userId_(userId && !userId->empty() ? *userId : std::string(AliYunQPSFactory::globalKey)) {
    relatedQpsFactory_ = AliYunQPSFactory::forUser(userId_);
}

std::string AliyunDriveFileProvider::userId() const {
    std::lock_guard lock(mutex_);
    return userId_;
}

// Changes the stored id alone; the limiter picked in the constructor stays in use.
void AliyunDriveFileProvider::setUserId(const std::string& userId) {
    std::lock_guard lock(mutex_);
    userId_ = userId;
}

// Returns a copy made under the lock, so callers can walk the list while another thread fills it
// in.
std::vector<AliyunDriveDisk> AliyunDriveFileProvider::userDriveList() const {
    std::lock_guard lock(mutex_);
    return userDriveList_;
}

// Hands out a function that runs `resume` once the limiter for this kind of call grants a permit.
// The bypass flag and the weak limiter are read now, not when the permit is asked for; the
// returned function then holds the limiter strongly.
std::function<void(std::function<void()>)> AliyunDriveFileProvider::permitTaker(AliYunQPSType kind) const {
    auto factory = limiterBypassed_.load() ? nullptr : relatedQpsFactory_.lock();
    return [factory = std::move(factory), kind](std::function<void()> resume) {
        // A limiter is never released, but the provider holds it weakly: without one, go at once.
        if (factory)
            factory->consume(kind, std::move(resume));
        else
            resume();
    };
}

// None means a token is present. The token is the credential's password, so a credential with a
// user name alone still counts as missing.
std::optional<NSError> AliyunDriveFileProvider::missingToken(const std::optional<URL>& url) const {
    auto credential = this->credential();
    if (credential && credential->password && !credential->password->empty()) return std::nullopt;
    return urlError(NSURLErrorUserAuthenticationRequired, url);
}

// Builds a request on one of the four base URLs, with the credential attached as OAuth 2
// authorization. None comes back only when the joined URL does not parse. A body that is absent or
// no JSON object leaves httpBody unset.
std::optional<URLRequest> AliyunDriveFileProvider::apiRequest(Base base, const std::string& call,
                                                              const std::optional<json>& body,
                                                              const std::string& method) const {
    const URL& root = base == Base::file           ? fileApiURL_
                      : base == Base::oAuth        ? oAuthApiURL_
                      : base == Base::user         ? userApiURL_
                                                   : businessUserApiURL_;
    auto url = URL::string(root.absoluteString() + call);
    if (!url) return std::nullopt;
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = method;
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    setContentType(request, ContentMIMEType::json);
    if (body && body->is_object()) request.httpBody = Data(body->dump());
    return request;
}

// Sends one request, after a permit when `kind` is given and at once when it is none. The token is
// checked first, so a call that cannot succeed uses up no permit.
void AliyunDriveFileProvider::send(URLRequest request, std::optional<AliYunQPSType> kind,
                                   DataTaskCompletion completionHandler) {
    // An empty bearer would only earn a 401 for every call: say what is missing instead.
    if (auto missing = missingToken(request.url)) {
        // Reported through the queue instead of from inside send(), so the caller is not
        // re-entered before send() has returned on its own account.
        dispatch_queue()->async([completionHandler, missing] { completionHandler(std::nullopt, std::nullopt, missing); });
        return;
    }
    // Held weakly so that a request waiting for its permit does not keep the provider alive. If
    // the provider is gone by then, the completion still runs, with a cancelled error.
    std::weak_ptr<HTTPFileProvider> weak = self();
    auto go = [weak, request, completionHandler] {
        auto provider = weak.lock();
        if (!provider) return completionHandler(std::nullopt, std::nullopt, urlError(NSURLErrorCancelled, request.url));
        provider->session()->dataTask(request, completionHandler)->resume();
    };
    if (!kind) return go();
    afterPermit(permitTaker(*kind), permitQueue_, std::move(go));
}

// Picks the error for a call that gave no usable result, the most specific first: the transport
// error, then an HTTP status of 300 or more, then a bad server response. A 403 thus becomes a
// server error that carries the body, while a 200 with an unreadable body falls through to the
// last case.
NSError AliyunDriveFileProvider::failure(const std::optional<HTTPURLResponse>& response,
                                         const std::optional<NSError>& error, const std::optional<Data>& data,
                                         const std::string& path, const std::optional<URL>& url) {
    if (error) return *error;
    if (response && response->statusCode >= 300) return serverError(statusCode(response->statusCode), path, data);
    return urlError(NSURLErrorBadServerResponse, url);
}

NSError AliyunDriveFileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                             const std::optional<Data>& data) {
    return FileProviderAliyunDriveError::make(code, path, data).nsError();
}

// Works out which file on which drive a path means. "f1@d1" gives file f1 on drive d1; a path that
// does not split into exactly two parts is taken whole as the file id on the first known drive,
// which is the backup drive whenever the answer named one. The drive id is none only for such a
// path on an account without drives.
AliyunDriveFileProvider::Target AliyunDriveFileProvider::target(const std::string& path,
                                                                const std::vector<AliyunDriveDisk>& drives) const {
    auto parts = idParts(path);
    if (parts.size() == 2) return {parts[0], parts[1]};
    if (drives.empty()) return {path, std::nullopt};
    return {path, drives.front().id};
}

// Fetches the drive list once and then answers from memory. With a known list the completion runs
// before this method returns; otherwise it runs from the network callback. An empty list does not
// count as known, so an account without drives is asked about again on the next call.
void AliyunDriveFileProvider::getDriveInfo(DriveListCompletion completionHandler) {
    if (auto known = userDriveList(); !known.empty()) return completionHandler(std::move(known), std::nullopt);
    auto request = apiRequest(Base::user, "getDriveInfo", std::nullopt);
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    auto url = request->url;
    send(*request, AliYunQPSType::others,
         [weak, url, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                        std::optional<NSError> error) {
             auto provider = weak.lock();
             if (!provider) return completionHandler({}, urlError(NSURLErrorCancelled, url));
             // The body is read only for a status below 300; in the other cases `drives` stays
             // none and failure() chooses the error.
             auto drives = !error && response && response->statusCode < 300 ? AliyunDriveAnswer::drives(data)
                                                                             : std::nullopt;
             if (!drives) return completionHandler({}, provider->failure(response, error, data, "/", url));
             {
                 // Two calls may both find the list empty and both fetch it; the first non-empty
                 // answer is kept. The inner block releases the lock before the completion runs,
                 // since a handler may call methods that take mutex_ too.
                 std::lock_guard lock(provider->mutex_);
                 if (provider->userDriveList_.empty()) provider->userDriveList_ = *drives;
             }
             completionHandler(std::move(*drives), std::nullopt);
         });
}

// Lists the account's drives for an empty path or "/", and the files of one folder for other
// paths. Both cases need the drive list first: the root is made from it, and a folder's drive is
// checked against it.
void AliyunDriveFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    getDriveInfo([weak, path, completionHandler](std::vector<AliyunDriveDisk> drives, std::optional<NSError> error) {
        auto provider = weak.lock();
        if (!provider) return completionHandler({}, urlError(NSURLErrorCancelled, std::nullopt));
        if (error) return completionHandler({}, error);
        if (path.empty() || path == "/") {
            std::vector<std::shared_ptr<FileObject>> folders;
            for (const auto& drive : drives) {
                auto folder = std::make_shared<FileObject>(ResourceValues{});
                folder->setType(URLFileResourceType::directory);
                // This path leads back here when the folder is opened: "root@d1" splits into file
                // id "root" and drive d1, and listFiles sends "root" as the parent folder.
                folder->setPath("root@" + drive.id);
                folder->setDriveDisk(drive);
                folders.push_back(std::move(folder));
            }
            return completionHandler(std::move(folders), std::nullopt);
        }
        auto where = provider->target(path, drives);
        // Tests that there is a drive id before comparing, which also makes the dereference
        // further down valid. With drives d1 and d2, the path "root@d9" gives an empty list and no
        // error.
        bool known = where.driveId && std::any_of(drives.begin(), drives.end(), [&](const AliyunDriveDisk& drive) {
                         return drive.id == *where.driveId;
                     });
        // A folder of a drive the account does not have, or an account without drives.
        if (!known) return completionHandler({}, std::nullopt);
        provider->listFiles(where.fileId, std::nullopt, *where.driveId, completionHandler);
    });
}

// Lists one folder across all its pages. It supplies two functions, one that builds the request
// for a marker and one that picks the items to keep from a page, and leaves the looping to
// pageThrough.
void AliyunDriveFileProvider::listFiles(const std::string& parentFileId, std::optional<AliyunDriveType>,
                                        const std::string& driveId, ListingCompletion completionHandler) {
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    // Called anew for each page, so a later page uses the credential that is current then. None
    // tells nextPage that the provider is gone.
    auto requestHandler = [weak, parentFileId, driveId](const std::string& marker) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        json body{{"drive_id", driveId},    {"limit", 100},
                  {"parent_file_id", parentFileId}, {"fields", "*"},
                  {"video_thumbnail_width", 1280}};
        // An empty marker means the first page, for which the field is left out.
        if (!marker.empty()) body["marker"] = marker;
        return provider->apiRequest(Base::file, "list", body);
    };
    // Read once up front, so that all pages of one listing are filtered alike even if the setting
    // changes meanwhile.
    bool showHidden = showHiddenFiles().value_or(false);
    // Filtering may empty a page without ending the listing, because the next marker is taken from
    // the page separately.
    auto pageHandler = [showHidden](AliyunDriveAnswer::Page& page) {
        std::vector<std::shared_ptr<FileObject>> items;
        for (auto& item : page.items)
            if (showHidden || !item->isHidden()) items.push_back(item);
        return items;
    };
    // No parent path is passed on, so an item's real path comes from its "name_path" or, failing
    // that, its name.
    pageThrough(parentFileId, AliYunQPSType::listFile, requestHandler, pageHandler, std::nullopt, Progress::make(-1),
                std::move(completionHandler));
}

// Starts the paging with no gathered items and an empty marker, which stands for the first page.
void AliyunDriveFileProvider::pageThrough(const std::string& path, AliYunQPSType kind, PageRequest requestHandler,
                                          PageItems pageHandler, std::optional<std::string> parentPath,
                                          std::shared_ptr<Progress> progress, ListingCompletion completionHandler) {
    nextPage(path, kind, std::move(requestHandler), std::move(pageHandler), std::move(parentPath), std::move(progress),
             {}, {}, std::move(completionHandler));
}

// Fetches one page and then calls itself for the next, handing on the items gathered so far.
// Markers "" -> "m2" -> none make two rounds. Each round asks for its own permit, so a long
// listing is throttled page by page and not just at its start.
void AliyunDriveFileProvider::nextPage(const std::string& path, AliYunQPSType kind, PageRequest requestHandler,
                                       PageItems pageHandler, std::optional<std::string> parentPath,
                                       std::shared_ptr<Progress> progress,
                                       std::vector<std::shared_ptr<FileObject>> items, std::string marker,
                                       ListingCompletion completionHandler) {
    auto request = requestHandler(marker);
    if (request)
        if (auto missing = missingToken(request->url)) {
            // The token is checked again for each page, so it can go missing midway; the items
            // already gathered are delivered along with the error.
            dispatch_queue()->async([completionHandler, items, missing] { completionHandler(items, missing); });
            return;
        }
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    // The next page's marker, which the page reader learns and the loop below reads.
    auto next = std::make_shared<std::optional<std::string>>();
    // Mutable because it moves `items` out of its capture, so it must run only once per round.
    auto proceed = [weak, path, kind, requestHandler, pageHandler, parentPath, progress, items, marker, request, next,
                    completionHandler]() mutable {
        auto provider = weak.lock();
        if (!provider) return completionHandler(std::move(items), urlError(NSURLErrorCancelled, std::nullopt));
        auto url = request ? request->url : std::nullopt;
        // Given a request function that ignores its argument and returns the request built above,
        // so requestPages serves this one page.
        provider->requestPages(
            path, marker.empty() ? std::nullopt : std::optional(marker), progress, std::move(items),
            [request](const std::optional<std::string>&) { return request; },
            [pageHandler, parentPath, next, url](const std::optional<Data>& data,
                                                 const std::shared_ptr<Progress>&) -> PageResult {
                // The marker leaves through `next` and not through the result, so that the
                // completion below decides whether to go on and the next page waits for a new
                // permit.
                auto page = AliyunDriveAnswer::page(data, parentPath);
                if (!page) return {{}, urlError(NSURLErrorBadServerResponse, url), std::nullopt};
                *next = page->nextMarker;
                return {pageHandler(*page), std::nullopt, std::nullopt};
            },
            [weak, path, kind, requestHandler, pageHandler, parentPath, progress, next,
             completionHandler](std::vector<std::shared_ptr<FileObject>> gathered, std::optional<NSError> error) {
                // An error or a missing marker ends the listing before cancellation is looked at:
                // a listing cancelled after its last page arrived still succeeds. In each of these
                // endings the caller receives the items gathered so far.
                if (error || !*next) return completionHandler(std::move(gathered), error);
                if (progress->isCancelled())
                    return completionHandler(std::move(gathered), urlError(NSURLErrorCancelled, std::nullopt));
                auto provider = weak.lock();
                if (!provider)
                    return completionHandler(std::move(gathered), urlError(NSURLErrorCancelled, std::nullopt));
                // The first star reaches the shared optional, the second its marker, which the
                // check above has shown to be there.
                provider->nextPage(path, kind, requestHandler, pageHandler, parentPath, progress, std::move(gathered),
                                   **next, completionHandler);
            });
    };
    if (!request) return proceed(); // the paging reports the missing request
    afterPermit(permitTaker(kind), permitQueue_, std::move(proceed));
}

// Looks up one item by path. The drive list comes first, because a path without a drive id needs
// the first drive as its default.
void AliyunDriveFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    std::weak_ptr<AliyunDriveFileProvider> weak = std::static_pointer_cast<AliyunDriveFileProvider>(self());
    getDriveInfo([weak, path, completionHandler](std::vector<AliyunDriveDisk> drives, std::optional<NSError> error) {
        auto provider = weak.lock();
        if (!provider) return completionHandler(nullptr, urlError(NSURLErrorCancelled, std::nullopt));
        // getDriveInfo calls back directly when the list is known, so without this hop the work
        // below would run on the caller's own thread.
        provider->getFileDetailQueue_->async([weak, path, completionHandler, drives, error] {
            auto provider = weak.lock();
            if (!provider) return completionHandler(nullptr, urlError(NSURLErrorCancelled, std::nullopt));
            if (error) return completionHandler(nullptr, error);
            auto where = provider->target(path, drives);
            // Happens only for a path without a drive id on an account without drives; the answer
            // is then no item and no error. A drive named in the path is not compared with the
            // account's list here, unlike in contentsOfDirectory.
            if (!where.driveId) return completionHandler(nullptr, std::nullopt);
            // Asks for "name_path" because make() gets no parent path below and takes the item's
            // real path from that field.
            auto request = provider->apiRequest(Base::file, "get",
                                                json{{"drive_id", *where.driveId},
                                                     {"file_id", where.fileId},
                                                     {"video_thumbnail_width", 1280},
                                                     {"fields", "id_path,name_path"}});
            auto url = request->url;
            provider->send(*request, AliYunQPSType::others,
                           [weak, path, url, completionHandler](std::optional<Data> data,
                                                                std::optional<HTTPURLResponse> response,
                                                                std::optional<NSError> error) {
                               auto provider = weak.lock();
                               if (!provider) return completionHandler(nullptr, urlError(NSURLErrorCancelled, url));
                               if (!error && response && response->statusCode < 300) {
                                   // A record that make() refuses, such as one in the recycle bin,
                                   // does not return here; with its status below 300 it ends as a
                                   // bad server response in failure().
                                   auto item = AliyunDriveFileObject::make(AliyunJSON::parse(data), std::nullopt);
                                   if (item) return completionHandler(item, std::nullopt);
                               }
                               // Must come before failure(), which would turn a 429 into an
                               // ordinary server error; this way callers can recognise throttling
                               // by the error's domain.
                               if (!error && response && response->statusCode == 429)
                                   return completionHandler(nullptr, NSError(tooManyRequestsDomain, 429));
                               completionHandler(nullptr, provider->failure(response, error, data, path, url));
                           });
        });
    });
}
