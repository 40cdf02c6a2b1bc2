// The compositional layout of the collection view: section frames from a provider, headers and
// footers, rows that scroll sideways on their own, and reuse of what scrolls away.
#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

using Dim = NSCollectionLayoutDimension;
using Scrolling = UICollectionLayoutSectionOrthogonalScrollingBehavior;

// A section of one-item groups, `columns` per container width, as tall as `ratio` × wide.
std::shared_ptr<NSCollectionLayoutSection> row(double columns, double ratio, double spacing, Scrolling scrolling,
                                               NSDirectionalEdgeInsets insets = {0, 16, 8, 16}) {
    // The group's height is a fraction of the container's width too, which ties the shape to the
    // width. With 400 points and insets of 16 the container is 368: four columns make groups 92
    // wide, and a ratio of 0.5 would make them 46 high. The spacing is not taken out of the width,
    // so four columns with gaps are wider than the container.
    auto item = NSCollectionLayoutItem::make({Dim::fractionalWidth(1), Dim::fractionalHeight(1)});
    auto group = NSCollectionLayoutGroup::horizontal(
        {Dim::fractionalWidth(1 / columns), Dim::fractionalWidth(ratio / columns)}, {item});
    auto section = NSCollectionLayoutSection::make(group);
    section->contentInsets = insets;
    section->interGroupSpacing = spacing;
    section->orthogonalScrollingBehavior = scrolling;
    return section;
}

// Changes the section in place. The header is as wide as the container inside the insets and sits
// above the items, which move down by `height`.
void addHeader(NSCollectionLayoutSection& section, double height) {
    section.boundarySupplementaryItems.push_back(NSCollectionLayoutBoundarySupplementaryItem::make(
        {Dim::fractionalWidth(1), Dim::absolute(height)}, UICollectionElementKindSectionHeader,
        NSRectAlignment::topLeading));
}

// The footer comes after the section's bottom inset, not directly after the items: with a bottom
// inset of 8 there are 8 points between the row and the footer.
void addFooter(NSCollectionLayoutSection& section, double height) {
    section.boundarySupplementaryItems.push_back(NSCollectionLayoutBoundarySupplementaryItem::make(
        {Dim::fractionalWidth(1), Dim::absolute(height)}, UICollectionElementKindSectionFooter,
        NSRectAlignment::bottom));
}

// Items per section as given; cells and headers are tagged with what they show.
struct Rows : UICollectionViewDataSource, UICollectionViewDelegate {
    std::vector<int> counts;
    std::vector<IndexPath> selected;
    // Raised by the factories that Fixture registers, not when a cell or view is handed out, so
    // the numbers tell newly made views from reused ones. `headersMade` counts footers as well.
    int cellsMade = 0, headersMade = 0;
    int numberOfSections(UICollectionView&) override { return int(counts.size()); }
    int numberOfItemsInSection(UICollectionView&, int section) override { return counts[section]; }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& cv, const IndexPath& ip) override {
        auto cell = cv.dequeueReusableCell("cell", ip);
        // One number holds both parts of the index path: item 6 of section 1 becomes 1006. Tests
        // take the item back with `% 1000` and know section 0 by tags below 1000, so a section
        // must have fewer than 1000 items.
        cell->tag = ip.section * 1000 + ip.item;
        // Shades that tell neighbours apart in screenshots.
        cell->setBackgroundColor(UIColor{0.2 + 0.6 * (ip.item % 2), 0.3 + 0.1 * (ip.section % 4), 0.7, 1});
        return cell;
    }
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& cv,
                                                                                const std::string& kind,
                                                                                const IndexPath& ip) override {
        // Headers and footers share the identifier "header" and are told apart by `kind`, so both
        // kinds must be registered under that name.
        auto view = cv.dequeueReusableSupplementaryView(kind, "header", ip);
        view->tag = ip.section;
        view->setBackgroundColor(UIColor{0.9, 0.8, 0.3, 1});
        return view;
    }
    // Keeps the reports in order and does not merge them, so tests can check that one tap reports
    // once and that a selection made in code reports nothing.
    void didSelectItemAt(UICollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
};

