/*
 * The button is flipped before the callback runs, so the listener receives the new state.
 */
#include "Corvane_iOS/Home/EditCorvaneCell.h"

void EditCorvaneCell::selectDisplayTypeAction(UIControl* sender) {
    if (!sender) return;
    sender->setSelected(!sender->isSelected());
    if (enableDisableDisplayType) enableDisableDisplayType(sender->isSelected(), displayType);
}
