#pragma once
// All subtitle state of one player layer: the registered sources, the subtitles offered to the
// user, the selected one, the user's extra delay and the cues to draw now. The layer creates
// one with its URL and options, writes `url` when it changes, stores the view size in
// `displaySize` and calls updateEntries() on every progress tick; the overlay observes
// `entries`, the player screen `subInfos`.
//
// Main thread only: every member is used there, and the manager's own work (source fetches,
// the reset after a URL change, cue lookups, online searches) runs as main-queue tasks that
// hold it weakly.

#include "KZPlayerCore/Subtitles/SubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/SubtitleEntry.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "Platform/Combine/Published.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KZOptions;

class SubtitleManager : public std::enable_shared_from_this<SubtitleManager> {
public:
    using SubInfos = std::vector<std::shared_ptr<SubtitleInfo>>;

    // Registers every source of options->externalSubtitleDataSource, in order.
    static std::shared_ptr<SubtitleManager> make(const URL& url, std::shared_ptr<KZOptions> options);
    ~SubtitleManager();
    SubtitleManager(const SubtitleManager&) = delete;
    SubtitleManager& operator=(const SubtitleManager&) = delete;

    // Registered sources in registration order (the same object may appear twice).
    const std::vector<std::shared_ptr<SubtitleDataSource>>& datasources() const { return datasources_; }
    // Every subtitle offered, in the order added. Written by the manager only.
    const Published<SubInfos>& subInfos() const { return subInfos_; }
    // The cues to draw now; published only when they change. The layer empties them before a
    // seek.
    const Published<SubtitleEntries>& entries() const { return entries_; }
    void setEntries(SubtitleEntries entries);

    double subDelay = 0;
    CGSize displaySize;
    const std::shared_ptr<KZOptions>& options() const { return options_; }

    const URL& url() const { return url_; }
    // Re-registers the options' sources (URL sources fetch with the new URL) and then, in a
    // later main-queue task, empties subInfos, entries and the selection. Every assignment
    // does this, the same URL included.
    void setUrl(const URL& url);

    const std::shared_ptr<SubtitleInfo>& selectedSubInfo() const { return selectedSubInfo_; }
    // Disables the previous selection, enables the new one and offers it (addSubInfo). The
    // cues on screen are replaced by the next lookup.
    void setSelectedSubInfo(std::shared_ptr<SubtitleInfo> info);

    // URL sources fetch with the manager's URL in a main-queue task and their results are
    // offered; an embedded source's infos are offered at once; any other source is listed.
    void addSubDataSource(const std::shared_ptr<SubtitleDataSource>& dataSource);
    // Removes every registration of that object; what it offered stays.
    void removedataSource(const std::shared_ptr<SubtitleDataSource>& dataSource);
    // Offers one more subtitle unless one with the same subtitleID is offered already.
    void addSubInfo(const std::shared_ptr<SubtitleInfo>& info);

    // Starts one cue lookup for `currentTime` (seconds) and returns: the selected subtitle is
    // asked at currentTime - its delay - subDelay, for a view of `size`. Lookups publish in the
    // order they were started: a lookup that completes after a later one is dropped.
    void updateEntries(double currentTime, CGSize size);

    // Asks every registered online source, in registration order, and completes on the main
    // thread with their results, first source first. A source's results of the previous search
    // are taken out of subInfos first (and out of the selection, when selected). A failing
    // source does not cost the results of the others; the call fails only when no source gave
    // any result and one failed.
    void searchSubInfo(const std::string& query, std::optional<int> tmdbID,
                       const std::vector<std::string>& languages, URLSubtitleInfosCompletion completion);

private:
    SubtitleManager(const URL& url, std::shared_ptr<KZOptions> options);
    void registerSource(const std::shared_ptr<SubtitleDataSource>& dataSource);
    void appendInfos(const SubInfos& infos);
    void applyLookup(uint64_t sequence, double time, SubtitleEntries found);
    void searchNext(std::shared_ptr<struct OnlineSearch> search);

    std::vector<std::shared_ptr<SubtitleDataSource>> datasources_;
    Published<SubInfos> subInfos_;
    Published<SubtitleEntries> entries_;
    URL url_;
    // Counts URL assignments; a source fetch only delivers into the URL it was made for.
    uint64_t urlGeneration_ = 0;
    std::shared_ptr<SubtitleInfo> selectedSubInfo_;
    std::shared_ptr<KZOptions> options_;
    uint64_t lookupsStarted_ = 0;
    uint64_t lookupApplied_ = 0;
};

// Same length and, position by position, the same times and content.
bool sameCues(const SubtitleEntries& a, const SubtitleEntries& b);
