// Escape closes what is on top of the window, one thing per press: a menu, then an alert (as
// its cancel would), then a sheet (its delegate told); a full-screen screen hears the key itself.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIPresentationController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Presses Escape on a headless desktop-sized window and checks who reacts: the menu, the sheet,
// the alert or a screen's own handler. The fixture's escape() sends the key and lets time pass,
// and each case then looks at what is still presented. SheetDelegate and CommandScreen write down
// what reaches them, so a test sees the order of the calls and also a key that went to the wrong
// screen.
UIKey escapeKey() {
    UIKey key;
    key.code = UIKey::Code::escape;
    return key;
}

// Records the question and the dismissal in one list, which shows their order. With allow set to
// false the sheet must stay.
struct SheetDelegate : UIAdaptivePresentationControllerDelegate {
    bool allow = true;
    std::vector<std::string> heard;
    bool presentationControllerShouldDismiss(UIPresentationController&) override {
        heard.push_back("should");
        return allow;
    }
    void presentationControllerDidDismiss(UIPresentationController&) override { heard.push_back("did"); }
};

// A screen with an Escape command of its own, and whatever it hears of other keys.
struct CommandScreen : UIViewController {
    std::vector<std::string> heard;
    bool escapeCommand = false;
    std::vector<UIKeyCommand> keyCommands() const override {
        if (!escapeCommand) return {};
        // The method is const but its action has to append to heard, hence the cast; the screens
        // here are not created const, so writing through it is allowed. The action keeps a plain
        // pointer, so the screen must outlive the command.
        auto* self = const_cast<CommandScreen*>(this);
        UIKeyCommand command;
        command.input = UIKeyInputEscape;
        command.action = [self] { self->heard.push_back("own escape"); };
        return {command};
    }
    // Hears only keys that nothing above or before it used. An Escape taken by the command shows
    // up as "own escape" and not here.
    void pressesBegan(const UIKey& key) override {
        heard.push_back(key.code == UIKey::Code::escape ? "escape press" : "press");
    }
};

class EscapeKey : public ::testing::Test {
protected:
    HeadlessHost host{UIUserInterfaceIdiom::pad, {1280, 800}};
    std::shared_ptr<CommandScreen> root = std::make_shared<CommandScreen>();
    void SetUp() override { host.setRoot(root); }
    // The pause lets a dismissal finish, so that the next press or check meets the settled state.
    void escape() {
        host.press(escapeKey());
        host.advance(0.6);
    }
    // The style is set before presenting. The screen returned is a CommandScreen too, so a test
    // can see which of the two screens heard a key.
    std::shared_ptr<CommandScreen> present(UIModalPresentationStyle style) {
        auto screen = std::make_shared<CommandScreen>();
        screen->modalPresentationStyle = style;
        root->present(screen, false);
        host.drain();
        return screen;
    }
};

TEST_F(EscapeKey, ClosesTheMenuThenTheSheetUnderIt) {
    auto sheet = present(UIModalPresentationStyle::formSheet);
    // The test keeps its own reference, so the record can still be read after the sheet has gone.
    auto delegate = std::make_shared<SheetDelegate>();
    sheet->presentationController()->delegate = delegate;
    auto button = UIButton::make();
    button->setFrame({40, 40, 80, 30});
    sheet->view()->addSubview(button);
    button->menu = UIMenu::make("", {UIAction::make("One")});
    button->showsMenuAsPrimaryAction = true;
    // A plain tap opens the menu, as it is the button's primary action. The menu now lies over the
    // sheet, which gives two things to close.
    ASSERT_TRUE(host.tap(*button));
    ASSERT_TRUE(UIMenuView::current());

    escape();
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_EQ(root->presentedViewController(), sheet) << "one thing per press";
    escape();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"should", "did"}));
    EXPECT_TRUE(root->heard.empty()) << "the key was spent on the sheet";
    // The third press finds neither menu nor sheet and reaches the root, which had heard nothing
    // of the first two.
    escape();
    EXPECT_EQ(root->heard, std::vector<std::string>{"escape press"}) << "nothing left to close";
}

TEST_F(EscapeKey, SheetsThatRefuseOrHandleEscapeThemselvesStay) {
    struct Case {
        const char* name;
        bool modal, delegateRefuses, ownCommand;
        UIModalPresentationStyle style;
        bool closes;
    };
    const Case cases[] = {
        {"page sheet", false, false, false, UIModalPresentationStyle::pageSheet, true},
        {"modal in presentation", true, false, false, UIModalPresentationStyle::formSheet, false},
        {"delegate refuses", false, true, false, UIModalPresentationStyle::formSheet, false},
        {"its own Escape command", false, false, true, UIModalPresentationStyle::formSheet, false},
        {"full screen", false, false, false, UIModalPresentationStyle::fullScreen, false},
    };
    // Every case presents on the same root, so each has to leave it clean for the next one.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = present(c.style);
        // Set after presenting but before the key, so these values have to be read when Escape
        // arrives.
        screen->isModalInPresentation = c.modal;
        screen->escapeCommand = c.ownCommand;
        auto delegate = std::make_shared<SheetDelegate>();
        delegate->allow = !c.delegateRefuses;
        screen->presentationController()->delegate = delegate;
        escape();
        EXPECT_EQ(root->presentedViewController() == nullptr, c.closes);
        if (c.ownCommand) {
            EXPECT_EQ(screen->heard, std::vector<std::string>{"own escape"});
        }
        // A full-screen or modal screen is not closed for it: the key goes its usual way (here
        // to the screen on top, there being no first responder), for the screen to close itself.
        const bool passesOn = c.style == UIModalPresentationStyle::fullScreen || c.modal;
        if (!c.ownCommand)
            EXPECT_EQ(screen->heard, passesOn ? std::vector<std::string>{"escape press"} : std::vector<std::string>{});
        EXPECT_TRUE(root->heard.empty()) << "the screen under it heard the key";
        root->heard.clear();
        // Cases that stay open are dismissed by hand, or the next one could not be presented on
        // this root.
        if (root->presentedViewController()) root->dismiss(false);
        host.drain();
    }
}

TEST_F(EscapeKey, AnAlertRunsItsCancelOrItsOnlyActionAndAChoiceStays) {
    // Escape needs one clear answer: the cancel action if there is one, otherwise the only action.
    // Keep and Replace offer neither, so nothing runs and the alert stays.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, UIAlertAction::Style>> actions;
        std::vector<std::string> ran; // empty: the alert stays
    };
    using Style = UIAlertAction::Style;
    const Case cases[] = {
        {"cancel among others", {{"Delete", Style::destructive}, {"Cancel", Style::cancel}}, {"Cancel"}},
        {"one OK", {{"OK", Style::defaultStyle}}, {"OK"}},
        {"a choice of two", {{"Keep", Style::defaultStyle}, {"Replace", Style::defaultStyle}}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        auto alert = UIAlertController::make(std::string("Title"), std::string("Message"),
                                             UIAlertController::Style::alert);
        // Each handler writes its title into this round's list, which shows which action ran and
        // that it ran once.
        for (auto& [title, style] : c.actions)
            alert->addAction(UIAlertAction::make(title, style, [&ran](UIAlertAction& a) { ran.push_back(a.title); }));
        root->present(alert, false);
        host.drain();
        escape();
        EXPECT_EQ(ran, c.ran);
        // The alert must be gone exactly when an action was expected to run.
        EXPECT_EQ(root->presentedViewController() == nullptr, !c.ran.empty());
        if (root->presentedViewController()) root->dismiss(false);
        host.drain();
    }
}

} // namespace
