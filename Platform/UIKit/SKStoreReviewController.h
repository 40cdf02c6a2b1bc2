#pragma once
// The system's rating sheet. A desktop has no app store to rate in: the request reports "not
// available" (and logs it once) and shows nothing; callers go on with their own flow.

#include "Platform/Foundation/NSError.h"

#include <memory>

class UIWindowScene;

class SKStoreReviewController {
public:
    static Status requestReview(const std::shared_ptr<UIWindowScene>& scene);
    // Requests made so far (tests).
    static int requestCount();
};
