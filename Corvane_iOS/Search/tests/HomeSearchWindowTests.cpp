// The search in the desktop window with the keyboard and mouse: typed text and Return search, a
// right click on a result opens its menu and Escape closes it, a click on a row opens its page.
#include "Corvane_iOS/Search/tests/SearchTestSupport.h"

#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"

#include <SDL2/SDL.h>

namespace {

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void click(Uint8 button, CGPoint at) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = button;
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

void text(const char* typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", typed);
    push(e);
}

CGPoint centreInWindow(const UIView& view) {
    const auto b = view.bounds();
    return view.convert(CGPoint{b.midX(), b.midY()}, nullptr);
}

using SearchWindow = SearchScreenTest;

TEST_F(SearchWindow, TypedTextSearchesOnReturnAndARightClickOpensTheResultsMenu) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost window;
    ASSERT_EQ(window.open("Lumora", {390, 844}), std::nullopt);
    auto ui = UIWindow::make(window.scene());
    nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    ui->setRootViewController(nav);
    ui->makeKeyAndVisible();
    screen = std::make_shared<HomeSearchVC>();
    nav->pushViewController(screen, false);
    auto until = [&](std::function<bool()> condition) {
        return MainLoop::runUntil([&] {
            window.runOnce(0.01);
            return condition();
        }, kSearchWait);
    };
    ASSERT_TRUE(until([&] { return screen->searchTextField->isFirstResponder(); }));
    text("harbor");
    ASSERT_TRUE(until([&] { return screen->searchTextField->text() == std::optional<std::string>("harbor"); }));
    EXPECT_TRUE(screen->searchMediaResults.empty()) << "typing alone does not search";
    key(SDLK_RETURN);
    ASSERT_TRUE(until([&] { return screen->workInFlight() == 0 && screen->searchMediaResults.size() == 1; }));
    ASSERT_TRUE(until([&] { return screen->listTableView->cellForRow(IndexPath(0, 0)) != nullptr; }));
    auto cell = screen->listTableView->cellForRow(IndexPath(0, 0));

    click(SDL_BUTTON_RIGHT, centreInWindow(*cell));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    EXPECT_EQ(actionTitles(*UIMenuView::current()->menu()).front(), localized("Menu.Play"));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(until([] { return UIMenuView::current() == nullptr; }));

    // Edit mode from the edit button's menu: a click selects the row, Done leaves.
    click(SDL_BUTTON_LEFT, centreInWindow(*screen->editBtn));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    auto edit = UIMenuView::current()->row(localized("Menu.Edit"));
    ASSERT_TRUE(edit);
    click(SDL_BUTTON_LEFT, centreInWindow(*edit));
    ASSERT_TRUE(until([&] { return !screen->doneBtn->isHidden() && screen->listTableView->isEditing(); }));
    cell = screen->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    click(SDL_BUTTON_LEFT, centreInWindow(*cell));
    ASSERT_TRUE(until([&] { return screen->selectedDisplayMediaItems().size() == 1; }));
    EXPECT_EQ(screen->selectCountLabel()->text(), selectedCountText(1));
    EXPECT_EQ(nav->topViewController(), screen) << "a click in edit mode selects, it opens nothing";
    click(SDL_BUTTON_LEFT, centreInWindow(*screen->doneBtn));
    ASSERT_TRUE(until([&] { return screen->doneBtn->isHidden() && !screen->listTableView->isEditing(); }));

    cell = screen->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    click(SDL_BUTTON_LEFT, centreInWindow(*cell));
    ASSERT_TRUE(until([&] { return std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController()) != nullptr; }));
    EXPECT_GT(window.framesDrawn(), 1u);
}

} // namespace
