#pragma once
// Stand-in until the Plex client lands (issues 92 and 93): just the calls the launcher and the
// per-playback options make, spoken over HTTP to the server at `baseURL` in Plex's documented
// shapes (metadata, timeline and scrobble). Completions run on the session's queue. Tokens are
// sent, never logged.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <functional>
#include <optional>
#include <string>

class PlexServerFileProvider {
public:
    using ErrorCompletion = std::function<void(std::optional<NSError>)>;
    virtual ~PlexServerFileProvider() = default;

    std::optional<URL> baseURL;
    std::optional<std::string> accessToken;
    std::optional<UUID> mediaServerId;
    double requestTimeout = 30;

    virtual void getItemMetadata(const std::string& ratingKey,
                                 std::function<void(std::optional<MediaServerItem>)> completion);
    // Times in whole milliseconds.
    virtual void reportTimeline(const std::string& ratingKey, const std::string& state, int64_t time,
                                int64_t duration, ErrorCompletion completion);
    virtual void scrobble(const std::string& ratingKey, ErrorCompletion completion);

    // A Plex metadata answer's first item; none without a "ratingKey".
    static std::optional<MediaServerItem> itemFromJSON(const std::string& body, const std::string& baseURL,
                                                       const std::optional<std::string>& token);

private:
    void get(const std::string& pathAndQuery, ErrorCompletion completion);
};
