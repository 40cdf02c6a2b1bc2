#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/MediaServer/MediaServerAnswers.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLSession.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <limits>

namespace {

std::string readAppVersion() {
    auto value = Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (value && value->stringValue()) return *value->stringValue();
    return "1.0";
}

std::vector<URLQueryItem> identityQueryItems(const std::optional<std::string>& client,
                                             const std::optional<std::string>& device,
                                             const std::optional<std::string>& deviceId,
                                             const std::optional<std::string>& version,
                                             const std::optional<std::string>& token) {
    std::vector<URLQueryItem> items;
    auto add = [&](const char* name, const std::optional<std::string>& value) {
        if (value) items.push_back(URLQueryItem{name, *value});
    };
    add("X-Emby-Client", client);
    add("X-Emby-Device-Name", device);
    add("X-Emby-Device-Id", deviceId);
    add("X-Emby-Client-Version", version);
    add("X-Emby-Token", token);
    add("api_key", token);
    return items;
}

URL withTrailingSlash(const URL& url) {
    const auto& text = url.absoluteString();
    if (!text.empty() && text.back() == '/') return url;
    return URL::string(text + "/").value_or(url.appendingPathComponent("", true));
}

bool breaksHeader(const std::optional<std::string>& value) {
    return value && value->find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// No value can end its part, the header, or an entry of the player's comma-separated list.
std::string quotedValue(const std::string& value, bool escapeCommas) {
    std::string out;
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') continue; // such a value is never sent; see makeRequest
        if (c == '"' || c == '\\' || (escapeCommas && c == ',')) out += '\\';
        out += c;
    }
    return out;
}

// Only what could add or change an item is encoded; the rest (commas included) goes as given.
std::string queryEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '&' || c == '=' || c == '+' || c == '#' || c == '%') {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void setQuery(URLComponents& components, const std::vector<URLQueryItem>& items) {
    std::vector<URLQueryItem> encoded;
    for (const auto& item : items)
        encoded.push_back({queryEncoded(item.name), item.value ? std::optional(queryEncoded(*item.value)) : std::nullopt});
    components.setPercentEncodedQueryItems(encoded);
}

void printStatus(const std::optional<HTTPURLResponse>& response) {
    if (response) std::cout << "statusCode: " << response->statusCode << std::endl;
}

} // namespace

MediaServerFileProvider::MediaServerFileProvider(const URL& baseURL, std::optional<URLCredential> credential,
                                                 std::optional<std::string> client, std::optional<std::string> device,
                                                 std::optional<std::string> deviceId,
                                                 std::optional<std::string> version,
                                                 std::optional<std::string> accessToken,
                                                 std::optional<std::string> userId, std::shared_ptr<URLCache> cache)
    : HTTPFileProvider(kType, withTrailingSlash(baseURL), std::move(credential), std::move(cache)),
      client_(std::move(client)), device_(std::move(device)), deviceId_(std::move(deviceId)),
      version_(std::move(version)), appVersion_(readAppVersion()),
      authQueryParams_(identityQueryItems(client_, device_, deviceId_, version_, accessToken)) {
    fields_.accessToken = std::move(accessToken);
    fields_.userId = std::move(userId);
}

// make_shared needs a public constructor; the class's own stays protected.
struct MadeMediaServerFileProvider : MediaServerFileProvider {
    template <class... Args>
    explicit MadeMediaServerFileProvider(Args&&... args) : MediaServerFileProvider(std::forward<Args>(args)...) {}
};

std::shared_ptr<MediaServerFileProvider>
MediaServerFileProvider::make(const URL& baseURL, std::optional<URLCredential> credential,
                              std::optional<std::string> client, std::optional<std::string> device,
                              std::optional<std::string> deviceId, std::optional<std::string> version,
                              std::optional<std::string> accessToken, std::optional<std::string> userId,
                              std::shared_ptr<URLCache> cache) {
    std::string scheme = baseURL.scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return nullptr;
    return std::make_shared<MadeMediaServerFileProvider>(baseURL, std::move(credential), std::move(client), std::move(device),
                                  std::move(deviceId), std::move(version), std::move(accessToken), std::move(userId),
                                  std::move(cache));
}

