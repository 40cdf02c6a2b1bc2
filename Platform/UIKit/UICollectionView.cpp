/*
 * Turns the data source's counts and sizes into item frames, then keeps cells only for items near
 * the visible area. Reloads and layout changes just set flags and ask for a pass; layoutSubviews()
 * reads them, rebuilds the flow frames and moves cells between old items, the spares and new
 * items. Frame queries, selection and touches work on the item list already built, not on the data
 * source's present state. A compositional layout does its own placing, while the same queries and
 * selection serve it.
 */
#include "Platform/UIKit/UICollectionView.h"

#include "Platform/UIKit/Internal/OwnLayout.h"
#include "Platform/UIKit/UIGestureRecognizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// A null layout is replaced by a default flow layout. active_ is initialised from the member
// layout_, which works because layout_ is declared before it.
UICollectionView::UICollectionView(const CGRect& frame, std::shared_ptr<UICollectionViewFlowLayout> layout)
    : UIScrollView(frame),
      layout_(layout ? std::move(layout) : std::make_shared<UICollectionViewFlowLayout>()),
      active_(layout_) {
    layout_->collectionView_ = this;
}

// Layouts are shared and can outlive the view, so their back pointers are cleared. The test leaves
// alone a layout that has meanwhile been given to another view.
UICollectionView::~UICollectionView() {
    if (active_->collectionView_ == this) active_->collectionView_ = nullptr;
    if (layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

void UICollectionView::setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout) {
    if (!layout) layout = layout_;
    if (layout == active_) return;
    if (active_->collectionView_ == this) active_->collectionView_ = nullptr;
    active_ = std::move(layout);
    active_->collectionView_ = this;
    // Every cell is handed out again under the new layout.
    needsReload_ = true;
    sectionsDirty_ = true;
    setNeedsLayout();
}

void UICollectionView::registerNib(const std::string& nibName, const std::string& identifier) {
    cells_.registerNib(nibName, identifier);
}

void UICollectionView::registerClass(CellFactory factory, const std::string& identifier) {
    cells_.registerClass(std::move(factory), identifier);
}

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCell(const std::string& identifier,
                                                                            const IndexPath&) {
    auto cell = cells_.dequeue(identifier);
    if (!cell) {
        std::fprintf(stderr,
                     "could not dequeue a cell with identifier %s: register a nib or a class for it\n",
                     identifier.c_str());
        std::abort();
    }
    return cell;
}

void UICollectionView::reloadData() {
    // Nothing is asked here, so several calls before the next pass cost one reload.
    needsReload_ = true;
    sectionsDirty_ = true;
    setNeedsLayout();
}

int UICollectionView::numberOfItemsInSection(int section) const {
    auto source = dataSource.lock();
    return source ? std::max(0, source->numberOfItemsInSection(const_cast<UICollectionView&>(*this), section))
                  : 0;
}

int UICollectionView::numberOfSections() const {
    if (shownCountsValid_ && !needsReload_) return int(shownCounts_.size());
    auto source = dataSource.lock();
    return source ? std::max(0, source->numberOfSections(const_cast<UICollectionView&>(*this))) : 0;
}

// Places items one after another across a line and starts a new line when the next does not fit.
// `cross` is the end of the last item measured from the section's inner edge, `lineStart` and
// `lineDepth` give the line's place and thickness along the scroll direction. Gaps stay at their
// minimum; room left over in a line is not shared out.
void UICollectionView::computeFrames() {
    auto source = dataSource.lock();
    auto flow = delegate.lock();
    UICollectionViewFlowLayout& layout = *layout_;
    bool horizontal = layout.scrollDirection == UICollectionViewFlowLayout::ScrollDirection::horizontal;
    CGRect b = bounds();
    int sections = source ? source->numberOfSections(*this) : 0;
    shownCounts_.assign(std::max(0, sections), 0);
    shownCountsValid_ = true;
    std::vector<Item> items;
    items.reserve(items_.size());
    double along = 0; // end of the content along the scroll direction
    double widest = 0;
    for (int s = 0; s < sections; ++s) {
        UIEdgeInsets inset =
            (flow ? flow->insetForSectionAt(*this, layout, s) : std::nullopt).value_or(layout.sectionInset);
        double lineGap = (flow ? flow->minimumLineSpacingForSectionAt(*this, layout, s) : std::nullopt)
                             .value_or(layout.minimumLineSpacing);
        double itemGap = (flow ? flow->minimumInteritemSpacingForSectionAt(*this, layout, s) : std::nullopt)
                             .value_or(layout.minimumInteritemSpacing);
        double crossStart = horizontal ? inset.top : inset.left;
        double crossRoom = (horizontal ? b.height() : b.width()) -
                           (horizontal ? inset.top + inset.bottom : inset.left + inset.right);
        double lineStart = along + (horizontal ? inset.left : inset.top);
        double lineDepth = 0, cross = 0;
        bool lineEmpty = true;
        int count = std::max(0, source->numberOfItemsInSection(*this, s));
        shownCounts_[s] = count;
        for (int i = 0; i < count; ++i) {
            IndexPath ip{i, s};
            CGSize size =
                (flow ? flow->sizeForItemAt(*this, layout, ip) : std::nullopt).value_or(layout.itemSize);
            double itemCross = horizontal ? size.height : size.width;
            double itemAlong = horizontal ? size.width : size.height;
            // In 320 points with 50 wide items and gaps of 10, five items end at 290; the sixth
            // would need 350 and wraps. The first item of a line is placed even if it is too wide,
            // since wrapping it would only add an empty line gap. The small tolerance keeps
            // rounding from pushing out an item that exactly fits.
            if (!lineEmpty && cross + itemGap + itemCross > crossRoom + 1e-9) {
                lineStart += lineDepth + lineGap;
                lineDepth = 0;
                cross = 0;
                lineEmpty = true;
            }
            double c = crossStart + (lineEmpty ? 0 : cross + itemGap);
            CGRect f = horizontal ? CGRect{lineStart, c, size.width, size.height}
                                  : CGRect{c, lineStart, size.width, size.height};
            items.push_back({ip, f, nullptr});
            cross = c - crossStart + itemCross;
            lineDepth = std::max(lineDepth, itemAlong);
            widest = std::max(widest, horizontal ? f.maxY() + inset.bottom : f.maxX() + inset.right);
            lineEmpty = false;
        }
        // A section without items still takes up its two insets along the scroll direction.
        along = lineStart + lineDepth + (horizontal ? inset.right : inset.bottom);
    }
    items_ = std::move(items);
    // Called from this view's own pass, which places the cells for that size next.
    OwnLayoutChanges own(*this);
    setContentSize(horizontal ? CGSize{along, std::max(widest, 0.0)} : CGSize{std::max(widest, 0.0), along});
}

void UICollectionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // The data source and delegate run the owner's code during the pass; this reference keeps the
    // view alive should they release it.
    auto keep = shared();
    if (isCompositional()) {
        bool reload = needsReload_;
        // Cleared before the pass, so that a reload asked for by a callback during it survives for
        // the next one.
        needsReload_ = false;
        layoutCompositional(reload);
        emptyState_.update(*this, items_.empty());
        return;
    }
    std::vector<Item> old = std::move(items_);
    if (needsReload_) {
        needsReload_ = false;
        OwnLayoutChanges own(*this);
        for (auto& item : old) recycle(item.cell);
        old.clear();
    }
    computeFrames();
    // Only items on screen, and a screen's length either side so that a short animated scroll
    // does not show gaps, hold cells: a list of thousands must not build a view per item.
    CGRect live = bounds();
    // With the visible top at 1000 and a height of 600, a vertical list holds cells from 400 to
    // 2200.
    if (layout_->scrollDirection == UICollectionViewFlowLayout::ScrollDirection::horizontal)
        live = {live.minX() - live.width(), live.minY(), live.width() * 3, live.height()};
    else
        live = {live.minX(), live.minY() - live.height(), live.width(), live.height() * 3};
    // Items run in section and item order, so an index path finds its item from the section's start.
    std::vector<size_t> sectionStart;
    // Empty sections get the start of the next filled one: counts of 2, 0 and 3 give 0, 2, 2.
    // Empty sections at the end get no entry, which the range check in itemAt covers.
    for (size_t i = 0; i < items_.size(); ++i)
        while (int(sectionStart.size()) <= items_[i].indexPath.section) sectionStart.push_back(i);
    auto itemAt = [&](const IndexPath& ip) -> Item* {
        if (ip.section < 0 || ip.section >= int(sectionStart.size()) || ip.item < 0) return nullptr;
        // The computed place can belong to another section when this one is shorter than before,
        // so the index path found there is compared too. With the counts above, item 0 of section
        // 1 leads to place 2, which holds an item of section 2, and the answer is null.
        const size_t at = sectionStart[size_t(ip.section)] + size_t(ip.item);
        return at < items_.size() && items_[at].indexPath == ip ? &items_[at] : nullptr;
    };
    // Cells that left go back to the spares before the ones coming on screen ask for one.
    for (auto& item : old) {
        if (!item.cell) continue;
        Item* now = itemAt(item.indexPath);
        if (now && now->frame.intersects(live)) {
            // A cell stays with its index path and is not filled again, so changed content at the
            // same path needs a reload.
            now->cell = std::move(item.cell);
        } else {
            OwnLayoutChanges own(*this);
            recycle(item.cell);
        }
    }
    auto source = dataSource.lock();
    for (auto& item : items_) {
        // An item for which the data source returns null stays without a cell and is asked for
        // again at the next pass.
        if (!item.cell && source && item.frame.intersects(live)) {
            item.cell = source->cellForItemAt(*this, item.indexPath);
            if (item.cell) {
                // A spare cell may still show the selection of the item it served before.
                item.cell->setSelected(selected_.count(item.indexPath) != 0);
                {
                    OwnLayoutChanges own(*this);
                    // Cells sit below anything else the owner added (decorations that scroll along).
                    insertSubview(item.cell, 0);
                    item.cell->setFrame(item.frame);
                }
                // Runs once the cell has its place and frame, and outside the guard's block, which
                // covers the view's own changes alone. The item may still be up to a screen's
                // length out of view.
                if (auto watcher = delegate.lock()) watcher->willDisplay(*this, *item.cell, item.indexPath);
            }
        }
        if (item.cell) {
            OwnLayoutChanges own(*this);
            item.cell->setFrame(item.frame);
        }
    }
    OwnLayoutChanges own(*this);
    emptyState_.update(*this, items_.empty());
}

