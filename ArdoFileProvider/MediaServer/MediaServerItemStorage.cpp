#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"

#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"

#include <algorithm>
#include <functional>

namespace {

bool isTokenItem(const URLQueryItem& item) {
    return item.name == "X-Emby-Token" || item.name == "api_key" || item.name == "X-Plex-Token";
}

// Works on the encoded items, so every other value stays byte for byte as it was.
std::optional<URL> rewriting(const URL& url, const std::function<void(std::vector<URLQueryItem>&)>& change) {
    URLComponents parts(url);
    auto items = parts.percentEncodedQueryItems().value_or(std::vector<URLQueryItem>{});
    change(items);
    parts.setPercentEncodedQueryItems(items.empty() ? std::nullopt : std::optional(items));
    return parts.url();
}

std::optional<URL> withoutToken(const URL& url) {
    return rewriting(url, [](auto& items) {
        items.erase(std::remove_if(items.begin(), items.end(), isTokenItem), items.end());
    });
}

std::optional<URL> withToken(const URL& url, const std::string& token, MediaServerTokenStyle style) {
    static const CharacterSet allowed = CharacterSet::urlQueryAllowed().removing("&+#=");
    std::string encoded = addingPercentEncoding(token, allowed).value_or("");
    return rewriting(url, [&](auto& items) {
        items.erase(std::remove_if(items.begin(), items.end(), isTokenItem), items.end());
        if (style == MediaServerTokenStyle::Emby) {
            items.emplace_back("X-Emby-Token", encoded);
            items.emplace_back("api_key", encoded);
        } else {
            items.emplace_back("X-Plex-Token", encoded);
        }
    });
}

void eachText(std::optional<std::string>& text,
              const std::function<std::string(const std::string&)>& change) {
    if (text) text = change(*text);
}

// The image links of a record: Plex asks its transcoder with the token, Emby images need none.
void eachImage(MediaServerItem& item, const std::function<std::string(const std::string&)>& change) {
    eachText(item.primaryImage, change);
    eachText(item.thumbImage, change);
    eachText(item.logoImage, change);
    eachText(item.seriesPrimaryImage, change);
    eachText(item.parentThumbImage, change);
    for (auto& link : item.backdropImages)
        link = change(link);
    for (auto& link : item.parentBackdropImages)
        link = change(link);
    for (auto& person : item.people)
        eachText(person.primaryImage, change);
}

void eachPlayLink(MediaServerItem& item, const std::function<std::optional<URL>(const URL&)>& change) {
    for (auto& source : item.mediaSources)
        if (source.downloadURL)
            if (auto changed = change(*source.downloadURL)) source.downloadURL = changed;
    for (auto& [id, links] : item.mediaSourceSubtitleURLDict)
        for (auto& link : links)
            if (link.url)
                if (auto url = URL::string(*link.url))
                    if (auto changed = change(*url)) link.url = changed->absoluteString();
}

} // namespace

std::string mediaServerLinkWithoutToken(const std::string& link) {
    auto url = URL::string(link);
    if (!url || !url->query()) return link;
    auto stripped = withoutToken(*url);
    return stripped ? stripped->absoluteString() : link;
}

MediaServerItem mediaServerItemStorageForm(const MediaServerItem& item) {
    MediaServerItem out = item;
    eachImage(out, mediaServerLinkWithoutToken);
    eachPlayLink(out, withoutToken);
    return out;
}

MediaServerItem mediaServerItemRestoringToken(const MediaServerItem& item, const std::string& token,
                                              MediaServerTokenStyle style) {
    MediaServerItem out = item;
    eachPlayLink(out, [&](const URL& url) { return withToken(url, token, style); });
    if (style == MediaServerTokenStyle::Plex) {
        eachImage(out, [&](const std::string& link) {
            auto url = URL::string(link);
            if (!url || url->path().find("/photo/:/transcode") == std::string::npos) return link;
            auto restored = withToken(*url, token, style);
            return restored ? restored->absoluteString() : link;
        });
    }
    return out;
}
