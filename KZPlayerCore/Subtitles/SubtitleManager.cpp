/*
 * Collects subtitles from the registered sources, tracks the selected one and publishes the cues
 * to draw. Sources and lookups may answer late, so their answers return to the main queue, where a
 * generation number discards fetches for a replaced URL and a sequence number discards overtaken
 * lookups. Online searches ask one source after another and carry their progress in a shared state
 * object. Queued tasks hold the manager weakly and do nothing once it is gone.
 */
#include "KZPlayerCore/Subtitles/SubtitleManager.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/EmbedSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <cstdio>

// Progress of one online search, kept alive by the callbacks that share it. The sources are copied
// at the start, so registering or removing one meanwhile does not disturb the walk; next is the
// index of the source to ask next.
struct OnlineSearch {
    std::string query;
    std::optional<int> tmdbID;
    std::vector<std::string> languages;
    std::vector<std::shared_ptr<SubtitleAPIDataSource>> sources;
    size_t next = 0;
    URLSubtitleInfos combined;
    std::optional<NSError> firstError;
    URLSubtitleInfosCompletion completion;
};

// The pointer test is a shortcut that also lets two nulls match; a null against a cue differs.
// Distinct objects with the same content count as the same, so a cue that is merely rebuilt is not
// published again.
bool sameCues(const SubtitleEntries& a, const SubtitleEntries& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (!a[i] || !b[i] || !a[i]->sameContent(*b[i])) return false;
    }
    return true;
}

SubtitleManager::SubtitleManager(const URL& url, std::shared_ptr<KZOptions> options)
    : url_(url), options_(std::move(options)) {}

std::shared_ptr<SubtitleManager> SubtitleManager::make(const URL& url, std::shared_ptr<KZOptions> options) {
    // Sources are registered only after the shared_ptr exists: registerSource takes
    // weak_from_this(), which is still empty inside the constructor, and the queued fetch would
    // then find no manager and quietly do nothing.
    std::shared_ptr<SubtitleManager> manager(new SubtitleManager(url, std::move(options)));
    if (manager->options_)
        for (const auto& source : manager->options_->externalSubtitleDataSource.get())
            manager->registerSource(source);
    return manager;
}

SubtitleManager::~SubtitleManager() {
    std::puts("subtitle manager deinit");
}

void SubtitleManager::setEntries(SubtitleEntries entries) {
    entries_.set(std::move(entries));
}

void SubtitleManager::appendInfos(const SubInfos& infos) {
    if (infos.empty()) return;
    subInfos_.modify([&](SubInfos& list) { list.insert(list.end(), infos.begin(), infos.end()); });
}

void SubtitleManager::addSubDataSource(const std::shared_ptr<SubtitleDataSource>& dataSource) {
    registerSource(dataSource);
}

void SubtitleManager::registerSource(const std::shared_ptr<SubtitleDataSource>& dataSource) {
    if (!dataSource) return;
    datasources_.push_back(dataSource);
    if (auto urlSource = std::dynamic_pointer_cast<URLSubtitleDataSource>(dataSource)) {
        std::weak_ptr<SubtitleManager> weak = weak_from_this();
        // Taken at registration, not when the fetch runs, so a URL assignment at any point in
        // between makes the results outdated.
        uint64_t generation = urlGeneration_;
        DispatchQueue::main()->async([weak, urlSource, generation] {
            auto self = weak.lock();
            if (!self) return;
            urlSource->searchSubtitle(self->url_, [weak, generation](Result<URLSubtitleInfos> result) {
                // Brings the result to the main queue, since the lists may be touched only there,
                // whatever thread the source completes on.
                DispatchQueue::main()->async([weak, generation, result = std::move(result)] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (!result) {
                        KZLogger::error("Failed to load subtitles: " + result.error().localizedDescription(),
                                        __FILE__, "addSubDataSource(dataSource:)", __LINE__);
                        return;
                    }
                    // Results for a URL that has since been replaced belong to the old media.
                    if (generation != self->urlGeneration_) return;
                    self->appendInfos(SubInfos(result->begin(), result->end()));
                });
            });
        });
    } else if (auto embedded = std::dynamic_pointer_cast<EmbedSubtitleDataSource>(dataSource)) {
        appendInfos(embedded->infos());
    }
}

void SubtitleManager::removedataSource(const std::shared_ptr<SubtitleDataSource>& dataSource) {
    std::erase_if(datasources_, [&](const auto& source) { return source == dataSource; });
}

void SubtitleManager::addSubInfo(const std::shared_ptr<SubtitleInfo>& info) {
    if (!info) return;
    auto current = subInfos_.get();
    bool known = std::any_of(current.begin(), current.end(), [&](const auto& existing) {
        return existing && existing->subtitleID() == info->subtitleID();
    });
    if (!known) appendInfos({info});
}

void SubtitleManager::setSelectedSubInfo(std::shared_ptr<SubtitleInfo> info) {
    // The previous subtitle is disabled before the new one is enabled, so selecting the same
    // object again leaves it enabled.
    auto previous = selectedSubInfo_;
    selectedSubInfo_ = info;
    if (previous) previous->setIsEnabled(false);
    if (info) {
        info->setIsEnabled(true);
        addSubInfo(info);
    }
}

void SubtitleManager::setUrl(const URL& url) {
    url_ = url;
    // Raised before the sources are registered again, so their fetches carry the new number while
    // those already running keep the old one and are discarded.
    ++urlGeneration_;
    datasources_.clear();
    if (options_)
        for (const auto& source : options_->externalSubtitleDataSource.get())
            registerSource(source);
    std::weak_ptr<SubtitleManager> weak = weak_from_this();
    // Queued behind the fetch tasks started above. Their results need one more main-queue task, so
    // they arrive after this reset and are not wiped by it.
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->subInfos_.set({});
        self->entries_.set({});
        self->setSelectedSubInfo(nullptr);
    });
}

