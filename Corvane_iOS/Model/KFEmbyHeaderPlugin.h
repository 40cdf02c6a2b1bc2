#pragma once
// The image downloader's request modifier for media-server artwork. It keeps one entry per
// server, keyed by the origin (scheme, host and port) of the server's base address; building a
// client adds or replaces its origin's entry. A request gets a server's "X-Emby-Token" and
// "X-Emby-Authorization" only when it goes to that server's own origin; every other request,
// and every request to the TMDB image host or the image mirror (by name or by the resolver's
// cached address), leaves without them. A Plex entry carries no values, so requests to a Plex
// server lose both headers. Host names compare without regard to letter case.
//
// One plugin for the process, chained before the downloader's earlier default modifier (the
// TMDB one). Called on the downloader's queues, any thread; the table is guarded by its lock.

#include "Corvane_iOS/App/Foundation/ImageDownloader.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class MediaServerFileProvider;

class KFEmbyHeaderPlugin final : public ImageDownloadRequestModifier {
public:
    // Installs the process's plugin on the shared downloader on first use (and again when
    // something replaced it) and sets the client's entry: its access token and its escaped
    // authorization value.
    static void registerClient(const std::shared_ptr<MediaServerFileProvider>& client);
    // The entry of a server reached at `baseURL` with the given values (none for Plex).
    static void registerServer(const URL& baseURL, std::optional<std::string> token,
                               std::optional<std::string> apiAuthHeader);
    static std::shared_ptr<KFEmbyHeaderPlugin> installed();

    explicit KFEmbyHeaderPlugin(ImageDownloader::Modifier next);
    void setEntry(const URL& baseURL, std::optional<std::string> token, std::optional<std::string> apiAuthHeader);
    // Never declines a request.
    std::optional<URLRequest> modified(const URLRequest& request) const override;

    // "scheme://host:port", lower case, the scheme's port when none is given; empty without a host.
    static std::string origin(const URL& url);

private:
    struct Entry {
        std::optional<std::string> token;
        std::optional<std::string> apiAuthHeader;
    };
    ImageDownloader::Modifier next_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};
