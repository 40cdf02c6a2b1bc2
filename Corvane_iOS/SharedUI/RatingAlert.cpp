/*
 * Counts plays in the stored defaults and pops a rating card into the main window when the count
 * meets a stored threshold. Choosing to rate sets a flag that stops later prompts, while feedback
 * and cancel leave it alone.
 */
#include "Corvane_iOS/SharedUI/RatingAlert.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/SKStoreReviewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

RatingAlert::~RatingAlert() { CXLogger::info("[RatingAlert] deinit"); }

void RatingAlert::recordPlayAndShowIfNeeded() {
    CXDefaults::set(CXDefaults::integer("playedMediaCount", 0) + 1, "playedMediaCount");
    int64_t count = CXDefaults::integer("playedMediaCount", 0);
    int64_t next = CXDefaults::integer("nextShowRatingCount", 5);
    // The count has to equal the threshold: after the prompt at 5, plays 6 to 24 end here.
    if (count != next) return;
    if (CXDefaults::boolForKey("ratingWithLike", false)) return;
    // Moved on before the window is looked up, so a threshold met without a window is used up too.
    CXDefaults::set(next * 5, "nextShowRatingCount");
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
        // The pop-in's two steps of 0.2 s.
        takesPointerFrom_ = Clock::currentTime() + 0.4;
    }
}

void RatingAlert::requestReview() {
    auto& scenes = UIApplication::shared().connectedScenes();
    if (!scenes.empty()) {
        // Not available here: the prompt's own flow goes on as if the sheet had come and gone.
        SKStoreReviewController::requestReview(scenes.front());
    }
    // Set even when there was no scene to ask in.
    CXDefaults::set(true, "ratingWithLike");
    dismiss();
}

void RatingAlert::openFeedback() {
    if (auto url = URL::string(localized("Rating.feedback.url"))) UIApplication::shared().open(*url);
    dismiss();
}

void RatingAlert::dismiss() { AlertAnimations::fadeOut(shared()); }

std::shared_ptr<UIView> RatingAlert::hitTest(const CGPoint& point, UIEvent* event) {
    // Returning nullptr, not this view, lets the search go on to the views beneath.
    if (!alertView || !alertView->frame().contains(point) || Clock::currentTime() < takesPointerFrom_)
        return nullptr;
    return UIView::hitTest(point, event);
}

void RatingAlert::layoutSubviews() {
    CGRect b = bounds();
    // Leaves at least 24 points at each side: a 320-point window gives a card 272 wide. The height
    // stays as it was.
    double w = std::min(300.0, b.width() - 48), h = alertView->bounds().height();
    alertView->setFrame({b.midX() - w / 2, b.midY() - h / 2, w, h});
}
