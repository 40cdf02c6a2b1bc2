// The one-item rename dialog: where the caret starts, when save is possible, what it hands over,
// and where the box sits around the keyboard.
#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Builds an object directly below the root. The type matters to the dialog: it decides whether a
// dot in the name starts an extension.
std::shared_ptr<FileObject> item(const std::string& name, bool folder) {
    auto object = std::make_shared<FileObject>(std::nullopt, name, "/" + name);
    object->setType(folder ? URLFileResourceType::directory : URLFileResourceType::regular);
    return object;
}

class RenameFileAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        RenameFileObjectAlert::registerNib();
        // The height belongs to the shared application and outlives a test, so it is reset on both
        // sides. Otherwise the 300 of the keyboard test would move the box in others.
        UIApplication::shared().softwareKeyboardHeight = 0;
    }
    void TearDown() override {
        UIApplication::shared().softwareKeyboardHeight = 0;
        host.drain();
    }

    // Loads the dialog, wires the confirm callback before it appears and then advances half a
    // second, so that tests meet it settled and with the keyboard up.
    std::shared_ptr<RenameFileObjectAlert> show(const std::string& name, bool folder) {
        auto alert = loadFromNib<RenameFileObjectAlert>();
        EXPECT_TRUE(alert);
        alert->confirmAction = [this](const std::string& n) { confirmed.push_back(n); };
        alert->show(item(name, folder));
        host.advance(0.5);
        return alert;
    }

    HeadlessHost host;
    std::vector<std::string> confirmed;
};

TEST_F(RenameFileAlertTest, TheCaretStartsBeforeTheExtensionOfFilesOnly) {
    struct Case {
        const char* name;
        bool folder;
        size_t caret;
    };
    // The caret goes before the last dot: 5 for "movie", 11 for "archive.tar". A folder's dot does
    // not count, so "Season.01" gives 9. A leading dot starts no extension, so ".profile" gives 8.
    // The last case counts characters: "été" is 3, though it takes 5 bytes in UTF-8.
    for (auto c : {Case{"movie.mkv", false, 5}, Case{"archive.tar.gz", false, 11}, Case{"Season.01", true, 9},
                   Case{"README", false, 6}, Case{".profile", false, 8}, Case{"été.mkv", false, 3}}) {
        auto alert = show(c.name, c.folder);
        auto field = alert->nameTextfield.lock();
        EXPECT_EQ(field->text(), c.name);
        EXPECT_EQ(alert->originalFileNameLabel.lock()->text(), c.name);
        EXPECT_TRUE(field->isFirstResponder()) << c.name;
        // Length 0 means a bare caret with nothing selected, so typing inserts and does not
        // replace.
        EXPECT_EQ(field->selectedTextRange(), (UITextField::TextRange{c.caret, 0})) << c.name;
        EXPECT_EQ(alert->superview(), host.window().get());
        alert->cancelAction();
        // The dialog leaves its superview after an animation, so the clock has to move before the
        // check.
        host.advance(0.5);
        EXPECT_FALSE(alert->superview());
    }
    EXPECT_TRUE(confirmed.empty());  // cancel never confirms
}

TEST_F(RenameFileAlertTest, TypingGoesBeforeTheExtensionAndSaveHandsOverTheTrimmedName) {
    auto alert = show("movie.mkv", false);
    auto field = alert->nameTextfield.lock();
    auto save = alert->saveBtn.lock();
    EXPECT_TRUE(save->isEnabled());
    // Goes in at the caret, position 5, without the test moving it.
    host.type("_cut");
    EXPECT_EQ(field->text(), "movie_cut.mkv");
    field->setText("   ");
    // Setting the text from code sends no editing event, so the handler is called by hand. The
    // typed "x" below reaches it by itself.
    alert->nameChangedAction();
    EXPECT_FALSE(save->isEnabled());
    host.type("x");
    EXPECT_TRUE(save->isEnabled());
    // Save is still enabled from the typed "x". The outer spaces are trimmed when the name is
    // handed over, and the inner one stays.
    field->setText("  Film 2.mkv  ");
    host.tap(*save);
    host.advance(0.5);
    EXPECT_EQ(confirmed, std::vector<std::string>{"Film 2.mkv"});
    EXPECT_FALSE(alert->superview());

    // The unchanged name is still handed over: the caller decides.
    auto again = show("movie.mkv", false);
    host.tap(*again->saveBtn.lock());
    EXPECT_EQ(confirmed.back(), "movie.mkv");
}

TEST_F(RenameFileAlertTest, TheBoxSitsAboveTheKeyboardAndReturnsToTheMiddle) {
    // Set before the dialog shows, because showing it focuses the field and the box is placed for
    // the keyboard then.
    UIApplication::shared().softwareKeyboardHeight = 300;
    auto alert = show("movie.mkv", false);
    // 300 of keyboard plus a gap of 12.
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), 312);
    alert->nameTextfield.lock()->resignFirstResponder();
    // Distance from the bottom edge that centres the box: in a view 800 high, a box of 200 would
    // need 400 - 100 = 300.
    double centred = alert->bounds().height() / 2 - alert->alertView->bounds().height() / 2;
    EXPECT_DOUBLE_EQ(alert->bottomConstraint->constant(), centred);
}

} // namespace
