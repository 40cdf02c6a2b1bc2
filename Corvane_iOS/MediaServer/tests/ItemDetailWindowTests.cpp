// The detail page in the desktop window, used with the mouse and keys through the window host's
// own event handling: a series opens over the server's screen, its sections show, another season
// is chosen from the pull-down with the mouse, the wheel scrolls the page and fades the bar in,
// and Escape goes back.
#include "Corvane_iOS/MediaServer/tests/ItemDetailTestSupport.h"

#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "tests/support/DesktopWindow.h"

#include <SDL.h>

namespace {

class ItemDetailWindow : public ItemDetailTest {};

TEST_F(ItemDetailWindow, OpenChooseASeasonScrollAndEscapeBack) {
    addDetailLibrary();
    registerMediaServerInterfaceFiles();
    auto below = std::make_shared<UIViewController>();
    nav = std::make_shared<UINavigationController>(below);
    nav->setNavigationBarHidden(true, false);
    desktop::Window window(kServerWait);
    ASSERT_EQ(window.open({390, 700}, nav), std::nullopt);
    auto pump = [&](const std::function<bool()>& done) { return window.pump(done); };

    page = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerItemDetailVC"));
    ASSERT_TRUE(page);
    page->mediaServerFileProvider = embyClient();
    page->mediaServerItem = item("s1", MediaServerItemType::Series);
    nav->pushViewController(page, true);

    // The sections come, with the next-up season's episode.
    auto collection = page->contentCollectionView.lock();
    ASSERT_TRUE(pump([&] {
        return page->runningLoadCount() == 0 && collection->numberOfSections() == 3 &&
               collection->cellForItem(IndexPath(0, 0)) != nullptr;
    }));
    EXPECT_EQ(page->currentSeasonId, "se2");
    ASSERT_TRUE(pump([&] { return UIResponder::currentFirstResponder() == page; }));

    // The season pull-down in the episodes header, clicked, then "Season 1" in its menu.
    std::shared_ptr<MediaDetailHeaderView> header;
    ASSERT_TRUE(pump([&] {
        header = std::dynamic_pointer_cast<MediaDetailHeaderView>(
            collection->supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, 0)));
        return header && header->episodeBtn.lock() && !header->episodeBtn.lock()->isHidden();
    }));
    desktop::click(window.centre(*header->episodeBtn.lock()));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    auto entry = UIMenuView::current()->row("Season 1");
    ASSERT_TRUE(entry);
    desktop::click(window.centre(*entry));
    ASSERT_TRUE(pump([&] {
        return page->runningLoadCount() == 0 && page->currentSeasonId == "se1" && page->episodesList.size() == 2 &&
               collection->cellForItem(IndexPath(1, 0)) != nullptr;
    }));
    EXPECT_EQ(text(page->nameLabel), "Dark Season 1");
    // A click on the second episode chooses it.
    desktop::click(window.centre(*collection->cellForItem(IndexPath(1, 0))));
    ASSERT_TRUE(pump([&] { return page->currentEpisodeId == "e2" && page->runningLoadCount() == 0; }));
    ASSERT_TRUE(pump([&] { return text(page->nameLabel) == "Dark Season 1 Episode 2 - Lies"; }));
    ASSERT_FALSE(window.ui->renderImage(1)->writePNG(screenshotPath("mediaserver-detail-window")).has_value());

    // The wheel scrolls the page down: the bar fades in with the name as its title.
    auto scroll = page->contentScrollView.lock();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -5;
    wheel.wheel.preciseY = -5;
    wheel.wheel.mouseX = 195;
    wheel.wheel.mouseY = 300;
    desktop::push(wheel);
    ASSERT_TRUE(pump([&] { return scroll->contentOffset().y > 0; }));
    EXPECT_FALSE(page->navigationBarHidden);
    EXPECT_EQ(page->navigationItem.title, text(page->nameLabel));
    wheel.wheel.y = 5;
    wheel.wheel.preciseY = 5;
    desktop::push(wheel);
    ASSERT_TRUE(pump([&] { return scroll->contentOffset().y <= 0; }));
    EXPECT_TRUE(page->navigationBarHidden);

    // Escape goes back to the server's screen, which runs with the bar hidden.
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return nav->topViewController() == below && nav->isNavigationBarHidden(); }));
    ASSERT_TRUE(pump([&] { return page->runningLoadCount() == 0; }));
    page.reset();
    nav.reset();
}

} // namespace
