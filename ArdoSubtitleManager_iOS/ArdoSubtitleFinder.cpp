/*
 * Runs subtitle searches and downloads over two fetchers and reports the outcome to a delegate. A
 * search takes a new number and starts OpenSubtitles, joined by assrt for the two Chinese
 * languages; the answers come back through searchDidFinish or searchDidFail, and a merged search
 * reports once both services have answered. The raw hits are kept per service, and a listed item
 * carries its index into them, which download uses to find the hit again. The mutex guards this
 * state, while fetcher requests and delegate calls are made after it is released.
 */
#include "ArdoSubtitleManager_iOS/ArdoSubtitleFinder.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSON.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* bundleName = "ArdoSubtitleManager_iOS.bundle";

// A search ticket is the search's number and its service: the two services report failures
// through the same operation.
uint64_t searchTicket(uint64_t number, bool assrt) {
    // Search 5 becomes 11 for assrt and 10 for OpenSubtitles; a shift right by one gives 5 back
    // for both.
    return (number << 1) | (assrt ? 1 : 0);
}
bool fromAssrt(uint64_t ticket) {
    return ticket & 1;
}

} // namespace

std::shared_ptr<ArdoSubtitleFinder> ArdoSubtitleFinder::make() {
    // The object must be owned by a shared_ptr, because opFinder and asFinder call
    // shared_from_this. That is also why the constructor does not create the fetchers.
    return std::shared_ptr<ArdoSubtitleFinder>(new ArdoSubtitleFinder());
}

ArdoSubtitleFinder::ArdoSubtitleFinder() : allLanguages_(loadLanguages()) {}

