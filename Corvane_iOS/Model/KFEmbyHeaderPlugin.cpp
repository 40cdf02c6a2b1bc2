#include "Corvane_iOS/Model/KFEmbyHeaderPlugin.h"

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int effectivePort(const URL& url) {
    if (auto port = url.port()) return *port;
    return lowered(url.scheme().value_or("")) == "https" ? 443 : 80;
}

bool sameOrigin(const URL& a, const URL& b) {
    return lowered(a.scheme().value_or("")) == lowered(b.scheme().value_or("")) &&
           lowered(a.host().value_or("")) == lowered(b.host().value_or("")) && effectivePort(a) == effectivePort(b);
}

} // namespace

void KFEmbyHeaderPlugin::registerClient(const std::shared_ptr<MediaServerFileProvider>& client) {
    static std::mutex installing;
    static std::shared_ptr<KFEmbyHeaderPlugin> plugin;
    std::lock_guard lock(installing);
    auto& downloader = ImageDownloader::shared();
    if (!plugin || downloader.defaultRequestModifier() != plugin) {
        plugin = std::make_shared<KFEmbyHeaderPlugin>(downloader.defaultRequestModifier());
        downloader.setDefaultRequestModifier(plugin);
    }
    plugin->add(client);
}

KFEmbyHeaderPlugin::KFEmbyHeaderPlugin(ImageDownloader::Modifier next) : next_(std::move(next)) {}

void KFEmbyHeaderPlugin::add(const std::shared_ptr<MediaServerFileProvider>& client) {
    std::lock_guard lock(mutex_);
    std::erase_if(clients_, [](const auto& weak) { return weak.expired(); });
    clients_.push_back(client);
}

std::optional<URLRequest> KFEmbyHeaderPlugin::modified(const URLRequest& request) const {
    URLRequest changed = request;
    if (request.url) {
        std::lock_guard lock(mutex_);
        for (const auto& weak : clients_) {
            auto client = weak.lock();
            if (!client || !client->baseURL() || !sameOrigin(*request.url, *client->baseURL())) continue;
            if (auto token = client->accessToken()) changed.setValue(*token, "X-Emby-Token");
            changed.setValue(client->escapedAuthorizationHeader(), "X-Emby-Authorization");
            break;
        }
    }
    if (next_) return next_->modified(changed);
    return changed;
}
