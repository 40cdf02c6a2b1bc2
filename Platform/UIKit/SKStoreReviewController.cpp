/*
 * Fails every request without looking at the scene; one counter both tallies the calls and gates
 * the log.
 */
#include "Platform/UIKit/SKStoreReviewController.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> gRequests{0};
}

Status SKStoreReviewController::requestReview(const std::shared_ptr<UIWindowScene>&) {
    // The increment is atomic, so of several racing first calls only one reads 0 and prints.
    if (gRequests++ == 0) std::fprintf(stderr, "[SKStoreReviewController] no system rating prompt on this platform\n");
    return NSError("SKErrorDomain", 0, {{NSLocalizedDescriptionKey, "The system rating prompt is not available"}});
}

int SKStoreReviewController::requestCount() { return gRequests.load(); }
