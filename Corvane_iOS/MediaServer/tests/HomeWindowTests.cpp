// The home and the browser in the desktop window, used with the mouse and keys through the
// window host's own event handling: the rows come, the list scrolls, a library opens, a tab and
// a sort are chosen, a film opens, and Escape goes back twice.
#include "Corvane_iOS/MediaServer/tests/MediaServerHomeTestSupport.h"

#include "Platform/UIKit/SDLWindowHost.h"
#include "tests/support/DesktopWindow.h"

#include <SDL.h>

namespace {

class HomeWindow : public MediaServerHomeTest {};

// The trailing button of the bar: where a screen's first right bar item is drawn.
std::shared_ptr<UIButton> trailingBarButton(UINavigationController& nav, UIWindow& window) {
    std::shared_ptr<UIButton> best;
    double bestX = -1;
    std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& v) {
        for (const auto& child : v->subviews()) {
            if (auto button = std::dynamic_pointer_cast<UIButton>(child); button && !button->isHidden() &&
                                                                            button != nav.navigationBar()->backButton()) {
                const double x = button->convert(CGPoint{0, 0}, &window).x;
                if (x > bestX) {
                    bestX = x;
                    best = button;
                }
            }
            walk(child);
        }
    };
    walk(nav.navigationBar());
    return best;
}

TEST_F(HomeWindow, OpenScrollBrowseSortOpenAndEscapeBack) {
    addLibrary();
    for (int i = 0; i < 12; ++i)
        fake.addItem({{"Id", "x" + std::to_string(i)}, {"Name", "Extra " + std::to_string(10 + i)}, {"Type", "Movie"},
                      {"ParentId", "lib-films"}});
    auto server = addFakeServer(MediaServerType::Jellyfin);
    home = MediaServerHomeVC::make();
    home->mediaServer = server;
    nav = std::make_shared<UINavigationController>(home);
    desktop::Window window(kServerWait);
    ASSERT_EQ(window.open({390, 600}, nav), std::nullopt);
    auto pump = [&](const std::function<bool()>& done) { return window.pump(done); };

    // The rows arrive and are drawn.
    ASSERT_TRUE(pump([&] { return loadsIdle() && home->homeCollectionView->numberOfSections() == 6; }));
    auto& rows = *home->homeCollectionView;
    // The wheel scrolls the list down to the latest rows.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -5;
    wheel.wheel.preciseY = -5;
    wheel.wheel.mouseX = 195;
    wheel.wheel.mouseY = 400;
        desktop::push(wheel);
    ASSERT_TRUE(pump([&] { return rows.contentOffset().y > 0; }));
    wheel.wheel.y = 5;
    wheel.wheel.preciseY = 5;
    desktop::push(wheel);
    ASSERT_TRUE(pump([&] { return rows.contentOffset().y == 0; }));

    // A click on the Films library in My Media opens its browser.
    std::shared_ptr<UICollectionViewCell> films;
    ASSERT_TRUE(pump([&] { return (films = rows.cellForItem(IndexPath(0, 0))) != nullptr; }));
    desktop::click(window.centre(*films));
    std::shared_ptr<MediaServerBrowserVC> browser;
    ASSERT_TRUE(pump([&] {
        browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
        return browser && !browser->isLoading() && browser->subMediaServerItems.size() == 14;
    }));
    EXPECT_EQ(browser->title, "Films");

    // The sort button's menu: Name again flips to descending.
    std::shared_ptr<UIButton> sort;
    ASSERT_TRUE(pump([&] { return (sort = trailingBarButton(*nav, *window.ui)) != nullptr; }));
    desktop::click(window.centre(*sort));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    auto entry = UIMenuView::current()->row(localized("MediaServerSort.SortName") + " ↑");
    ASSERT_TRUE(entry);
    desktop::click(window.centre(*entry));
    ASSERT_TRUE(pump([&] {
        return !browser->isLoading() && browser->subMediaServerItems.size() == 14 &&
               browser->subMediaServerItems.front().name == "Extra 21";
    }));

    // The Genres tab, then back to Movies.
    auto tabCell = [&](int index) -> std::shared_ptr<UICollectionViewCell> {
        auto strip = browser->headerMenuView->menuCollectionView();
        return strip ? strip->cellForItem(IndexPath(index, 0)) : nullptr;
    };
    ASSERT_TRUE(pump([&] { return tabCell(1) != nullptr; }));
    desktop::click(window.centre(*tabCell(1)));
    ASSERT_TRUE(pump([&] { return browser->currentSubViewType == MediaServerSubViewType::Genres && !browser->isLoading(); }));
    desktop::click(window.centre(*tabCell(0)));
    ASSERT_TRUE(pump([&] {
        return browser->currentSubViewType == MediaServerSubViewType::Movies && !browser->isLoading() &&
               browser->subMediaServerItems.size() == 14;
    }));
    ASSERT_TRUE(pump([&] { return home->view()->window() == nullptr; })) << "the push has ended";
    ASSERT_FALSE(window.ui->renderImage(1)->writePNG(screenshotPath("mediaserver-browser-window")).has_value());

    // A film opens its detail page; Escape returns to the grid, and again to the home.
    std::shared_ptr<UICollectionViewCell> tile;
    ASSERT_TRUE(pump([&] { return (tile = browser->browserCollectionView->cellForItem(IndexPath(0, 0))) != nullptr; }));
    desktop::click(window.centre(*tile));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController()) != nullptr; }));
    EXPECT_EQ(std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController())->mediaServerItem->name, "Extra 21");
    ASSERT_TRUE(pump([&] { return UIResponder::currentFirstResponder() == nav->topViewController(); }));
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return nav->topViewController() == browser && !nav->isNavigationBarHidden(); }));
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return nav->topViewController() == home; }));
    browser.reset();
    nav.reset();
}

} // namespace
