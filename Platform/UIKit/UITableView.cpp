#include "Platform/UIKit/UITableView.h"

#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIGestureRecognizer.h"

#include <algorithm>

UITableView::UITableView(const CGRect& frame, Style style) : UIScrollView(frame), style_(style) {}

void UITableView::registerNib(const std::string& nibName, const std::string& identifier) {
    factories_[identifier] = [nibName]() -> std::shared_ptr<UITableViewCell> {
        auto objects = UINib::instantiate(nibName);
        return objects.empty() ? nullptr : std::dynamic_pointer_cast<UITableViewCell>(objects.front());
    };
}

void UITableView::registerClass(CellFactory factory, const std::string& identifier) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier) {
    auto& spare = spare_[identifier];
    if (!spare.empty()) {
        auto cell = spare.back();
        spare.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = factories_.find(identifier);
    auto cell = it == factories_.end() ? nullptr : it->second();
    if (cell) cell->reuseIdentifier_ = identifier;
    return cell;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier,
                                                                  const IndexPath&) {
    return dequeueReusableCell(identifier);
}

void UITableView::reloadData() {
    needsReload_ = true;
    setNeedsLayout();
}

void UITableView::recycle(Row& row) {
    if (!row.cell) return;
    row.cell->removeFromSuperview();
    spare_[row.cell->reuseIdentifier_].push_back(std::move(row.cell));
    row.cell.reset();
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    auto keep = shared();
    double width = bounds().width();
    auto source = dataSource.lock();
    auto makeCell = [&](Row& row) {
        if (!source) return;
        row.cell = source->cellForRowAt(*this, row.indexPath);
        if (!row.cell) return;
        row.cell->setSelected(selected_.count(row.indexPath) != 0, false);
        insertSubview(row.cell, 0);
    };
    if (needsReload_) {
        needsReload_ = false;
        for (auto& row : rows_)
            recycle(row);
        rows_.clear();
        if (source) {
            int sections = source->numberOfSections(*this);
            for (int s = 0; s < sections; ++s) {
                int count = std::max(0, source->numberOfRowsInSection(*this, s));
                for (int r = 0; r < count; ++r)
                    rows_.push_back({IndexPath{r, s}, {}, nullptr});
            }
        }
        sectionCount_ = source ? std::max(0, source->numberOfSections(*this)) : 0;
    }
    auto d = delegate.lock();
    auto gap = [&](std::optional<double> h) { return std::max(0.0, h.value_or(0)); };
    double y = 0;
    size_t next = 0;
    std::map<int, std::shared_ptr<UILabel>> headers;
    for (int s = 0; s < sectionCount_; ++s) {
        double headerHeight = d ? gap(d->heightForHeaderInSection(*this, s)) : 0;
        auto place = [&](int key, const std::optional<std::string>& title, double height) {
            if (!title) return;
            auto label = headerLabels_.count(key) ? headerLabels_[key] : UILabel::make();
            label->setFont(UIFont::systemFont(13));
            label->textColor = UIColor::secondaryLabel();
            label->setText(*title);
            label->setFrame({16, y, std::max(0.0, width - 32), height});
            if (label->superview() != this) addSubview(label);
            headers[key] = label;
        };
        if (source && headerHeight > 0) place(s, source->titleForHeaderInSection(*this, s), headerHeight);
        y += headerHeight;
        for (; next < rows_.size() && rows_[next].indexPath.section == s; ++next) {
            auto& row = rows_[next];
            std::optional<double> h = d ? d->heightForRowAt(*this, row.indexPath) : std::nullopt;
            if (!h && rowHeight >= 0) h = rowHeight;
            row.selfSized = !h;
            if (!h) {
                if (!row.cell) makeCell(row);
                h = row.cell ? row.cell->sizeThatFits({width, 0}).height : estimatedRowHeight;
            }
            row.frame = {0, y, width, std::max(0.0, *h)};
            y += row.frame.height();
        }
        double footerHeight = d ? gap(d->heightForFooterInSection(*this, s)) : 0;
        if (source && footerHeight > 0) place(-1 - s, source->titleForFooterInSection(*this, s), footerHeight);
        y += footerHeight;
    }
    for (auto& [section, label] : headerLabels_)
        if (!headers.count(section)) label->removeFromSuperview();
    headerLabels_ = std::move(headers);
    setContentSize({width, y});
    // Rows that left the screen hand their cells over before rows that came in ask for one.
    const CGRect visible = bounds();
    for (auto& row : rows_)
        if (!row.selfSized && row.cell && !row.frame.intersects(visible)) recycle(row);
    for (auto& row : rows_) {
        if (!row.selfSized && !row.cell && row.frame.intersects(visible)) makeCell(row);
        if (row.cell) row.cell->setFrame(row.frame);
    }
    updateEmptyState();
}

void UITableView::setContentOffset(CGPoint offset, bool animated) {
    UIScrollView::setContentOffset(offset, animated);
    setNeedsLayout();
}

void UITableView::setEmptyStateView(std::shared_ptr<EmptyStateView> view) {
    if (isShowingEmptyState()) {
        emptyState_->removeFromSuperview();
        isScrollEnabled = scrollEnabledBeforeEmpty_;
    }
    emptyState_ = std::move(view);
    setNeedsLayout();
}

void UITableView::updateEmptyState() {
    if (!emptyState_) return;
    const bool empty = rows_.empty();
    if (empty) {
        if (!isShowingEmptyState()) {
            scrollEnabledBeforeEmpty_ = isScrollEnabled;
            addSubview(emptyState_);
        }
        isScrollEnabled = emptyState_->allowsScroll && scrollEnabledBeforeEmpty_;
        emptyState_->setFrame(bounds());
    } else if (isShowingEmptyState()) {
        emptyState_->removeFromSuperview();
        isScrollEnabled = scrollEnabledBeforeEmpty_;
    }
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (auto& row : rows_)
        if (row.cell && row.frame.intersects(bounds())) cells.push_back(row.cell);
    return cells;
}

CGSize UITableView::sizeThatFits(const CGSize& size) const {
    return {size.width, contentSize().height};
}

std::shared_ptr<UITableViewCell> UITableView::cellForRow(const IndexPath& indexPath) const {
    for (auto& row : rows_)
        if (row.indexPath == indexPath && row.frame.intersects(bounds())) return row.cell;
    return nullptr;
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

std::optional<IndexPath> UITableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

void UITableView::selectRow(std::optional<IndexPath> indexPath, bool animated) {
    selected_.clear();
    if (indexPath) selected_.insert(*indexPath);
    for (auto& row : rows_)
        if (row.cell) row.cell->setSelected(selected_.count(row.indexPath) != 0, animated);
}

void UITableView::selectRow(const IndexPath& indexPath, bool animated, ScrollPosition scrollPosition) {
    if (!(editing_ ? allowsMultipleSelectionDuringEditing : allowsMultipleSelection)) selected_.clear();
    selected_.insert(indexPath);
    for (auto& row : rows_) {
        if (row.cell) row.cell->setSelected(selected_.count(row.indexPath) != 0, animated);
        if (row.indexPath != indexPath || scrollPosition == ScrollPosition::none) continue;
        double visible = bounds().height();
        double y = scrollPosition == ScrollPosition::top      ? row.frame.minY()
                   : scrollPosition == ScrollPosition::bottom ? row.frame.maxY() - visible
                                                              : row.frame.midY() - visible / 2;
        double maxY = std::max(0.0, contentSize().height - visible);
        setContentOffset({contentOffset().x, std::clamp(y, 0.0, maxY)}, animated);
    }
}

bool UITableView::dragTaken(UIPanGestureRecognizer& pan) {
    using State = UIGestureRecognizer::State;
    auto owner = delegate.lock();
    if (pan.state() == State::began) {
        dragSelectionStart_.reset();
        if (!owner || !editing_ || !allowsMultipleSelectionDuringEditing) return false;
        const CGPoint at = pan.location(this), moved = pan.translation(this);
        auto start = indexPathForRow({at.x - moved.x, at.y - moved.y});
        if (!start || !owner->shouldBeginMultipleSelectionInteraction(*this, *start)) return false;
        dragSelectionStart_ = start;
        owner->didBeginMultipleSelectionInteraction(*this, *start);
    }
    if (!dragSelectionStart_) return false;
    const IndexPath start = *dragSelectionStart_;
    if (auto here = indexPathForRow(pan.location(this))) {
        const IndexPath low = std::min(start, *here), high = std::max(start, *here);
        std::vector<IndexPath> passed;
        for (const auto& row : rows_)
            if (!(row.indexPath < low) && !(high < row.indexPath) && !selected_.count(row.indexPath))
                passed.push_back(row.indexPath);
        for (const auto& indexPath : passed) {
            selectRow(indexPath, false, ScrollPosition::none);
            if (owner) owner->didSelectRowAt(*this, indexPath);
        }
    }
    if (pan.state() == State::ended || pan.state() == State::cancelled) {
        dragSelectionStart_.reset();
        if (owner) owner->didEndMultipleSelectionInteraction(*this);
    }
    return true;
}

void UITableView::deselectRow(const IndexPath& indexPath, bool animated) {
    if (!selected_.erase(indexPath)) return;
    for (auto& row : rows_)
        if (row.cell && row.indexPath == indexPath) row.cell->setSelected(false, animated);
}

void UITableView::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) {
    touched_ = touches.empty() ? std::nullopt : indexPathForRow(touches.front()->location(this));
}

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

void UITableView::setEditing(bool editing, bool) {
    if (editing_ == editing) return;
    editing_ = editing;
    // Selections of one mode mean nothing in the other.
    selected_.clear();
    for (const auto& cell : visibleCells())
        cell->setSelected(false, false);
}

std::shared_ptr<UILabel> UITableView::headerLabel(int section) const {
    auto it = headerLabels_.find(section);
    return it == headerLabels_.end() ? nullptr : it->second;
}

std::shared_ptr<UILabel> UITableView::footerLabel(int section) const { return headerLabel(-1 - section); }
