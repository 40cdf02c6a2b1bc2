#pragma once
// A scrolling list of cells placed by a layout. The flow layout puts items in lines along the
// scroll direction, sized and spaced by the layout or by its delegate; it makes cells for every
// item (its lists are short). The compositional layout stacks sections whose rows may scroll
// sideways on their own, and keeps cells only for what is on screen, handing the others out
// again. Cells, headers and footers come from the data source, dequeued by reuse identifier from
// registered nibs or factories; cellForItem reports only those inside the visible bounds.
// Data source and delegate are weak. Main thread only.

#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/Internal/ListSupport.h"
#include "Platform/UIKit/IndexPath.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIScrollView.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class UICollectionView;
class UICollectionViewFlowLayout;

// Element kinds of section headers and footers.
inline const std::string UICollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline const std::string UICollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    virtual int numberOfSections(UICollectionView&) { return 1; }
    virtual int numberOfItemsInSection(UICollectionView& collectionView, int section) = 0;
    virtual std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& collectionView,
                                                                const IndexPath& indexPath) = 0;
    // A header or footer the layout asks for (indexPath.item is 0); nullptr leaves a gap.
    virtual std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                                        const std::string& kind,
                                                                                        const IndexPath&) {
        return nullptr;
    }
};

// The delegate, with the flow layout's optional answers (nullopt: use the layout's value).
class UICollectionViewDelegate {
public:
    virtual ~UICollectionViewDelegate() = default;
    virtual void didSelectItemAt(UICollectionView&, const IndexPath&) {}
    // A cell is about to come on screen for this item (after the data source made it).
    virtual void willDisplay(UICollectionView&, UICollectionViewCell&, const IndexPath&) {}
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

class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    enum class ScrollDirection { vertical, horizontal };
    ScrollDirection scrollDirection = ScrollDirection::vertical;
    CGSize itemSize{50, 50};
    UIEdgeInsets sectionInset;
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
};

class UICollectionView : public UIScrollView {
public:
    enum class ScrollPosition { left, centeredHorizontally, right, top, centeredVertically, bottom };

    UICollectionView(const CGRect& frame, std::shared_ptr<UICollectionViewFlowLayout> layout);
    ~UICollectionView() override;

