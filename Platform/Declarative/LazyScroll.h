#pragma once
// A horizontal scroll view over a row of equally wide items that are made lazily: only the
// items in or near the visible part exist, so a row of thousands costs what a screenful does.
// A proxy (the reader's) scrolls an item, by its id, to a place in the view. Main thread only.

#include "Platform/Declarative/View.h"

#include <functional>
#include <memory>
#include <optional>

class UIScrollView;

class ScrollViewProxy {
public:
    // Scrolls so that the item of id `index` sits at `anchor` (0 leading, 0.5 centre, 1
    // trailing) of the visible width, within the content's limits. Inside `withAnimation` the
    // offset moves with that animation on the shared clock (the items at the new place are made
    // at once); otherwise it jumps.
    void scrollTo(int index, double anchor = 0.5) const;
    // The item indices made now (first, one past the last); tests look at laziness with it.
    std::pair<int, int> madeRange() const;

    struct Geometry {
        int count = 0;
        double itemWidth = 0, spacing = 0, padding = 0;
        std::pair<int, int> made{0, 0};
    };
    std::weak_ptr<UIScrollView> scrollView;
    Geometry geometry;
    // A scroll asked for before the view had its width: done at its first layout.
    std::optional<std::pair<int, double>> pending;
};

struct LazyHStackLayout {
    int count = 0;
    double itemWidth = 0;
    double spacing = 8;
    // Before the first and after the last item.
    double horizontalPadding = 16;
    std::function<AnyView(int index)> item;
    // The item centred when the view first shows (without animation). The first items made are
    // those around it, so the start of a long row is never made for nothing.
    std::optional<int> initialIndex;
    // Filled in when the view is shown; may be shared with actions.
    std::shared_ptr<ScrollViewProxy> proxy;
};

AnyView LazyHScrollView(LazyHStackLayout layout);
