// The trailing swipe actions of UITableView: the drag that reveals them, their buttons and the
// row's slide.
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableView.h"

#include <algorithm>
#include <cmath>

// State of one swipe, held by the table in swipe_. offset is how far the row is moved left,
// startOffset its value when the current drag began, and tracking is true while a pan drives it.
// Being shared lets the button closures hold it weakly and tell by identity whether theirs is
// still the open one.
struct UITableView::Swipe {
    IndexPath row;
    std::shared_ptr<UISwipeActionsConfiguration> configuration;
    std::shared_ptr<UIView> container;
    std::vector<std::shared_ptr<UIButton>> buttons;
    double offset = 0;
    double startOffset = 0;
    bool tracking = false;
};

std::optional<IndexPath> UITableView::swipedRow() const {
    return swipe_ ? std::optional(swipe_->row) : std::nullopt;
}

std::vector<std::shared_ptr<UIButton>> UITableView::swipeActionButtons() const {
    return swipe_ && swipe_->offset > 0 ? swipe_->buttons : std::vector<std::shared_ptr<UIButton>>{};
}

void UITableView::closeSwipeActions() {
    if (!swipe_) return;
    // Detached from the table before any view is touched, so a nested call returns at once; the
    // local keeps the container alive until it is off.
    auto swipe = std::move(swipe_);
    swipe_.reset();
    swipe->container->removeFromSuperview();
    for (auto& row : rows_)
        if (row.indexPath == swipe->row && row.cell) row.cell->setFrame(row.frame);
    setNeedsLayout();
}

// Returns true while the pan belongs to a swipe. The began state decides that; later states need a
// tracking swipe, so one closed in mid-drag ignores the rest of its pan.
bool UITableView::swipeTaken(UIPanGestureRecognizer& pan) {
    using State = UIGestureRecognizer::State;
    const CGPoint moved = pan.translation(this);
    if (pan.state() == State::began) {
        if (editing_) return false;
        const CGPoint at = pan.location(this);
        // Where the finger went down: at x 200 with a translation of -12 the touch began at 212.
        const CGPoint start{at.x - moved.x, at.y - moved.y};
        auto indexPath = indexPathForRow(start);
        if (swipe_ && (!indexPath || *indexPath != swipe_->row)) closeSwipeActions();
        if (!indexPath || std::fabs(moved.x) <= std::fabs(moved.y)) return false;
        // A row already open goes on from where it stands, in either direction; a new swipe needs
        // a leftward drag.
        if (swipe_) {
            swipe_->startOffset = swipe_->offset;
        } else {
            if (moved.x >= 0) return false;
            auto d = delegate.lock();
            auto configuration = d ? d->trailingSwipeActionsConfigurationForRowAt(*this, *indexPath) : nullptr;
            if (!configuration || configuration->actions.empty()) return false;
            auto swipe = std::make_shared<Swipe>();
            swipe->row = *indexPath;
            swipe->configuration = configuration;
            swipe->container = UIView::make();
            swipe->container->setClipsToBounds(true);
            // The table owns the swipe and the swipe its buttons, so strong captures would form a
            // cycle.
            std::weak_ptr<UITableView> weak = std::static_pointer_cast<UITableView>(shared());
            std::weak_ptr<Swipe> weakSwipe = swipe;
            for (size_t i = 0; i < configuration->actions.size(); ++i) {
                const auto& action = configuration->actions[i];
                auto button = UIButton::make(UIButton::ButtonType::custom);
                button->setTitle(action->title);
                button->setTitleColor(UIColor::white());
                button->titleLabel()->setFont(UIFont::systemFont(15, UIFont::Weight::medium));
                button->setBackgroundColor(action->resolvedBackgroundColor());
                button->accessibilityIdentifier = "swipe." + action->title;
                button->addTarget(
                    [weak, weakSwipe, i](UIControl& control) {
                        auto self = weak.lock();
                        auto open = weakSwipe.lock();
                        if (!self || !open || self->swipe_ != open) return;
                        auto act = open->configuration->actions[i];
                        if (!act->handler) return self->closeSwipeActions();
                        // The completion may run after this row was closed and another opened; the
                        // identity test keeps it from closing that one.
                        act->handler(*act, control, [weak, weakSwipe](bool) {
                            auto table = weak.lock();
                            if (table && table->swipe_ && table->swipe_ == weakSwipe.lock()) table->closeSwipeActions();
                        });
                    },
                    UIControlEvents::touchUpInside);
                swipe->buttons.push_back(button);
                swipe->container->addSubview(button);
            }
            swipe_ = swipe;
            addSubview(swipe_->container);
        }
        swipe_->tracking = true;
    }
    if (!swipe_ || !swipe_->tracking) return false;
    // Leftward movement is negative: from 148, a move of +30 gives 118; from 0, a move of -100
    // gives 100.
    swipe_->offset = std::clamp(swipe_->startOffset - moved.x, 0.0, bounds().width());
    if (pan.state() == State::ended || pan.state() == State::cancelled || pan.state() == State::failed) {
        // Cleared first, since finishSwipe may let go of swipe_.
        swipe_->tracking = false;
        finishSwipe(pan.state() == State::ended ? swipe_->offset : 0);
        return true;
    }
    layoutSwipe();
    return true;
}

// Settles the row after a drag. At width 400 with two buttons the actions take 148: an offset of
// 60 closes, 80 opens to 148, and 250 runs the first action if the configuration allows it.
void UITableView::finishSwipe(double offset) {
    const double width = bounds().width();
    const double actionsWidth = std::min(width, swipeActionWidth * double(swipe_->buttons.size()));
    if (offset >= fullSwipeShare * width && swipe_->configuration->performsFirstActionWithFullSwipe) {
        auto first = swipe_->buttons.front();
        swipe_->offset = actionsWidth;
        layoutSwipe();
        // Comes last, as the handler may close the row and clear swipe_; the local pointer keeps
        // the button alive meanwhile.
        first->sendActions(UIControlEvents::touchUpInside);
        return;
    }
    if (offset < actionsWidth / 2) return closeSwipeActions();
    swipe_->offset = actionsWidth;
    layoutSwipe();
}

void UITableView::layoutSwipe() {
    if (!swipe_) return;
    auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.indexPath == swipe_->row; });
    // Without a cell there is nothing to slide, so the swipe closes.
    if (row == rows_.end() || !row->cell) {
        closeSwipeActions();
        return;
    }
    const CGRect f = row->frame;
    const double offset = swipe_->offset;
    // The cell alone moves; row->frame keeps the resting place that closeSwipeActions restores.
    row->cell->setFrame({f.minX() - offset, f.minY(), f.width(), f.height()});
    swipe_->container->setFrame({f.maxX() - offset, f.minY(), offset, f.height()});
    // The first action sits outermost, at the trailing edge.
    const double share = swipe_->buttons.empty() ? 0 : offset / double(swipe_->buttons.size());
    // Buttons share the uncovered strip evenly and widen with the drag: at offset 148 with two,
    // the first is at 74 and the second at 0.
    for (size_t i = 0; i < swipe_->buttons.size(); ++i)
        swipe_->buttons[i]->setFrame({offset - share * double(i + 1), 0, share, f.height()});
    bringSubviewToFront(swipe_->container.get());
}
