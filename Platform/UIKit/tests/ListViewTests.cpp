// Scroll, collection and table views (cell reuse, section gaps, the empty state), and drawing
// with blend modes.
#include "Platform/UIKit/CGBlendMode.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// The view is 100 high and its content 250, so the offset can reach 150 at most. The second wheel
// step would go to 220 and is held there, and a further step returns false because nothing moves.
TEST(UIScrollView, WheelScrollsWithinTheContent) {
    HeadlessHost host({200, 200}, 1, {});
    auto scroll = std::make_shared<UIScrollView>(CGRect{0, 0, 200, 100});
    scroll->setContentSize({200, 250});
    host.window()->addSubview(scroll);
    host.scroll({50, 50}, {0, 120});
    EXPECT_EQ(scroll->contentOffset(), CGPoint(0, 120));
    host.scroll({50, 50}, {0, 100});
    EXPECT_EQ(scroll->contentOffset(), CGPoint(0, 150)); // the content's end
    EXPECT_FALSE(scroll->scrollWheel({0, 10}));
    host.drag({100, 90}, {100, 10}, 10); // dragging further keeps it at the end
    EXPECT_EQ(scroll->contentOffset(), CGPoint(0, 150));
    // The finger moves down 80 points, so the offset goes from 150 back to 70. The earlier drag
    // past the end must leave no hidden excess, or this one would end higher than 70.
    host.drag({100, 10}, {100, 90}, 10);
    EXPECT_EQ(scroll->contentOffset(), CGPoint(0, 70));
}

// Supplies cells dequeued as "cell", which each test has to register first, and records the picked
// items in order. The default of 7 items makes lines of three, three and one in the first grid
// test.
struct Grid : UICollectionViewDataSource, UICollectionViewDelegate {
    int count = 7;
    std::vector<IndexPath> selected;
    int numberOfItemsInSection(UICollectionView&, int) override { return count; }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCell("cell", ip);
    }
    void didSelectItemAt(UICollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
};

TEST(UICollectionView, FlowLayoutWrapsLinesAndReportsVisibleCells) {
    HeadlessHost host({300, 300}, 1, {});
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->itemSize = {80, 50};
    layout->sectionInset = {10, 10, 10, 10};
    layout->minimumInteritemSpacing = 5;
    layout->minimumLineSpacing = 20;
    auto cv = std::make_shared<UICollectionView>(CGRect{0, 0, 270, 100}, layout);
    // Counts how often the registered factory runs, which is how the test tells reused cells from
    // new ones.
    int made = 0;
    cv->registerClass(
        [&] {
            ++made;
            return std::make_shared<UICollectionViewCell>();
        },
        "cell");
    auto grid = std::make_shared<Grid>();
    cv->dataSource = grid;
    cv->delegate = grid;
    host.window()->addSubview(cv);
    host.drain();
    // 10 + 3 × 80 + 2 × 5 = 260 fits in 270: three per line.
    EXPECT_EQ(cv->frameForItem({2, 0}), CGRect(180, 10, 80, 50));
    // Item 3 opens the second line: the inset of 10, a row of 50 and a gap of 20 put it at y 80.
    EXPECT_EQ(cv->frameForItem({3, 0}), CGRect(10, 80, 80, 50));
    // Three lines, two gaps and both insets add up to 210.
    EXPECT_EQ(cv->contentSize(), CGSize(270, 10 + 50 + 20 + 50 + 20 + 50 + 10));
    // Item 3 spans y 80 to 130 and the view ends at 100, so a partly visible item needs a cell as
    // well.
    EXPECT_NE(cv->cellForItem({3, 0}), nullptr); // partly visible
    EXPECT_EQ(cv->cellForItem({6, 0}), nullptr); // below the bounds
    EXPECT_EQ(cv->cellForItem({3, 0})->frame(), CGRect(10, 80, 80, 50));

    host.tap({50, 30});
    EXPECT_EQ(grid->selected, (std::vector<IndexPath>{{0, 0}}));
    // A reload hands the same cells out again.
    cv->reloadData();
    host.drain();
    // Six items are visible, so a reload that built new cells for them would push the count well
    // past 7.
    EXPECT_EQ(made, 7);
    // Item 6 spans y 150 to 200, so centring it asks for 175 - 50 = 125, while the largest offset
    // is 210 - 100 = 110.
    cv->scrollToItem({6, 0}, UICollectionView::ScrollPosition::centeredVertically, false);
    EXPECT_EQ(cv->contentOffset(), CGPoint(0, 110)); // centring it would pass the content's end
    cv->scrollToItem({3, 0}, UICollectionView::ScrollPosition::centeredVertically, false);
    EXPECT_EQ(cv->contentOffset(), CGPoint(0, 80 + 25 - 50));
    // At offset 55 the view covers y 55 to 155, so the top 5 points of item 6 show and it must
    // have its cell, with no drain in between.
    EXPECT_NE(cv->cellForItem({6, 0}), nullptr);
}

