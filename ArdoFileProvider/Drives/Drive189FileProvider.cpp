// Construction, signed requests, listing, item reads, links, reachability, the account
// requests and the file operations.

#include "ArdoFileProvider/Drives/Drive189FileProvider.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/Drive189Sign.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "ArdoFileProvider/Drives/FileProvider189DriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace {

using json = nlohmann::json;

// Reads the drive's own verdict, not the HTTP status: an answer passes only if it is a JSON object
// whose "res_code" reads as the integer 0. A body that is no object, or one where no such integer
// can be read, counts as a refusal.
bool succeeded(const json& answer) {
    return answer.is_object() && AliyunJSON::integer<int64_t>(answer, "res_code") == std::optional<int64_t>(0);
}

} // namespace

URL Drive189FileProvider::apiBase() {
    std::string text = DriveRequests::hostSetting(hostSettingKey, defaultHost);
    auto url = URL::string(text + "/");
    // A host setting that does not parse as a URL falls back to the public host, so the provider
    // always has a base URL.
    return url ? *url : *URL::string(std::string(defaultHost) + "/");
}

std::shared_ptr<Drive189FileProvider> Drive189FileProvider::make(std::optional<URLCredential> credential,
                                                                 std::string appSecret,
                                                                 std::shared_ptr<URLCache> cache) {
    // PrivateKey is a private nested type that steers callers to this factory. Shared ownership
    // matters, because the listing and the search cast self() to a shared pointer and take weak
    // references from it.
    return std::make_shared<Drive189FileProvider>(PrivateKey{}, std::move(credential), std::move(appSecret),
                                                  std::move(cache));
}

std::shared_ptr<Drive189FileProvider> Drive189FileProvider::decode(const ResourceValues& archive,
                                                                   std::string appSecret) {
    std::optional<URLCredential> credential;
    // The credential is rebuilt from the user name alone, with no password and no persistence. An
    // archive without one gives a provider without a credential.
    if (auto user = resourceValue<std::string>(archive, "credential"))
        credential = URLCredential(*user, std::nullopt, URLCredential::Persistence::none);
    auto provider = make(std::move(credential), std::move(appSecret));
    // These test whether the flag is present, not whether it is true: a stored false is applied,
    // while a missing flag leaves the provider's default alone.
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    return provider;
}

Drive189FileProvider::Drive189FileProvider(PrivateKey, std::optional<URLCredential> credential,
                                           std::string appSecret, std::shared_ptr<URLCache> cache)
    : IdAddressedDriveProvider(kType, sourceName, std::move(credential), std::move(cache)),
      baseDriveURL_(apiBase()), appSecret_(std::move(appSecret)) {}

std::string Drive189FileProvider::hostHeader() const {
    std::string host = baseDriveURL_.host().value_or("");
    if (auto port = baseDriveURL_.port()) host += ":" + std::to_string(*port);
    return host;
}

int64_t Drive189FileProvider::folderId(const std::string& path) {
    if (path == "/") return Drive189FileObject::rootFolderId;
    const char* begin = path.data();
    const char* end = begin + path.size();
    // from_chars takes a leading minus but not a plus, so the plus is skipped by hand: "+42" gives
    // 42 and "-11" gives -11.
    if (begin != end && *begin == '+') ++begin;
    int64_t value = 0;
    auto [stop, ec] = std::from_chars(begin, end, value);
    // The number must use up the whole text. "12a" stops at the "a" and gives 0, as do an empty
    // path, a lone "+" and a value too large for 64 bits.
    if (begin == end || ec != std::errc() || stop != end) return 0;
    return value;
}

