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
#include "ArdoFileProvider/MediaServer/MediaServerPeople.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerSortOrder.h"
#include "ArdoFileProvider/MediaServer/MediaServerSubViewType.h"
#include "ArdoFileProvider/MediaServer/PlexServerSection.h"
#include "ArdoFileProvider/MediaServer/PlexServer.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/UUID.h"

#include <nlohmann/json.hpp>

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
    // Read calls: none on any failure; an empty list is a valid answer.
    using ItemsCompletion = std::function<void(std::optional<std::vector<MediaServerItem>>)>;
    using SectionsCompletion = std::function<void(std::optional<std::vector<PlexServerSection>>)>;
    // Playlist changes: true only when the server accepted the change (a 2xx status).
    using FlagCompletion = std::function<void(bool)>;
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

    // ---- Library reads ------------------------------------------------------------------------
    // Every read completes exactly once: none when the call cannot be formed or the provider has
    // no server token (at once, on the calling thread, nothing sent), when the transfer fails,
    // when the server answers outside 200 to 299, or when the answer lacks the expected list.
    // An answer that is not a JSON object writes "statusCode: <status>" to standard output.

    // GET "library/sections": the movie, show and video sections, in the server's order.
    virtual void getLibrarySections(SectionsCompletion completion);
    // GET "hubs/continueWatching": the first hub's items.
    virtual void getContinueWatching(ItemsCompletion completion);
    // GET "hubs/promoted" for one section: the first hub's items (its recently added).
    virtual void getPromotedHubs(const std::string& sectionKey, ItemsCompletion completion);
    // One page of a section, folder, collection list or playlist. Paging needs both start and
    // size; the sort defaults to "titleSort". Sub-view types without a Plex form give none.
    virtual void getSectionItems(const MediaServerItem& parent, std::optional<MediaServerSubViewType> subViewType,
                                 std::optional<int64_t> start, std::optional<int64_t> size,
                                 std::optional<MediaServerSortItem> sortItem,
                                 std::optional<MediaServerSortOrder> sortOrder, ItemsCompletion completion);
    // The item on deck of a show (the next to watch), from its metadata answer.
    virtual void getOnDeckItem(const std::string& ratingKey, ItemCompletion completion);
    // The works of an actor or director in a section; other people give none, unsent.
    virtual void getPersonItems(int64_t sectionKey, const MediaServerPeople& person, ItemsCompletion completion);
    // The seasons of a show or episodes of a season, by index number (absent counts as 0).
    virtual void getChildren(const std::string& ratingKey, ItemsCompletion completion);
    // The members of a collection, in the server's order.
    virtual void getCollectionChildren(const std::string& key, ItemsCompletion completion);
    // GET "hubs/search": shows, movies, episodes, seasons and people of the matching hubs.
    virtual void search(const std::string& query, ItemsCompletion completion);
    // GET "playlists": the video playlists, unpaged.
    virtual void getPlaylists(ItemsCompletion completion);

    // ---- State changes -----------------------------------------------------------------------
    // Each completes exactly once; a call that cannot be formed completes at once on the
    // calling thread and sends nothing. A status outside 200 to 299 is a refusal.

    // PUT "actions/removeFromContinueWatching". The error is the transfer's, or one of
    // errorDomain whose code is the refusing status.
    virtual void removeFromContinueWatching(const std::string& ratingKey, ErrorCompletion completion);
    // GET ":/unscrobble": marks the item unwatched. Failures as for the timeline.
    virtual void unscrobble(const std::string& ratingKey, ErrorCompletion completion);
    // PUT "playlists/<id>/items" with the item's server address (a movie collection goes by
    // its collection address). False without a server identifier.
    virtual void addToPlaylist(const std::string& playlistId, const std::string& itemId,
                               std::optional<MediaServerItemType> itemType, FlagCompletion completion);
    // POST "playlists": a new video playlist whose first entry is the item.
    virtual void createPlaylist(const std::string& title, const std::string& itemId, FlagCompletion completion);
    // DELETE "playlists/<id>/items/<entry>".
    virtual void removeFromPlaylist(const std::string& playlistId, int64_t playlistItemID, FlagCompletion completion);
    // DELETE "library/metadata/<key>" (named apart from the file operation deleteItem): none
    // on any 2xx status; a refusal gives an error with an empty domain and the status as its
    // code; a failed transfer gives its own error.
    virtual void deleteLibraryItem(const std::string& ratingKey, ErrorCompletion completion);
    // DELETE "playlists/<id>".
    virtual void deletePlaylist(const std::string& id, FlagCompletion completion);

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
    using QueryItems = std::vector<std::pair<std::string, std::string>>;
    using AnswerCompletion = std::function<void(const nlohmann::json& answer)>;
    // Reads a 2xx answer's body; false when it is no answer of the call (then `failed` runs).
    using BodyCompletion = std::function<bool(const Data& body)>;
    using ResponseCompletion = std::function<void(std::optional<HTTPURLResponse>, std::optional<NSError>)>;

    std::optional<URL> callURL(const std::string& path, const QueryItems& query) const;
    // A body-less request on the provider's session. False, sending nothing, when no URL forms.
    bool transfer(const std::string& method, const std::string& path, const QueryItems& query,
                  ResponseCompletion completion);
    // GET for a read call: `answer` hears the top-level object of a 2xx answer, `failed` every
    // other outcome. False, sending nothing, when the call cannot be formed or has no token.
    bool read(const std::string& path, const QueryItems& query, AnswerCompletion answer, std::function<void()> failed);
    bool readBody(const std::string& path, const QueryItems& query, BodyCompletion answer,
                  std::function<void()> failed);
    // A read whose items sit at MediaContainer / "Metadata", mapped at the given artwork size.
    void readItems(const std::string& path, const QueryItems& query, int64_t width, int64_t height,
                   ItemsCompletion completion);
    // A read whose items are the first hub's "Metadata".
    void readFirstHub(const std::string& path, const QueryItems& query, ItemsCompletion completion);
    void readMetadata(const std::string& ratingKey, bool onDeck, ItemCompletion completion);
    // The transport-error style: the transfer's error, or an errorDomain error for a refusal.
    void send(const std::string& method, const std::string& path, const QueryItems& query,
              ErrorCompletion completion);
    void sendForFlag(const std::string& method, const std::string& path, const QueryItems& query,
                     FlagCompletion completion);
    // The item mapping's base, token and artwork size; none when the base cannot take a path.
    std::optional<MediaServerPlexContext> mappingContext(int64_t width, int64_t height) const;

    double requestTimeout_;
    // The mapping's base and the page readers' picture links, taken apart once: both come from
    // the base URL and the token alone. None when the base cannot take a path.
    const std::optional<URL> mappingRoot_;
    const std::shared_ptr<const PlexImageLinks> imageLinks_;
};