void SubtitleManager::updateEntries(double currentTime, CGSize size) {
    std::weak_ptr<SubtitleManager> weak = weak_from_this();
    uint64_t sequence = ++lookupsStarted_;
    DispatchQueue::main()->async([weak, currentTime, size, sequence] {
        auto self = weak.lock();
        if (!self) return;
        auto selected = self->selectedSubInfo_;
        if (!selected) {
            // Having no selection counts as an applied lookup too; otherwise an earlier one still
            // under way could bring back cues of the deselected subtitle.
            self->lookupApplied_ = std::max(self->lookupApplied_, sequence);
            if (!self->entries_.get().empty()) self->entries_.set({});
            return;
        }
        // Positive delays show cues later: at 10 s with delays of 0.5 and 1, the subtitle is asked
        // for 8.5 s.
        double time = currentTime - selected->delay() - self->subDelay;
        selected->search(time, size, [weak, sequence, time](SubtitleEntries found) {
            DispatchQueue::main()->async([weak, sequence, time, found = std::move(found)]() mutable {
                if (auto self = weak.lock()) self->applyLookup(sequence, time, std::move(found));
            });
        });
    });
}

void SubtitleManager::applyLookup(uint64_t sequence, double time, SubtitleEntries found) {
    // A lookup that lost the race to a later one would put stale cues back on screen.
    if (sequence < lookupApplied_) return;
    lookupApplied_ = sequence;
    SubtitleEntries candidates;
    // Any found entry replaces what is on screen, so an empty text cue clears the cue before it.
    // An entry that ends exactly at this time is kept. With nothing found, a cue on screen from 1
    // to 4 stays at 3 and goes at 4.
    if (!found.empty()) {
        // A cue closed by a later one that is due as well has ended: it is not drawn with it.
        for (auto& entry : found)
            if (entry && !(entry->toTime < time)) candidates.push_back(std::move(entry));
    } else {
        // Nothing new at this time: what is on screen stays until its own end.
        for (const auto& entry : entries_.get())
            if (entry && entry->fromTime < time && time < entry->toTime) candidates.push_back(entry);
    }
    if (!sameCues(candidates, entries_.get())) entries_.set(std::move(candidates));
}

void SubtitleManager::searchSubInfo(const std::string& query, std::optional<int> tmdbID,
                                    const std::vector<std::string>& languages,
                                    URLSubtitleInfosCompletion completion) {
    auto search = std::make_shared<OnlineSearch>();
    search->query = query;
    search->tmdbID = tmdbID;
    search->languages = languages;
    search->completion = std::move(completion);
    for (const auto& source : datasources_)
        if (auto api = std::dynamic_pointer_cast<SubtitleAPIDataSource>(source))
            search->sources.push_back(api);
    // With no online source registered, this completes with an empty list before the call returns.
    searchNext(std::move(search));
}

// Handles one source per call and is called again from that source's answer, which keeps the
// combined results in registration order. The completion runs once the index has passed the last
// source.
void SubtitleManager::searchNext(std::shared_ptr<OnlineSearch> search) {
    if (search->next >= search->sources.size()) {
        // If one source fails and another finds nothing, the caller gets the first error; if none
        // fails, an empty list is a success.
        if (search->combined.empty() && search->firstError) return search->completion(*search->firstError);
        return search->completion(std::move(search->combined));
    }
    auto source = search->sources[search->next++];

    // The source's previous results leave the offer; a selected one is no longer offered, so
    // it is no longer selected either.
    auto previous = source->infos();
    // Compares object addresses, not subtitle IDs, so an equal ID from elsewhere stays offered.
    // The cast brings both sides to the same class before their addresses are compared.
    auto isPrevious = [&](const std::shared_ptr<SubtitleInfo>& info) {
        return std::any_of(previous.begin(), previous.end(), [&](const auto& p) {
            return static_cast<const void*>(p.get()) ==
                   static_cast<const void*>(dynamic_cast<URLSubtitleInfo*>(info.get()));
        });
    };
    auto current = subInfos_.get();
    // Checked first so that the published list is left untouched when there is nothing to remove.
    if (std::any_of(current.begin(), current.end(), isPrevious)) {
        subInfos_.modify([&](SubInfos& list) { std::erase_if(list, isPrevious); });
        if (selectedSubInfo_ && isPrevious(selectedSubInfo_)) setSelectedSubInfo(nullptr);
    }

    std::weak_ptr<SubtitleManager> weak = weak_from_this();
    source->searchSubtitle(
        search->query, search->tmdbID, search->languages,
        [weak, search, source](Result<URLSubtitleInfos> result) {
            DispatchQueue::main()->async([weak, search, source, result = std::move(result)] {
                auto self = weak.lock();
                if (!self) return;
                if (result) {
                    // Remembered in the source so that the next search can withdraw them. They are
                    // not added to subInfos_ here; the caller receives them through the
                    // completion. After a failure the source's infos are left as they were.
                    source->setInfos(*result);
                    search->combined.insert(search->combined.end(), result->begin(), result->end());
                } else {
                    KZLogger::error("Online subtitle search failed: " +
                                    result.error().localizedDescription());
                    if (!search->firstError) search->firstError = result.error();
                }
                self->searchNext(search);
            });
        });
}