// A host, a data source and a view that has already been laid out when the constructor returns.
// The registered closures and the provider wrapper capture `this`, so a Fixture has to stay where
// it was built for as long as its view is in use.
struct Fixture {
    HeadlessHost host;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<UICollectionView> cv;
    // Counts the calls of the section provider, which shows whether the layout worked its sections
    // out again or used those it had.
    int asked = 0;

    Fixture(CGSize size, std::vector<int> counts, UICollectionViewCompositionalLayout::SectionProvider provider)
        : host(size, 1, {}) {
        // Filled before the data source is attached, so the view cannot read an empty list first.
        rows->counts = std::move(counts);
        cv = std::make_shared<UICollectionView>(CGRect{0, 0, size.width, size.height}, nullptr);
        cv->registerClass(
            [this] {
                ++rows->cellsMade;
                return std::make_shared<UICollectionViewCell>();
            },
            "cell");
        // One registration per kind, under the same identifier; the factory counts both kinds
        // together.
        for (const auto& kind : {UICollectionElementKindSectionHeader, UICollectionElementKindSectionFooter})
            cv->registerSupplementaryClass(
                [this] {
                    ++rows->headersMade;
                    return std::make_shared<UICollectionReusableView>();
                },
                kind, "header");
        cv->dataSource = rows;
        cv->delegate = rows;
        cv->setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>(
            [this, provider](int index) {
                ++asked;
                return provider(index);
            }));
        host.window()->addSubview(cv);
        // Runs the first layout, so that tests can read frames and cells straight away.
        host.drain();
    }
};

// The assertion leaves only this helper, so after a missing frame the caller goes on with its next
// rectangle. The small tolerance is for widths such as 368 / 1.2 that have no exact binary form.
void expectRect(const std::optional<CGRect>& got, CGRect want, const std::string& what) {
    ASSERT_TRUE(got.has_value()) << what;
    EXPECT_NEAR(got->minX(), want.minX(), 1e-6) << what;
    EXPECT_NEAR(got->minY(), want.minY(), 1e-6) << what;
    EXPECT_NEAR(got->width(), want.width(), 1e-6) << what;
    EXPECT_NEAR(got->height(), want.height(), 1e-6) << what;
}

