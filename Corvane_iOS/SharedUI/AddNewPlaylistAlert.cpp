/*
 * Opens the alert with its save button matched to the current text, and on save closes it before
 * passing the name on.
 */
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"

#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/UIWindow.h"

void AddNewPlaylistAlert::show() {
    nameTextChanged(*nameTextfield);
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
    }
    nameTextfield->becomeFirstResponder();
}

void AddNewPlaylistAlert::dismiss() {
    AlertAnimations::fadeOut(shared());
}

void AddNewPlaylistAlert::nameTextChanged(UITextField& field) { saveBtn->setEnabled(hasContent(field.text())); }

void AddNewPlaylistAlert::save() {
    auto text = nameTextfield->text();
    if (!text) return;
    // Closing comes first, so confirmAction runs with the dismissal already under way; the
    // callback may be unset.
    dismiss();
    if (confirmAction) confirmAction(*text);
}
