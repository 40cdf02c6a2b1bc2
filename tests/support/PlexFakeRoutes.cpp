// The route tables of the Plex fakes: one row per request the clients make, with the query items
// and header fields the service documents for it. Later requests add rows here.

#include "tests/support/PlexFakes.h"

namespace {

// Lists the switches of a metadata request. Each one is required with the value "1", so a client
// that drops or changes one no longer fits the row.
const std::vector<PlexFakeRoute::Item> metadataItems() {
    std::vector<PlexFakeRoute::Item> items;
    // A new switch that is always "1" needs only its name here. One with another value, or an
    // optional one, needs its own push_back.
    for (const char* name :
         {"includeConcerts", "includeExtras", "includeOnDeck", "includePopularLeaves", "includePreferences",
          "includeReviews", "includeChapters", "includeMarkers", "includeStations", "includeExternalMedia",
          "asyncAugmentMetadata", "asyncCheckFiles", "asyncRefreshAnalysis", "asyncRefreshLocalMediaAgent"})
        items.push_back({name, true, "1"});
    return items;
}

// Turns name and value pairs into required items with exactly that value. Items that are optional
// or have an open value cannot be written this way, so the routes add those by hand.
std::vector<PlexFakeRoute::Item> fixed(std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<PlexFakeRoute::Item> out;
    for (auto [name, value] : items) out.push_back({name, true, std::string(value)});
    return out;
}

// Shared by the section pages, the collections and the playlist list, so a change here alters all
// three rows.
std::vector<PlexFakeRoute::Item> includes() {
    return fixed({{"includeCollections", "1"}, {"includeExternalMedia", "1"}, {"includeAdvanced", "1"},
                  {"includeMeta", "1"}});
}

// Items of the pages: paging only in pairs the client chooses, the sort always.
std::vector<PlexFakeRoute::Item> paged(std::vector<PlexFakeRoute::Item> items, bool sortRequired = true) {
    // The list came in by value, so appending leaves the caller's copy alone. Start and size are
    // each marked optional on their own; nothing in these entries ties one to the other.
    items.push_back({"X-Plex-Container-Start", false, std::nullopt});
    items.push_back({"X-Plex-Container-Size", false, std::nullopt});
    // The value is left open. Collections and playlist items keep the default and require a sort,
    // while section pages and the playlist list pass false.
    items.push_back({"sort", sortRequired, std::nullopt});
    return items;
}

// Used by every media server route except the probe and the photo, which list no headers. It is
// initialised at program start, so plexMediaServerRoutes() must not be called from another file's
// static initialiser, which could run earlier.
const std::vector<std::string> serverHeaders = {"Accept",           "X-Plex-Token",
                                                "X-Plex-Platform",  "X-Plex-Device",
                                                "X-Plex-Client-Identifier", "X-Plex-Version",
                                                "X-Plex-Product"};

} // namespace

// Covers the sign-in: create a pin, check it, then list the servers. Only the last row names
// X-Plex-Token, as the first two come before there is one. A std::nullopt marks a value the table
// leaves open, such as the pin's code, while "true" or "1" is the one expected.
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

