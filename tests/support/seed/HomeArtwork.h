#pragma once
// Pictures for the seeded home library: TMDB artwork served by the loopback nginx, and frame
// thumbnails in the thumbnail cache, both made by the `ffmpeg` command.
//
//     auto artwork = publishHomeArtwork(library.imagePaths(), {"/dune-poster.jpg"});  // one 404
//     ImageDownloader::shared().setDefaultRequestModifier(artwork.redirect);
//     makeFrameThumbnails({tile});                     // what the cover rule finds cached

#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The image sizes the home tiles load.
inline const std::vector<std::string> kHomeArtworkSizes = {"w400", "original"};

struct PublishedArtwork {
    // nginx's folder of this process: "<baseURL>/t/p/<size><path>" serves each published image.
    std::string baseURL;
    std::set<std::string> published; // TMDB image paths ("/heat-poster.jpg")
    std::set<std::string> missing;   // named by the library but left out: nginx answers 404
    // Sends every request for a TMDB image ("https://<any host>/t/p/<size><path>") to nginx; other
    // requests pass unchanged. The tests' stand-in for the image host: nginx here speaks HTTP only.
    std::shared_ptr<const ImageDownloadRequestModifier> redirect;
    // The nginx URL a TMDB image path of a size is served at (404 when missing).
    std::string url(const std::string& size, const std::string& path) const;
};

// Publishes a JPEG for every path under each size of kHomeArtworkSizes (posters tall, paths
// holding "backdrop" wide; w400 400 pixels wide, original larger), except those in `leaveMissing`.
// Requires nginx (Peers::requireNginx); throws when ffmpeg fails.
PublishedArtwork publishHomeArtwork(const std::vector<std::string>& imagePaths,
                                    const std::set<std::string>& leaveMissing = {});

// Makes a frame of a test video with ffmpeg and stores it for each tile under the thumbnail
// cache's name for the tile's path and cloud file id (FFmpegThumbnailManager::cacheFileName).
// Returns the files written. Throws when ffmpeg fails or a tile has no path.
std::vector<std::string> makeFrameThumbnails(const std::vector<DisplayMediaItem>& tiles);
