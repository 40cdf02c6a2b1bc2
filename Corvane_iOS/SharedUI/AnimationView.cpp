#include "Corvane_iOS/SharedUI/AnimationView.h"

#include <cmath>

AnimationView::AnimationView(const std::string& animationName)
    : UIImageView(UIImage::named(animationName)), name_(animationName) {
    setContentMode(UIViewContentMode::scaleAspectFit);
}

void AnimationView::play() {
    auto anim = CABasicAnimation::make("transform.rotation.z");
    anim->fromValue = 0.0;
    anim->toValue = 2 * M_PI;
    anim->duration = 1.2;
    anim->repeatCount = loopMode == LoopMode::loop ? FLT_MAX : 1;
    layer().add(anim, "play");
}

void AnimationView::stop() { layer().removeAnimation("play"); }

bool AnimationView::isAnimationPlaying() const { return layer().animation("play") != nullptr; }