// Builds the table anew on each call. Method and path together tell rows apart: HEAD on
// "/library/sections" is the probe and GET the section list. "[^/]+" stands for one path segment,
// so the metadata pattern, matched against a whole path, covers "/library/metadata/42" but not
// "/library/metadata/42/children".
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
        {"unscrobble", "GET", "/:/unscrobble",
         {{"key", true, std::nullopt}, {"identifier", true, "com.plexapp.plugins.library"}},
         serverHeaders},
        {"sections", "GET", "/library/sections", {}, serverHeaders},
        {"continueWatching", "GET", "/hubs/continueWatching",
         fixed({{"count", "12"},
                {"includeLibraryPlaylists", "1"},
                {"includeStations", "1"},
                {"includeRecentChannels", "1"},
                {"includeMeta", "1"},
                {"includeExternalMetadata", "1"},
                {"excludeFields", "summary"}}),
         serverHeaders},
        {"promoted", "GET", "/hubs/promoted",
         [] {
             // The function is called on the spot, which lets a row be put together in steps
             // inside the initialiser list.
             auto items = fixed({{"count", "20"}, {"includeMeta", "1"}, {"excludeContinueWatching", "1"},
                                 {"excludeFields", "summary"}});
             // Added separately because its value differs between requests and fixed() only takes
             // exact values.
             items.insert(items.begin(), {"contentDirectoryID", true, std::nullopt});
             return items;
         }(),
         serverHeaders},
        // The pages of a section by type, and the works of a person (no paging, no sort).
        {"sectionAll", "GET", "/library/sections/[^/]+/all",
         [] {
             // One row serves two kinds of request, so whatever only one of them sends has to be
             // optional. The four include items stay required for both.
             auto items = includes();
             items.insert(items.begin(), {"type", false, std::nullopt});
             // Passing false matters here: a person's works are asked for without a sort, and a
             // required one would turn them away.
             items = paged(items, false);
             // Actor and director are both optional, so the row also fits a plain section page,
             // which carries neither.
             items.push_back({"actor", false, std::nullopt});
             items.push_back({"director", false, std::nullopt});
             return items;
         }(),
         serverHeaders},
        {"collections", "GET", "/library/sections/[^/]+/collections", paged(includes()), serverHeaders},
        // A folder key without a query gets no items at all.
        {"folder", "GET", "/library/sections/[^/]+/folder",
         {{"parent", false, std::nullopt},
          {"includeCollections", false, "1"},
          {"includeExternalMedia", false, "1"},
          {"X-Plex-Container-Start", false, std::nullopt},
          {"X-Plex-Container-Size", false, std::nullopt},
          {"sort", false, std::nullopt}},
         serverHeaders},
        // The playlist list, paged and sorted when the browser asks for it.
        {"playlists", "GET", "/playlists",
         [] {
             auto items = includes();
             // Required with "video", so a request for playlists of another type, or of no stated
             // type, does not fit.
             items.insert(items.begin(), {"playlistType", true, "video"});
             // The sort is optional, so the plain list fits as well as a sorted page. The full row
             // holds eight items: the type, four includes, start, size and sort.
             return paged(items, false);
         }(),
         serverHeaders},
        {"playlistItems", "GET", "/playlists/[^/]+/items", paged({}), serverHeaders},
        {"children", "GET", "/library/metadata/[^/]+/children",
         fixed({{"excludeAllLeaves", "1"}, {"includeUserState", "1"}}), serverHeaders},
        {"collectionChildren", "GET", "/library/collections/[^/]+/children", fixed({{"excludeAllLeaves", "1"}}),
         serverHeaders},
        {"search", "GET", "/hubs/search", {{"query", true, std::nullopt}, {"limit", true, "100"}}, serverHeaders},
        {"removeFromContinueWatching", "PUT", "/actions/removeFromContinueWatching",
         {{"ratingKey", true, std::nullopt}}, serverHeaders},
        {"addToPlaylist", "PUT", "/playlists/[^/]+/items", {{"uri", true, std::nullopt}}, serverHeaders},
        {"createPlaylist", "POST", "/playlists",
         {{"type", true, "video"}, {"title", true, std::nullopt}, {"smart", true, "0"}, {"uri", true, std::nullopt}},
         serverHeaders},
        {"removeFromPlaylist", "DELETE", "/playlists/[^/]+/items/[0-9]+", {}, serverHeaders},
        {"deletePlaylist", "DELETE", "/playlists/[^/]+", {}, serverHeaders},
        {"deleteItem", "DELETE", "/library/metadata/[^/]+", {}, serverHeaders},
        // Artwork of the item mapping; the token travels in the query.
        {"photo", "GET", "/photo/:/transcode",
         {{"width", true, std::nullopt},
          {"height", true, std::nullopt},
          {"minSize", true, "1"},
          {"upscale", true, "1"},
          {"X-Plex-Token", true, std::nullopt},
          {"url", true, std::nullopt}},
         {}},
    };
}
