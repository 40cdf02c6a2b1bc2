#pragma once
// A looping vector animation: a ring whose arc grows, shrinks and turns, drawn in the view's
// tint colour from shape layers animated on the shared clock, so it runs in step with every
// other animation and with a test's manual clock. Every animation name draws this ring: it is
// the one busy animation the app has.

#include "Platform/UIKit/UIView.h"

#include <string>

class CAShapeLayer;

class AnimationView : public UIView {
public:
    enum class LoopMode { playOnce, loop };
    explicit AnimationView(const std::string& animationName);

    // Seconds of one pass.
    static constexpr double duration = 1.2;
    LoopMode loopMode = LoopMode::playOnce;
    // Starts the animation from its first frame (again, when it was running).
    void play();
    // Stops it and shows the first frame.
    void stop();
    // True while a pass runs: for ever when looping, until the pass ends when playing once.
    bool isAnimationPlaying() const;
    // Where the current pass stands, from 0 to 1; 0 while stopped.
    double currentProgress() const;
    const std::string& animationName() const { return name_; }

    void layoutSubviews() override;
    void tintColorDidChange() override;
    void didMoveToSuperview() override { tintColorDidChange(); }

private:
    std::string name_;
    std::shared_ptr<CAShapeLayer> track_, arc_;
};
