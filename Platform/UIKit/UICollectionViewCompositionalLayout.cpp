/*
 * Computes the frames of a compositional layout and keeps the views on screen in step with them.
 * Each pass of layoutCompositional sets the previous items aside, has computeCompositionalFrames
 * stack the sections from the top down, then carries views over by index path, recycles the rest
 * and asks the data source for those still lacking. Sections that scroll sideways keep an offset
 * per section, which is limited by the row widths of the last pass and built into the frames of
 * the next. The offset setters therefore only store a value and request layout, while a slide also
 * leaves a record that the pass turns into an animation.
 */
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UICollectionView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using Behavior = UICollectionLayoutSectionOrthogonalScrollingBehavior;

namespace {
// Used for the animation, the slide's end time and the clean-up timer alike, so that the three
// stay in step.
constexpr double kSlideSeconds = 0.25;
}

void UICollectionViewLayout::invalidateLayout() {
    ++invalidations_;
    if (collectionView_) collectionView_->layoutInvalidated();
}

CGSize UICollectionViewLayout::collectionViewContentSize() const {
    return collectionView_ ? collectionView_->contentSize() : CGSize{};
}

// The kind alone picks the side of the container, not the axis being measured, so a height can be
// a fraction of the width: 0.5 of a 300 wide container gives 150.
double NSCollectionLayoutDimension::resolved(CGSize container) const {
    switch (kind_) {
    case Kind::fractionalWidth: return value_ * container.width;
    case Kind::fractionalHeight: return value_ * container.height;
    case Kind::absolute: return value_;
    }
    return 0;
}

// Guards the static_cast in computeCompositionalFrames. With no active layout the cast yields null
// and the answer is false.
bool UICollectionView::isCompositional() const {
    return dynamic_cast<const UICollectionViewCompositionalLayout*>(active_.get()) != nullptr;
}

void UICollectionView::registerSupplementaryNib(const std::string& nibName, const std::string& kind,
                                                const std::string& identifier) {
    supplementaryPools_[kind].registerNib(nibName, identifier);
}

void UICollectionView::registerSupplementaryClass(SupplementaryFactory factory, const std::string& kind,
                                                  const std::string& identifier) {
    supplementaryPools_[kind].registerClass(std::move(factory), identifier);
}

