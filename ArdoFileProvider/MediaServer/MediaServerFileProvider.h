#pragma once
// The client of the REST interface that Emby, Jellyfin and fnOS servers share: one object per
// saved server and signed-in user. Every call returns at once and reports exactly once through
// its completion, on operation_queue (the session's delegate queue), on the shared session's
// queue for getSystemInfo, or at once on the caller's thread when no request can be formed.
//
// Thread-safe: the settable fields are guarded, and each call takes one snapshot of the fields
// it builds from, so a sign-in screen may set the token while another call runs.
//
// Identity values holding CR, LF or NUL are never sent (the call fails with the no-request
// error); quotes and backslashes inside values are escaped so that no value can end a part.
//
// Make it with make() or from an archive; it is shared (operations need shared_from_this()).

#include "ArdoFileProvider/MediaServer/EmbyMediaServerUserInfo.h"
#include "ArdoFileProvider/MediaServer/JellyfinIntroTimestamps.h"
#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "ArdoFileProvider/MediaServer/MediaServerDefaultSort.h"
#include "ArdoFileProvider/MediaServer/MediaServerSubViewType.h"
#include "ArdoFileProvider/MediaServer/MediaServerSystemInfo.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/UUID.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>


inline constexpr const char* MediaServerHTTPErrorDomain = "http error";
inline constexpr const char* MediaServerNoRequestErrorDomain = "unknwon error";

class MediaServerFileProvider : public HTTPFileProvider {
public:
    static constexpr const char* kType = "MediaServer";
    using AuthenticateCompletion = std::function<void(std::optional<std::string> accessToken,
                                                      std::optional<std::string> userId, int statusCode,
                                                      std::optional<NSError> error)>;
    using ErrorCompletion = std::function<void(std::optional<NSError>)>;
    using JSONObject = nlohmann::json;

    // None unless the base URL's scheme is http or https (any case).
    static std::shared_ptr<MediaServerFileProvider>
    make(const URL& baseURL, std::optional<URLCredential> credential, std::optional<std::string> client,
         std::optional<std::string> device, std::optional<std::string> deviceId, std::optional<std::string> version,
         std::optional<std::string> accessToken, std::optional<std::string> userId,
         std::shared_ptr<URLCache> cache = nullptr);
    // From HTTPFileProvider::encode()'s archive: base URL, user name and cache flags only; no
    // identity, token or user id. None without "baseURL" (failure: "Base URL is not set.").
    static std::shared_ptr<MediaServerFileProvider> decode(const ResourceValues& archive,
                                                           std::optional<NSError>* failure = nullptr);

    std::string type() const override { return kType; }
    // Carries every field, the identity and the token included.
    std::shared_ptr<FileProvider> copy() const override;

    std::optional<std::string> accessToken() const;
    void setAccessToken(std::optional<std::string> token);
    std::optional<std::string> userId() const;
    void setUserId(std::optional<std::string> id);
    std::optional<UUID> mediaServerId() const;
    void setMediaServerId(std::optional<UUID> id);
    // Only set for Emby servers.
    std::optional<std::string> embyMediaServerName() const;
    void setEmbyMediaServerName(std::optional<std::string> name);
    bool isFunOS() const;
    void setIsFunOS(bool on);
    // isSearchVideo() is the core's: true while a walk of this client runs.

    const std::optional<std::string>& client() const { return client_; }
    const std::optional<std::string>& device() const { return device_; }
    const std::optional<std::string>& deviceId() const { return deviceId_; }
    const std::optional<std::string>& version() const { return version_; }
    const std::string& appVersion() const { return appVersion_; }
    // The identity as query items for links opened without headers; fixed at construction.
    const std::vector<URLQueryItem>& authQueryParams() const { return authQueryParams_; }

    // `Emby UserId="…", Client="…", …` from the current fields; "Emby" with none.
    std::string authorizationHeader() const;
    // The same with each comma between parts (and inside values) escaped by a backslash, for
    // the classic player's comma-separated header list.
    std::string escapedAuthorizationHeader() const;

