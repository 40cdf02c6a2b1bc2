#pragma once
// Turns a chosen place (a share, a folder of a server or drive, a picked local folder) into a
// file source: one name field and save. Save stores the source, announces "kFileSourceChanged"
// and a second later starts the scraper's walk of it; missing input closes the alert without
// storing. One instance per use, loaded from its interface file. Main queue only.

#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"

#include <functional>
#include <optional>
#include <string>

class AddFileSourceAlert : public KeyboardAvoidingAlert, public NibInstantiatable<AddFileSourceAlert> {
public:
    static constexpr const char* className = "AddFileSourceAlert";
    explicit AddFileSourceAlert(const CGRect& frame = {}) : KeyboardAvoidingAlert(frame) {}
    // Registers the interface file; idempotent.
    static void registerNib();

    std::weak_ptr<UITextField> nameTextfield;
    std::weak_ptr<UIButton> saveBtn;
    std::optional<FileSourceProvider> fileSourceProvider;
    std::string name;
    std::optional<std::string> share;
    std::optional<std::string> path;
    std::function<void()> fileSourceAdded;
    std::function<void()> fileSourceCanceled;

    // Over the main window with `name` in the field, which takes the keyboard.
    void show(const FileSourceProvider& fileSourceProvider, const std::string& name,
              const std::optional<std::string>& share, const std::optional<std::string>& path);
    void dismiss();

    // Actions of the interface file.
    void textDidChanged(UITextField& sender);
    void cancelAction();
    void confirmAction();
};
