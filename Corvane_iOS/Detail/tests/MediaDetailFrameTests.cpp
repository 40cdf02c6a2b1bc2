// The page's frame: the delayed load, the not-found state, the bar's fade and what the window
// sizes decide.
#include "Corvane_iOS/Detail/tests/DetailPageTestSupport.h"

#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <cmath>

using DetailFrame = DetailPageTest;

TEST_F(DetailFrame, TheStoreIsReadAFifthOfASecondAfterLoadingAndThenThePageFills) {
    push(library.tiles.at("movie"));
    // Until the delayed load the page shows its views as designed: nothing read, nothing filled.
    host->advance(0.15);
    host->drain();
    EXPECT_FALSE(page->displayMediaItemDetail);
    EXPECT_EQ(page->completedRefreshCount(), 0);
    EXPECT_FALSE(visible(page->notFoundView));
    load();
    ASSERT_TRUE(page->displayMediaItemDetail);
    EXPECT_TRUE(page->hasMediaItem);
    EXPECT_TRUE(visible(page->topView));
    EXPECT_TRUE(visible(page->contentScrollView));
    EXPECT_FALSE(visible(page->notFoundView));
    EXPECT_EQ(shown(page->mediaNameLabel), "Heat");
}

TEST_F(DetailFrame, AnItemWhoseRecordsAreGoneShowsOnlyTheNotFoundView) {
    auto tile = library.tiles.at("video");
    ASSERT_TRUE(LocalDBManager::shared().deleteMediaItems(std::vector<UUID>{tile.mediaItemID}));
    open(tile);
    EXPECT_FALSE(page->hasMediaItem);
    EXPECT_TRUE(visible(page->notFoundView));
    EXPECT_FALSE(visible(page->contentScrollView));
    EXPECT_FALSE(visible(page->contentCollectionView));
}

TEST_F(DetailFrame, ARecordRemovedAfterThePageOpenedKeepsTheContentShown) {
    auto tile = library.tiles.at("video");
    open(tile);
    ASSERT_TRUE(page->hasMediaItem);
    ASSERT_TRUE(LocalDBManager::shared().deleteMediaItems(std::vector<UUID>{tile.mediaItemID}));
    page->loadDisplayMediaItemDetail();
    load();
    // A page that has shown content stays in the content state.
    EXPECT_TRUE(page->hasMediaItem);
    EXPECT_FALSE(visible(page->notFoundView));
}

TEST_F(DetailFrame, ALoadThatEndsAfterThePageIsGoneDoesNothing) {
    auto& h = hostOrPhone();
    std::weak_ptr<MediaDetailVC> weak;
    {
        auto lonely = makePage();
        ASSERT_TRUE(lonely);
        lonely->displayMediaItem = library.tiles.at("movie");
        lonely->loadViewIfNeeded(); // schedules the load
        ASSERT_EQ(lonely->pendingLoadCount(), 1);
        weak = lonely;
    }
    // Held weakly by its load, the page is freed at once.
    EXPECT_TRUE(weak.expired());
    h.advance(0.5);
    h.drain();
    EXPECT_TRUE(weak.expired());
}

TEST_F(DetailFrame, TheTileIsReadAsItWasWhenTheLoadWasAsked) {
    push(library.tiles.at("movie"));
    // A tap changes the tile while the read is pending: the read uses the copy taken before.
    page->displayMediaItem = library.tiles.at("video");
    load();
    ASSERT_TRUE(page->displayMediaItemDetail);
    EXPECT_EQ(page->displayMediaItemDetail->type, MediaType::Movie);
    EXPECT_TRUE(page->displayMediaItemDetail->movieMediaItem);
}

TEST_F(DetailFrame, TheBarFadesInWithTheOffsetAndTheTitleFollowsTheName) {
    // Opened from a row, as the home opens it: the related row makes the page taller than the window.
    open(library.tiles.at("movie"), {library.tiles.at("movie"), library.tiles.at("video"), library.tiles.at("S1E1")});
    auto scroll = page->contentScrollView.lock();
    ASSERT_TRUE(scroll);
    const double bottom = scroll->maximumContentOffset().y;
    ASSERT_GT(bottom, 100) << "the page must be long enough to scroll";
    const auto bg = UIColor::named("NaviBgColor").value();
    struct Case {
        double offset;
        double alpha; // -1: the transparent look
    };
    for (auto c : {Case{0, -1}, Case{25, 0.25}, Case{50, 0.5}, Case{100, 1}, Case{bottom, 1}, Case{0, -1}}) {
        SCOPED_TRACE(c.offset);
        scroll->setContentOffset({0, c.offset});
        host->drain();
        auto look = nav->navigationBar()->standardAppearance();
        ASSERT_TRUE(look);
        ASSERT_TRUE(look->backgroundColor);
        if (c.alpha < 0) {
            EXPECT_TRUE(page->navigationBarHidden);
            EXPECT_DOUBLE_EQ(look->backgroundColor->alpha, 0);
            EXPECT_EQ(nav->navigationBar()->tintColor(), UIColor::white());
            EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "");
            EXPECT_EQ(page->preferredStatusBarStyle(), UIStatusBarStyle::lightContent);
            EXPECT_EQ(host->window()->statusBarStyle(), UIStatusBarStyle::lightContent);
        } else {
            EXPECT_FALSE(page->navigationBarHidden);
            EXPECT_NEAR(look->backgroundColor->alpha, bg.alpha * c.alpha, 1e-6);
            ASSERT_TRUE(look->titleColor);
            EXPECT_NEAR(look->titleColor->alpha, c.alpha, 1e-6);
            EXPECT_NEAR(nav->navigationBar()->tintColor().alpha, c.alpha, 1e-6);
            EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Heat");
        }
        ASSERT_TRUE(nav->navigationBar()->scrollEdgeAppearance());
        EXPECT_EQ(nav->navigationBar()->scrollEdgeAppearance()->backgroundColor, look->backgroundColor);
        // No material under the colour, so the page shows through the fading bar.
        EXPECT_EQ(look->backgroundEffect, UINavigationBarAppearance::BackgroundEffect::none);
    }
}