    // POST Users/AuthenticateByName with the credential; status 200 with token and user id on
    // success, the HTTP status otherwise, 500 without an answer or a request. The error is
    // always absent; the caller stores the token and the id.
    void authenticate(AuthenticateCompletion completion);
    // The empty record on any failure.
    void getSystemInfo(std::function<void(MediaServerSystemInfo)> completion);
    void getUserPrimaryImageURL(std::function<void(std::optional<std::string>, std::optional<NSError>)> completion);
    void getUserInfo(std::function<void(std::optional<EmbyMediaServerUserInfo>, std::optional<NSError>)> completion);

    // One request of the API. Build `path` from fixed words and pathSegment(id).
    struct RequestFields;
    std::optional<URLRequest> makeRequest(const std::string& path, const std::vector<URLQueryItem>& queryItems,
                                          const std::string& method, double timeout = 60,
                                          bool sendToken = true) const;
    // An id as one percent-encoded path segment; none for "." and "..".
    static std::optional<std::string> pathSegment(const std::string& id);
    static void attachJSONBody(const JSONObject& body, URLRequest& request);
    // The task sent, already resumed.
    std::shared_ptr<URLSessionDataTask> startDataTask(const URLRequest& request, DataTaskCompletion completion);
    static std::optional<JSONObject> readJSONObject(const std::optional<Data>& data);
    static NSError httpStatusError(int statusCode);
    static NSError noRequestError();

    // ---- Item pages, playback information, reports, intro times and further parts. ----
    // Each completion runs once: at once on the caller's thread when no request can be formed
    // (the no-request error), otherwise on operation_queue with the transport error, or the http
    // error with the status for any answer of 300 or more.
    using ItemCompletion = std::function<void(std::optional<MediaServerItem>, std::optional<NSError>)>;
    using ItemsCompletion = std::function<void(std::optional<std::vector<MediaServerItem>>, std::optional<NSError>)>;
    void getItem(const std::string& id, ItemCompletion completion);
    void getSeasons(const std::string& seriesId, ItemsCompletion completion);
    // A season that answers no episodes falls back to the series' recursive listing, kept to
    // the episodes of that season when they carry season ids.
    void getEpisodes(const std::string& seriesId, const std::optional<std::string>& seasonId,
                     ItemsCompletion completion);
    void getEpisodesRecursively(const std::string& parentId, ItemsCompletion completion);
    void getSeriesNextUp(const std::string& seriesId, ItemCompletion completion);
    // No user id is needed for these two.
    void getIntroTimestamps(const std::string& episodeId,
                            std::function<void(std::optional<JellyfinIntroTimestamps>, std::optional<NSError>)> completion);
    void getAdditionalParts(const std::string& itemId, ItemsCompletion completion);

    // The play session and the URL to play of one version; neither when the server refuses.
    using PlaybackInfoCompletion = std::function<void(std::optional<std::string> playSessionId, std::optional<URL>)>;
    void getPlaybackInfo(const std::string& itemId, const std::optional<std::string>& mediaSourceId,
                         const std::optional<std::string>& container, PlaybackInfoCompletion completion);
    // What the players accept, as sent with every playback information request.
    static JSONObject deviceProfile();
    // True for a URL on this server's scheme, host and port: only such a URL may get the token.
    bool isOwnURL(const URL& url) const;

    // Positions in seconds, sent as ticks of 100 ns. A position that is not finite or does
    // not fit the tick range sends nothing and completes at once with the no-request error.
    void reportPlaybackStart(const std::string& itemId, const std::string& mediaSourceId,
                             const std::string& playSessionId, double position, ErrorCompletion completion);
    void reportPlaybackProgress(const std::string& itemId, const std::string& mediaSourceId,
                                const std::string& playSessionId, bool paused, double position, double runTime,
                                ErrorCompletion completion);
    void reportPlaybackStopped(const std::string& itemId, const std::string& mediaSourceId,
                               const std::string& playSessionId, double position, ErrorCompletion completion);