    // The flow layout given at creation (kept while another layout is in use).
    UICollectionViewFlowLayout& collectionViewLayout() const { return *layout_; }
    // The layout in use.
    const std::shared_ptr<UICollectionViewLayout>& layout() const { return active_; }
    void setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout);
    std::weak_ptr<UICollectionViewDataSource> dataSource;
    std::weak_ptr<UICollectionViewDelegate> delegate;

    using CellFactory = std::function<std::shared_ptr<UICollectionViewCell>()>;
    // Cells for `identifier` come from the first top-level view of the nib.
    void registerNib(const std::string& nibName, const std::string& identifier);
    void registerClass(CellFactory factory, const std::string& identifier);
    bool isRegistered(const std::string& identifier) const { return cells_.isRegistered(identifier); }
    // A cell for `indexPath`: a spare one of this identifier, else a new one. An identifier
    // that was never registered is a programming error: the app stops with a message.
    std::shared_ptr<UICollectionViewCell> dequeueReusableCell(const std::string& identifier,
                                                              const IndexPath& indexPath);

    using SupplementaryFactory = std::function<std::shared_ptr<UICollectionReusableView>()>;
    void registerSupplementaryNib(const std::string& nibName, const std::string& kind,
                                  const std::string& identifier);
    void registerSupplementaryClass(SupplementaryFactory factory, const std::string& kind,
                                    const std::string& identifier);
    // As dequeueReusableCell, for headers and footers of `kind`.
    std::shared_ptr<UICollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                               const std::string& identifier,
                                                                               const IndexPath& indexPath);
    // The header or footer of `kind` for the section of `indexPath` while it is on screen.
    std::shared_ptr<UICollectionReusableView> supplementaryView(const std::string& kind,
                                                                const IndexPath& indexPath) const;
    // Where the layout puts it, on screen or not; nullopt when the section has none of `kind`.
    std::optional<CGRect> frameForSupplementaryElement(const std::string& kind, int section) const;

    // The sideways offset of a section whose row scrolls on its own (0 for the others). Setting
    // it keeps it within the row and needs a laid-out list (before the first pass it is ignored).
    double orthogonalContentOffset(int section) const;
    void setOrthogonalContentOffset(int section, double x);

    // Asks the data source again at the next layout pass.
    void reloadData();

    // Changes made inside `updates` apply as one batch: the data source's model changes inside
    // the block too. Deletes and reloads name old index paths and sections, inserts final ones.
    // Cells of moved items stay with their items; reloaded and inserted ones are asked for anew.
    // Afterwards every section's count must be what the data source says: a mismatch (or an
    // index out of range) is reported as a UIKit error and the view reloads instead. The
    // completion runs exactly once, on a later main-queue turn, also off screen or without a
    // window. Outside a batch the six edits below apply at once as a batch of their own.
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = {});
    void insertSections(const std::vector<int>& sections);
    void deleteSections(const std::vector<int>& sections);
    void reloadSections(const std::vector<int>& sections);
    void insertItems(const std::vector<IndexPath>& indexPaths);
    void deleteItems(const std::vector<IndexPath>& indexPaths);
    void reloadItems(const std::vector<IndexPath>& indexPaths);
    int numberOfItemsInSection(int section) const;
    // The sections the view shows (as the last layout pass or batch left them; the data
    // source's count before the first pass or with a reload pending).
    int numberOfSections() const;
    // The cell at `indexPath` when it is on screen (its frame meets the visible bounds).
    std::shared_ptr<UICollectionViewCell> cellForItem(const IndexPath& indexPath) const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<CGRect> frameForItem(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForItem(CGPoint point) const;
    void scrollToItem(const IndexPath& indexPath, ScrollPosition position, bool animated);
    // Shown in place of the items while there are none (as UITableView's).
    void setEmptyStateView(std::shared_ptr<EmptyStateView> view);
    // Lays out now, so that a grid emptied by deletions shows its empty view at once.
    void reloadEmptyState();
    const std::shared_ptr<EmptyStateView>& emptyStateView() const { return emptyState_.view(); }
    bool isShowingEmptyState() const { return emptyState_.isShowing(*this); }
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
    void setContentOffset(CGPoint offset, bool animated = false) override;
    bool scrollWheel(const CGPoint& delta) override;
    // A wheel scroll at `point` (in this view): sideways over a row that scrolls on its own moves
    // that row, the rest scrolls the list.
    bool scrollWheelAt(CGPoint point, CGPoint delta);

protected:
    bool dragTaken(UIPanGestureRecognizer& pan) override;

private:
    friend class UICollectionViewLayout;
    void layoutInvalidated() {
        sectionsDirty_ = true;
        setNeedsLayout();
    }
    struct Item {
        IndexPath indexPath;
        CGRect frame;
        std::shared_ptr<UICollectionViewCell> cell;
    };
    struct Supplementary {
        std::string kind;
        int section = 0;
        CGRect frame;
        std::shared_ptr<UICollectionReusableView> view;
    };
    // One section of the compositional layout, as placed at the last pass.
    struct RowInfo {
        CGRect band;            // the row's strip across the list, in content coordinates
        double contentWidth = 0; // the row's own width when it scrolls sideways
        double groupWidth = 0, spacing = 0, leading = 0, trailing = 0;
        UICollectionLayoutSectionOrthogonalScrollingBehavior behavior{};
    };
    bool isCompositional() const;
    struct Batch {
        std::vector<int> insertedSections, deletedSections, reloadedSections;
        std::vector<IndexPath> insertedItems, deletedItems, reloadedItems;
    };
    std::optional<Batch> batch_;
    // The item counts per section as the last layout pass read them, or as the last batch left
    // them; what a batch's deletes and reloads refer to.
    std::vector<int> shownCounts_;
    bool shownCountsValid_ = false;
    void applyBatch(const Batch& batch, const std::vector<int>& oldCounts);
    void computeFrames();
    void computeCompositionalFrames();
    void layoutCompositional(bool reload);
    void recycle(const std::shared_ptr<UICollectionViewCell>& cell);
    void recycle(const std::shared_ptr<UICollectionReusableView>& view, const std::string& kind);
    std::optional<int> orthogonalSectionAt(CGPoint point) const;
    double maxOrthogonalOffset(int section) const;
    double settledOrthogonalOffset(int section, double x, double velocity) const;
    EmptyStateSlot emptyState_;

    std::shared_ptr<UICollectionViewFlowLayout> layout_;
    std::shared_ptr<UICollectionViewLayout> active_;
    ReusePool<UICollectionViewCell> cells_;
    // Headers and footers, by kind.
    std::map<std::string, ReusePool<UICollectionReusableView>> supplementaryPools_;
    std::vector<Supplementary> supplementaries_;
    std::vector<RowInfo> rows_;
    std::map<int, double> orthogonalOffsets_;
    std::optional<int> orthogonalDrag_;
    // A row gliding to where a drag settled: its cells are drawn from `shift` points further
    // along towards the new offset, and stay until the glide ends.
    struct Slide {
        int section = 0;
        double shift = 0;
        double until = 0;
        bool fresh = true;
    };
    std::optional<Slide> slide_;
    void slideOrthogonal(int section, double x);
    double orthogonalDragStart_ = 0;
    // The compositional layout's sections as the provider gave them at the last ask.
    std::vector<std::shared_ptr<NSCollectionLayoutSection>> sections_;
    bool sectionsDirty_ = true;
    CGSize sectionsSize_{-1, -1};
    std::vector<Item> items_;
    bool needsReload_ = true;
    std::optional<IndexPath> touched_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> dragSelectionStart_;
};
