// The tile menu in the desktop window: a right click of the mouse on a tile opens its menu, and
// a click on an entry carries it out, through the window host's own event handling.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Platform/UIKit/SDLWindowHost.h"
#include "tests/support/FailOnUIKitErrors.h"

#include <SDL.h>

namespace {

void click(Uint8 button, CGPoint at) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = button;
    down.button.x = static_cast<int>(at.x);
    down.button.y = static_cast<int>(at.y);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
}

class HomeWindow : public HomeScreenTest {};

TEST_F(HomeWindow, ARightClickOnATileOpensItsMenuAndItsFavouriteEntryWorks) {
    seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies})));
    UIApplication::shared().resetForTesting();
    SDLWindowHost desktop;
    ASSERT_EQ(desktop.open("Lumora", {390, 844}), std::nullopt);
    auto window = UIWindow::make(desktop.scene());
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto pump = [&](const std::function<bool()>& done) {
        return MainLoop::runUntil(
            [&] {
                desktop.runOnce(0.005);
                return done();
            },
            kHomeWait);
    };
    ASSERT_TRUE(pump([&] { return !home->isRefreshingData && !home->displaySectionList().empty(); }));
    window->layoutIfNeeded();
    auto& collection = *home->mediaCollectionView;
    auto frame = collection.frameForItem(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    const auto first = std::any_cast<DisplayMediaItem>(home->displaySectionList().front().items.front());
    ASSERT_FALSE(LocalDBManager::shared().isFavorite({first}));

    click(SDL_BUTTON_RIGHT, collection.convert(CGPoint{frame->midX(), frame->midY()}, window.get()));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    auto menu = UIMenuView::current();
    EXPECT_EQ(titles(*menu->menu()).front(), localized("Menu.Play"));
    auto entry = menu->row(localized("Menu.AddToFav"));
    ASSERT_TRUE(entry);
    window->layoutIfNeeded();
    auto bounds = entry->bounds();
    click(SDL_BUTTON_LEFT, entry->convert(CGPoint{bounds.midX(), bounds.midY()}, window.get()));
    EXPECT_TRUE(pump([&] { return LocalDBManager::shared().isFavorite({first}); }));
    EXPECT_TRUE(pump([] { return UIMenuView::current() == nullptr; }));
    pump([&] { return !home->isRefreshingData; });
    home.reset();
    nav.reset();
    window.reset();
}

} // namespace