std::vector<ArdoSubtitleLanguage> ArdoSubtitleFinder::loadLanguages() {
    auto path = Bundle::main().path("language", "json", bundleName);
    // Loading is all or nothing: a single entry that does not decode gives an empty list, and the
    // reason is printed.
    auto fail = [](const std::string& why) {
        std::printf("\"[ArdoSubtitleFinder] language list: %s\"\n", why.c_str());
        return std::vector<ArdoSubtitleLanguage>{};
    };
    if (!path) return fail("the resource is missing");
    auto data = FileManager::defaultManager().contents(*path);
    if (!data) return fail("the resource cannot be read");
    nlohmann::json json;
    try {
        json = JSONSerialization::parseOrThrow(data->toString());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (!json.is_array()) return fail("not a list");
    std::vector<ArdoSubtitleLanguage> languages;
    for (auto& entry : json) {
        auto language = ArdoSubtitleLanguage::decode(entry);
        if (!language) return fail("an entry does not decode");
        languages.push_back(*language);
    }
    return languages;
}

std::vector<ArdoSubtitleLanguage> ArdoSubtitleFinder::allLanguages() const {
    std::lock_guard lock(mutex_);
    return allLanguages_;
}

void ArdoSubtitleFinder::setAllLanguages(std::vector<ArdoSubtitleLanguage> languages) {
    std::lock_guard lock(mutex_);
    allLanguages_ = std::move(languages);
}

void ArdoSubtitleFinder::setDelegate(std::weak_ptr<ArdoSubtitleFinderDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void ArdoSubtitleFinder::useServices(URL openSubtitlesBaseURL, std::string apiKey, URL assrtBaseURL, std::string token) {
    std::lock_guard lock(mutex_);
    opBaseURL_ = std::move(openSubtitlesBaseURL);
    asBaseURL_ = std::move(assrtBaseURL);
    apiKey_ = std::move(apiKey);
    token_ = std::move(token);
    // Dropping the fetchers makes the next search or download build them with the new settings. A
    // call that has already taken its own shared_ptr goes on with the old one.
    opFinder_.reset();
    asFinder_.reset();
}

// Creates the fetcher on first use; the caller holds the mutex. The fetcher gets a weak pointer to
// this object, since a strong one would form a cycle in which neither is freed. Without a base URL
// from useServices, the fetcher's own defaults apply.
std::shared_ptr<OPSubtitleFetcher> ArdoSubtitleFinder::opFinder() {
    if (!opFinder_) {
        std::weak_ptr<OPSubtitleFetcherDelegate> self = std::static_pointer_cast<OPSubtitleFetcherDelegate>(shared_from_this());
        opFinder_ = opBaseURL_ ? OPSubtitleFetcher::make(self, *opBaseURL_, apiKey_) : OPSubtitleFetcher::make(self);
    }
    return opFinder_;
}

std::shared_ptr<ASSubtitleFetcher> ArdoSubtitleFinder::asFinder() {
    if (!asFinder_) {
        std::weak_ptr<ASSubtitleFetcherDelegate> self = std::static_pointer_cast<ASSubtitleFetcherDelegate>(shared_from_this());
        asFinder_ = asBaseURL_ ? ASSubtitleFetcher::make(self, *asBaseURL_, token_) : ASSubtitleFetcher::make(self);
    }
    return asFinder_;
}

ArdoSubtitleLanguage ArdoSubtitleFinder::targetLang() const {
    std::lock_guard lock(mutex_);
    return targetLang_;
}

std::vector<ArdoSubtitleItem> ArdoSubtitleFinder::ardoSubtitles() const {
    std::lock_guard lock(mutex_);
    return ardoSubtitles_;
}

int64_t ArdoSubtitleFinder::starsFromVoteScore(std::optional<int64_t> voteScore) {
    if (!voteScore) return 0;
    // Divides by 20 and rounds halves away from zero: a score of 90 gives 4.5 and so 5 stars, 49
    // gives 2.45 and so 2.
    return static_cast<int64_t>(std::round(static_cast<double>(*voteScore) / 20.0));
}

int64_t ArdoSubtitleFinder::starsFromRatings(std::optional<double> ratings) {
    if (!ratings) return 0;
    // Halves the rating and rounds the same way: 7.0 gives 3.5 and so 4 stars.
    return static_cast<int64_t>(std::round(*ratings * 0.5));
}

ArdoSubtitleItem ArdoSubtitleFinder::item(const ASSearchResult& hit, int64_t index, const ArdoSubtitleLanguage& language) {
    ArdoSubtitleItem item;
    item.name = hit.displayName();
    item.source = ArdoSubtitleSource::Assrt;
    item.subtype = hit.subtype.value_or("unknown");
    item.lang = language;
    // The position in the service's own hit list, not in the ranked list the delegate sees.
    // Sorting moves the item but leaves this number alone, so download still finds the hit.
    item.index = index;
    if (hit.lang) item.assrtLangDes = hit.lang->desc;
    item.rating = starsFromVoteScore(hit.vote_score);
    return item;
}

std::optional<ArdoSubtitleItem> ArdoSubtitleFinder::item(const OPSubtitleItem& hit, int64_t index,
                                                         const ArdoSubtitleLanguage& language) {
    // A hit without a file has nothing to download and is left out of the list. Later hits keep
    // their own index: if hit 1 of 0 to 2 is dropped, the items carry 0 and 2.
    if (!hit.attributes || !hit.attributes->files || hit.attributes->files->empty()) return std::nullopt;
    auto& attributes = *hit.attributes;
    auto fileName = attributes.files->front().file_name;
    ArdoSubtitleItem item;
    item.name = fileName.value_or("unknown");
    item.source = ArdoSubtitleSource::OpenSubtitle;
    // The format given by the service wins. Otherwise the ending is taken when the name has
    // exactly one dot, as "movie.ass" gives "ass"; a name with no dot or several gets "srt".
    if (attributes.format && !attributes.format->empty()) {
        item.subtype = *attributes.format;
    } else if (fileName && std::count(fileName->begin(), fileName->end(), '.') == 1) {
        item.subtype = fileName->substr(fileName->find('.') + 1);
    } else {
        item.subtype = "srt";
    }
    item.lang = language;
    item.index = index;
    item.rating = starsFromRatings(attributes.ratings);
    return item;
}

std::vector<ArdoSubtitleItem> ArdoSubtitleFinder::ranked(std::vector<ArdoSubtitleItem> items) {
    // The sort is stable, so items with equal stars keep the order in which they were appended; in
    // a merged search assrt items then come before OpenSubtitles ones.
    std::stable_sort(items.begin(), items.end(),
                     [](const ArdoSubtitleItem& a, const ArdoSubtitleItem& b) { return a.rating > b.rating; });
    return items;
}

void ArdoSubtitleFinder::search(const std::string& text, const ArdoSubtitleLanguage& language) {
    std::shared_ptr<ASSubtitleFetcher> assrt;
    std::shared_ptr<OPSubtitleFetcher> openSubtitles;
    std::string codes;
    uint64_t ticket;
    {
        std::lock_guard lock(mutex_);
        // Raising the number makes answers to earlier searches stale, and finishSearch and
        // searchDidFail drop them.
        ticket = ++searchTicket_;
        targetLang_ = language;
        targetSearchKey_ = text;
        // Both flags start false, or a flag left from an earlier search would let mergeResults
        // report before both services had answered this one.
        opAction_ = asAction_ = false;
        if (targetLang_.id == "chi" || targetLang_.id == "zht") {
            inMultipleFetchProcess_ = true;
            assrt = asFinder();
            // Replaces the codes in the stored copy, so "zht" searches with "zh-tw,ze". The listed
            // items and targetLang() carry the replaced codes; the caller's language object is
            // unchanged.
            targetLang_.iso639Language = targetLang_.id == "chi" ? "zh-cn,ze" : "zh-tw,ze";
        }
        // Plain "pt" is narrowed to "pt-pt"; another code under "por" is passed on unchanged.
        if (targetLang_.id == "por" && targetLang_.iso639Language == "pt") targetLang_.iso639Language = "pt-pt";
        codes = targetLang_.iso639Language;
        openSubtitles = opFinder();
    }
    // Called after the lock is released, because an answer enters through searchDidFinish or
    // searchDidFail, which take the same mutex.
    if (assrt) assrt->search(searchTicket(ticket, true), text);
    openSubtitles->search(searchTicket(ticket, false), text, codes);
}

void ArdoSubtitleFinder::download(const ArdoSubtitleItem& item, const std::string& folder) {
    std::function<void()> start;
    std::weak_ptr<ArdoSubtitleFinderDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        downloadTarget_ = item;
        delegate = delegate_;
        uint64_t ticket = nextDownloadTicket_++;
        if (item.source == ArdoSubtitleSource::OpenSubtitle && item.index >= 0 &&
            item.index < static_cast<int64_t>(opSubtitles_.size())) {
            // Registered before the request starts, so that even an immediate answer finds its
            // item in takeDownload. Each download has its own ticket, and several can run side by
            // side.
            downloads_[ticket] = item;
            // The hit is copied into the closure, since a later search may replace the list before
            // the request is started.
            start = [fetcher = opFinder(), hit = opSubtitles_[item.index], ticket, folder] {
                fetcher->downloadSubtitleItem(ticket, hit, folder);
            };
        } else if (item.source == ArdoSubtitleSource::Assrt && item.index >= 0 &&
                   item.index < static_cast<int64_t>(asSubtitles_.size())) {
            downloads_[ticket] = item;
            start = [fetcher = asFinder(), hit = asSubtitles_[item.index], ticket, folder] {
                fetcher->download(ticket, hit, folder);
            };
        }
    }
    if (start) return start();
    // Reached when the index is outside the service's current hits, for example index 3 with three
    // hits; no request is made and no download is registered.
    if (auto d = delegate.lock()) d->finderDidFailDownload(item, SubtitleLoadError::NoResult);
}

void ArdoSubtitleFinder::appendListed(const std::vector<ASSearchResult>& hits) {
    for (size_t i = 0; i < hits.size(); ++i) ardoSubtitles_.push_back(item(hits[i], i, targetLang_));
}

void ArdoSubtitleFinder::appendListed(const std::vector<OPSubtitleItem>& hits) {
    for (size_t i = 0; i < hits.size(); ++i)
        if (auto converted = item(hits[i], i, targetLang_)) ardoSubtitles_.push_back(*converted);
}

// Builds the report under the caller's lock but does not run it. The ranked results and the
// delegate are copied in, so the closure touches no member when it is called later; ardoSubtitles_
// itself stays in appended order.
std::function<void()> ArdoSubtitleFinder::listReport() const {
    return [delegate = delegate_, results = ranked(ardoSubtitles_)] {
        if (auto d = delegate.lock()) d->finderDidFinishSearch(results);
    };
}

// The caller holds the mutex. While one service is still outstanding the returned function is
// empty, which tells the caller to report nothing yet; the second answer builds the list from
// both.
std::function<void()> ArdoSubtitleFinder::mergeResults() {
    if (!opAction_ || !asAction_) return {};
    inMultipleFetchProcess_ = false;
    ardoSubtitles_.clear();
    appendListed(asSubtitles_);
    appendListed(opSubtitles_);
    if (ardoSubtitles_.empty())
        return [delegate = delegate_] {
            if (auto d = delegate.lock()) d->finderDidFailSearch(SubtitleLoadError::NoResult);
        };
    return listReport();
}

// Shared by both services: kept and answered refer to the members of the one that replied and are
// written under the lock, after the ticket check. The report runs once the lock is gone, so the
// delegate can start a new search or read ardoSubtitles() from its callback.
template <class Hit>
void ArdoSubtitleFinder::finishSearch(uint64_t ticket, std::vector<Hit> results, std::vector<Hit>& kept, bool& answered) {
    std::function<void()> report;
    {
        std::lock_guard lock(mutex_);
        if ((ticket >> 1) != searchTicket_) return;
        kept = std::move(results);
        // In a merged search the hits wait for the other service; otherwise they replace the list
        // and are reported at once, even when there are none.
        if (inMultipleFetchProcess_) {
            answered = true;
            report = mergeResults();
        } else {
            ardoSubtitles_.clear();
            appendListed(kept);
            report = listReport();
        }
    }
    if (report) report();
}

void ArdoSubtitleFinder::searchDidFinish(uint64_t ticket, std::vector<OPSubtitleItem> results) {
    finishSearch(ticket, std::move(results), opSubtitles_, opAction_);
}

void ArdoSubtitleFinder::searchDidFinish(uint64_t ticket, std::vector<ASSearchResult> results) {
    finishSearch(ticket, std::move(results), asSubtitles_, asAction_);
}

void ArdoSubtitleFinder::searchDidFail(uint64_t ticket, SubtitleLoadError error) {
    std::function<void()> report;
    {
        std::lock_guard lock(mutex_);
        if ((ticket >> 1) != searchTicket_) return;
        if (inMultipleFetchProcess_) {
            if (fromAssrt(ticket)) {
                // A failed service counts as one that answered with no hits, so the other's
                // results still reach the delegate. Its error is not passed on: if both lists end
                // up empty, the delegate gets NoResult.
                asSubtitles_.clear();
                asAction_ = true;
            } else {
                opSubtitles_.clear();
                opAction_ = true;
            }
            report = mergeResults();
        } else {
            report = [delegate = delegate_, error] {
                if (auto d = delegate.lock()) d->finderDidFailSearch(error);
            };
        }
    }
    if (report) report();
}

// Takes the entry out under the lock, so a ticket is reported at most once and a second answer
// finds nothing. The delegate comes back as a strong pointer that keeps it alive through the call,
// or as null when it is gone, which the callers check.
std::optional<std::pair<ArdoSubtitleItem, std::shared_ptr<ArdoSubtitleFinderDelegate>>>
ArdoSubtitleFinder::takeDownload(uint64_t ticket) {
    std::lock_guard lock(mutex_);
    auto found = downloads_.find(ticket);
    if (found == downloads_.end()) return std::nullopt;
    auto target = found->second;
    downloads_.erase(found);
    return std::make_pair(std::move(target), delegate_.lock());
}

void ArdoSubtitleFinder::downloadDidFinish(uint64_t ticket, std::vector<URL> files) {
    if (auto taken = takeDownload(ticket); taken && taken->second)
        taken->second->finderDidFinishDownload(taken->first, std::move(files));
}

void ArdoSubtitleFinder::downloadDidFail(uint64_t ticket, SubtitleLoadError error) {
    if (auto taken = takeDownload(ticket); taken && taken->second) taken->second->finderDidFailDownload(taken->first, error);
}
