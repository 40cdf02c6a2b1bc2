// Construction, stored form, addresses, listing, item reads, quota, reachability and the
// account.

#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"

#include "ArdoFileProvider/Core/ResourceValue.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/FileProviderOneDriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/RFCDate.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

URL versioned(URL root) {
    URL base = root.appendingPathComponent(OneDriveFileProvider::apiVersion, true);
    if (!base.absoluteString().ends_with("/")) base = base.appendingPathComponent("", true);
    return base;
}

} // namespace

URL OneDriveFileProvider::serviceRootURL() {
    auto value = UserDefaults::standard()->string(serviceRootSettingKey);
    std::string text = value && !value->empty() ? *value : std::string(defaultServiceRoot);
    while (text.ends_with("/"))
        text.pop_back();
    auto url = URL::string(text + "/");
    return url ? *url : *URL::string(std::string(defaultServiceRoot) + "/");
}

std::shared_ptr<OneDriveFileProvider> OneDriveFileProvider::make(std::optional<URLCredential> credential,
                                                                 std::optional<URL> serverURL, Route route,
                                                                 std::shared_ptr<URLCache> cache) {
    URL base = versioned(serverURL ? *serverURL : serviceRootURL());
    return std::make_shared<OneDriveFileProvider>(PrivateKey{}, std::move(credential), base, route,
                                                  std::move(cache));
}

std::shared_ptr<OneDriveFileProvider> OneDriveFileProvider::make(std::optional<URLCredential> credential,
                                                                 std::optional<URL> serverURL,
                                                                 const std::optional<std::string>& driveId,
                                                                 std::shared_ptr<URLCache> cache) {
    Route route = Route::me();
    if (driveId)
        if (auto id = UUID::fromString(*driveId)) route = Route::drive(*id);
    return make(std::move(credential), std::move(serverURL), route, std::move(cache));
}

std::shared_ptr<OneDriveFileProvider> OneDriveFileProvider::decode(const ResourceValues& archive) {
    Route route = Route::me();
    auto drive = resourceValue<std::string>(archive, "drive");
    if (auto id = drive ? UUID::fromString(*drive) : std::nullopt)
        route = Route::drive(*id);
    else if (auto raw = resourceValue<std::string>(archive, "route"))
        route = Route::parse(*raw).value_or(Route::me());
    std::optional<URLCredential> credential;
    if (auto user = resourceValue<std::string>(archive, "credential"))
        credential = URLCredential(*user, std::nullopt, URLCredential::Persistence::none);
    // The stored base is used as it is: it already carries the version.
    auto stored = resourceValue<URL>(archive, "baseURL");
    URL base = stored ? *stored : versioned(serviceRootURL());
    auto provider =
        std::make_shared<OneDriveFileProvider>(PrivateKey{}, std::move(credential), base, route, nullptr);
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache"))
        provider->setValidatingCache(*validate);
    return provider;
}

OneDriveFileProvider::OneDriveFileProvider(PrivateKey, std::optional<URLCredential> credential, URL baseURL,
                                           Route route, std::shared_ptr<URLCache> cache)
    : HTTPFileProvider(kType, baseURL, std::move(credential), std::move(cache)), route_(route) {}

ResourceValues OneDriveFileProvider::encode() const {
    auto archive = HTTPFileProvider::encode();
    archive["route"] = route_.rawValue();
    return archive;
}

std::shared_ptr<FileProvider> OneDriveFileProvider::copy() const {
    auto copied =
        std::make_shared<OneDriveFileProvider>(PrivateKey{}, credential(), *baseURL(), route_, cache());
    if (auto watcher = delegate()) copied->setDelegate(watcher);
    if (auto watcher = fileOperationDelegate()) copied->setFileOperationDelegate(watcher);
    copied->setUseCache(useCache());
    copied->setValidatingCache(validatingCache());
    copied->setShowHiddenFiles(showHiddenFiles());
    return copied;
}

