#include "Corvane_iOS/SharedUI/AnimationView.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CAShapeLayer.h"

#include <cfloat>
#include <cmath>

namespace {
const char* const kTurn = "animation.turn";
const char* const kHead = "animation.head";
const char* const kTail = "animation.tail";
} // namespace

AnimationView::AnimationView(const std::string& animationName) : UIView(CGRect{0, 0, 36, 36}), name_(animationName) {
    setUserInteractionEnabled(false);
    track_ = CAShapeLayer::make();
    arc_ = CAShapeLayer::make();
    for (auto& l : {track_, arc_}) {
        l->fillColor.reset();
        l->lineCap = CAShapeLayer::LineCap::round;
        layer().addSublayer(l);
    }
    // The first frame: a short arc at the top.
    arc_->strokeStart = 0;
    arc_->strokeEnd = 0.08;
    tintColorDidChange();
}

void AnimationView::tintColorDidChange() {
    UIColor tint = tintColor();
    track_->strokeColor = tint.withAlphaComponent(0.15);
    arc_->strokeColor = tint;
    setNeedsDisplay();
}

void AnimationView::layoutSubviews() {
    UIView::layoutSubviews();
    CGRect b = bounds();
    double side = std::min(b.width(), b.height());
    double width = std::max(1.5, side / 9);
    double radius = side / 2 - width / 2;
    // Starts at the top and runs clockwise, so the stroke fractions read as a clock hand.
    UIBezierPath ring;
    ring.addArc({b.midX(), b.midY()}, radius, -M_PI / 2, 3 * M_PI / 2, true);
    for (auto& l : {track_, arc_}) {
        l->setFrame(b);
        l->path = ring;
        l->lineWidth = width;
    }
}

void AnimationView::play() {
    stop();
    const float repeats = loopMode == LoopMode::loop ? FLT_MAX : 1;
    auto turn = CABasicAnimation::make("transform.rotation.z");
    turn->fromValue = 0.0;
    turn->toValue = 2 * M_PI;
    // The head leads and the tail catches up, so the arc grows to three quarters and shrinks again.
    auto head = CAKeyframeAnimation::make("strokeEnd");
    head->values = {0.08, 0.8, 1.0};
    head->keyTimes = {0, 0.5, 1};
    auto tail = CAKeyframeAnimation::make("strokeStart");
    tail->values = {0.0, 0.05, 0.92};
    tail->keyTimes = {0, 0.5, 1};
    for (CAAnimation* a : std::initializer_list<CAAnimation*>{turn.get(), head.get(), tail.get()}) {
        a->duration = duration;
        a->repeatCount = repeats;
        a->beginTime = Clock::currentTime();
    }
    // Turned by the arc's layer itself: the view's own transform stays the owner's to set.
    arc_->add(turn, kTurn);
    arc_->add(head, kHead);
    arc_->add(tail, kTail);
}

void AnimationView::stop() {
    for (const char* key : {kTurn, kHead, kTail}) arc_->removeAnimation(key);
}

bool AnimationView::isAnimationPlaying() const {
    auto turn = arc_->animation(kTurn);
    return turn && turn->progress(Clock::currentTime()).has_value();
}

double AnimationView::currentProgress() const {
    auto turn = arc_->animation(kTurn);
    if (!turn) return 0;
    auto p = turn->progress(Clock::currentTime());
    return p ? p->fraction : 0;
}
