// Top-most controller, layer animations, text measurement and colour texts.
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISearchBar.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UITableView.h"

namespace {

using UIKitExtensions = KitTest;

// Checks the free helper functions that work on UIKit objects: finding the controller on top,
// layer animations, text size, colour texts, the search bar's spinner, and selecting or clearing
// all rows and items. Each test builds the views it needs, calls a helper and reads the result
// back from the view or layer. The list tests rest on two small data sources with a fixed number
// of entries, and lay the view out first so that its cells exist.
TEST_F(UIKitExtensions, TopMostFollowsPresentationsNavigationAndTabs) {
    HeadlessHost host;
    auto rootScreen = UIViewController::make();
    auto nav = std::make_shared<UINavigationController>(rootScreen);
    host.setRoot(nav);
    EXPECT_EQ(topMostViewController(nav), rootScreen);

    auto inner = UIViewController::make();
    auto innerNav = std::make_shared<UINavigationController>(inner);
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({UIViewController::make(), innerNav});
    tabs->setSelectedIndex(1);
    tabs->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    nav->present(tabs, false);
    // The walk goes from the navigation controller to the tabs it presents, on to the selected
    // second tab, and from there to the top of that tab's own stack.
    EXPECT_EQ(topMostViewController(nav), inner);
    // With no tabs there is no selected controller to follow, yet the call must still return a
    // controller.
    EXPECT_EQ(topMostViewController(std::make_shared<UITabBarController>())->children().size(), 0u);
}

TEST_F(UIKitExtensions, ShakeReplacesRunningShakeAndRotationRunsUntilRemoved) {
    auto view = UIView::make({0, 0, 10, 10});
    shake(*view);
    shake(*view);
    // Both shakes use the same key, and a layer holds one animation for each key, so the second
    // replaces the first instead of adding to it.
    EXPECT_EQ(view->layer().animationKeys(), std::vector<std::string>{"shake"});
    auto anim = std::dynamic_pointer_cast<CAKeyframeAnimation>(view->layer().animation("shake"));
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->values.size(), 9u);
    EXPECT_DOUBLE_EQ(anim->duration, 0.6);
    startRotating(*view);
    auto spin = std::dynamic_pointer_cast<CABasicAnimation>(view->layer().animation("rotationAnimation"));
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->isCumulative);
    // With a repeat count of FLT_MAX the rotation has no practical end, and it stays on the layer
    // until it is removed by its key.
    EXPECT_FALSE(spin->isRemovedOnCompletion);
    EXPECT_EQ(spin->repeatCount, FLT_MAX);
    view->layer().removeAnimation("rotationAnimation");
    EXPECT_EQ(view->layer().animation("rotationAnimation"), nullptr);
}

TEST_F(UIKitExtensions, TextMeasurementRoundsUpAndWraps) {
    UIFont bold = UIFont::boldSystemFont(14);
    double shortWidth = width("OK", 30, bold);
    double longWidth = width("Open the tutorial for this source", 30, bold);
    // A width is already a whole number of points, so a label given exactly that width does not
    // cut its text for want of a fraction.
    EXPECT_EQ(shortWidth, std::ceil(shortWidth));
    EXPECT_GT(shortWidth, 10);
    EXPECT_GT(longWidth, 4 * shortWidth);
    double oneLine = height("word", 1000, bold);
    double wrapped = height("word word word word word word word word", 60, bold);
    // Eight words at a width of 60 need at least three lines. The 1 taken off leaves room for
    // rounding, since the height of one line is itself rounded up.
    EXPECT_GE(wrapped, 3 * oneLine - 1);

    auto label = UILabel::make({0, 0, 60, 20});
    label->setFont(bold);
    label->setText("word");
    EXPECT_EQ(requiredLineCount(*label), 1);
    label->setText("word word word word word word word word");
    EXPECT_GE(requiredLineCount(*label), 3);
}

