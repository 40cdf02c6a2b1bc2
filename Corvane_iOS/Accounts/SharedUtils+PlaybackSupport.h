#pragma once
// Helpers shared by the browser's and the library's roads to playback (not for other callers).

#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <mutex>

namespace SharedUtils {

// The play sources and subtitle tracks a drive's answer fills. Shared with the drive's
// completion, so an answer that comes after its wait has ended writes here only.
class SourceHolders {
public:
    DispatchSemaphore done{0};

    void setSources(std::vector<CloudDriveMediaSource> sources) {
        std::lock_guard lock(mutex_);
        sources_ = std::move(sources);
    }
    void setSubtitles(std::vector<CloudDriveSubtitle> tracks) {
        std::lock_guard lock(mutex_);
        subtitles_ = std::move(tracks);
    }
    std::vector<CloudDriveMediaSource> sources() const {
        std::lock_guard lock(mutex_);
        return sources_;
    }
    std::vector<CloudDriveSubtitle> subtitles() const {
        std::lock_guard lock(mutex_);
        return subtitles_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<CloudDriveMediaSource> sources_;
    std::vector<CloudDriveSubtitle> subtitles_;
};

// Same scheme, host (ignoring case) and port (the scheme's default when absent).
bool sameOrigin(const URL& a, const URL& b);
// The WebDAV provider's Basic token, when it asks for one and the URL is on its own server.
std::optional<std::string> webDAVTokenFor(const std::shared_ptr<FileProviderBasic>& fileProvider,
                                          const std::optional<URL>& url);

} // namespace SharedUtils
