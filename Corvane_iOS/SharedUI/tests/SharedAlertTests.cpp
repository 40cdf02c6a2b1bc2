// The shared alert and the reminder alert: filling, the button row, handlers, dismissal,
// and the invisible-alert fault.
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIApplication.h"

#include <functional>

namespace {

using SharedAlert = KitTest;

// Exercises the shared alert, the reminder alert and the loading of views from interface files,
// against a headless window whose clock the tests advance by hand. A show refills one instance
// that lives on between calls, so a test keeps the pointer from its first show and reads the
// effects of later shows through it. Much of what is checked is therefore what carries over from
// one show to the next, and what a dismissal in progress does to the alert. The loading tests end
// with failed loads, which report through that same shared alert.
TEST_F(SharedAlert, TitlesFallBackToTypeAndDefaults) {
    HeadlessHost host;
    auto alert = CXAlert::show(std::nullopt, std::nullopt, CXAlertType::warning);
    EXPECT_EQ(alert->titleLabel->text(), "Warning");
    EXPECT_EQ(alert->titleLabel->text(), NSLocalizedString("Alert.Title.Warning"));
    EXPECT_EQ(alert->messageLabel->text(), "");
    // An empty title is kept as it is, since only a missing one falls back to the type's title.
    // Empty button titles do fall back, to OK and Cancel. The result is not needed here: the call
    // refills the instance that alert already points to.
    CXAlert::show(std::string(""), std::string("msg"), CXAlertType::error, std::string(""), std::string(""));
    EXPECT_EQ(alert->titleLabel->text(), "");
    EXPECT_EQ(alert->confirmBtn->currentTitle(), "OK");
    EXPECT_EQ(alert->cancelBtn->currentTitle(), "Cancel");
    EXPECT_TRUE(alert->viewBtn->isHidden());
    // The trailing false hides the cancel button, and a view title brings out the third button,
    // which the show before had left hidden.
    CXAlert::show(std::nullopt, std::nullopt, CXAlertType::info, std::nullopt, std::nullopt, std::string("Tutorial"), false);
    EXPECT_TRUE(alert->cancelBtn->isHidden());
    EXPECT_FALSE(alert->viewBtn->isHidden());
    EXPECT_FALSE(alert->confirmBtn->isHidden());
    EXPECT_EQ(alert->viewBtn->currentTitle(), "Tutorial");
}

TEST_F(SharedAlert, SecondShowReplacesHandlersAndConfirmRunsAtOnce) {
    HeadlessHost host;
    std::vector<std::string> calls;
    CXAlert::show(std::string("A"), std::nullopt, CXAlertType::info, std::nullopt, std::nullopt, std::nullopt, true,
                  [&] { calls.push_back("A"); });
    // Only 0.1 s in, so the second show arrives while the first is still popping in.
    host.advance(0.1);
    auto alert = CXAlert::show(std::string("B"), std::nullopt, CXAlertType::info, std::nullopt, std::nullopt,
                               std::nullopt, true, [&] { calls.push_back("B"); });
    host.advance(0.5);
    int alerts = 0;
    // Counts by identity, so a second show that added the alert to the window again would give 2.
    for (auto& v : host.window()->subviews()) alerts += v == alert;
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(alert->titleLabel->text(), "B");
    EXPECT_TRUE(host.tap(*alert->confirmBtn));
    EXPECT_EQ(calls, std::vector<std::string>{"B"}); // at once, before the fade-out ends
    EXPECT_EQ(alert->superview(), host.window().get());
    // The fade-out must be over within 0.21 s of the tap; until then the alert is still a subview
    // of the window.
    host.advance(0.21);
    EXPECT_EQ(alert->superview(), nullptr);
    // A second dismiss animates a transparent view and removes nothing more.
    alert->dismiss();
    host.advance(0.21);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(SharedAlert, PopInOvershootsThenSettles) {
    HeadlessHost host;
    auto alert = CXAlert::show(std::string("T"), std::nullopt, CXAlertType::info);
    host.advance(0.2);
    // The presentation layer holds the values on screen in mid-animation, while the model layer
    // would already give the final ones. At 0.2 s the scale is at its peak of about 1.05 with full
    // opacity, and by 0.41 s it is back at 1.
    EXPECT_NEAR(alert->layer().presentation().transform.a, 1.05, 0.01);
    EXPECT_DOUBLE_EQ(alert->layer().presentation().opacity, 1);
    host.advance(0.21);
    EXPECT_NEAR(alert->layer().presentation().transform.a, 1.0, 1e-9);
}

TEST_F(SharedAlert, LongButtonTitleStacksTheRowForGood) {
    HeadlessHost host;
    auto alert = CXAlert::show(std::string("T"), std::nullopt, CXAlertType::info, std::string("OK"), std::string("No"));
    host.advance(0.5);
    EXPECT_EQ(alert->buttonStackView->axis(), UIStackView::Axis::horizontal);
    // One long title is enough to turn the row vertical. The last show below goes back to short
    // titles and the row stays vertical, because the axis belongs to the reused instance and is
    // not reset.
    CXAlert::show(std::string("T"), std::nullopt, CXAlertType::info,
                  std::string("Open the tutorial that explains this"), std::string("No"));
    EXPECT_EQ(alert->buttonStackView->axis(), UIStackView::Axis::vertical);
    EXPECT_EQ(alert->buttonStackView->distribution(), UIStackView::Distribution::fillEqually);
    EXPECT_EQ(alert->buttonStackView->spacing(), 12);
    CXAlert::show(std::string("T"), std::nullopt, CXAlertType::info, std::string("OK"), std::string("No"));
    EXPECT_EQ(alert->buttonStackView->axis(), UIStackView::Axis::vertical);
}

TEST_F(SharedAlert, InterruptedFadeOutLeavesNoInvisibleAlertOverTheWindow) {
    HeadlessHost host;
    int behindTaps = 0;
    auto behind = UIButton::make();
    behind->setFrame({0, 0, 390, 844});
    // This button fills the window behind the alert. If the alert stayed attached after its
    // fade-out was cut short, the tap at the centre, (195, 422), would not get through to it.
    behind->addTarget([&](UIControl&) { ++behindTaps; }, UIControlEvents::touchUpInside);
    host.window()->addSubview(behind);
    int confirms = 0;
    auto alert = CXAlert::show(std::string("T"), std::nullopt, CXAlertType::info, std::nullopt, std::nullopt,
                               std::nullopt, true, [&] { ++confirms; });
    host.advance(0.5);
    alert->dismiss();
    host.advance(0.05);
    // Something stops the fade-out before it ends (the app going to the background does).
    alert->layer().removeAllAnimations();
    // Removal must not depend on the animation running to its end: the alert has to be gone
    // although its fade-out was cancelled at 0.05 s.
    host.advance(0.3);
    EXPECT_EQ(alert->superview(), nullptr);
    host.tap({195, 422});
    EXPECT_EQ(behindTaps, 1);
    EXPECT_EQ(confirms, 0);
}

TEST_F(SharedAlert, ShowDuringFadeOutKeepsTheAlert) {
    HeadlessHost host;
    auto alert = CXAlert::show(std::string("A"), std::nullopt, CXAlertType::info);
    host.advance(0.5);
    alert->dismiss();
    host.advance(0.1);
    // Shown again 0.1 s into the fade-out. The wait that follows runs past the moment the old
    // dismissal would have ended, so a late removal from it would take the new alert off the
    // window and fail the check.
    CXAlert::show(std::string("B"), std::nullopt, CXAlertType::info);
    host.advance(0.5);
    EXPECT_EQ(alert->superview(), host.window().get());
    EXPECT_DOUBLE_EQ(alert->alpha(), 1);
}

TEST_F(SharedAlert, WithoutMainWindowItIsFilledButNotShown) {
    // No host is made here, so there is no main window to attach to; show must still return a
    // filled alert.
    UIApplication::shared().resetForTesting();
    auto alert = CXAlert::show(std::string("Lonely"), std::nullopt, CXAlertType::error);
    EXPECT_EQ(alert->titleLabel->text(), "Lonely");
    EXPECT_EQ(alert->window(), nullptr);
}

TEST_F(SharedAlert, CardRebuildsItsShadowShapeForTheAppearance) {
    HeadlessHost host;
    auto alert = CXAlert::show(std::string("T"), std::string("M"), CXAlertType::info);
    host.advance(0.5);
    auto card = alert->alertView;
    ASSERT_NE(card->shadowLayer, nullptr);
    // The front of the sublayer list is drawn first, so the shadow shape lies behind the rest of
    // the card.
    EXPECT_EQ(card->layer().sublayers().front(), card->shadowLayer);
    auto light = card->shadowLayer->fillColor;
    host.setDarkAppearance(true);
    ASSERT_NE(card->shadowLayer, nullptr);
    // The fill is a colour already resolved for one appearance and does not follow a change by
    // itself, so the card has to set it again when dark mode comes on.
    EXPECT_NE(card->shadowLayer->fillColor, light);
    EXPECT_EQ(*card->shadowLayer->fillColor, UIColor::named("AlertBgColor")->resolvedColor(true));
    // One shape layer, not one per layout.
    int shapes = 0;
    for (auto& l : card->layer().sublayers()) shapes += std::dynamic_pointer_cast<CAShapeLayer>(l) != nullptr;
    EXPECT_EQ(shapes, 1);
}

using ReminderAlert = KitTest;

TEST_F(ReminderAlert, ToggleReportsEachFlipAndEveryShowStartsOff) {
    HeadlessHost host;
    std::vector<std::string> calls;
    auto show = [&] {
        // The callback's flag is the button's new selected state: true means reminders are to
        // stop, hence "remind:off".
        return CXNoReminderAlert::show(std::string("Cellular"), std::string("Play on cellular data?"), std::nullopt,
                                       std::nullopt, [&] { calls.push_back("confirm"); }, [&] { calls.push_back("cancel"); },
                                       [&](bool on) { calls.push_back(on ? "remind:off" : "remind:on"); });
    };
    auto alert = show();
    host.advance(0.3);
    EXPECT_EQ(alert->cancelBtn->currentTitle(), "Cancel");
    host.tap(*alert->reminderBtn);
    host.tap(*alert->reminderBtn);
    EXPECT_EQ(calls, (std::vector<std::string>{"remind:off", "remind:on"}));
    host.tap(*alert->reminderBtn);
    EXPECT_TRUE(alert->reminderBtn->isSelected());
    host.tap(*alert->confirmBtn);
    EXPECT_EQ(calls.back(), "confirm");
    // Three taps give off, on, off, each reported at once, and the confirm comes after them as the
    // fourth entry.
    EXPECT_EQ(calls[calls.size() - 2], "remind:off");
    host.advance(0.3);
    show();
    EXPECT_FALSE(alert->reminderBtn->isSelected());
}

TEST_F(ReminderAlert, EmptyTitleHidesItsLabelForLaterShowsToo) {
    HeadlessHost host;
    auto alert = CXNoReminderAlert::show(std::string(""), std::string("m"), std::nullopt, std::nullopt, {}, {}, {});
    EXPECT_TRUE(alert->titleLabel->isHidden());
    // Hiding is one-way: a later title is written to the label but does not bring it back.
    CXNoReminderAlert::show(std::string("Back"), std::string("m"), std::nullopt, std::nullopt, {}, {}, {});
    EXPECT_TRUE(alert->titleLabel->isHidden());
    EXPECT_EQ(alert->titleLabel->text(), "Back");
}

// The loader finds an interface file by className, and awakes counts how often the loaded view is
// told it is ready.
struct Probe : UIView, NibInstantiatable<Probe> {
    static constexpr const char* className = "NibLoadingProbe";
    int awakes = 0;
    void awakeFromNib() override { ++awakes; }
};
// Its name is never registered, so the lookup itself fails.
struct Missing : UIView, NibInstantiatable<Missing> {
    static constexpr const char* className = "NoSuchInterfaceFile";
};
// Its name is registered with a plain UIView, so the file is found but its first object has the
// wrong class.
struct Wrong : UIView, NibInstantiatable<Wrong> {
    static constexpr const char* className = "CXAlertWrongClass";
};

TEST(NibLoading, EachCallMakesANewInstanceAndTheFirstObjectDecides) {
    registerKitInterfaceFiles();
    auto a = loadFromNib<CXAlert>();
    auto b = loadFromNib<CXAlert>();
    EXPECT_NE(a, b);
    EXPECT_NE(a, CXAlert::shared());
    EXPECT_NE(a->confirmBtn, nullptr);

    // Two top-level objects with the Probe first: the load must return that one and wake it
    // exactly once.
    UINib::registerNib("NibLoadingProbe", [] {
        return std::vector<std::shared_ptr<UIView>>{std::make_shared<Probe>(), UIView::make()};
    });
    auto probe = loadFromNib<Probe>();
    EXPECT_EQ(probe->awakes, 1);
}

TEST(NibLoading, AMissingNibOrAWrongClassIsAnErrorOnTheScreenAndTheAppGoesOn) {
    HeadlessHost host;
    registerKitInterfaceFiles();
    UINib::registerNib("CXAlertWrongClass", [] { return std::vector<std::shared_ptr<UIView>>{UIView::make()}; });
    struct Case {
        const char* name;
        std::function<bool()> loads;
    };
    for (const auto& c : {Case{"NoSuchInterfaceFile", [] { return loadFromNib<Missing>() != nullptr; }},
                          Case{"CXAlertWrongClass", [] { return loadFromNib<Wrong>() != nullptr; }}}) {
        SCOPED_TRACE(c.name);
        // Takes down an alert left by an earlier load, so that finding it in the window afterwards
        // proves this load put it there.
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        EXPECT_FALSE(c.loads());
        auto alert = CXAlert::shared();
        EXPECT_EQ(alert->superview(), host.window().get()) << "the error is shown";
        EXPECT_NE(alert->messageLabel->text().find(c.name), std::string::npos) << alert->messageLabel->text();
        alert->removeFromSuperview();
    }
    EXPECT_TRUE(loadFromNib<CXAlert>()) << "the next load works";
}

} // namespace