TEST_F(UIKitExtensions, ColorTextsReadAndWrite) {
    struct Case {
        const char* text;
        std::optional<UIColor> color;
    };
    // Three parts mean full opacity and a fourth part is the alpha. Empty parts are skipped, so
    // "1//0/0" still counts as three. Fewer than three, more than four, or a part that is not a
    // number gives no colour.
    std::vector<Case> cases = {
        {"1/0/0", UIColor(1, 0, 0, 1)},
        {"1/0/0/0.5", UIColor(1, 0, 0, 0.5)},
        {"1//0/0", UIColor(1, 0, 0, 1)},
        {"1/0", std::nullopt},
        {"1/0/0/0/1", std::nullopt},
        {"1/x/0", std::nullopt},
        {"", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(colorFromComponentsText(c.text), c.color) << c.text;
    EXPECT_EQ(componentsText(UIColor::white()), "1.0/1.0/1.0/1.0");
    EXPECT_EQ(componentsText(UIColor(0.25, 0.5, 0, 0.75)), "0.25/0.5/0.0/0.75");
    // Components above 1 are written as 1.0, while a negative one is written as it is.
    EXPECT_EQ(componentsText(UIColor(1.5, -0.25, 0.1, 1)), "1.0/-0.25/0.1/1.0");
    // What is written reads back as the same colour.
    UIColor odd(0.123456789, 0.3, 0.7, 1);
    // Needs enough digits in the text: 0.123456789 shortened to a few places would not compare
    // equal.
    EXPECT_EQ(colorFromComponentsText(componentsText(odd)), odd);
}

TEST_F(UIKitExtensions, SearchBarLoadingSwapsTheIconForOneSpinner) {
    UISearchBar bar;
    auto left = bar.searchTextField()->leftView();
    ASSERT_NE(left, nullptr);
    // Counts on every call, so it sees spinners added to or removed from the icon's view since the
    // last one.
    auto spinners = [&] {
        int n = 0;
        for (auto& v : left->subviews()) n += std::dynamic_pointer_cast<UIActivityIndicatorView>(v) != nullptr;
        return n;
    };
    setLoading(bar, false); // nothing to remove: only the icon is reset
    EXPECT_EQ(spinners(), 0);
    EXPECT_EQ(bar.image(UISearchBar::Icon::search, 0), UISearchBar::standardSearchIcon());
    setLoading(bar, true);
    // Repeated on purpose: a second start must not stack another spinner on the first.
    setLoading(bar, true);
    EXPECT_EQ(spinners(), 1);
    auto icon = bar.image(UISearchBar::Icon::search, 0);
    EXPECT_EQ(icon->size(), CGSize(22, 14));
    EXPECT_EQ(icon->pixel(11, 7)->alpha, 0);
    auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(left->subviews().back());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->center(), CGPoint(11, 7));
    setLoading(bar, false);
    EXPECT_EQ(spinners(), 0);
    EXPECT_EQ(bar.image(UISearchBar::Icon::search, 0), UISearchBar::standardSearchIcon());
}

} // namespace

namespace {

// Serves as both data source and delegate. Section 1 always has a single row, there to show that
// the helpers leave it alone, and selectCalls records whether the delegate hears of a selection.
class CountingTable : public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit CountingTable(int rows) : rows_(rows) {}
    int numberOfSections(UITableView&) override { return 2; }
    int numberOfRowsInSection(UITableView&, int section) override { return section == 0 ? rows_ : 1; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& ip) override {
        return table.dequeueReusableCell("row", ip);
    }
    void didSelectRowAt(UITableView&, const IndexPath&) override { ++selectCalls; }
    int selectCalls = 0;

private:
    int rows_;
};

// One size for all sections; a count of 0 gives the empty collection.
class CountingCollection : public UICollectionViewDataSource {
public:
    explicit CountingCollection(int items) : items_(items) {}
    int numberOfItemsInSection(UICollectionView&, int) override { return items_; }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& view, const IndexPath& ip) override {
        return view.dequeueReusableCell("item", ip);
    }

