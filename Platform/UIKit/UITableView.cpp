/*
 * Stacks sections of rows, headers and footers in a scroll view, with cells made for the rows on
 * screen and taken back when they leave it. The layout pass is the centre: it rebuilds rows_ after
 * a reload, gives the rows their frames, works out where a dragged row would land, and hands cells
 * out. Changes such as scrolling, reloading or dragging update the shared state (rows_, selected_,
 * reorder_) and ask for that pass. Lookups by point or index path read the frames it left, so they
 * are as old as the last layout. Pans go to dragTaken, which offers them to the grip move, the
 * drag session, the swipe and the drag selection in turn.
 */
#include "Platform/UIKit/UITableView.h"

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/Dispatch/Timer.h"

#include <algorithm>
#include <set>

UITableView::UITableView(const CGRect& frame, Style style) : UIScrollView(frame), style_(style) {}

void UITableView::registerNib(const std::string& nibName, const std::string& identifier) {
    cells_.registerNib(nibName, identifier);
}

void UITableView::registerClass(CellFactory factory, const std::string& identifier) {
    cells_.registerClass(std::move(factory), identifier);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier) {
    return cells_.dequeue(identifier);
}

// The path is ignored: a cell is picked by its identifier alone.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier,
                                                                  const IndexPath&) {
    return dequeueReusableCell(identifier);
}

// Rows are not touched here. Until the next layout rows_ still holds the old paths and frames, and
// several calls before that layout cost one rebuild.
void UITableView::reloadData() {
    closeSwipeActions();
    needsReload_ = true;
    setNeedsLayout();
}

// Carries the selection over to the new numbering, then reloads. The counts are asked anew in the
// layout, so the data source must have dropped the rows by then.
void UITableView::deleteRows(const std::vector<IndexPath>& indexPaths, RowAnimation) {
    std::set<IndexPath> gone(indexPaths.begin(), indexPaths.end());
    std::set<IndexPath> kept;
    for (const auto& ip : selected_) {
        if (gone.count(ip)) continue;
        // A kept path moves up by the deleted rows above it in its section: with items 1 and 3
        // deleted, a selected item 4 becomes item 2. The set makes a path listed twice count once.
        int before = 0;
        for (const auto& g : gone)
            if (g.section == ip.section && g.item < ip.item) ++before;
        kept.insert(IndexPath{ip.item - before, ip.section});
    }
    selected_ = std::move(kept);
    reloadData();
}

void UITableView::reloadEmptyState() {
    if (auto view = emptyState_.view()) view->reload();
    layoutIfNeeded();
}

// Gives the row's cell back to the pool. The reset leaves the row without a cell however the pool
// takes its argument, and a null cell is what makes the layout ask for a new one.
void UITableView::recycle(Row& row) {
    cells_.recycle(std::move(row.cell));
    row.cell.reset();
}

