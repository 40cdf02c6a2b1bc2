#pragma once
// The assrt client (API version 1) of the online search, asked for Chinese searches: one
// search request per search, and for a picked hit its detail, the first file and, when it is
// not a subtitle file, its unpacking. Each request runs on a session of its own with the
// default challenge handling. The base URL and the token are the settings
// "subtitles.assrtBaseURL" and "subtitles.assrtAPIToken", shared with the core player's
// client; the token rides in the query, so every printed line is redacted.

#include "ArdoSubtitleManager_iOS/SubtitleFetching.h"

#include <map>
#include <memory>

struct ASLang {
    std::map<std::string, bool> langlist;
    std::string desc;
};

struct ASSearchResult {
    int64_t id = 0;
    std::optional<std::string> native_name;
    std::optional<int64_t> revision;
    std::optional<std::string> upload_time;
    std::optional<std::string> subtype;
    std::optional<int64_t> vote_score;
    std::optional<std::string> release_site;
    std::optional<std::string> videoname;
    std::optional<int64_t> vote_machine_translate;
    std::optional<ASLang> lang;

    // native_name, else videoname, when not blank; else "unkown".
    std::string displayName() const;
};

struct ASSearchSubResponse {
    std::string result;
    std::vector<ASSearchResult> subs;
    std::string action;
    std::string keyword;
};

struct ASSearchResponse {
    int64_t status = 0;
    std::optional<ASSearchSubResponse> sub;
    static ASSearchResponse decode(const std::string& body);  // throws when it does not decode
};

struct ASSubtitleDetail {
    int64_t id = 0;
    std::optional<std::string> native_name;
    std::string filename;
    std::optional<std::string> url;
    std::optional<std::string> subtype;
    std::optional<int64_t> vote_score;
    std::optional<std::string> release_site;
    std::optional<std::string> videoname;
};

struct ASDetailSubResponse {
    std::string result;
    std::vector<ASSubtitleDetail> subs;
    std::string action;
};

struct ASDetailResponse {
    int64_t status = 0;
    std::optional<ASDetailSubResponse> sub;
    static ASDetailResponse decode(const std::string& body);
};

using ASSubtitleFetcherDelegate = SubtitleFetcherDelegateOf<ASSearchResult>;

class ASSubtitleFetcher : public std::enable_shared_from_this<ASSubtitleFetcher> {
public:
    static URL defaultBaseURL();
    static std::string defaultAPIToken();

    static std::shared_ptr<ASSubtitleFetcher> make(std::weak_ptr<ASSubtitleFetcherDelegate> delegate,
                                                   URL baseURL = defaultBaseURL(),
                                                   std::string token = defaultAPIToken());

    void search(uint64_t ticket, const std::string& keyword);
    void download(uint64_t ticket, const ASSearchResult& hit, const std::string& folder);
    void downloadSubtitleFile(uint64_t ticket, const ASSubtitleDetail& detail, const std::string& folder);

    // Seconds; the service's own timeouts unless a test shortens them.
    double searchTimeout = 10;
    double detailTimeout = 20;
    double fileTimeout = 60;

private:
    ASSubtitleFetcher(std::weak_ptr<ASSubtitleFetcherDelegate> delegate, URL baseURL, std::string token);
    void print(const std::string& line) const;
    std::optional<URL> endpoint(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items) const;

    std::weak_ptr<ASSubtitleFetcherDelegate> delegate_;
    URL baseURL_;
    std::string token_;
};
