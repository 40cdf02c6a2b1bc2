// Construction, the request form, listing, item reads, reachability, the account, sharing and
// the calls this drive does not serve.

#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveProviderArchive.h"
#include "ArdoFileProvider/Drives/FileProviderGoogleDriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

} // namespace

URL GoogleDriveFileProvider::apiBase() {
    auto value = UserDefaults::standard()->string(apiHostSettingKey);
    std::string text = value && !value->empty() ? *value : std::string(defaultAPIHost);
    while (text.ends_with("/"))
        text.pop_back();
    auto url = URL::string(text + "/drive/v3/");
    return url ? *url : *URL::string(std::string(defaultAPIHost) + "/drive/v3/");
}

// The provider has to live in a shared_ptr, since contentsOfDirectory hands weak references to
// itself to its page handlers.
std::shared_ptr<GoogleDriveFileProvider>
GoogleDriveFileProvider::make(std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache) {
    return std::make_shared<GoogleDriveFileProvider>(PrivateKey{}, std::move(credential), std::move(cache));
}

std::shared_ptr<GoogleDriveFileProvider> GoogleDriveFileProvider::decode(const ResourceValues& archive) {
    return decodeDriveProvider<GoogleDriveFileProvider>(archive);
}

// Both endpoints are worked out here from the host setting of the moment; the requests below use
// these stored URLs and do not read the setting again.
GoogleDriveFileProvider::GoogleDriveFileProvider(PrivateKey, std::optional<URLCredential> credential,
                                                 std::shared_ptr<URLCache> cache)
    : DriveProvider(kType, std::string(sourceName), std::move(credential), std::move(cache)),
      fileApiURL_(*URL::string("files", apiBase())), profileApiURL_(*URL::string("about", apiBase())) {}

// Common form of the requests in this file: the credential goes along as an OAuth 2 authorization
// and the content type is JSON, which the body sent by grantPublicAccess relies on. Callers add a
// body afterwards.
URLRequest GoogleDriveFileProvider::apiRequest(const URL& url, const std::string& method) const {
    URLRequest request(url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = method;
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    setContentType(request, ContentMIMEType::json);
    return request;
}

// An empty id is refused because "files/" plus a suffix would no longer name an item. The id is
// encoded as one path segment, but the suffix is appended as it is and must already be valid in a
// URL, as "/permissions" is.
std::optional<URL> GoogleDriveFileProvider::itemURL(const std::string& id, const std::string& suffix) const {
    if (id.empty()) return std::nullopt;
    return URL::string(fileApiURL_.absoluteString() + "/" + percentEncodedPathSegment(id) + suffix);
}

// Gives a refused status this drive's own error domain, with the raw body as the server's text.
NSError GoogleDriveFileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                             const std::optional<Data>& data) {
    return FileProviderGoogleDriveError::make(code, path, data).nsError();
}

// Builds the Drive search expression for one folder. The two base folders are matched by id first,
// because they are not ordinary parents: My Drive is addressed by the alias 'root', and shared
// items are found by a flag instead of a parent. Trashed items are excluded in each form.
std::string GoogleDriveFileProvider::listQuery(const std::string& folderId) {
    for (const auto& base : googleDriveBaseFolders) {
        if (folderId != base.id) continue;
        return base.folder == GoogleDriveBaseFolder::myDrive ? "trashed=false and 'root' in parents"
                                                             : "trashed=false and (sharedWithMe=true)";
    }
    // Inside a quoted Drive query string only "\" and "'" are special.
    std::string quoted;
    // The id a'b turns into a\'b, so the quote does not end the string early.
    for (char c : folderId) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return "trashed=false and '" + quoted + "' in parents";
}

std::optional<URLRequest> GoogleDriveFileProvider::listRequest(const std::string& folderId,
                                                               const std::optional<std::string>& pageToken,
                                                               const std::string& pageSize) const {
    URLComponents components(fileApiURL_);
    std::vector<URLQueryItem> items{{"q", listQuery(folderId)},
                                    {"fields", fileListField},
                                    {"pageSize", pageSize},
                                    {"includeTeamDriveItems", "true"},
                                    {"supportsTeamDrives", "true"}};
    // An empty token counts as no token and asks for the first page.
    if (pageToken && !pageToken->empty()) items.push_back({"pageToken", *pageToken});
    components.setQueryItems(items);
    auto url = components.url();
    if (!url) return std::nullopt;
    return apiRequest(*url);
}