// Checks frames against numbers worked out by hand from the insets, spacing and fractions,
// including items outside the view: the sixth poster starts at 16 + 5 × 104 = 536 in a view 400
// wide and still has a frame.
TEST(CompositionalLayout, FramesOfItemsHeadersAndFootersFollowTheProvider) {
    struct Case {
        std::string name;
        std::vector<int> counts;
        UICollectionViewCompositionalLayout::SectionProvider provider;
        std::vector<std::pair<IndexPath, CGRect>> items;
        std::vector<std::tuple<std::string, int, CGRect>> supplementaries;
        double contentHeight;
    };
    const double poster = 368.0 / 4; // container 400 - 16 - 16, four columns
    const double posterHeight = poster * 87 / 44;
    // In the stacking case the container is 400 - 10 - 10 = 380, so a half-width group is 190 by
    // 95. The tops are 4, 109 and 214: each group gets a line of its own, although two would
    // nearly fit side by side.
    const std::vector<Case> cases = {
        {"poster row with header and footer",
         {6},
         [](int) {
             auto s = row(4, 87.0 / 44, 12, Scrolling::continuous);
             addHeader(*s, 48);
             addFooter(*s, 150);
             return s;
         },
         {{{0, 0}, {16, 48, poster, posterHeight}}, {{1, 0}, {16 + poster + 12, 48, poster, posterHeight}},
          {{5, 0}, {16 + 5 * (poster + 12), 48, poster, posterHeight}}},
         {{UICollectionElementKindSectionHeader, 0, {16, 0, 368, 48}},
          {UICollectionElementKindSectionFooter, 0, {16, 48 + posterHeight + 8, 368, 150}}},
         48 + posterHeight + 8 + 150},
        {"groups stack downwards without sideways scrolling",
         {3},
         [](int) { return row(2, 0.5, 10, Scrolling::none, {4, 10, 6, 10}); },
         {{{0, 0}, {10, 4, 190, 95}}, {{1, 0}, {10, 4 + 95 + 10, 190, 95}}, {{2, 0}, {10, 4 + 2 * 105, 190, 95}}},
         {},
         4 + 3 * 95 + 2 * 10 + 6},
        {"a null section is empty and the next one follows the first",
         {2, 5, 1},
         [](int index) -> std::shared_ptr<NSCollectionLayoutSection> {
             // The null section's five items get no frames and take up no height, so section 2
             // starts where section 0 ends.
             if (index == 1) return nullptr;
             // 368 / 1.25 = 294.4 wide and 0.4 of that, 117.76, high. With the bottom inset
             // section 0 ends at 125.76; the header of section 2 begins there and its items 30
             // points lower, at 155.76.
             auto s = row(1.25, 0.4, 12, Scrolling::groupPaging, {0, 16, 8, 16});
             if (index == 2) addHeader(*s, 30);
             return s;
         },
         {{{0, 0}, {16, 0, 368 / 1.25, 0.4 * 368 / 1.25}},
          {{1, 0}, {16 + 368 / 1.25 + 12, 0, 368 / 1.25, 0.4 * 368 / 1.25}},
          {{0, 2}, {16, 0.4 * 368 / 1.25 + 8 + 30, 368 / 1.25, 0.4 * 368 / 1.25}}},
         {{UICollectionElementKindSectionHeader, 2, {16, 0.4 * 368 / 1.25 + 8, 368, 30}}},
         2 * (0.4 * 368 / 1.25 + 8) + 30},
        {"two items share a group, each half of it",
         {3},
         [](int) {
             // The fractions nest: the group is half of 400, and each item is half of that group,
             // 100 points. Two items fill a group, so the third opens the next one at 200 + 20 =
             // 220. The spacing lies between groups and not between the items of one.
             auto half = NSCollectionLayoutItem::make({Dim::fractionalWidth(0.5), Dim::fractionalHeight(1)});
             auto group = NSCollectionLayoutGroup::horizontal({Dim::fractionalWidth(0.5), Dim::absolute(60)},
                                                              {half, half});
             auto s = NSCollectionLayoutSection::make(group);
             s->orthogonalScrollingBehavior = Scrolling::continuous;
             s->interGroupSpacing = 20;
             return s;
         },
         {{{0, 0}, {0, 0, 100, 60}}, {{1, 0}, {100, 0, 100, 60}}, {{2, 0}, {220, 0, 100, 60}}},
         {},
         60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is 2000 points high so that every section is on screen; the supplementary views
        // checked below exist only for what is visible.
        Fixture f({400, 2000}, c.counts, c.provider);
        for (const auto& [ip, rect] : c.items)
            expectRect(f.cv->frameForItem(ip), rect, "item " + std::to_string(ip.item) + " of section " +
                                                         std::to_string(ip.section));
        for (const auto& [kind, section, rect] : c.supplementaries) {
            expectRect(f.cv->frameForSupplementaryElement(kind, section), rect, kind);
            // The frame comes from the layout and the view from the collection view, so both are
            // checked: a correct frame would not prove that a view was made and placed there.
            auto view = f.cv->supplementaryView(kind, {0, section});
            ASSERT_NE(view, nullptr) << kind << " " << section;
            EXPECT_EQ(view->tag, section);
            expectRect(view->frame(), rect, kind + " view");
        }
        EXPECT_NEAR(f.cv->contentSize().height, c.contentHeight, 1e-6);
        // Only the case with the null section has more than one section, and there it is section
        // 1.
        if (c.counts.size() > 1) {
            EXPECT_FALSE(f.cv->frameForItem({0, 1}).has_value()) << "the null section";
        }
    }
}

TEST(CompositionalLayout, HeadersAndFootersOnlyWhereTheProviderAsks) {
    // Headers on even sections, the footer on the last one only.
    Fixture f({300, 2000}, {2, 2, 2, 2}, [](int index) {
        auto s = row(3, 1, 6, Scrolling::continuous);
        if (index % 2 == 0) addHeader(*s, 40);
        if (index == 3) addFooter(*s, 100);
        return s;
    });
    // Both directions matter: a section whose provider adds no header must have neither a frame
    // nor a view for it.
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const bool header = s % 2 == 0, footer = s == 3;
        EXPECT_EQ(f.cv->frameForSupplementaryElement(UICollectionElementKindSectionHeader, s).has_value(), header);
        EXPECT_EQ(f.cv->supplementaryView(UICollectionElementKindSectionHeader, {0, s}) != nullptr, header);
        EXPECT_EQ(f.cv->frameForSupplementaryElement(UICollectionElementKindSectionFooter, s).has_value(), footer);
        EXPECT_EQ(f.cv->supplementaryView(UICollectionElementKindSectionFooter, {0, s}) != nullptr, footer);
    }
    // Headers on sections 0 and 2 and the footer on section 3, which this counter includes.
    EXPECT_EQ(f.rows->headersMade, 3);
}

