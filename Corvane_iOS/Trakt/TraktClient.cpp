#include "Corvane_iOS/Trakt/TraktClient.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLSession.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace {

NSError traktError(long code, std::string description) {
    return NSError(TraktClientErrorDomain, code, {{NSLocalizedDescriptionKey, std::move(description)}});
}

std::string queryValue(const std::string& value) {
    // Query values are ours or numbers and dates, but '+' and '&' must never split one.
    static const auto allowed = CharacterSet::alphanumerics().unioning(CharacterSet::characters("-._~:"));
    return addingPercentEncoding(value, allowed).value_or("");
}

std::optional<std::string> readSecretFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(n));
    ::close(fd);
    if (n < 0) return std::nullopt;
    return bytes;
}

// Written beside and renamed over, 0600 from the start: the token is never readable by others,
// and a crash mid-write leaves the previous token, not half of one.
bool writeSecretFile(const std::string& path, const std::string& bytes) {
    return !FileManager::defaultManager().writeAtomically(path, Data(std::string_view(bytes)), 0600);
}

} // namespace

struct TraktClient::Impl : std::enable_shared_from_this<Impl> {
    const std::string tokenPath;
    const std::shared_ptr<DispatchQueue> deliveryQueue = DispatchQueue::make("com.lumora.traktClient");
    const std::shared_ptr<URLSession> session = URLSession::make({}, deliveryQueue);

    mutable std::mutex mutex;
    Configuration configuration;
    mutable bool tokenLoaded = false;
    mutable std::optional<TraktToken> token;

    explicit Impl(std::string path) : tokenPath(std::move(path)) {}

    std::optional<TraktToken> currentToken() const {
        std::lock_guard lock(mutex);
        if (!tokenLoaded) {
            tokenLoaded = true;
            if (auto stored = readSecretFile(tokenPath)) token = TraktRecords::readToken(*stored);
        }
        return token;
    }

    bool store(const TraktToken& fresh) {
        std::lock_guard lock(mutex);
        tokenLoaded = true;
        token = fresh;
        return writeSecretFile(tokenPath, TraktRecords::tokenJSON(fresh));
    }

    Configuration config() const {
        std::lock_guard lock(mutex);
        return configuration;
    }

    void answer(std::function<void()> block) { deliveryQueue->async(std::move(block)); }

    // Sends one request; `done` hears the body of a 2xx answer or the error, once, on the
    // delivery queue. An authorised request without a token is not sent.
    void send(const std::string& method, const std::string& pathAndQuery, std::optional<std::string> body,
              bool authorised, std::function<void(Result<std::string>)> done) {
        auto settings = config();
        auto url = URL::string(settings.baseURL + "/" + pathAndQuery);
        if (settings.baseURL.empty() || !url) {
            answer([done] { done(traktError(notConfigured, "The Trakt API address is not set")); });
            return;
        }
        URLRequest request(*url, URLRequest::CachePolicy::reloadIgnoringLocalCacheData,
                           settings.requestTimeout);
        request.httpMethod = method;
        request.setValue("application/json", "Content-Type");
        request.setValue("2", "trakt-api-version");
        request.setValue(settings.clientId, "trakt-api-key");
        if (authorised) {
            auto held = currentToken();
            if (!held) {
                answer([done] { done(traktError(notSignedIn, "Not signed in to Trakt")); });
                return;
            }
            request.setValue("Bearer " + held->accessToken, "Authorization");
        }
        if (body) request.httpBody = Data(std::string_view(*body));
        auto task = session->dataTask(request, [done](std::optional<Data> data,
                                                      std::optional<HTTPURLResponse> response,
                                                      std::optional<NSError> error) {
            if (error) return done(*error);
            int status = response ? response->statusCode : 0;
            if (status == 401) return done(traktError(401, "Trakt refused the access token (HTTP 401)"));
            if (status < 200 || status > 299)
                return done(traktError(status, "Trakt answered HTTP " + std::to_string(status)));
            done(data ? data->toString() : std::string());
        });
        task->resume();
    }

    // POST oauth/token with the grant's fields; a token answer is stored before `done` hears it.
    void requestToken(nlohmann::json grant, const char* what, Completion done) {
        auto settings = config();
        grant["client_id"] = settings.clientId;
        grant["client_secret"] = settings.clientSecret;
        grant["redirect_uri"] = settings.redirectURI;
        auto self = shared_from_this();
        send("POST", "oauth/token", grant.dump(), false, [self, what, done](Result<std::string> body) {
            if (!body) {
                CXLogger::error(std::string("Trakt ") + what +
                                " failed: " + body.error().localizedDescription());
                return done(body.error());
            }
            auto fresh = TraktRecords::readToken(*body);
            if (!fresh) {
                CXLogger::error(std::string("Trakt ") + what + " failed: the answer holds no token");
                return done(traktError(unreadableAnswer, "Trakt's token answer could not be read"));
            }
            if (fresh->createdAt == 0) fresh->createdAt = int64_t(Date::now().timeIntervalSince1970());
            if (!self->store(*fresh))
                CXLogger::error("Trakt token could not be stored; it lasts until the app quits");
            CXLogger::info(std::string("Trakt ") + what + " succeeded");
            done(std::nullopt);
        });
    }
};

TraktClient& TraktClient::shared() {
    // Lives as long as the process: answers may still be delivered while statics are destroyed.
    static TraktClient* client =
        new TraktClient(FileManager::defaultManager().libraryDirectory() + "/trakt-token");
    return *client;
}