// Builds and signs one request from scratch. The listing handlers call this for each page, so
// every page goes out with its own date, request id and signature instead of reusing those of the
// page before.
URLRequest Drive189FileProvider::apiRequest(const std::string& endpoint,
                                            const std::vector<std::pair<std::string, std::string>>& form,
                                            bool accountRequest) const {
    // The leading slash is dropped so that the endpoint resolves below the base URL. If it cannot
    // be resolved, the request goes to the base URL itself; the caller always gets a request.
    auto url = URL::string(endpoint.starts_with("/") ? endpoint.substr(1) : endpoint, baseDriveURL_);
    URLRequest request(url ? *url : baseDriveURL_, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    if (accountRequest) request.setValue(std::string("application/json"), "Content-Type");
    // The URL and the method must be set before this call, since both go into the signed text;
    // changing either afterwards would leave a signature that no longer matches.
    Drive189Sign::sign(request, accessToken(), appSecret_, hostHeader());
    // The form type and body can follow the signing because the signature covers neither. For an
    // account request `form` is ignored and no body is set.
    if (!accountRequest) {
        request.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
        request.httpBody = Data(DriveRequests::formBody(form));
    }
    return request;
}

NSError Drive189FileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                          const std::optional<Data>& data) {
    return FileProvider189DriveError::make(code, path, data).nsError();
}

// Supplies requestPages with two handlers: one builds the request for a page token, the other
// turns the answer into items and the next token. The token is simply the page number as text, and
// a page without one ends the listing.
void Drive189FileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    // The handlers hold the provider weakly, so a listing under way does not keep it alive.
    std::weak_ptr<Drive189FileProvider> weak = std::static_pointer_cast<Drive189FileProvider>(self());
    std::string folder = std::to_string(folderId(path));
    auto requestHandler = [weak, folder](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        return provider->apiRequest("/open/file/listFiles.action",
                                    {{"folderId", folder},
                                     {"pageNum", token.value_or("1")},
                                     {"pageSize", std::to_string(pageSize)}});
    };
    auto listURL = *URL::string("open/file/listFiles.action", baseDriveURL_);
    // Starts at 1 to match the "1" requested when there is no token yet. It is shared through a
    // pointer so that the count carries over between calls and copies of the handler; after the
    // first full page it yields "2".
    auto page = std::make_shared<int>(1);
    auto pageHandler = [weak, listURL, page](const std::optional<Data>& data,
                                             const std::shared_ptr<Progress>&) -> PageResult {
        auto provider = weak.lock();
        // A provider that is gone ends the listing quietly, with no items and no error; the video
        // search reports a cancellation in the same place.
        if (!provider) return {{}, std::nullopt, std::nullopt};
        auto answer = AliyunJSON::parse(data);
        // Points into `answer`, so it is valid only as long as that local is.
        const json* lists = nullptr;
        if (answer.is_object())
            if (auto found = answer.find("fileListAO"); found != answer.end() && found->is_object())
                lists = &*found;
        if (!lists) return {{}, urlError(NSURLErrorBadServerResponse, listURL), std::nullopt};
        bool showHidden = provider->showHiddenFiles().value_or(false);
        std::vector<std::shared_ptr<FileObject>> items;
        // Counts the records the drive sent, before hidden ones are dropped. With 100 records of
        // which 3 are hidden, 97 items are kept, yet the page still counts as full and the next
        // one is fetched.
        std::size_t entries = 0;
        // Folders and files share one page, so both lists add to the same count: 40 folders and 60
        // files make a full page of 100. A missing list adds nothing.
        for (auto [key, isFolder] : {std::pair{"folderList", true}, std::pair{"fileList", false}}) {
            auto list = lists->find(key);
            if (list == lists->end() || !list->is_array()) continue;
            entries += list->size();
            for (const auto& record : *list) {
                auto item = Drive189FileObject::make(record, isFolder);
                if (item->isHidden() && !showHidden) continue;
                items.push_back(item);
            }
        }
        // Only a full page leads to another request. A folder of exactly 200 entries therefore
        // takes three: two full pages and an empty one that ends the listing.
        if (entries != static_cast<std::size_t>(pageSize)) return {std::move(items), std::nullopt, std::nullopt};
        return {std::move(items), std::nullopt, std::to_string(++*page)};
    };
    requestPages(path, std::nullopt, Progress::make(-1), {}, requestHandler, pageHandler,
                 std::move(completionHandler));
}