TEST(CompositionalLayout, ANonIntegerColumnCountLetsTheNextTilePeekIn) {
    // Tiles are 368 / 1.2, about 306.7 wide. The second runs from about 338.7 to 645.3 and so
    // crosses the right edge at 400, while the third starts near 661 and must not get a cell yet.
    Fixture f({400, 600}, {5}, [](int) { return row(1.2, 0.7, 16, Scrolling::groupPaging); });
    auto second = f.cv->frameForItem({1, 0});
    ASSERT_TRUE(second);
    EXPECT_LT(second->minX(), 400);
    EXPECT_GT(second->maxX(), 400);
    EXPECT_NE(f.cv->cellForItem({1, 0}), nullptr);
    EXPECT_EQ(f.cv->cellForItem({2, 0}), nullptr);
}

TEST(CompositionalLayout, CellsScrolledOutSidewaysAreHandedToThoseScrolledIn) {
    // 100-point tiles with 10 points between them: 60 of them, about four on screen.
    Fixture f({400, 600}, {60}, [](int) { return row(368.0 / 100, 1, 10, Scrolling::continuous); });
    // At offset 0 the tiles start at 16, 126, 236 and 346, so four cells are enough for the first
    // screen. This number is the base for the reuse check below.
    const int firstScreen = f.rows->cellsMade;
    EXPECT_LE(firstScreen, 5);
    EXPECT_EQ(f.cv->visibleCells().size(), size_t(firstScreen));
    std::set<int> seen;
    // Steps of 37 are shorter than a tile, so none is skipped. The loop runs past the end on
    // purpose: the row is 6622 long and can scroll to 6222, so the last steps have to be clamped.
    for (double x = 0; x <= 60 * 110; x += 37) {
        f.cv->setOrthogonalContentOffset(0, x);
        f.host.drain();
        for (auto& cell : f.cv->visibleCells()) {
            seen.insert(cell->tag);
            auto frame = f.cv->frameForItem({cell->tag % 1000, 0});
            ASSERT_TRUE(frame);
            // `frameForItem` takes the row's own offset into account, so the cell must sit exactly
            // where the layout now puts its item. A cell reused without being moved would fail
            // here.
            EXPECT_EQ(cell->frame(), *frame) << "cell of item " << cell->tag;
        }
    }
    EXPECT_EQ(seen.size(), 60u) << "every item came on screen";
    EXPECT_LE(f.rows->cellsMade, firstScreen + 2) << "cells are reused, not made per item";
    // At the row's end: the last item sits against the trailing inset, the first is gone.
    EXPECT_DOUBLE_EQ(f.cv->orthogonalContentOffset(0), 16 + 60 * 110 - 10 + 16 - 400.0);
    // In content terms the last tile ends at 16 + 59 × 110 + 100 = 6606; less the offset of 6222
    // that is 384, the trailing inset's edge.
    EXPECT_NEAR(f.cv->frameForItem({59, 0})->maxX(), 400 - 16, 1e-6);
    EXPECT_EQ(f.cv->cellForItem({0, 0}), nullptr);
    EXPECT_NE(f.cv->cellForItem({59, 0}), nullptr);
}

TEST(CompositionalLayout, ScrollingDownReusesCellsAndHeadersOfSectionsThatLeft) {
    // Each section is about 137 points high: a header of 40, a tile row of about 89 and an inset
    // of 8. At most four fit partly into 400 points, so nearly all of the 40 sections start
    // outside the view.
    std::vector<int> counts(40, 6);
    Fixture f({300, 400}, counts, [](int) {
        auto s = row(3, 1, 6, Scrolling::continuous);
        addHeader(*s, 40);
        return s;
    });
    const int cells = f.rows->cellsMade, headers = f.rows->headersMade;
    EXPECT_LE(headers, 5);
    for (double y = 0; y < f.cv->contentSize().height; y += 90) {
        // Clamping makes the last steps stop at the bottom, where section 39 is on screen for the
        // checks after the loop.
        f.cv->setContentOffset(f.cv->clampedOffset({0, y}));
        f.host.drain();
        for (int s = 0; s < 40; ++s) {
            auto frame = f.cv->frameForSupplementaryElement(UICollectionElementKindSectionHeader, s);
            ASSERT_TRUE(frame);
            auto header = f.cv->supplementaryView(UICollectionElementKindSectionHeader, {0, s});
            // Tested both ways: a header in view must have a view, and one that has left must have
            // given its view back. The bounds move with the content offset, so both rectangles are
            // in content coordinates.
            EXPECT_EQ(header != nullptr, frame->intersects(f.cv->bounds())) << "header " << s;
            if (header) {
                EXPECT_EQ(header->tag, s);
            }
        }
    }
    EXPECT_NE(f.cv->cellForItem({0, 39}), nullptr);
    EXPECT_EQ(f.cv->cellForItem({0, 0}), nullptr);
    // Three tiles of a row are in view at this width, so the allowance is two more rows of cells,
    // far from the 240 items passed on the way.
    EXPECT_LE(f.rows->cellsMade, cells + 3 * 2);
    EXPECT_LE(f.rows->headersMade, headers + 2);
}

TEST(CompositionalLayout, DragsSettleAsTheSectionAsks) {
    // Groups of 100 + 10 spacing; a slow drag, so the flick adds little.
    struct Case {
        Scrolling scrolling;
        double drag;
        double settled;
    };
    // Group k is at rest at offset 110 k. For the last case 300 / 110 is about 2.7, so the nearest
    // boundary is the third, 330; the same drag with group paging stops at 110.
    const std::vector<Case> cases = {
        {Scrolling::continuous, 75, 75},
        {Scrolling::groupPaging, 40, 0},     // under half a group: back to the first
        {Scrolling::groupPaging, 75, 110},   // over half: the next group's leading edge
        {Scrolling::groupPaging, 300, 110},  // one group per swipe
        {Scrolling::continuousGroupLeadingBoundary, 300, 330},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.scrolling) << " by " << c.drag);
        Fixture f({400, 600}, {20, 20}, [&](int) { return row(368.0 / 100, 1, 10, c.scrolling); });
        const double y = 50; // inside the first row
        // Moving the pointer left raises the offset. The 3 points downwards make the drag slightly
        // slanted, and the list must still ignore them.
        f.host.drag({350, y}, {350 - c.drag, y + 3}, int(c.drag));
        // The tolerance of a whole point leaves room for the little speed the slow drag has at its
        // end.
        EXPECT_NEAR(f.cv->orthogonalContentOffset(0), c.settled, 1.0);
        EXPECT_EQ(f.cv->orthogonalContentOffset(1), 0) << "the other row stays";
        EXPECT_EQ(f.cv->contentOffset().y, 0) << "a sideways drag does not scroll the list";
        // Settling glides: the tile at the row's start is still on its way, then arrives.
        const int first = int(std::ceil((c.settled - 16) / 110));
        // `first` is the first tile whose left edge is inside the view. For 110 it is ceil(94 /
        // 110) = 1, which rests at 126 - 110 = 16.
        auto cell = f.cv->cellForItem({first, 0});
        ASSERT_NE(cell, nullptr);
        // The layer's own position is already the final one; the presentation copy shows where the
        // tile is drawn at this moment. Their difference is the glide still to come.
        const double arrived = cell->layer().position.x;
        // A row that settles where the finger left it, as with 75 and 75, has nothing to animate,
        // and its two positions must agree at once.
        const bool glides = std::abs(c.settled - c.drag) > 1;
        EXPECT_EQ(std::abs(cell->layer().presentation().position.x - arrived) > 1, glides);
        // Moves time on far enough for the glide to end; after that the drawn and the final
        // position must be the same.
        f.host.advance(0.3);
        EXPECT_NEAR(cell->layer().presentation().position.x, arrived, 1e-6);
        for (auto& shown : f.cv->visibleCells()) EXPECT_TRUE(shown->frame().intersects(f.cv->bounds()));
        // Looks through the subviews and not `visibleCells`, so that a cell which is no longer
        // visible but still attached would be counted. Tags below 1000 are those of section 0.
        const auto inFirstRow = std::count_if(f.cv->subviews().begin(), f.cv->subviews().end(),
                                              [](const std::shared_ptr<UIView>& v) { return v->tag < 1000; });
        EXPECT_LE(inFirstRow, 5) << "cells that glided out were handed back";
    }
}

