// Loading overlays and the rating prompt.
#include "Corvane_iOS/SharedUI/BlockUIViewController.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/RatingAlert.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/SKStoreReviewController.h"
#include "Platform/UIKit/UIApplication.h"

#include <thread>

namespace {

using LoadingOverlay = KitTest;

// Drives the loading overlays, the blocking screen and the rating prompt on a headless host,
// moving time with host.advance and running queued main-queue work with host.drain. The rating
// prompt keeps its state in the stored defaults and not in the view. Each play therefore loads a
// new RatingAlert, which counts the play and shows itself when the count equals the stored
// threshold.
TEST_F(LoadingOverlay, ShowsWithoutTextAndOneHideEndsTwoShows) {
    HeadlessHost host;
    auto overlay = CXLoadingView::show();
    EXPECT_EQ(overlay->loadingLabel->text(), "");
    EXPECT_TRUE(overlay->loadingIndicator->isAnimating());
    EXPECT_EQ(overlay->superview(), host.window().get());
    // The second call reuses the overlay already on screen, which is why the new text can be read
    // through the first pointer. Shows are not counted, so the single hide below ends both.
    CXLoadingView::show(std::string("Connecting…"));
    EXPECT_EQ(overlay->loadingLabel->text(), "Connecting…");
    host.advance(0.5);
    overlay->hide();
    EXPECT_FALSE(overlay->loadingIndicator->isAnimating());
    // The indicator stops at once, but the overlay leaves the window only after its fade.
    host.advance(0.25);
    EXPECT_EQ(overlay->superview(), nullptr);
}

TEST_F(LoadingOverlay, DataLoadingViewHopsToMainQueueInCallOrder) {
    HeadlessHost host;
    auto content = UIView::make({0, 0, 390, 600});
    host.window()->addSubview(content);
    auto indicator = loadFromNib<CXDataLoadingView>();
    EXPECT_EQ(indicator->frame(), CGRect::zero());
    std::thread worker([&] { indicator->show(content); });
    // After the join the call to show has surely returned, so a missing superview below means the
    // work was queued and not that the thread was late.
    worker.join();
    EXPECT_EQ(indicator->superview(), nullptr); // not yet: it runs on the main queue
    host.drain();
    EXPECT_EQ(indicator->superview(), content.get());
    EXPECT_EQ(indicator->frame(), content->bounds());
    EXPECT_NE(indicator->loadingImgView->layer().animation("rotationAnimation"), nullptr);
    // Show and hide each queue their work. Run in call order they leave the view detached; the
    // other way round it would end up attached.
    std::thread other([&] {
        indicator->show(content);
        indicator->hide();
    });
    other.join();
    host.drain();
    EXPECT_EQ(indicator->superview(), nullptr);
    // The spin stays on the picture.
    EXPECT_NE(indicator->loadingImgView->layer().animation("rotationAnimation"), nullptr);
}

TEST_F(LoadingOverlay, BlockScreenShowsTextsAndMonospacedProgress) {
    HeadlessHost host;
    auto root = UIViewController::make();
    host.setRoot(root);
    auto block = std::make_shared<BlockUIViewController>();
    block->titleText = "Title";
    block->msgText = "Message";
    block->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    block->modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
    root->present(block, true);
    block->hasShown = true;
    host.advance(0.4);
    EXPECT_EQ(block->titleLabel->text(), "Title");
    EXPECT_EQ(block->msgLabel->text(), "Message");
    EXPECT_EQ(block->progressLabel->text(), "");
    EXPECT_TRUE(block->progressLabel->font().monospacedDigits);
    EXPECT_TRUE(block->loadingAnimationView->isAnimationPlaying());
    block->progressLabel->setText("11%");
    // With proportional digits "11%" would be narrower than "88%". Equal widths mean the label
    // does not shift as the progress changes.
    double narrow = block->progressLabel->intrinsicContentSize().width;
    block->progressLabel->setText("88%");
    EXPECT_DOUBLE_EQ(block->progressLabel->intrinsicContentSize().width, narrow);
    block->loadingAnimationView->stop();
    block->dismiss(true);
    host.advance(0.4);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

using Rating = KitTest;

bool isShowing(const HeadlessHost& host, const std::shared_ptr<RatingAlert>& alert) {
    // A prompt that decided not to show was never added to the window, so its superview is null
    // and this gives false.
    return alert->superview() == host.window().get();
}

TEST_F(Rating, ShowsOnFifthTwentyFifthAndSoOn) {
    HeadlessHost host;
    std::vector<int> shownAt;
    // 130 plays go past the third threshold, 125, but stay well below the fourth.
    for (int play = 1; play <= 130; ++play) {
        auto prompt = loadFromNib<RatingAlert>();
        prompt->recordPlayAndShowIfNeeded();
        if (isShowing(host, prompt)) {
            shownAt.push_back(play);
            prompt->cancelAction();
            host.advance(0.3);
        }
    }
    // Each showing multiplies the threshold by five: 5, 25, 125, and then 625 is stored for the
    // next.
    EXPECT_EQ(shownAt, (std::vector<int>{5, 25, 125}));
    EXPECT_EQ(CXDefaults::integer("nextShowRatingCount", 0), 625);
}

TEST_F(Rating, RatingOnceEndsThePromptsAndFeedbackDoesNot) {
    HeadlessHost host;
    std::vector<std::string> opened;
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    // Records the plays and returns the last prompt that showed, or null if none did. It leaves
    // that prompt on screen for the caller to tap.
    auto playUntilShown = [&](int plays) {
        std::shared_ptr<RatingAlert> shown;
        for (int i = 0; i < plays; ++i) {
            auto prompt = loadFromNib<RatingAlert>();
            prompt->recordPlayAndShowIfNeeded();
            if (isShowing(host, prompt)) shown = prompt;
        }
        return shown;
    };
    auto first = playUntilShown(5);
    ASSERT_NE(first, nullptr);
    host.advance(0.4); // popped in: its buttons take the pointer
    host.tap(*button(*first, "rating.feedback"));
    EXPECT_EQ(opened, std::vector<std::string>{NSLocalizedString("Rating.feedback.url")});
    host.advance(0.3);
    EXPECT_EQ(first->superview(), nullptr);
    // 5 + 20 = 25 plays, the second threshold, so giving feedback did not end the series.
    auto second = playUntilShown(20);
    ASSERT_NE(second, nullptr);
    host.advance(0.4);
    // The count belongs to the whole process, so the test compares the difference and not an
    // absolute number.
    int requests = SKStoreReviewController::requestCount();
    host.tap(*button(*second, "rating.rate"));
    EXPECT_EQ(SKStoreReviewController::requestCount(), requests + 1);
    EXPECT_TRUE(CXDefaults::boolForKey("ratingWithLike", false));
    host.advance(0.3);
    // 25 + 100 = 125 plays would meet the next threshold exactly, so it is the rating that keeps
    // the prompt away, not the count.
    EXPECT_EQ(playUntilShown(100), nullptr);
}

TEST_F(Rating, StaleThresholdNeverMatchesAndNoSceneStillRemembersTheRating) {
    // The count is already past the threshold, and the two are compared for equality. The 50 plays
    // below run from 31 to 80 and never meet 25.
    CXDefaults::set(int64_t(30), "playedMediaCount");
    CXDefaults::set(int64_t(25), "nextShowRatingCount");
    {
        HeadlessHost host;
        for (int i = 0; i < 50; ++i) {
            auto prompt = loadFromNib<RatingAlert>();
            prompt->recordPlayAndShowIfNeeded();
            EXPECT_FALSE(isShowing(host, prompt));
        }
    }
    // After the reset there is no scene to ask for a review in. The request is skipped, yet the
    // rating is still stored.
    UIApplication::shared().resetForTesting();
    int requests = SKStoreReviewController::requestCount();
    loadFromNib<RatingAlert>()->requestReview();
    EXPECT_EQ(SKStoreReviewController::requestCount(), requests);
    EXPECT_TRUE(CXDefaults::boolForKey("ratingWithLike", false));
}

} // namespace
