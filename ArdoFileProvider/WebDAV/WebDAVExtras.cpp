// Thumbnails from the preview host, the properties and share links WebDAV does not offer,
// and the address the player opens.

#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVHostSettings.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <mutex>

namespace {

// The shortest text that reads back as the same number, with ".0" on whole numbers.
std::string decimalText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

bool onPreviewHost(const std::optional<URL>& baseURL) {
    if (!baseURL || !baseURL->host()) return false;
    std::string host = WebDAVHostSettings::thumbnailHost();
    return !host.empty() && baseURL->host()->find(host) != std::string::npos;
}

// Path components joined with single "/", no trailing "/".
std::string joinedPath(const std::string& basePath, const std::string& path) {
    std::string joined;
    for (const std::string* part : {&basePath, &path}) {
        size_t at = 0;
        while (at <= part->size()) {
            size_t slash = part->find('/', at);
            if (slash == std::string::npos) slash = part->size();
            if (slash > at) joined += "/" + part->substr(at, slash - at);
            at = slash + 1;
        }
    }
    return joined.empty() ? "/" : joined;
}

} // namespace

bool WebDAVFileProvider::propertiesOfFileSupported(const std::string&) const {
    return false;
}

std::shared_ptr<Progress> WebDAVFileProvider::propertiesOfFile(const std::string& path,
                                                               PropertiesCompletion completionHandler) {
    auto error = urlError(NSURLErrorResourceUnavailable, url(path));
    dispatch_queue()->async([completionHandler, error] {
        if (completionHandler) completionHandler({}, {}, error);
    });
    return nullptr;
}

bool WebDAVFileProvider::thumbnailOfFileSupported(const std::string& path) const {
    if (!onPreviewHost(baseURL())) return false;
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "gif";
}

std::string WebDAVFileProvider::previewQuery(std::optional<CGSize> dimension) {
    CGSize size = dimension.value_or(CGSize{64, 64});
    return "?preview&size=" + decimalText(size.width) + "x" + decimalText(size.height);
}

