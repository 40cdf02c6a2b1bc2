/*
 * Shows the link prompt in the main window and passes the entered link on when the user confirms.
 */
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"

#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/UIWindow.h"

void OpenVideoLinkAlert::show() {
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
    }
    linkTextfield->becomeFirstResponder();
}

void OpenVideoLinkAlert::dismiss() {
    AlertAnimations::fadeOut(shared());
}

void OpenVideoLinkAlert::linkTextChanged(UITextField& field) { openBtn->setEnabled(hasContent(field.text())); }

void OpenVideoLinkAlert::open() {
    // Closing comes first, so the prompt goes away even when the field has no text or no handler
    // is set.
    dismiss();
    auto text = linkTextfield->text();
    if (text && opened) opened(trimmed(*text));
}
