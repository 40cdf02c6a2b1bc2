/*
 * Describes a one-line text field through a bridge that makes a UITextField once and then
 * refreshes it in place. Edits and focus changes flow out through control events to the bindings
 * held in a shared coordinator, and updates carry the bindings' values back into the field.
 */
#include "Platform/Declarative/TextField.h"

#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UITextField.h"

#include <cmath>

namespace {

struct TextFieldBridge final : UIViewRepresentable {
    std::string placeholder;
    Binding<std::string> text = Binding<std::string>::constant({});
    std::optional<Binding<bool>> isFocused;

    // The newest bindings, as every update brings new ones.
    struct Current {
        Binding<std::string> text = Binding<std::string>::constant({});
        std::optional<Binding<bool>> isFocused;
    };
    std::shared_ptr<void> makeCoordinator() const override { return std::make_shared<Current>(); }

    std::shared_ptr<UIView> makeUIView(Context& context) const override {
        auto field = std::make_shared<UITextField>();
        field->placeholder = placeholder;
        field->borderStyle = UITextField::BorderStyle::none;
        auto current = std::static_pointer_cast<Current>(context.coordinator);
        // The handlers capture the coordinator, not this bridge's own bindings, so an event writes
        // to those of the latest update.
        field->addTarget(
            [current](UIControl& control) { current->text.set(static_cast<UITextField&>(control).text().value_or("")); },
            UIControlEvents::editingChanged);
        field->addTarget(
            [current](UIControl&) {
                // Writes only on a difference, so focus that a true binding asked for is not
                // written back.
                if (current->isFocused && !current->isFocused->get()) current->isFocused->set(true);
            },
            UIControlEvents::editingDidBegin);
        field->addTarget(
            [current](UIControl&) {
                if (current->isFocused && current->isFocused->get()) current->isFocused->set(false);
            },
            UIControlEvents::editingDidEnd);
        return field;
    }
    void updateUIView(UIView& view, Context& context) const override {
        auto current = std::static_pointer_cast<Current>(context.coordinator);
        // Stored before the focus calls below, so a handler they trigger sees the new bindings.
        current->text = text;
        current->isFocused = isFocused;
        auto& field = static_cast<UITextField&>(view);
        // Missing text counts as empty, and equal text is not set again.
        if (!field.isEditing() && field.text().value_or("") != text.get()) field.setText(text.get());
        if (isFocused) {
            bool wanted = isFocused->get();
            if (wanted && !field.isFirstResponder()) field.becomeFirstResponder();
            if (!wanted && field.isFirstResponder()) field.resignFirstResponder();
        }
    }
    std::optional<CGSize> sizeThatFits(CGSize proposal, UIView&) const override {
        // An unlimited width falls back to 200: a proposal 320 wide gives 320 by 34, an infinite
        // one 200 by 34.
        return CGSize{std::isfinite(proposal.width) ? proposal.width : 200.0, 34};
    }
};

} // namespace

AnyView TextField(const std::string& placeholder, Binding<std::string> text, std::optional<Binding<bool>> isFocused) {
    auto bridge = std::make_shared<TextFieldBridge>();
    bridge->placeholder = placeholder;
    bridge->text = std::move(text);
    bridge->isFocused = std::move(isFocused);
    return Representable(bridge).accessibilityIdentifier("textField");
}