// Lists the root from a fixed table and other folders page by page. For a folder, requestHandler
// turns a page token into a request and pageHandler turns the answer into items plus the next
// token; requestPages drives the two.
void GoogleDriveFileProvider::contentsOfDirectory(const std::string& path,
                                                  ListingCompletion completionHandler) {
    // The root needs no request, so the handler runs inside this call, before it returns. Each
    // base folder carries its table id as path, which listQuery recognises when that folder is
    // opened.
    if (path == "/") {
        std::vector<std::shared_ptr<FileObject>> folders;
        for (const auto& base : googleDriveBaseFolders) {
            auto folder = std::make_shared<FileObject>(ResourceValues{});
            folder->setType(URLFileResourceType::directory);
            folder->setPath(base.id);
            folder->setName(Bundle::main().localizedString(base.titleKey, ""));
            folders.push_back(folder);
        }
        if (completionHandler) completionHandler(std::move(folders), std::nullopt);
        return;
    }
    // The handlers hold the provider weakly, so a running listing does not keep it alive. Once it
    // is gone, no further request is made and a page that still arrives ends as cancelled.
    std::weak_ptr<GoogleDriveFileProvider> weak = std::static_pointer_cast<GoogleDriveFileProvider>(self());
    auto requestHandler = [weak, path](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        return provider->listRequest(path, token, listPageSize);
    };
    // Copied out now so that pageHandler can use them without reaching into the provider.
    auto errorURL = url(path);
    auto filesURL = fileApiURL_;
    auto pageHandler = [weak, errorURL, filesURL](const std::optional<Data>& data,
                                                  const std::shared_ptr<Progress>&) -> PageResult {
        auto provider = weak.lock();
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        // Points into answer, so it is valid just as long as that local lives. It stays null
        // unless "files" is an array; an empty array is a good page with no items, while a missing
        // one is reported as a bad server response.
        const json* files = nullptr;
        if (answer.is_object() && !answer.empty())
            if (auto found = answer.find("files"); found != answer.end() && found->is_array())
                files = &*found;
        if (!files) return {{}, urlError(NSURLErrorBadServerResponse, errorURL), std::nullopt};
        bool showHidden = provider->showHiddenFiles().value_or(false);
        std::vector<std::shared_ptr<FileObject>> items;
        for (const auto& element : *files) {
            auto file = GoogleDriveFileObject::make(element, filesURL);
            // Records that make turns away are skipped without failing the page, so a page can
            // hold fewer items than the server sent, even none, and still have a next token.
            if (!file || (file->isHidden() && !showHidden)) continue;
            items.push_back(file);
        }
        return {std::move(items), std::nullopt, AliyunJSON::text(answer, "nextPageToken")};
    };
    requestPages(path, std::nullopt, Progress::make(-1), {}, requestHandler, pageHandler,
                 std::move(completionHandler));
}

