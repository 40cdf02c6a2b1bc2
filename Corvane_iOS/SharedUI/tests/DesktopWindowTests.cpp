// The kit's screens in the desktop window: the large-screen idiom at 1280x800 with regular
// width, a narrow window with compact width, and a resize from one to the other while they are
// up. Screenshots of both sizes are saved for review.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/ActionViewTransitionManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace {

using DesktopWindow = KitTest;
using SizeClass = UIUserInterfaceSizeClass;

constexpr CGSize kDesktop{1280, 800};
constexpr CGSize kNarrow{560, 800};

std::shared_ptr<MainTabVC> mainInterface() {
    // The main interface file knows every tab, so the launch registers it.
    registerAppInterfaceFiles();
    return std::dynamic_pointer_cast<MainTabVC>(UIStoryboard::named("Main")->instantiateInitialViewController());
}

std::string sizeName(CGSize size) { return std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)); }

TEST_F(DesktopWindow, TabRootAlertAndSidePanelAtBothSizes) {
    struct Case {
        CGSize size;
        SizeClass width;
    };
    for (auto c : {Case{kDesktop, SizeClass::regular}, Case{kNarrow, SizeClass::compact}}) {
        SCOPED_TRACE(sizeName(c.size));
        HeadlessHost host(UIUserInterfaceIdiom::pad, c.size);
        auto tabs = mainInterface();
        host.setRoot(tabs);
        auto windowTraits = host.window()->traitCollection();
        EXPECT_EQ(windowTraits.userInterfaceIdiom, UIUserInterfaceIdiom::pad);
        EXPECT_EQ(windowTraits.horizontalSizeClass, c.width);
        EXPECT_EQ(windowTraits.verticalSizeClass, SizeClass::regular);
        // The tab root keeps its compact width on a large screen, whatever the window.
        EXPECT_EQ(tabs->traitCollection().horizontalSizeClass, SizeClass::compact);
        EXPECT_EQ(tabs->view()->frame(), CGRect(0, 0, c.size.width, c.size.height));
        EXPECT_EQ(tabs->tabBar()->frame().maxY(), c.size.height);
        EXPECT_EQ(tabs->tabBar()->frame().width(), c.size.width);
        ASSERT_EQ(host.saveSnapshot(screenshotPath("desktop-tabbar-root-" + sizeName(c.size))), std::nullopt);

        // The alert covers the whole window with its card centred; its short titles stay side
        // by side.
        auto alert = CXAlert::show(std::string("Delete this source?"),
                                   std::string("The folder stays on the server. Its library entries are removed."),
                                   CXAlertType::warning, std::string("Delete"), std::nullopt);
        host.advance(0.5);
        EXPECT_EQ(alert->frame(), CGRect(0, 0, c.size.width, c.size.height));
        CGRect card = alert->alertView->frame();
        EXPECT_NEAR(card.midX(), c.size.width / 2, 1);
        EXPECT_NEAR(card.midY(), c.size.height / 2, 1);
        EXPECT_EQ(alert->buttonStackView->axis(), UIStackView::Axis::horizontal);
        ASSERT_EQ(host.saveSnapshot(screenshotPath("desktop-shared-alert-" + sizeName(c.size))), std::nullopt);
        alert->dismiss();
        host.advance(0.3);

        // A panel comes in from the right edge at full height, as on any large screen.
        auto manager = std::make_shared<ActionViewTransitionManager>();
        auto panel = UIViewController::make();
        panel->modalPresentationStyle = UIModalPresentationStyle::custom;
        panel->transitioningDelegate = manager;
        tabs->present(panel, true);
        host.advance(0.35);
        EXPECT_EQ(panel->view()->frame(), CGRect(c.size.width - 360, 0, 360, c.size.height));
        ASSERT_EQ(host.saveSnapshot(screenshotPath("desktop-side-panel-" + sizeName(c.size))), std::nullopt);
        panel->dismiss(false);
        host.drain();
    }
}

