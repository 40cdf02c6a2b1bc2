#pragma once
// The room a container's bars take from its child's view: set as the child's additional safe
// area. A change lays the child out again, since what it places in its safe area moves even
// when its frame stays (a bar shown again over a page returned to). Main thread.

#include "Platform/UIKit/UIView.h"

inline void setBarInsets(UIView& child, const UIEdgeInsets& insets) {
    if (child.additionalSafeAreaInsets == insets) return;
    child.additionalSafeAreaInsets = insets;
    child.setNeedsLayout();
}
