/*
 * Moves keyboard focus through a window's views and draws a ring around the focused place. Keys
 * enter at handleKey: Tab goes round the groups (lists, grids, tab bars and single controls),
 * arrows move within the focused one, Return and Space activate it. The groups are gathered afresh
 * from the view tree when needed; what is kept between keys is a weak group, an optional item in
 * it, the items remembered for other groups, and one ring layer. A new focus is set through
 * focus(), which stores it, scrolls the item into view and then places the ring.
 */
#include "Platform/UIKit/UIKeyboardFocus.h"

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// collect skips a view that fails this together with its whole subtree.
bool shown(const UIView& view) { return !view.isHidden() && view.alpha() > 0.01 && view.isUserInteractionEnabled(); }

// The part of `view` the window shows: its bounds cut by the window and by every clipping
// ancestor (a scrolled list's rows outside it take no focus).
CGRect visibleRect(const UIView& view, const UIWindow& window) {
    // Converting to nullptr gives window coordinates, so the rectangles of different ancestors can
    // be intersected directly.
    CGRect r = view.convert(view.bounds(), nullptr).intersection(window.bounds());
    for (const UIView* up = view.superview(); up && up != &window; up = up->superview())
        if (up->clipsToBounds()) r = r.intersection(up->convert(up->bounds(), nullptr));
    return r;
}

bool onScreen(const UIView& view, const UIWindow& window) {
    CGRect r = visibleRect(view, window);
    // A sliver does not count: a control scrolled away until half a point is left takes no focus.
    return r.width() >= 1 && r.height() >= 1;
}

// The tabs of a tab bar: its controls, left to right.
std::vector<std::shared_ptr<UIControl>> tabsOf(const UITabBar& bar) {
    std::vector<std::shared_ptr<UIControl>> tabs;
    for (auto& v : bar.subviews())
        if (auto c = std::dynamic_pointer_cast<UIControl>(v); c && shown(*c) && c->isEnabled()) tabs.push_back(c);
    // A tab's position in this order is its item number in itemsOf, itemRect and activate, so all
    // of them have to take it from here. Hidden and disabled tabs are left out and get no number.
    std::stable_sort(tabs.begin(), tabs.end(), [](auto& a, auto& b) { return a->frame().minX() < b->frame().minX(); });
    return tabs;
}

// Every row of a table or item of a collection, in order.
std::vector<IndexPath> itemsOf(UIView& group) {
    std::vector<IndexPath> items;
    if (auto* table = dynamic_cast<UITableView*>(&group)) {
        // The data source is held weakly; once it is gone the table counts as having no items.
        auto source = table->dataSource.lock();
        if (!source) return items;
        for (int s = 0, sections = source->numberOfSections(*table); s < sections; ++s)
            for (int r = 0, rows = source->numberOfRowsInSection(*table, s); r < rows; ++r)
                if (table->rectForRow(IndexPath(r, s))) items.emplace_back(r, s);
    } else if (auto* grid = dynamic_cast<UICollectionView*>(&group)) {
        for (int s = 0, sections = grid->numberOfSections(); s < sections; ++s)
            for (int i = 0, count = grid->numberOfItemsInSection(s); i < count; ++i)
                if (grid->frameForItem(IndexPath(i, s))) items.emplace_back(i, s);
    } else if (auto* bar = dynamic_cast<UITabBar*>(&group)) {
        // Three usable tabs become items 0, 1 and 2 of section 0.
        for (int i = 0, count = int(tabsOf(*bar).size()); i < count; ++i)
            items.emplace_back(i, 0);
    }
    return items;
}

// An item's rectangle in its group's coordinates.
std::optional<CGRect> itemRect(UIView& group, const IndexPath& item) {
    if (auto* table = dynamic_cast<UITableView*>(&group)) return table->rectForRow(item);
    if (auto* grid = dynamic_cast<UICollectionView*>(&group)) {
        // A cell shows where its row scrolled sideways to; the layout's frame otherwise.
        if (auto cell = grid->cellForItem(item); cell && cell->superview() == grid) return cell->frame();
        return grid->frameForItem(item);
    }
    if (auto* bar = dynamic_cast<UITabBar*>(&group)) {
        auto tabs = tabsOf(*bar);
        if (item.item >= 0 && item.item < int(tabs.size())) return tabs[size_t(item.item)]->frame();
    }
    return std::nullopt;
}

