// Stand-in until the source refresh is built: the refreshes asked for are recorded with what
// they were handed and whether they came on the main thread; nothing is walked.
#include "Corvane_iOS/Scraper/MediaScrapper.h"

#include "Platform/Dispatch/DispatchQueue.h"

void MediaScrapper::record(Call call) {
    call.onMainThread = DispatchQueue::isMainThread();
    std::lock_guard lock(callsMutex_);
    calls_.push_back(std::move(call));
}

void MediaScrapper::refreshMediaItemFiles(const FileSource& fileSource, std::optional<std::string> path,
                                          std::optional<std::string> namePath) {
    record({"refreshMediaItemFiles", fileSource, std::move(path), std::move(namePath)});
}

std::vector<MediaScrapper::Call> MediaScrapper::calls() const {
    std::lock_guard lock(callsMutex_);
    return calls_;
}

void MediaScrapper::reset() {
    std::lock_guard lock(callsMutex_);
    calls_.clear();
}
