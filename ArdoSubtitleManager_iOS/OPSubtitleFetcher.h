#pragma once
// The OpenSubtitles REST client (API version 1) of the online search: one search request per
// search, and for a picked hit the download link, the file and, when it is not a subtitle
// file, its unpacking. Outcomes go to the delegate, on the shared session's queue (after
// unpacking on the main queue). The base URL and the API key are the settings
// "subtitles.openSubtitlesBaseURL" and "subtitles.openSubtitlesAPIKey", shared with the core
// player's client; the key is never printed.

#include "ArdoSubtitleManager_iOS/SubtitleFetching.h"

#include <memory>
#include <mutex>

struct OPSubtitleItemFileInfo {
    std::optional<int64_t> file_id;
    std::optional<std::string> file_name;
};

struct OPSubtitleItemAttr {
    std::optional<std::string> subtitle_id;
    std::optional<std::string> language;
    std::optional<double> ratings;
    std::optional<int64_t> download_count;
    std::optional<std::string> format;
    std::optional<std::vector<OPSubtitleItemFileInfo>> files;
};

struct OPSubtitleItem {
    std::optional<std::string> id;
    std::optional<std::string> type;
    std::optional<OPSubtitleItemAttr> attributes;
};

struct OPSearchSubResponse {
    int64_t total_pages = 0;
    std::vector<OPSubtitleItem> data;

    // Throws ModelDecodeError (or nlohmann's parse error) when the body does not decode.
    static OPSearchSubResponse decode(const std::string& body);
};

nlohmann::json encode(const OPSubtitleItem& item);

using OPSubtitleFetcherDelegate = SubtitleFetcherDelegateOf<OPSubtitleItem>;

class OPSubtitleFetcher : public std::enable_shared_from_this<OPSubtitleFetcher> {
public:
    static URL defaultBaseURL();
    static std::string defaultAPIKey();

    static std::shared_ptr<OPSubtitleFetcher> make(std::weak_ptr<OPSubtitleFetcherDelegate> delegate,
                                                   URL baseURL = defaultBaseURL(),
                                                   std::string apiKey = defaultAPIKey());

    std::string languageId() const;

    void search(uint64_t ticket, const std::string& text, const std::string& languages);
    void downloadSubtitleItem(uint64_t ticket, const OPSubtitleItem& item, const std::string& folder);
    void downloadSubtitleFile(uint64_t ticket, const std::string& link, const std::string& folder);

private:
    OPSubtitleFetcher(std::weak_ptr<OPSubtitleFetcherDelegate> delegate, URL baseURL, std::string apiKey);
    void print(const std::string& line) const;
    URL endpoint(const std::string& path) const;

    std::weak_ptr<OPSubtitleFetcherDelegate> delegate_;
    URL baseURL_;
    std::string apiKey_;
    mutable std::mutex mutex_;
    std::string languageId_ = "en";
};
