#pragma once
// Asks for a new name of one file or folder: the field starts with the whole name and the caret
// before the extension; save is enabled only while the name has more than white space and
// hands the trimmed name to confirmAction. The caller does the rename and every further check.
// One instance per use, loaded from its interface file. Main queue only.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextField.h"

#include <functional>

class RenameFileObjectAlert : public KeyboardAvoidingAlert, public NibInstantiatable<RenameFileObjectAlert> {
public:
    static constexpr const char* className = "RenameFileObjectAlert";
    explicit RenameFileObjectAlert(const CGRect& frame = {}) : KeyboardAvoidingAlert(frame) {}
    // Registers the interface file; idempotent.
    static void registerNib();

    std::weak_ptr<UILabel> originalFileNameLabel;
    std::weak_ptr<UITextField> nameTextfield;
    std::weak_ptr<UIButton> saveBtn;
    std::function<void(const std::string&)> confirmAction;
    std::shared_ptr<FileObject> fileObject;

    // Over the main window (nothing shown without one); the field takes the keyboard.
    virtual void show(std::shared_ptr<FileObject> fileObject);
    virtual void dismiss();
    virtual void confirm();

    // Actions of the interface file.
    void cancelAction();
    void nameChangedAction();

private:
    void updateSaveButton();
};
