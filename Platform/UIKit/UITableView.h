#pragma once
// A vertical list of rows in sections. Row heights come from the delegate, else rowHeight, else
// (automaticDimension) from each cell's sizeThatFits at the table's width, so rows size
// themselves. Cells come from the data source, dequeued by reuse identifier; every row has a
// cell (lists here are short). contentSize follows the rows at every layout pass. Data source
// and delegate are weak. Main thread only.

#include "Platform/UIKit/IndexPath.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSections(UITableView&) { return 1; }
    virtual int numberOfRowsInSection(UITableView& tableView, int section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                          const IndexPath& indexPath) = 0;
};

class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;
    // nullopt: the table's rowHeight.
    virtual std::optional<double> heightForRowAt(UITableView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectRowAt(UITableView&, const IndexPath&) {}
};

class UITableView : public UIScrollView {
public:
    enum class Style { plain, grouped, insetGrouped };
    static constexpr double automaticDimension = -1;

    explicit UITableView(const CGRect& frame = {}, Style style = Style::plain);

    Style style() const { return style_; }
    std::weak_ptr<UITableViewDataSource> dataSource;
    std::weak_ptr<UITableViewDelegate> delegate;
    double rowHeight = automaticDimension;
    double estimatedRowHeight = 44;

    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;
    void registerNib(const std::string& nibName, const std::string& identifier);
    void registerClass(CellFactory factory, const std::string& identifier);
    // A spare cell of this identifier, else a new one; nullptr when nothing is registered.
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier);
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier,
                                                         const IndexPath& indexPath);

    void reloadData();
    std::shared_ptr<UITableViewCell> cellForRow(const IndexPath& indexPath) const;
    std::optional<CGRect> rectForRow(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForRow(CGPoint point) const;
    // The first selected row, in index order.
    std::optional<IndexPath> indexPathForSelectedRow() const;
    // Makes `indexPath` the only selected row (none: clears the selection).
    void selectRow(std::optional<IndexPath> indexPath, bool animated);
    // With multiple selection a tap toggles a row, and selecting adds to the selection.
    bool allowsMultipleSelection = false;
    enum class ScrollPosition { none, top, middle, bottom };
    std::vector<IndexPath> indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }
    // Adds the row (replaces the selection without multiple selection); no didSelect call.
    void selectRow(const IndexPath& indexPath, bool animated, ScrollPosition scrollPosition);
    void deselectRow(const IndexPath& indexPath, bool animated);

    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;

private:
    struct Row {
        IndexPath indexPath;
        CGRect frame;
        std::shared_ptr<UITableViewCell> cell;
    };

    Style style_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> spare_;
    std::vector<Row> rows_;
    bool needsReload_ = true;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> touched_;
};
