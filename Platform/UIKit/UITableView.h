#pragma once
// A vertical list of rows in sections. Row heights come from the delegate, else rowHeight, else
// (automaticDimension) from each cell's sizeThatFits at the table's width, so rows size
// themselves. Cells come from the data source, dequeued by reuse identifier. A row has a cell
// only while it is on screen: a row scrolled out gives its cell back for reuse by the rows
// scrolled in, so long lists cost what is visible. Self-sizing rows are measured as they come
// into view and keep that height until a reload; the rows not yet shown count at
// estimatedRowHeight. When a row first measured at the top edge differs from its estimate, the
// offset moves with it, so the rows shown do not jump. An estimatedRowHeight of 0 measures every
// row at each layout pass and keeps their cells. Sections have optional header and footer gaps.
// contentSize follows the rows at every layout pass. Data source and delegate are weak.
// Main thread only.

#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/Internal/ListSupport.h"
#include "Platform/UIKit/IndexPath.h"
#include "Platform/UIKit/UIDragSession.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UISwipeActionsConfiguration.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class Timer;
class UIButton;
class UILabel;
class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSections(UITableView&) { return 1; }
    virtual int numberOfRowsInSection(UITableView& tableView, int section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                          const IndexPath& indexPath) = 0;
    // Shown in the section's header space (the delegate's header height); none: no title.
    virtual std::optional<std::string> titleForHeaderInSection(UITableView&, int) { return std::nullopt; }
    // Shown in the section's footer space, likewise.
    virtual std::optional<std::string> titleForFooterInSection(UITableView&, int) { return std::nullopt; }
    // Reordering: while the table is editing, a row that can be edited and moved shows a reorder
    // control at its trailing edge; dragging it moves the row within its section, and on release
    // at another place moveRowAt reports the move (the data source updates its list then).
    virtual bool canEditRowAt(UITableView&, const IndexPath&) { return true; }
    virtual bool canMoveRowAt(UITableView&, const IndexPath&) { return false; }
    virtual void moveRowAt(UITableView&, const IndexPath&, const IndexPath&) {}
};

enum class UITableViewCellEditingStyle { none, deleteStyle, insert };

class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;
    // nullopt: the table's rowHeight.
    virtual std::optional<double> heightForRowAt(UITableView&, const IndexPath&) { return std::nullopt; }
    // Space above and below a section's rows; nullopt: none.
    virtual std::optional<double> heightForHeaderInSection(UITableView&, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(UITableView&, int) { return std::nullopt; }
    // A view of the delegate's for the section's header space (it wins over the data source's
    // title); usually one dequeued by reuse identifier. nullptr: the title, if any.
    virtual std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, int) { return nullptr; }
    virtual void didSelectRowAt(UITableView&, const IndexPath&) {}
    // A user's tap took the row out of a multiple selection.
    virtual void didDeselectRowAt(UITableView&, const IndexPath&) {}
    // A drag from a row while editing with multiple selection selects the rows it passes
    // (didSelectRowAt for each) instead of scrolling, when the delegate lets it begin.
    virtual bool shouldBeginMultipleSelectionInteraction(UITableView&, const IndexPath&) { return false; }
    virtual void didBeginMultipleSelectionInteraction(UITableView&, const IndexPath&) {}
    virtual void didEndMultipleSelectionInteraction(UITableView&) {}
    // For a movable row while editing: with a style other than none and indentation, the row's
    // content moves in by UITableView::editingIndentation.
    virtual UITableViewCellEditingStyle editingStyleForRowAt(UITableView&, const IndexPath&) {
        return UITableViewCellEditingStyle::deleteStyle;
    }
    virtual bool shouldIndentWhileEditingRowAt(UITableView&, const IndexPath&) { return true; }
    // Where a row moved by its grip or dragged would land instead of the proposed place. Rows
    // move within their section only: an answer in another section leaves the row where it was.
    virtual IndexPath targetIndexPathForMoveFromRowAt(UITableView&, const IndexPath&, const IndexPath& proposed) {
        return proposed;
    }
    // The actions a leftward drag on the row reveals at its trailing edge (outside edit mode);
    // none: the drag scrolls as usual.
    virtual std::shared_ptr<UISwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAt(UITableView&,
                                                                                                const IndexPath&) {
        return nullptr;
    }
};

// Drags that start on the table's rows.
class UITableViewDragDelegate {
public:
    virtual ~UITableViewDragDelegate() = default;
    // What a drag from the row carries; none: no drag starts there (the pan scrolls instead).
    virtual std::vector<std::shared_ptr<UIDragItem>> itemsForBeginningDragSession(UITableView&, UIDragSession&,
                                                                                 const IndexPath&) = 0;
    virtual bool dragSessionIsRestrictedToDraggingApplication(UITableView&, UIDragSession&) { return false; }
    virtual void dragSessionWillBegin(UITableView&, UIDragSession&) {}
    // After the drop or the cancel.
    virtual void dragSessionDidEnd(UITableView&, UIDragSession&) {}
};

