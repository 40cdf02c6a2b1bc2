#pragma once
// A scrolling list of cells placed by a flow layout: items in lines along the scroll
// direction, sized and spaced by the layout or by its delegate. Cells come from the data
// source, dequeued by reuse identifier from registered nibs or factories. Cells are made for
// every item (lists here are short); cellForItem reports only those inside the visible bounds.
// Data source and delegate are weak. Main thread only.

#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/IndexPath.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIScrollView.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class UICollectionView;
class UICollectionViewFlowLayout;

class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    virtual int numberOfSections(UICollectionView&) { return 1; }
    virtual int numberOfItemsInSection(UICollectionView& collectionView, int section) = 0;
    virtual std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& collectionView,
                                                                const IndexPath& indexPath) = 0;
};

// The delegate, with the flow layout's optional answers (nullopt: use the layout's value).
class UICollectionViewDelegate {
public:
    virtual ~UICollectionViewDelegate() = default;
    virtual void didSelectItemAt(UICollectionView&, const IndexPath&) {}
    // A user's tap took the item out of a multiple selection.
    virtual void didDeselectItemAt(UICollectionView&, const IndexPath&) {}
    // A drag from an item with multiple selection selects the items it passes (didSelectItemAt
    // for each) instead of scrolling, when the delegate lets it begin.
    virtual bool shouldBeginMultipleSelectionInteraction(UICollectionView&, const IndexPath&) { return false; }
    virtual void didBeginMultipleSelectionInteraction(UICollectionView&, const IndexPath&) {}
    virtual void didEndMultipleSelectionInteraction(UICollectionView&) {}
    virtual std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                          int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAt(UICollectionView&,
                                                                 UICollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView&,
                                                                      UICollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
};

class UICollectionViewFlowLayout {
public:
    enum class ScrollDirection { vertical, horizontal };
    ScrollDirection scrollDirection = ScrollDirection::vertical;
    CGSize itemSize{50, 50};
    UIEdgeInsets sectionInset;
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;

    // Asks the collection view for a fresh layout at its next layout pass.
    void invalidateLayout();
    int invalidationCount() const { return invalidations_; }

private:
    friend class UICollectionView;
    UICollectionView* collectionView_ = nullptr; // not owning; the collection view owns the layout
    int invalidations_ = 0;
};

class UICollectionView : public UIScrollView {
public:
    enum class ScrollPosition { left, centeredHorizontally, right, top, centeredVertically, bottom };

    UICollectionView(const CGRect& frame, std::shared_ptr<UICollectionViewFlowLayout> layout);
    ~UICollectionView() override;

    UICollectionViewFlowLayout& collectionViewLayout() const { return *layout_; }
    std::weak_ptr<UICollectionViewDataSource> dataSource;
    std::weak_ptr<UICollectionViewDelegate> delegate;

    using CellFactory = std::function<std::shared_ptr<UICollectionViewCell>()>;
    // Cells for `identifier` come from the first top-level view of the nib.
    void registerNib(const std::string& nibName, const std::string& identifier);
    void registerClass(CellFactory factory, const std::string& identifier);
    bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) != 0; }
    // A cell for `indexPath`: a spare one of this identifier, else a new one. An identifier
    // that was never registered is a programming error: the app stops with a message.
    std::shared_ptr<UICollectionViewCell> dequeueReusableCell(const std::string& identifier,
                                                              const IndexPath& indexPath);

    // Asks the data source again at the next layout pass.
    void reloadData();
    int numberOfItemsInSection(int section) const;
    // The cell at `indexPath` when it is on screen (its frame meets the visible bounds).
    std::shared_ptr<UICollectionViewCell> cellForItem(const IndexPath& indexPath) const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<CGRect> frameForItem(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForItem(CGPoint point) const;
    void scrollToItem(const IndexPath& indexPath, ScrollPosition position, bool animated);
    // Shown in place of the items while there are none (as UITableView's).
    void setEmptyStateView(std::shared_ptr<EmptyStateView> view);
    const std::shared_ptr<EmptyStateView>& emptyStateView() const { return emptyState_; }
    bool isShowingEmptyState() const { return emptyState_ && emptyState_->superview() == this; }
    std::vector<std::shared_ptr<UICollectionViewCell>> visibleCells() const;
    // Taps an item as the user would: it is selected (with multiple selection a selected one is
    // deselected), then the delegate is told.
    void selectItemByUser(const IndexPath& indexPath);
    // Selection made by code (no delegate calls); cells show it. Adds to the selection with
    // multiple selection, replaces it otherwise; a scroll position scrolls the item there.
    bool allowsMultipleSelection = false;
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    void selectItem(const IndexPath& indexPath, bool animated, std::optional<ScrollPosition> scrollPosition);
    void deselectItem(const IndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;

protected:
    bool dragTaken(UIPanGestureRecognizer& pan) override;

private:
    friend class UICollectionViewFlowLayout;
    struct Item {
        IndexPath indexPath;
        CGRect frame;
        std::shared_ptr<UICollectionViewCell> cell;
    };
    void computeFrames();
    void updateEmptyState();
    std::shared_ptr<EmptyStateView> emptyState_;
    bool scrollEnabledBeforeEmpty_ = true;

    std::shared_ptr<UICollectionViewFlowLayout> layout_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<UICollectionViewCell>>> spare_;
    std::vector<Item> items_;
    bool needsReload_ = true;
    std::optional<IndexPath> touched_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> dragSelectionStart_;
};
