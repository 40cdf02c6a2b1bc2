#pragma once
// Renames a file source: save is enabled only while the name has more than white space; saving
// stores the trimmed name (the store stamps the modification date), announces
// "kFileSourceChanged" and fades the alert out. Cancel writes nothing. One instance per use,
// loaded from its interface file. Main queue only.

#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"

#include <optional>

class RenameFileSourceAlert : public KeyboardAvoidingAlert, public NibInstantiatable<RenameFileSourceAlert> {
public:
    static constexpr const char* className = "RenameFileSourceAlert";
    explicit RenameFileSourceAlert(const CGRect& frame = {}) : KeyboardAvoidingAlert(frame) {}
    // Registers the interface file; idempotent.
    static void registerNib();

    std::weak_ptr<UITextField> nameTextfield;
    std::weak_ptr<UIButton> saveBtn;
    std::optional<FileSource> fileSource;

    // Over the main window with the source's name in the field, which takes the keyboard.
    void show(const FileSource& fileSource);
    void dismiss();

    // Actions of the interface file.
    void nameTextChangedAction(UITextField& sender);
    void cancelAction();
    void saveAction();

private:
    void updateSaveButton();
};
