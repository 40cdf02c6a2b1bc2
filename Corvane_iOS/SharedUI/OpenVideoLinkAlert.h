#pragma once
// Asks for the link of a video and hands it, trimmed, to `opened`. The open button keeps the
// state the interface file gives it until the first edit. One instance per use.

#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"

class OpenVideoLinkAlert : public KeyboardAvoidingAlert, public NibInstantiatable<OpenVideoLinkAlert> {
public:
    static constexpr const char* className = "OpenVideoLinkAlert";
    explicit OpenVideoLinkAlert(const CGRect& frame = {}) : KeyboardAvoidingAlert(frame) {}

    std::shared_ptr<UITextField> linkTextfield;
    std::shared_ptr<UIButton> openBtn;
    std::function<void(const std::string&)> opened;

    virtual void show();
    virtual void dismiss();
    virtual void linkTextChanged(UITextField& field);
    virtual void open();

    void textDidChanged(UITextField& sender) { linkTextChanged(sender); }
    void openAction() { open(); }
    void cancelAction() { dismiss(); }
};
