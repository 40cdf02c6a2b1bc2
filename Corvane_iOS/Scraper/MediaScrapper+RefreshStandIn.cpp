// Stand-in until the scans are built: the list the scan stand-in records its calls in, with
// what each was handed and whether it came on the main thread.
#include "Corvane_iOS/Scraper/MediaScrapper.h"

#include "Platform/Dispatch/DispatchQueue.h"

void MediaScrapper::record(Call call) {
    call.onMainThread = DispatchQueue::isMainThread();
    std::lock_guard lock(callsMutex_);
    calls_.push_back(std::move(call));
}

std::vector<MediaScrapper::Call> MediaScrapper::calls() const {
    std::lock_guard lock(callsMutex_);
    return calls_;
}

void MediaScrapper::reset() {
    std::lock_guard lock(callsMutex_);
    calls_.clear();
}
