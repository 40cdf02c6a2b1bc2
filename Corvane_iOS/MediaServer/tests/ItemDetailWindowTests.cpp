// The detail page in the desktop window, used with the mouse and keys through the window host's
// own event handling: a series opens over the server's screen, its sections show, another season
// is chosen from the pull-down with the mouse, the wheel scrolls the page and fades the bar in,
// and Escape goes back.
#include "Corvane_iOS/MediaServer/tests/ItemDetailTestSupport.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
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

// The play button, the bar button's menu and a mark from its sheet, with the mouse; Escape
// closes a sheet without marking anything.
TEST_F(ItemDetailWindow, PlayThenMarkTheEpisodeWatchedFromTheMenu) {
    addDetailLibrary();
    registerMediaServerInterfaceFiles();
    CXDefaults::set(true, "use2_0Core");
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
    ASSERT_TRUE(pump([&] { return page->runningLoadCount() == 0 && page->currentEpisodeId == "e3"; }));

    // The play button starts the next-up episode with its season.
    auto play = page->playBtn.lock();
    ASSERT_TRUE(play);
    ASSERT_TRUE(pump([&] { return play->window() != nullptr && !play->isHidden(); }));
    desktop::click(window.centre(*play));
    ASSERT_TRUE(pump([&] { return startCount() == 1; }));
    {
        std::lock_guard guard(startsLock);
        EXPECT_EQ(starts.back().item.id, "e3");
    }

    // Scrolled down, the bar shows the menu button.
    auto scroll = page->contentScrollView.lock();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -5;
    wheel.wheel.preciseY = -5;
    wheel.wheel.mouseX = 195;
    wheel.wheel.mouseY = 300;
    desktop::push(wheel);
    ASSERT_TRUE(pump([&] { return !page->navigationBarHidden && !nav->isNavigationBarHidden(); }));
    std::shared_ptr<UIView> menuButton;
    ASSERT_TRUE(pump([&] {
        menuButton.reset();
        for (const auto& v : nav->navigationBar()->subviews())
            if (std::dynamic_pointer_cast<UIButton>(v) && v != nav->navigationBar()->backButton() && !v->isHidden())
                menuButton = v;
        return menuButton && menuButton->window();
    }));
    auto openSheet = [&] {
        desktop::click(window.centre(*menuButton));
        std::shared_ptr<UIButton> row;
        EXPECT_TRUE(pump([&] {
            auto menu = UIMenuView::current();
            return menu && (row = menu->row(localized("Menu.MarkAsWatched"))) != nullptr;
        }));
        if (!row) return std::shared_ptr<UIAlertController>();
        desktop::click(window.centre(*row));
        std::shared_ptr<UIAlertController> sheet;
        EXPECT_TRUE(pump([&] {
            sheet = std::dynamic_pointer_cast<UIAlertController>(nav->presentedViewController());
            return sheet && sheet->isViewLoaded() && sheet->view()->window();
        }));
        return sheet;
    };

    // Escape closes the sheet: nothing is marked.
    auto sheet = openSheet();
    ASSERT_TRUE(sheet);
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return nav->presentedViewController() == nullptr; }));
    EXPECT_TRUE(fake.requests("Users/{userId}/PlayedItems/{itemId}").empty());

    // The selected-episode entry marks e3; the page reloads and shows it watched.
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    std::shared_ptr<UIView> entry;
    for (const auto& a : sheet->actions())
        if (a->title == localized("MediaItemDetail.MarkAsWatched.SelectedEpisode")) entry = sheet->buttonForAction(*a);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(pump([&] { return entry->window() != nullptr; }));
    desktop::click(window.centre(*entry));
    ASSERT_TRUE(pump([&] {
        return !fake.requests("Users/{userId}/PlayedItems/{itemId}").empty() && page->runningLoadCount() == 0 &&
               page->currentEpisode() && page->currentEpisode()->isPlayed == true &&
               ProgressHUD::currentForm() == ProgressHUD::Form::none;
    }));
    auto marked = fake.requests("Users/{userId}/PlayedItems/{itemId}");
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked.back().method, "POST");
    EXPECT_NE(marked.back().rawPath.find("/PlayedItems/e3"), std::string::npos);
    EXPECT_EQ(page->currentEpisodeId, "e3");
    ASSERT_FALSE(window.ui->renderImage(1)->writePNG(screenshotPath("mediaserver-detail-marked")).has_value());
    CXDefaults::set(std::nullopt, "use2_0Core");
    page.reset();
    nav.reset();
}

} // namespace