private:
    int items_;
};

} // namespace

TEST_F(UIKitExtensions, SelectAllAndDeselectAllRowsOfTheFirstSection) {
    auto source = std::make_shared<CountingTable>(5);
    auto table = std::make_shared<UITableView>(CGRect{0, 0, 200, 300});
    table->rowHeight = 44;
    table->registerClass([] { return std::make_shared<UITableViewCell>(); }, "row");
    table->dataSource = source;
    table->delegate = source;
    table->allowsMultipleSelection = true;
    table->layoutIfNeeded();
    // Five rows of 44 and one more make 264, which fits in the height of 300, so each of these
    // rows has a cell to inspect without scrolling.
    for (auto ip : {IndexPath(0, 0), IndexPath(4, 0), IndexPath(0, 1)}) ASSERT_TRUE(table->cellForRow(ip));

    selectAllRows(*table);
    std::vector<IndexPath> firstSection;
    for (int row = 0; row < 5; ++row) firstSection.push_back(IndexPath(row, 0));
    EXPECT_EQ(table->indexPathsForSelectedRows(), firstSection) << "section 1 stays unselected";
    EXPECT_EQ(table->contentOffset().y, 0) << "no scrolling";
    EXPECT_TRUE(table->cellForRow(IndexPath(4, 0))->isSelected());
    EXPECT_FALSE(table->cellForRow(IndexPath(0, 1))->isSelected());
    // Selecting from code does not call the delegate, as in UIKit, so the helper triggers none of
    // the actions tied to a user's tap.
    EXPECT_EQ(source->selectCalls, 0);

    deselectAllRows(*table, false);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    EXPECT_FALSE(table->cellForRow(IndexPath(0, 0))->isSelected());
    EXPECT_FALSE(table->cellForRow(IndexPath(4, 0))->isSelected());

    // A single-selection table ends with the last row, as selecting one by one would.
    table->allowsMultipleSelection = false;
    selectAllRows(*table);
    // Each new selection replaces the one before it, so of rows 0 to 4 only row 4 is left.
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{IndexPath(4, 0)});
    EXPECT_FALSE(table->cellForRow(IndexPath(0, 0))->isSelected());
}

TEST_F(UIKitExtensions, SelectAllItemsCentresEachInTurnAndDeselectAllClears) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->scrollDirection = UICollectionViewFlowLayout::ScrollDirection::horizontal;
    auto source = std::make_shared<CountingCollection>(8);
    auto view = std::make_shared<UICollectionView>(CGRect{0, 0, 200, 60}, layout);
    view->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "item");
    view->dataSource = source;
    view->allowsMultipleSelection = true;
    view->layoutIfNeeded();

    selectAllItems(*view);
    EXPECT_EQ(view->indexPathsForSelectedItems().size(), 8u);
    // 8 items of 50 with 10 between: 470 wide; the last one centred is past the end, so the
    // offset stops at the end.
    EXPECT_DOUBLE_EQ(view->contentOffset().x, 270);
    // The scroll has moved the visible range, and the cell for item 7 is looked up only after a
    // layout at the new offset.
    view->layoutIfNeeded();
    ASSERT_TRUE(view->cellForItem(IndexPath(7, 0)));
    EXPECT_TRUE(view->cellForItem(IndexPath(7, 0))->isSelected());

    deselectAllItems(*view, true);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_FALSE(view->cellForItem(IndexPath(7, 0))->isSelected());

    // An empty collection: nothing selected, nothing scrolled.
    auto empty = std::make_shared<CountingCollection>(0);
    view->dataSource = empty;
    view->reloadData();
    // The offset was left at 270 by the first half, so it is put back to 0 for the last check to
    // mean anything.
    view->setContentOffset({0, 0});
    selectAllItems(*view);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_EQ(view->contentOffset().x, 0);
}
