// The one-line text alerts: the enabling rule, what reaches the caller, and the keyboard.
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/UIKit/UIApplication.h"

namespace {

using TextEntryAlert = KitTest;

// Drives the playlist-name and video-link alerts through typing, taps and the software keyboard.
// Each alert is loaded anew, given a closure and shown, which puts the focus in its field, so that
// typed text lands there without a tap. The closures collect what the alerts hand out, and the
// layout tests read the card's position from its bottom constraint.
TEST_F(TextEntryAlert, PlaylistNameOfSpacesCannotBeSavedAndNamesPassUntrimmed) {
    HeadlessHost host;
    auto alert = loadFromNib<AddNewPlaylistAlert>();
    std::vector<std::string> saved;
    alert->confirmAction = [&](const std::string& name) { saved.push_back(name); };
    alert->show();
    EXPECT_FALSE(alert->saveBtn->isEnabled());
    EXPECT_TRUE(alert->nameTextfield->isFirstResponder());
    host.type("   ");
    EXPECT_FALSE(alert->saveBtn->isEnabled());
    host.tap(*alert->saveBtn);
    EXPECT_TRUE(saved.empty());
    host.type(" Road trip  ");
    EXPECT_TRUE(alert->saveBtn->isEnabled());
    host.advance(0.5);
    host.tap(*alert->saveBtn);
    // Typing appends: the three spaces from before and the one leading this text make four, and
    // both trailing spaces are kept.
    EXPECT_EQ(saved, std::vector<std::string>{"    Road trip  "});
    host.advance(0.25);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(TextEntryAlert, LinkIsTrimmedAndCancelCallsNothing) {
    HeadlessHost host;
    auto alert = loadFromNib<OpenVideoLinkAlert>();
    std::vector<std::string> opened;
    alert->opened = [&](const std::string& link) { opened.push_back(link); };
    alert->show();
    host.type("  https://example.com/a.mkv \n");
    host.advance(0.5);
    EXPECT_TRUE(alert->openBtn->isEnabled());
    host.tap(*alert->openBtn);
    // Unlike a playlist name, the link loses its outer spaces and its line break before it is
    // handed over.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a.mkv"});

    auto other = loadFromNib<OpenVideoLinkAlert>();
    bool called = false;
    other->opened = [&](const std::string&) { called = true; };
    other->show();
    host.type("x");
    host.advance(0.5);
    host.tap(*button(*other, "openlink.cancel"));
    host.advance(0.3);
    EXPECT_FALSE(called);
    EXPECT_EQ(other->superview(), nullptr);
}

TEST_F(TextEntryAlert, CardRisesAboveTheKeyboardAndReturnsToTheCentre) {
    HeadlessHost host;
    UIApplication::shared().softwareKeyboardHeight = 300;
    auto alert = loadFromNib<AddNewPlaylistAlert>();
    double centred = alert->bottomConstraint->constant();
    // The constraint measures up from the window's bottom: half of 844 less half the card's height
    // puts the card in the middle.
    EXPECT_DOUBLE_EQ(centred, 844 / 2.0 - alert->alertView->bounds().height() / 2);
    alert->show();
    host.advance(0.5);
    // The keyboard's 300 plus a gap of 12, which puts the card's lower edge at 532.
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), 312);
    EXPECT_DOUBLE_EQ(alert->alertView->frame().maxY(), 844 - 312);
    alert->nameTextfield->resignFirstResponder();
    host.drain();
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), centred);
    EXPECT_NEAR(alert->alertView->frame().midY(), 422, 0.5);
}

TEST_F(TextEntryAlert, KeyboardNoticeAfterTheAlertIsGoneDoesNothing) {
    HeadlessHost host;
    UIApplication::shared().softwareKeyboardHeight = 300;
    {
        // The block drops the test's own reference, so the alert is gone before the next keyboard
        // notice.
        auto alert = loadFromNib<OpenVideoLinkAlert>();
        alert->show();
        alert->dismiss();
        host.advance(0.3);
    }
    auto field = UITextField::make({0, 0, 100, 40});
    host.window()->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder()); // posts the notice nobody is left to move for
}

} // namespace