// Works in a fixed order: reload, heights and headers from top to bottom, the dragged row's place,
// then cells. Cells come last because which rows are visible depends on the final offset and
// frames.
void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // Data source and delegate calls below may drop the last outside reference to this view; this
    // one holds it until the pass ends.
    auto keep = shared();
    double width = bounds().width();
    auto source = dataSource.lock();
    // Leaves the row without a cell when there is no source or it returns null; a row on screen is
    // then asked for again at the next layout.
    auto makeCell = [&](Row& row) {
        if (!source) return;
        row.cell = source->cellForRowAt(*this, row.indexPath);
        if (!row.cell) return;
        row.cell->setSelected(selected_.count(row.indexPath) != 0, false);
        applyEditingLayout(row);
        // Index 0 puts the cell behind the other subviews, so headers and labels stay in front of
        // it.
        insertSubview(row.cell, 0);
    };
    if (needsReload_) {
        // Cleared before the source is called, so a reloadData from inside one of those calls is
        // kept for the next pass.
        needsReload_ = false;
        for (auto& row : rows_)
            recycle(row);
        rows_.clear();
        if (source) {
            int sections = source->numberOfSections(*this);
            for (int s = 0; s < sections; ++s) {
                // A negative count is taken as no rows. Rows are appended by section and then
                // item, an order the height loop below relies on.
                int count = std::max(0, source->numberOfRowsInSection(*this, s));
                for (int r = 0; r < count; ++r)
                    rows_.push_back({IndexPath{r, s}, {}, nullptr});
            }
        }
        sectionCount_ = source ? std::max(0, source->numberOfSections(*this)) : 0;
    }
    auto d = delegate.lock();
    // A missing or negative height takes no space.
    auto gap = [&](std::optional<double> h) { return std::max(0.0, h.value_or(0)); };
    double y = 0;
    // Runs once through rows_ across all sections; each section goes on where the one before it
    // stopped.
    size_t next = 0;
    // Self-sizing rows: with an estimate only the rows shown are measured.
    const bool estimating = estimatedRowHeight != 0;
    // Zero turns estimating off, a positive value is the estimate itself, and a negative one
    // selects the default. With estimating off, the default still serves as the height of a row
    // that got no cell.
    const double estimate = estimatedRowHeight > 0 ? estimatedRowHeight : defaultEstimatedRowHeight;
    // Not const: it moves when rows above the top turn out taller or shorter than guessed, and the
    // offset is set to it once the heights are known.
    double visibleTop = bounds().minY();
    const double visibleHeight = bounds().height();
    std::map<int, std::shared_ptr<UILabel>> headers;
    // The header views shown so far are handed out again to the sections that ask.
    std::map<int, HeaderView> headerViews;
    // Views with an identifier become spares but stay in the view tree for now, so one reused in
    // this pass need not be removed and added again. Those without an identifier are removed at
    // once.
    for (auto& [section, header] : headerViews_)
        if (!header.identifier.empty()) spareHeaders_.push_back(std::move(header));
        else if (header.view->superview() == this) header.view->removeFromSuperview();
    headerViews_.clear();
    handedOut_.clear();
    if (tableHeaderView_) {
        const double h = std::max(0.0, tableHeaderView_->frame().height());
        // Only the height of the view's own frame is kept; its position and width are set here.
        tableHeaderView_->setFrame({0, 0, width, h});
        if (tableHeaderView_->superview() != this) addSubview(tableHeaderView_);
        y = h;
    }
    for (int s = 0; s < sectionCount_; ++s) {
        double headerHeight = d ? gap(d->heightForHeaderInSection(*this, s)) : 0;
        // Places a title label at the current y. Headers use the section number as key and footers
        // -1 - section, so section 0 has 0 and -1, section 2 has 2 and -3, and they cannot meet.
        // Without a title there is no label, though the caller still adds the height.
        auto place = [&](int key, const std::optional<std::string>& title, double height) {
            if (!title) return;
            auto label = headerLabels_.count(key) ? headerLabels_[key] : UILabel::make();
            label->setFont(UIFont::systemFont(13));
            label->textColor = UIColor::secondaryLabel();
            label->setText(*title);
            // Footers explain; they wrap instead of being cut.
            label->setNumberOfLines(key < 0 ? 0 : 1);
            // Leaves 16 on either side: in a table 320 wide the label is 288 wide.
            label->setFrame({16, y, std::max(0.0, width - 32), height});
            if (label->superview() != this) addSubview(label);
            headers[key] = label;
        };
        if (headerHeight > 0) {
            if (auto view = d ? d->viewForHeaderInSection(*this, s) : nullptr) {
                view->setFrame({0, y, width, headerHeight});
                if (view->superview() != this) addSubview(view);
                std::string identifier;
                // Finds the identifier the view was dequeued under. A view the delegate made
                // itself is not in handedOut_, keeps an empty identifier and so is not pooled at
                // the next layout.
                auto handed = std::find_if(handedOut_.begin(), handedOut_.end(),
                                           [&](const HeaderView& h) { return h.view == view; });
                if (handed != handedOut_.end()) identifier = handed->identifier;
                headerViews[s] = {identifier, view};
            } else if (source) {
                place(s, source->titleForHeaderInSection(*this, s), headerHeight);
            }
        }
        y += headerHeight;
        for (; next < rows_.size() && rows_[next].indexPath.section == s; ++next) {
            auto& row = rows_[next];
            // The delegate's height comes first, then a rowHeight of zero or more; a row with
            // neither is sized by its cell.
            std::optional<double> h = d ? d->heightForRowAt(*this, row.indexPath) : std::nullopt;
            if (!h && rowHeight >= 0) h = rowHeight;
            row.selfSized = !h;
            if (!h) {
                // A measure holds for one width only, as content may wrap differently at another.
                if (row.measuredWidth != width) row.measured.reset();
                const double guess = row.measured.value_or(estimate);
                // A row on screen is measured (again, as its content may have changed); one
                // off screen keeps its last measure, else the estimate.
                const bool shows = y < visibleTop + visibleHeight && y + guess > visibleTop;
                if (!estimating || shows) {
                    if (!row.cell) makeCell(row);
                    // With a guess of 44 and a cell that fits in 60, the rows below move down by
                    // 16; if the row began above the visible top, visibleTop grows by 16 too.
                    h = row.cell ? row.cell->sizeThatFits({width, 0}).height : guess;
                    // A row first measured as it comes in at the top would push the rows under
                    // it down: the view moves with them, so what is shown stays in place.
                    if (estimating && !row.measured && y < visibleTop) visibleTop += *h - guess;
                    // Stored after the shift above, which must still see whether the row had been
                    // measured before. Later measures replace this one without moving the view.
                    row.measured = std::max(0.0, *h);
                    row.measuredWidth = width;
                } else {
                    h = guess;
                }
            }
            row.frame = {0, y, width, std::max(0.0, *h)};
            y += row.frame.height();
        }
        double footerHeight = d ? gap(d->heightForFooterInSection(*this, s)) : 0;
        if (source && footerHeight > 0) place(-1 - s, source->titleForFooterInSection(*this, s), footerHeight);
        y += footerHeight;
    }
    // Labels that no section asked for in this pass leave the view; the others were reused by key.
    for (auto& [section, label] : headerLabels_)
        if (!headers.count(section)) label->removeFromSuperview();
    headerLabels_ = std::move(headers);
    // Spares not taken up leave the view but stay in the list, ready for a later dequeue.
    for (auto& spare : spareHeaders_)
        if (spare.view->superview() == this) spare.view->removeFromSuperview();
    headerViews_ = std::move(headerViews);
    handedOut_.clear();
    setContentSize({width, y});
    // Goes to the base class, since this class's own setContentOffset would mark the view for
    // layout again. Content shorter than the view gives a maxY of 0, so the offset goes back to
    // the top.
    if (visibleTop != bounds().minY()) {
        const double maxY = std::max(0.0, y - visibleHeight);
        UIScrollView::setContentOffset({contentOffset().x, std::clamp(visibleTop, 0.0, maxY)}, false);
    }
    // While a row is dragged by its grip, the others of its section close up around the place
    // it would land, and the dragged one follows the finger within the section.
    std::map<size_t, CGRect> shown;
    // An index past the end means that no row is dragged.
    size_t dragged = rows_.size();
    if (reorder_) {
        std::vector<size_t> order;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].indexPath.section == reorder_->from.section) order.push_back(i);
        auto it = std::find_if(order.begin(), order.end(), [&](size_t i) { return rows_[i].indexPath == reorder_->from; });
        if (it != order.end()) {
            dragged = *it;
            order.erase(it);
            // The top of the section's first row, which is either the dragged row or the first of
            // the others.
            const double top = rows_[order.empty() ? dragged : std::min(dragged, order.front())].frame.minY();
            const double h = rows_[dragged].frame.height();
            double bottom = top + h;
            for (size_t i : order) bottom += rows_[i].frame.height();
            // The range cannot be empty: bottom - h is top plus the heights of the other rows.
            const double clampedTop = std::clamp(reorder_->fingerY - reorder_->grabOffset, top, bottom - h);
            // A grip keeps the row within its section; a drag session lets it follow the pointer.
            const double dragTop = reorder_->session ? reorder_->fingerY - reorder_->grabOffset : clampedTop;
            // The landing place: how many of the others the dragged row's middle has passed, each
            // measured where it stood before the drag (those after the dragged row one row lower).
            int to = 0;
            // Three rows of 44 from y 0, the first one dragged: the next row's middle stands at
            // 66, so it is passed once the dragged top reaches 44. The last is passed at 88, the
            // lowest the clamp allows, hence the >= for rows below. For rows above, the strict >
            // lets a dragged top of 0 land at place 0.
            double at = top;
            for (size_t k = 0; k < order.size(); ++k) {
                const double hk = rows_[order[k]].frame.height();
                // Reaching a lower row's middle passes it, as the last place is reached at the
                // bottom of the section.
                const bool below = int(k) >= reorder_->from.item;
                const double middle = at + (below ? h : 0) + hk / 2, centre = clampedTop + h / 2;
                if (below ? centre >= middle : centre > middle) ++to;
                at += hk;
            }
            IndexPath proposed{to, reorder_->from.section};
            if (reorder_->session) {
                // Over another section the place is the row under the pointer (or the next one
                // down, past a header).
                auto over = std::find_if(rows_.begin(), rows_.end(),
                                         [&](const Row& r) { return r.frame.maxY() > reorder_->fingerY; });
                // A pointer below the last row counts as being over that row.
                if (over == rows_.end() && !rows_.empty()) over = rows_.end() - 1;
                if (over != rows_.end() && over->indexPath.section != reorder_->from.section) proposed = over->indexPath;
            }
            // The proposal may be refused or redirected. What comes back is in the dragged row's
            // own section, so its item can be used as a place among the others.
            reorder_->to = landing(reorder_->from, proposed);
            to = reorder_->to.item;
            at = top;
            // Runs one step past the others so the gap can also open at the end. With three rows
            // of 44 and the first dragged to place 1, the second row is shown at 0, the gap is 44
            // to 88 and the third row stays at 88.
            for (int k = 0; k <= int(order.size()); ++k) {
                if (k == to) at += h;
                if (k == int(order.size())) break;
                const CGRect f = rows_[order[k]].frame;
                shown[order[k]] = {f.minX(), at, f.width(), f.height()};
                at += f.height();
            }
            // Display frames go into shown alone. rows_ keeps the frames from before the drag,
            // which lookups and the next pass measure against.
            const CGRect f = rows_[dragged].frame;
            shown[dragged] = {f.minX(), dragTop, f.width(), f.height()};
        }
    }
    auto frameOf = [&](size_t i) {
        auto it = shown.find(i);
        return it == shown.end() ? rows_[i].frame : it->second;
    };
    // Rows that left the screen hand their cells over before rows that came in ask for one.
    const CGRect visible = bounds();
    // The dragged row keeps its cell even off screen. With estimating off, self-sized rows keep
    // theirs too, because the next layout measures every such row and would have to make the cell
    // again.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (i != dragged && rows_[i].cell && !frameOf(i).intersects(visible) && (estimating || !rows_[i].selfSized))
            recycle(rows_[i]);
    for (size_t i = 0; i < rows_.size(); ++i) {
        auto& row = rows_[i];
        if (!row.cell && frameOf(i).intersects(visible)) makeCell(row);
        if (!row.cell) continue;
        applyEditingLayout(row);
        row.cell->setFrame(frameOf(i));
    }
    if (dragged < rows_.size() && rows_[dragged].cell) bringSubviewToFront(rows_[dragged].cell.get());
    layoutSwipe();
    emptyState_.update(*this, rows_.empty());
}