// Drops on the table. A drag is only ever dropped on the table it started from.
class UITableViewDropDelegate {
public:
    virtual ~UITableViewDropDelegate() = default;
    // Asked as the pointer moves, with the row place under it. A move (inserting at the place)
    // lets the table move the dragged row there itself; anything else leaves the rows as they
    // are. The default moves.
    virtual UITableViewDropProposal dropSessionDidUpdate(UITableView&, UIDragSession&,
                                                         const std::optional<IndexPath>&) {
        return {UIDropOperation::move, UITableViewDropProposal::Intent::insertAtDestinationIndexPath};
    }
    // The items were let go with an operation other than cancel or forbidden; a move of the
    // table's own row is already done.
    virtual void performDrop(UITableView&, UITableViewDropCoordinator&) = 0;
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
    // automaticDimension: defaultEstimatedRowHeight; 0: no estimate (see above).
    double estimatedRowHeight = automaticDimension;
    static constexpr double defaultEstimatedRowHeight = 44;

    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;
    void registerNib(const std::string& nibName, const std::string& identifier);
    void registerClass(CellFactory factory, const std::string& identifier);
    // A spare cell of this identifier, else a new one; nullptr when nothing is registered.
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier);
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier,
                                                         const IndexPath& indexPath);

    void reloadData();
    // Takes rows out after the data source dropped them: the selection of later rows moves up
    // with them, the deleted ones leave it. The fade is not drawn; the rows go at once.
    enum class RowAnimation { none, fade, automatic, left };
    void deleteRows(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    // Lays out now, so that a list emptied by deletions shows its empty view at once.
    void reloadEmptyState();
    // Header views from a nib whose first top-level view is the header. A header stays with its
    // section while shown; the ones no section asked for at a layout pass are taken off and
    // handed out again by the next dequeue of their identifier.
    void registerHeaderFooterNib(const std::string& nibName, const std::string& identifier);
    std::shared_ptr<UIView> dequeueReusableHeaderFooterView(const std::string& identifier);
    // The view shown in a section's header space, while laid out; nullptr without one.
    std::shared_ptr<UIView> headerView(int section) const;
    // Shown over the table while it has no rows; the table does not scroll meanwhile.
    void setEmptyStateView(std::shared_ptr<EmptyStateView> view);
    const std::shared_ptr<EmptyStateView>& emptyStateView() const { return emptyState_.view(); }
    bool isShowingEmptyState() const { return emptyState_.isShowing(*this); }
    int numberOfRows() const { return int(rows_.size()); }
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::shared_ptr<UITableViewCell> cellForRow(const IndexPath& indexPath) const;
    std::optional<CGRect> rectForRow(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForRow(CGPoint point) const;
    // The row the cell shows now; none for a cell the table does not hold.
    std::optional<IndexPath> indexPathForCell(const UITableViewCell& cell) const;
    // The first selected row, in index order.
    std::optional<IndexPath> indexPathForSelectedRow() const;
    // Makes `indexPath` the only selected row (none: clears the selection).
    void selectRow(std::optional<IndexPath> indexPath, bool animated);
    // With multiple selection a tap toggles a row, and selecting adds to the selection.
    bool allowsMultipleSelection = false;
    // Edit mode: taps select by these flags instead, and leaving or entering it clears the
    // selection.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);
    bool allowsSelectionDuringEditing = false;
    bool allowsMultipleSelectionDuringEditing = false;
    enum class ScrollPosition { none, top, middle, bottom };
    std::vector<IndexPath> indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }
    // Adds the row (replaces the selection without multiple selection); no didSelect call.
    void selectRow(const IndexPath& indexPath, bool animated, ScrollPosition scrollPosition);
    void deselectRow(const IndexPath& indexPath, bool animated);

    static constexpr double reorderControlWidth = 44;
    static constexpr double editingIndentation = 38;
    // How near the top or bottom edge a dragged row's finger scrolls the list, and how fast.
    static constexpr double reorderScrollMargin = 44;
    static constexpr double reorderScrollSpeed = 360; // points per second at the very edge
    // The row being dragged by its reorder control, and where it would land now.
    std::optional<IndexPath> reorderingRow() const { return reorder_ ? std::optional(reorder_->from) : std::nullopt; }
    std::optional<IndexPath> reorderTarget() const { return reorder_ ? std::optional(reorder_->to) : std::nullopt; }

    // Rows dragged with the pointer (pressed, then moved past the pan's distance) outside edit
    // mode: the drag delegate gives the items, and the dragged row follows the pointer while the
    // others of its section make room where the drop delegate and the move target let it land.
    // Let go there, the table moves the row itself (the data source's canMoveRowAt and
    // moveRowAt), then the drop delegate's performDrop runs. Escape, or a cancelled touch, ends
    // it with nothing moved. Both delegates are weak.
    bool dragInteractionEnabled = false;
    std::weak_ptr<UITableViewDragDelegate> dragDelegate;
    std::weak_ptr<UITableViewDropDelegate> dropDelegate;
    // The drag from this table running now, if any.
    std::shared_ptr<UIDragSession> activeDragSession() const { return reorder_ ? reorder_->session : nullptr; }

    // A view above the first section that scrolls with the rows, at its own height (none: no
    // space). Setting another takes the previous one off.
    const std::shared_ptr<UIView>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);

    // Trailing swipe actions: a leftward drag on a row slides it aside over the delegate's
    // actions, the first one outermost. Let go past half of them, they stay open; a drag past
    // fullSwipeShare of the row's width runs the first action when the configuration lets a full
    // swipe do that, and otherwise only opens them. A tap on an action runs its handler, whose
    // completion closes the row; a touch elsewhere in the table, a reload or edit mode closes it.
    static constexpr double swipeActionWidth = 74;
    static constexpr double fullSwipeShare = 0.6;
    std::optional<IndexPath> swipedRow() const;
    // The buttons of the open actions, outermost first; empty while none is open.
    std::vector<std::shared_ptr<UIButton>> swipeActionButtons() const;
    void closeSwipeActions();

    // A move lays the rows out again: rows that came into view get their cells.
    void setContentOffset(CGPoint offset, bool animated = false) override;
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;