// Here path is a Drive file id. The field list goes into the query, as Drive v3 otherwise returns
// a reduced record.
void GoogleDriveFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    auto base = itemURL(path);
    std::optional<URL> address;
    if (base) {
        URLComponents components(*base);
        components.setQueryItems(std::vector<URLQueryItem>{{"fields", fileAttributeField}});
        address = components.url();
    }
    if (!address) {
        // An empty id ends here; the error is delivered from the queue, not inside the call.
        dispatch_queue()->async([path, completionHandler] {
            if (completionHandler) completionHandler(nullptr, urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    auto errorURL = url(path);
    auto filesURL = fileApiURL_;
    session()
        ->dataTask(
            apiRequest(*address),
            [errorURL, filesURL, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                                    std::optional<NSError> error) {
                // The HTTP status is not consulted. An error body has no "name" and "id", so make
                // returns null for it, as it does for a trashed file, and the caller gets the
                // transport error if there is one, else a bad server response.
                auto file = GoogleDriveFileObject::make(AliyunJSON::parse(data), filesURL);
                if (!completionHandler) return;
                if (file) return completionHandler(file, std::nullopt);
                completionHandler(nullptr, error ? *error : urlError(NSURLErrorBadServerResponse, errorURL));
            })
        ->resume();
}

// Probes with a listing of the first base folder, which exercises the host and the account's token
// together.
void GoogleDriveFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    URLComponents components(fileApiURL_);
    components.setQueryItems(
        std::vector<URLQueryItem>{{"q", listQuery(googleDriveBaseFolders[0].id)}, {"fields", fileListField}});
    auto address = components.url();
    if (!address) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(false, std::nullopt);
        });
        return;
    }
    session()
        ->dataTask(
            apiRequest(*address),
            [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
                if (!completionHandler) return;
                // Below 400 just 200 counts as reachable: a 204 reports false along with the
                // transport error, if any.
                if (response && response->statusCode < 400)
                    return completionHandler(response->statusCode == 200, error);
                // A missing response is treated as status 400 so that an error record can be
                // built; its body is then left out, since no server sent one.
                int status = response ? response->statusCode : 400;
                auto code = fileProviderHTTPErrorCode(status);
                if (!code) return completionHandler(false, error);
                // With no answer at all the caller still learns the probe failed.
                completionHandler(
                    false,
                    FileProviderGoogleDriveError::make(*code, "", response ? data : std::nullopt).nsError());
            })
        ->resume();
}

// Asks the about endpoint for the account's user. A body without a "user" object gives no info and
// passes on the transport error alone, which may be empty, so callers should test the info itself.
// Within a found user, a missing name or address stays unset by itself.
void GoogleDriveFileProvider::getUserInfo(UserInfoCompletion completionHandler) {
    URLComponents components(profileApiURL_);
    components.setQueryItems(std::vector<URLQueryItem>{{"fields", "user"}});
    auto address = components.url();
    if (!address) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(std::nullopt, std::nullopt);
        });
        return;
    }
    session()
        ->dataTask(apiRequest(*address),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       if (!answer.is_object()) return completionHandler(std::nullopt, error);
                       auto user = answer.find("user");
                       if (user == answer.end() || !user->is_object())
                           return completionHandler(std::nullopt, error);
                       completionHandler(ThirdPartyCloudUserInfo{AliyunJSON::text(*user, "displayName"),
                                                                 AliyunJSON::text(*user, "emailAddress")},
                                         error);
                   })
        ->resume();
}

// Sends no request: with a handler, each call ends from the queue in an unsupported-feature error
// that carries the path.
void GoogleDriveFileProvider::shareLink(
    const std::string& path,
    std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) {
    // Publishing a file is never a side effect of asking for a link.
    dispatch_queue()->async([path, completionHandler] {
        if (!completionHandler) return;
        completionHandler(std::nullopt,
                          NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                                  {{NSLocalizedDescriptionKey,
                                    "Google Drive files are not published for a link; they play from their "
                                    "download address with the account's token"},
                                   {NSFilePathErrorKey, path}}));
    });
}

// Adds a permission that lets anyone read the file, so calling it changes who can open the item on
// the server. The handler gets no error on success.
void GoogleDriveFileProvider::grantPublicAccess(const std::string& path,
                                                OperationCompletion completionHandler) {
    auto address = itemURL(path, "/permissions");
    if (!address) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(NSError("request url is nil", -1));
        });
        return;
    }
    auto request = apiRequest(*address, "POST");
    request.httpBody = Data(json{{"role", "reader"}, {"type", "anyone"}}.dump());
    session()
        ->dataTask(
            request,
            [path, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                      std::optional<NSError> error) {
                if (!completionHandler) return;
                // Order matters: a transport error wins over the lack of a response, and the
                // status is read after both are ruled out.
                if (error) return completionHandler(error);
                if (!response) return completionHandler(urlError(NSURLErrorBadServerResponse, std::nullopt));
                if (response->statusCode == 200) return completionHandler(std::nullopt);
                // A status without a known code keeps its raw number by the cast, so the NSError
                // still shows what the server answered; isReachable passes on the transport error
                // in that case.
                auto code = fileProviderHTTPErrorCode(response->statusCode)
                                .value_or(static_cast<FileProviderHTTPErrorCode>(response->statusCode));
                completionHandler(FileProviderGoogleDriveError::make(code, path, data).nsError());
            })
        ->resume();
}
