#pragma once
// Renames a playlist: the card follows the keyboard, save is enabled only while the name has
// more than white space, and saving stores the name exactly as typed, announces
// "kPlaylistItemChanged" and runs confirmAction once the fade-out has started. Cancel writes
// nothing. One instance per use, loaded from its interface file. Main queue only.

#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITextField.h"

#include <functional>
#include <optional>

class RenamePlaylistAlert : public KeyboardAvoidingAlert, public NibInstantiatable<RenamePlaylistAlert> {
public:
    static constexpr const char* className = "RenamePlaylistAlert";
    explicit RenamePlaylistAlert(const CGRect& frame = {}) : KeyboardAvoidingAlert(frame) {}

    std::weak_ptr<UITextField> nameTextfield;
    std::weak_ptr<UIButton> saveBtn;
    std::function<void()> confirmAction;
    std::optional<Playlist> playlist;

    // Shows the alert over the main window with `name` in the field and raises the keyboard.
    void show(const std::string& name, const Playlist& playlist);
    void dismiss();

    // Actions of the interface file.
    void nameTextChangedAction(UITextField& sender);
    void cancelAction();
    void confirmActionTapped();

private:
    void updateSaveButton();
};
