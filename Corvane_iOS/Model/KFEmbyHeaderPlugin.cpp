#include "Corvane_iOS/Model/KFEmbyHeaderPlugin.h"

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr const char* kTokenHeader = "X-Emby-Token";
constexpr const char* kAuthorizationHeader = "X-Emby-Authorization";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A host setting may carry ":port"; the skip list compares names.
std::string hostName(const std::string& setting) {
    if (setting.starts_with("[")) return setting.substr(0, setting.find(']') + 1);
    return setting.substr(0, setting.find(':'));
}

// The hosts whose requests never carry a server's headers, rebuilt for every request: the
// resolver may cache an address at any time.
std::array<std::string, 4> skippedHosts() {
    const std::string tmdb = hostName(AppConstants::tmdbImageHost());
    const std::string mirror = hostName(AppConstants::tmdbImageMirrorHost());
    auto address = [lookups = tmdbImageHostLookups()](const std::string& name) {
        return lookups ? lookups->resolvedAddress(name).value_or("") : std::string();
    };
    return {lowered(address(tmdb)), lowered(address(mirror)), lowered(tmdb), lowered(mirror)};
}

std::mutex installing;
std::shared_ptr<KFEmbyHeaderPlugin> process;

} // namespace

std::string KFEmbyHeaderPlugin::origin(const URL& url) {
    auto host = url.host();
    if (!host || host->empty()) return {};
    const std::string scheme = lowered(url.scheme().value_or(""));
    const int port = url.port().value_or(scheme == "https" ? 443 : 80);
    return scheme + "://" + lowered(*host) + ":" + std::to_string(port);
}

std::shared_ptr<KFEmbyHeaderPlugin> KFEmbyHeaderPlugin::installed() {
    // The resolver installs its own default on creation; the launch makes it first, so that it
    // is chained.
    std::lock_guard lock(installing);
    auto& downloader = ImageDownloader::shared();
    if (!process || downloader.defaultRequestModifier() != process) {
        auto fresh = std::make_shared<KFEmbyHeaderPlugin>(downloader.defaultRequestModifier());
        // Servers known before the downloader's default was replaced keep their entries.
        if (process) {
            std::lock_guard old(process->mutex_);
            fresh->entries_ = process->entries_;
        }
        process = fresh;
        downloader.setDefaultRequestModifier(process);
    }
    return process;
}

void KFEmbyHeaderPlugin::registerClient(const std::shared_ptr<MediaServerFileProvider>& client) {
    if (!client || !client->baseURL()) return;
    registerServer(*client->baseURL(), client->accessToken(), client->escapedAuthorizationHeader());
}

void KFEmbyHeaderPlugin::registerServer(const URL& baseURL, std::optional<std::string> token,
                                        std::optional<std::string> apiAuthHeader) {
    installed()->setEntry(baseURL, std::move(token), std::move(apiAuthHeader));
}

KFEmbyHeaderPlugin::KFEmbyHeaderPlugin(ImageDownloader::Modifier next) : next_(std::move(next)) {}

void KFEmbyHeaderPlugin::setEntry(const URL& baseURL, std::optional<std::string> token,
                                  std::optional<std::string> apiAuthHeader) {
    const std::string key = origin(baseURL);
    if (key.empty()) return;
    std::lock_guard lock(mutex_);
    entries_[key] = Entry{std::move(token), std::move(apiAuthHeader)};
}

std::optional<URLRequest> KFEmbyHeaderPlugin::modified(const URLRequest& request) const {
    URLRequest changed = request;
    const std::string key = request.url ? origin(*request.url) : std::string();
    if (!key.empty()) {
        const std::string host = lowered(request.url->host().value_or(""));
        const auto skipped = skippedHosts();
        const bool skip = std::any_of(skipped.begin(), skipped.end(),
                                      [&](const std::string& entry) { return !entry.empty() && entry == host; });
        Entry entry;
        if (!skip) {
            std::lock_guard lock(mutex_);
            if (auto it = entries_.find(key); it != entries_.end()) entry = it->second;
        }
        // A value replaces whatever the request carried, so no other server's token rides along.
        if (entry.token) changed.setValue(*entry.token, kTokenHeader);
        else changed.setValue(std::nullopt, kTokenHeader);
        if (entry.apiAuthHeader) changed.setValue(*entry.apiAuthHeader, kAuthorizationHeader);
        else changed.setValue(std::nullopt, kAuthorizationHeader);
    }
    if (next_) return next_->modified(changed);
    return changed;
}
