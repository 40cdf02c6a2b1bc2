/*
 * Computes what a layer animation shows at a given clock time. progress() turns the time into an
 * iteration number and an eased fraction, applying start time, repeats, autoreverse and fill mode;
 * each value() maps that fraction onto its end points or key values and adds the model value when
 * additive. Arithmetic on CAValue goes through combine(), which applies one function to each
 * component. Nothing here keeps state between calls, so a result depends only on the animation's
 * fields, the time and the model value.
 */
#include "Platform/UIKit/CAAnimation.h"

#include <cmath>
#include <type_traits>

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

template <class F>
CAValue combine(const CAValue& a, const CAValue& b, F f) {
    // For mismatched kinds interpolation jumps straight to the second value. Past this check
    // std::get cannot throw, as both variants hold the same type.
    if (a.index() != b.index()) return b;
    return std::visit(
        [&](auto&& x) -> CAValue {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, double>) return f(x, y);
            else if constexpr (std::is_same_v<T, CGPoint>) return CGPoint{f(x.x, y.x), f(x.y, y.y)};
            else if constexpr (std::is_same_v<T, CGSize>) return CGSize{f(x.width, y.width), f(x.height, y.height)};
            else if constexpr (std::is_same_v<T, CGRect>)
                return CGRect{f(x.origin.x, y.origin.x), f(x.origin.y, y.origin.y), f(x.size.width, y.size.width),
                              f(x.size.height, y.size.height)};
            else if constexpr (std::is_same_v<T, CGAffineTransform>)
                return CGAffineTransform{f(x.a, y.a), f(x.b, y.b), f(x.c, y.c), f(x.d, y.d), f(x.tx, y.tx), f(x.ty, y.ty)};
            else {
                // Colours combine on their plain (light) components.
                return UIColor(f(x.red, y.red), f(x.green, y.green), f(x.blue, y.blue), f(x.alpha, y.alpha));
            }
        },
        a);
}

} // namespace

CAValue CAValueInterpolate(const CAValue& a, const CAValue& b, double t) {
    return combine(a, b, [t](double x, double y) { return lerp(x, y, t); });
}
CAValue CAValueAdd(const CAValue& a, const CAValue& b) {
    return combine(a, b, [](double x, double y) { return x + y; });
}
CAValue CAValueSubtract(const CAValue& a, const CAValue& b) {
    return combine(a, b, [](double x, double y) { return x - y; });
}

CAMediaTimingFunction CAMediaTimingFunction::named(Name name) {
    switch (name) {
    case Name::linear: return {0, 0, 1, 1};
    case Name::easeIn: return {0.42, 0, 1, 1};
    case Name::easeOut: return {0, 0, 0.58, 1};
    case Name::easeInEaseOut: return {0.42, 0, 0.58, 1};
    case Name::defaultTiming: return {0.25, 0.1, 0.25, 1};
    }
    // Reached only for a value outside the enum; the default control points give a linear curve.
    return {};
}

double CAMediaTimingFunction::evaluate(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // With both control points on the diagonal, x(s) and y(s) are the same function, so the answer
    // is t itself.
    if (c1x == c1y && c2x == c2y) return t; // linear
    // Solve x(s) = t for the curve parameter by bisection, then read y(s).
    auto bez = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    // Forty halvings narrow s to about 1e-12. The search relies on x(s) rising with s, which holds
    // while c1x and c2x lie between 0 and 1, as in the named curves.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bez(c1x, c2x, s) < t) lo = s;
        else hi = s;
    }
    return bez(c1y, c2y, s);
}

// A repeatCount of 0 counts as one run, and fractions are kept: duration 2, repeatCount 1.5 and
// autoreverses give 2 * 1.5 * 2 = 6 seconds.
double CAAnimation::activeDuration() const {
    if (repeatCount >= FLT_MAX) return INFINITY;
    double repeats = repeatCount > 0 ? repeatCount : 1;
    return duration * repeats * (autoreverses ? 2 : 1);
}

