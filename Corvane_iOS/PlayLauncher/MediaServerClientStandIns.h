#pragma once
// Stand-in until the media-server client lands: just the calls the launcher and the
// per-playback options make, spoken over HTTP to the server at `baseURL` in the server's
// documented shapes (Emby-type JSON under "/Items" and "/Sessions"). The Plex client is
// ArdoFileProvider/MediaServer/PlexServerFileProvider.h. Completions run on the session's queue.
// Tokens are sent, never logged.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <functional>
#include <optional>
#include <string>

// The intro-skipper plugin's answer for one episode; times in seconds.
struct JellyfinIntroTimestamps {
    std::string episodeId;
    bool valid = false;
    std::optional<double> introStart, introEnd, showSkipPromptAt, hideSkipPromptAt;
};

class MediaServerFileProvider {
public:
    using ErrorCompletion = std::function<void(std::optional<NSError>)>;
    virtual ~MediaServerFileProvider() = default;

    std::optional<URL> baseURL;
    std::optional<std::string> userId;
    std::optional<std::string> accessToken;
    std::optional<UUID> mediaServerId;
    // Bound of every request, and of the launcher's wait for an episode's record.
    double requestTimeout = 30;

    // The "X-Emby-Authorization" value for `token`, its quoted values escaped.
    static std::string escapedAuthorizationHeader(const std::optional<std::string>& token);

    virtual void getItem(const std::string& id, std::function<void(std::optional<MediaServerItem>)> completion);
    // The intro-skipper answer ("/Episode/<id>/IntroTimestamps"); none on any failure.
    virtual void getIntroTimestamps(const std::string& episodeId,
                                    std::function<void(std::optional<JellyfinIntroTimestamps>)> completion);
    // The play session and the stream address of a version (none of either on failure).
    virtual void getPlaybackInfo(const std::string& itemId, const std::optional<std::string>& mediaSourceId,
                                 const std::optional<std::string>& container,
                                 std::function<void(std::optional<std::string>, std::optional<URL>)> completion);
    // Positions in seconds; the server counts ticks of 100 ns.
    virtual void reportPlaybackStart(const std::string& itemId, const std::string& mediaSourceId,
                                     const std::string& playSessionId, double position, ErrorCompletion completion);
    virtual void reportPlaybackProgress(const std::string& itemId, const std::string& mediaSourceId,
                                        const std::string& playSessionId, bool paused, double position,
                                        double runTime, ErrorCompletion completion);
    virtual void reportPlaybackStopped(const std::string& itemId, const std::string& mediaSourceId,
                                       const std::string& playSessionId, double position, ErrorCompletion completion);
    virtual void markPlayed(const std::string& itemId, ErrorCompletion completion);

private:
    void post(const std::string& path, const std::string& json, ErrorCompletion completion);
};

