// The header menu's tab sizes, the tap order with its delegate, and the underline.
#include "Corvane_iOS/SharedUI/Controls/HeaderMenu.h"
#include "Corvane_iOS/SharedUI/Controls/tests/ControlsTestSupport.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

std::vector<HeaderMenuItem> items(std::initializer_list<const char*> titles) {
    std::vector<HeaderMenuItem> list;
    for (auto* t : titles)
        list.push_back({t});
    return list;
}

// A host screen as the media-server screens are: it answers a tap by selecting the tab, and
// records what the menu looked like while it was told.
struct Host : HeaderMenuDelegate {
    std::vector<std::pair<int, int>> taps; // tapped row, menu's currentIndex during the call
    // When false, the delegate only records the tap, so any selection seen afterwards was made by
    // the menu itself.
    bool selectBack = true;
    void headerMenu(HeaderMenu& menu, const IndexPath& indexPath) override {
        // The index is recorded before selectItem runs, since that call changes it while the menu
        // is still inside its own tap handling.
        taps.emplace_back(indexPath.item, menu.currentIndex);
        if (selectBack) menu.selectItem(indexPath);
    }
};

// The menu is 352 wide and 52 high; with the inset of 16 on each side this leaves 320 for the
// tabs, and the frames expected below follow from that.
struct MenuFixture {
    HeadlessHost host{{390, 300}, 1, {}};
    std::shared_ptr<HeaderMenu> menu = HeaderMenu::make({19, 40, 352, 52});
    std::shared_ptr<Host> delegate = std::make_shared<Host>();

    explicit MenuFixture(std::vector<HeaderMenuItem> tabs, bool autoLayout = false) {
        menu->menuItems = std::move(tabs);
        menu->autoLayout = autoLayout;
        menu->delegate = delegate;
        host.window()->addSubview(menu);
        // The order matters: tabs, sizing mode and delegate are set before the reload reads them,
        // and the drain lets layout finish so that the underline can be placed by a tab frame that
        // already exists.
        menu->menuCollectionView()->reloadData();
        host.drain();
        menu->setupUnderlineView();
    }
    UICollectionView& strip() { return *menu->menuCollectionView(); }
    std::shared_ptr<HeaderMenuCell> cell(int row) {
        // Gives null when the row has no live cell, as for one scrolled out of view. Callers
        // dereference the result at once, so they ask only for rows on screen.
        return std::dynamic_pointer_cast<HeaderMenuCell>(strip().cellForItem({row, 0}));
    }
    CGPoint tabCentre(int row) {
        // 26 is the middle of the 52 pt strip. Converting to a null view gives window coordinates,
        // which the host's tap expects, and takes the strip's scroll offset into account. The row
        // must exist, because its optional frame is dereferenced unchecked.
        return strip().convert(CGPoint{strip().frameForItem({row, 0})->midX(), 26}, nullptr);
    }
};

TEST(HeaderMenu, NibGivesAStripWithRoundedTopCorners) {
    MenuFixture f(items({"Movies"}));
    ASSERT_NE(f.menu->menuCollectionView(), nullptr);
    auto root = f.menu->subviews().front();
    EXPECT_EQ(root->frame(), CGRect(0, 0, 352, 52));
    EXPECT_DOUBLE_EQ(root->layer().cornerRadius, 20);
    // The minY corners are the upper two; the lower ones stay square.
    EXPECT_EQ(root->layer().maskedCorners, CACornerMask::minXMinY | CACornerMask::maxXMinY);
    EXPECT_EQ(f.menu->backgroundColor(), UIColor::clear());
    EXPECT_TRUE(f.strip().isRegistered("HeaderMenuCell"));
    EXPECT_EQ(f.menu->underlineColor, UIColor(0, 198.0 / 255, 123.0 / 255, 1));
    EXPECT_EQ(f.menu->selectedFont, UIFont::systemFont(17, 600));
    EXPECT_EQ(f.menu->unselectedFont, UIFont::systemFont(15, 500));
}