void UICollectionView::reloadEmptyState() {
    if (auto view = emptyState_.view()) view->reload();
    layoutIfNeeded();
}

void UICollectionView::setEmptyStateView(std::shared_ptr<EmptyStateView> view) {
    emptyState_.set(*this, std::move(view));
}

std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItem(const IndexPath& indexPath) const {
    CGRect visible = bounds();
    // Cells held in the margin beside the screen exist but are not reported.
    for (auto& item : items_)
        if (item.indexPath == indexPath && item.cell && item.frame.intersects(visible)) return item.cell;
    return nullptr;
}

std::vector<IndexPath> UICollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> list;
    for (auto& item : items_)
        if (item.cell && item.frame.intersects(bounds())) list.push_back(item.indexPath);
    return list;
}

std::optional<CGRect> UICollectionView::frameForItem(const IndexPath& indexPath) const {
    for (auto& item : items_)
        if (item.indexPath == indexPath) return item.frame;
    return std::nullopt;
}

std::optional<IndexPath> UICollectionView::indexPathForItem(CGPoint point) const {
    // `point` is in content coordinates like the frames; where items overlap, the first in order
    // wins.
    for (auto& item : items_)
        if (item.frame.contains(point)) return item.indexPath;
    return std::nullopt;
}

void UICollectionView::scrollToItem(const IndexPath& indexPath, ScrollPosition position, bool animated) {
    // Pending changes are laid out first, so the frame looked up belongs to the current items.
    layoutIfNeeded();
    auto frame = frameForItem(indexPath);
    if (!frame) return;
    CGRect b = bounds();
    CGPoint offset = contentOffset();
    const bool sideways = position == ScrollPosition::left || position == ScrollPosition::centeredHorizontally ||
                          position == ScrollPosition::right;
    if (sideways && isCompositional() && indexPath.section < int(rows_.size()) &&
        rows_[indexPath.section].behavior != UICollectionLayoutSectionOrthogonalScrollingBehavior::none) {
        // Sideways positions move the item's own row; frames hold the row's current offset.
        const RowInfo& row = rows_[indexPath.section];
        // An item seen at 40 in a row moved by 300 sits at 340 within the row. With a leading
        // space of 16, the left position asks for an offset of 324, which shows the item at 16.
        const double x = frame->minX() + orthogonalContentOffset(indexPath.section);
        if (position == ScrollPosition::left) setOrthogonalContentOffset(indexPath.section, x - row.leading);
        if (position == ScrollPosition::centeredHorizontally)
            setOrthogonalContentOffset(indexPath.section, x + frame->width() / 2 - b.width() / 2);
        if (position == ScrollPosition::right)
            setOrthogonalContentOffset(indexPath.section, x + frame->width() + row.trailing - b.width());
        layoutIfNeeded();
        return;
    }
    // One axis changes and the other keeps its offset. An item ending at 900 in a view 600 high
    // gives 300 for the bottom position, before clamping.
    switch (position) {
    case ScrollPosition::left:
        offset.x = frame->minX();
        break;
    case ScrollPosition::centeredHorizontally:
        offset.x = frame->midX() - b.width() / 2;
        break;
    case ScrollPosition::right:
        offset.x = frame->maxX() - b.width();
        break;
    case ScrollPosition::top:
        offset.y = frame->minY();
        break;
    case ScrollPosition::centeredVertically:
        offset.y = frame->midY() - b.height() / 2;
        break;
    case ScrollPosition::bottom:
        offset.y = frame->maxY() - b.height();
        break;
    }
    setContentOffset(clampedOffset(offset), animated);
}