// Sends the path unchanged as the file id; unlike a folder path, it does not go through
// folderId().
void Drive189FileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    session()
        ->dataTask(apiRequest("/open/file/getFileInfo.action", {{"fileId", path}}),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       // When the drive refuses but the transport worked, `error` is empty, so the
                       // caller gets neither item nor error and must test the item.
                       if (!succeeded(answer)) return completionHandler(nullptr, error);
                       // The file's fields sit at the top level of this answer, next to
                       // "res_code", so the whole answer serves as the record.
                       completionHandler(Drive189FileObject::make(answer, false), error);
                   })
        ->resume();
}

void Drive189FileProvider::isReachable(ReachabilityCompletion completionHandler) {
    session()
        ->dataTask(apiRequest("/open/user/getUserInfo.action", {}, true),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       // Without a response the status becomes 400, which leads into the error
                       // branch below instead of passing for a success.
                       int status = response ? response->statusCode : 400;
                       // Below 400 only 200 counts as reachable; a 204 gives false. The body's
                       // "res_code" is not consulted here.
                       if (status < 400) return completionHandler(status == 200, error);
                       auto code = fileProviderHTTPErrorCode(status);
                       if (!code) return completionHandler(false, error);
                       FileProvider189DriveError record{*code, "", std::nullopt};
                       // The body is attached only when a response came with it; the 400 that
                       // stands in for no response carries no description.
                       if (response && data) record.serverDescription = data->toString();
                       completionHandler(false, record.nsError());
                   })
        ->resume();
}

void Drive189FileProvider::resolvedDownloadURL(const std::string& fileId, LinkCompletion completionHandler) {
    fileDownloadURL(fileId, true, std::move(completionHandler));
}

void Drive189FileProvider::downloadURL(const std::string& fileId, LinkCompletion completionHandler) {
    fileDownloadURL(fileId, false, std::move(completionHandler));
}

// Asks the drive for the link and, with `probe`, makes a second request to learn where its
// redirects end. The completion is called from the first request's handler when there is no link
// or no probe, otherwise from the probe's.
void Drive189FileProvider::fileDownloadURL(const std::string& fileId, bool probe,
                                           LinkCompletion completionHandler) {
    session()
        ->dataTask(
            apiRequest("/open/file/getFileDownloadUrl.action", {{"fileId", fileId}}),
            [probe, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                if (!completionHandler) return;
                auto answer = AliyunJSON::parse(data);
                // A refusal without a transport error gives neither link nor error, so callers
                // have to test the link itself.
                if (error || !succeeded(answer)) return completionHandler(std::nullopt, error);
                auto text = AliyunJSON::text(answer, "fileDownloadUrl");
                auto link = text ? URL::string(*text) : std::nullopt;
                // A text that parses only as a relative reference has no scheme and could not be
                // requested on its own, so it counts as no link.
                if (!link || !link->scheme()) return completionHandler(std::nullopt, std::nullopt);
                if (!probe) return completionHandler(link, std::nullopt);
                // A session of its own per probe: the link's cookies and redirects stay there.
                URLRequest request(*link, URLRequestCachePolicy::useProtocolCachePolicy, 10);
                // Asks for the first byte only, so that finding the final address need not
                // transfer a whole video.
                request.setValue(std::string("bytes=0-0"), "Range");
                auto prober = URLSession::make(URLSessionConfiguration::ephemeral());
                prober
                    ->dataTask(request,
                               [prober, link, completionHandler](std::optional<Data>,
                                                                 std::optional<HTTPURLResponse> response,
                                                                 std::optional<NSError>) {
                                   // The probe only finds where the link leads; its failure is not the
                                   // link's.
                                   completionHandler(response ? response->url : *link, std::nullopt);
                               })
                    ->resume();
                // Lets the probe already started run to its end, accepts no further tasks and then
                // releases the session; cancelling here instead would lose the redirect target.
                prober->finishTasksAndInvalidate();
            })
        ->resume();
}

