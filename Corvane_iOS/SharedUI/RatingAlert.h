#pragma once
// Asks, now and then, for a rating: it counts finished plays and shows itself on the 5th,
// 25th, 125th... play until the user once chooses to rate. Made fresh from its interface file
// for every count; released when it does not show. Main thread only.
// It comes unasked, right after a play, while the user may be reaching for the next video: only
// its card takes the pointer, and only once it has popped in; everything else goes through to
// the screen beneath.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIView.h"

class RatingAlert : public UIView, public NibInstantiatable<RatingAlert> {
public:
    static constexpr const char* className = "RatingAlert";
    explicit RatingAlert(const CGRect& frame = {}) : UIView(frame) {}
    ~RatingAlert() override;

    // Counts one play and shows the prompt when the count reaches the next threshold.
    virtual void recordPlayAndShowIfNeeded();
    virtual void dismiss();
    // Opens the feedback page ("Rating.feedback.url"), then closes.
    virtual void openFeedback();
    // Asks for the system rating sheet where there is one, remembers that the user chose to
    // rate, and closes.
    virtual void requestReview();

    void confirmAction() { requestReview(); }
    void feedbackAction() { openFeedback(); }
    void cancelAction() { dismiss(); }

    std::shared_ptr<UIView> alertView;
    void layoutSubviews() override;
    std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event) override;

private:
    // On the shared clock: presses before this time were aimed at what was there before.
    double takesPointerFrom_ = 0;
};