TraktClient::TraktClient(std::string tokenPath) : impl_(std::make_shared<Impl>(std::move(tokenPath))) {}
TraktClient::~TraktClient() = default;

void TraktClient::configure(Configuration configuration) {
    std::lock_guard lock(impl_->mutex);
    impl_->configuration = std::move(configuration);
}

TraktClient::Configuration TraktClient::configuration() const {
    return impl_->config();
}

bool TraktClient::isSignedIn() const {
    return impl_->currentToken().has_value();
}

void TraktClient::signOut() {
    std::lock_guard lock(impl_->mutex);
    impl_->tokenLoaded = true;
    impl_->token.reset();
    ::unlink(impl_->tokenPath.c_str());
}

void TraktClient::exchangeCode(const std::string& code, Completion completion) {
    impl_->requestToken({{"code", code}, {"grant_type", "authorization_code"}}, "sign-in",
                        std::move(completion));
}

void TraktClient::refreshTokenIfNeeded(Completion completion, double margin) {
    auto held = impl_->currentToken();
    double expiry = held ? double(held->createdAt) + double(held->expiresIn) : 0;
    if (!held || held->refreshToken.empty() || expiry - margin > Date::now().timeIntervalSince1970()) {
        impl_->answer([completion] { completion(std::nullopt); });
        return;
    }
    impl_->requestToken({{"refresh_token", held->refreshToken}, {"grant_type", "refresh_token"}},
                        "token refresh", std::move(completion));
}

std::optional<URL> TraktClient::signInPageURL(const std::string& state) const {
    const auto config = configuration();
    if (config.clientId.empty()) return std::nullopt;
    return URL::string(config.authorizeURL + "?response_type=code&client_id=" + queryValue(config.clientId) +
                       "&redirect_uri=" + queryValue(config.redirectURI) + "&state=" + queryValue(state));
}

void TraktClient::userProfile(const std::string& extended, ProfileCompletion completion) {
    impl_->send("GET", "users/me?extended=" + queryValue(extended), std::nullopt, true,
                [completion](Result<std::string> body) {
                    if (!body) return completion(body.error());
                    auto profile = TraktRecords::readUserProfile(*body);
                    if (!profile)
                        return completion(traktError(unreadableAnswer, "Trakt's profile answer could not be read"));
                    completion(std::move(*profile));
                });
}

void TraktClient::watchedShows(const std::string& extended,
                               std::function<void(Result<std::vector<int64_t>>)> completion) {
    impl_->send("GET", "sync/watched/shows?extended=" + queryValue(extended), std::nullopt, true,
                [completion](Result<std::string> body) {
                    if (!body) return completion(body.error());
                    auto shows = TraktRecords::readWatchedShowEpisodes(*body);
                    if (!shows) return completion(traktError(unreadableAnswer, "Trakt's watched shows could not be read"));
                    completion(std::move(*shows));
                });
}

void TraktClient::watchedMovies(const std::string& extended, std::function<void(Result<int64_t>)> completion) {
    impl_->send("GET", "sync/watched/movies?extended=" + queryValue(extended), std::nullopt, true,
                [completion](Result<std::string> body) {
                    if (!body) return completion(body.error());
                    auto count = TraktRecords::readWatchedMovieCount(*body);
                    if (!count) return completion(traktError(unreadableAnswer, "Trakt's watched movies could not be read"));
                    completion(*count);
                });
}

void TraktClient::searchTMDB(int64_t tmdbID, const std::string& type, const std::string& extended,
                             SearchCompletion completion) {
    impl_->send("GET",
                "search/tmdb/" + std::to_string(tmdbID) + "?type=" + queryValue(type) +
                    "&extended=" + queryValue(extended),
                std::nullopt, true, [completion](Result<std::string> body) {
                    if (!body) return completion(body.error());
                    auto results = TraktRecords::readSearchResults(*body);
                    if (!results)
                        return completion(
                            traktError(unreadableAnswer, "Trakt's search answer could not be read"));
                    completion(std::move(*results));
                });
}

void TraktClient::addToHistory(const std::vector<TraktHistoryItem>& movies,
                               const std::vector<TraktHistoryItem>& episodes, Completion completion) {
    impl_->send("POST", "sync/history", TraktRecords::historyBody(movies, episodes), true,
                [completion](Result<std::string> body) {
                    completion(body ? std::nullopt : std::optional<NSError>(body.error()));
                });
}

void TraktClient::removeFromHistory(const std::vector<TraktHistoryItem>& movies,
                                    const std::vector<TraktHistoryItem>& episodes, Completion completion) {
    impl_->send("POST", "sync/history/remove", TraktRecords::historyBody(movies, episodes), true,
                [completion](Result<std::string> body) {
                    completion(body ? std::nullopt : std::optional<NSError>(body.error()));
                });
}

void TraktClient::history(std::optional<Date> start, Date end, const std::string& extended, int64_t page,
                          int64_t limit, HistoryCompletion completion) {
    std::string query = "users/me/history?extended=" + queryValue(extended);
    if (start) query += "&start_at=" + queryValue(TraktRecords::iso8601(start->timeIntervalSince1970()));
    query += "&end_at=" + queryValue(TraktRecords::iso8601(end.timeIntervalSince1970()));
    query += "&page=" + std::to_string(page) + "&limit=" + std::to_string(limit);
    impl_->send("GET", query, std::nullopt, true, [completion](Result<std::string> body) {
        if (!body) return completion(body.error());
        auto entries = TraktRecords::readHistory(*body);
        if (!entries)
            return completion(traktError(unreadableAnswer, "Trakt's history answer could not be read"));
        completion(std::move(*entries));
    });
}
