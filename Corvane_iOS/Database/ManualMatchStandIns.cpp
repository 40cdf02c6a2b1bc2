/*
 * Keeps one process-wide list of reports behind a mutex; reports() copies it under the lock,
 * giving callers a snapshot.
 */
#include "Corvane_iOS/Database/ManualMatchStandIns.h"

#include <mutex>

namespace ScrapperHashReportStandIn {
namespace {
std::mutex mutex;
std::vector<Report> sent;
} // namespace

void updateMediaHashScrape(Report report) {
    std::lock_guard lock(mutex);
    sent.push_back(std::move(report));
}

std::vector<Report> reports() {
    std::lock_guard lock(mutex);
    return sent;
}

} // namespace ScrapperHashReportStandIn
