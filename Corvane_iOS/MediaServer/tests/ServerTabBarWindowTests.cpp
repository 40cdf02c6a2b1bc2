// An Emby account added through the form in the desktop window with mouse and keys, opened from
// the list into its tab bar, a tab chosen with the mouse, and Quit asked and confirmed.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/MediaServerFake.h"

namespace {

using ServerTabBarWindow = MediaServerScreenTest;

// Drives the screens in sequence: a pump() after a step waits until its visible effect is there,
// so the next click finds its target. The result of each wait is asserted, so a step that never
// takes effect ends the test there.
TEST_F(ServerTabBarWindow, AddAnAccountOpenItChooseATabAndQuitWithTheMouseAndKeys) {
    MediaServerFake fake;
    fake.addUser({"ann", "secret", "u1", "tok-1"});
    // Drops any value an earlier run left under this key, so the quit step starts from the same
    // state each time.
    UserDefaults::standard()->removeObject("hasLoadMediaServerQuitAlert");
    desktop::Window desktopWindow(kServerWait);
    nav = MediaServerNC::make();
    list = std::dynamic_pointer_cast<MediaServerListVC>(nav->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_EQ(desktopWindow.open({390, 844}, nav), std::nullopt);
    auto pump = [&](const std::function<bool()>& done) { return desktopWindow.pump(done); };
    auto centre = [&](UIView& view) { return desktopWindow.centre(view); };
    // Clicks the field and waits for focus before sending keys, as keys sent earlier could miss
    // it. The closing check looks only at the end of the text, so characters already in the field
    // do not fail it. A failed ASSERT returns from this lambda only, with the failure recorded.
    auto typeInto = [&](const std::weak_ptr<UITextField>& weak, const std::string& text, int erase = 0) {
        auto field = weak.lock();
        ASSERT_TRUE(field);
        desktop::click(centre(*field));
        ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));
        for (int i = 0; i < erase; ++i) desktop::key(SDLK_BACKSPACE);
        desktop::typeText(text.c_str());
        ASSERT_TRUE(pump([&] { return field->text() && field->text()->ends_with(text); }));
    };

    auto form = std::dynamic_pointer_cast<MediaServerAddVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerAddVC"));
    ASSERT_TRUE(form);
    form->type = MediaServerType::Emby;
    nav->pushViewController(form, false);
    ASSERT_TRUE(pump([&] { return form->confirmBtn.lock() && form->confirmBtn.lock()->window(); }));
    typeInto(form->nameTextField, "Den");
    typeInto(form->serverTextField, "127.0.0.1");
    // Four backspaces go first. A leftover digit in front of the number would still pass
    // typeInto's ending check, so the next line compares the whole text.
    typeInto(form->portTextField, std::to_string(fake.port()), 4);
    EXPECT_EQ(form->portTextField.lock()->text(), std::to_string(fake.port()));
    typeInto(form->usernameTextField, "ann");
    typeInto(form->passwordTextField, "secret");
    desktop::click(centre(*form->toggleSecureBtn.lock()));
    ASSERT_TRUE(pump([&] { return !form->passwordTextField.lock()->isSecureTextEntry; }));
    ASSERT_TRUE(form->confirmBtn.lock()->isEnabled());
    desktop::click(centre(*form->confirmBtn.lock()));
    ASSERT_TRUE(pump([&] { return nav->topViewController() == list; }));
    ASSERT_EQ(storedNames(), (std::vector<std::string>{"Den@0"}));

    // Looks the cell up anew on each call, so no wait holds on to a cell the table has since
    // replaced.
    auto row = [&]() -> std::shared_ptr<MediaServerCell> {
        return std::dynamic_pointer_cast<MediaServerCell>(list->listTableView->cellForRow(IndexPath(0, 0)));
    };
    ASSERT_TRUE(pump([&] { return row() && row()->serverNameLabel.lock()->text() == "Den"; }));
    desktop::click(centre(*row()->serverNameLabel.lock()));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerTabBarVC>(list->presentedViewController()) != nullptr; }));
    auto tabs = std::dynamic_pointer_cast<MediaServerTabBarVC>(list->presentedViewController());
    auto& bar = *tabs->tabBar();
    ASSERT_TRUE(pump([&] { return bar.window() && bar.subviews().size() == 5; }));
    // Subview positions are not tab indices: subview 2 selects tab 1. The count of five awaited
    // above keeps positions 2 and 4 valid.
    desktop::click(centre(*bar.subviews()[2]));
    ASSERT_TRUE(pump([&] { return tabs->selectedIndex() == 1; }));

    // The last subview brings up the alert without becoming the selected tab, so the index is
    // still 1.
    desktop::click(centre(*bar.subviews()[4]));
    ASSERT_TRUE(pump([] { return CXAlert::shared()->confirmBtn->window() != nullptr; }));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    desktop::click(centre(*CXAlert::shared()->confirmBtn));
    ASSERT_TRUE(pump([&] { return !list->presentedViewController(); }));
    EXPECT_FALSE(CXDefaults::string("selectedMediaServerId"));
    fake.reportProtocolFailures();
    // Both are fixture members and would outlive the local server and window, so they are released
    // here while those still exist.
    list.reset();
    nav.reset();
    desktopWindow.ui.reset();
}

} // namespace
