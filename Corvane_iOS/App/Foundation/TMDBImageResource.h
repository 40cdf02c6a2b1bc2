#pragma once
// TMDB image paths as the image downloader's resources, and the request modifier that names
// the mirror in "host" when a request goes to its resolved address. The cache key always names
// the TMDB image host, so an image fetched through the makers' mirror and the same image
// fetched from TMDB share one cache entry. Any thread.

#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct TMDBImageResource : ImageResource {};

// What image addresses read of the resolver of the app's hosts (the scraper's), which hands its
// lookups over when it is made: until then no host has a cached address and TMDB images are not
// slow, as with a resolver that has run no pass. Called on any thread.
struct TMDBImageHostLookups {
    // True while TMDB images go to the mirror.
    std::function<bool()> isTmdbImageAccessSlow;
    // For a host setting ("name" or "name:port"): the cached address of its name, and that address
    // as a URL's authority with the setting's port.
    std::function<std::optional<std::string>(const std::string& host)> resolvedAddress;
    std::function<std::optional<std::string>(const std::string& host)> resolvedAuthority;
};
void setTMDBImageHostLookups(TMDBImageHostLookups lookups);
// The resolver's lookups, or none before it was made.
std::shared_ptr<const TMDBImageHostLookups> tmdbImageHostLookups();

// The host downloads use: the TMDB image host, or while TMDB images load slowly the mirror's
// resolved address (the mirror's name until an address is cached; a cached text that is no
// address is never used). Both hosts are settings, ":port" kept.
std::string tmdbImageHost();

// "https://" + the TMDB image host by name + "/t/p/" + size + the file path: the cache key.
URL tmdbImageURL(const URL& filePath, std::string_view sizeWord);

// For a TMDB image path ("/abc.jpg") or a local file URL; a file URL is its own cache key and
// download URL, whatever the size.
TMDBImageResource tmdbImageResource(const URL& url, std::string_view sizeWord);
inline TMDBImageResource tmdbW200ImageResource(const URL& url) {
    return tmdbImageResource(url, "w200");
}
inline TMDBImageResource tmdbW400ImageResource(const URL& url) {
    return tmdbImageResource(url, "w400");
}
inline TMDBImageResource tmdbW500ImageResource(const URL& url) {
    return tmdbImageResource(url, "w500");
}
inline TMDBImageResource tmdbOriginalImageResource(const URL& url) {
    return tmdbImageResource(url, "original");
}

// The image downloader's default modifier: a request whose host is exactly the mirror's cached
// address gets "host" set to the mirror's host setting; every other request passes unchanged.
// Never declines; the asynchronous form answers at once. Reads the address cache once.
class TMDBRequestModifier final : public ImageDownloadRequestModifier {
public:
    std::optional<URLRequest> modified(const URLRequest& request) const override;
    void modified(const URLRequest& request,
                  std::function<void(std::optional<URLRequest>)> completion) const override;
};
