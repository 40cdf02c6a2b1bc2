#pragma once
// Adds a media-server client's token and escaped authorization value to artwork requests for
// that server's own scheme, host and port, and to no other host. One modifier for the process,
// chained before the downloader's previous default; clients are held weakly.
//
// Stand-in in its least form until issue 97 completes it in place.

#include "Corvane_iOS/SharedUI/ImageDownloader.h"

#include <memory>
#include <mutex>
#include <vector>

class MediaServerFileProvider;

class KFEmbyHeaderPlugin final : public ImageDownloadRequestModifier {
public:
    // Installs the process's plugin on the shared downloader on first use and adds `client`.
    static void registerClient(const std::shared_ptr<MediaServerFileProvider>& client);

    explicit KFEmbyHeaderPlugin(ImageDownloader::Modifier next);
    void add(const std::shared_ptr<MediaServerFileProvider>& client);
    std::optional<URLRequest> modified(const URLRequest& request) const override;

private:
    ImageDownloader::Modifier next_;
    mutable std::mutex mutex_;
    mutable std::vector<std::weak_ptr<MediaServerFileProvider>> clients_;
};
