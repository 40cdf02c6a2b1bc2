/*
 * Plays a block of view changes once, now or after a delay, and notes which layer animations it
 * created so that a stop can act on just those. startAnimation reaches run directly or through a
 * main-queue work item, and run hands the block to UIView::animate, whose end leads to finish.
 * running_ spans both the wait and the movement, while started_ stays set once the block has been
 * used, so an animator cannot play twice.
 */
#include "Platform/UIKit/UIViewPropertyAnimator.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/Internal/AnimationRecording.h"
#include "Platform/UIKit/UIView.h"

struct UIViewPropertyAnimator::Touched {
    AnimationRecording::Touched layers;
};

std::shared_ptr<UIViewPropertyAnimator> UIViewPropertyAnimator::make(double duration, unsigned curve,
                                                                     std::function<void()> animations) {
    return std::make_shared<UIViewPropertyAnimator>(duration, curve, std::move(animations));
}

UIViewPropertyAnimator::UIViewPropertyAnimator(double duration, unsigned curve, std::function<void()> animations)
    : duration_(duration), curve_(curve), animations_(std::move(animations)), touched_(std::make_unique<Touched>()) {}

UIViewPropertyAnimator::~UIViewPropertyAnimator() {
    if (pendingStart_) pendingStart_->cancel();
}

void UIViewPropertyAnimator::addCompletion(std::function<void(Position)> completion) {
    if (completion) completions_.push_back(std::move(completion));
}

void UIViewPropertyAnimator::startAnimation(double afterDelay) {
    if (running_ || started_) return;
    running_ = true;
    if (afterDelay <= 0) return run();
    // Held weakly, so waiting does not keep the animator alive: if its owner drops it before the
    // delay ends, the block and completions never run.
    std::weak_ptr<UIViewPropertyAnimator> weak = weak_from_this();
    pendingStart_ = DispatchQueue::main()->asyncAfter(afterDelay, [weak] {
        if (auto self = weak.lock()) self->run();
    });
}

void UIViewPropertyAnimator::run() {
    pendingStart_.reset();
    if (!running_ || started_) return;
    started_ = true;
    // The animator lives while it runs, as the platform's does.
    auto keep = shared_from_this();
    // Recording covers just this call, so stopAnimation later finds the animations made by this
    // block and not those of others.
    AnimationRecording::setRecorder(&touched_->layers);
    UIView::animate(duration_, 0, curve_, animations_, [keep](bool finished) {
        if (keep->running_) keep->finish(finished ? Position::end : Position::current);
    });
    AnimationRecording::setRecorder(nullptr);
}

void UIViewPropertyAnimator::stopAnimation(bool withoutFinishing) {
    if (!running_) return;
    // Cleared before any animation is removed, so the end callback from run sees false and does
    // not finish a second time.
    running_ = false;
    if (pendingStart_) {
        pendingStart_->cancel();
        pendingStart_.reset();
    }
    for (auto& [weakLayer, key] : touched_->layers) {
        auto layer = weakLayer.lock();
        if (!layer || !layer->animation(key)) continue;
        if (withoutFinishing) {
            // What is on screen becomes the value.
            auto shown = layer->presentation();
            // Must be written before the removal below, which exposes the layer's own value.
            // Prefixes match sub-keys too: "position.x" stores the whole shown position.
            if (key == "opacity") layer->opacity = shown.opacity;
            else if (key.rfind("position", 0) == 0) layer->position = shown.position;
            else if (key.rfind("bounds", 0) == 0) layer->bounds = shown.bounds;
            else if (key.rfind("transform", 0) == 0) layer->transform = shown.transform;
            else if (key == "backgroundColor") layer->backgroundColor = shown.backgroundColor;
            else if (key == "cornerRadius") layer->cornerRadius = shown.cornerRadius;
        }
        layer->removeAnimation(key);
    }
    touched_->layers.clear();
    // Stopped before its delay ran out, the block never ran; finishing applies it at once.
    if (!withoutFinishing && !started_) {
        started_ = true;
        UIView::performWithoutAnimation(animations_);
    }
    if (!withoutFinishing) finish(Position::end);
}

void UIViewPropertyAnimator::finish(Position position) {
    running_ = false;
    touched_->layers.clear();
    // Moved out first, so a completion that adds another does not change the list being walked.
    auto completions = std::move(completions_);
    completions_.clear();
    for (auto& c : completions) c(position);
}