URL OneDriveFileProvider::url(const std::string& path) const {
    return url(path, std::nullopt);
}

URL OneDriveFileProvider::url(const std::string& path, const std::optional<std::string>& modifier) const {
    return oneDriveItemURL(*baseURL(), route_, path, modifier);
}

std::string OneDriveFileProvider::relativePathOf(const URL& url) const {
    std::string prefix = baseURL()->appendingPathComponent(route_.apiPath()).path();
    std::string rest = url.path();
    if (rest.starts_with(prefix)) rest.erase(0, prefix.size());
    auto first = rest.find_first_not_of('/');
    rest = first == std::string::npos ? std::string()
                                      : rest.substr(first, rest.find_last_not_of('/') - first + 1);
    auto part = [&](char separator, std::size_t index) -> std::optional<std::string> {
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            start = rest.find(separator, start);
            if (start == std::string::npos) return std::nullopt;
            ++start;
        }
        return rest.substr(start, rest.find(separator, start) - start);
    };
    if (rest.starts_with("items/")) {
        if (auto id = part('/', 1)) return "id:" + *id;
    } else if (rest.starts_with("root:")) {
        if (auto path = part(':', 1)) return *path;
    }
    return "";
}

bool OneDriveFileProvider::isServiceURL(const URL& url) const {
    URL base = *baseURL();
    auto port = [](const URL& u) {
        return u.port().value_or(u.scheme() == std::optional<std::string>("http") ? 80 : 443);
    };
    return url.scheme() == base.scheme() && url.host() == base.host() && port(url) == port(base);
}

URLRequest OneDriveFileProvider::apiRequest(const URL& url, const std::string& method) const {
    URLRequest request(url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = method;
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    return request;
}

NSError OneDriveFileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                          const std::optional<Data>& data) {
    return FileProviderOneDriveError::make(code, path, data).nsError();
}

std::optional<NSError> OneDriveFileProvider::refusal(const std::optional<HTTPURLResponse>& response,
                                                     const std::string& path,
                                                     const std::optional<Data>& data) {
    if (!response || response->statusCode < 400) return std::nullopt;
    auto code = fileProviderHTTPErrorCode(response->statusCode)
                    .value_or(static_cast<FileProviderHTTPErrorCode>(response->statusCode));
    return serverError(code, path, data);
}

void OneDriveFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    std::weak_ptr<OneDriveFileProvider> weak = std::static_pointer_cast<OneDriveFileProvider>(self());
    auto requestHandler = [weak, path](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        if (token)
            if (auto next = URL::string(*token)) return provider->apiRequest(*next);
        return provider->apiRequest(provider->url(path, "children"));
    };
    auto folderURL = url(path);
    auto base = *baseURL();
    auto route = route_;
    auto pageHandler = [weak, folderURL, base, route](const std::optional<Data>& data,
                                                      const std::shared_ptr<Progress>&) -> PageResult {
        auto provider = weak.lock();
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        const json* values = nullptr;
        if (answer.is_object())
            if (auto found = answer.find("value"); found != answer.end() && found->is_array())
                values = &*found;
        if (!values) return {{}, urlError(NSURLErrorBadServerResponse, folderURL), std::nullopt};
        auto next = AliyunJSON::text(answer, "@odata.nextLink");
        // The link is fetched with the bearer token: only on the service's own host.
        if (next)
            if (auto link = URL::string(*next); !link || !provider->isServiceURL(*link))
                return {{}, urlError(NSURLErrorBadServerResponse, folderURL), std::nullopt};
        bool showHidden = provider->showHiddenFiles().value_or(false);
        std::vector<std::shared_ptr<FileObject>> items;
        for (const auto& element : *values) {
            auto file = OneDriveFileObject::make(base, route, element);
            if (!file || (file->isHidden() && !showHidden)) continue;
            items.push_back(file);
        }
        return {std::move(items), std::nullopt, next};
    };
    requestPages(path, std::nullopt, Progress::make(-1), {}, requestHandler, pageHandler,
                 std::move(completionHandler));
}

void OneDriveFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    std::weak_ptr<OneDriveFileProvider> weak = std::static_pointer_cast<OneDriveFileProvider>(self());
    auto base = *baseURL();
    auto route = route_;
    session()
        ->dataTask(apiRequest(url(path)),
                   [weak, path, base, route, completionHandler](std::optional<Data> data,
                                                                std::optional<HTTPURLResponse> response,
                                                                std::optional<NSError> error) {
                       auto provider = weak.lock();
                       auto refused = provider ? provider->refusal(response, path, data) : std::nullopt;
                       // A refusal never comes with an item, whatever its body holds.
                       std::shared_ptr<FileObject> file;
                       if (!refused) file = OneDriveFileObject::make(base, route, AliyunJSON::parse(data));
                       if (!file && !refused && !error)
                           error = urlError(NSURLErrorBadServerResponse,
                                            response ? std::optional(response->url) : std::nullopt);
                       if (completionHandler) completionHandler(file, refused ? refused : error);
                   })
        ->resume();
}

void OneDriveFileProvider::storageProperties(StorageCompletion completionHandler) {
    auto address = baseURL()->appendingPathComponent(route_.apiPath());
    session()
        ->dataTask(
            apiRequest(address),
            [address, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError>) {
                if (!completionHandler) return;
                // Only a 200 describes the drive: an error body is no volume.
                auto answer = AliyunJSON::parse(data);
                if (!response || response->statusCode != 200 || !answer.is_object())
                    return completionHandler(nullptr);
                auto volume = std::make_shared<VolumeObject>(ResourceValues{});
                volume->setUrl(address);
                volume->setUuid(AliyunJSON::text(answer, "id"));
                volume->setName(AliyunJSON::text(answer, "name"));
                if (auto created = AliyunJSON::text(answer, "createdDateTime"))
                    volume->setCreationDate(dateFromRFCString(*created));
                int64_t total = -1, remaining = 0;
                if (auto quota = answer.find("quota"); quota != answer.end() && quota->is_object()) {
                    if (auto value = quota->find("total"); value != quota->end() && value->is_number())
                        total = value->get<int64_t>();
                    if (auto value = quota->find("remaining"); value != quota->end() && value->is_number())
                        remaining = value->get<int64_t>();
                }
                volume->setTotalCapacity(total);
                volume->setAvailableCapacity(remaining);
                completionHandler(volume);
            })
        ->resume();
}

void OneDriveFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    session()
        ->dataTask(apiRequest(baseURL()->appendingPathComponent(route_.apiPath())),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       int status = response ? response->statusCode : 400;
                       if (status < 400) return completionHandler(status == 200, error);
                       auto code = fileProviderHTTPErrorCode(status);
                       if (!code) return completionHandler(false, error);
                       completionHandler(false, FileProviderOneDriveError::withBodyText(
                                                    *code, "", response ? data : std::nullopt)
                                                    .nsError());
                   })
        ->resume();
}

void OneDriveFileProvider::getUserInfo(UserInfoCompletion completionHandler) {
    auto request = apiRequest(baseURL()->appendingPathComponent("me"));
    setContentType(request, ContentMIMEType::json);
    session()
        ->dataTask(request,
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       if (error) return completionHandler(std::nullopt, error);
                       auto answer = AliyunJSON::parse(data);
                       if (!answer.is_object()) return completionHandler(std::nullopt, std::nullopt);
                       auto principal = AliyunJSON::text(answer, "userPrincipalName");
                       auto name = AliyunJSON::nonEmptyText(answer, "displayName");
                       auto mail = AliyunJSON::nonEmptyText(answer, "mail");
                       completionHandler(
                           ThirdPartyCloudUserInfo{name ? name : principal, mail ? mail : principal},
                           std::nullopt);
                   })
        ->resume();
}
