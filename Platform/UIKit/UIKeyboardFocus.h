#pragma once
// Focus moved with a hardware keyboard, as the tablet platform moves it: Tab and Shift+Tab go
// from one focus group to the next (the tab bar, a list, a grid, a control), the arrows move
// inside a list, a grid or the tab bar, and Return or space act on what is focused as a tap on
// it would. The focused item shows a ring. Only the top-most screen of the window takes focus:
// what a sheet or a full-screen screen covers does not. A touch puts the focus away until the
// next Tab. Main thread only.

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/IndexPath.h"
#include "Platform/UIKit/UIResponder.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CALayer;
class UIView;
class UIWindow;

class UIKeyboardFocus {
public:
    static UIKeyboardFocus& shared();

    // A key of `window` that the focus takes: Tab always (outside text fields, which the
    // window serves first); arrows, Return and space only while an item of the window's top
    // screen is focused. False: the key goes its usual way.
    bool handleKey(UIWindow& window, const UIKey& key);
    // Takes the focus and its ring away (a touch, or the window going).
    void clear();
    // Focuses a control of the top screen (a text field that hands Tab on); false for a view
    // that is not one of its groups.
    bool setFocusedGroup(const std::shared_ptr<UIView>& group);

    // The focused group (a table, a collection, a tab bar or a control) and, in a list, grid or
    // tab bar, the focused row, item or tab (a tab as item `index` of section 0).
    std::shared_ptr<UIView> focusedGroup() const { return group_.lock(); }
    std::optional<IndexPath> focusedItem() const { return item_; }
    // Where the ring is drawn, in window points; none while nothing is focused.
    std::optional<CGRect> ringFrameInWindow() const;

    // The groups Tab visits in `window` now, in the order it visits them.
    static std::vector<std::shared_ptr<UIView>> groups(UIWindow& window);

    static constexpr double ringWidth = 3;

private:
    bool focusedInScope(UIWindow& window) const;
    void focus(const std::shared_ptr<UIView>& group, std::optional<IndexPath> item);
    bool move(UIKey::Code arrow);
    void activate();
    void placeRing();

    std::weak_ptr<UIView> group_;
    std::optional<IndexPath> item_;
    std::shared_ptr<CALayer> ring_;
    // The item each group left focused last, where Tab comes back to.
    std::vector<std::pair<std::weak_ptr<UIView>, IndexPath>> remembered_;
};
