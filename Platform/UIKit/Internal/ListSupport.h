#pragma once
// What the table and the collection view do alike: cells handed out again by reuse identifier,
// the empty-state view shown over a list with nothing in it, and the drag that selects what it
// passes. Main thread only.

#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/IndexPath.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Factories by reuse identifier (from a nib or from code) and the spares of each that left the
// screen. The views keep their identifier in `reuseIdentifier_`.
template <class View>
class ReusePool {
public:
    using Factory = std::function<std::shared_ptr<View>()>;

    // Views for `identifier` come from the first top-level view of the nib.
    void registerNib(const std::string& nibName, const std::string& identifier) {
        factories_[identifier] = [nibName]() -> std::shared_ptr<View> {
            auto objects = UINib::instantiate(nibName);
            return objects.empty() ? nullptr : std::dynamic_pointer_cast<View>(objects.front());
        };
    }
    void registerClass(Factory factory, const std::string& identifier) { factories_[identifier] = std::move(factory); }
    bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) != 0; }

    // A spare one, prepared for reuse, else a new one; nullptr when nothing is registered for
    // `identifier` (or its nib holds no such view).
    std::shared_ptr<View> dequeue(const std::string& identifier) {
        auto& spare = spare_[identifier];
        if (!spare.empty()) {
            auto view = spare.back();
            spare.pop_back();
            view->prepareForReuse();
            return view;
        }
        auto it = factories_.find(identifier);
        std::shared_ptr<View> view = it == factories_.end() ? nullptr : it->second();
        if (view) view->reuseIdentifier_ = identifier;
        return view;
    }

    // Takes the view off screen and keeps it for the next dequeue of its identifier.
    void recycle(std::shared_ptr<View> view) {
        if (!view) return;
        view->removeFromSuperview();
        auto& spare = spare_[view->reuseIdentifier_];
        spare.push_back(std::move(view));
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<View>>> spare_;
};

// The empty-state view of a list: shown over it while it has nothing, with the list's scrolling
// off meanwhile (unless the view allows it) and given back after.
class EmptyStateSlot {
public:
    const std::shared_ptr<EmptyStateView>& view() const { return view_; }
    bool isShowing(const UIScrollView& list) const { return view_ && view_->superview() == &list; }
    // The list lays itself out again to show the new one.
    void set(UIScrollView& list, std::shared_ptr<EmptyStateView> view);
    void update(UIScrollView& list, bool empty);

private:
    void hide(UIScrollView& list);
    std::shared_ptr<EmptyStateView> view_;
    bool scrollEnabledBefore_ = true;
};

// A drag with multiple selection that, once the delegate lets it begin, selects what lies between
// where it began and the finger instead of scrolling. `start` is the list's memory of where it
// began; `allowed` whether the list selects several now; `indexPathAt` finds an index path at a
// point; `unselectedBetween(low, high)` lists those in that range not yet selected, in index
// order; `select` selects one and tells the delegate. Returns whether the drag is taken.
template <class List, class Delegate, class IndexPathAt, class UnselectedBetween, class Select>
bool trackDragSelection(std::optional<IndexPath>& start, UIPanGestureRecognizer& pan, List& list,
                        const std::shared_ptr<Delegate>& owner, bool allowed, IndexPathAt indexPathAt,
                        UnselectedBetween unselectedBetween, Select select) {
    using State = UIGestureRecognizer::State;
    if (pan.state() == State::began) {
        start.reset();
        if (!owner || !allowed) return false;
        const CGPoint at = pan.location(&list), moved = pan.translation(&list);
        auto first = indexPathAt(CGPoint{at.x - moved.x, at.y - moved.y});
        if (!first || !owner->shouldBeginMultipleSelectionInteraction(list, *first)) return false;
        start = first;
        owner->didBeginMultipleSelectionInteraction(list, *first);
    }
    if (!start) return false;
    const IndexPath from = *start;
    if (auto here = indexPathAt(pan.location(&list))) {
        const std::vector<IndexPath> passed = unselectedBetween(std::min(from, *here), std::max(from, *here));
        for (const auto& indexPath : passed) select(indexPath);
    }
    if (pan.state() == State::ended || pan.state() == State::cancelled) {
        start.reset();
        if (owner) owner->didEndMultipleSelectionInteraction(list);
    }
    return true;
}
