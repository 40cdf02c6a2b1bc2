// Deleting an item with its files, and asking first which files those are.
#include "ArdoFileProvider/MediaServer/MediaServerCallOutcome.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"

#include <iostream>

// The completion is called without a check, so it must be set. When no request can be made it runs
// before this method returns.
void MediaServerFileProvider::getDeleteInfo(const std::string& itemId, PathsCompletion completion) {
    auto segment = mediaServerIdSegment(itemId);
    auto request = segment ? makeRequest("Items/" + *segment + "/DeleteInfo", {}, "GET") : std::nullopt;
    if (!request) return completion(std::nullopt, noRequestError());
    startDataTask(*request, [completion](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError> error) {
        // The body is read before the status is judged; an unreadable body still reports the
        // status error if there is one.
        auto answer = readJSONObject(data);
        if (!answer) {
            if (response) std::cout << "statusCode: " << response->statusCode << std::endl;
            return completion(std::nullopt, mediaServerUnreadableAnswer(response, error));
        }
        // Both conditions count: a path list under status 500 is given as an error. A good status
        // without the list gives neither paths nor error, so callers must test the paths and not
        // just the error.
        if (auto paths = MediaServerJSON::textList(*answer, "Paths"); paths && !mediaServerCallError(response, error))
            return completion(std::move(paths), std::nullopt);
        // An error object in place of the list: the deletion stops here.
        completion(std::nullopt, mediaServerCallError(response, error));
    });
}

namespace {

// The common part of both deletions, which differ in suffix and method. The completion may be
// empty here, hence the checks before each call.
void sendDeletion(MediaServerFileProvider& client, const std::string& id, const std::string& suffix,
                  const std::string& method, MediaServerFileProvider::ErrorCompletion completion) {
    auto segment = mediaServerIdSegment(id);
    auto request = segment ? client.makeRequest("Items/" + *segment + suffix, {}, method) : std::nullopt;
    if (!request) {
        if (completion) completion(MediaServerFileProvider::noRequestError());
        return;
    }
    // The answer's body is ignored: status 204 reports success as no error, 404 reports the status
    // error.
    client.startDataTask(*request, [completion](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                                std::optional<NSError> error) {
        if (completion) completion(mediaServerCallError(response, error));
    });
}

} // namespace

// For id "7" this sends POST to "Items/7/Delete".
void MediaServerFileProvider::deleteEmbyItem(const std::string& id, ErrorCompletion completion) {
    sendDeletion(*this, id, "/Delete", "POST", std::move(completion));
}

// Here the method alone asks for the deletion: DELETE on "Items/7".
void MediaServerFileProvider::deleteJellyfinItem(const std::string& id, ErrorCompletion completion) {
    sendDeletion(*this, id, "", "DELETE", std::move(completion));
}