// Whether a list, grid or tab bar has anything to focus, without listing it all.
bool holdsItems(UIView& group) {
    if (auto* table = dynamic_cast<UITableView*>(&group)) return table->numberOfRows() > 0;
    if (auto* grid = dynamic_cast<UICollectionView*>(&group)) {
        for (int s = 0, sections = grid->numberOfSections(); s < sections; ++s)
            if (grid->numberOfItemsInSection(s) > 0) return true;
        return false;
    }
    if (auto* bar = dynamic_cast<UITabBar*>(&group)) return !tabsOf(*bar).empty();
    return false;
}

// Appends the focusable groups depth first in subview order, which becomes the Tab order. A list,
// grid, tab bar or control ends the descent, so a button inside a cell is no stop of its own.
void collect(const std::shared_ptr<UIView>& view, const UIWindow& window, std::vector<std::shared_ptr<UIView>>& out) {
    if (!shown(*view)) return;
    const bool list = dynamic_cast<UITableView*>(view.get()) || dynamic_cast<UICollectionView*>(view.get());
    if (list || dynamic_cast<UITabBar*>(view.get())) {
        if (onScreen(*view, window) && holdsItems(*view)) out.push_back(view);
        // Returns even when the list was not added; otherwise the views inside an empty or
        // off-screen list would become stops.
        return;
    }
    if (auto control = std::dynamic_pointer_cast<UIControl>(view)) {
        if (control->isEnabled() && onScreen(*control, window)) out.push_back(view);
        return;
    }
    for (auto& sub : view->subviews())
        collect(sub, window, out);
}

bool isList(const UIView& view) {
    return dynamic_cast<const UITableView*>(&view) || dynamic_cast<const UICollectionView*>(&view);
}

// A tap on `view` at `point` (its coordinates), straight to the view: what lies over it (a
// floating button) does not take it, and no recognizer waits for a second tap.
void tap(UIView& view, UIWindow& window, CGPoint point) {
    // One touch object serves both calls. Only its phase changes between them and its locations
    // stay equal, so the pair reads as a press without movement. The handlers get a null event.
    auto touch = std::make_shared<UITouch>();
    touch->window = std::static_pointer_cast<UIWindow>(window.shared());
    touch->view = view.shared();
    touch->locationInWindow = touch->previousLocationInWindow = view.convert(point, nullptr);
    std::vector<std::shared_ptr<UITouch>> touches{touch};
    view.touchesBegan(touches, nullptr);
    touch->phase = UITouch::Phase::ended;
    view.touchesEnded(touches, nullptr);
}

// The one shown, enabled control a table row's cell holds; none where it holds none or more.
std::shared_ptr<UIControl> loneControl(UIView& group, const IndexPath& item) {
    auto* table = dynamic_cast<UITableView*>(&group);
    auto cell = table ? table->cellForRow(item) : nullptr;
    if (!cell) return nullptr;
    std::vector<std::shared_ptr<UIControl>> found;
    std::function<void(const std::shared_ptr<UIView>&)> look = [&](const std::shared_ptr<UIView>& view) {
        if (!shown(*view)) return;
        if (auto control = std::dynamic_pointer_cast<UIControl>(view)) {
            if (control->isEnabled()) found.push_back(control);
            // A control's own subviews are not searched, so a control built from smaller controls
            // counts once.
            return;
        }
        for (auto& sub : view->subviews())
            look(sub);
    };
    for (auto& sub : cell->subviews())
        look(sub);
    // With two controls neither can stand for the row; nullptr then makes activate tap the row
    // itself.
    return found.size() == 1 ? found.front() : nullptr;
}

} // namespace

UIKeyboardFocus& UIKeyboardFocus::shared() {
    static UIKeyboardFocus focus;
    return focus;
}

std::vector<std::shared_ptr<UIView>> UIKeyboardFocus::groups(UIWindow& window) {
    // Frames decide below what is on screen, so pending layout has to be settled first.
    window.layoutIfNeeded();
    std::vector<std::shared_ptr<UIView>> out;
    // An open menu holds the keys until it closes, as it holds the pointer.
    if (auto menu = UIMenuView::current(); menu && menu->window() == &window) {
        collect(menu, window, out);
        return out;
    }
    // The top-most view that covers the window hides everything under it; what floats above
    // it takes focus after it.
    const auto& layers = window.subviews();
    size_t bottom = 0;
    // Walks from the front-most subview to the back; testing before the decrement keeps the
    // unsigned index from wrapping. With a root view, a full-window sheet and a floating button,
    // the walk stops at index 1, so the sheet and the button are collected and the root is not. If
    // nothing covers the window, bottom stays 0 and all subviews are searched.
    for (size_t i = layers.size(); i-- > 0;) {
        auto& v = *layers[i];
        // Cover is judged by the frame, not by what is painted: a shown full-window view with a
        // clear background also shuts off what lies beneath it.
        if (shown(v) && v.frame().intersection(window.bounds()) == window.bounds()) {
            bottom = i;
            break;
        }
    }
    for (size_t i = bottom; i < layers.size(); ++i)
        collect(layers[i], window, out);
    return out;
}

