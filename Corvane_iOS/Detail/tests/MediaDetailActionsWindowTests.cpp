// The page's actions in the desktop window with the mouse and keys: the play button, the
// version pull-down (opened, closed with Escape, a version chosen), the watched button, and a
// double click on the highlighted episode.
#include "Corvane_iOS/Detail/tests/DetailActionsTestSupport.h"

#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

#include <SDL2/SDL.h>

namespace {

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void click(CGPoint at, int times = 1) {
    for (int i = 0; i < times; ++i) {
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.button = SDL_BUTTON_LEFT;
        down.button.clicks = Uint8(i + 1);
        down.button.x = int(at.x);
        down.button.y = int(at.y);
        push(down);
        SDL_Event up = down;
        up.type = SDL_MOUSEBUTTONUP;
        push(up);
    }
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

CGPoint centreInWindow(const UIView& view) {
    const auto b = view.bounds();
    return view.convert(CGPoint{b.midX(), b.midY()}, nullptr);
}

using DetailActionsWindow = DetailActionsTest;

TEST_F(DetailActionsWindow, PlayVersionsWatchedAndADoubleClickWorkWithTheMouseAndKeys) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost window;
    ASSERT_EQ(window.open("Lumora", {390, 844}), std::nullopt);
    auto ui = UIWindow::make(window.scene());
    nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    ui->setRootViewController(nav);
    ui->makeKeyAndVisible();
    auto until = [&](std::function<bool()> condition) {
        return MainLoop::runUntil([&] {
            window.runOnce(0.01);
            return condition();
        }, kDetailWait);
    };
    auto show = [&](const DisplayMediaItem& tile) {
        page = makePage();
        page->displayMediaItem = tile;
        nav->pushViewController(page, false);
        return until([&] { return page->completedRefreshCount() > 0 && page->pendingLoadCount() == 0; });
    };
    ASSERT_TRUE(show(library.tiles.at("movie")));
    const auto heat = movieItem();

    click(centreInWindow(*page->playBtn.lock()));
    ASSERT_TRUE(until([&] { return plays.size() == 1; }));
    EXPECT_EQ(plays[0].item.id, heat.id);

    auto versions = page->mediaSourceBtn.lock();
    ASSERT_TRUE(versions && visible(page->mediaSourceView));
    click(centreInWindow(*versions));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    key(SDLK_ESCAPE);
    ASSERT_TRUE(until([] { return UIMenuView::current() == nullptr; }));
    EXPECT_EQ(nav->topViewController(), page) << "Escape closes the menu, not the page";
    click(centreInWindow(*versions));
    ASSERT_TRUE(until([] { return UIMenuView::current() != nullptr; }));
    auto row = UIMenuView::current()->row(heat.relatedMediaItemSources[1].title.value_or(""));
    ASSERT_TRUE(row);
    click(centreInWindow(*row));
    ASSERT_TRUE(until([&] { return shown(page->resolutionLabel) == "2160P Dolby Vision"; }));
    click(centreInWindow(*page->playBtn.lock()));
    ASSERT_TRUE(until([&] { return plays.size() == 2; }));
    EXPECT_EQ(plays[1].item.id, heat.relatedMediaItemSources[1].mediaItemId);

    const auto flagAt = centreInWindow(*page->addFlagBtn.lock());
    click(flagAt);
    ASSERT_TRUE(until([&] { return visible(page->watchedStackView); }))
        << flagAt.x << "," << flagAt.y << " trakt " << trakt.size() << " progress " << stored("Heat.1995.2160p.mkv").progress;
    EXPECT_DOUBLE_EQ(stored("Heat.1995.2160p.mkv").progress, 1.0);

    // A season page: a double click on the highlighted episode plays it.
    ASSERT_TRUE(show(library.tiles.at("S1E2")));
    auto collection = page->contentCollectionView.lock();
    const int section = sectionOf(MediaDetailType::tvEpisodes);
    ASSERT_GE(section, 0);
    ASSERT_TRUE(until([&] { return collection->cellForItem(IndexPath(1, section)) != nullptr; }));
    auto tile = collection->cellForItem(IndexPath(1, section));
    click(centreInWindow(*tile), 2);
    ASSERT_TRUE(until([&] { return plays.size() == 3; }));
    EXPECT_EQ(plays[2].item.id, id("Harbor.Lights.S01E02.mkv"));

    key(SDLK_ESCAPE);
    ASSERT_TRUE(until([&] { return nav->topViewController() != page; }));
    page.reset();
    nav.reset();
}

} // namespace
