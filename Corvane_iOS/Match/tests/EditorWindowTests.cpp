// The editor in the desktop window, driven through the window host's own event handling: the
// mouse on the clear button, the field and the rows, typed text and Return, a season chosen
// from its menu, and Escape closing the sheet.
#include "Corvane_iOS/Match/tests/EditorTestSupport.h"

#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

#include <SDL.h>

#include <cstring>

namespace {

void click(CGPoint at) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = static_cast<int>(at.x);
    down.button.y = static_cast<int>(at.y);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
}

void key(SDL_Keycode code) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = code;
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
}

void typeText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

} // namespace

using EditorWindow = EditorTest;

TEST_F(EditorWindow, SearchPickASeasonAndEscapeWithTheMouseAndKeys) {
    host.reset();
    nav.reset();
    UIApplication::shared().resetForTesting();
    SDLWindowHost desktop;
    ASSERT_EQ(desktop.open("Lumora", {1180, 820}), std::nullopt);
    auto window = UIWindow::make(desktop.scene());
    nav = std::make_shared<UINavigationController>(UIViewController::make());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto pump = [&](const std::function<bool()>& done) {
        return MainLoop::runUntil(
            [&] {
                desktop.runOnce(0.005);
                return done();
            },
            kEditorWait);
    };
    auto centre = [&](const UIView& view) {
        window->layoutIfNeeded();
        const auto b = view.bounds();
        return view.convert(CGPoint{b.midX(), b.midY()}, window.get());
    };
    auto idle = [] { return ProgressHUD::currentForm() == ProgressHUD::Form::none; };

    size_t before = searches();
    editor = std::make_shared<EditMediaInfoVC>();
    editor->displayMediaItem = tiles.at("Harbor.Lights.S01E02.mkv");
    nav->present(editor, true);
    ASSERT_TRUE(pump([&] { return searches() > before && !editor->searchResults.empty() && idle(); }));

    // The clear button empties the rows; a query typed into the field and Return searches it.
    click(centre(*editor->clearSearchBtn.lock()));
    ASSERT_TRUE(pump([&] { return editor->searchResults.empty(); }));
    auto field = editor->mediaSearchTextField.lock();
    click(centre(*field));
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));
    typeText("Harbor");
    ASSERT_TRUE(pump([&] { return field->text() == std::optional<std::string>("Harbor"); }));
    before = searches();
    key(SDLK_RETURN);
    ASSERT_TRUE(pump([&] { return searches() > before && !editor->searchResults.empty() && idle(); }));
    EXPECT_EQ(proxy->requests("search").back().item("query"), "Harbor");

    // A click on the show opens it; its season menu opens on a click, and a click on an entry
    // picks that season.
    auto table = editor->listTableView.lock();
    const int at = indexOf(71001);
    ASSERT_GE(at, 0);
    ASSERT_TRUE(pump([&] { return tvRow(at) != nullptr; }));
    click(centre(*tvRow(at)));
    ASSERT_TRUE(pump([&] { return editor->infos.count(71001) > 0 && idle(); }));
    auto season = tvRow(at)->seasonPopupBtn.lock();
    ASSERT_TRUE(pump([&] { return !season->isHidden(); }));
    click(centre(*season));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    auto entryRow = UIMenuView::current()->row(fmt("EditInfo.TVSeasonTitle", 2));
    ASSERT_TRUE(entryRow);
    click(centre(*entryRow));
    ASSERT_TRUE(pump([&] { return editor->infos.at(71001).seasonNumber == 2 && idle(); }));
    EXPECT_EQ(season->title(UIControlState::normal), fmt("EditInfo.TVSeasonTitle", 2));

    // Escape closes the sheet without writing anything.
    key(SDLK_ESCAPE);
    ASSERT_TRUE(pump([&] { return editorClosed(); }));
    EXPECT_TRUE(postsNow().empty());
    EXPECT_FALSE(stored("Harbor.Lights.S01E02.mkv")->tvInfoTmdbId);
    editor.reset();
    nav.reset();
    window.reset();
}