bool UIKeyboardFocus::focusedInScope(UIWindow& window) const {
    auto group = group_.lock();
    if (!group || group->window() != &window) return false;
    auto all = groups(window);
    // A group can be alive and in the window yet hidden, disabled, scrolled away or covered. It is
    // then missing from the list, and the keys treat the focus as lost although group_ is still
    // set.
    return std::find(all.begin(), all.end(), group) != all.end();
}

// Returns true when the key was used up here and false to leave it to the caller.
bool UIKeyboardFocus::handleKey(UIWindow& window, const UIKey& key) {
    // Shift is let through because Shift+Tab walks backwards.
    if (key.control || key.alt || key.command) return false;
    if (auto first = UIResponder::currentFirstResponder(); first && first->isTextInput()) return false;
    const bool focusKey = key.code == UIKey::Code::tab || key.code == UIKey::Code::up || key.code == UIKey::Code::down ||
                          key.code == UIKey::Code::left || key.code == UIKey::Code::right ||
                          key.code == UIKey::Code::returnKey || key.code == UIKey::Code::space;
    if (!focusKey) return false;
    const bool inScope = focusedInScope(window);
    switch (key.code) {
    case UIKey::Code::tab: {
        auto all = groups(window);
        // Tab counts as handled even where nothing can take focus.
        if (all.empty()) return true;
        auto at = inScope ? std::find(all.begin(), all.end(), group_.lock()) : all.end();
        std::shared_ptr<UIView> next;
        if (at != all.end()) {
            const size_t i = size_t(at - all.begin()), n = all.size();
            // Both directions wrap. With three groups, Shift+Tab from index 0 gives (0 + 3 - 1) %
            // 3 = 2; adding n first keeps the unsigned subtraction from underflowing.
            next = all[key.shift ? (i + n - 1) % n : (i + 1) % n];
        } else if (key.shift) {
            next = all.back();
        } else {
            // A screen's first list or grid is where its content is; focus starts there.
            auto list = std::find_if(all.begin(), all.end(), [](auto& v) { return isList(*v); });
            next = list != all.end() ? *list : all.front();
        }
        // The item is chosen in this order: the one remembered for the group, the selected one,
        // the first one in view, the first of all. A single control has no items and keeps
        // nullopt, which puts the focus on the whole view.
        std::optional<IndexPath> item;
        auto items = itemsOf(*next);
        if (!items.empty()) {
            // A remembered item counts only while the group still has it; rows may have gone
            // since.
            for (auto& [group, remembered] : remembered_)
                if (group.lock() == next && std::find(items.begin(), items.end(), remembered) != items.end())
                    item = remembered;
            if (!item) {
                if (auto* table = dynamic_cast<UITableView*>(next.get())) item = table->indexPathForSelectedRow();
                if (auto* grid = dynamic_cast<UICollectionView*>(next.get()); grid && !grid->indexPathsForSelectedItems().empty())
                    item = grid->indexPathsForSelectedItems().front();
                if (auto* bar = dynamic_cast<UITabBar*>(next.get())) {
                    auto index = std::find(bar->items().begin(), bar->items().end(), bar->selectedItem());
                    if (index != bar->items().end()) item = IndexPath(int(index - bar->items().begin()), 0);
                }
            }
            if (!item) {
                // The first item the list shows now, not one scrolled away.
                const CGRect visible = next->bounds();
                for (auto& candidate : items)
                    if (auto r = itemRect(*next, candidate); r && r->intersects(visible)) {
                        item = candidate;
                        break;
                    }
            }
            // Catches a selection that is not among the focusable items, and a group with no item
            // in view.
            if (!item || std::find(items.begin(), items.end(), *item) == items.end()) item = items.front();
        }
        focus(next, item);
        return true;
    }
    case UIKey::Code::up:
    case UIKey::Code::down:
    case UIKey::Code::left:
    case UIKey::Code::right:
        // An arrow without a focus in scope is passed back, so it does not start one; Tab does
        // that.
        return inScope && move(key.code);
    case UIKey::Code::returnKey:
    case UIKey::Code::space:
        if (!inScope) return false;
        activate();
        return true;
    default:
        return false;
    }
}

