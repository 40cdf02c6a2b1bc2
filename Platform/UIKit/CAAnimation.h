#pragma once
// Keyed layer animations on the shared clock (Clock::current()). An animation added to a
// layer starts at its beginTime (the clock time when added, unless set) and ends after its
// duration × repeats; the layer then removes it (unless told not to) and reports "finished".
// One removed early, or replaced under the same key, reports "not finished".
// Main thread only.

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIColor.h"

#include <cfloat>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using CAValue = std::variant<double, CGPoint, CGSize, CGRect, CGAffineTransform, UIColor>;

// Interpolation between two values of one kind; `b` is returned for mismatched kinds.
CAValue CAValueInterpolate(const CAValue& a, const CAValue& b, double t);
CAValue CAValueAdd(const CAValue& a, const CAValue& b);
CAValue CAValueSubtract(const CAValue& a, const CAValue& b);

// A cubic timing curve from (0,0) to (1,1).
struct CAMediaTimingFunction {
    enum class Name { linear, easeIn, easeOut, easeInEaseOut, defaultTiming };
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;

    static CAMediaTimingFunction named(Name name);
    double evaluate(double t) const;
};

enum class CAFillMode { removed, forwards, backwards, both };

class CAAnimation;

class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation&) {}
    virtual void animationDidStop(CAAnimation&, bool finished) {}
};

class CAAnimation : public std::enable_shared_from_this<CAAnimation> {
public:
    virtual ~CAAnimation() = default;

    double beginTime = 0; // clock time; 0: when added
    double duration = 0.25;
    double timeOffset = 0;
    float repeatCount = 0; // FLT_MAX (HUGE) repeats for ever
    bool autoreverses = false;
    bool isRemovedOnCompletion = true;
    CAFillMode fillMode = CAFillMode::removed;
    std::optional<CAMediaTimingFunction> timingFunction;
    std::weak_ptr<CAAnimationDelegate> delegate;
    // Told once, when the animation ends or is removed (finished = it ran to its end).
    std::function<void(bool finished)> completion;

    // The key path the animation changes; empty for animations that change none.
    const std::string& keyPath() const { return keyPath_; }

    // Seconds of activity (infinite for endless repeats).
    double activeDuration() const;
    // The local progress at clock time `now`: nullopt when the animation does not apply
    // then; otherwise the iteration index and the eased fraction within it.
    struct Progress {
        double iteration;
        double fraction;
    };
    std::optional<Progress> progress(double now) const;
    // The animated value at `now` given the layer's model value; nullopt when not applying.
    virtual std::optional<CAValue> value(double now, const CAValue& modelValue) const = 0;
    virtual std::shared_ptr<CAAnimation> copy() const = 0;

protected:
    explicit CAAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    std::string keyPath_;
};

// Turns the interpolated number into the animated value: rotateZ makes a rotation by that many
// radians, so that a "transform" can turn a full circle (a matrix from identity to identity
// would not move).
enum class CAValueFunction { none, rotateZ };

class CAPropertyAnimation : public CAAnimation {
public:
    bool isAdditive = false;
    bool isCumulative = false;
    CAValueFunction valueFunction = CAValueFunction::none;

protected:
    using CAAnimation::CAAnimation;
};

// From one value to another: fromValue/toValue/byValue as on the platform; a missing end is the
// layer's model value.
class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> make(std::string keyPath);
    explicit CABasicAnimation(std::string keyPath) : CAPropertyAnimation(std::move(keyPath)) {}

    std::optional<CAValue> fromValue;
    std::optional<CAValue> toValue;
    std::optional<CAValue> byValue;

    std::optional<CAValue> value(double now, const CAValue& modelValue) const override;
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }
};

// Through a list of values at key times (evenly spread when none are given).
class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    enum class CalculationMode { linear, discrete, paced, cubic, cubicPaced };
    static std::shared_ptr<CAKeyframeAnimation> make(std::string keyPath);
    explicit CAKeyframeAnimation(std::string keyPath) : CAPropertyAnimation(std::move(keyPath)) {}

    std::vector<CAValue> values;
    std::vector<double> keyTimes;
    std::vector<CAMediaTimingFunction> timingFunctions;
    CalculationMode calculationMode = CalculationMode::linear;

    std::optional<CAValue> value(double now, const CAValue& modelValue) const override;
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }
};
