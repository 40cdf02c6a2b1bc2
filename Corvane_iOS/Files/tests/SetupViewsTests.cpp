// The small views of the set-up road: the add-source browser's row and the drive membership
// prompt.
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"
#include "Corvane_iOS/Files/Sources/CloudDriveVIPPromoteAlert.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Takes the first top-level object of the nib. The result is null if the nib is empty or that
// object is of another class, so callers assert before use.
std::shared_ptr<AddFileSourceCell> loadCell() {
    AddFileSourceCell::registerNib();
    auto views = UINib::instantiate(AddFileSourceCell::className);
    return views.empty() ? nullptr : std::dynamic_pointer_cast<AddFileSourceCell>(views.front());
}

TEST(AddFileSourceCellTest, TheSelectButtonCallsTheRowsActionOnlyWhenOneIsSet) {
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->selectAction);
    cell->selectedBtn->sendActions(UIControlEvents::touchUpInside); // nothing set: nothing happens
    std::vector<UIButton*> tapped;
    // The action gets the button by reference. Its address is kept so that the test can tell it is
    // the cell's own button and not a copy.
    cell->selectAction = [&](UIButton& button) { tapped.push_back(&button); };
    cell->selectedBtn->sendActions(UIControlEvents::touchUpInside);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0], cell->selectedBtn.get());
    // The row's selection is not the source state: the button keeps it.
    cell->selectedBtn->setSelected(true);
    cell->setSelected(false, false);
    EXPECT_TRUE(cell->selectedBtn->isSelected());
}

TEST(AddFileSourceCellTest, WhileItsShareConnectsTheIndicatorReplacesTheButton) {
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    // The idle state is checked first, so that the change below is known to come from
    // setConnecting.
    EXPECT_FALSE(cell->loadingIndicator->isAnimating());
    cell->setConnecting(true);
    EXPECT_TRUE(cell->selectedBtn->isHidden());
    EXPECT_TRUE(cell->loadingIndicator->isAnimating());
    // The way back matters as much: a button left hidden would make the row unusable after the
    // attempt ends.
    cell->setConnecting(false);
    EXPECT_FALSE(cell->selectedBtn->isHidden());
    EXPECT_FALSE(cell->loadingIndicator->isAnimating());
}

// Records opened pages in place of leaving the app, and provides a window for the prompt to stand
// in.
class VIPPromote : public ::testing::Test {
protected:
    void SetUp() override {
        CloudDriveVIPPromoteAlert::registerNib();
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
        // The root is set up here so that shown() has a settled window to add the prompt to.
        host.setRoot(std::make_shared<UIViewController>());
        host.drain();
    }
    void TearDown() override {
        // The handler captures this fixture and must not stay on the shared application after it.
        UIApplication::shared().openURLHandler = nullptr;
        host.drain();
    }
    // Puts the prompt straight into the window. A failed load is recorded and returned as null, so
    // the tests assert on the result before they use it.
    std::shared_ptr<CloudDriveVIPPromoteAlert> shown() {
        auto alert = loadFromNib<CloudDriveVIPPromoteAlert>();
        EXPECT_TRUE(alert);
        if (alert) host.window()->addSubview(alert);
        return alert;
    }
    HeadlessHost host;
    std::vector<std::string> opened;
};

TEST_F(VIPPromote, ConfirmOpensTheUpgradePageAndKeepsThePromptUp) {
    auto alert = shown();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->upgradeURL);
    // With no upgradeURL, confirm must do nothing and not open an empty address.
    alert->confirmAction();
    EXPECT_TRUE(opened.empty()) << "no page set, nothing opened";
    alert->upgradeURL = URL::string("https://drive.example/upgrade");
    alert->confirmAction();
    // The same half second in which cancel takes the prompt away in the next test, so a prompt
    // still in the window afterwards shows that confirm does not dismiss it.
    host.advance(0.5);
    // One entry in all: the first confirm added none.
    EXPECT_EQ(opened, std::vector<std::string>{"https://drive.example/upgrade"});
    EXPECT_EQ(alert->superview(), host.window().get());
}

TEST_F(VIPPromote, CancelFadesThePromptOut) {
    auto alert = shown();
    ASSERT_TRUE(alert);
    alert->cancelAction();
    // The prompt is removed once the fade has ended. The test's own pointer keeps it alive for the
    // check.
    host.advance(0.5);
    EXPECT_FALSE(alert->superview());
    EXPECT_TRUE(opened.empty());
}

} // namespace
