// The editor in the desktop window, driven through the window host's own event handling: the
// mouse on the clear button, the field and the rows, typed text and Return, a season chosen
// from its menu, and Escape closing the sheet.
#include "Corvane_iOS/Match/tests/EditorTestSupport.h"

#include "tests/support/DesktopWindow.h"

using namespace desktop;

using EditorWindow = EditorTest;

TEST_F(EditorWindow, SearchPickASeasonAndEscapeWithTheMouseAndKeys) {
    host.reset();
    nav.reset();
    Window desktop(kEditorWait);
    nav = std::make_shared<UINavigationController>(UIViewController::make());
    ASSERT_EQ(desktop.open({1180, 820}, nav), std::nullopt);
    auto idle = [] { return ProgressHUD::currentForm() == ProgressHUD::Form::none; };

    size_t before = searches();
    editor = std::make_shared<EditMediaInfoVC>();
    editor->displayMediaItem = tiles.at("Harbor.Lights.S01E02.mkv");
    nav->present(editor, true);
    ASSERT_TRUE(desktop.pump([&] { return searches() > before && !editor->searchResults.empty() && idle(); }));

    // The clear button empties the rows; a query typed into the field and Return searches it.
    click(desktop.centre(*editor->clearSearchBtn.lock()));
    ASSERT_TRUE(desktop.pump([&] { return editor->searchResults.empty(); }));
    auto field = editor->mediaSearchTextField.lock();
    click(desktop.centre(*field));
    ASSERT_TRUE(desktop.pump([&] { return field->isFirstResponder(); }));
    typeText("Harbor");
    ASSERT_TRUE(desktop.pump([&] { return field->text() == std::optional<std::string>("Harbor"); }));
    before = searches();
    key(SDLK_RETURN);
    ASSERT_TRUE(desktop.pump([&] { return searches() > before && !editor->searchResults.empty() && idle(); }));
    EXPECT_EQ(proxy->requests("search").back().item("query"), "Harbor");

    // A click on the show opens it; its season menu opens on a click, and a click on an entry
    // picks that season.
    auto table = editor->listTableView.lock();
    const int at = indexOf(71001);
    ASSERT_GE(at, 0);
    ASSERT_TRUE(desktop.pump([&] { return tvRow(at) != nullptr; }));
    click(desktop.centre(*tvRow(at)));
    ASSERT_TRUE(desktop.pump([&] { return editor->infos.count(71001) > 0 && idle(); }));
    auto season = tvRow(at)->seasonPopupBtn.lock();
    ASSERT_TRUE(desktop.pump([&] { return !season->isHidden(); }));
    click(desktop.centre(*season));
    ASSERT_TRUE(desktop.pump([] { return UIMenuView::current() != nullptr; }));
    auto entryRow = UIMenuView::current()->row(fmt("EditInfo.TVSeasonTitle", 2));
    ASSERT_TRUE(entryRow);
    click(desktop.centre(*entryRow));
    ASSERT_TRUE(desktop.pump([&] { return editor->infos.at(71001).seasonNumber == 2 && idle(); }));
    EXPECT_EQ(season->title(UIControlState::normal), fmt("EditInfo.TVSeasonTitle", 2));

    // Escape closes the sheet without writing anything.
    key(SDLK_ESCAPE);
    ASSERT_TRUE(desktop.pump([&] { return editorClosed(); }));
    EXPECT_TRUE(postsNow().empty());
    EXPECT_FALSE(stored("Harbor.Lights.S01E02.mkv")->tvInfoTmdbId);
    editor.reset();
    nav.reset();
}