TEST(CompositionalLayout, WheelScrollsTheRowSidewaysAndTheListDownwards) {
    // The rows are 92 high with an inset of 8, so the point (200, 40) is over the first one. The
    // list is 300 high in a view of 200 and can scroll by 100, which leaves the 60 below
    // unclamped.
    Fixture f({400, 200}, {20, 20, 20}, [](int) { return row(4, 1, 10, Scrolling::continuous); });
    f.host.scroll({200, 40}, {120, 0});
    EXPECT_DOUBLE_EQ(f.cv->orthogonalContentOffset(0), 120);
    f.host.scroll({200, 40}, {0, 60});
    EXPECT_DOUBLE_EQ(f.cv->contentOffset().y, 60);
    // The vertical turn of the wheel goes to the list even though the pointer is over a sideways
    // row, and that row keeps its offset.
    EXPECT_DOUBLE_EQ(f.cv->orthogonalContentOffset(0), 120);
}

TEST(CompositionalLayout, TapInAScrolledRowSelectsTheItemUnderIt) {
    Fixture f({400, 600}, {30, 30}, [](int index) {
        auto s = row(368.0 / 100, 1, 10, Scrolling::continuous);
        addHeader(*s, 30);
        if (index == 1) addFooter(*s, 60);
        return s;
    });
    // Only section 1 is moved, so the two taps at the same x must find different items.
    f.cv->setOrthogonalContentOffset(1, 555);
    f.host.drain();
    // Item 0 has scrolled out to the left, but its frame still gives the top of the row: 30 + 100
    // + 8 + 30 = 168.
    const double rowTop = f.cv->frameForItem({0, 1})->minY();
    // Content x of the tap: 555 + 200 = 755, in the tile starting at 16 + 6 × 110 = 676.
    f.host.tap({200, rowTop + 50});
    // Exactly one report for one tap; the assertion also protects the access to `front()`.
    ASSERT_EQ(f.rows->selected.size(), 1u);
    EXPECT_EQ(f.rows->selected.front(), IndexPath(6, 1));
    EXPECT_TRUE(f.cv->cellForItem({6, 1})->isSelected());
    // The first row did not move: the same x there is its item 1.
    f.host.tap({200, 50});
    // Content x is 200 here, and tile 1 covers 126 to 226. The y of 50 lies below the 30-point
    // header.
    EXPECT_EQ(f.rows->selected.back(), IndexPath(1, 0));
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    // An empty result is what a saved picture returns. Without the environment variable the path
    // starts at the current directory.
    EXPECT_EQ(f.host.saveSnapshot(std::string(build ? build : ".") + "/screenshots/CompositionalRows-Scrolled.png"),
              std::nullopt);
}

