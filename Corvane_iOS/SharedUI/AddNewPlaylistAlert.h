#pragma once
// Asks for the name of a new playlist and hands it, exactly as typed, to confirmAction on
// save. Save is enabled only while the name has more than white space. One instance per use.

#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"

class AddNewPlaylistAlert : public KeyboardAvoidingAlert, public NibInstantiatable<AddNewPlaylistAlert> {
public:
    static constexpr const char* className = "AddNewPlaylistAlert";
    explicit AddNewPlaylistAlert(const CGRect& frame = {}) : KeyboardAvoidingAlert(frame) {}

    std::shared_ptr<UITextField> nameTextfield;
    std::shared_ptr<UIButton> saveBtn;
    std::function<void(const std::string&)> confirmAction;

    virtual void show();
    virtual void dismiss();
    virtual void nameTextChanged(UITextField& field);
    virtual void save();

    // Button actions of the interface file.
    void nameTextChangedAction(UITextField& sender) { nameTextChanged(sender); }
    void confirmActionTapped() { save(); }
    void cancelAction() { dismiss(); }
};
