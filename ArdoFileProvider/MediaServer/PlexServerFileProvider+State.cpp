// The calls that change what a Plex server holds: watched marks, the continue-watching row,
// the video playlists and the deletion of an item. Each completes exactly once; the item menus
// end their progress indicator in the completion, so a call that cannot be formed completes too.

#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Platform/Foundation/URLError.h"

namespace {

// False as well when no response came, so a lost connection counts as a refusal.
bool accepted(const std::optional<HTTPURLResponse>& response) {
    return response && response->statusCode >= 200 && response->statusCode <= 299;
}

NSError notFormed() {
    return NSError(PlexServerFileProvider::errorDomain, NSURLErrorBadURL);
}

} // namespace

// Sends a change and boils its outcome down to yes or no: a transport error, a status outside 200
// to 299 and a call that cannot be formed all give false.
void PlexServerFileProvider::sendForFlag(const std::string& method, const std::string& path,
                                         const QueryItems& query, FlagCompletion completion) {
    // A refused change must not show as made (a playlist entry the server never added).
    auto done = [completion](std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
        if (completion) completion(!error && accepted(response));
    };
    // transfer returns false before anything is sent, so done has not run and this is the one
    // completion. done holds its own copy, which leaves this one usable.
    if (!transfer(method, path, query, done) && completion) completion(false);
}

void PlexServerFileProvider::removeFromContinueWatching(const std::string& ratingKey,
                                                        ErrorCompletion completion) {
    if (ratingKey.empty()) {
        if (completion) completion(notFormed());
        return;
    }
    send("PUT", "actions/removeFromContinueWatching", {{"ratingKey", ratingKey}}, std::move(completion));
}

// The change travels as a GET with the item in the query, in the same form as scrobble:
// ":/unscrobble" keeps its colon because callURL leaves ":" and "/" unescaped.
void PlexServerFileProvider::unscrobble(const std::string& ratingKey, ErrorCompletion completion) {
    if (ratingKey.empty()) {
        if (completion) completion(notFormed());
        return;
    }
    send("GET", ":/unscrobble", {{"key", ratingKey}, {"identifier", libraryIdentifier}},
         std::move(completion));
}

void PlexServerFileProvider::getPlaylists(ItemsCompletion completion) {
    // Asks for the playlists without sort or page window, unlike the PlexPlaylists view of
    // getSectionItems.
    readItems("playlists",
              {{"playlistType", "video"},
               {"includeCollections", "1"},
               {"includeExternalMedia", "1"},
               {"includeAdvanced", "1"},
               {"includeMeta", "1"}},
              200, 200, std::move(completion));
}

void PlexServerFileProvider::addToPlaylist(const std::string& playlistId, const std::string& itemId,
                                           std::optional<MediaServerItemType> itemType,
                                           FlagCompletion completion) {
    // The server's id is part of the uri below, so a client made without one cannot add entries.
    if (!serverId || playlistId.empty() || itemId.empty()) {
        if (completion) completion(false);
        return;
    }
    // A missing type compares unequal and goes under metadata, like any type other than a movie
    // collection.
    const char* kind = itemType == MediaServerItemType::PlexMovieCollection ? "collections" : "metadata";
    std::string uri = "server://" + *serverId + "/" + libraryIdentifier + "/library/" + kind + "/" + itemId;
    sendForFlag("PUT", "playlists/" + playlistId + "/items", {{"uri", uri}}, std::move(completion));
}

void PlexServerFileProvider::createPlaylist(const std::string& title, const std::string& itemId,
                                            FlagCompletion completion) {
    // The title is not checked and goes out as given, even when empty. The first entry is sent
    // along with the new playlist, so no addToPlaylist call has to follow.
    if (!serverId || itemId.empty()) {
        if (completion) completion(false);
        return;
    }
    std::string uri = "server://" + *serverId + "/" + libraryIdentifier + "/library/metadata/" + itemId;
    sendForFlag("POST", "playlists", {{"type", "video"}, {"title", title}, {"smart", "0"}, {"uri", uri}},
                std::move(completion));
}

void PlexServerFileProvider::removeFromPlaylist(const std::string& playlistId, int64_t playlistItemID,
                                                FlagCompletion completion) {
    if (playlistId.empty()) {
        if (completion) completion(false);
        return;
    }
    // The last part of the path is the number of the entry within the playlist: entry 31 of
    // playlist 7 is playlists/7/items/31.
    sendForFlag("DELETE", "playlists/" + playlistId + "/items/" + std::to_string(playlistItemID), {},
                std::move(completion));
}

void PlexServerFileProvider::deletePlaylist(const std::string& id, FlagCompletion completion) {
    // An empty id would name the playlist list itself.
    if (id.empty()) {
        if (completion) completion(false);
        return;
    }
    sendForFlag("DELETE", "playlists/" + id, {}, std::move(completion));
}

void PlexServerFileProvider::deleteLibraryItem(const std::string& ratingKey, ErrorCompletion completion) {
    auto done = [completion](std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
        if (!completion) return;
        // Servers answer a carried-out deletion with 200 or 204.
        if (accepted(response)) return completion(std::nullopt);
        // A response decides before the error does: a 404 is reported with 404 as its code, even
        // if an error came along. The error itself is used just when there was no response.
        if (response) return completion(NSError("", static_cast<long>(response->statusCode)));
        completion(error ? error
                         : std::optional<NSError>(NSError(NSURLErrorDomain, NSURLErrorBadServerResponse)));
    };
    // The empty key is tested first, so transfer is never called with a path that names no item.
    if (ratingKey.empty() || !transfer("DELETE", "library/metadata/" + ratingKey, {}, done)) {
        if (completion) completion(notFormed());
    }
}