std::shared_ptr<Progress> WebDAVFileProvider::thumbnailOfFile(const std::string& path,
                                                              std::optional<CGSize> dimension,
                                                              ThumbnailCompletion completionHandler) {
    if (!onPreviewHost(baseURL())) {
        auto error = urlError(NSURLErrorResourceUnavailable, url(path));
        dispatch_queue()->async([completionHandler, error] {
            if (completionHandler) completionHandler(nullptr, error);
        });
        return nullptr;
    }
    auto previewURL = URL::string(url(path).absoluteString() + previewQuery(dimension));
    if (!previewURL) {
        auto error = urlError(NSURLErrorBadURL, url(path));
        dispatch_queue()->async([completionHandler, error] {
            if (completionHandler) completionHandler(nullptr, error);
        });
        return nullptr;
    }
    URLRequest request(*previewURL, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    authorize(request);
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    const CGSize drawn = dimension.value_or(CGSize{64, 64});
    auto task = session()->dataTask(request, [weak, completionHandler, previewURL,
                                              drawn](std::optional<Data> data,
                                                     std::optional<HTTPURLResponse> response,
                                                     std::optional<NSError> error) {
        auto complete = [&](std::shared_ptr<UIImage> image, std::optional<NSError> result) {
            if (completionHandler) completionHandler(std::move(image), std::move(result));
        };
        if (error) return complete(nullptr, error);
        if (response && response->statusCode >= 300) {
            std::string path = previewURL->path();
            auto provider = weak.lock();
            URL address = provider ? provider->url(path) : *previewURL;
            return complete(nullptr, FileProviderWebDavError::make(response->statusCode, path, data, address).nsError());
        }
        // Decoded at the size asked for, whatever size the server answered with; a body that is
        // no picture, or one past the bounds, gives no image.
        auto image = data ? UIImage::decode(*data, drawn) : Result<std::shared_ptr<UIImage>>(nullptr);
        complete(image.ok() ? image.value() : nullptr, std::nullopt);
    });
    task->resume();
    return nullptr;
}

void WebDAVFileProvider::shareLink(const std::string& path,
                                   std::function<void(std::optional<URL>, std::optional<NSError>)> completionHandler) {
    auto error = unsupported(path, "Sharing links");
    dispatch_queue()->async([completionHandler, error] {
        if (completionHandler) completionHandler(std::nullopt, error);
    });
}

// ---- the player's address ------------------------------------------------------------------

std::optional<URL> WebDAVFileProvider::fileURL(const std::string& path) const {
    auto base = baseURL();
    if (!base) return std::nullopt;
    URLComponents components(*base);
    components.setPath(joinedPath(components.path(), path));
    return components.url();
}

std::optional<URL> WebDAVFileProvider::credentialURL(const std::string& path) const {
    auto base = baseURL();
    if (!base) return std::nullopt;
    auto components = URLComponents::string(base->absoluteString());
    if (!components) return std::nullopt;
    components->setPath(joinedPath(components->path(), path));
    auto credential = this->credential();
    components->setUser(credential ? credential->user : std::nullopt);
    components->setPassword(credential ? credential->password : std::nullopt);
    return components->url();
}

URLRequest WebDAVFileProvider::playableURLProbe(const URL& fileURL) const {
    URLRequest request(fileURL, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    setContentType(request, ContentMIMEType::json);
    setAuthorization(request, credential(), URLRequestAuthenticationType::basic);
    setRange(request, 0, 8);
    return request;
}

namespace {

// Content types a player can open, looked for in this order in the lower-cased type.
constexpr const char* kPlayableWords[] = {"video", "application", "stream", "download", "text", "image"};

// Whether the probe's answer is something to play. The header is looked up without regard to
// case: HTTP/2 servers send "content-type".
bool playableAnswer(const std::optional<HTTPURLResponse>& response) {
    if (!response) return false;
    auto type = response->value("Content-Type");
    if (!type) return false;
    std::string lower = *type;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const char* word : kPlayableWords)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

std::string lowercasedText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// One play-address request of a provider runs at a time: each sets needUseBasicAccessToken
// and calls its completion before the next starts, so a caller reading the flag in its
// completion reads the value for its own address.
struct WebDAVFileProvider::PlayRequests {
    std::mutex mutex;
    bool busy = false;
    std::deque<std::function<void()>> waiting;

    // Runs `start` now or after the requests before it; `start` gets the call that ends it.
    static void run(const std::shared_ptr<PlayRequests>& queue,
                    std::function<void(std::function<void()>)> start) {
        auto done = [queue] {
            std::function<void()> next;
            {
                std::lock_guard lock(queue->mutex);
                if (queue->waiting.empty()) {
                    queue->busy = false;
                    return;
                }
                next = std::move(queue->waiting.front());
                queue->waiting.pop_front();
            }
            next();
        };
        {
            std::lock_guard lock(queue->mutex);
            if (queue->busy) {
                queue->waiting.push_back([start, done] { start(done); });
                return;
            }
            queue->busy = true;
        }
        start(done);
    }
};

std::shared_ptr<WebDAVFileProvider::PlayRequests> WebDAVFileProvider::makePlayRequests() {
    return std::make_shared<PlayRequests>();
}

void WebDAVFileProvider::playableURL(const std::string& path,
                                     std::function<void(std::optional<URL>)> completionHandler) {
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    PlayRequests::run(playRequests_, [weak, path, completionHandler](std::function<void()> done) {
        auto provider = weak.lock();
        if (!provider) {
            // Released while it waited its turn: no address, still exactly one answer.
            if (completionHandler) completionHandler(std::nullopt);
            done();
            return;
        }
        provider->resolvePlayableURL(path, [completionHandler, done](std::optional<URL> url) {
            if (completionHandler) completionHandler(std::move(url));
            done();
        });
    });
}

void WebDAVFileProvider::resolvePlayableURL(const std::string& path,
                                            std::function<void(std::optional<URL>)> completionHandler) {
    auto address = fileURL(path);
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    bool credentialHost = false;
    if (address && address->host())
        for (const auto& prefix : WebDAVHostSettings::credentialHostPrefixes())
            if (address->host()->starts_with(prefix)) credentialHost = true;
    if (!address || credentialHost) {
        setNeedUseBasicAccessToken(false);
        auto answer = address ? credentialURL(path) : std::nullopt;
        dispatch_queue()->async([completionHandler, answer] {
            if (completionHandler) completionHandler(answer);
        });
        return;
    }
    if (isAlistWebDav()) return resolveAlistPlayableURL(path, *address, std::move(completionHandler));
    // libcurl drops the Authorization header when a redirect leaves the file's host: the
    // token never reaches a redirect target.
    runDataTask(playableURLProbe(*address), std::nullopt,
                [weak, address, path, completionHandler](
                    std::optional<Data>, std::optional<HTTPURLResponse> response, std::optional<NSError>) {
                    auto provider = weak.lock();
                    std::optional<URL> answer;
                    if (playableAnswer(response)) {
                        // A redirect within the server keeps the file's address and its login
                        // (the engines follow it on that origin only); one to another host
                        // plays from there without it.
                        const URL& final = response->url;
                        bool same = lowercasedText(final.absoluteString()) ==
                                        lowercasedText(address->absoluteString()) ||
                                    CredentialedAddress::sameOrigin(final, *address);
                        if (provider) provider->setNeedUseBasicAccessToken(same);
                        answer = same ? *address : final;
                    } else if (provider) {
                        // Not something to play as it came: the engines answer the server's
                        // challenge from the address's user info instead.
                        provider->setNeedUseBasicAccessToken(false);
                        answer = provider->credentialURL(path);
                    }
                    if (completionHandler) completionHandler(std::move(answer));
                });
}

void WebDAVFileProvider::resolveAlistPlayableURL(const std::string& path, const URL& address,
                                                 std::function<void(std::optional<URL>)> completionHandler) {
    std::weak_ptr<WebDAVFileProvider> weak = shared();
    alistPlayURL(path, false, [weak, path, address, completionHandler](std::optional<URL> direct) {
        auto provider = weak.lock();
        if (direct) {
            if (provider) provider->setNeedUseBasicAccessToken(false);
            if (completionHandler) completionHandler(std::move(direct));
            return;
        }
        // Released meanwhile: no probe, but still the caller's one answer.
        if (!provider) {
            if (completionHandler) completionHandler(std::nullopt);
            return;
        }
        provider->runDataTask(
            provider->playableURLProbe(address), std::nullopt,
            [weak, path, address, completionHandler](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                                     std::optional<NSError>) {
                auto provider = weak.lock();
                std::optional<URL> answer;
                if (playableAnswer(response)) {
                    // Alist hands some storage to a document-sharing service or another host:
                    // played from there, without our token (the engines would carry it along).
                    // A redirect within the server stays the file's own address.
                    std::string sharing = lowercasedText(WebDAVHostSettings::sharingHost());
                    auto host = response->url.host();
                    bool shared = (!sharing.empty() && host && lowercasedText(*host).ends_with(sharing)) ||
                                  (host && !CredentialedAddress::sameOrigin(response->url, address));
                    if (provider) provider->setNeedUseBasicAccessToken(!shared);
                    answer = shared ? response->url : address;
                } else if (provider) {
                    provider->setNeedUseBasicAccessToken(false);
                    answer = provider->credentialURL(path);
                }
                if (completionHandler) completionHandler(std::move(answer));
            });
    });
}