void UIKeyboardFocus::focus(const std::shared_ptr<UIView>& group, std::optional<IndexPath> item) {
    // Runs for moves inside one group too: the item being left is stored, and each later move
    // replaces it.
    if (auto old = group_.lock(); old && item_) {
        // Removing the old entry first leaves at most one per group; entries of destroyed groups
        // go in the same pass.
        std::erase_if(remembered_, [&](auto& entry) { return entry.first.expired() || entry.first.lock() == old; });
        remembered_.emplace_back(old, *item_);
    }
    group_ = group;
    item_ = item;
    // The item comes into view before the ring is placed on it.
    if (item) {
        if (auto* table = dynamic_cast<UITableView*>(group.get())) {
            if (auto r = table->rectForRow(*item)) {
                // Scrolls only as far as the row needs. With bounds from 100 to 500, a row at 480
                // to 540 gives the offset 540 - 400 = 140, and a row at 60 to 120 gives 60. A row
                // fully in view causes no scroll.
                const CGRect b = table->bounds();
                CGPoint offset = table->contentOffset();
                if (r->minY() < b.minY()) offset.y = r->minY();
                else if (r->maxY() > b.maxY()) offset.y = r->maxY() - b.height();
                if (offset.y != b.minY()) table->setContentOffset(table->clampedOffset(offset), false);
            }
        } else if (auto* grid = dynamic_cast<UICollectionView*>(group.get())) {
            if (auto r = itemRect(*grid, *item)) {
                const CGRect b = grid->bounds();
                if (r->minY() < b.minY() || r->maxY() > b.maxY())
                    grid->scrollToItem(*item, UICollectionView::ScrollPosition::centeredVertically, false);
                // The rectangle is read again because the vertical scroll may have created the
                // cell, and itemRect prefers a cell's own frame to the layout's.
                if (auto moved = itemRect(*grid, *item); moved && (moved->minX() < b.minX() || moved->maxX() > b.maxX()))
                    grid->scrollToItem(*item, UICollectionView::ScrollPosition::centeredHorizontally, false);
            }
        }
        // Lays out the group at its new offset before placeRing asks for the item's rectangle.
        group->layoutIfNeeded();
    }
    placeRing();
}

