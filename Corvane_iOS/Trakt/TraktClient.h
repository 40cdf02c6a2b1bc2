#pragma once
// The Trakt API client: sign-in by code exchange, token renewal, the lookup by TMDB id, and
// adding to, removing from and reading the watch history, against a configured base URL.
//
// The token is kept like the app's other secrets: a file in the container readable by the user
// only, read on first use; it is never logged. Every call answers exactly once, on the client's
// own serial delivery queue, also when it cannot be sent: without a token an authorised call
// answers an error instead of waiting for a token that will not come. Thread-safe.

#include "Corvane_iOS/Trakt/TraktRecords.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* TraktClientErrorDomain = "TraktClient";

class TraktClient {
public:
    enum ErrorCode : long {
        notSignedIn = 1,
        unreadableAnswer = 2,
        notConfigured = 3,
        // Other codes are the HTTP status Trakt answered with (401: the token was refused).
    };

    struct Configuration {
        std::string clientId;
        std::string clientSecret;
        std::string redirectURI;
        std::string baseURL = "https://api.trakt.tv";
        // The sign-in page the browser opens.
        std::string authorizeURL = "https://trakt.tv/oauth/authorize";
        // Seconds without any data before a request fails.
        double requestTimeout = 60;
    };

    using Completion = std::function<void(std::optional<NSError>)>;
    using SearchCompletion = std::function<void(Result<std::vector<TraktSearchResult>>)>;
    using ProfileCompletion = std::function<void(Result<TraktUserProfile>)>;
    using HistoryCompletion = std::function<void(Result<std::vector<TraktHistoryEntry>>)>;

    // The app's client; its token lives in the container's Library folder.
    static TraktClient& shared();
    explicit TraktClient(std::string tokenPath);
    ~TraktClient();
    TraktClient(const TraktClient&) = delete;
    TraktClient& operator=(const TraktClient&) = delete;

    void configure(Configuration configuration);
    Configuration configuration() const;

    // True while the client holds an access token.
    bool isSignedIn() const;
    // Forgets the token, the stored copy included.
    void signOut();

    // The sign-in page: the authorize address with the client id, the redirect and `state`;
    // none while the client has no client id.
    std::optional<URL> signInPageURL(const std::string& state) const;
    // GET users/me?extended=<extended>.
    void userProfile(const std::string& extended, ProfileCompletion completion);

    // GET sync/watched/shows?extended=<extended>: per watched show, its watched episodes.
    void watchedShows(const std::string& extended, std::function<void(Result<std::vector<int64_t>>)> completion);
    // GET sync/watched/movies?extended=<extended>: how many movies were watched.
    void watchedMovies(const std::string& extended, std::function<void(Result<int64_t>)> completion);

    // Trades the code of the sign-in callback for a token and stores it.
    void exchangeCode(const std::string& code, Completion completion);
    // Renews the token when it expires within `margin` seconds; answers at once (no error)
    // when it does not, or when signed out.
    void refreshTokenIfNeeded(Completion completion, double margin = 86400);

    // GET search/tmdb/<id>?type=<type>&extended=<extended>, no paging.
    void searchTMDB(int64_t tmdbID, const std::string& type, const std::string& extended,
                    SearchCompletion completion);
    // POST sync/history and sync/history/remove.
    void addToHistory(const std::vector<TraktHistoryItem>& movies,
                      const std::vector<TraktHistoryItem>& episodes, Completion completion);
    void removeFromHistory(const std::vector<TraktHistoryItem>& movies,
                           const std::vector<TraktHistoryItem>& episodes, Completion completion);
    // GET users/me/history with extended, start_at (when given), end_at, page and limit.
    void history(std::optional<Date> start, Date end, const std::string& extended, int64_t page,
                 int64_t limit, HistoryCompletion completion);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
