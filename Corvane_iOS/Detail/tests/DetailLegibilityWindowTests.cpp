// What the page draws must read on what is behind it, in the desktop window: the watched part of
// the progress line on the light page, and the clear bar's Back over a bright picture.
#include "Corvane_iOS/Detail/tests/DetailPageTestSupport.h"

#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"

#include "tests/support/DesktopWindow.h"

#include <algorithm>
#include <vector>

namespace {

using namespace desktop;

using DetailLegibilityWindow = DetailPageTest;

double luminance(const UIColor& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; }

// The darkest and the brightest pixel of a rect of the window's picture.
std::pair<double, double> luminanceRange(const UIImage& picture, const CGRect& rect) {
    double low = 1, high = 0;
    for (int y = int(rect.minY()); y < int(rect.maxY()); ++y)
        for (int x = int(rect.minX()); x < int(rect.maxX()); ++x)
            if (auto p = picture.pixel(x, y)) {
                low = std::min(low, luminance(*p));
                high = std::max(high, luminance(*p));
            }
    return {low, high};
}

TEST_F(DetailLegibilityWindow, TheProgressLineAndBackReadOnABrightPage) {
    const auto tile = library.tiles.at("movie");
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({tile.mediaItemID}, 0.5));
    Window window(kDetailWait);
    nav = std::make_shared<UINavigationController>(UIViewController::make());
    ASSERT_EQ(window.open({390, 844}, nav), std::nullopt);
    page = makePage();
    ASSERT_TRUE(page);
    page->displayMediaItem = tile;
    nav->setNavigationBarHidden(true, false);
    nav->pushViewController(page, false);
    ASSERT_TRUE(window.pump([&] {
        return page->completedRefreshCount() > 0 && page->pendingLoadCount() == 0 && visible(page->progressView) &&
               !nav->transitionCoordinator();
    }));
    // A picture as bright as a snow scene behind the bar.
    std::vector<uint8_t> white(size_t(390) * 220 * 4, 0xFF);
    page->posterImgView.lock()->setImage(UIImage::fromBGRA(white.data(), 390, 220, 390 * 4));
    move({200, 600});
    for (int i = 0; i < 10; ++i) window.host.runOnce(0.01);
    auto picture = window.ui->renderImage(1);
    ASSERT_FALSE(picture->writePNG(screenshotPath("detail-window-bright-backdrop")).has_value());

    // The watched half of the line stands out from the page around it.
    auto bar = page->progressView.lock();
    const CGRect line = bar->convert(bar->bounds(), nullptr);
    ASSERT_GT(line.width(), 20);
    auto watched = picture->pixel(int(line.minX() + line.width() / 4), int(line.midY()));
    auto around = picture->pixel(int(line.minX() + line.width() / 4), int(line.maxY() + 4));
    ASSERT_TRUE(watched && around);
    EXPECT_GT(std::abs(luminance(*watched) - luminance(*around)), 0.25)
        << "the watched part is " << luminance(*watched) << " on " << luminance(*around);

    // Back, white over the white picture, has something dark behind it.
    const auto& back = nav->navigationBar()->backButton();
    ASSERT_TRUE(back && !back->isHidden() && back->window());
    const auto [low, high] = luminanceRange(*picture, back->convert(back->bounds(), nullptr));
    EXPECT_GT(high - low, 0.3) << "Back reads " << low << " to " << high;
}

} // namespace
