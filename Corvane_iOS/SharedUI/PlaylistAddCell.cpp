/*
 * Attaches the edit and delete menu to the row's button once the row comes out of its nib.
 */
#include "Corvane_iOS/SharedUI/PlaylistAddCell.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIMenu.h"

void PlaylistAddCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    auto button = editBtn.lock();
    if (!button) return;
    // The row keeps the button as a subview, the button its menu, and the menu these closures. A
    // strong capture would close that ring and the row would never be freed.
    std::weak_ptr<PlaylistAddCell> weak = std::static_pointer_cast<PlaylistAddCell>(shared());
    auto edit = UIAction::make(localized("Playlist.Edit"), "pencil", 0, [weak](UIAction&) {
        auto self = weak.lock();
        if (self && self->editAction) self->editAction();
    });
    auto remove = UIAction::make(localized("Playlist.Delete"), "trash", UIMenuElementAttributes::destructive,
                                 [weak](UIAction&) {
                                     auto self = weak.lock();
                                     if (self && self->deleteAction) self->deleteAction();
                                 });
    button->showsMenuAsPrimaryAction = true;
    button->menu = UIMenu::make("", {edit, remove});
}