class TraitRecorder : public UIViewController {
public:
    std::vector<std::pair<SizeClass, SizeClass>> changes; // previous, new
    void traitCollectionDidChange(const UITraitCollection* previous) override {
        if (previous && previous->horizontalSizeClass != traitCollection().horizontalSizeClass)
            changes.emplace_back(previous->horizontalSizeClass, traitCollection().horizontalSizeClass);
    }
};

// Resizing the window across 700 points changes the width class: the controllers on screen
// hear it, and a page sheet takes the layout of its new class.
TEST_F(DesktopWindow, ResizingAcrossTheThresholdChangesTheWidthClass) {
    HeadlessHost host(UIUserInterfaceIdiom::pad, kDesktop);
    auto root = std::make_shared<TraitRecorder>();
    host.setRoot(root);
    auto sheet = std::make_shared<TraitRecorder>();
    sheet->modalPresentationStyle = UIModalPresentationStyle::pageSheet;
    root->present(sheet, false);
    host.drain();
    EXPECT_EQ(sheet->view()->frame().width(), 540); // a centred form
    EXPECT_GT(sheet->view()->frame().minY(), 50);

    host.resize({700, 800});
    EXPECT_TRUE(root->changes.empty()); // 700 is still regular
    host.resize({699, 800});
    using Change = std::pair<SizeClass, SizeClass>;
    const std::vector<Change> narrowed{{SizeClass::regular, SizeClass::compact}};
    EXPECT_EQ(root->changes, narrowed);
    EXPECT_EQ(sheet->changes, narrowed);
    EXPECT_EQ(sheet->view()->frame().width(), 699); // the card of a narrow window
    ASSERT_EQ(host.saveSnapshot(screenshotPath("desktop-page-sheet-" + sizeName({699, 800}))), std::nullopt);

    host.resize(kDesktop);
    EXPECT_EQ(root->changes.size(), 2u);
    EXPECT_EQ(root->changes.back(), Change(SizeClass::compact, SizeClass::regular));
    EXPECT_EQ(sheet->view()->frame(), CGRect(1280 / 2 - 270, 400 - 310, 540, 620));
}

// The first-run alert goes up while the window manager still sizes the new window: once the
// window has its size, the alert covers it with its card in the middle and its whole message
// wrapped on several lines.
TEST_F(DesktopWindow, AnAlertShownBeforeTheWindowIsSizedIsCentredInItAfterwards) {
    HeadlessHost host(UIUserInterfaceIdiom::pad, {390, 844});
    host.setRoot(mainInterface());
    auto alert = CXAlert::show(std::nullopt, localized("LumoraTurorial.NewUser.Title"), CXAlertType::info,
                               localized("LumoraTurorial.NewUser.ViewTutorial"),
                               localized("LumoraTurorial.NewUser.Skip"), std::nullopt, true);
    host.advance(0.5);
    host.resize(kDesktop);
    host.drain();
    host.window()->layoutIfNeeded();
    EXPECT_EQ(alert->frame(), CGRect(0, 0, kDesktop.width, kDesktop.height));
    const CGRect card = alert->alertView->frame();
    EXPECT_NEAR(card.midX(), kDesktop.width / 2, 1);
    EXPECT_NEAR(card.midY(), kDesktop.height / 2, 1);
    const auto message = alert->messageLabel;
    const double oneLine = message->sizeThatFits({10000, 0}).height;
    EXPECT_GE(message->frame().height(), message->sizeThatFits({message->frame().width(), 0}).height - 0.5);
    EXPECT_GT(message->frame().height(), oneLine * 1.5) << "the message is wrapped, not cut to a line";
    ASSERT_EQ(host.saveSnapshot(screenshotPath("desktop-first-run-alert-after-resize")), std::nullopt);
    alert->dismiss();
    host.advance(0.3);
}

} // namespace
