#pragma once
// The client of one Plex Media Server, and home of the Plex account flows: the PIN sign-in,
// the account's server list and the choice of a reachable address for a saved server.
//
// Every server request carries the client identity and the server's token as header fields
// (makeRequest). The account requests go to the account service (PlexAccountSettings) on the
// shared session with headers of their own. Tokens are secrets: nothing here logs them.
//
// Threads: calls start on any thread. Server answers arrive on the provider session's queue,
// account answers on the shared session's queue; a call that cannot even be formed completes
// at once on the calling thread.
//
// Make providers with make(): operations need shared_from_this().

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "ArdoFileProvider/MediaServer/PlexServer.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/UUID.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DispatchQueue;

class PlexServerFileProvider : public HTTPFileProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "Plex";
    // "X-Plex-Product" of every request, and the product named on the sign-in page.
    static constexpr const char* product = "Lumora";
    static constexpr const char* libraryIdentifier = "com.plexapp.plugins.library";
    // The domain of the errors this client makes itself (a status outside 200 to 299, a call
    // that cannot be formed); their code is the status, or NSURLErrorBadURL.
    static constexpr const char* errorDomain = "PlexServerErrorDomain";

    using ErrorCompletion = std::function<void(std::optional<NSError>)>;
    using ItemCompletion = std::function<void(std::optional<MediaServerItem>)>;
    using TokenCompletion = std::function<void(std::optional<std::string> token, std::optional<NSError>)>;
    using ResourcesCompletion = std::function<void(std::vector<PlexServer>)>;
    using ConnectCompletion = std::function<void(std::optional<std::string> serverId, std::optional<URL> baseURL)>;

    // None when the base URL's scheme is neither http nor https (in any letter case).
    static std::shared_ptr<PlexServerFileProvider>
    make(const URL& baseURL, std::optional<std::string> serverId, std::optional<std::string> plexAccessToken,
         std::optional<std::string> accessToken, std::optional<std::string> platform,
         std::optional<std::string> deviceName, std::optional<std::string> clientId,
         std::optional<std::string> appVersion, std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive: the base URL and the cache flags only, no identity or
    // token. None, with "Base URL is not set." in `failure`, without a base URL.
    static std::shared_ptr<PlexServerFileProvider> decode(const ResourceValues& archive,
                                                          std::optional<NSError>* failure = nullptr);

    PlexServerFileProvider(PrivateKey, const URL& baseURL, std::optional<std::string> serverId,
                           std::optional<std::string> plexAccessToken, std::optional<std::string> accessToken,
                           std::optional<std::string> platform, std::optional<std::string> deviceName,
                           std::optional<std::string> clientId, std::optional<std::string> appVersion,
                           std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    std::shared_ptr<FileProvider> copy() const override;
    // The address probe of the connection choice on the base URL.
    void isReachable(ReachabilityCompletion completionHandler) override;

    const bool isSearchVideo = false;
    const std::optional<std::string> platform;
    const std::optional<std::string> deviceName;
    const std::optional<std::string> clientId;
    const std::optional<std::string> appVersion;
    const std::optional<std::string> accessToken;     // the server's token; a secret
    const std::optional<std::string> plexAccessToken; // the account token; held, never sent
    const std::optional<std::string> serverId;
    // The saved server this client was made for; set by its creator right after creation.
    std::optional<UUID> mediaServerId;

    // The bound of every request, and of the players' waits for an answer (60 s unless the
    // "plexRequestTimeout" setting says otherwise).
    double requestTimeout() const { return requestTimeout_; }

    // A request for `url` with the client headers and the token, the time-out above.
    URLRequest makeRequest(const URL& url, const std::string& method) const;

    // GET "library/metadata/<key>": the first item of the answer; none on any failure.
    virtual void getItemMetadata(const std::string& ratingKey, ItemCompletion completion);
    // GET ":/timeline": state "playing" or "stopped"; times in whole milliseconds. The
    // completion hears the transport error, or an error for a status outside 200 to 299.
    virtual void reportTimeline(const std::string& ratingKey, int64_t time, int64_t duration, bool isPlaying,
                                ErrorCompletion completion);
    // GET ":/scrobble": marks the item watched. Failures as for the timeline.
    virtual void scrobble(const std::string& ratingKey, ErrorCompletion completion);

    // ---- Account flows -----------------------------------------------------------------------

    // True while a sign-in page is open and its PIN polled; the server list clears it when it
    // goes away, which ends the polling without a completion.
    static std::atomic<bool> isPinSignInActive;
    // Where address probes start and end ("com.lumora.plexServerConnection").
    static std::shared_ptr<DispatchQueue> connectionQueue();

    // Asks for a PIN, opens the sign-in page in the system browser and polls the PIN once a
    // second until it carries the account token. Completes at most once, with the token or
    // without it on any failure (with the transport error when the PIN request failed), also
    // when nobody links the PIN within the sign-in time limit.
    static void requestPin(const std::string& clientId, const std::string& version, const std::string& platform,
                           const std::string& device, TokenCompletion completion);
    // One PIN check, and the next a second later while the PIN is not linked.
    static void pollPinToken(const std::string& pinId, const std::string& code, const std::string& clientId,
                             const std::string& version, const std::string& platform, const std::string& device,
                             TokenCompletion completion, double deadline);
    // The sign-in page for a PIN code; none when no URL can be formed.
    static std::optional<URL> signInPageURL(const std::string& clientId, const std::string& code,
                                            const std::string& version, const std::string& platform,
                                            const std::string& device);
    // The account's resources, in the service's order; empty on any failure. Completes once.
    static void getResources(const std::string& clientId, const std::string& token, bool includeHttps,
                             ResourcesCompletion completion);
    // Finds the saved server among the account's resources and the first of its addresses that
    // answers like a Plex server. Completes once: id and URL; id without URL when nothing
    // answered (also without https addresses); neither when the server is not listed.
    static void connectToServer(const std::string& clientId, const std::string& token, const std::string& serverId,
                                ConnectCompletion completion);
    // The connection's candidate base addresses, in the order they are tried.
    static std::vector<std::string> candidateTexts(const PlexServerConnection& connection);

private:
    std::optional<URL> callURL(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query) const;
    void send(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
              ErrorCompletion completion);

    double requestTimeout_;
};
