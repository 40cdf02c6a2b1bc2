// Alist servers: the detection, and the JSON API that renames, gives the signed play address
// and answers reachability through a login.

#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "ArdoFileProvider/WebDAV/AlistAnswer.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVHostSettings.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace {

// Root URL to whether it is an Alist server, for the whole process.
struct AlistServerCache {
    std::mutex mutex;
    std::map<std::string, bool> answers;
};

AlistServerCache& alistServerCache() {
    static AlistServerCache cache;
    return cache;
}

std::optional<bool> cachedAnswer(const std::string& root) {
    auto& cache = alistServerCache();
    std::lock_guard lock(cache.mutex);
    auto it = cache.answers.find(root);
    if (it == cache.answers.end()) return std::nullopt;
    return it->second;
}

void storeAnswer(const std::string& root, bool alist) {
    auto& cache = alistServerCache();
    std::lock_guard lock(cache.mutex);
    cache.answers[root] = alist;
}

// The root with `path` appended, exactly one "/" between them.
std::optional<URL> endpoint(const std::string& root, std::string path) {
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return URL::string(root + "/" + path);
}

URLRequest apiRequest(const URL& url, const char* method, const std::optional<std::string>& token,
                      std::optional<nlohmann::json> body, double timeout) {
    URLRequest request(url, URLRequestCachePolicy::useProtocolCachePolicy, timeout);
    request.httpMethod = method;
    request.setValue(std::string("application/json"), "Content-Type");
    if (token) request.setValue(*token, "Authorization");
    if (body) {
        std::string text = body->dump();
        request.httpBody = Data(std::string_view(text));
    }
    return request;
}

constexpr double kDetectionTimeout = 3;
constexpr double kTimeout = 60;

} // namespace

std::optional<std::string> WebDAVFileProvider::alistRoot() const {
    auto base = baseURL();
    if (!base || !base->scheme() || !base->host() || !base->port()) return std::nullopt;
    return *base->scheme() + "://" + *base->host() + ":" + std::to_string(*base->port());
}

void WebDAVFileProvider::checkAlistServer(std::function<void(bool)> completionHandler) {
    auto complete = [completionHandler](bool alist) {
        if (completionHandler) completionHandler(alist);
    };
    auto root = alistRoot();
    auto url = root ? endpoint(*root, "/api/public/settings") : std::nullopt;
    if (!url) return complete(false);
    std::string aliyunHost = WebDAVHostSettings::aliyunOpenAPIHost();
    if (!aliyunHost.empty() && baseURL()->host() == aliyunHost) {
        complete(false);
        storeAnswer(*root, false);
        return;
    }
    if (auto known = cachedAnswer(*root)) return complete(*known);
    URLRequest request = apiRequest(*url, "GET", std::nullopt, std::nullopt, kDetectionTimeout);
    authorize(request);
    runDataTask(request, std::nullopt,
                [root = *root, complete](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError> error) {
                    bool alist = AlistAnswer::read(data).ok;
                    // Only what the server said is remembered: a server briefly down or slow is
                    // asked again by the next provider.
                    if (response && !error) storeAnswer(root, alist);
                    complete(alist);
                });
}

void WebDAVFileProvider::alistLogin(std::function<void(std::optional<std::string>)> completionHandler) {
    auto root = alistRoot();
    auto url = root ? endpoint(*root, "/api/auth/login") : std::nullopt;
    if (!url) {
        if (completionHandler) completionHandler(std::nullopt);
        return;
    }
    auto credential = this->credential();
    nlohmann::json body = {{"username", credential ? credential->user.value_or("") : ""},
                           {"password", credential ? credential->password.value_or("") : ""}};
    runDataTask(apiRequest(*url, "POST", std::nullopt, body, kTimeout), std::nullopt,
                [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                    std::optional<NSError>) {
                    if (completionHandler) completionHandler(AlistAnswer::read(data).token);
                });
}

void WebDAVFileProvider::alistRename(const std::string& path, const std::string& name,
                                     std::function<void(bool)> completionHandler) {
    auto complete = [completionHandler](bool done) {
        if (completionHandler) completionHandler(done);
    };
    auto root = alistRoot();
    auto url = root ? endpoint(*root, "api/fs/rename") : std::nullopt;
    if (!url) return complete(false);
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    alistLogin([weak, url = *url, path, name, complete](std::optional<std::string> token) {
        if (!token) return complete(false);
        auto provider = weak.lock();
        // Released meanwhile: the caller still gets its one answer.
        if (!provider) return complete(false);
        nlohmann::json body = {{"path", path}, {"name", name}};
        provider->runDataTask(apiRequest(url, "POST", token, body, kTimeout), std::nullopt,
                              [complete](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                         std::optional<NSError>) { complete(AlistAnswer::read(data).ok); });
    });
}

