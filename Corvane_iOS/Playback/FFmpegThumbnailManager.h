#pragma once
// Thumbnails taken from the video itself, kept as JPEG files in Caches/Thumbnails under the
// SHA-256 of the item's cloud file id followed by its path (the path alone without an id).
// Writers: the library's thumbnail operation and the import of local files; readers: the
// library screens, which only show a file that exists. Holds no state: any thread, at once.

#include "Platform/Foundation/URL.h"

#include <cstdint>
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

    // "Authorization: Basic <basic>\r\n", else "Authorization: Bearer <bearer>\r\n", else none.
    static std::optional<std::string> accessHeader(const std::optional<std::string>& basicToken,
                                                   const std::optional<std::string>& bearerToken);
    // The thumbnail's file name: sha256(prefix + key) + ".jpg".
    static std::string cacheFileName(const std::string& key, const std::optional<std::string>& prefix);
};
