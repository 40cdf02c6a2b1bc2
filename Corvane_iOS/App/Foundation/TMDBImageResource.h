#pragma once
// TMDB image paths as the image loader's resources. The cache key always names the TMDB image
// host, so an image fetched through the makers' mirror and the same image fetched from TMDB
// share one cache entry. Any thread.

#include "Platform/Foundation/URL.h"

#include <string>
#include <string_view>

struct TMDBImageResource {
    std::string cacheKey;
    URL downloadURL;
};

// The host downloads use: the TMDB image host, or while TMDB images load slowly the mirror's
// resolved address (the mirror's name until it is resolved). Both hosts are settings.
std::string tmdbImageHost();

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