// Placing its cells and sizing its content must not leave the view marked for another pass: a
// long list then laid all its items out again on the next drain. A mark anyone else makes, the
// delegate included, still gets its pass.
TEST(UICollectionView, ALoadLaysTheItemsOutOnceAndOtherMarksStillGetTheirPass) {
    // Each full layout asks for the size of each item once, so with 40 items the rise in sized
    // divided by 40 gives the number of passes.
    struct Sized : Grid {
        int sized = 0;
        bool markWhenShown = false;
        std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewFlowLayout&,
                                            const IndexPath&) override {
            ++sized;
            return CGSize{80, 50};
        }
        void willDisplay(UICollectionView& cv, UICollectionViewCell&, const IndexPath&) override {
            // The exchange clears the flag before marking, so one setting causes one extra pass.
            // Without it each cell shown would mark the view again.
            if (std::exchange(markWhenShown, false)) cv.setNeedsLayout();
        }
    };
    HeadlessHost host({300, 300}, 1, {});
    // No layout is given, yet the view arranges its items in a flow with gaps of 10, as the sizes
    // checked below show.
    auto cv = std::make_shared<UICollectionView>(CGRect{0, 0, 270, 100}, nullptr);
    cv->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "cell");
    auto grid = std::make_shared<Sized>();
    grid->count = 40;
    cv->dataSource = grid;
    cv->delegate = grid;
    host.window()->addSubview(cv);
    host.drain();
    // The second drain is what exposes a leftover mark: it would lay the items out again and take
    // the count to 80.
    host.drain();
    EXPECT_EQ(grid->sized, 40);
    // Three items of 80 with two gaps of 10 take 260 of the 270, so 40 items need 14 lines with 13
    // gaps.
    EXPECT_EQ(cv->contentSize().height, 14 * 50 + 13 * 10.0);
    ASSERT_NE(cv->cellForItem({0, 0}), nullptr);
    EXPECT_EQ(cv->cellForItem({0, 0})->frame(), *cv->frameForItem({0, 0}));
    EXPECT_EQ(cv->cellForItem({0, 0})->superview(), cv.get());

    // A change to make and the number of layout passes it should cost. The cases run in order on
    // the same view, so the width set by the second still holds for the third and for the check
    // after the loop.
    struct Case {
        const char* what;
        std::function<void()> change;
        int passes;
    };
    const Case cases[] = {
        {"a reload", [&] { cv->reloadData(); }, 1},
        {"a new width",
         [&] {
             cv->setFrame({0, 0, 180, 100});
         },
         1},
        {"a mark from the delegate",
         [&] {
             // The first cell shown by the reload uses up the flag and marks the view, so the
             // reload's own pass is followed by one more: 80 size calls in total.
             grid->markWhenShown = true;
             cv->reloadData();
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int laidOutBefore = grid->sized;
        c.change();
        host.drain();
        host.drain();
        EXPECT_EQ(grid->sized - laidOutBefore, 40 * c.passes);
        // Item 1 is on the first line at either width, so its cell is there to compare with the
        // layout.
        ASSERT_NE(cv->cellForItem({1, 0}), nullptr);
        EXPECT_EQ(cv->cellForItem({1, 0})->frame(), *cv->frameForItem({1, 0}));
    }
    // Two items and a gap take 170 of 180 and a third would need 260, so there are 20 lines with
    // 19 gaps.
    EXPECT_EQ(cv->contentSize().height, 20 * 50 + 19 * 10.0) << "two a line at 180 wide";
}

struct Rows : UITableViewDataSource, UITableViewDelegate {
    std::vector<IndexPath> selected;
    int numberOfRowsInSection(UITableView&, int) override { return 3; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tv, const IndexPath& ip) override {
        return tv.dequeueReusableCell("row", ip);
    }
    // Only row 0 gets a height from the delegate. The nullopt for the others lets the table fall
    // back to rowHeight or, while that is unset, to the cell's own size.
    std::optional<double> heightForRowAt(UITableView&, const IndexPath& ip) override {
        return ip.row() == 0 ? std::optional<double>(30) : std::nullopt;
    }
    void didSelectRowAt(UITableView&, const IndexPath& ip) override { selected.push_back(ip); }
};

// Its height depends on the width it is offered, a quarter of it, so a change of the table's width
// shows up in the row heights: 50 at 200 wide, 70 at 280.
class TallCell : public UITableViewCell {
public:
    CGSize sizeThatFits(const CGSize& size) const override { return {size.width, size.width / 4}; }
};

TEST(UITableView, RowHeightsFromDelegateThenRowHeightThenTheCell) {
    HeadlessHost host({300, 400}, 1, {});
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 200, 300});
    table->registerClass([] { return std::make_shared<TallCell>(); }, "row");
    auto rows = std::make_shared<Rows>();
    table->dataSource = rows;
    table->delegate = rows;
    host.window()->addSubview(table);
    host.drain();
    EXPECT_EQ(table->rectForRow({0, 0}), CGRect(0, 0, 200, 30));
    EXPECT_EQ(table->rectForRow({1, 0}), CGRect(0, 30, 200, 50)); // the cell's own height at 200
    EXPECT_EQ(table->contentSize(), CGSize(200, 130));
    table->setFrame({0, 0, 280, 300}); // wider: self-sized rows follow
    host.drain();
    EXPECT_EQ(table->contentSize().height, 30 + 70 + 70);
    // Replaces the cells' own heights but not the delegate's 30 for row 0. The explicit mark
    // requests the layout pass that applies it.
    table->rowHeight = 44;
    table->setNeedsLayout();
    host.drain();
    EXPECT_EQ(table->contentSize().height, 30 + 44 + 44);

    // Row 1 now spans y 30 to 74, so y 60 lands in it.
    host.tap({100, 60});
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{1, 0}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(1, 0));
    EXPECT_TRUE(table->cellForRow({1, 0})->isSelected());
    // An identifier that was never registered gives null here.
    EXPECT_EQ(table->dequeueReusableCell("unknown"), nullptr);
}

