// The editing keys of a text field in the desktop window, pressed through the window host as a
// keyboard sends them: select all and type over it, Home/End, Shift with the arrows, and the
// clipboard. A screen's own key commands for the same keys wait until the field lets go.
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIPasteboard.h"
#include "Platform/UIKit/UITextField.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a text field inside a desktop window and checks both what the field makes of each key and
// what leaks through to the screen behind it. The fixture gives the field "videos" and clicks it
// into focus; tests then send keys and pump the window until the field, the pasteboard or the
// focus reaches the expected state. The screen logs the commands it hears, so an empty log means
// the field kept its keys. The Tab test builds its own window and follows focus instead.
constexpr double kWait = 10;

// A screen with commands of its own on letters and arrows, as the players have.
struct CommandScreen : UIViewController {
    // Inputs of the commands that ran, in the order they ran.
    std::vector<std::string> heard;
    // The list is built afresh on each call. The method is const but the actions must append to
    // heard, hence the const_cast; they hold a plain pointer, so no command may run after its
    // screen is destroyed.
    std::vector<UIKeyCommand> keyCommands() const override {
        auto* self = const_cast<CommandScreen*>(this);
        std::vector<UIKeyCommand> commands;
        for (auto [input, flags] : std::vector<std::pair<std::string, unsigned>>{
                 {"a", UIKeyModifierFlags::command}, {"f", 0}, {UIKeyInputLeftArrow, 0}}) {
            UIKeyCommand c;
            c.input = input;
            c.modifierFlags = flags;
            // Even a command that claims priority must give way while the field is first
            // responder.
            c.wantsPriorityOverSystemBehavior = true;
            // The input is captured by value because the loop variable is gone by the time a key
            // runs the action.
            c.action = [self, input] { self->heard.push_back(input); };
            commands.push_back(c);
        }
        return commands;
    }
};

class TextFieldKeys : public ::testing::Test {
protected:
    // The field needs its frame and its place in the tree before the click, which is aimed at its
    // centre. The tests count on the caret then standing after the last letter of "videos".
    void SetUp() override {
        ASSERT_EQ(window.open({640, 400}, screen), std::nullopt);
        field->setFrame({20, 20, 400, 40});
        field->borderStyle = UITextField::BorderStyle::roundedRect;
        screen->view()->addSubview(field);
        field->setText(std::string("videos"));
        desktop::click(window.centre(*field));
        // The keys must not be sent before focus has arrived, or they would go to the screen's
        // commands. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(window.pump([&] { return field->isFirstResponder(); }));
    }
    // The application object is shared by the tests in the process, so what one window left in it
    // is cleared before the next test.
    void TearDown() override { UIApplication::shared().resetForTesting(); }
    // Waits until the field shows `text`.
    bool shows(const std::string& text) {
        // A field with no text and one with empty text both count as "".
        return window.pump([&] { return field->text().value_or("") == text; });
    }

    // Members are destroyed in reverse order, so this reference to the screen outlasts the window,
    // and the pointer inside the command actions stays valid that long.
    std::shared_ptr<CommandScreen> screen = std::make_shared<CommandScreen>();
    desktop::Window window{kWait};
    std::shared_ptr<UITextField> field = UITextField::make();
};

TEST_F(TextFieldKeys, SelectAllThenTypingReplacesTheWholeText) {
    // The whole text is selected, so the first typed letter replaces it and the rest follow.
    // Without the selection the typing would be added to "videos".
    desktop::key(SDLK_a, KMOD_CTRL);
    desktop::typeText("My Videos");
    EXPECT_TRUE(shows("My Videos")) << field->text().value_or("");
    EXPECT_TRUE(screen->heard.empty()) << "the screen's Ctrl+A or F took a key the field types with";
}