TEST_F(DetailFrame, WithTheBarShownTheStatusBarFollowsTheAppearance) {
    open(library.tiles.at("movie"));
    auto scroll = page->contentScrollView.lock();
    scroll->setContentOffset({0, 120});
    host->drain();
    ASSERT_FALSE(page->navigationBarHidden);
    const int updates = page->statusBarAppearanceUpdateCount();
    host->setDarkAppearance(true);
    host->drain();
    EXPECT_EQ(page->preferredStatusBarStyle(), UIStatusBarStyle::lightContent);
    host->setDarkAppearance(false);
    host->drain();
    EXPECT_EQ(page->preferredStatusBarStyle(), UIStatusBarStyle::darkContent);
    scroll->setContentOffset({0, 110});
    EXPECT_EQ(host->window()->statusBarStyle(), UIStatusBarStyle::darkContent);
    scroll->setContentOffset({0, 0});
    EXPECT_GT(page->statusBarAppearanceUpdateCount(), updates);
}

TEST_F(DetailFrame, PushingFromTheTopLeavesTheOpaqueLookAndPoppingHidesTheBar) {
    open(library.tiles.at("movie"));
    ASSERT_TRUE(page->navigationBarHidden);
    ASSERT_FALSE(nav->isNavigationBarHidden());
    nav->pushViewController(UIViewController::make(), false);
    host->drain();
    auto look = nav->navigationBar()->standardAppearance();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->backgroundColor, UIColor::named("NaviBgColor"));
    EXPECT_EQ(look->titleColor, UIColor::named("TextColor"));
    EXPECT_EQ(nav->navigationBar()->tintColor(), UIColor::named("TextColor").value());

    // Back on the page the transparent look returns; popping the page leaves the bar hidden and
    // installs no opaque look.
    nav->popViewController(false);
    host->drain();
    ASSERT_EQ(nav->topViewController(), page);
    EXPECT_DOUBLE_EQ(nav->navigationBar()->standardAppearance()->backgroundColor->alpha, 0);
    nav->popViewController(false);
    host->drain();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_DOUBLE_EQ(nav->navigationBar()->standardAppearance()->backgroundColor->alpha, 0);
}

TEST_F(DetailFrame, PlayButtonAndHeaderFollowThePhoneAndTabletWindows) {
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        CGSize window;
        CGSize display; // the screen the window is on
        double playWidth;
        double ratio; // 0: left as designed
    };
    const std::vector<Case> cases = {
        {"phone 390", UIUserInterfaceIdiom::phone, {390, 844}, {390, 844}, 175.5, 0},
        {"tablet landscape, full width", UIUserInterfaceIdiom::pad, {1366, 1024}, {1366, 1024}, 200, 768},
        {"tablet portrait", UIUserInterfaceIdiom::pad, {1024, 1366}, {1024, 1366}, 200, 1366.0 / 3},
        // A window half as wide as the screen is upright here, as the layer reports it.
        {"tablet split half", UIUserInterfaceIdiom::pad, {683, 1024}, {1366, 1024}, 200, 1024.0 / 6},
        {"tablet narrow split", UIUserInterfaceIdiom::pad, {320, 1024}, {1366, 1024}, 144, 320.0 / 1366 * 1024 / 3},
        // A desktop window wider than the screen it was sized for counts as the whole screen.
        {"desktop window", UIUserInterfaceIdiom::pad, {1280, 860}, {390, 844}, 200, 645},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.reset();
        nav.reset();
        host.reset();
        if (c.idiom == UIUserInterfaceIdiom::phone)
            host = std::make_unique<HeadlessHost>(c.window);
        else
            host = std::make_unique<HeadlessHost>(c.idiom, c.window);
        UIScreen::main()->setBounds(c.display);
        open(library.tiles.at("movie"));
        page->view()->setNeedsLayout();
        page->view()->layoutIfNeeded();
        EXPECT_NEAR(page->playButtonWidthConstraint->constant(), c.playWidth, 1e-6);
        EXPECT_NEAR(page->playBtn.lock()->frame().width(), c.playWidth, 1e-6);
        EXPECT_NEAR(page->topViewRatioConstraint->constant(), c.ratio, 1e-6);
    }
    UIScreen::main()->setBounds({390, 844});
}

TEST_F(DetailFrame, TheSpoilerSettingHidesTheOverviewAfterEveryRefresh) {
    CXDefaults::set(true, "hideSpoiler");
    open(library.tiles.at("movie"));
    EXPECT_FALSE(visible(page->spoilerView));
    EXPECT_FALSE(visible(page->overviewLabel));
    CXDefaults::set(false, "hideSpoiler");
    page->refreshPage();
    settle();
    EXPECT_TRUE(visible(page->spoilerView));
    EXPECT_TRUE(visible(page->overviewLabel));
}

TEST_F(DetailFrame, EscapeGoesBackOnePageAtATime) {
    open(library.tiles.at("movie"));
    auto above = UIViewController::make();
    nav->pushViewController(above, false);
    host->drain();
    // The page had the keys before the screen above came: it does not pop itself with it.
    host->press(UIKey{UIKey::Code::escape});
    host->advance(0.5);
    EXPECT_EQ(nav->topViewController(), page) << "one page back, the screen above only";
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    host->press(UIKey{UIKey::Code::escape});
    host->advance(0.5);
    EXPECT_NE(nav->topViewController(), page);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}