    // Home rows and library pages. Views keep only the served collection types; library pages
    // leave out items of unsupported or unknown type. Paging is sent only with both values.
    void getUserViews(ItemsCompletion completion);
    void getResumeItems(ItemsCompletion completion);
    void getNextUp(ItemsCompletion completion);
    // An empty library answers no list and no error.
    void getLatestItems(const std::string& parentId, ItemsCompletion completion);
    // Gives the listing's task (none when nothing was sent): cancelling it ends the call with
    // the cancellation error.
    std::shared_ptr<URLSessionDataTask> getFavoriteItems(MediaServerItemType type, ItemsCompletion completion);
    void getLibraryItems(const std::optional<MediaServerItem>& parent, std::optional<bool> isFavorite,
                         std::optional<MediaServerSubViewType> subViewType, std::optional<int> startIndex,
                         std::optional<int> limit, const std::optional<std::string>& sortBy,
                         const std::optional<std::string>& sortOrder, ItemsCompletion completion);
    // The single-sort form other screens use: the sort's key and order, or neither.
    void getLibraryItems(const std::optional<MediaServerItem>& parent, std::optional<bool> isFavorite,
                         std::optional<MediaServerSubViewType> subViewType, std::optional<int> startIndex,
                         std::optional<int> limit, const std::optional<MediaServerDefaultSort>& sort,
                         ItemsCompletion completion);

    // The time-out a request asked with `seconds` gets; what callers that wait on a call use.
    double requestTimeout(double seconds = 60) const;
    // Tests only: every request's time-out at most this long.
    void setRequestTimeoutLimitForTesting(std::optional<double> seconds);

protected:
    // Assumes an http(s) base URL; make() checks it. Protected so that tests can record calls.
    MediaServerFileProvider(const URL& baseURL, std::optional<URLCredential> credential,
                            std::optional<std::string> client, std::optional<std::string> device,
                            std::optional<std::string> deviceId, std::optional<std::string> version,
                            std::optional<std::string> accessToken, std::optional<std::string> userId,
                            std::shared_ptr<URLCache> cache);

private:
    friend struct MadeMediaServerFileProvider;
    struct Fields {
        std::optional<std::string> accessToken, userId, embyMediaServerName;
        std::optional<UUID> mediaServerId;
        bool isFunOS = false;
        std::optional<double> timeoutLimit; // tests only
    };
    Fields snapshot() const;
    std::string authorizationValue(const Fields& fields, bool escaped) const;
    std::optional<URLRequest> makeRequest(const Fields& fields, const std::string& path,
                                          const std::vector<URLQueryItem>& queryItems, const std::string& method,
                                          double timeout, bool sendToken) const;
    void userRequest(double timeout, std::function<void(std::optional<JSONObject>, std::string userId,
                                                        std::optional<NSError>)> completion);
    using ObjectCompletion = std::function<void(std::optional<JSONObject>, std::optional<NSError>)>;
    // A GET whose answer is read as one JSON object; failures as the call comment says.
    std::shared_ptr<URLSessionDataTask> getObject(const Fields& fields, const std::string& path,
                                                  const std::vector<URLQueryItem>& query, ObjectCompletion completion);
    void report(const char* path, JSONObject body, ErrorCompletion completion);
    std::shared_ptr<URLSessionDataTask> getItemList(const Fields& fields, const std::string& path,
                                                    const std::vector<URLQueryItem>& query,
                                                    std::function<bool(const MediaServerItem&)> keep,
                                                    std::optional<std::string> genresParent, ItemsCompletion completion);
    MediaServerEmbyContext mappingContext() const;

