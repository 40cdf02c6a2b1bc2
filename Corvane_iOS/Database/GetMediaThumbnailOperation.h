#pragma once
// Gives a library item without a poster or backdrop a picture from its own video: checks that
// the item and its file source are still there (the source enabled) and the item still lacks
// artwork, has the thumbnail manager grab and cache the frame at the middle of the file, and
// then posts kMediaItemUpdated with "updatedThumbnailDisplayItem" (the item's DisplayMediaItem)
// on the operation's own thread, so observers move to the main queue themselves.
//
// A synchronous operation: finished when main() returns. The library store queues it on its
// thumbnail queue (one at a time, background). A missing input or record, a disabled source,
// an item that has artwork again, or a frame that could not be grabbed ends it quietly:
// no log line and no notification.

#include "Platform/Dispatch/Operation.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <optional>
#include <string>

class GetMediaThumbnailOperation : public Operation {
public:
    // Tokens are bare (no "Basic "/"Bearer " word); at most one is used, Basic first.
    GetMediaThumbnailOperation(std::optional<URL> fileAccessURL, std::optional<std::string> basicAccessToken,
                               std::optional<std::string> bearerAccessToken, UUID mediaItemId,
                               std::optional<UUID> fileSourceId);
    GetMediaThumbnailOperation() = delete;
    ~GetMediaThumbnailOperation() override;

    void main() override;

    const std::optional<URL> fileAccessURL;
    const std::optional<std::string> basicAccessToken;
    const std::optional<std::string> bearerAccessToken;
    const UUID mediaItemId;
    const std::optional<UUID> fileSourceId;
};
