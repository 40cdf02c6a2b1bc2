/*
 * Connects a stepped slider to a binding of doubles. The control's handler is attached once, when
 * the view is made, while each update brings a new binding; the coordinator carries the newest one
 * between them. A drag is snapped and then written, and an update sets the thumb from the binding.
 */
#include "Platform/Declarative/Slider.h"

#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UISlider.h"

#include <algorithm>
#include <cmath>

namespace {

double snapped(double v, double lower, double upper, double step) {
    // Steps count from `lower`, not from zero: with lower 1 and step 2, 4.2 becomes 1 + 2 * 2 = 5.
    // A step of 0 leaves the value continuous.
    if (step > 0) v = lower + std::round((v - lower) / step) * step;
    // Rounding can pass the end: from 0 to 10 in steps of 4, 10 rounds to 12 and is brought back
    // to 10.
    return std::clamp(v, lower, upper);
}

struct SliderBridge final : UIViewRepresentable {
    Binding<double> value = Binding<double>::constant(0);
    double lower = 0, upper = 1, step = 0;

    // The newest binding, as every update brings a new one.
    struct Current {
        Binding<double> value = Binding<double>::constant(0);
    };
    std::shared_ptr<void> makeCoordinator() const override { return std::make_shared<Current>(); }

    std::shared_ptr<UIView> makeUIView(Context& context) const override {
        auto slider = UISlider::make();
        // Shared with the handler, which therefore writes through the binding stored by the latest
        // update and not the one present at creation.
        auto current = std::static_pointer_cast<Current>(context.coordinator);
        double lo = lower, hi = upper, by = step;
        slider->addTarget(
            [current, lo, hi, by](UIControl& control) {
                double v = snapped(static_cast<UISlider&>(control).value(), lo, hi, by);
                // Only a new step is written, not every point the thumb passes.
                if (v != current->value.get()) current->value.set(v);
            },
            UIControlEvents::valueChanged);
        return slider;
    }
    void updateUIView(UIView& view, Context& context) const override {
        // Replaces what the handler reads; without this, drags would go on writing to an old
        // binding.
        std::static_pointer_cast<Current>(context.coordinator)->value = value;
        auto& slider = static_cast<UISlider&>(view);
        slider.minimumValue = static_cast<float>(lower);
        slider.maximumValue = static_cast<float>(upper);
        slider.setValue(static_cast<float>(value.get()));
        slider.setNeedsDisplay();
    }
    std::optional<CGSize> sizeThatFits(CGSize proposal, UIView&) const override {
        // The height is fixed; an unbounded width becomes 160.
        return CGSize{std::isfinite(proposal.width) ? proposal.width : 160.0, 31};
    }
};

} // namespace

AnyView Slider(Binding<double> value, double lower, double upper, double step) {
    auto bridge = std::make_shared<SliderBridge>();
    bridge->value = std::move(value);
    bridge->lower = lower;
    bridge->upper = upper;
    bridge->step = step;
    return Representable(bridge).accessibilityIdentifier("slider");
}
