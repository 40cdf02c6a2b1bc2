// Pull-to-refresh: a drag that takes a list's content down past its top starts the refresh
// control among its subviews, also after the control was taken out and put back.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// At most three 100-point cells fit a 320-point row, so the 30 items need ten rows or more, taller
// than the 480-point list.
struct Items : UICollectionViewDataSource {
    int numberOfItemsInSection(UICollectionView&, int) override { return 30; }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCell("cell", ip);
    }
};

// The control's target captures `this`, so a fixture has to stay where it was built. The items are
// a member so that the data source lives as long as the list, however the list holds it.
struct PullFixture {
    HeadlessHost host{{320, 480}, 1, {}};
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<UICollectionView> cv;
    std::shared_ptr<UIRefreshControl> control = UIRefreshControl::make();
    int pulls = 0;

    PullFixture() {
        cv = std::make_shared<UICollectionView>(CGRect{0, 0, 320, 480}, nullptr);
        cv->collectionViewLayout().itemSize = {100, 100};
        cv->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "cell");
        cv->dataSource = items;
        control->addTarget([this](UIControl&) { ++pulls; }, UIControlEvents::valueChanged);
        cv->addSubview(control);
        host.window()->addSubview(cv);
        host.drain();
    }
    // Every pull starts 100 points below the top, so even pullDown(120) ends at y 220, well inside
    // the 480-point window.
    void pullDown(double by) { host.drag({160, 100}, {160, 100 + by}, 12); }
};

TEST(UIRefreshControl, APullPastTheTopStartsItOnceUntilItEnds) {
    PullFixture f;
    f.pullDown(40);
    EXPECT_EQ(f.pulls, 0) << "a short pull only moves the list";
    EXPECT_FALSE(f.control->isRefreshing());

    f.pullDown(120);
    EXPECT_EQ(f.pulls, 1);
    EXPECT_TRUE(f.control->isRefreshing());
    EXPECT_FALSE(f.control->isHidden());
    EXPECT_TRUE(f.control->spinner()->isAnimating());
    // The list makes room for the spinner above its first row.
    EXPECT_EQ(f.cv->contentInset.top, UIRefreshControl::pullDistance);
    // A list at rest sits at minus its top inset, so the offset mirrors the inset checked above.
    EXPECT_EQ(f.cv->contentOffset().y, -UIRefreshControl::pullDistance);
    // A scroll view's bounds move with its content offset, so intersecting them means that the
    // control is in the visible part.
    EXPECT_TRUE(f.control->frame().intersects(f.cv->bounds()));

    f.pullDown(120);
    EXPECT_EQ(f.pulls, 1) << "no second start while refreshing";

    f.control->endRefreshing();
    // Gives the list time to slide back before its inset and offset are read.
    f.host.advance(0.5);
    EXPECT_EQ(f.cv->contentInset.top, 0);
    EXPECT_EQ(f.cv->contentOffset().y, 0);
    EXPECT_TRUE(f.control->isHidden());
    // Once ended, the control can be started again by the same pull, so the count goes from 1 to
    // 2.
    f.pullDown(120);
    EXPECT_EQ(f.pulls, 2);
}

TEST(UIRefreshControl, WorksAgainAfterBeingTakenOutAndPutBack) {
    PullFixture f;
    f.pullDown(120);
    ASSERT_TRUE(f.control->isRefreshing());
    // Taken out while refreshing: the list gets its inset back.
    f.control->removeFromSuperview();
    f.host.advance(0.5);
    EXPECT_EQ(f.cv->contentInset.top, 0);
    // Ends the refresh while the control is outside the list. The inset went back on removal, and
    // this call must not take it away again.
    f.control->endRefreshing();
    f.pullDown(120);
    EXPECT_EQ(f.pulls, 1) << "no control in the list, no refresh";

    f.cv->addSubview(f.control);
    f.cv->addSubview(f.control); // adding it again while it is there keeps one
    // Counts by pointer: a second addSubview must leave the one entry, or a pull could reach the
    // control twice.
    EXPECT_EQ(std::count(f.cv->subviews().begin(), f.cv->subviews().end(), f.control), 1);
    f.host.drain();
    f.pullDown(120);
    EXPECT_EQ(f.pulls, 2);
    EXPECT_EQ(f.cv->contentInset.top, UIRefreshControl::pullDistance);
    f.control->endRefreshing();
    f.host.advance(0.5);
    // Were the inset taken off on removal and once more at an end, top would be -pullDistance here
    // and not 0.
    EXPECT_EQ(f.cv->contentInset.top, 0) << "the inset is given back once, not twice";
}

TEST(UIRefreshControl, AttributedTitleAndTintStyleWhatItShows) {
    PullFixture f;
    EXPECT_TRUE(f.control->titleLabel()->isHidden());
    const UIColor grey{0.5, 0.5, 0.5, 1};
    f.control->setAttributedTitle(NSAttributedString("Refresh", {UIFont::systemFont(13), grey}));
    f.control->setTintColor(UIColor::systemRed());
    f.pullDown(120);
    f.host.drain();
    // The same label object is held to the end of the test, so the later title changes are read
    // through it.
    auto label = f.control->titleLabel();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "Refresh");
    EXPECT_EQ(label->font().pointSize, 13);
    EXPECT_EQ(label->textColor, grey);
    EXPECT_EQ(f.control->spinner()->color, UIColor::systemRed());
    // Title under the spinner, both inside the control.
    EXPECT_GT(label->frame().minY(), f.control->spinner()->frame().minY());
    EXPECT_LE(label->frame().maxY(), f.control->bounds().height());
    // A title without its own look takes the default one.
    f.control->setAttributedTitle(NSAttributedString("Plain"));
    EXPECT_EQ(label->font().pointSize, 13);
    // The earlier title was 13 points as well, so it is the colour, grey before and secondaryLabel
    // now, that shows the old look gone.
    EXPECT_EQ(label->textColor, UIColor::secondaryLabel());
    f.control->setAttributedTitle(std::nullopt);
    EXPECT_TRUE(label->isHidden());
}

} // namespace
