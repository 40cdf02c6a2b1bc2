// Watched, favourite and continue-watching marks of the signed-in user.
#include "ArdoFileProvider/MediaServer/MediaServerCallOutcome.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

// Sends one mark of one item to the server and reports only whether that worked. The public
// methods differ just in the verb, the collection and the suffix they pass, and all end in
// sendMark, which builds the path from the signed-in user and the item. For user u1 and item 42,
// markUnplayed sends POST to Users/u1/PlayedItems/42/Delete, while markUnplayedJellyfin sends
// DELETE to Users/u1/PlayedItems/42. The caller has to choose the form that fits its server, as
// nothing here tests the kind.
void MediaServerFileProvider::sendMark(const std::string& method, const std::string& collection,
                                       const std::string& itemId, const std::string& suffix,
                                       const std::vector<URLQueryItem>& query, ErrorCompletion completion) {
    auto user = userId();
    auto userSegment = user ? mediaServerIdSegment(*user) : std::nullopt;
    auto itemSegment = mediaServerIdSegment(itemId);
    std::optional<URLRequest> request;
    // Both ids must give a path segment. If either does not, the request stays empty and takes the
    // same way out as a failed makeRequest.
    if (userSegment && itemSegment)
        request = makeRequest("Users/" + *userSegment + "/" + collection + "/" + *itemSegment + suffix, query, method);
    if (!request) {
        // Answered at once, so a menu's progress indicator always ends.
        if (completion) completion(noRequestError());
        return;
    }
    // The body of the answer is not read, so a caller that shows the mark must update its own item
    // on success.
    startDataTask(*request, [completion](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError> error) {
        if (completion) completion(mediaServerCallError(response, error));
    });
}

void MediaServerFileProvider::markPlayed(const std::string& itemId, ErrorCompletion completion) {
    sendMark("POST", "PlayedItems", itemId, "", {}, std::move(completion));
}
void MediaServerFileProvider::markUnplayed(const std::string& itemId, ErrorCompletion completion) {
    sendMark("POST", "PlayedItems", itemId, "/Delete", {}, std::move(completion));
}
void MediaServerFileProvider::markUnplayedJellyfin(const std::string& itemId, ErrorCompletion completion) {
    sendMark("DELETE", "PlayedItems", itemId, "", {}, std::move(completion));
}
void MediaServerFileProvider::addFavorite(const std::string& itemId, ErrorCompletion completion) {
    sendMark("POST", "FavoriteItems", itemId, "", {}, std::move(completion));
}
void MediaServerFileProvider::removeFavorite(const std::string& itemId, ErrorCompletion completion) {
    sendMark("POST", "FavoriteItems", itemId, "/Delete", {}, std::move(completion));
}
void MediaServerFileProvider::removeFavoriteJellyfin(const std::string& itemId, ErrorCompletion completion) {
    sendMark("DELETE", "FavoriteItems", itemId, "", {}, std::move(completion));
}
// Uses the plain "Items" collection, with the wish in both the suffix and the query.
void MediaServerFileProvider::hideFromResume(const std::string& itemId, ErrorCompletion completion) {
    sendMark("POST", "Items", itemId, "/HideFromResume", {{"Hide", "true"}}, std::move(completion));
}
