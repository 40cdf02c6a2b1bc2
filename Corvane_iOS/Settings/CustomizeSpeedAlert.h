#pragma once
// A speed of the user's own for the classic player: the typed text is read in the C locale
// ("1.25x", "2"), rounded to two decimals, kept within 0.1 ... 8 and applied (and remembered) on
// the associated classic player. Text that is no number, or no player, only closes the alert.
// One instance per use, loaded from its interface file. Main thread only.

#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UITextField.h"

#include <optional>
#include <string_view>

class CustomizeSpeedAlert : public KeyboardAvoidingAlert, public NibInstantiatable<CustomizeSpeedAlert> {
public:
    static constexpr const char* className = "CustomizeSpeedAlert";
    explicit CustomizeSpeedAlert(const CGRect& frame = {}) : KeyboardAvoidingAlert(frame) {}
    ~CustomizeSpeedAlert() override;
    // Registers the interface file; idempotent.
    static void registerNib();

    std::weak_ptr<UITextField> speedTextField;

    // Over the main window; the field takes the keyboard.
    virtual void show();
    virtual void dismiss();
    virtual void applySpeed();

    // Actions of the interface file.
    void cancelAction();
    void confirmAction();

    // The speed the text asks for, clamped; none for text that is no finite-or-infinite number.
    static std::optional<double> speedValue(std::string_view text);
};
