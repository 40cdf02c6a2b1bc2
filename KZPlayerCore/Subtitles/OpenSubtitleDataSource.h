#pragma once
// The client of the OpenSubtitles REST service, version 1. One search is a subtitle search,
// then one download-link request per file of the first ten hits; every file that gets a link
// becomes a URLSubtitleInfo pointing at it. Note the cost: each search spends one link of the
// user's daily download quota per file found, since a record is made only for a file whose
// link (and file name) the service handed out.
//
// Requests run one after the other on URLSession::shared(); completions run on its callback
// queue. The source keeps no state between searches; two searches run independently.

#include "KZPlayerCore/Subtitles/SubtitleDataSource.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class OpenSubtitleDataSource : public SubtitleAPIDataSource,
                               public std::enable_shared_from_this<OpenSubtitleDataSource> {
public:
    // The service's base URL, a setting ("subtitles.openSubtitlesBaseURL"), by default
    // "https://api.opensubtitles.com".
    static URL defaultBaseURL();

    // The API key kept in the settings ("subtitles.openSubtitlesAPIKey"); empty until the app
    // stores its key there. No key is built into the client.
    static std::string defaultAPIKey();

    // Username and password are kept, not sent.
    OpenSubtitleDataSource(std::string apiKey, std::optional<std::string> username = std::nullopt,
                           std::optional<std::string> password = std::nullopt,
                           URL baseURL = defaultBaseURL());

    const std::string& apiKey() const { return apiKey_; }
    const std::optional<std::string>& username() const { return username_; }
    const URL& baseURL() const { return baseURL_; }

    void searchSubtitle(const std::optional<std::string>& query, std::optional<int> tmdbID,
                        const std::vector<std::string>& languages,
                        URLSubtitleInfosCompletion completion) override;
    void searchSubtitle(const std::optional<std::string>& query, std::optional<int> imdbID,
                        std::optional<int> tmdbID, const std::vector<std::string>& languages,
                        URLSubtitleInfosCompletion completion);
    // The search's query items as given; an empty dictionary makes no request. A search the
    // service refuses (an HTTP status outside 200...299, such as 401 for a bad key) fails with
    // an error of the domain "OpenSubtitles" whose code is the status.
    void searchSubtitle(const std::map<std::string, std::string>& queryItems,
                        URLSubtitleInfosCompletion completion);

    // A hit's "ratings" as a vote score: ×10, rounded, limited to the 16-bit range; 0 when
    // absent or not a number.
    static int16_t voteScore(const nlohmann::json& ratings);

private:
    // `voteScore` is the hit's rating as voteScore() maps it.
    void requestDownloadLink(int64_t fileID, int16_t voteScore,
                             std::function<void(Result<std::shared_ptr<URLSubtitleInfo>>)> completion);

    const std::string apiKey_;
    const std::optional<std::string> username_;
    const std::optional<std::string> password_;
    const URL baseURL_;
};
