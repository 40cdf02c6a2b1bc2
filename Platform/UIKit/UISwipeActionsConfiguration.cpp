/*
 * Picks a swipe action's background: its own colour if set, otherwise one by style.
 */
#include "Platform/UIKit/UISwipeActionsConfiguration.h"

UIColor UIContextualAction::resolvedBackgroundColor() const {
    if (backgroundColor) return *backgroundColor;
    return style == Style::destructive ? UIColor::systemRed() : UIColor::systemGray();
}