// The old view is removed only if it is still in this table, as it may have been placed elsewhere
// since. The layout adds the new one.
void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    if (tableHeaderView_ == view) return;
    if (tableHeaderView_ && tableHeaderView_->superview() == this) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    setNeedsLayout();
}

// The cast is there because the data source's methods take a non-const table. The row must be
// editable as well as movable, and the table in editing mode.
bool UITableView::movable(const IndexPath& indexPath) const {
    if (!editing_) return false;
    auto source = dataSource.lock();
    auto& self = const_cast<UITableView&>(*this);
    return source && source->canEditRowAt(self, indexPath) && source->canMoveRowAt(self, indexPath);
}

// Brings a cell in line with the editing mode. It runs for new cells and on every layout, so a
// changed answer from the source or delegate shows at the next pass. Indentation goes to movable
// rows whose editing style is not none.
void UITableView::applyEditingLayout(Row& row) {
    if (!row.cell) return;
    if (row.cell->isEditing() != editing_) row.cell->setEditing(editing_, false);
    const bool reorder = movable(row.indexPath);
    double indentation = 0;
    if (reorder)
        if (auto d = delegate.lock())
            if (d->editingStyleForRowAt(*this, row.indexPath) != UITableViewCellEditingStyle::none &&
                d->shouldIndentWhileEditingRowAt(*this, row.indexPath))
                indentation = editingIndentation;
    row.cell->setEditingControls(reorder, indentation);
}