protected:
    bool dragTaken(UIPanGestureRecognizer& pan) override;

private:
    struct Row {
        IndexPath indexPath;
        CGRect frame;
        std::shared_ptr<UITableViewCell> cell;
        bool selfSized = false; // measured by its cell
        std::optional<double> measured; // at measuredWidth; none: not shown since the reload
        double measuredWidth = 0;
    };

    void recycle(Row& row);
    bool movable(const IndexPath& indexPath) const;
    void applyEditingLayout(Row& row);
    bool reorderTaken(UIPanGestureRecognizer& pan);
    void finishReorder(bool commit);
    bool dragSessionTaken(UIPanGestureRecognizer& pan);
    void endDragSession(bool drop);
    // The delegates' answer for a row moved from `from` towards `proposed`.
    IndexPath landing(const IndexPath& from, const IndexPath& proposed);

    struct Reorder {
        IndexPath from, to;
        double grabOffset = 0; // from the row's top to the finger
        double fingerY = 0;    // in content coordinates
        // Set for a drag session (the row follows the pointer anywhere), unset for a grip.
        std::shared_ptr<UIDragSession> session;
        std::optional<IndexPath> destination;
        UITableViewDropProposal proposal;
    };
    // The pan that started a drag session, to its end, even after Escape ended the session.
    bool panInDragSession_ = false;
    std::optional<Reorder> reorder_;
    // While a dragged row is held near the top or bottom edge the list scrolls under it.
    void updateReorderScrolling();
    void reorderScrollTick();
    std::shared_ptr<Timer> reorderScroll_;

    Style style_;
    ReusePool<UITableViewCell> cells_;
    std::vector<Row> rows_;
    int sectionCount_ = 0;
    bool needsReload_ = true;
    EmptyStateSlot emptyState_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    bool editing_ = false;
    std::optional<IndexPath> dragSelectionStart_;
    std::shared_ptr<UIView> tableHeaderView_;

    struct Swipe;
    std::shared_ptr<Swipe> swipe_;
    bool swipeTaken(UIPanGestureRecognizer& pan);
    void layoutSwipe();
    void finishSwipe(double offset);

public:
    // The label showing a section's header title, while laid out; nullptr without one.
    std::shared_ptr<UILabel> headerLabel(int section) const;
    std::shared_ptr<UILabel> footerLabel(int section) const;

private:
    // Header labels by section, footer labels by -1 - section.
    std::map<int, std::shared_ptr<UILabel>> headerLabels_;
    struct HeaderView {
        std::string identifier;
        std::shared_ptr<UIView> view;
    };
    std::map<std::string, std::string> headerNibs_;
    std::map<int, HeaderView> headerViews_;
    // Views shown at the last pass, handed out first at the next (each section asks again).
    std::vector<HeaderView> spareHeaders_;
    // Dequeued during the current pass, to know each one's identifier.
    std::vector<HeaderView> handedOut_;
};
