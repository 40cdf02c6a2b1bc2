#pragma once
// The client of the assrt subtitle service, API version 1. A search is a title search, then
// one detail request per hit for the ten best-voted releases; each file of a usable type in a
// release's file list becomes a URLSubtitleInfo pointing straight at the file.
//
// Requests run one after the other on URLSession::shared(); completions run on its callback
// queue. The token goes in the Authorization header, never in the query.

#include "KZPlayerCore/Subtitles/SubtitleDataSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AssrtSubtitleDataSource : public SubtitleAPIDataSource,
                                public std::enable_shared_from_this<AssrtSubtitleDataSource> {
public:
    // The API's base URL, a setting ("subtitles.assrtBaseURL"), by default
    // "https://api.assrt.net".
    static URL defaultBaseURL();

    // The API token kept in the settings ("subtitles.assrtAPIToken"); empty until the app
    // stores its token there. No token is built into the client.
    static std::string defaultAPIToken();

    explicit AssrtSubtitleDataSource(std::string apiToken, URL baseURL = defaultBaseURL());

    const std::string& apiToken() const { return apiToken_; }
    // Accepted file extensions, compared without regard to case.
    const std::vector<std::string> kSupportedTypes{"srt", "ssa", "ass", "sup"};

    // Only the query is used. A search the service answers with a non-zero "status" (101: the
    // query was refused) fails with an error of the domain "assrt" whose code is that status.
    void searchSubtitle(const std::optional<std::string>& query, std::optional<int> tmdbID,
                        const std::vector<std::string>& languages,
                        URLSubtitleInfosCompletion completion) override;

private:
    void fetchDetail(const std::string& id, int16_t voteScore, const std::string& releaseSite,
                     URLSubtitleInfosCompletion completion);
    bool supported(const std::string& fileName) const;

    const std::string apiToken_;
    const URL baseURL_;
};