// Turns a proposed place into the one where the gap opens; returning from closes the gap at the
// row's old place. For a session it also records the destination and the proposal, which
// endDragSession reads at the drop.
IndexPath UITableView::landing(const IndexPath& from, const IndexPath& proposed) {
    if (reorder_ && reorder_->session) {
        reorder_->destination = proposed;
        auto drop = dropDelegate.lock();
        reorder_->proposal = drop ? drop->dropSessionDidUpdate(*this, *reorder_->session, proposed)
                                  : UITableViewDropProposal{};
        // A drop that is not a move, or that goes into a row, makes no room between rows.
        if (reorder_->proposal.operation != UIDropOperation::move ||
            reorder_->proposal.intent == UITableViewDropProposal::Intent::insertIntoDestinationIndexPath)
            return from;
    }
    auto d = delegate.lock();
    const IndexPath target = d ? d->targetIndexPathForMoveFromRowAt(*this, from, proposed) : proposed;
    // The count includes the dragged row, so three rows allow items 0 to 2. A target outside that
    // range or in another section falls back to the start.
    int count = 0;
    for (const auto& row : rows_)
        if (row.indexPath.section == from.section) ++count;
    if (target.section != from.section || target.item < 0 || target.item >= count) return from;
    return target;
}

// Returns true while the pan belongs to a drag session, so that nothing else handles it. A session
// can start only outside editing mode, on a row for which the drag delegate supplies items.
bool UITableView::dragSessionTaken(UIPanGestureRecognizer& pan) {
    using State = UIGestureRecognizer::State;
    const CGPoint at = pan.location(this);
    const bool over = pan.state() == State::ended || pan.state() == State::cancelled || pan.state() == State::failed;
    if (pan.state() == State::began) {
        panInDragSession_ = false;
        auto drag = dragDelegate.lock();
        if (editing_ || !dragInteractionEnabled || !drag) return false;
        const CGPoint moved = pan.translation(this);
        // The pan has already moved when it is recognised. Taking the translation off gives the
        // touched point: at y 130 after a move of 10, the row at 120 is picked up.
        const CGPoint start{at.x - moved.x, at.y - moved.y};
        auto indexPath = indexPathForRow(start);
        auto frame = indexPath ? rectForRow(*indexPath) : std::nullopt;
        if (!frame) return false;
        auto session = std::make_shared<UIDragSession>();
        session->locationInWindow = pan.location(nullptr);
        session->items = drag->itemsForBeginningDragSession(*this, *session, *indexPath);
        if (session->items.empty()) return false;
        session->isRestrictedToDraggingApplication = drag->dragSessionIsRestrictedToDraggingApplication(*this, *session);
        // Comes before reorder_ is set, so that if an earlier drag of this table is ended here,
        // its clean-up cannot clear the new one.
        UIDragSession::cancelCurrent();
        reorder_ = Reorder{*indexPath, *indexPath, start.y - frame->minY(), at.y, session, std::nullopt, {}};
        // The table owns the session through reorder_, so a strong reference in the handler would
        // keep both alive.
        std::weak_ptr<UITableView> weak = std::static_pointer_cast<UITableView>(shared());
        session->onCancel = [weak] {
            if (auto self = weak.lock()) self->endDragSession(false);
        };
        UIDragSession::setCurrent(session);
        panInDragSession_ = true;
        drag->dragSessionWillBegin(*this, *session);
    }
    if (!panInDragSession_) return false;
    // Ended by Escape: the rest of the pan scrolls nothing.
    if (!reorder_ || !reorder_->session) {
        if (over) panInDragSession_ = false;
        return true;
    }
    reorder_->session->locationInWindow = pan.location(nullptr);
    reorder_->fingerY = at.y;
    // The layout is run at once because it works out the destination and proposal, which must
    // match this last position before the drag can end below.
    setNeedsLayout();
    layoutIfNeeded();
    updateReorderScrolling();
    if (over) {
        panInDragSession_ = false;
        endDragSession(pan.state() == State::ended);
    }
    return true;
}

