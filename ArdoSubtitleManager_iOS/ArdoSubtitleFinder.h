#pragma once
// The facade of the online subtitle search: asks OpenSubtitles for every language and assrt as
// well for Chinese, merges and ranks the hits, and routes a picked hit's download to its
// service. Reports reach the delegate (held weakly) on background threads, or on the main
// thread after unpacking; never under the finder's lock.

#include "ArdoSubtitleManager_iOS/ASSubtitleFetcher.h"
#include "ArdoSubtitleManager_iOS/OPSubtitleFetcher.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class ArdoSubtitleFinderDelegate {
public:
    virtual ~ArdoSubtitleFinderDelegate() = default;
    virtual void finderDidFinishSearch(std::vector<ArdoSubtitleItem> results) = 0;
    virtual void finderDidFailSearch(SubtitleLoadError error) = 0;
    virtual void finderDidFailDownload(ArdoSubtitleItem item, SubtitleLoadError error) = 0;
    virtual void finderDidFinishDownload(ArdoSubtitleItem item, std::vector<URL> files) = 0;
};

class ArdoSubtitleFinder : public OPSubtitleFetcherDelegate,
                           public ASSubtitleFetcherDelegate,
                           public std::enable_shared_from_this<ArdoSubtitleFinder> {
public:
    static std::shared_ptr<ArdoSubtitleFinder> make();

    // The languages screens offer, from the module's resource "language.json"; empty (and
    // the error printed) when it cannot be read.
    static std::vector<ArdoSubtitleLanguage> loadLanguages();

    std::vector<ArdoSubtitleLanguage> allLanguages() const;
    void setAllLanguages(std::vector<ArdoSubtitleLanguage> languages);
    void setDelegate(std::weak_ptr<ArdoSubtitleFinderDelegate> delegate);
    SubtitleFinderMode mode() const { return SubtitleFinderMode::Auto; }

    // The services' addresses, for tests on loopback fakes; the settings otherwise.
    void useServices(URL openSubtitlesBaseURL, std::string apiKey, URL assrtBaseURL, std::string token);

    void search(const std::string& text, const ArdoSubtitleLanguage& language);
    void download(const ArdoSubtitleItem& item, const std::string& folder);

    // The language of the latest search, with its code as sent.
    ArdoSubtitleLanguage targetLang() const;
    std::vector<ArdoSubtitleItem> ardoSubtitles() const;

    // Rating conversions of the two services' scores.
    static int64_t starsFromVoteScore(std::optional<int64_t> voteScore);
    static int64_t starsFromRatings(std::optional<double> ratings);
    static ArdoSubtitleItem item(const ASSearchResult& hit, int64_t index, const ArdoSubtitleLanguage& language);
    static std::optional<ArdoSubtitleItem> item(const OPSubtitleItem& hit, int64_t index,
                                                const ArdoSubtitleLanguage& language);
    static std::vector<ArdoSubtitleItem> ranked(std::vector<ArdoSubtitleItem> items);

    void searchDidFinish(uint64_t ticket, std::vector<OPSubtitleItem> results) override;
    void searchDidFinish(uint64_t ticket, std::vector<ASSearchResult> results) override;
    void searchDidFail(uint64_t ticket, SubtitleLoadError error) override;
    void downloadDidFinish(uint64_t ticket, std::vector<URL> files) override;
    void downloadDidFail(uint64_t ticket, SubtitleLoadError error) override;

private:
    ArdoSubtitleFinder();
    std::shared_ptr<OPSubtitleFetcher> opFinder();
    std::shared_ptr<ASSubtitleFetcher> asFinder();
    // Under the lock: the report to make once both services of a combined search answered.
    std::function<void()> mergeResults();
    // Under the lock: a service's hits kept, and the list reported once the search is complete.
    template <class Hit>
    void finishSearch(uint64_t ticket, std::vector<Hit> results, std::vector<Hit>& kept, bool& answered);
    void appendListed(const std::vector<ASSearchResult>& hits);
    void appendListed(const std::vector<OPSubtitleItem>& hits);
    std::function<void()> listReport() const;
    // The download's item, forgotten here, with the delegate to tell; none for an unknown ticket.
    std::optional<std::pair<ArdoSubtitleItem, std::shared_ptr<ArdoSubtitleFinderDelegate>>> takeDownload(uint64_t ticket);

    mutable std::mutex mutex_;
    std::weak_ptr<ArdoSubtitleFinderDelegate> delegate_;
    std::shared_ptr<ASSubtitleFetcher> asFinder_;
    std::shared_ptr<OPSubtitleFetcher> opFinder_;
    std::optional<URL> opBaseURL_, asBaseURL_;
    std::string apiKey_, token_;
    std::string targetSearchKey_;
    ArdoSubtitleLanguage targetLang_;
    std::vector<ASSearchResult> asSubtitles_;
    std::vector<OPSubtitleItem> opSubtitles_;
    std::vector<ArdoSubtitleItem> ardoSubtitles_;
    std::optional<ArdoSubtitleItem> downloadTarget_;
    bool opAction_ = false, asAction_ = false;
    bool inMultipleFetchProcess_ = false;
    std::vector<ArdoSubtitleLanguage> allLanguages_;
    // Searches are numbered so that the reports of a replaced search are dropped; each
    // download keeps its own item for its report.
    uint64_t searchTicket_ = 0;
    uint64_t nextDownloadTicket_ = 1;
    std::map<uint64_t, ArdoSubtitleItem> downloads_;
};