// Common path of the account calls: hands over the whole answer, "res_code" included, or nothing.
// With `passError` false a transport failure looks the same to the caller as a refusal by the
// drive.
void Drive189FileProvider::accountRequest(const char* endpoint, bool passError,
                                          AnswerCompletion completionHandler) {
    session()
        ->dataTask(apiRequest(endpoint, {}, true),
                   [passError, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                                  std::optional<NSError> error) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       if (succeeded(answer)) return completionHandler(answer, std::nullopt);
                       completionHandler(std::nullopt, passError ? error : std::nullopt);
                   })
        ->resume();
}

void Drive189FileProvider::getLoginName(std::function<void(std::optional<std::string>)> completionHandler) {
    accountRequest("/open/user/getUserInfo.action", false,
                   [completionHandler](std::optional<json> answer, std::optional<NSError>) {
                       if (!completionHandler) return;
                       // A failed request and an answer without a "loginName" both end as none.
                       completionHandler(answer ? AliyunJSON::text(*answer, "loginName") : std::nullopt);
                   });
}

void Drive189FileProvider::getUserInfo(AnswerCompletion completionHandler) {
    accountRequest("/open/user/getUserInfo.action", true, std::move(completionHandler));
}

void Drive189FileProvider::getUserInfoWithFamily(AnswerCompletion completionHandler) {
    accountRequest("/open/user/getUserInfowithFamily.action", false, std::move(completionHandler));
}

void Drive189FileProvider::getUserPrivileges(AnswerCompletion completionHandler) {
    accountRequest("/open/user/getUserPrivileges.action", false, std::move(completionHandler));
}

Result<URLRequest> Drive189FileProvider::operationRequest(const FileOperationType& operation) {
    using Kind = FileOperationType::Kind;
    if (operation.kind != Kind::remove && operation.kind != Kind::delete_ && operation.kind != Kind::move)
        return unsupportedError(operation);
    // The source carries both id and kind: "123@folder" gives the form field folderId=123,
    // "123@file" gives fileId=123.
    auto [id, kind] = idAndKind(operation.source());
    bool folder = kind == "folder";
    std::vector<std::pair<std::string, std::string>> form;
    if (folder) form.emplace_back("folderId", id);
    if (kind == "file") form.emplace_back("fileId", id);
    std::string endpoint;
    switch (operation.kind) {
    // Remove and delete differ only in the path prefix, "/open" against "/newOpen"; the form is
    // the same.
    case Kind::remove:
        endpoint = folder ? "/open/file/deleteFolder.action" : "/open/file/deleteFile.action";
        break;
    case Kind::delete_:
        endpoint = folder ? "/newOpen/file/deleteFolder.action" : "/newOpen/file/deleteFile.action";
        break;
    // Only a move gets here, as other kinds were turned away above. It is sent as a rename, with
    // the destination as the new name: "5@file" to "b.mkv" posts fileId=5 and destFileName=b.mkv.
    default:
        endpoint = folder ? "/open/file/renameFolder.action" : "/open/file/renameFile.action";
        if (operation.destination()) form.emplace_back(folder ? "destFolderName" : "destFileName", *operation.destination());
        break;
    }
    return apiRequest(endpoint, form);
}

std::optional<NSError> Drive189FileProvider::operationRefusal(const FileOperationType& operation,
                                                              const std::optional<Data>& body,
                                                              const HTTPURLResponse& response) {
    auto answer = AliyunJSON::parse(body);
    if (succeeded(answer)) return std::nullopt;
    // A status the code table does not know becomes `ok`, so a refusal that arrives with a 200
    // still produces an error record.
    auto code = fileProviderHTTPErrorCode(response.statusCode).value_or(FileProviderHTTPErrorCode::ok);
    FileProvider189DriveError record{code, operation.source(), std::nullopt};
    record.serverDescription = AliyunJSON::text(answer, "res_message");
    // Second choice when there is no "res_message": the body's "message", then its "code", or the
    // raw text when the body is no JSON object.
    if (!record.serverDescription) record.serverDescription = DriveRequests::serverDescription(body);
    return record.nsError();
}