std::shared_ptr<MediaServerFileProvider> MediaServerFileProvider::decode(const ResourceValues& archive,
                                                                         std::optional<NSError>* failure) {
    auto base = resourceValue<URL>(archive, "baseURL");
    if (!base) {
        if (failure)
            *failure = NSError(NSCocoaErrorDomain, NSCoderValueNotFoundError,
                               {{NSLocalizedDescriptionKey, "Base URL is not set."}});
        return nullptr;
    }
    // The archive keeps the user name only; the password and the token are never archived.
    std::optional<URLCredential> credential;
    if (auto user = resourceValue<std::string>(archive, "credential")) credential = URLCredential{*user, std::nullopt};
    auto provider = make(*base, credential, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, nullptr);
    if (!provider) return nullptr;
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    return provider;
}

std::shared_ptr<FileProvider> MediaServerFileProvider::copy() const {
    auto fields = snapshot();
    // authQueryParams follow the construction-time token, so the copy is made with it.
    std::optional<std::string> constructedToken;
    for (const auto& item : authQueryParams_)
        if (item.name == "api_key") constructedToken = item.value;
    auto copied = make(*baseURL(), credential(), client_, device_, deviceId_, version_, constructedToken,
                       fields.userId, cache());
    if (!copied) return nullptr;
    {
        std::lock_guard lock(copied->mutex_);
        copied->fields_ = fields;
    }
    copied->setDelegate(delegate());
    copied->setFileOperationDelegate(fileOperationDelegate());
    copied->setUseCache(useCache());
    copied->setValidatingCache(validatingCache());
    return copied;
}

MediaServerFileProvider::Fields MediaServerFileProvider::snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

#define GUARDED_FIELD(Type, getter, setter)                              \
    Type MediaServerFileProvider::getter() const {                       \
        std::lock_guard lock(mutex_);                                    \
        return fields_.getter;                                           \
    }                                                                    \
    void MediaServerFileProvider::setter(Type value) {                   \
        std::lock_guard lock(mutex_);                                    \
        fields_.getter = std::move(value);                               \
    }
GUARDED_FIELD(std::optional<std::string>, accessToken, setAccessToken)
GUARDED_FIELD(std::optional<std::string>, userId, setUserId)
GUARDED_FIELD(std::optional<UUID>, mediaServerId, setMediaServerId)
GUARDED_FIELD(std::optional<std::string>, embyMediaServerName, setEmbyMediaServerName)
GUARDED_FIELD(bool, isFunOS, setIsFunOS)
#undef GUARDED_FIELD

std::string MediaServerFileProvider::authorizationValue(const Fields& fields, bool escaped) const {
    std::string value = "Emby";
    const std::pair<const char*, const std::optional<std::string>*> parts[] = {
        {"UserId", &fields.userId}, {"Client", &client_}, {"Device", &device_},
        {"DeviceId", &deviceId_},   {"Version", &version_}};
    const std::string separator = escaped ? "\\," : ",";
    bool first = true;
    for (const auto& [key, field] : parts) {
        if (!*field) continue;
        if (!first) value += separator;
        first = false;
        value += std::string(" ") + key + "=\"" + quotedValue(**field, escaped) + "\"";
    }
    return value;
}

std::string MediaServerFileProvider::authorizationHeader() const { return authorizationValue(snapshot(), false); }
std::string MediaServerFileProvider::escapedAuthorizationHeader() const { return authorizationValue(snapshot(), true); }

std::optional<std::string> MediaServerFileProvider::pathSegment(const std::string& id) {
    return mediaServerPathSegment(id);
}

std::optional<URLRequest> MediaServerFileProvider::makeRequest(const std::string& path,
                                                               const std::vector<URLQueryItem>& queryItems,
                                                               const std::string& method, double timeout,
                                                               bool sendToken) const {
    return makeRequest(snapshot(), path, queryItems, method, timeout, sendToken);
}