// Ends a session, with a drop or without. Does nothing for a grip move, which has no session.
void UITableView::endDragSession(bool drop) {
    if (!reorder_ || !reorder_->session) return;
    auto keep = shared();
    // A copy, because finishReorder clears reorder_ while the session, destination and proposal
    // are still needed.
    const Reorder done = *reorder_;
    done.session->onCancel = nullptr;
    if (UIDragSession::current() == done.session) UIDragSession::setCurrent(nullptr);
    const auto operation = done.proposal.operation;
    const bool dropped = drop && operation != UIDropOperation::cancel && operation != UIDropOperation::forbidden;
    auto source = dataSource.lock();
    // The table moves the row itself only for a move operation that the data source allows; a copy
    // goes to the drop delegate alone.
    const bool moves = dropped && operation == UIDropOperation::move && source && source->canMoveRowAt(*this, done.from);
    // Done before performDrop, so the drop delegate sees the rows in their new order. The drag
    // delegate hears of the end last, whether or not there was a drop.
    finishReorder(moves);
    if (dropped)
        if (auto target = dropDelegate.lock()) {
            UITableViewDropCoordinator coordinator{done.session, done.destination, done.proposal};
            target->performDrop(*this, coordinator);
        }
    if (auto drag = dragDelegate.lock()) drag->dragSessionDidEnd(*this, *done.session);
}