// Many fixed-height rows in two sections, counting the cells made.
struct LongList : UITableViewDataSource, UITableViewDelegate {
    int rows[2] = {40, 60};
    int made = 0;
    int numberOfSections(UITableView&) override { return 2; }
    int numberOfRowsInSection(UITableView&, int section) override { return rows[section]; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tv, const IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell("row", ip);
        cell->accessibilityIdentifier = std::to_string(ip.section) + "/" + std::to_string(ip.row());
        return cell;
    }
    std::optional<double> heightForHeaderInSection(UITableView&, int section) override {
        return section == 0 ? std::optional<double>(12) : std::nullopt;
    }
    std::optional<double> heightForFooterInSection(UITableView&, int) override { return 8; }
};

TEST(UITableView, RowsScrolledOutHandTheirCellsToRowsScrolledIn) {
    HeadlessHost host({300, 400}, 1, {});
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 300, 200});
    auto list = std::make_shared<LongList>();
    // The factory does the counting and holds its own reference to the list.
    table->registerClass(
        [list] {
            ++list->made;
            return std::make_shared<UITableViewCell>();
        },
        "row");
    table->rowHeight = 20;
    table->dataSource = list;
    table->delegate = list;
    host.window()->addSubview(table);
    host.drain();
    EXPECT_EQ(table->contentSize().height, 12 + 40 * 20 + 8 + 60 * 20 + 8);
    EXPECT_EQ(table->rectForRow({0, 0}), CGRect(0, 12, 300, 20));
    // Section 1 has no header, so its first row follows directly on section 0's footer, at y 820.
    EXPECT_EQ(table->rectForRow({0, 1}), CGRect(0, 12 + 800 + 8, 300, 20));
    EXPECT_EQ(table->visibleCells().size(), 10u); // 12..212 touches rows 0 to 9
    const int firstScreen = list->made;

    // Steps of 37 don't line up with rows of 20, so the edges of the view cut rows at changing
    // places, and the section gap is crossed on the way.
    for (double y = 0; y < table->contentSize().height - 200; y += 37) {
        table->setContentOffset({0, y});
        // Lays the rows out at once, without waiting for the host to drain.
        table->layoutIfNeeded();
        for (const auto& cell : table->visibleCells()) {
            // Finds the row from the cell's position alone, then checks that the label agrees and
            // that looking the row up returns this same cell. A cell left in the wrong place or
            // carrying old content fails one of the two.
            auto at = table->indexPathForRow({10, cell->frame().midY()});
            ASSERT_TRUE(at);
            EXPECT_EQ(cell->accessibilityIdentifier,
                      std::to_string(at->section) + "/" + std::to_string(at->row()));
            EXPECT_EQ(table->cellForRow(*at), cell);
        }
    }
    // A view 200 high can touch 11 rows of 20 when both ends are cut, against 10 on the first
    // screen, hence the small allowance.
    EXPECT_LE(list->made, firstScreen + 2) << "cells are reused, not made per row";
    EXPECT_EQ(table->cellForRow({0, 0}), nullptr);

    // Scrolling by a touch drag lays the rows out as well.
    table->setContentOffset({0, 0});
    host.drain();
    // Row 12 starts at y 252, out of sight at offset 0, so its cell exists only if the drag itself
    // laid out new rows. No drain comes before the check.
    host.drag({150, 190}, {150, 10});
    ASSERT_TRUE(table->cellForRow({9, 0}));
    EXPECT_TRUE(table->cellForRow({12, 0}));
}