TEST(CompositionalLayout, ScrollToItemMovesItsRowSidewaysAndTheListDownwards) {
    using Position = UICollectionView::ScrollPosition;
    // Tiles of 100 with 10 between, the row starting 16 in: tile k's content x is 16 + 110 k.
    struct Case {
        Position position;
        int item;
        double rowOffset;
    };
    // Tile 5 runs from 566 to 666, which gives 550 for left, 416 for centred and 282 for right.
    // Tile 29 would need 3190 to reach the leading inset, but the row ends at 2922.
    const std::vector<Case> cases = {
        {Position::left, 5, 550},                     // its leading edge at the leading inset
        {Position::centeredHorizontally, 5, 566 + 50 - 200},
        {Position::right, 5, 666 + 16 - 400},         // its trailing edge at the trailing inset
        {Position::left, 29, 16 + 30 * 110 - 10 + 16 - 400.0}, // no further than the row's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.position) << " item " << c.item);
        Fixture f({400, 300}, {30, 30, 30}, [](int) { return row(368.0 / 100, 1, 10, Scrolling::continuous); });
        // Without animation the offset and the new cells must be there when the call returns, so
        // nothing is drained before the checks.
        f.cv->scrollToItem({c.item, 1}, c.position, false);
        EXPECT_NEAR(f.cv->orthogonalContentOffset(1), c.rowOffset, 1e-6);
        EXPECT_EQ(f.cv->orthogonalContentOffset(0), 0);
        EXPECT_NE(f.cv->cellForItem({c.item, 1}), nullptr);
    }
    // A lower view than above: the list is 3 × 108 = 324 high, and in 150 points it can scroll far
    // enough to bring section 1 to the top at 108. In 300 points it would stop at 24.
    Fixture f({400, 150}, {30, 30, 30}, [](int) { return row(368.0 / 100, 1, 10, Scrolling::continuous); });
    f.cv->scrollToItem({3, 1}, Position::top, false);
    EXPECT_NEAR(f.cv->contentOffset().y, 108, 1e-6);
    EXPECT_EQ(f.cv->orthogonalContentOffset(1), 0) << "a vertical position leaves the row";
}