// Handles a move by the grip in editing mode. Its Reorder has no session, which is how the two
// kinds of drag are told apart.
bool UITableView::reorderTaken(UIPanGestureRecognizer& pan) {
    using State = UIGestureRecognizer::State;
    const CGPoint at = pan.location(this);
    if (pan.state() == State::began) {
        reorder_.reset();
        if (!editing_) return false;
        const CGPoint moved = pan.translation(this);
        const CGPoint start{at.x - moved.x, at.y - moved.y};
        auto indexPath = indexPathForRow(start);
        if (!indexPath || !movable(*indexPath)) return false;
        auto frame = rectForRow(*indexPath);
        // Only the grip starts a move; elsewhere the drag scrolls or selects as usual.
        if (!frame || start.x < frame->maxX() - reorderControlWidth) return false;
        reorder_ = Reorder{*indexPath, *indexPath, start.y - frame->minY(), at.y, nullptr, std::nullopt, {}};
    }
    if (!reorder_ || reorder_->session) return false;
    reorder_->fingerY = at.y;
    // The landing place is worked out by the layout; a window may deliver the release in the
    // same turn as the last moves, before any frame is drawn.
    setNeedsLayout();
    layoutIfNeeded();
    updateReorderScrolling();
    if (pan.state() == State::ended) finishReorder(true);
    if (pan.state() == State::cancelled || pan.state() == State::failed) finishReorder(false);
    return true;
}

// Starts or stops the scroll timer according to how near the dragged row's finger is to the top or
// bottom edge. With no drag under way it stops the timer, and other methods call it for that.
void UITableView::updateReorderScrolling() {
    const double top = contentOffset().y, bottom = top + bounds().height();
    const bool nearEdge = reorder_ && (reorder_->fingerY < top + reorderScrollMargin ||
                                       reorder_->fingerY > bottom - reorderScrollMargin);
    if (!nearEdge) {
        if (reorderScroll_) reorderScroll_->invalidate();
        reorderScroll_.reset();
        return;
    }
    if (reorderScroll_) return;
    // A weak reference, so the timer does not keep the table alive; it stops itself once the table
    // is gone.
    std::weak_ptr<UITableView> weak = std::static_pointer_cast<UITableView>(shared());
    reorderScroll_ = Timer::scheduledTimer(1.0 / 60, true, [weak](const std::shared_ptr<Timer>& timer) {
        if (auto self = weak.lock())
            self->reorderScrollTick();
        else
            timer->invalidate();
    });
}

void UITableView::reorderScrollTick() {
    if (!reorder_) return updateReorderScrolling();
    const double top = contentOffset().y, height = bounds().height();
    const double maxY = std::max(0.0, contentSize().height - height);
    // Faster the nearer the edge; the held row moves with the list, as the finger has not.
    double step = 0;
    if (reorder_->fingerY < top + reorderScrollMargin)
        step = -(top + reorderScrollMargin - reorder_->fingerY) / reorderScrollMargin;
    else if (reorder_->fingerY > top + height - reorderScrollMargin)
        step = (reorder_->fingerY - (top + height - reorderScrollMargin)) / reorderScrollMargin;
    // The step is a share of full speed, cut to one sixtieth for one tick. A quarter of the way
    // into the margin gives a quarter of the speed, and a finger beyond the edge gives no more
    // than full speed.
    step = std::clamp(step, -1.0, 1.0) * reorderScrollSpeed / 60;
    const double next = std::clamp(top + step, 0.0, maxY);
    if (next == top) return;
    UIScrollView::setContentOffset({contentOffset().x, next}, false);
    // The finger's position is kept in content coordinates, so it has to move by the distance
    // really scrolled, which near the end is less than the step.
    reorder_->fingerY += next - top;
    setNeedsLayout();
    layoutIfNeeded();
}

// Needs reorder_ to be set. Without commit, or with the row back at its start, the next layout
// just returns the rows to their own frames.
void UITableView::finishReorder(bool commit) {
    if (reorderScroll_) reorderScroll_->invalidate();
    reorderScroll_.reset();
    auto done = *reorder_;
    reorder_.reset();
    setNeedsLayout();
    if (!commit || done.from == done.to) return;
    auto keep = shared();
    // The rows of the section, in their new order, keep their cells.
    std::vector<size_t> order;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].indexPath.section == done.from.section) order.push_back(i);
    // The rows may have been reloaded with fewer items since the drag began; the move is then
    // dropped.
    if (order.empty() || done.from.item >= int(order.size()) || done.to.item >= int(order.size())) return;
    std::vector<Row> section;
    for (size_t i : order) section.push_back(std::move(rows_[i]));
    Row moving = std::move(section[size_t(done.from.item)]);
    // The target counts places among the rows without the moving one, so it is taken out before it
    // is put in: A B C D with item 0 moved to 2 gives B C A D.
    section.erase(section.begin() + done.from.item);
    section.insert(section.begin() + done.to.item, std::move(moving));
    std::set<IndexPath> selected;
    for (const auto& ip : selected_)
        if (ip.section != done.from.section) selected.insert(ip);
    for (size_t k = 0; k < section.size(); ++k) {
        // Looks up the old path, so it must come before the renumbering on the next line. A
        // selected row stays selected under its new number.
        if (selected_.count(section[k].indexPath)) selected.insert({int(k), done.from.section});
        section[k].indexPath = {int(k), done.from.section};
        rows_[order[k]] = std::move(section[k]);
    }
    selected_ = std::move(selected);
    // Told last, when rows and selection already agree. No reload follows, so the data source must
    // make the same move for its rows to match the cells shown.
    if (auto source = dataSource.lock()) source->moveRowAt(*this, done.from, done.to);
}