void UICollectionView::selectItemByUser(const IndexPath& indexPath) {
    auto keep = shared();
    // Without multiple selection, a tap on the selected item selects it again and the delegate is
    // told again.
    if (allowsMultipleSelection && selected_.count(indexPath)) {
        deselectItem(indexPath, false);
        if (auto d = delegate.lock()) d->didDeselectItemAt(*this, indexPath);
        return;
    }
    selectItem(indexPath, false, std::nullopt);
    if (auto d = delegate.lock()) d->didSelectItemAt(*this, indexPath);
}

void UICollectionView::selectItem(const IndexPath& indexPath, bool animated,
                                  std::optional<ScrollPosition> scrollPosition) {
    if (!allowsMultipleSelection) selected_.clear();
    // The path is not checked against the items: a selection for an item without a cell is kept
    // here and shown when layoutSubviews() gets its cell.
    selected_.insert(indexPath);
    for (auto& item : items_)
        if (item.cell) item.cell->setSelected(selected_.count(item.indexPath) != 0);
    if (scrollPosition) scrollToItem(indexPath, *scrollPosition, animated);
}

// Returns true when the drag was used up here. A sideways-scrolling row has first claim, decided
// once when the drag begins; otherwise the drag may select items.
bool UICollectionView::dragTaken(UIPanGestureRecognizer& pan) {
    using State = UIGestureRecognizer::State;
    if (isCompositional()) {
        if (pan.state() == State::began) {
            orthogonalDrag_.reset();
            // The finger has already moved when the drag begins, so the translation is taken off
            // to find where it started: at (150, 200) after (-30, 4) the start is (180, 196), and
            // 30 against 4 counts as sideways.
            const CGPoint at = pan.location(this), moved = pan.translation(nullptr);
            // A mostly sideways drag that starts in a row of its own moves that row.
            auto row = orthogonalSectionAt({at.x - moved.x, at.y - moved.y});
            if (row && std::abs(moved.x) > std::abs(moved.y)) {
                orthogonalDrag_ = row;
                orthogonalDragStart_ = orthogonalContentOffset(*row);
            }
        }
        if (orthogonalDrag_) {
            const int row = *orthogonalDrag_;
            // Moving the finger left raises the offset: from 100, a translation of -30 gives 130.
            const double x = orthogonalDragStart_ - pan.translation(nullptr).x;
            if (pan.state() == State::ended || pan.state() == State::cancelled) {
                orthogonalDrag_.reset();
                slideOrthogonal(row, settledOrthogonalOffset(row, x, pan.velocity(nullptr).x));
            } else {
                setOrthogonalContentOffset(row, x);
            }
            return true;
        }
    }
    auto owner = delegate.lock();
    return trackDragSelection(
        dragSelectionStart_, pan, *this, owner, allowsMultipleSelection,
        [&](CGPoint point) { return indexPathForItem(point); },
        // Items run in reading order, so the passed ones are those between the two in index order.
        [&](const IndexPath& low, const IndexPath& high) {
            // Items already selected are left out, so the delegate is not told of them twice: from
            // 1 to 4 with 2 selected, this gives 1, 3 and 4.
            std::vector<IndexPath> passed;
            for (const auto& item : items_)
                if (!(item.indexPath < low) && !(high < item.indexPath) && !selected_.count(item.indexPath))
                    passed.push_back(item.indexPath);
            return passed;
        },
        [&](const IndexPath& indexPath) {
            selectItem(indexPath, false, std::nullopt);
            if (owner) owner->didSelectItemAt(*this, indexPath);
        });
}

void UICollectionView::deselectItem(const IndexPath& indexPath, bool) {
    // Stops early for an item that was not selected. The delegate is not told here;
    // selectItemByUser() does that for taps.
    if (!selected_.erase(indexPath)) return;
    for (auto& item : items_)
        if (item.cell && item.indexPath == indexPath) item.cell->setSelected(false);
}

void UICollectionView::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) {
    touched_ = touches.empty() ? std::nullopt : indexPathForItem(touches.front()->location(this));
}

void UICollectionView::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) {
    auto began = touched_;
    touched_.reset();
    if (!began || touches.empty()) return;
    // A touch that lifts off over another item or a gap selects nothing.
    if (indexPathForItem(touches.front()->location(this)) == began) selectItemByUser(*began);
}

void UICollectionView::touchesCancelled(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) {
    touched_.reset();
}

std::vector<std::shared_ptr<UICollectionViewCell>> UICollectionView::visibleCells() const {
    std::vector<std::shared_ptr<UICollectionViewCell>> cells;
    CGRect visible = bounds();
    for (auto& item : items_)
        if (item.cell && item.frame.intersects(visible)) cells.push_back(item.cell);
    return cells;
}
