#pragma once
// Thumbnails taken from the video itself, kept as JPEG files in Caches/Thumbnails under the
// SHA-256 of the item's cloud file id followed by its path (the path alone without an id).
// Writers: the library's thumbnail operation and the import of local files; readers: the
// library screens, which only show a file that exists. Holds no state: any thread, at once.

#include "ArdoMPV/FFmpegController.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class FFmpegThumbnailManager {
public:
    static FFmpegThumbnailManager& shared();

    // Caches/Thumbnails, created again when missing (a failure is logged; the URL is returned).
    URL thumbnailDirectory() const;

    // Grabs the frame at the middle of `url` (`width` pixels wide, -1 for the video's own) and
    // stores it as a JPEG under key/prefix, sending "Authorization: Basic <basicToken>" (or
    // else "Bearer <bearerToken>") with network reads. Blocks for the whole read and decode.
    // An existing thumbnail is never remade. True when the thumbnail file exists afterwards;
    // a source that cannot be decoded leaves no file, so a later call tries again.
    bool generateThumbnail(const URL& url, const std::string& key, const std::optional<std::string>& prefix,
                           int64_t width, const std::optional<std::string>& basicToken,
                           const std::optional<std::string>& bearerToken) const;

    // The thumbnail file when the key is given and the file exists; never makes one.
    std::optional<URL> cachedThumbnailURL(const std::optional<std::string>& key,
                                          const std::optional<std::string>& prefix) const;

    // The seek bar's frame at `progress` (a fraction of the duration), `width` pixels wide.
    // Returns at once; the completion runs on a global queue with the picture, or none when
    // nothing could be decoded. Nothing is cached.
    void previewImage(const URL& url, int64_t width, const std::optional<std::string>& basicToken,
                      const std::optional<std::string>& bearerToken, double progress,
                      std::function<void(std::optional<FFmpegThumbnailImage>)> completion) const;

    // "Authorization: Basic <basic>\r\n", else "Authorization: Bearer <bearer>\r\n", else none.
    // A token holding CR or LF would add header lines of its own: it gives none.
    static std::optional<std::string> accessHeader(const std::optional<std::string>& basicToken,
                                                   const std::optional<std::string>& bearerToken);
    // Whether both tokens may go into a header (no CR, no LF).
    static bool tokensAreSafe(const std::optional<std::string>& basicToken,
                              const std::optional<std::string>& bearerToken);
    // The thumbnail's file name: sha256(prefix + key) + ".jpg".
    static std::string cacheFileName(const std::string& key, const std::optional<std::string>& prefix);
};