// Cells exist mainly for rows on screen, so a new offset needs a layout to recycle and fill them.
void UITableView::setContentOffset(CGPoint offset, bool animated) {
    UIScrollView::setContentOffset(offset, animated);
    setNeedsLayout();
}

void UITableView::setEmptyStateView(std::shared_ptr<EmptyStateView> view) {
    emptyState_.set(*this, std::move(view));
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (auto& row : rows_)
        if (row.cell && row.frame.intersects(bounds())) cells.push_back(row.cell);
    return cells;
}

// The height is that of the last layout, and the height offered is ignored.
CGSize UITableView::sizeThatFits(const CGSize& size) const {
    return {size.width, contentSize().height};
}

// Null for a row off screen, even if it still holds a cell for measuring. indexPathForCell has no
// such limit.
std::shared_ptr<UITableViewCell> UITableView::cellForRow(const IndexPath& indexPath) const {
    for (auto& row : rows_)
        if (row.indexPath == indexPath && row.frame.intersects(bounds())) return row.cell;
    return nullptr;
}

std::optional<IndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
    for (auto& row : rows_)
        if (row.cell.get() == &cell) return row.indexPath;
    return std::nullopt;
}

std::optional<CGRect> UITableView::rectForRow(const IndexPath& indexPath) const {
    for (auto& row : rows_)
        if (row.indexPath == indexPath) return row.frame;
    return std::nullopt;
}

std::optional<IndexPath> UITableView::indexPathForRow(CGPoint point) const {
    for (auto& row : rows_)
        if (row.frame.contains(point)) return row.indexPath;
    return std::nullopt;
}

// With several rows selected this is the first in index path order, not the one selected last.
std::optional<IndexPath> UITableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

// Replaces the whole selection; an empty path just clears it. The delegate is not told, which is
// left to the touch handling.
void UITableView::selectRow(std::optional<IndexPath> indexPath, bool animated) {
    selected_.clear();
    if (indexPath) selected_.insert(*indexPath);
    for (auto& row : rows_)
        if (row.cell) row.cell->setSelected(selected_.count(row.indexPath) != 0, animated);
}

// Adds to the selection where the current mode allows several rows, otherwise replaces it. A path
// without a row is still recorded as selected but scrolls nothing.
void UITableView::selectRow(const IndexPath& indexPath, bool animated, ScrollPosition scrollPosition) {
    if (!(editing_ ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection)) selected_.clear();
    selected_.insert(indexPath);
    for (auto& row : rows_) {
        if (row.cell) row.cell->setSelected(selected_.count(row.indexPath) != 0, animated);
        if (row.indexPath != indexPath || scrollPosition == ScrollPosition::none) continue;
        double visible = bounds().height();
        // For a row from 1000 to 1044 in a view 500 high, top gives 1000, bottom 544 and the
        // middle 772, before clamping to the content.
        double y = scrollPosition == ScrollPosition::top      ? row.frame.minY()
                   : scrollPosition == ScrollPosition::bottom ? row.frame.maxY() - visible
                                                              : row.frame.midY() - visible / 2;
        double maxY = std::max(0.0, contentSize().height - visible);
        setContentOffset({contentOffset().x, std::clamp(y, 0.0, maxY)}, animated);
    }
}

