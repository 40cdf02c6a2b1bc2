// Construction, the request form, listing and name search, item reads, the play link, storage
// and the account.

#include "ArdoFileProvider/Drives/DropboxFileProvider.h"

#include "ArdoFileProvider/Core/ResourceValue.h"
#include "ArdoFileProvider/Drives/DriveProviderArchive.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DropboxFileProviderDetail.h"
#include "ArdoFileProvider/Drives/FileProviderDropboxError.h"
#include "ArdoFileProvider/Web/PredicateValues.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace {

using json = nlohmann::json;
using DropboxDetail::refusal;

} // namespace

URL DropboxFileProvider::base(const char* key, const char* fallback) {
    std::string text = DriveRequests::hostSetting(key, fallback);
    auto url = URL::string(text + "/2/");
    return url ? *url : *URL::string(std::string(fallback) + "/2/");
}

std::shared_ptr<DropboxFileProvider> DropboxFileProvider::make(std::optional<URLCredential> credential,
                                                               std::shared_ptr<URLCache> cache) {
    return std::make_shared<DropboxFileProvider>(PrivateKey{}, std::move(credential), std::move(cache));
}

std::shared_ptr<DropboxFileProvider> DropboxFileProvider::decode(const ResourceValues& archive) {
    return decodeDriveProvider<DropboxFileProvider>(archive);
}

DropboxFileProvider::DropboxFileProvider(PrivateKey, std::optional<URLCredential> credential,
                                         std::shared_ptr<URLCache> cache)
    : HTTPFileProvider(kType, std::nullopt, std::move(credential), std::move(cache)),
      apiURL_(base(apiHostSettingKey, defaultAPIHost)),
      contentURL_(base(contentHostSettingKey, defaultContentHost)) {}

std::shared_ptr<FileProvider> DropboxFileProvider::copy() const {
    auto copied = make(credential(), cache());
    if (auto watcher = delegate()) copied->setDelegate(watcher);
    if (auto watcher = fileOperationDelegate()) copied->setFileOperationDelegate(watcher);
    copied->setUseCache(useCache());
    copied->setValidatingCache(validatingCache());
    return copied;
}

std::string DropboxFileProvider::normalizedPath(const std::string& path) {
    if (path.starts_with("id:") || path.starts_with("rev:")) return path;
    std::string result = path.starts_with("/") ? path : "/" + path;
    if (result.ends_with("/")) result.pop_back();
    return result;
}

URLRequest DropboxFileProvider::rpcRequest(const std::string& endpoint,
                                           const std::optional<json>& argument) const {
    auto url = URL::string(endpoint, apiURL_);
    URLRequest request(url ? *url : apiURL_, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    if (argument) {
        setContentType(request, ContentMIMEType::json);
        if (argument->is_object()) request.httpBody = Data(argument->dump());
    }
    return request;
}

NSError DropboxFileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                         const std::optional<Data>& data) {
    return FileProviderDropboxError::make(code, path, data).nsError();
}

void DropboxFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    auto all = FilePredicate::value(true);
    searchFiles(path, false, all, nullptr, std::move(completionHandler));
}

std::shared_ptr<Progress> DropboxFileProvider::searchFiles(const std::string& path, bool recursive,
                                                           const FilePredicate& query,
                                                           FoundItemHandler foundItemHandler,
                                                           ListingCompletion completionHandler) {
    std::optional<std::string> prefix;
    if (query.kind() != FilePredicate::Kind::truePredicate) {
        for (const auto& found : comparisonValues(query, std::string("name"))) {
            if (found.op != FilePredicate::Operator::beginsWith || found.negated) continue;
            if (found.value && std::holds_alternative<std::string>(*found.value))
                prefix = std::get<std::string>(*found.value);
            break;
        }
    }
    return runPages(path, recursive, std::move(prefix), query, std::move(foundItemHandler),
                    std::move(completionHandler));
}