    const std::optional<std::string> client_, device_, deviceId_, version_;
    const std::string appVersion_;
    const std::vector<URLQueryItem> authQueryParams_;
    mutable std::mutex mutex_;
    Fields fields_;

public:
    // ---- The user's marks on one item. Every completion runs once: with no error after a 2xx
    // answer, the "http error" with the status after any other, the transport error, or at once
    // with the no-request error when nothing could be sent (no base URL, no user id). ----
    virtual void markPlayed(const std::string& itemId, ErrorCompletion completion);
    // Emby's form: POST to ".../Delete".
    void markUnplayed(const std::string& itemId, ErrorCompletion completion);
    // Jellyfin's and fnOS's form: DELETE on the mark.
    void markUnplayedJellyfin(const std::string& itemId, ErrorCompletion completion);
    void addFavorite(const std::string& itemId, ErrorCompletion completion);
    void removeFavorite(const std::string& itemId, ErrorCompletion completion);
    void removeFavoriteJellyfin(const std::string& itemId, ErrorCompletion completion);
    // Off the continue-watching row.
    void hideFromResume(const std::string& itemId, ErrorCompletion completion);

    // ---- Search. Results keep only searchable kinds, in the server's order. ----
    // Term matches, then name-prefix matches not yet listed (same id and type). One failed
    // stage only loses its part; when both fail, no list and the first stage's error.
    void searchItems(const std::string& term, ItemsCompletion completion);
    // An empty list with the error when the server could not answer.
    void searchPersons(const std::string& term, ItemsCompletion completion);
    // Up to 20 movies and series, unfiltered; no list with the error on failure.
    void getSearchSuggestions(ItemsCompletion completion);
    // A person's works grouped by kind; episodes only of series not listed themselves.
    void getPersonItems(const std::string& personId, ItemsCompletion completion);
    // Kind (raw type text) descending, stable; records without a type last.
    static void sortPersonItems(std::vector<MediaServerItem>& items);
    // Drops episodes without a series and episodes of series in the list.
    static std::vector<MediaServerItem> removeEpisodesOfListedSeries(std::vector<MediaServerItem> items);

    // ---- Deletion with the item's files. The caller picks the form by the server's kind. ----
    using PathsCompletion = std::function<void(std::optional<std::vector<std::string>>, std::optional<NSError>)>;
    // The files a deletion would remove; no list (with the error when there is one) otherwise.
    void getDeleteInfo(const std::string& itemId, PathsCompletion completion);
    // Emby's form (the provider interface's deleteItem removes a path). Errors as for the
    // marks: a refused deletion is an error.
    void deleteEmbyItem(const std::string& id, ErrorCompletion completion);
    // Jellyfin's and fnOS's form.
    void deleteJellyfinItem(const std::string& id, ErrorCompletion completion);

    // ---- The server as a file tree: "" or "/" lists the media folders, any other path is a
    // server item id. Entries are MediaServerFileObjects. ----
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // Users/Public answers 200; sent without identity or token.
    void isReachable(ReachabilityCompletion completionHandler) override;
    // Every video below the item `path`, page by page; found videos are counted on the returned
    // progress, which finishes with the walk. The completion carries the first failed page's
    // error once the other pages are done. Cancelling the progress stops this walk.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> searchText,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    // Stops every running walk of this client.
    void stopSearchingVideos() override;
    // Items per page of a walk.
    static constexpr int kWalkPageSize = 1000;

private:
    struct Walk;
    void walkFolderPage(const std::shared_ptr<Walk>& walk, const std::string& parentId, int startIndex);
    void sendMark(const std::string& method, const std::string& collection, const std::string& itemId,
                  const std::string& suffix, const std::vector<URLQueryItem>& query, ErrorCompletion completion);
    void sendItemsQuery(const std::vector<URLQueryItem>& query, double timeout,
                        std::function<void(std::optional<nlohmann::json>, std::optional<NSError>)> completion);
    void searchItemsByNamePrefix(const std::string& term, std::vector<MediaServerItem> results,
                                 std::optional<NSError> firstError, ItemsCompletion completion);
};