TEST_F(TextFieldKeys, HomeEndAndShiftSelectionEditWhereTheCaretIs) {
    struct Case {
        const char* name;
        std::vector<std::pair<SDL_Keycode, Uint16>> keys;
        const char* typed;
        const char* result;
    };
    // Keys are pressed in order, then the text is typed. For "vide_", three Shift+Left move the
    // caret from 6 to 3 with the other end fixed at 6; Shift+Right brings it to 4, so only "os" is
    // replaced. For "clips", Left puts the caret at 5 and Shift+Home selects "video", leaving the
    // "s".
    const Case cases[] = {
        {"Home types at the start", {{SDLK_HOME, KMOD_NONE}}, "my ", "my videos"},
        {"End after Home types at the end", {{SDLK_HOME, KMOD_NONE}, {SDLK_END, KMOD_NONE}}, "!", "videos!"},
        {"Shift+Left twice replaces the last two", {{SDLK_LEFT, KMOD_SHIFT}, {SDLK_LEFT, KMOD_SHIFT}}, "X", "videX"},
        {"Shift+Home replaces everything before the caret",
         {{SDLK_LEFT, KMOD_NONE}, {SDLK_HOME, KMOD_SHIFT}}, "clip", "clips"},
        {"Shift+Right shrinks a leftward selection", {{SDLK_LEFT, KMOD_SHIFT}, {SDLK_LEFT, KMOD_SHIFT},
                                                       {SDLK_LEFT, KMOD_SHIFT}, {SDLK_RIGHT, KMOD_SHIFT}}, "_", "vide_"},
        {"Left collapses a selection to its start", {{SDLK_a, KMOD_CTRL}, {SDLK_LEFT, KMOD_NONE}}, ">", ">videos"},
        {"Shift+End from Home selects all", {{SDLK_HOME, KMOD_NONE}, {SDLK_END, KMOD_SHIFT}}, "new", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the full word with the caret at its end and nothing selected,
        // wherever the case before left them.
        field->setText(std::string("videos"));
        for (auto [code, mod] : c.keys) desktop::key(code, mod);
        desktop::typeText(c.typed);
        EXPECT_TRUE(shows(c.result)) << field->text().value_or("");
    }
    EXPECT_TRUE(screen->heard.empty()) << "the field's arrows reached the screen";
}

TEST_F(TextFieldKeys, CopyCutAndPasteGoThroughTheClipboard) {
    // Select "deo" and copy it; the text stays.
    desktop::key(SDLK_LEFT);
    // Left has put the caret at 5, before the "s"; three more with Shift take the selection back
    // to 2, which covers "deo".
    for (int i = 0; i < 3; ++i) desktop::key(SDLK_LEFT, KMOD_SHIFT);
    desktop::key(SDLK_c, KMOD_CTRL);
    // The copy shows only once the window has handled the keys, so this waits for it; the pastes
    // below depend on it.
    ASSERT_TRUE(window.pump([] { return UIPasteboard::general().string() == std::string("deo"); }));
    EXPECT_EQ(field->text(), "videos");
    // Paste at the end; then cut all of it and paste it back twice.
    desktop::key(SDLK_END);
    desktop::key(SDLK_v, KMOD_CTRL);
    ASSERT_TRUE(shows("videosdeo"));
    desktop::key(SDLK_a, KMOD_CTRL);
    desktop::key(SDLK_x, KMOD_CTRL);
    ASSERT_TRUE(shows(""));
    EXPECT_EQ(UIPasteboard::general().string(), std::string("videosdeo"));
    // The caret ends up after the pasted text, so the second paste follows the first instead of
    // replacing it.
    desktop::key(SDLK_v, KMOD_CTRL);
    desktop::key(SDLK_v, KMOD_CTRL);
    EXPECT_TRUE(shows("videosdeovideosdeo"));

    // A secure field copies nothing.
    field->isSecureTextEntry = true;
    desktop::key(SDLK_a, KMOD_CTRL);
    desktop::key(SDLK_c, KMOD_CTRL);
    desktop::typeText("k");
    // The typed "k" comes after Ctrl+C, so once it shows, the copy has had its turn and the
    // unchanged pasteboard below means something.
    ASSERT_TRUE(shows("k"));
    EXPECT_EQ(UIPasteboard::general().string(), std::string("videosdeo"));
    EXPECT_TRUE(screen->heard.empty());
}

TEST_F(TextFieldKeys, OutsideAFieldTheKeysAreTheScreens) {
    field->resignFirstResponder();
    desktop::key(SDLK_f);
    desktop::key(SDLK_a, KMOD_CTRL);
    desktop::key(SDLK_LEFT);
    // Waits for all three before comparing, so that the next line checks their order as well.
    ASSERT_TRUE(window.pump([&] { return screen->heard.size() == 3; }));
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"f", "a", UIKeyInputLeftArrow}));
    EXPECT_EQ(field->text(), "videos");
}

} // namespace