TEST(HeaderMenu, EqualTabsShareTheWidthInsideTheInsets) {
    MenuFixture f(items({"Movies", "TV Shows", "Music", "Other"}));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(f.strip().frameForItem({row, 0}), CGRect(16 + 80 * row, 0, 80, 52)) << row;
}

TEST(HeaderMenu, AutoLayoutTabsAreAsWideAsTheirTitles) {
    MenuFixture f(items({"All", "Recently Added", "Collections"}), true);
    double x = 16;
    for (int row = 0; row < 3; ++row) {
        // Every title is measured in the selected font, also for tabs that are not selected, plus
        // 12 of padding. A tab therefore keeps its width when the selection moves and its font
        // changes.
        double expected =
            boundingRect(f.menu->menuItems[size_t(row)].title, {0, 52}, f.menu->selectedFont).width() + 12;
        auto frame = f.strip().frameForItem({row, 0});
        ASSERT_TRUE(frame);
        EXPECT_NEAR(frame->width(), expected, 1e-9);
        EXPECT_NEAR(frame->minX(), x, 1e-9); // no gap between tabs
        x += expected;
    }
    EXPECT_GT(f.strip().frameForItem({1, 0})->width(), f.strip().frameForItem({0, 0})->width());
}

TEST(HeaderMenu, CellsShowTheSelectedLook) {
    MenuFixture f(items({"Movies", "TV Shows"}));
    // Row 0 has the selected look although nothing was tapped: a new menu starts on its first tab.
    auto selected = f.cell(0)->titleLabel.lock(), other = f.cell(1)->titleLabel.lock();
    EXPECT_EQ(f.cell(1)->title, "TV Shows");
    EXPECT_EQ(other->text(), "TV Shows");
    EXPECT_EQ(selected->font(), UIFont::systemFont(17, 600));
    EXPECT_EQ(selected->textColor, UIColor(0, 198.0 / 255, 123.0 / 255, 1));
    EXPECT_EQ(other->font(), UIFont::systemFont(15, 500));
    EXPECT_EQ(other->textColor, UIColor(140.0 / 255, 140.0 / 255, 140.0 / 255, 1));
}

TEST(HeaderMenu, NoTabsNoUnderline) {
    MenuFixture f({});
    // The fixture has already called setupUnderlineView; with no tab to sit under, it leaves the
    // underline null.
    EXPECT_EQ(f.strip().numberOfItemsInSection(0), 0);
    EXPECT_EQ(f.menu->underlineView(), nullptr);
}

TEST(HeaderMenu, UnderlineSitsUnderTheSelectedTab) {
    MenuFixture f(items({"Movies", "TV Shows", "Music", "Other"}));
    auto underline = f.menu->underlineView();
    ASSERT_NE(underline, nullptr);
    // Tab 0 spans 16 to 96, so its centre is 56 and a 20 pt underline starts at 46. With a height
    // of 3 it starts at 49 and touches the strip's bottom edge.
    EXPECT_EQ(underline->frame(), CGRect(16 + 40 - 10, 52 - 3, 20, 3));
    EXPECT_DOUBLE_EQ(underline->layer().cornerRadius, 1.5);
    // As a child of the collection view, the underline shares the tabs' content coordinates and
    // scrolls along with them.
    EXPECT_EQ(underline->superview(), f.menu->menuCollectionView().get());
    // Made once: a second call changes nothing.
    f.menu->setupUnderlineView();
    EXPECT_EQ(f.menu->underlineView(), underline);
}

TEST(HeaderMenu, TapTellsTheDelegateFirstThenSelects) {
    MenuFixture f(items({"Movies", "TV Shows", "Music", "Other"}));
    f.delegate->selectBack = false;
    f.host.tap(f.tabCentre(2));
    ASSERT_EQ(f.delegate->taps.size(), 1u);
    EXPECT_EQ(f.delegate->taps[0], std::make_pair(2, 0)); // still the old row during the call
    EXPECT_EQ(f.menu->currentIndex, 2);
    // The index changes during the tap, but the fonts are read only after pending cell updates
    // have run.
    f.host.drain();
    EXPECT_EQ(f.cell(2)->titleLabel.lock()->font(), UIFont::systemFont(17, 600));
    EXPECT_EQ(f.cell(0)->titleLabel.lock()->font(), UIFont::systemFont(15, 500));
}

