// The route tables of the Plex fakes: one row per request the clients make, with the query items
// and header fields the service documents for it. Later requests add rows here.

#include "tests/support/PlexFakes.h"

namespace {

const std::vector<PlexFakeRoute::Item> metadataItems() {
    std::vector<PlexFakeRoute::Item> items;
    for (const char* name :
         {"includeConcerts", "includeExtras", "includeOnDeck", "includePopularLeaves", "includePreferences",
          "includeReviews", "includeChapters", "includeMarkers", "includeStations", "includeExternalMedia",
          "asyncAugmentMetadata", "asyncCheckFiles", "asyncRefreshAnalysis", "asyncRefreshLocalMediaAgent"})
        items.push_back({name, true, "1"});
    return items;
}

const std::vector<std::string> serverHeaders = {"Accept",           "X-Plex-Token",
                                                "X-Plex-Platform",  "X-Plex-Device",
                                                "X-Plex-Client-Identifier", "X-Plex-Version",
                                                "X-Plex-Product"};

} // namespace

std::vector<PlexFakeRoute> plexAccountRoutes() {
    return {
        {"pin", "POST", "/api/v2/pins", {{"strong", true, "true"}},
         {"Accept", "Content-Type", "X-Plex-Client-Identifier", "X-Plex-Product"}},
        {"pinCheck", "GET", "/api/v2/pins/[0-9]+", {{"code", true, std::nullopt}},
         {"Accept", "X-Plex-Client-Identifier", "X-Plex-Product", "X-Plex-Version", "X-Plex-Platform",
          "X-Plex-Device"}},
        {"resources", "GET", "/api/v2/resources",
         {{"includeRelay", true, "1"}, {"includeHttps", true, std::nullopt}},
         {"Accept", "X-Plex-Token", "X-Plex-Client-Identifier"}},
    };
}

std::vector<PlexFakeRoute> plexMediaServerRoutes() {
    return {
        // The address probe carries nothing of the client's.
        {"probe", "HEAD", "/library/sections", {}, {}},
        {"metadata", "GET", "/library/metadata/[^/]+", metadataItems(), serverHeaders},
        {"timeline", "GET", "/:/timeline",
         {{"key", true, std::nullopt},
          {"ratingKey", true, std::nullopt},
          {"identifier", true, "com.plexapp.plugins.library"},
          {"state", true, std::nullopt},
          {"time", true, std::nullopt},
          {"duration", true, std::nullopt}},
         serverHeaders},
        {"scrobble", "GET", "/:/scrobble",
         {{"key", true, std::nullopt}, {"identifier", true, "com.plexapp.plugins.library"}},
         serverHeaders},
    };
}
