/*
 * Keeps a tab bar in step with the child controllers and shows the selected child's view beneath
 * it. Children, bar items and selectedIndex_ share one numbering. List changes go through
 * setViewControllers, which rebuilds the items and clamps the selection. A tap runs from the bar
 * to userTapped, past the delegate, into setSelectedIndex and then showSelected.
 */
#include "Platform/UIKit/UITabBarController.h"

#include "Platform/UIKit/Internal/BarInsets.h"
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>

UITabBarController::UITabBarController() = default;

const std::shared_ptr<UITabBar>& UITabBarController::tabBar() {
    // Made on first request, since setViewControllers may need the bar before the view is loaded.
    if (!tabBar_) {
        tabBar_ = std::make_shared<UITabBar>();
        tabBar_->delegate = this;
        UITabBarController* self = this;
        tabBar_->onItemTapped = [self](size_t index) { self->userTapped(index); };
    }
    return tabBar_;
}

void UITabBarController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs) {
    // A copy, because removeFromParent changes the child list during the loop.
    auto old = children();
    for (auto& c : old) {
        if (c->isViewLoaded()) c->view()->removeFromSuperview();
        c->removeFromParent();
    }
    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (auto& vc : vcs) {
        addChild(vc);
        vc->didMoveToParent(this);
        items.push_back(vc->tabBarItem());
    }
    tabBar()->setItems(items);
    // With index 4 and 3 controllers the selection becomes 2. The empty case is split off because
    // size() - 1 would wrap around to a huge number.
    selectedIndex_ = std::min(selectedIndex_, vcs.empty() ? 0 : vcs.size() - 1);
    if (!items.empty()) tabBar()->setSelectedItem(items[selectedIndex_]);
    if (isViewLoaded()) showSelected(isVisible());
}

// An index past the end appends. With tab 1 selected, inserting at 0 or 1 moves the selection to
// 2, and inserting at 2 leaves it. The first controller of an empty list keeps index 0.
void UITabBarController::insertViewController(const std::shared_ptr<UIViewController>& vc, size_t index) {
    auto list = children();
    const size_t at = std::min(index, list.size());
    list.insert(list.begin() + at, vc);
    // The selected controller keeps its selection; the new one is not shown (or loaded).
    if (!children().empty() && at <= selectedIndex_) ++selectedIndex_;
    setViewControllers(list);
}

void UITabBarController::removeViewController(size_t index) {
    auto list = children();
    if (index >= list.size()) return;
    // With tab 2 of four selected, removing 0 makes it 1, while removing 2 keeps the index, now
    // the former tab 3. If the last tab was selected and removed, setViewControllers clamps to the
    // new last one.
    list.erase(list.begin() + index);
    // A removed selected tab hands the selection to the one now at its place.
    if (index < selectedIndex_) --selectedIndex_;
    setViewControllers(list);
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    return selectedIndex_ < children().size() ? children()[selectedIndex_] : nullptr;
}

void UITabBarController::setSelectedIndex(size_t index) {
    if (index >= children().size()) return;
    auto old = selectedViewController();
    bool visible = isVisible();
    // The old child must be taken down before selectedIndex_ changes, since that index is how it
    // is found. Its view leaves between the begin and end calls.
    if (old && visible && index != selectedIndex_) old->beginAppearanceTransition(false, false);
    if (old && index != selectedIndex_ && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (old && visible && index != selectedIndex_) old->endAppearanceTransition();
    selectedIndex_ = index;
    // Items may have been replaced since the children were set.
    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (auto& c : children()) items.push_back(c->tabBarItem());
    // This compares item pointers, so buttons are rebuilt only when an item object was replaced.
    // Edited fields of the same item are picked up by the refresh inside setSelectedItem.
    if (items != tabBar()->items()) tabBar()->setItems(items);
    tabBar()->setSelectedItem(items[index]);
    if (isViewLoaded()) showSelected(visible);
}

void UITabBarController::showSelected(bool appearance) {
    auto vc = selectedViewController();
    if (!vc) return;
    auto v = vc->view();
    // Already on show: returning here spares a tab selected again a second round of appearance
    // calls.
    if (v->superview() == view().get()) return;
    v->setFrame(view()->bounds());
    v->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    if (appearance) vc->beginAppearanceTransition(true, false);
    // Placed below the bar so the bar stays on top. loadView therefore adds the bar before it
    // calls showSelected.
    view()->insertSubviewBelow(v, tabBar().get());
    view()->setNeedsLayout();
    if (appearance) vc->endAppearanceTransition();
}

void UITabBarController::loadView() {
    UIViewController::loadView();
    view()->addSubview(tabBar());
    showSelected(false);
}

void UITabBarController::viewDidLayoutSubviews() {
    CGRect b = view()->bounds();
    // With a bottom inset of 34 the bar is 83 high, and in a view 800 high it starts at 717.
    double h = UITabBar::heightFor(view()->safeAreaInsets().bottom);
    tabBar()->setFrame({0, b.height() - h, b.width(), h});
    if (auto vc = selectedViewController(); vc && vc->isViewLoaded()) {
        vc->view()->setFrame(b);
        // Content runs under the translucent bar; its safe area ends above it.
        setBarInsets(*vc->view(), {0, 0, h, 0});
    }
}

void UITabBarController::userTapped(size_t index) {
    if (index >= children().size()) return;
    // Hold both: the item handler may dismiss or rebuild this controller.
    auto self = std::static_pointer_cast<UITabBarController>(shared_from_this());
    auto vc = children()[index];
    auto item = tabBar()->items()[index];
    auto previous = tabBar()->selectedItem();
    // The bar shows the new item before the delegate is asked, and a refusal puts the previous one
    // back. selectedIndex_ has not moved by then. tabBarDidSelectItem also runs for taps that are
    // refused.
    tabBar()->setSelectedItem(item);
    tabBarDidSelectItem(*tabBar(), *item);
    auto d = delegate.lock();
    if (d && !d->tabBarControllerShouldSelect(*this, *vc)) {
        tabBar()->setSelectedItem(previous);
        return;
    }
    // The callbacks above may have changed the children. Going on by index alone could select a
    // different tab from the one tapped.
    if (index >= children().size() || children()[index] != vc) return;
    // Read before setSelectedIndex overwrites selectedIndex_; afterwards every tap would look like
    // a repeat.
    const bool again = index == selectedIndex_;
    setSelectedIndex(index);
    // The tab already shown, tapped again, goes back to its first page.
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(vc);
        again && navigation && navigation->viewControllers().size() > 1)
        navigation->popToRootViewController(true);
    if (d) d->tabBarControllerDidSelect(*this, *vc);
}