void WebDAVFileProvider::alistPlayURL(const std::string& path, bool forceHTTPS,
                                      std::function<void(std::optional<URL>)> completionHandler) {
    auto complete = [completionHandler](std::optional<URL> url) {
        if (completionHandler) completionHandler(std::move(url));
    };
    auto base = baseURL();
    if (!base || !base->scheme() || !base->host() || !base->port()) return complete(std::nullopt);
    std::string scheme = *base->scheme();
    std::string host = *base->host();
    int port = *base->port();
    // The retry goes to the same host name only, over https with its certificate checked: the
    // password never travels to another host, nor over a connection nobody vouched for.
    if (forceHTTPS && scheme == "http") {
        scheme = "https";
        port = 443;
    }
    std::string root = scheme + "://" + host + ":" + std::to_string(port);
    auto loginURL = endpoint(root, "/api/auth/login");
    auto meURL = endpoint(root, "/api/me");
    auto getURL = endpoint(root, "/api/fs/get");
    if (!loginURL || !meURL || !getURL) return complete(std::nullopt);
    auto credential = this->credential();
    std::string password = credential ? credential->password.value_or("") : "";
    nlohmann::json loginBody = {{"username", credential ? credential->user.value_or("") : ""},
                                {"password", password}};
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    bool mayRetry = !forceHTTPS && scheme == "http";
    runDataTask(
        apiRequest(*loginURL, "POST", std::nullopt, loginBody, kTimeout), std::nullopt,
        [=](std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
            auto login = AlistAnswer::read(data);
            auto provider = weak.lock();
            if (!provider) return complete(std::nullopt);
            if (!login.isObject) {
                // A plain-http login answered by a page (a proxy in front): try https once.
                if (mayRetry && !error && response && response->statusCode == 200)
                    return provider->alistPlayURL(path, true, completionHandler);
                return complete(std::nullopt);
            }
            if (!login.token) return complete(std::nullopt);
            std::string token = *login.token;
            provider->runDataTask(
                apiRequest(*meURL, "GET", token, std::nullopt, kTimeout), std::nullopt,
                [=](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError>) {
                    auto me = AlistAnswer::read(data);
                    auto provider = weak.lock();
                    if (!provider || !me.basePath) return complete(std::nullopt);
                    std::string basePath = *me.basePath == "/" ? "" : *me.basePath;
                    nlohmann::json body = {{"path", path}, {"password", password}};
                    provider->runDataTask(
                        apiRequest(*getURL, "POST", token, body, kTimeout), std::nullopt,
                        [=](std::optional<Data> data, std::optional<HTTPURLResponse>,
                            std::optional<NSError>) {
                            auto file = AlistAnswer::read(data);
                            if (!file.rawURL) return complete(std::nullopt);
                            std::string text = root + "/d" + basePath + path;
                            if (file.sign && !file.sign->empty()) text += "?sign=" + *file.sign;
                            auto encoded = addingPercentEncoding(text, CharacterSet::urlQueryAllowed());
                            std::optional<URL> url = encoded ? URL::string(*encoded) : std::nullopt;
                            if (!url) {
                                // The server's own address, only when it is one a player may open.
                                url = URL::string(*file.rawURL);
                                auto rawScheme = url ? url->scheme() : std::nullopt;
                                if (!rawScheme || (*rawScheme != "http" && *rawScheme != "https"))
                                    url.reset();
                            }
                            complete(std::move(url));
                        });
                });
        });
}

void WebDAVFileProvider::alistReachability(int status, std::optional<Data> body, std::optional<NSError> error,
                                           ReachabilityCompletion completionHandler) {
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    auto base = *baseURL();
    alistLogin([=](std::optional<std::string> token) {
        if (!completionHandler) return;
        if (token) return completionHandler(true, error);
        FileProviderWebDavError failure = FileProviderWebDavError::make(status, "", std::nullopt, base);
        std::string text = body ? body->toString() : "";
        failure.serverDescription = std::to_string(status) + " " + text;
        completionHandler(false, failure.nsError());
    });
}