TEST(UITableView, TheEmptyStateShowsWithoutRowsAndStopsScrolling) {
    HeadlessHost host({300, 400}, 1, {});
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 300, 300});
    auto list = std::make_shared<LongList>();
    // Both sections remain but hold no rows: the empty state depends on the rows, not on the
    // number of sections. Filling only section 1 later is enough to end it.
    list->rows[0] = list->rows[1] = 0;
    table->registerClass([] { return std::make_shared<UITableViewCell>(); }, "row");
    table->rowHeight = 20;
    table->dataSource = list;
    auto empty = EmptyStateView::make();
    empty->titleLabel()->setText("Nothing here");
    empty->imageView()->setImage(UIImage::named("ic_unselected"));
    empty->setSpacing(10);
    empty->setVerticalOffset(-40);
    table->setEmptyStateView(empty);
    host.window()->addSubview(table);
    host.drain();
    ASSERT_TRUE(table->isShowingEmptyState());
    EXPECT_FALSE(table->isScrollEnabled);
    const CGRect image = empty->imageView()->frame(), title = empty->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(title.minY() - image.maxY(), 10);
    // Image, gap and title are centred as one block, at the middle of the 300 high table moved up
    // by the offset of 40, so at y 110. Half a point of difference is allowed.
    EXPECT_NEAR((image.minY() + title.maxY()) / 2, 150 - 40, 0.5);
    EXPECT_DOUBLE_EQ(image.midX(), 150);

    list->rows[1] = 30;
    table->reloadData();
    host.drain();
    EXPECT_FALSE(table->isShowingEmptyState());
    EXPECT_EQ(empty->superview(), nullptr);
    EXPECT_TRUE(table->isScrollEnabled);

    // A table that was not scrollable stays so after its rows come back.
    table->isScrollEnabled = false;
    // Set while rows are showing, so the empty state begins with scrolling already off. When the
    // rows return, that earlier value must come back rather than a plain true.
    list->rows[1] = 0;
    table->reloadData();
    host.drain();
    list->rows[1] = 3;
    table->reloadData();
    host.drain();
    EXPECT_FALSE(table->isScrollEnabled);
}

// The picture is opaque in its left half only and is drawn at x 10 to 20 over solid red, so the
// red should stay at 10 to 15 and vanish at 15 to 20.
TEST(CGBlendMode, DestinationInKeepsTheTargetUnderThePictureOnly) {
    const char* svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="10" fill="#000"/></svg>)";
    auto picture = UIImage::fromDrawing(Data(std::string_view(svg)));
    // Checked before the surface is created, so stopping here leaves nothing to free.
    ASSERT_NE(picture, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 10);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_paint(cr);
    drawImage(cr, *picture, {10, 0, 10, 10}, CGBlendMode::destinationIn);
    // Cairo may hold back drawing, so the surface is flushed before its bytes are read.
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Reads row 5. A pixel has four bytes, with alpha in the last one on a little-endian machine,
    // and rows are stride bytes apart, which can be more than the width times four.
    auto alphaAt = [&](int x) { return data[5 * stride + x * 4 + 3]; };
    EXPECT_EQ(alphaAt(12), 255); // under the opaque half
    EXPECT_EQ(alphaAt(17), 0);   // under the transparent half
    // Cairo's own operator of this kind also clears whatever lies outside the source, so this
    // holds only if the drawing is confined to the picture's rectangle. The pixel at 25 checks the
    // other side.
    EXPECT_EQ(alphaAt(2), 255);  // outside the picture's rectangle: untouched
    EXPECT_EQ(alphaAt(25), 255);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace
