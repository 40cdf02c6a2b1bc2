/*
 * Lays out a horizontal row whose items are built only for indices near the visible part. An
 * offset change invalidates the node; `children()` then turns the offset into an index range and
 * leaves it in `kindState`, where `placeChildren()` finds it to give each view its place in the
 * full row. The proxy is the shared state: `updateContentView()` fills its geometry, `scrollTo()`
 * reads it, and a request that comes before the width is known waits in `pending` until a layout
 * with a width.
 */
#include "Platform/Declarative/LazyScroll.h"

#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIScrollView.h"

#include <algorithm>
#include <cmath>

namespace {

// Tells its node when the offset moves, so that the items coming into view are made.
class LazyScrollView final : public UIScrollView {
public:
    std::function<void()> onScroll;
    void setContentOffset(CGPoint offset, bool animated) override {
        // The base call comes first, so that the range worked out after the callback rests on the
        // new offset.
        UIScrollView::setContentOffset(offset, animated);
        if (onScroll) onScroll();
    }
};

// n items have n - 1 gaps: 3 items of 100 with spacing 8 and padding 16 give 32 + 300 + 16 = 348.
// An empty row returns early, or it would count -1 gaps.
double contentWidth(const ScrollViewProxy::Geometry& g) {
    if (g.count <= 0) return 2 * g.padding;
    return 2 * g.padding + g.count * g.itemWidth + (g.count - 1) * g.spacing;
}

struct LazyScrollKind final : ViewKind {
    LazyHStackLayout layout;
    explicit LazyScrollKind(LazyHStackLayout s) : layout(std::move(s)) {}
    std::type_index type() const override { return typeid(LazyScrollKind); }

    std::shared_ptr<UIView> makeContentView(ViewNode& node) const override {
        auto view = std::make_shared<LazyScrollView>();
        view->showsVerticalScrollIndicator = false;
        ViewNode* owner = &node;
        // The callback holds a bare pointer to the node, so `dismantleContentView()` has to clear
        // it before the node goes away.
        view->onScroll = [owner] { owner->invalidate(); };
        // Queued rather than done here, since centring (0.5) needs a width; `placeChildren()`
        // carries it out.
        if (layout.proxy && layout.initialIndex) layout.proxy->pending = std::make_pair(*layout.initialIndex, 0.5);
        return view;
    }
    void dismantleContentView(UIView& view, ViewNode&) const override {
        static_cast<LazyScrollView&>(view).onScroll = nullptr;
    }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues&) const override {
        auto& scroll = static_cast<LazyScrollView&>(view);
        scroll.showsHorizontalScrollIndicator = true;
        if (layout.proxy) {
            // The proxy holds the view weakly, so sharing the proxy with actions does not keep the
            // view alive.
            layout.proxy->scrollView = std::static_pointer_cast<UIScrollView>(view.shared());
            layout.proxy->geometry.count = layout.count;
            layout.proxy->geometry.itemWidth = layout.itemWidth;
            layout.proxy->geometry.spacing = layout.spacing;
            layout.proxy->geometry.padding = layout.horizontalPadding;
        }
    }

    // The items in view, and one screenful either side.
    std::pair<int, int> visibleRange(ViewNode& node) const {
        // Returns a half-open range. With a step of 100, padding 16, width 400 and offset 1000,
        // first is floor(584 / 100) = 5 and last is ceil(1784 / 100) = 18, so items 5 to 17 are
        // made.
        auto* scroll = static_cast<UIScrollView*>(node.contentView().get());
        double x = scroll->contentOffset().x, width = scroll->bounds().size.width;
        double step = layout.itemWidth + layout.spacing;
        // Also keeps the divisions below from dividing by zero.
        if (step <= 0 || layout.count <= 0) return {0, 0};
        if (width <= 0) {
            // Before the first layout: a guessed screenful around where the view will open.
            width = 1024;
            if (layout.initialIndex) x = layout.horizontalPadding + *layout.initialIndex * step - width / 2;
        }
        int first = int(std::floor((x - width - layout.horizontalPadding) / step));
        int last = int(std::ceil((x + 2 * width - layout.horizontalPadding) / step));
        // Both ends are clamped to `count`, not `count - 1`, because `last` is one past the final
        // item.
        return {std::clamp(first, 0, layout.count), std::clamp(last, 0, layout.count)};
    }

    std::vector<AnyView> children(ViewNode& node) const override {
        auto [first, last] = visibleRange(node);
        // The child views carry no index of their own, so `placeChildren()` needs the first one
        // from here.
        node.kindState = std::make_pair(first, last);
        if (layout.proxy) layout.proxy->geometry.made = {first, last};
        std::vector<std::pair<std::string, AnyView>> rows;
        // The index serves as the row's key, so an item that stays in range keeps the same key
        // from pass to pass.
        for (int i = first; i < last; ++i)
            rows.emplace_back(std::to_string(i), layout.item(i));
        return {ForEachViews(std::move(rows))};
    }
    CGSize sizeThatFits(ViewNode& node, CGSize proposal) const override {
        double height = 0;
        // Only the items made now are measured, so the height is that of the tallest among them.
        for (auto& child : node.children())
            height = std::max(height, child->measure({layout.itemWidth, proposal.height}).height);
        double width = std::isfinite(proposal.width) ? proposal.width : contentWidth(layout.proxy ? layout.proxy->geometry : ScrollViewProxy::Geometry{layout.count, layout.itemWidth, layout.spacing, layout.horizontalPadding});
        return {width, std::isfinite(proposal.height) ? std::min(proposal.height, std::max(height, 0.0)) : height};
    }
    void placeChildren(ViewNode& node, CGRect content) const override {
        auto* scroll = static_cast<UIScrollView*>(node.contentView().get());
        ScrollViewProxy::Geometry g{layout.count, layout.itemWidth, layout.spacing, layout.horizontalPadding};
        // Set before the pending scroll runs, because `scrollTo()` limits its target to the
        // content.
        scroll->setContentSize({contentWidth(g), content.size.height});
        if (layout.proxy && layout.proxy->pending && content.size.width > 0) {
            auto [index, anchor] = *layout.proxy->pending;
            // Cleared before the call: `scrollTo()` may queue the request again if the bounds
            // still have no width, and a later reset would lose it.
            layout.proxy->pending.reset();
            UIView::performWithoutAnimation([&] { layout.proxy->scrollTo(index, anchor); });
        }
        auto range = std::any_cast<std::pair<int, int>>(&node.kindState);
        int index = range ? range->first : 0;
        for (auto& child : node.children()) {
            CGSize s = child->measure({layout.itemWidth, content.size.height});
            // Positions count from the start of the whole row: with a step of 100 and padding 16,
            // a range starting at 5 puts its first view at x = 516.
            double x = layout.horizontalPadding + index * (layout.itemWidth + layout.spacing);
            child->place({x, (content.size.height - s.height) / 2, layout.itemWidth, s.height});
            ++index;
        }
    }
};

} // namespace

void ScrollViewProxy::scrollTo(int index, double anchor) const {
    auto scroll = scrollView.lock();
    if (!scroll || index < 0 || index >= geometry.count) return;
    double width = scroll->bounds().size.width;
    if (width <= 0) {
        // A later request replaces the waiting one. The cast is needed because `scrollTo()` is
        // const.
        const_cast<ScrollViewProxy*>(this)->pending = std::make_pair(index, anchor);
        return;
    }
    double itemX = geometry.padding + index * (geometry.itemWidth + geometry.spacing);
    // Lines up the same fraction of the item and of the view. For an item 92 wide at 1016 in a
    // width of 400, anchor 0 gives 1016, 0.5 gives 862 and 1 gives 708, before clamping.
    double x = itemX + geometry.itemWidth * anchor - width * anchor;
    CGPoint target = scroll->clampedOffset({x, scroll->contentOffset().y});
    if (const auto& animation = currentAnimation()) {
        Animation once = *animation;
        // A scroll has one destination, so a repeating animation is cut to a single run.
        once.repeatsForever = false;
        UIView::animate(once.duration, 0, once.options() | UIViewAnimationOptions::beginFromCurrentState,
                        [&] { scroll->setContentOffset(target, false); });
    } else {
        scroll->setContentOffset(target, false);
    }
}

std::pair<int, int> ScrollViewProxy::madeRange() const { return geometry.made; }

AnyView LazyHScrollView(LazyHStackLayout layout) { return AnyView(std::make_shared<LazyScrollKind>(std::move(layout))); }
