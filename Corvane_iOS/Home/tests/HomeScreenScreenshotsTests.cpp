// Screenshots of the home tab for review: a phone, a tablet in both orientations and in split
// view, and the empty, searching and busy states.
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"

namespace {

using HomeScreenshots = HomeScreenTest;

// Needs at least three filled rows, so the library is seeded and every row switched on before the
// first show(); the cases then run over the same store and only the host changes.
TEST_F(HomeScreenshots, PhoneTabletBothOrientationsAndSplitView) {
    seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    struct Case {
        const char* name;
        bool phone;
        // The two differ only in split view: there the app gets 590 of the screen's 1180 points.
        CGSize window, screen;
    };
    const Case cases[] = {
        {"home-phone", true, {390, 844}, {390, 844}},
        {"home-tablet-portrait", false, {820, 1180}, {820, 1180}},
        {"home-tablet-landscape", false, {1180, 820}, {1180, 820}},
        {"home-tablet-split", false, {590, 820}, {1180, 820}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen and its navigation controller go before the host that displayed them. The new
        // host has to exist before show(), because hostOrPhone() makes a phone only when host is
        // empty.
        home.reset();
        nav.reset();
        host.reset();
        host = c.phone ? std::make_unique<HeadlessHost>()
                       : std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, c.window);
        UIScreen::main()->setBounds(c.screen);
        show();
        ASSERT_GE(home->numberOfSections(*home->mediaCollectionView), 3);
        EXPECT_FALSE(home->mediaCollectionView->visibleCells().empty());
        EXPECT_TRUE(home->emptyStackView->isHidden());
        // An empty optional is the pass here; one with a value fails the test.
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(c.name)).has_value());
    }
    // The main screen is shared by the whole program and TearDown does not touch its bounds, so
    // the phone size is put back by hand.
    UIScreen::main()->setBounds({390, 844});
}

TEST_F(HomeScreenshots, EmptySearchingAndBusy) {
    show();
    ASSERT_EQ(home->numberOfSections(*home->mediaCollectionView), 0);
    EXPECT_FALSE(home->emptyStackView->isHidden());
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("home-empty")).has_value());

    // The notice carries no state of its own, so the flag is set before it is posted.
    MediaScrapper::shared().isScrapping = true;
    NotificationCenter::defaultCenter()->post(kScrapperStart);
    host->advance(0.3);
    EXPECT_FALSE(home->searchingLabel->isHidden());
    EXPECT_TRUE(home->refreshView->isAnimationPlaying());
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("home-searching")).has_value());
    // Clears the scraping flag, so that the sync count alone makes the library busy in the last
    // picture.
    setLibraryIdle();

    // Rows on screen while sync is busy: the busy animation in place of the logo.
    seedHomeLibrary(LocalDBManager::shared());
    SyncEngine::shared().syncingItemCount_ = 3;
    NotificationCenter::defaultCenter()->post(kCloudSyncStart);
    // The seed was written after the first rebuild, so the rows are asked for again and waited for
    // before the picture.
    home->loadHomeData();
    waitForRebuild();
    host->advance(0.3);
    EXPECT_TRUE(home->logoView->isHidden());
    EXPECT_FALSE(home->refreshView->isHidden());
    EXPECT_TRUE(home->searchingLabel->isHidden());
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("home-busy")).has_value());
}

} // namespace