TEST(HeaderMenu, SelectingGlidesTheUnderlineAndKeepsItsHeight) {
    MenuFixture f(items({"Movies", "TV Shows", "Music", "Other"}));
    auto underline = f.menu->underlineView();
    // The delegate selects the tab from inside the callback here, and the menu selects it as well;
    // both must end on row 3.
    f.host.tap(f.tabCentre(3));
    EXPECT_EQ(f.menu->currentIndex, 3);
    // Half way through the glide the underline is between the two tabs.
    f.host.advance(0.125);
    // The presentation layer gives the position at this moment of the animation. Its x is the
    // underline's centre, so it must lie between 56 for tab 0 and 16 + 240 + 40 = 296 for tab 3.
    double mid = underline->layer().presentation(f.host.now()).position.x;
    EXPECT_GT(mid, 56);
    EXPECT_LT(mid, 16 + 3 * 80 + 40);
    f.host.advance(0.5);
    EXPECT_EQ(underline->frame(), CGRect(16 + 3 * 80 + 40 - 10, 49, 20, 3));
}

TEST(HeaderMenu, ResizeBringsTheUnderlineBackUnderItsTab) {
    MenuFixture f(items({"Movies", "TV Shows", "Music", "Other"}));
    f.menu->selectItem({1, 0});
    f.host.advance(0.5);
    f.menu->setFrame({0, 40, 272, 52});
    f.host.advance(0.5);
    // (272 − 32) / 4 = 60 per tab.
    EXPECT_EQ(f.strip().frameForItem({1, 0}), CGRect(76, 0, 60, 52));
    // Tab 1 now spans 76 to 136, so its centre is 106 and the underline starts at 96.
    EXPECT_EQ(f.menu->underlineView()->frame(), CGRect(76 + 30 - 10, 49, 20, 3));
}

TEST(HeaderMenu, ManyTabsScrollTheChosenOneToTheMiddle) {
    MenuFixture f(items({"All", "Movies", "TV Shows", "Music Videos", "Home Videos", "Collections",
                         "Favourites", "Recently Added", "Unwatched"}),
                  true);
    // If the tabs fitted into the strip there would be nothing to scroll, and the offset checks
    // below would mean nothing.
    EXPECT_GT(f.strip().contentSize().width, 352);
    f.host.tap(f.tabCentre(3)); // on screen, right of the middle
    f.host.advance(0.5);
    CGRect tab = *f.strip().frameForItem({3, 0});
    EXPECT_GT(f.strip().contentOffset().x, 0);
    // 176 is half of the strip's 352, so this offset puts the tab's centre in the strip's centre.
    // The exact match needs a tab far enough from both ends of the content, where the offset would
    // meet its limits.
    EXPECT_NEAR(f.strip().contentOffset().x, tab.midX() - 176, 1e-9);
    CGRect underline = f.menu->underlineView()->frame();
    EXPECT_NEAR(underline.midX(), tab.midX(), 1e-9);

    // The selected tab scrolled out of view: a layout pass leaves the underline where it is.
    f.menu->selectItem({8, 0});
    f.host.advance(0.5);
    // The frame is in content coordinates, so scrolling alone does not change it and it can be
    // compared directly afterwards.
    CGRect before = f.menu->underlineView()->frame();
    EXPECT_NEAR(before.midX(), f.strip().frameForItem({8, 0})->midX(), 1e-9);
    f.strip().setContentOffset({0, 0});
    f.menu->setNeedsLayout();
    f.host.advance(0.5);
    EXPECT_EQ(f.menu->underlineView()->frame(), before);
}

} // namespace
