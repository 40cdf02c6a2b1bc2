// The focus button's colour pairs, focus scale, select presses and what it passes on.
#include "Corvane_iOS/SharedUI/Controls/CXFocusButton.h"
#include "Corvane_iOS/SharedUI/Controls/tests/ControlsTestSupport.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

namespace {

// The fixture sets no focused background, so a test that expects this colour checks the button's
// own default.
const UIColor kRed(1, 0, 0, 1);

// A container that takes the presses its buttons pass on, as a screen would.
class PressSink : public UIView, public UIPressResponder {
public:
    using UIView::UIView;
    // One entry per call, taken from the first press of the batch, so a call must carry at least
    // one press.
    std::vector<UIPress::PressType> began, ended;
    void pressesBegan(const std::vector<UIPress>& presses, UIPressesEvent*) override {
        began.push_back(presses[0].type);
    }
    void pressesEnded(const std::vector<UIPress>& presses, UIPressesEvent*) override {
        ended.push_back(presses[0].type);
    }
};

// A 300 by 200 window at scale 1 with the button inside a press-recording screen. The button's
// parent is the sink, so presses the button does not keep can be seen arriving there. Draining the
// host at the end of the constructor lets pending work finish before a test reads frames or
// colours.
struct FocusFixture {
    HeadlessHost host{{300, 200}, 1, {}};
    std::shared_ptr<PressSink> screen = std::make_shared<PressSink>(CGRect{0, 0, 300, 200});
    std::shared_ptr<CXFocusButton> button = CXFocusButton::make({50, 50, 120, 50});
    FocusFixture() {
        host.window()->addSubview(screen);
        screen->addSubview(button);
        button->setTitle(std::string("Play"));
        host.drain();
    }
    // The focus system is shared by the whole process: without this reset the next test would
    // start with this test's button still focused.
    ~FocusFixture() { UIFocusSystem::shared().setFocusedView(nullptr); }
    std::vector<UIColor> colors() { return button->gradientView()->gradientLayer().colors; }
};

// Each row is a state and the two gradient stops it must give. Without end colours both stops
// equal the start colour; with them the second stop follows the state. The last row is focused and
// selected at once and expects red to half red, so focus decides both stops.
TEST(CXFocusButton, StatesPickTheirColourPairs) {
    struct Case {
        bool focused, selected, ends;
        UIColor start, end;
    } cases[] = {
        {false, false, false, UIColor::white(), UIColor::white()},
        {false, true, false, UIColor::black(), UIColor::black()},
        {true, false, false, kRed, kRed},
        {true, true, false, kRed, kRed}, // focus wins over selection
        {false, false, true, UIColor::white(), UIColor(0.9, 1)},
        {false, true, true, UIColor::black(), UIColor(0.2, 1)},
        {true, true, true, kRed, UIColor(0.5, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so end colours and selection set for one row cannot leak
        // into the next.
        FocusFixture f;
        if (c.ends) {
            f.button->setNormalBackgroundEndColor(UIColor(0.9, 1));
            f.button->setSelectedBackgroundEndColor(UIColor(0.2, 1));
            f.button->setFocusedBackgroundEndColor(UIColor(0.5, 0, 0, 1));
        }
        f.button->setSelected(c.selected);
        if (c.focused) {
            ASSERT_TRUE(UIFocusSystem::shared().setFocusedView(f.button));
        }
        // Longer than the 0.3 seconds in which the other tests see the focus change completed, so
        // the final colours are compared.
        f.host.advance(0.5);
        SCOPED_TRACE(::testing::Message()
                     << "focused " << c.focused << " selected " << c.selected << " ends " << c.ends);
        EXPECT_EQ(f.colors(), (std::vector<UIColor>{c.start, c.end}));
    }
}

TEST(CXFocusButton, GradientSitsBehindTheContentWithTheButtonsCorners) {
    FocusFixture f;
    auto& gradient = *f.button->gradientView();
    EXPECT_EQ(gradient.frame(), f.button->bounds());
    EXPECT_EQ(gradient.gradientLayer().startPoint, CGPoint(0, 0));
    EXPECT_EQ(gradient.gradientLayer().endPoint, CGPoint(1, 1));
    auto& subviews = f.button->subviews();
    // Index in the subview list, where a lower index lies further back. A view that is not in the
    // list gets the list's size, so a missing gradient would fail the comparisons below.
    auto pos = [&](const UIView* v) {
        return std::find_if(subviews.begin(), subviews.end(), [&](auto& s) { return s.get() == v; }) -
               subviews.begin();
    };
    EXPECT_LT(pos(&gradient), pos(f.button->imageView().get()));
    EXPECT_LT(pos(&gradient), pos(f.button->titleLabel().get()));
    f.button->setCornerRadius(12);
    EXPECT_DOUBLE_EQ(f.button->layer().cornerRadius, 12);
    EXPECT_DOUBLE_EQ(gradient.layer().cornerRadius, 12);
    EXPECT_TRUE(f.button->clipsToBounds());
    // Repeated updates move the same view, never add another.
    size_t count = subviews.size();
    f.button->setSelected(true);
    f.button->setNormalTitleColor(UIColor::black());
    EXPECT_EQ(f.button->subviews().size(), count);
    // Resizing the button resizes its background with it.
    f.button->setFrame({50, 50, 200, 60});
    EXPECT_EQ(gradient.frame(), CGRect(0, 0, 200, 60));
    EXPECT_EQ(f.button->buttonType(), UIButton::ButtonType::custom);
}

TEST(CXFocusButton, FocusScalesUpOverTheAnimationAndBack) {
    FocusFixture f;
    EXPECT_TRUE(f.button->transform().isIdentity());
    ASSERT_TRUE(UIFocusSystem::shared().setFocusedView(f.button));
    EXPECT_TRUE(f.button->isFocused());
    f.host.advance(0.1);
    // The presentation layer gives the value on screen at this moment, while the view's own
    // transform is used below for the settled result. The member a is the horizontal scale.
    double mid = f.button->layer().presentation(f.host.now()).transform.a;
    EXPECT_GT(mid, 1.0);
    EXPECT_LT(mid, 1.1);
    f.host.advance(0.2);
    EXPECT_EQ(f.button->transform(), CGAffineTransform::scale(1.1, 1.1));
    EXPECT_EQ(f.colors().front(), kRed);
    EXPECT_EQ(f.button->layer().shadowOffset, CGSize(0, 27));
    EXPECT_DOUBLE_EQ(f.button->layer().shadowOpacity, 0.25f);
    EXPECT_DOUBLE_EQ(f.button->layer().shadowRadius, 10);
    // The focused title colour is the focused state's.
    f.button->setFocusedTitleColor(UIColor(0, 1, 0, 1));
    // No time is advanced here: a title colour set for the state the button is already in must
    // show at once.
    EXPECT_EQ(f.button->titleLabel()->textColor, UIColor(0, 1, 0, 1));

    UIFocusSystem::shared().setFocusedView(nullptr);
    f.host.advance(0.3);
    EXPECT_TRUE(f.button->transform().isIdentity());
    EXPECT_EQ(f.colors().front(), UIColor::white());
    EXPECT_EQ(f.button->titleLabel()->textColor, UIColor::white());
}

// The button stays focused throughout, so the press has to override the focused look for a while.
// The vertical shadow offset goes from 27 to 10 on the press and back to 27 on release, and the
// scale from 1.1 to 1 and back.
TEST(CXFocusButton, SelectPressPushesDownAndReleaseRestoresTheFocusedLook) {
    FocusFixture f;
    UIFocusSystem::shared().setFocusedView(f.button);
    f.host.advance(0.3);
    UIFocusSystem::shared().sendPress(UIPress::PressType::select, UIPress::Phase::began);
    f.host.advance(0.3);
    EXPECT_TRUE(f.button->transform().isIdentity());
    EXPECT_EQ(f.button->layer().shadowOffset, CGSize(0, 10));
    EXPECT_EQ(f.colors().front(), kRed); // the background keeps the focused pair
    UIFocusSystem::shared().sendPress(UIPress::PressType::select, UIPress::Phase::ended);
    f.host.advance(0.3);
    EXPECT_EQ(f.button->transform(), CGAffineTransform::scale(1.1, 1.1));
    EXPECT_EQ(f.button->layer().shadowOffset, CGSize(0, 27));
    // Select presses stop at the button.
    EXPECT_TRUE(f.screen->began.empty());
    EXPECT_TRUE(f.screen->ended.empty());
}

// The presses are handed straight to the button, because the focus system would send them to the
// focused view and here there is none. The offset drops to 10, stays 10 after the release and
// returns to 27 when setSelected updates the look.
TEST(CXFocusButton, PressWithoutFocusOnlyLowersTheShadowUntilTheNextUpdate) {
    FocusFixture f;
    UIPressesEvent event;
    // The same list serves both calls, so its phase still reads began when pressesEnded receives
    // it.
    std::vector<UIPress> select{{UIPress::PressType::select, UIPress::Phase::began}};
    f.button->pressesBegan(select, &event);
    f.host.advance(0.3);
    EXPECT_TRUE(f.button->transform().isIdentity());
    EXPECT_EQ(f.button->layer().shadowOffset, CGSize(0, 10));
    f.button->pressesEnded(select, &event);
    f.host.advance(0.3);
    EXPECT_EQ(f.button->layer().shadowOffset, CGSize(0, 10));
    f.button->setSelected(true); // any update restores it
    EXPECT_EQ(f.button->layer().shadowOffset, CGSize(0, 27));
}

// The counterpart of the select test: these three types must arrive at the parent in the order
// sent, with both their beginning and their end, although the button has focus.
TEST(CXFocusButton, OtherPressesReachTheScreen) {
    FocusFixture f;
    UIFocusSystem::shared().setFocusedView(f.button);
    for (auto type : {UIPress::PressType::upArrow, UIPress::PressType::menu, UIPress::PressType::playPause})
        UIFocusSystem::shared().press(type);
    auto expected = std::vector<UIPress::PressType>{UIPress::PressType::upArrow, UIPress::PressType::menu,
                                                    UIPress::PressType::playPause};
    EXPECT_EQ(f.screen->began, expected);
    EXPECT_EQ(f.screen->ended, expected);
}

// A focusable view that records the presses it receives.
class FocusablePad : public UIView, public UIFocusItem {
public:
    using UIView::UIView;
    // Both callbacks append to one list, so a test can check how beginnings and endings
    // interleave. The phase comes from the press itself, not from the callback that received it.
    std::vector<std::pair<UIPress::PressType, UIPress::Phase>> presses;
    void pressesBegan(const std::vector<UIPress>& p, UIPressesEvent*) override {
        presses.emplace_back(p[0].type, p[0].phase);
    }
    void pressesEnded(const std::vector<UIPress>& p, UIPressesEvent*) override {
        presses.emplace_back(p[0].type, p[0].phase);
    }
};

// Return becomes a select press and escape a menu press, each as a began and ended pair, so two
// keys give four entries. The letter adds none, which the exact comparison at the end proves.
TEST(UIFocusSystem, KeysBecomePressesOnTheFocusedView) {
    FocusFixture f;
    auto pad = std::make_shared<FocusablePad>(CGRect{0, 150, 40, 40});
    f.screen->addSubview(pad);
    UIKey enter, escape, letter;
    enter.code = UIKey::Code::returnKey;
    escape.code = UIKey::Code::escape;
    letter.code = UIKey::Code::other;
    letter.characters = "a";
    // The button exists but has not been focused, so this also shows that a key does not pick a
    // focusable view by itself.
    f.host.press(enter); // nothing has focus: the key goes its usual way
    EXPECT_TRUE(pad->presses.empty());
    ASSERT_TRUE(UIFocusSystem::shared().setFocusedView(pad));
    f.host.press(enter);
    f.host.press(escape);
    f.host.press(letter); // no press for it
    using P = UIPress;
    EXPECT_EQ(pad->presses,
              (std::vector<std::pair<P::PressType, P::Phase>>{{P::PressType::select, P::Phase::began},
                                                              {P::PressType::select, P::Phase::ended},
                                                              {P::PressType::menu, P::Phase::began},
                                                              {P::PressType::menu, P::Phase::ended}}));
}

// Two separate reasons to refuse: a plain UIView is no focus item, and the button, which takes
// focus in the other tests, is hidden here. After both refusals nothing may be focused.
TEST(UIFocusSystem, RefusesViewsThatCannotTakeFocus) {
    FocusFixture f;
    auto plain = UIView::make({0, 0, 10, 10});
    f.screen->addSubview(plain);
    EXPECT_FALSE(UIFocusSystem::shared().setFocusedView(plain));
    f.button->setHidden(true);
    EXPECT_FALSE(UIFocusSystem::shared().setFocusedView(f.button));
    EXPECT_EQ(UIFocusSystem::shared().focusedView(), nullptr);
}

} // namespace
