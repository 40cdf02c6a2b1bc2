/*
 * Builds a switch, a stepper, a divider line and a number field out of simpler views. The first
 * two are composed anew from the binding's present value, and their handlers read the binding
 * again when tapped. The number field wraps a UITextField, whose handlers are attached once and
 * reach the newest binding and formatter through a shared coordinator that each update refreshes.
 */
#include "Platform/Declarative/Controls.h"

#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UITextField.h"

#include <algorithm>
#include <cmath>
#include <limits>

AnyView Toggle(const std::string& title, Binding<bool> isOn, UIColor tint) {
    bool on = isOn.get();
    // The knob is centred on the track, so there are (51 - 27) / 2 = 12 points to either side; an
    // offset of 10 leaves a margin of 2. Only the track takes the tap, not the title.
    AnyView knob =
        Capsule(UIColor::white()).frame(27, 27).shadow(UIColor(0, 0, 0, 0.2), 2).offset(on ? 10 : -10, 0);
    AnyView track =
        ZStack({Capsule(on ? tint : UIColor::systemGray().withAlphaComponent(0.4)).frame(51, 31), knob})
            .onTapGesture([isOn] { isOn.set(!isOn.get()); })
            .accessibilityIdentifier("toggle:" + title);
    return HStack({Text(title), Spacer(), track});
}

// The result is clamped at the tap: from 9.5 with step 1 and upper 10, plus gives 10. A button is
// disabled once its bound is reached. Needs lower <= upper.
AnyView Stepper(Binding<double> value, double lower, double upper, double step) {
    double v = value.get();
    auto button = [&](const std::string& sign, double delta, bool enabled) {
        return Button(
                   Text(sign).font(UIFont::systemFont(20)).frame(46, 30),
                   [value, delta, lower, upper] { value.set(std::clamp(value.get() + delta, lower, upper)); })
            .disabled(!enabled)
            .accessibilityIdentifier(sign == "-" ? "stepper.decrement" : "stepper.increment");
    };
    return HStack({button("-", -step, v > lower), Rectangle(UIColor::separator()).frame(1, 18),
                   button("+", step, v < upper)},
                  VerticalAlignment::center, 0)
        .background(UIColor::systemGray().withAlphaComponent(0.2), 8);
}

// The infinite maximum width lets the line take whatever width it is offered, at half a point
// high.
AnyView Divider() {
    return Rectangle(UIColor::separator())
        .frame(FrameSpec().fixedHeight(0.5).widthRange(std::nullopt, INFINITY));
}

namespace {

struct NumberFieldBridge final : UIViewRepresentable {
    std::string placeholder;
    Binding<double> value = Binding<double>::constant(0);
    std::shared_ptr<NumberFormatter> formatter;

    // The newest binding and formatter, as every update brings new ones.
    struct Current {
        Binding<double> value = Binding<double>::constant(0);
        std::shared_ptr<NumberFormatter> formatter;
    };
    // The field's handlers capture this object rather than the bridge, since a bridge holds only
    // the binding and formatter of the pass that made it.
    std::shared_ptr<void> makeCoordinator() const override { return std::make_shared<Current>(); }

    std::shared_ptr<UIView> makeUIView(Context& context) const override {
        auto field = std::make_shared<UITextField>();
        field->placeholder = placeholder;
        field->textAlignment = NSTextAlignment::center;
        field->borderStyle = UITextField::BorderStyle::roundedRect;
        field->keyboardType = UITextField::KeyboardType::decimalPad;
        auto current = std::static_pointer_cast<Current>(context.coordinator);
        field->addTarget(
            [current](UIControl& control) {
                auto text = static_cast<UITextField&>(control).text().value_or("");
                // Text that does not parse, such as an empty field, leaves the stored value as it
                // was.
                if (auto number = current->formatter->number(text)) current->value.set(*number);
            },
            UIControlEvents::editingChanged);
        field->addTarget(
            [current](UIControl& control) {
                // Leaving the field replaces the typed text with the stored value, so unparsable
                // input reverts to the last number that was accepted.
                static_cast<UITextField&>(control).setText(current->formatter->string(current->value.get()));
            },
            UIControlEvents::editingDidEnd);
        return field;
    }
    void updateUIView(UIView& view, Context& context) const override {
        auto current = std::static_pointer_cast<Current>(context.coordinator);
        // Refreshed even while the user is typing, so the next keystroke writes through the new
        // binding. The formatter is used without a check and must not be null.
        current->value = value;
        current->formatter = formatter;
        auto& field = static_cast<UITextField&>(view);
        // What is being typed stays as typed; the stored value shows otherwise.
        if (!field.isEditing()) field.setText(formatter->string(value.get()));
    }
    std::optional<CGSize> sizeThatFits(CGSize proposal, UIView&) const override {
        // An unbounded width proposal falls back to 44 points; a finite one is filled.
        return CGSize{std::isfinite(proposal.width) ? proposal.width : 44.0, 30};
    }
};

} // namespace

AnyView NumberField(const std::string& placeholder, Binding<double> value,
                    std::shared_ptr<NumberFormatter> formatter) {
    auto bridge = std::make_shared<NumberFieldBridge>();
    bridge->placeholder = placeholder;
    bridge->value = std::move(value);
    bridge->formatter = std::move(formatter);
    return Representable(bridge);
}
