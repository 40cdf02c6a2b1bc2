/*
 * Fills the card, shows it and writes the new name back. show keeps a copy of the playlist while
 * the text field holds the edit; confirmActionTapped joins the two and passes the result to the
 * database. Both buttons leave through dismiss.
 */
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIWindow.h"

void RenamePlaylistAlert::show(const std::string& name, const Playlist& renamed) {
    if (auto field = nameTextfield.lock()) field->setText(name);
    playlist = renamed;
    // UIKit sends no editingChanged for text set from code, so the button is brought in step by
    // hand.
    updateSaveButton();
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
    }
    if (auto field = nameTextfield.lock()) field->becomeFirstResponder();
}

void RenamePlaylistAlert::dismiss() {
    AlertAnimations::fadeOut(shared());
}

void RenamePlaylistAlert::updateSaveButton() {
    auto field = nameTextfield.lock();
    if (auto save = saveBtn.lock()) save->setEnabled(field && hasContent(field->text()));
}

void RenamePlaylistAlert::nameTextChangedAction(UITextField&) {
    updateSaveButton();
}

void RenamePlaylistAlert::cancelAction() {
    dismiss();
}

void RenamePlaylistAlert::confirmActionTapped() {
    auto field = nameTextfield.lock();
    if (playlist && field && field->text()) {
        playlist->name = *field->text(); // as typed: only the enabling rule trims
        LocalDBManager::shared().updatePlaylist(*playlist);
        // Posted after the write, so that a listener reading the database finds the new name.
        NotificationCenter::defaultCenter()->post("kPlaylistItemChanged");
    }
    // A strong reference until the method ends: the alert and its confirmAction outlast whatever
    // dismiss lets go of.
    auto keep = shared();
    dismiss();
    if (confirmAction) confirmAction();
}