// Tab and Shift+Tab go round a form's fields in reading order whatever order they were added in,
// past hidden and disabled ones; a dialog over the window keeps them among its own fields.
TEST(TextFieldTabKeys, TabWalksTheFieldsInReadingOrderAndADialogKeepsItsOwn) {
    auto screen = std::make_shared<UIViewController>();
    desktop::Window window{kWait};
    ASSERT_EQ(window.open({640, 400}, screen), std::nullopt);
    auto make = [&](UIView& parent, CGRect frame) {
        auto f = UITextField::make(frame);
        f->borderStyle = UITextField::BorderStyle::roundedRect;
        parent.addSubview(f);
        return f;
    };
    auto& page = *screen->view();
    // Added out of order on purpose: reading order is first and right in the top row, then below.
    // The hidden and disabled fields lie between the rows, where a walk that failed to skip them
    // would stop.
    auto below = make(page, {20, 140, 400, 40});
    auto hidden = make(page, {20, 80, 400, 40});
    hidden->setHidden(true);
    auto disabled = make(page, {20, 90, 400, 40});
    disabled->setEnabled(false);
    auto right = make(page, {440, 20, 180, 40});
    auto first = make(page, {20, 20, 400, 40});
    first->setText(std::string("videos"));
    desktop::click(window.centre(*first));
    ASSERT_TRUE(window.pump([&] { return first->isFirstResponder(); }));

    // Each step starts from the field where the one before it landed: first, right, below, first,
    // below, right.
    const struct {
        Uint16 modifiers;
        std::shared_ptr<UITextField> lands;
        const char* what;
    } steps[] = {
        {KMOD_NONE, right, "Tab to the field beside"},
        {KMOD_NONE, below, "Tab to the next row, past the hidden and disabled fields"},
        {KMOD_NONE, first, "Tab round from the last field"},
        {KMOD_SHIFT, below, "Shift+Tab round from the first field"},
        {KMOD_SHIFT, right, "Shift+Tab back a row"},
    };
    for (const auto& step : steps) {
        desktop::key(SDLK_TAB, step.modifiers);
        EXPECT_TRUE(window.pump([&] { return step.lands->isFirstResponder(); })) << step.what;
    }
    EXPECT_EQ(first->text(), std::optional<std::string>("videos")) << "Tab typed into a field";

    // A dialog laid over the window.
    auto dialog = UIView::make({100, 200, 400, 180});
    dialog->setBackgroundColor(UIColor::systemBackground());
    // The dialog goes on the window's own view, not inside the page. Its top is at 200 and the
    // page's fields end at 180, so they stay uncovered and Tab has to leave them out for another
    // reason than being hidden.
    window.ui->addSubview(dialog);
    auto upper = make(*dialog, {20, 20, 360, 40});
    auto lower = make(*dialog, {20, 100, 360, 40});
    desktop::click(window.centre(*upper));
    ASSERT_TRUE(window.pump([&] { return upper->isFirstResponder(); }));
    desktop::key(SDLK_TAB);
    EXPECT_TRUE(window.pump([&] { return lower->isFirstResponder(); }));
    // From the dialog's last field Tab goes round to its first, not on to the page.
    desktop::key(SDLK_TAB);
    EXPECT_TRUE(window.pump([&] { return upper->isFirstResponder(); })) << "Tab left the dialog";
    UIApplication::shared().resetForTesting();
}