std::shared_ptr<Progress> DropboxFileProvider::runPages(const std::string& path, bool recursive,
                                                        std::optional<std::string> prefix,
                                                        const FilePredicate& query,
                                                        FoundItemHandler foundItemHandler,
                                                        ListingCompletion completionHandler) {
    auto progress = Progress::make(-1);
    std::weak_ptr<DropboxFileProvider> weak = std::static_pointer_cast<DropboxFileProvider>(self());
    std::string folder = normalizedPath(path);
    auto requestHandler = [weak, folder, recursive,
                           prefix](const std::optional<std::string>& token) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        if (prefix) {
            int64_t start = 0;
            if (token &&
                std::from_chars(token->data(), token->data() + token->size(), start).ec != std::errc())
                start = 0;
            return provider->rpcRequest("files/search",
                                        json{{"path", folder}, {"query", *prefix}, {"start", start}});
        }
        if (token) return provider->rpcRequest("files/list_folder/continue", json{{"cursor", *token}});
        return provider->rpcRequest("files/list_folder", json{{"path", folder}, {"recursive", recursive}});
    };
    bool everything = query.kind() == FilePredicate::Kind::truePredicate;
    auto errorURL = url(path);
    auto pageHandler = [weak, query, everything, errorURL,
                        foundItemHandler](const std::optional<Data>& data,
                                          const std::shared_ptr<Progress>& pageProgress) -> PageResult {
        auto provider = weak.lock();
        auto answer = AliyunJSON::parse(data);
        const json* list = nullptr;
        if (answer.is_object()) {
            if (auto found = answer.find("entries"); found != answer.end() && found->is_array())
                list = &*found;
            else if (auto matches = answer.find("matches"); matches != answer.end() && matches->is_array())
                list = &*matches;
        }
        if (!list)
            return {
                {},
                urlError(NSURLErrorBadServerResponse, provider ? std::optional<URL>(errorURL) : std::nullopt),
                std::nullopt};
        bool showHidden = provider && provider->showHiddenFiles().value_or(false);
        std::vector<std::shared_ptr<FileObject>> items;
        for (const auto& element : *list) {
            auto file = DropboxFileObject::make(element);
            if (!file) continue;
            if (!everything && !query.evaluate(file->predicateAttributes())) continue;
            if (file->isHidden() && !showHidden) continue;
            items.push_back(file);
            pageProgress->setCompletedUnitCount(pageProgress->completedUnitCount() + 1);
            if (foundItemHandler) foundItemHandler(file);
        }
        std::optional<std::string> next;
        bool hasMore = false;
        if (auto flag = AliyunJSON::boolean(answer, "has_more"))
            hasMore = *flag;
        else if (auto number = AliyunJSON::integer<int64_t>(answer, "has_more"))
            hasMore = *number != 0;
        if (hasMore) {
            next = AliyunJSON::text(answer, "cursor");
        } else if (AliyunJSON::boolean(answer, "more").value_or(false)) {
            if (auto start = AliyunJSON::integer<int64_t>(answer, "start")) next = std::to_string(*start);
        }
        return {std::move(items), std::nullopt, next};
    };
    requestPages(path, std::nullopt, progress, {}, requestHandler, pageHandler, std::move(completionHandler));
    return progress;
}

void DropboxFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    auto request =
        rpcRequest("files/get_metadata", json{{"path", normalizedPath(path)}, {"include_media_info", true}});
    session()
        ->dataTask(request,
                   [path, completionHandler](std::optional<Data> data,
                                             std::optional<HTTPURLResponse> response,
                                             std::optional<NSError> error) {
                       auto refused = refusal(response, path, data);
                       std::shared_ptr<FileObject> file = DropboxFileObject::make(AliyunJSON::parse(data));
                       // A refusal never comes with an item, whatever its body holds.
                       if (refused) file = nullptr;
                       completionHandler(file, refused ? refused : error);
                   })
        ->resume();
}

void DropboxFileProvider::storageProperties(StorageCompletion completionHandler) {
    session()
        ->dataTask(rpcRequest("users/get_space_usage", std::nullopt),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                       std::optional<NSError>) {
                       // Only a 200 describes the account: an error body is no volume.
                       auto answer = AliyunJSON::parse(data);
                       if (!response || response->statusCode != 200 || !answer.is_object())
                           return completionHandler(nullptr);
                       auto volume = std::make_shared<VolumeObject>(ResourceValues{});
                       int64_t total = -1;
                       if (auto allocation = answer.find("allocation"); allocation != answer.end())
                           total = AliyunJSON::integer<int64_t>(*allocation, "allocated").value_or(-1);
                       volume->setTotalCapacity(total);
                       volume->setUsage(AliyunJSON::integer<int64_t>(answer, "used").value_or(0));
                       completionHandler(volume);
                   })
        ->resume();
}

void DropboxFileProvider::temporaryLink(const std::string& path, TemporaryLinkCompletion completionHandler) {
    session()
        ->dataTask(rpcRequest("files/get_temporary_link", json{{"path", normalizedPath(path)}}),
                   [path, completionHandler](std::optional<Data> data,
                                             std::optional<HTTPURLResponse> response,
                                             std::optional<NSError> error) {
                       auto refused = refusal(response, path, data);
                       std::optional<URL> link;
                       std::shared_ptr<DropboxFileObject> file;
                       auto answer = AliyunJSON::parse(data);
                       if (!refused && answer.is_object()) {
                           if (auto text = AliyunJSON::text(answer, "link")) link = URL::string(*text);
                           if (auto metadata = answer.find("metadata"); metadata != answer.end())
                               file = DropboxFileObject::make(*metadata);
                       }
                       std::optional<Date> expiry;
                       if (link) expiry = Date(Date::now().secondsSince1970 + temporaryLinkLifetime);
                       completionHandler(link, file, expiry, refused ? refused : error);
                   })
        ->resume();
}

void DropboxFileProvider::shareLink(
    const std::string& path,
    std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) {
    temporaryLink(path, [completionHandler](std::optional<URL> link, std::shared_ptr<DropboxFileObject>,
                                            std::optional<Date>, std::optional<NSError> error) {
        completionHandler(link, error);
    });
}

void DropboxFileProvider::getUserInfo(UserInfoCompletion completionHandler) {
    session()
        ->dataTask(
            rpcRequest("users/get_current_account", std::nullopt),
            [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                std::optional<NSError> error) {
                auto answer = AliyunJSON::parse(data);
                if (!answer.is_object()) return completionHandler(std::nullopt, error);
                std::optional<std::string> name;
                if (auto names = answer.find("name"); names != answer.end())
                    name = AliyunJSON::text(*names, "display_name");
                completionHandler(ThirdPartyCloudUserInfo{name, AliyunJSON::text(answer, "email")}, error);
            })
        ->resume();
}