// False means the arrow has no use in this group and goes back to the caller. At an end, or with
// no neighbour that way, it returns true without moving, so the key is still used up.
bool UIKeyboardFocus::move(UIKey::Code arrow) {
    auto group = group_.lock();
    if (!group) return false;
    if (!item_) {
        // A menu's rows are controls one under the other: up and down go along them.
        auto* window = group->window();
        auto menu = UIMenuView::current();
        // A single control outside the open menu has no neighbours to reach by arrow.
        if (!window || !menu || !group->isDescendant(menu.get())) return false;
        if (arrow != UIKey::Code::up && arrow != UIKey::Code::down) return false;
        auto rows = groups(*window);
        auto at = std::find(rows.begin(), rows.end(), group);
        if (at == rows.end()) return false;
        if (arrow == UIKey::Code::down && at + 1 != rows.end()) focus(*(at + 1), std::nullopt);
        if (arrow == UIKey::Code::up && at != rows.begin()) focus(*(at - 1), std::nullopt);
        return true;
    }
    auto items = itemsOf(*group);
    auto at = std::find(items.begin(), items.end(), *item_);
    if (at == items.end()) return false;
    const bool vertical = arrow == UIKey::Code::up || arrow == UIKey::Code::down;
    const bool forward = arrow == UIKey::Code::down || arrow == UIKey::Code::right;
    if (dynamic_cast<UITableView*>(group.get()) || dynamic_cast<UITabBar*>(group.get())) {
        // A list moves up and down, the tab bar sideways; the other arrows are the screen's.
        if (vertical != bool(dynamic_cast<UITableView*>(group.get()))) return false;
        // Unlike Tab, arrows stop at the ends. The items form one flat list, so the step after a
        // section's last row is the next section's first.
        if (forward && at + 1 != items.end()) focus(group, *(at + 1));
        if (!forward && at != items.begin()) focus(group, *(at - 1));
        return true;
    }
    // A grid: the nearest item in the arrow's direction, those in line with this one first.
    auto from = itemRect(*group, *item_);
    if (!from) return false;
    std::optional<IndexPath> best;
    double bestScore = std::numeric_limits<double>::max();
    for (auto& candidate : items) {
        auto r = itemRect(*group, candidate);
        if (!r || candidate == *item_) continue;
        const double along = vertical ? r->midY() - from->midY() : r->midX() - from->midX();
        const double across = vertical ? r->midX() - from->midX() : r->midY() - from->midY();
        // Needs at least one point of progress in the arrow's direction, which rules out items
        // beside this one when moving vertically.
        if ((forward ? along : -along) < 1) continue;
        // Distance sideways costs three times as much. Going down, an item 200 below and straight
        // in line scores 200, while one 100 below and 120 to the side scores 100 + 360 = 460, so
        // the farther one in line wins.
        const double score = std::abs(along) + 3 * std::abs(across);
        if (score < bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    if (best) focus(group, *best);
    return true;
}

void UIKeyboardFocus::activate() {
    // group_ is weak; this strong reference keeps the group alive while its own action runs.
    auto group = group_.lock();
    if (!group) return;
    auto* window = group->window();
    if (!window) return;
    auto keep = group;
    if (auto* grid = dynamic_cast<UICollectionView*>(group.get())) {
        // A grid selects by index path, so no touch is made for it.
        if (item_) grid->selectItemByUser(*item_);
    } else if (auto* bar = dynamic_cast<UITabBar*>(group.get())) {
        auto tabs = tabsOf(*bar);
        // The tabs are listed anew, and the stored number may lie past the end if one was disabled
        // since.
        if (item_ && item_->item < int(tabs.size())) {
            auto& control = *tabs[size_t(item_->item)];
            tap(control, *window, {control.bounds().midX(), control.bounds().midY()});
        }
    } else if (auto control = item_ ? loneControl(*group, *item_) : nullptr) {
        // A row that holds one control (a switch, a menu's button) is there for it.
        tap(*control, *window, {control->bounds().midX(), control->bounds().midY()});
    } else if (auto r = item_ ? itemRect(*group, *item_) : std::optional<CGRect>(group->bounds())) {
        // A row and a control act as a tap on their middle does.
        tap(*group, *window, {r->midX(), r->midY()});
    }
    // The action may have moved or removed the item, so the ring is placed again from the current
    // state.
    placeRing();
}

// Accepts only a control that Tab could reach now. Anything else returns false and leaves the
// focus as it was.
bool UIKeyboardFocus::setFocusedGroup(const std::shared_ptr<UIView>& group) {
    auto* window = group ? group->window() : nullptr;
    if (!window || !dynamic_cast<UIControl*>(group.get())) return false;
    auto all = groups(*window);
    if (std::find(all.begin(), all.end(), group) == all.end()) return false;
    focus(group, std::nullopt);
    return true;
}

// The remembered items survive, so Tab can still return to a group's last place; the ring layer is
// kept for reuse.
void UIKeyboardFocus::clear() {
    if (ring_) ring_->removeFromSuperlayer();
    group_.reset();
    item_.reset();
}

void UIKeyboardFocus::placeRing() {
    auto group = group_.lock();
    if (!ring_) {
        // Made once and then moved from group to group.
        ring_ = CALayer::make();
        ring_->name = "focus ring";
        ring_->borderWidth = ringWidth;
        ring_->borderColor = UIColor::systemBlue();
        ring_->cornerRadius = 6;
        // Over the cells and content of the group, whatever is added to it later.
        ring_->zPosition = 1e6;
    }
    // Three cases: the item's rectangle, the whole group when no item is set, or nothing when the
    // group is gone. An item that no longer exists also gives nothing, which takes the ring away.
    std::optional<CGRect> r = group && item_ ? itemRect(*group, *item_) : group ? std::optional(group->bounds()) : std::nullopt;
    if (!group || !r) {
        ring_->removeFromSuperlayer();
        return;
    }
    // As a sublayer of the group the ring uses the coordinates itemRect answers in, so the frame
    // needs no conversion.
    if (ring_->superlayer() != &group->layer()) {
        ring_->removeFromSuperlayer();
        group->layer().addSublayer(ring_);
    }
    ring_->setFrame(*r);
    ring_->setNeedsDisplay();
}

std::optional<CGRect> UIKeyboardFocus::ringFrameInWindow() const {
    auto group = group_.lock();
    // The ring layer outlives its display, so its superlayer is what tells whether it is on the
    // current group.
    if (!group || !ring_ || ring_->superlayer() != &group->layer() || !group->window()) return std::nullopt;
    return group->convert(ring_->frame(), nullptr);
}