std::optional<CAAnimation::Progress> CAAnimation::progress(double now) const {
    // A positive timeOffset starts part-way in: beginTime 10, offset 0.5 and now 10.25 give 0.75.
    double local = now - beginTime + timeOffset;
    double active = activeDuration();
    bool forwards = fillMode == CAFillMode::forwards || fillMode == CAFillMode::both;
    bool backwards = fillMode == CAFillMode::backwards || fillMode == CAFillMode::both;
    if (local < 0) {
        if (!backwards) return std::nullopt;
        local = 0;
    }
    if (local >= active) {
        // Past the end, either a forward fill or isRemovedOnCompletion = false is enough to hold
        // the final value.
        if (!forwards && isRemovedOnCompletion) return std::nullopt;
        local = active;
    }
    // Returns the end state before the divisions by duration and cycle below.
    if (duration <= 0) return Progress{0, 1};
    double cycle = duration * (autoreverses ? 2 : 1);
    double iteration = std::floor(local / cycle);
    double within = local - iteration * cycle;
    // Without this step, duration 1 repeated twice would give iteration 2, fraction 0 at time 2, a
    // jump back to the start. Here it becomes iteration 1, fraction 1. With 1.5 repeats the end is
    // iteration 1, fraction 0.5.
    if (local >= active && active > 0) { // at the very end: the last iteration's end
        iteration = std::ceil(active / cycle) - 1;
        within = active - iteration * cycle;
    }
    double fraction = within / duration;
    // The second half of a cycle runs backwards: 1.25 becomes 0.75. Folding before easing makes
    // the way back retrace the same curve.
    if (autoreverses && fraction > 1) fraction = 2 - fraction;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (timingFunction) fraction = timingFunction->evaluate(fraction);
    return Progress{iteration, fraction};
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::make(std::string keyPath) {
    return std::make_shared<CABasicAnimation>(std::move(keyPath));
}

std::optional<CAValue> CABasicAnimation::value(double now, const CAValue& model) const {
    auto p = progress(now);
    if (!p) return std::nullopt;
    // toValue 10 with byValue 4 starts at 6; byValue alone runs from the model value to the model
    // value plus 4. When both ends are set, byValue is not used.
    CAValue from = fromValue ? *fromValue : (toValue && byValue) ? CAValueSubtract(*toValue, *byValue) : model;
    CAValue to = toValue ? *toValue : byValue ? CAValueAdd(from, *byValue) : model;
    if (!fromValue && !toValue && !byValue) from = to = model;
    CAValue v = CAValueInterpolate(from, to, p->fraction);
    if (isCumulative && p->iteration > 0) {
        CAValue step = CAValueSubtract(to, from);
        // Each finished iteration adds one full step: from 0 to 10, halfway through iteration 2,
        // gives 5 + 10 + 10 = 25. The cap keeps the int conversion in range and bounds the loop.
        for (int i = 0; i < int(std::min(p->iteration, 1e6)); ++i) v = CAValueAdd(v, step);
    }
    if (isAdditive) v = CAValueAdd(model, v);
    // Converted last, so the steps above work on the plain angle. Values that are not numbers pass
    // through unchanged.
    if (valueFunction == CAValueFunction::rotateZ)
        if (auto* angle = std::get_if<double>(&v)) return CGAffineTransform::rotation(*angle);
    return v;
}

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::make(std::string keyPath) {
    return std::make_shared<CAKeyframeAnimation>(std::move(keyPath));
}

std::optional<CAValue> CAKeyframeAnimation::value(double now, const CAValue& model) const {
    auto p = progress(now);
    if (!p || values.empty()) return std::nullopt;
    // Handled apart because the code below divides by n - 1 and needs a following value.
    if (values.size() == 1) return values[0];
    size_t n = values.size();
    std::vector<double> times = keyTimes;
    // Key times count only when there is one for each value; otherwise five values get 0, 0.25,
    // 0.5, 0.75 and 1.
    if (times.size() != n) {
        times.resize(n);
        for (size_t i = 0; i < n; ++i) times[i] = double(i) / double(n - 1);
    }
    double t = p->fraction;
    if (calculationMode == CalculationMode::discrete) {
        // Holds the last value whose time has been reached. With three even values, the third
        // shows only at fraction 1.
        size_t i = 0;
        while (i + 1 < n && t >= times[i + 1]) ++i;
        return values[i];
    }
    // Stops at n - 2 at the latest, so seg + 1 is a valid index even when t lies past the last key
    // time.
    size_t seg = 0;
    while (seg + 2 < n && t > times[seg + 1]) ++seg;
    double span = times[seg + 1] - times[seg];
    // A segment of no length counts as finished, which avoids a division by zero.
    double local = span > 0 ? std::clamp((t - times[seg]) / span, 0.0, 1.0) : 1;
    // This easing comes on top of the one progress() applied to the whole run; segments without an
    // entry stay linear.
    if (seg < timingFunctions.size()) local = timingFunctions[seg].evaluate(local);
    const CAValue& a = values[seg];
    const CAValue& b = values[seg + 1];
    CAValue v;
    bool cubic = calculationMode == CalculationMode::cubic || calculationMode == CalculationMode::cubicPaced;
    if (cubic && std::holds_alternative<double>(a) && std::holds_alternative<double>(b)) {
        // Catmull-Rom through the neighbouring key values.
        double p1 = std::get<double>(a), p2 = std::get<double>(b);
        // A missing neighbour at either end is replaced by the end value itself. The curve still
        // meets p1 at s = 0 and p2 at s = 1, but may overshoot between them.
        double p0 = seg > 0 && std::holds_alternative<double>(values[seg - 1]) ? std::get<double>(values[seg - 1]) : p1;
        double p3 = seg + 2 < n && std::holds_alternative<double>(values[seg + 2]) ? std::get<double>(values[seg + 2]) : p2;
        double s = local, s2 = s * s, s3 = s2 * s;
        v = 0.5 * ((2 * p1) + (-p0 + p2) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s2 + (-p0 + 3 * p1 - 3 * p2 + p3) * s3);
    } else {
        v = CAValueInterpolate(a, b, local);
    }
    if (isAdditive) v = CAValueAdd(model, v);
    return v;
}