std::shared_ptr<UICollectionReusableView> UICollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& identifier, const IndexPath&) {
    // Each kind has its own pool, so one identifier can be registered separately for headers and
    // footers. Callers do not get null back: a failed dequeue ends the program.
    auto view = supplementaryPools_[kind].dequeue(identifier);
    if (!view) {
        std::fprintf(stderr,
                     "could not dequeue a %s view with identifier %s: register a nib or a class for it\n",
                     kind.c_str(), identifier.c_str());
        std::abort();
    }
    return view;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::supplementaryView(const std::string& kind,
                                                                              const IndexPath& indexPath) const {
    // The bounds are tested again because the view may have scrolled since the last pass, which
    // leaves a view attached that is no longer visible.
    for (auto& s : supplementaries_)
        if (s.kind == kind && s.section == indexPath.section && s.view && s.frame.intersects(bounds())) return s.view;
    return nullptr;
}

std::optional<CGRect> UICollectionView::frameForSupplementaryElement(const std::string& kind, int section) const {
    for (auto& s : supplementaries_)
        if (s.kind == kind && s.section == section) return s.frame;
    return std::nullopt;
}

double UICollectionView::orthogonalContentOffset(int section) const {
    auto it = orthogonalOffsets_.find(section);
    return it == orthogonalOffsets_.end() ? 0 : it->second;
}

double UICollectionView::maxOrthogonalOffset(int section) const {
    if (section < 0 || section >= int(rows_.size())) return 0;
    // Content 900 wide in a 320 wide view can move by 580; content narrower than the view cannot
    // move at all.
    return std::max(0.0, rows_[section].contentWidth - bounds().width());
}

void UICollectionView::setOrthogonalContentOffset(int section, double x) {
    if (section < 0 || section >= int(rows_.size()) || rows_[section].behavior == Behavior::none) return;
    // The limit comes from the last pass, so before the first one rows_ is empty and the call
    // above has already returned.
    x = std::clamp(x, 0.0, maxOrthogonalOffset(section));
    if (orthogonalContentOffset(section) == x) return;
    orthogonalOffsets_[section] = x;
    setNeedsLayout();
}

void UICollectionView::slideOrthogonal(int section, double x) {
    const double from = orthogonalContentOffset(section);
    setOrthogonalContentOffset(section, x);
    const double to = orthogonalContentOffset(section);
    if (std::abs(to - from) < 0.5) return;
    const double until = Clock::currentTime() + kSlideSeconds;
    // The offset already holds its final value, and the record tells the pass how far back the row
    // was: going from 0 to 300, a cell now at x 20 was at 20 + 300 = 320. It must be set before
    // layoutIfNeeded, which reads it.
    slide_ = Slide{section, to - from, until, true};
    layoutIfNeeded();
    std::weak_ptr<UIView> weak = shared();
    DispatchQueue::main()->asyncAfter(kSlideSeconds, [weak, until] {
        auto self = std::static_pointer_cast<UICollectionView>(weak.lock());
        // A newer slide has replaced `until`, so the timer of an older one leaves it alone. The
        // extra pass lets cells that glided off screen be recycled.
        if (!self || !self->slide_ || self->slide_->until != until) return;
        self->slide_.reset();
        self->setNeedsLayout();
    });
}

// Picks the resting offset after a drag. A positive velocity lowers the offset: x 250 at velocity
// -800 projects to 330, and with a pitch of 200 that rounds to index 2, offset 400. Continuous
// rows ignore the velocity and stay where they are, within limits.
double UICollectionView::settledOrthogonalOffset(int section, double x, double velocity) const {
    if (section < 0 || section >= int(rows_.size())) return 0;
    const RowInfo& row = rows_[section];
    const double top = maxOrthogonalOffset(section);
    // Where a flick would carry the row, a tenth of a second on.
    const double projected = x - velocity * 0.1;
    double pitch = 0;
    switch (row.behavior) {
    case Behavior::none:
    case Behavior::continuous: return std::clamp(x, 0.0, top);
    case Behavior::paging: pitch = bounds().width() - row.leading - row.trailing; break;
    case Behavior::continuousGroupLeadingBoundary:
    case Behavior::groupPaging:
    case Behavior::groupPagingCentered: pitch = row.groupWidth + row.spacing; break;
    }
    // Insets as wide as the view leave no pitch to divide by.
    if (pitch <= 0) return std::clamp(x, 0.0, top);
    double index = std::round(projected / pitch);
    if (row.behavior == Behavior::groupPaging || row.behavior == Behavior::groupPagingCentered) {
        // One swipe moves one group at most.
        const double from = std::round(orthogonalDragStart_ / pitch);
        // A drag begun at 400 with pitch 200 starts from index 2, so even a flick projected to
        // index 5 stops at 3.
        index = std::clamp(index, from - 1, from + 1);
    }
    double target = index * pitch;
    // Puts the middle of the group at the middle of the view. With leading 20, group width 200,
    // pitch 210 and a 320 wide view, index 1 gives 210 + 20 + 100 - 160 = 170.
    if (row.behavior == Behavior::groupPagingCentered)
        target += row.leading + row.groupWidth / 2 - bounds().width() / 2;
    return std::clamp(target, 0.0, top);
}

std::optional<int> UICollectionView::orthogonalSectionAt(CGPoint point) const {
    for (size_t s = 0; s < rows_.size(); ++s)
        if (rows_[s].behavior != Behavior::none && rows_[s].band.height() > 0 && rows_[s].band.contains(point))
            return int(s);
    return std::nullopt;
}

// Requires a compositional active_. It rebuilds items_ and supplementaries_ without views, so the
// caller must have moved the old lists out first, or their views would be lost to reuse.
void UICollectionView::computeCompositionalFrames() {
    auto source = dataSource.lock();
    auto& layout = static_cast<UICollectionViewCompositionalLayout&>(*active_);
    const CGRect b = bounds();
    const int sections = source ? std::max(0, source->numberOfSections(*this)) : 0;
    // Section descriptions are cached across scrolling, which changes only the origin of the
    // bounds. Item counts are asked for on each pass.
    if (sectionsDirty_ || !(sectionsSize_ == b.size) || int(sections_.size()) != sections) {
        sections_.clear();
        for (int s = 0; s < sections; ++s) sections_.push_back(layout.sectionAt(s));
        sectionsDirty_ = false;
        sectionsSize_ = b.size;
    }
    items_.clear();
    supplementaries_.clear();
    rows_.assign(sections, RowInfo{});
    shownCounts_.assign(sections, 0);
    shownCountsValid_ = true;
    double y = 0;
    for (int s = 0; s < sections; ++s) {
        shownCounts_[s] = source ? std::max(0, source->numberOfItemsInSection(*this, s)) : 0;
        RowInfo& row = rows_[s];
        const auto& section = sections_[s];
        row.band = {0, y, b.width(), 0};
        if (!section || !section->group) continue;
        const NSDirectionalEdgeInsets in = section->contentInsets;
        // Fractions are taken of the area inside the insets: 320 less 16 on both sides leaves 288.
        const CGSize container{std::max(0.0, b.width() - in.leading - in.trailing),
                               std::max(0.0, b.height() - in.top - in.bottom)};
        // Advances y, so several headers or footers stack up. They respect the side insets but lie
        // outside the top and bottom ones, since in.top is added after the headers and in.bottom
        // before the footers.
        auto place = [&](const NSCollectionLayoutBoundarySupplementaryItem& item) {
            const CGSize size = item.layoutSize.resolved(container);
            double x = in.leading;
            switch (item.alignment) {
            case NSRectAlignment::top:
            case NSRectAlignment::bottom:
            case NSRectAlignment::none: x += (container.width - size.width) / 2; break;
            case NSRectAlignment::topTrailing:
            case NSRectAlignment::bottomTrailing:
            case NSRectAlignment::trailing: x += container.width - size.width; break;
            default: break;
            }
            supplementaries_.push_back({item.elementKind, s, {x, y, size.width, size.height}, nullptr});
            y += size.height;
        };
        for (auto& item : section->boundarySupplementaryItems)
            if (item && !item->isBelow()) place(*item);
        y += in.top;

        const auto& group = *section->group;
        const CGSize groupSize = group.layoutSize.resolved(container);
        const int perGroup = std::max<int>(1, int(group.subitems.size()));
        const int count = shownCounts_[s];
        // Rounds up, so 7 items at 3 per group make 3 groups, the last holding one. perGroup is at
        // least 1, which keeps a group without subitems from dividing by zero.
        const int groups = (count + perGroup - 1) / perGroup;
        const bool sideways = section->orthogonalScrollingBehavior != Behavior::none;
        const double spacing = section->interGroupSpacing;
        row.behavior = section->orthogonalScrollingBehavior;
        row.groupWidth = groupSize.width;
        row.spacing = spacing;
        row.leading = in.leading;
        row.trailing = in.trailing;
        // Three groups of 200 with spacing 10 and insets of 16 give 16 + 600 + 20 + 16 = 652. The
        // max keeps an empty row from subtracting a gap.
        row.contentWidth = in.leading + groups * groupSize.width + std::max(0, groups - 1) * spacing + in.trailing;
        const double rowHeight =
            groups == 0 ? 0 : sideways ? groupSize.height : groups * groupSize.height + (groups - 1) * spacing;
        row.band = {0, y, b.width(), rowHeight};
        if (sideways) {
            // Keep the row's offset within its content (a reload may have shortened it).
            double& offset = orthogonalOffsets_[s];
            offset = std::clamp(offset, 0.0, std::max(0.0, row.contentWidth - b.width()));
        }
        const double shift = sideways ? orthogonalContentOffset(s) : 0;
        for (int g = 0; g < groups; ++g) {
            // With leading 16, groups of 200, spacing 10 and a shift of 210, group 1 lands at 16 +
            // 210 - 210 = 16.
            double x = sideways ? in.leading + g * (groupSize.width + spacing) - shift : in.leading;
            const double gy = sideways ? y : y + g * (groupSize.height + spacing);
            for (int k = 0; k < perGroup; ++k) {
                const int index = g * perGroup + k;
                if (index >= count) break;
                const NSCollectionLayoutItem& sub =
                    group.subitems.empty() || !group.subitems[k] ? static_cast<const NSCollectionLayoutItem&>(group)
                                                                 : *group.subitems[k];
                // A group standing in for its own item is already resolved; resolving it against
                // itself would apply a fraction twice, turning a half into a quarter.
                const CGSize size = &sub == &group ? groupSize : sub.layoutSize.resolved(groupSize);
                const NSDirectionalEdgeInsets ci = sub.contentInsets;
                items_.push_back({{index, s},
                                  {x + ci.leading, gy + ci.top, std::max(0.0, size.width - ci.leading - ci.trailing),
                                   std::max(0.0, size.height - ci.top - ci.bottom)},
                                  nullptr});
                // Advances by the full size, so an item's insets shrink its cell without moving
                // its neighbours.
                x += size.width + group.interItemSpacing;
            }
        }
        y += rowHeight + in.bottom;
        for (auto& item : section->boundarySupplementaryItems)
            if (item && item->isBelow()) place(*item);
    }
    setContentSize({b.width(), y});
}

void UICollectionView::recycle(const std::shared_ptr<UICollectionViewCell>& cell) { cells_.recycle(cell); }

void UICollectionView::recycle(const std::shared_ptr<UICollectionReusableView>& view, const std::string& kind) {
    if (view) supplementaryPools_[kind].recycle(view);
}

void UICollectionView::layoutCompositional(bool reload) {
    std::vector<Item> oldItems = std::move(items_);
    std::vector<Supplementary> oldSupplementaries = std::move(supplementaries_);
    if (reload) {
        // After a reload an old index path may mean another item, so no view is matched by path
        // and a running slide ends.
        slide_.reset();
        for (auto& item : oldItems) recycle(item.cell);
        for (auto& s : oldSupplementaries) recycle(s.view, s.kind);
        oldItems.clear();
        oldSupplementaries.clear();
    }
    computeCompositionalFrames();
    const CGRect visible = bounds();
    const bool gliding = slide_ && Clock::currentTime() < slide_->until;
    // Only the first pass of a slide starts the animation; later ones set frames directly.
    const bool glideStarts = gliding && slide_->fresh;
    if (slide_) slide_->fresh = false;
    // Reads slide_ unchecked, so call it only for an item that inGlide accepts.
    auto before = [&](const Item& item) {
        CGRect f = item.frame;
        f.origin.x += slide_->shift;
        return f;
    };
    auto inGlide = [&](const Item& item) { return gliding && item.indexPath.section == slide_->section; };
    // Also counts cells that are leaving: after a shift of 300 a cell at x -180 was at 120, and it
    // must stay attached to be seen gliding out.
    auto onScreen = [&](const Item& item) {
        return item.frame.intersects(visible) || (inGlide(item) && before(item).intersects(visible));
    };
    // Views still on screen stay with their item; the others go back to the spares first, so
    // that the ones coming on screen in this pass can reuse them.
    std::map<IndexPath, size_t> itemAt;
    for (size_t i = 0; i < items_.size(); ++i) itemAt[items_[i].indexPath] = i;
    for (auto& old : oldItems) {
        if (!old.cell) continue;
        auto it = itemAt.find(old.indexPath);
        if (it != itemAt.end() && onScreen(items_[it->second]))
            items_[it->second].cell = old.cell;
        else
            recycle(old.cell);
    }
    for (auto& old : oldSupplementaries) {
        if (!old.view) continue;
        auto it = std::find_if(supplementaries_.begin(), supplementaries_.end(), [&](const Supplementary& s) {
            return s.kind == old.kind && s.section == old.section;
        });
        // The last test lets a slot take one view; a second old view of the same kind and section
        // is recycled.
        if (it != supplementaries_.end() && it->frame.intersects(visible) && !it->view)
            it->view = old.view;
        else
            recycle(old.view, old.kind);
    }
    auto source = dataSource.lock();
    for (auto& item : items_) {
        if (item.cell || !onScreen(item) || !source) continue;
        item.cell = source->cellForItemAt(*this, item.indexPath);
        if (!item.cell) continue;
        // Set each time, because a reused cell may still carry the selection of its former item.
        item.cell->setSelected(selected_.count(item.indexPath) != 0);
        // Cells sit below anything else the owner added (decorations that scroll along).
        insertSubview(item.cell, 0);
        // A cell joining a glide starts where the row was, and moves with the others.
        if (glideStarts && inGlide(item)) UIView::performWithoutAnimation([&] { item.cell->setFrame(before(item)); });
        // Called once the cell is attached and its selection set, but before the loop below gives
        // it its final frame.
        if (auto watcher = delegate.lock()) watcher->willDisplay(*this, *item.cell, item.indexPath);
    }
    for (auto& s : supplementaries_) {
        if (s.view || !s.frame.intersects(visible) || !source) continue;
        s.view = source->viewForSupplementaryElementOfKind(*this, s.kind, {0, s.section});
        if (s.view) insertSubview(s.view, 0);
    }
    for (auto& item : items_) {
        if (!item.cell) continue;
        if (glideStarts && inGlide(item))
            UIView::animate(kSlideSeconds, [&] { item.cell->setFrame(item.frame); });
        else
            item.cell->setFrame(item.frame);
    }
    for (auto& s : supplementaries_)
        if (s.view) s.view->setFrame(s.frame);
}

void UICollectionView::setContentOffset(CGPoint offset, bool animated) {
    UIScrollView::setContentOffset(offset, animated);
    // Cells come and go with what is on screen.
    setNeedsLayout();
}

bool UICollectionView::scrollWheel(const CGPoint& delta) { return UIScrollView::scrollWheel(delta); }

bool UICollectionView::scrollWheelAt(CGPoint point, CGPoint delta) {
    // A mostly sideways scroll over a row belongs to that row. At the row's end it returns false
    // without trying the outer view; scrolls elsewhere, or with equal deltas, go to scrollWheel.
    if (isCompositional() && std::abs(delta.x) > std::abs(delta.y)) {
        if (auto row = orthogonalSectionAt(point)) {
            const double before = orthogonalContentOffset(*row);
            setOrthogonalContentOffset(*row, before + delta.x);
            if (orthogonalContentOffset(*row) != before) {
                layoutIfNeeded();
                return true;
            }
            return false;
        }
    }
    return scrollWheel(delta);
}
