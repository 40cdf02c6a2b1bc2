// The list in the desktop window with the mouse and keys: the bar's menu opens on a click,
// Escape closes it, choosing rows in it switches the view, and a click on a row opens the page.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"

#include <SDL2/SDL.h>

namespace {

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void click(CGPoint at) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = int(at.x);
    down.button.y = int(at.y);
    push(down);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    push(up);
}

void key(SDL_Keycode code) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = code;
    down.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    push(down);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    push(up);
}

// The bar's rightmost button: the screen's menu.
std::shared_ptr<UIButton> rightmostButton(UIView& view, std::shared_ptr<UIButton> best = nullptr) {
    for (const auto& sub : view.subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(sub); button && !button->isHidden())
            if (!best || button->convert(button->bounds().origin, nullptr).x > best->convert(best->bounds().origin, nullptr).x)
                best = button;
        best = rightmostButton(*sub, best);
    }
    return best;
}

CGPoint centreInWindow(const UIView& view) {
    const auto b = view.bounds();
    return view.convert(CGPoint{b.midX(), b.midY()}, nullptr);
}

using ListWindow = ListScreenTest;

TEST_F(ListWindow, TheMouseAndKeysWorkTheMenuAndTheRows) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost window;
    ASSERT_EQ(window.open("Lumora", {390, 844}), std::nullopt);
    auto ui = UIWindow::make(window.scene());
    auto root = std::make_shared<UIViewController>();
    nav = std::make_shared<UINavigationController>(root);
    ui->setRootViewController(nav);
    ui->makeKeyAndVisible();
    list = std::make_shared<MediaListVC>(MediaDisplayType::allMovies, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt);
    nav->pushViewController(list, false);
    auto turn = [&] { window.runOnce(0.01); };
    auto until = [&](std::function<bool()> condition) {
        return MainLoop::runUntil([&] {
            turn();
            return condition();
        }, kListWait);
    };
    ASSERT_TRUE(until([&] { return !list->isLoading && list->loadsInFlight() == 0; }));
    ASSERT_FALSE(list->listCollectionView->isHidden());

    auto menuButton = rightmostButton(*nav->navigationBar());
    ASSERT_TRUE(menuButton);
    click(centreInWindow(*menuButton));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(until([] { return UIMenuView::current() == nullptr; }));

    click(centreInWindow(*menuButton));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    auto row = UIMenuView::current()->row(localized("ListDisplayType.List.Title"));
    ASSERT_TRUE(row);
    click(centreInWindow(*row));
    ASSERT_TRUE(until([&] { return !list->listTableView->isHidden(); }));
    EXPECT_TRUE(list->listCollectionView->isHidden());

    auto cell = list->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    click(centreInWindow(*cell));
    ASSERT_TRUE(until([&] { return std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController()) != nullptr; }));
    EXPECT_GT(window.framesDrawn(), 1u);
}

} // namespace