TEST(CompositionalLayout, SelectingWithoutAnimationCentresTheItemInItsOwnRowAtOnce) {
    // Absolute groups of 120 × 80 with 10 between: tile k's content x is 16 + 130 k.
    auto provider = [](int) {
        // Absolute sizes do not depend on the container, so the insets move the tiles without
        // changing their size.
        auto item = NSCollectionLayoutItem::make({Dim::fractionalWidth(1), Dim::fractionalHeight(1)});
        auto group = NSCollectionLayoutGroup::horizontal({Dim::absolute(120), Dim::absolute(80)}, {item});
        auto s = NSCollectionLayoutSection::make(group);
        s->contentInsets = {0, 16, 10, 16};
        s->interGroupSpacing = 10;
        s->orthogonalScrollingBehavior = Scrolling::continuous;
        addHeader(*s, 48);
        return s;
    };
    Fixture f({400, 600}, {20, 20}, provider);
    // Section 0 takes 48 + 80 + 10 = 138 points, so the tiles of section 1 start at 138 + 48 =
    // 186, and tile 1 at 16 + 130 = 146.
    expectRect(f.cv->frameForItem({1, 1}), {146, 48 + 80 + 10 + 48, 120, 80}, "absolute group");
    const CGSize content = f.cv->layout()->collectionViewContentSize();
    EXPECT_NEAR(content.height, 2 * (48 + 80 + 10), 1e-6);
    // The width is that of the view and not of the 20 tiles: a row that scrolls on its own does
    // not widen the list's content.
    EXPECT_NEAR(content.width, 400, 1e-6);

    const double before = Clock::currentTime();
    f.cv->selectItem({9, 1}, false, UICollectionView::ScrollPosition::centeredHorizontally);
    // The host's clock has not moved, so the results below cannot come from an animation that was
    // waited for.
    EXPECT_EQ(Clock::currentTime(), before);
    // Tile 9 starts at 1186 and its centre is at 1246; taking off half the view gives 1046. Its
    // frame then starts at 1186 - 1046 = 140, the 200 - 60 expected below.
    EXPECT_NEAR(f.cv->orthogonalContentOffset(1), 16 + 9 * 130 + 60 - 200, 1e-6);
    EXPECT_EQ(f.cv->orthogonalContentOffset(0), 0) << "the other row stays";
    auto cell = f.cv->cellForItem({9, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isSelected());
    expectRect(cell->frame(), {200 - 60, 48 + 80 + 10 + 48, 120, 80}, "centred cell");
    EXPECT_TRUE(f.rows->selected.empty()) << "a selection in code is not reported to the delegate";

    // Near the row's start centring would need a negative offset: the row stays at its start.
    f.cv->selectItem({0, 0}, false, UICollectionView::ScrollPosition::centeredHorizontally);
    // The centre of tile 0 is at 76, and 76 - 200 = -124 is clamped to 0.
    EXPECT_EQ(f.cv->orthogonalContentOffset(0), 0);
    // A new selection replaces the old one, even when the two are in different sections.
    EXPECT_FALSE(f.cv->cellForItem({9, 1})->isSelected());
}

TEST(CompositionalLayout, ReloadAndInvalidationAskTheProviderAgain) {
    double columns = 4;
    // The provider captures `columns` by reference, so a change of the variable takes effect as
    // soon as the layout asks again, and not before. With zero insets the container is the full
    // 400, which makes the tile widths 100, 200 and 80.
    Fixture f({400, 600}, {10}, [&](int) { return row(columns, 1, 0, Scrolling::continuous, {}); });
    const int asked = f.asked;
    EXPECT_GE(asked, 1);
    EXPECT_NEAR(f.cv->frameForItem({0, 0})->width(), 100, 1e-6);
    columns = 2;
    f.cv->setContentOffset({0, 0}); // an ordinary pass uses the sections it has
    f.host.drain();
    EXPECT_NEAR(f.cv->frameForItem({0, 0})->width(), 100, 1e-6);
    f.cv->layout()->invalidateLayout();
    f.host.drain();
    // Exactly one, so neither the first layout nor the ordinary pass above counted as an
    // invalidation.
    EXPECT_EQ(f.cv->layout()->invalidationCount(), 1);
    EXPECT_GT(f.asked, asked);
    EXPECT_NEAR(f.cv->frameForItem({0, 0})->width(), 200, 1e-6);
    columns = 5;
    // Item count and column count change together, so the frames must come from a fresh provider
    // call and a fresh count; item 3 no longer exists and has no frame.
    f.rows->counts = {3};
    f.cv->reloadData();
    f.host.drain();
    EXPECT_NEAR(f.cv->frameForItem({0, 0})->width(), 80, 1e-6);
    EXPECT_FALSE(f.cv->frameForItem({3, 0}).has_value());
    EXPECT_EQ(f.cv->visibleCells().size(), 3u);
}

TEST(CompositionalLayout, FlowLayoutStaysReachableAndCanComeBack) {
    auto flow = std::make_shared<UICollectionViewFlowLayout>();
    Fixture f({300, 300}, {4}, [](int) { return row(2, 1, 0, Scrolling::none, {}); });
    EXPECT_NE(dynamic_cast<UICollectionViewCompositionalLayout*>(f.cv->layout().get()), nullptr);
    // This accessor reaches the flow layout even while the compositional one is in use. The size
    // set now must still hold when the flow layout takes over again.
    f.cv->collectionViewLayout().itemSize = {30, 30};
    f.cv->setCollectionViewLayout(nullptr); // back to the flow layout it was made with
    f.host.drain();
    // Compares addresses: the view must return to the very same flow layout object, not to a new
    // one that would have lost the item size.
    EXPECT_EQ(f.cv->layout().get(), &f.cv->collectionViewLayout());
    EXPECT_EQ(f.cv->frameForItem({0, 0})->size, CGSize(30, 30));
    EXPECT_EQ(f.cv->visibleCells().size(), 4u);
}

} // namespace