std::optional<URLRequest> MediaServerFileProvider::makeRequest(const Fields& fields, const std::string& path,
                                                               const std::vector<URLQueryItem>& queryItems,
                                                               const std::string& method, double timeout,
                                                               bool sendToken) const {
    auto base = baseURL();
    if (!base) return std::nullopt;
    for (const auto* value : {&fields.userId, &fields.accessToken, &client_, &device_, &deviceId_, &version_})
        if (breaksHeader(*value)) return std::nullopt;
    auto url = URL::string(base->absoluteString() + path);
    if (!url) return std::nullopt;
    URLComponents components(*url);
    if (!queryItems.empty()) setQuery(components, queryItems);
    auto built = components.url();
    if (!built) return std::nullopt;
    URLRequest request(*built, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = method;
    request.timeoutInterval = fields.timeoutLimit ? std::min(timeout, *fields.timeoutLimit) : timeout;
    setContentType(request, ContentMIMEType::json);
    request.setValue(authorizationValue(fields, false), "X-Emby-Authorization");
    if (sendToken && fields.accessToken) request.setValue(*fields.accessToken, "X-Emby-Token");
    request.setValue("Lumora/" + appVersion_, "User-Agent");
    return request;
}

void MediaServerFileProvider::attachJSONBody(const JSONObject& body, URLRequest& request) {
    if (!body.is_object()) return;
    auto data = JSONSerialization::data(body);
    if (data) request.httpBody = *data;
}

std::shared_ptr<URLSessionDataTask> MediaServerFileProvider::startDataTask(const URLRequest& request,
                                                                           DataTaskCompletion completion) {
    auto task = session()->dataTask(request, std::move(completion));
    task->resume();
    return task;
}

std::optional<MediaServerFileProvider::JSONObject> MediaServerFileProvider::readJSONObject(const std::optional<Data>& data) {
    return MediaServerAnswers::readObject(data, std::nullopt);
}

std::optional<std::size_t> MediaServerAnswers::pageItemBound(const std::vector<URLQueryItem>& query) {
    for (const auto& item : query) {
        if (item.name != "Limit" || !item.value) continue;
        std::size_t limit = 0;
        const char* end = item.value->data() + item.value->size();
        auto [stop, failure] = std::from_chars(item.value->data(), end, limit);
        if (failure != std::errc() || stop != end || limit == 0) return std::nullopt;
        return limit * kPageItemsPerLimit;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> MediaServerAnswers::readObject(const std::optional<Data>& data,
                                                             std::optional<std::size_t> maximumItems) {
    if (!data) return std::nullopt;
    JSONSerialization::ListBound page{"Items",
                                      maximumItems.value_or(std::numeric_limits<std::size_t>::max())};
    auto object = read(*data, page);
    if (!object || !object->is_object()) return std::nullopt;
    return std::move(*object);
}

Result<nlohmann::json> MediaServerAnswers::read(const Data& data, JSONSerialization::ListBound& page) {
    auto object = JSONSerialization::jsonObject(data, page);
    if (page.leftOut > 0)
        providerLog(ProviderLogLevel::warning, "media server answer: " + std::to_string(page.leftOut) +
                                                   " entries past " + std::to_string(page.maximumItems) +
                                                   " left out");
    if (!object)
        providerLog(ProviderLogLevel::warning,
                    "media server answer unreadable: " + JSONSerialization::failureReason(object.error()));
    return object;
}

double MediaServerFileProvider::requestTimeout(double seconds) const {
    auto limit = snapshot().timeoutLimit;
    return limit ? std::min(seconds, *limit) : seconds;
}

void MediaServerFileProvider::setRequestTimeoutLimitForTesting(std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    fields_.timeoutLimit = seconds;
}

NSError MediaServerFileProvider::httpStatusError(int statusCode) { return NSError(MediaServerHTTPErrorDomain, statusCode); }
NSError MediaServerFileProvider::noRequestError() { return NSError(MediaServerNoRequestErrorDomain, 500); }

void MediaServerFileProvider::authenticate(AuthenticateCompletion completion) {
    auto request = makeRequest(snapshot(), "Users/AuthenticateByName", {}, "POST", 10, false);
    if (!request) {
        // Answered at once, so the add-server screen never waits on a request that was not sent.
        completion(std::nullopt, std::nullopt, 500, std::nullopt);
        return;
    }
    auto account = credential();
    nlohmann::json body{{"Username", account ? account->user.value_or("") : ""},
                        {"Pw", account ? account->password.value_or("") : ""}};
    attachJSONBody(body, *request);
    startDataTask(*request, [completion](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError>) {
        if (auto answer = readJSONObject(data); answer && !answer->empty()) {
            auto token = answer->find("AccessToken");
            auto user = answer->find("User");
            if (token != answer->end() && token->is_string() && user != answer->end() && user->is_object()) {
                auto id = user->find("Id");
                if (id != user->end() && id->is_string())
                    return completion(token->get<std::string>(), id->get<std::string>(), 200, std::nullopt);
            }
        }
        if (response) {
            printStatus(response);
            return completion(std::nullopt, std::nullopt, response->statusCode, std::nullopt);
        }
        completion(std::nullopt, std::nullopt, 500, std::nullopt);
    });
}

void MediaServerFileProvider::getSystemInfo(std::function<void(MediaServerSystemInfo)> completion) {
    auto request = makeRequest(snapshot(), "System/Info", {}, "GET", 60, true);
    if (!request) return completion(MediaServerSystemInfo{});
    URLSession::shared()
        ->dataTask(*request,
                   [completion](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<NSError>) {
                       if (auto answer = readJSONObject(data)) {
                           if (auto info = MediaServerSystemInfo::fromEmbyJSON(*answer)) return completion(*info);
                       } else {
                           printStatus(response);
                       }
                       completion(MediaServerSystemInfo{});
                   })
        ->resume();
}

void MediaServerFileProvider::userRequest(
    double timeout, std::function<void(std::optional<JSONObject>, std::string, std::optional<NSError>)> completion) {
    auto fields = snapshot();
    if (!fields.userId) return completion(std::nullopt, "", noRequestError());
    auto segment = pathSegment(*fields.userId);
    auto request = segment ? makeRequest(fields, "Users/" + *segment, {}, "GET", timeout, true) : std::nullopt;
    if (!request) return completion(std::nullopt, "", noRequestError());
    std::string userId = *fields.userId;
    startDataTask(*request,
                  [completion, userId](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                       std::optional<NSError> error) {
                      if (auto answer = readJSONObject(data))
                          return completion(std::move(answer), userId, std::nullopt);
                      if (response) {
                          printStatus(response);
                          if (response->statusCode == 200)
                              return completion(std::nullopt, userId, std::nullopt);
                          return completion(std::nullopt, userId, httpStatusError(response->statusCode));
                      }
                      completion(std::nullopt, userId, error);
                  });
}

void MediaServerFileProvider::getUserPrimaryImageURL(
    std::function<void(std::optional<std::string>, std::optional<NSError>)> completion) {
    auto base = baseURL();
    userRequest(3, [completion, base](std::optional<JSONObject> answer, std::string userId,
                                      std::optional<NSError> error) {
        if (!answer) return completion(std::nullopt, error);
        auto tag = answer->find("PrimaryImageTag");
        if (tag == answer->end() || !tag->is_string()) return completion(std::nullopt, std::nullopt);
        // The id is one encoded segment and the tag one encoded value: neither can change the link.
        auto url = URL::string(base->absoluteString() + "Users/" + pathSegment(userId).value_or("") +
                               "/Images/Primary");
        if (!url) return completion(std::nullopt, std::nullopt);
        URLComponents components(*url);
        setQuery(components, {{"height", "100"}, {"tag", tag->get<std::string>()}, {"quality", "100"}});
        completion(components.string(), std::nullopt);
    });
}

void MediaServerFileProvider::getUserInfo(
    std::function<void(std::optional<EmbyMediaServerUserInfo>, std::optional<NSError>)> completion) {
    userRequest(15, [completion](std::optional<JSONObject> answer, std::string, std::optional<NSError> error) {
        if (!answer) return completion(std::nullopt, error);
        completion(EmbyMediaServerUserInfo::fromEmbyJSON(*answer), std::nullopt);
    });
}