// The order matters: a handler that takes the pan keeps it from those after it. What is left can
// select a range of rows in editing mode.
bool UITableView::dragTaken(UIPanGestureRecognizer& pan) {
    if (reorderTaken(pan) || dragSessionTaken(pan) || swipeTaken(pan)) return true;
    auto owner = delegate.lock();
    return trackDragSelection(
        dragSelectionStart_, pan, *this, owner, editing_ && allowsMultipleSelectionDuringEditing,
        [&](CGPoint point) { return indexPathForRow(point); },
        [&](const IndexPath& low, const IndexPath& high) {
            // Both ends are included. Rows already selected are left out, so the delegate is not
            // told of them again.
            std::vector<IndexPath> passed;
            for (const auto& row : rows_)
                if (!(row.indexPath < low) && !(high < row.indexPath) && !selected_.count(row.indexPath))
                    passed.push_back(row.indexPath);
            return passed;
        },
        [&](const IndexPath& indexPath) {
            selectRow(indexPath, false, ScrollPosition::none);
            if (owner) owner->didSelectRowAt(*this, indexPath);
        });
}

// Does nothing for a row that is not selected, and does not tell the delegate.
void UITableView::deselectRow(const IndexPath& indexPath, bool animated) {
    if (!selected_.erase(indexPath)) return;
    for (auto& row : rows_)
        if (row.cell && row.indexPath == indexPath) row.cell->setSelected(false, animated);
}

void UITableView::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) {
    // A touch beside open swipe actions only closes them.
    if (swipedRow()) {
        closeSwipeActions();
        touched_.reset();
        return;
    }
    touched_ = touches.empty() ? std::nullopt : indexPathForRow(touches.front()->location(this));
}

// A tap counts only if it ends on the row where it began. Where several rows may be selected, a
// tap on a selected one deselects it; otherwise the tap selects and is reported again.
void UITableView::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) {
    auto began = touched_;
    touched_.reset();
    if (!began || touches.empty() || indexPathForRow(touches.front()->location(this)) != began) return;
    auto keep = shared();
    if (editing_ && !allowsSelectionDuringEditing && !allowsMultipleSelectionDuringEditing) return;
    const bool multiple = editing_ ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection;
    if (multiple && selected_.count(*began)) {
        deselectRow(*began, false);
        if (auto d = delegate.lock()) d->didDeselectRowAt(*this, *began);
        return;
    }
    if (multiple)
        selectRow(*began, false, ScrollPosition::none);
    else
        selectRow(began, false);
    if (auto d = delegate.lock()) d->didSelectRowAt(*this, *began);
}

void UITableView::touchesCancelled(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) {
    touched_.reset();
}

// Setting the mode it already has returns early and keeps the selection. A drag under way is
// dropped without moving its row.
void UITableView::setEditing(bool editing, bool) {
    if (editing_ == editing) return;
    closeSwipeActions();
    editing_ = editing;
    endDragSession(false);
    reorder_.reset();
    // Has to follow the reset: with no drag left, this call stops the scroll timer.
    updateReorderScrolling();
    for (auto& row : rows_)
        applyEditingLayout(row);
    setNeedsLayout();
    // Selections of one mode mean nothing in the other.
    selected_.clear();
    for (const auto& cell : visibleCells())
        cell->setSelected(false, false);
}

void UITableView::registerHeaderFooterNib(const std::string& nibName, const std::string& identifier) {
    headerNibs_[identifier] = nibName;
}

// Takes a spare view with this identifier or loads a new one; null when no nib is registered or it
// yields no first object.
std::shared_ptr<UIView> UITableView::dequeueReusableHeaderFooterView(const std::string& identifier) {
    auto spare = std::find_if(spareHeaders_.begin(), spareHeaders_.end(),
                              [&](const HeaderView& h) { return h.identifier == identifier; });
    std::shared_ptr<UIView> view;
    if (spare != spareHeaders_.end()) {
        view = spare->view;
        spareHeaders_.erase(spare);
    } else {
        auto nib = headerNibs_.find(identifier);
        if (nib == headerNibs_.end()) return nullptr;
        auto objects = UINib::instantiate(nib->second);
        if (objects.empty() || !objects.front()) return nullptr;
        view = objects.front();
    }
    // Lets the layout learn the view's identifier. The list is emptied before and after the
    // headers are placed, so a view must be dequeued during that step to be pooled later.
    handedOut_.push_back({identifier, view});
    return view;
}

std::shared_ptr<UIView> UITableView::headerView(int section) const {
    auto it = headerViews_.find(section);
    return it == headerViews_.end() ? nullptr : it->second.view;
}

std::shared_ptr<UILabel> UITableView::headerLabel(int section) const {
    auto it = headerLabels_.find(section);
    return it == headerLabels_.end() ? nullptr : it->second;
}

// Footers share the label map under negative keys: section 2 is found at -3.
std::shared_ptr<UILabel> UITableView::footerLabel(int section) const { return headerLabel(-1 - section); }
