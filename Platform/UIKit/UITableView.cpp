#include "Platform/UIKit/UITableView.h"

#include "Platform/UIKit/UIStoryboard.h"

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

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    auto keep = shared();
    double width = bounds().width();
    if (needsReload_) {
        needsReload_ = false;
        for (auto& row : rows_) {
            if (!row.cell) continue;
            row.cell->removeFromSuperview();
            spare_[row.cell->reuseIdentifier_].push_back(row.cell);
        }
        rows_.clear();
        if (auto source = dataSource.lock()) {
            int sections = source->numberOfSections(*this);
            for (int s = 0; s < sections; ++s) {
                int count = std::max(0, source->numberOfRowsInSection(*this, s));
                for (int r = 0; r < count; ++r) {
                    IndexPath ip{r, s};
                    auto cell = source->cellForRowAt(*this, ip);
                    if (cell) {
                        cell->setSelected(selected_.count(ip) != 0, false);
                        insertSubview(cell, 0);
                    }
                    rows_.push_back({ip, {}, cell});
                }
            }
        }
    }
    auto d = delegate.lock();
    double y = 0;
    for (auto& row : rows_) {
        std::optional<double> h = d ? d->heightForRowAt(*this, row.indexPath) : std::nullopt;
        if (!h && rowHeight >= 0) h = rowHeight;
        if (!h) h = row.cell ? row.cell->sizeThatFits({width, 0}).height : estimatedRowHeight;
        row.frame = {0, y, width, std::max(0.0, *h)};
        y += row.frame.height();
        if (row.cell) row.cell->setFrame(row.frame);
    }
    setContentSize({width, y});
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
    if (!allowsMultipleSelection) selected_.clear();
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
    if (allowsMultipleSelection && selected_.count(*began)) {
        deselectRow(*began, false);
        return;
    }
    if (allowsMultipleSelection)
        selectRow(*began, false, ScrollPosition::none);
    else
        selectRow(began, false);
    if (auto d = delegate.lock()) d->didSelectRowAt(*this, *began);
}

void UITableView::touchesCancelled(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) {
    touched_.reset();
}
