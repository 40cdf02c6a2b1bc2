// The home section header: its title, and the view-all button reaching the closure the owner
// installed last.
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/tests/HomeViewsTestSupport.h"

namespace {

using HomeMediaHeader = HomeViewsTest;

TEST_F(HomeMediaHeader, AFrameMadeHeaderHasNoOutletsAndNoAction) {
    HomeMediaHeaderView header(CGRect{0, 0, 320, 44});
    EXPECT_FALSE(header.nameLabel.lock());
    EXPECT_FALSE(header.viewAllBtn.lock());
    EXPECT_FALSE(header.viewAllAction);
    header.viewAllActionSent(nullptr); // nothing installed: nothing to run
}

TEST_F(HomeMediaHeader, ViewAllTapsRunTheLatestClosureAndReleaseTheOldOne) {
    auto header = load<HomeMediaHeaderView>({0, 100, 390, 44});
    ASSERT_TRUE(header);
    auto name = header->nameLabel.lock();
    auto viewAll = header->viewAllBtn.lock();
    ASSERT_TRUE(name && viewAll);
    EXPECT_FALSE(header->viewAllAction);
    name->setText("Recently Added");
    host.drain();
    EXPECT_EQ(name->text(), "Recently Added");

    // A tap with no closure installed does nothing.
    ASSERT_TRUE(host.tap(*viewAll));

    int first = 0, second = 0;
    auto firstOwner = std::make_shared<int>(0);
    std::weak_ptr<int> firstAlive = firstOwner;
    header->viewAllAction = [&first, firstOwner] { ++first; };
    firstOwner.reset();
    ASSERT_TRUE(host.tap(*viewAll));
    EXPECT_EQ(first, 1);

    // Reused for another row: the new closure replaces the old one, which is released.
    header->viewAllAction = [&second] { ++second; };
    EXPECT_TRUE(firstAlive.expired());
    ASSERT_TRUE(host.tap(*viewAll));
    ASSERT_TRUE(host.tap(*viewAll));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    // A row without a full list hides the button: it cannot be tapped.
    viewAll->setHidden(true);
    host.drain();
    host.tap(CGPoint{viewAll->frame().midX(), 100 + viewAll->frame().midY()});
    EXPECT_EQ(second, 2);
}

} // namespace
