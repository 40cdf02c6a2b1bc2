// Controls driven through the headless host: buttons, text fields, sliders, stack views and
// the activity indicator.
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIProgressView.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UISlider.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tap handler toggles the selected state itself, and the shown title follows from that state:
// one tap moves the button from the plain title to the one registered for selected.
TEST(UIButton, StatesPickTitlesAndDisabledButtonsIgnoreTaps) {
    HeadlessHost host;
    auto button = UIButton::make();
    button->setFrame({10, 100, 200, 44});
    button->setTitle(std::string("Remind me"));
    button->setTitle(std::string("Don't remind"), UIControlState::selected);
    host.window()->addSubview(button);
    int taps = 0;
    button->addTarget([&](UIControl& c) {
        ++taps;
        c.setSelected(!c.isSelected());
    }, UIControlEvents::touchUpInside);
    host.tap(*button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->currentTitle(), "Don't remind");
    EXPECT_EQ(button->titleLabel()->text(), "Don't remind");
    // The button is still selected when it is disabled, so the fallback lands on the selected
    // title and not on "Remind me".
    button->setEnabled(false);
    host.tap(*button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->currentTitle(), "Don't remind"); // disabled has no title of its own: falls back
}

TEST(UITextField, TapFocusesTypingEditsAndKeyboardIsAnnounced) {
    HeadlessHost host;
    // The height is set before the field gains focus because the announced frame is worked out
    // from it.
    UIApplication::shared().softwareKeyboardHeight = 300;
    std::vector<std::string> notes;
    std::vector<CGRect> frames;
    auto center = NotificationCenter::defaultCenter();
    // Both guards are declared after the vectors their callbacks write to, so they are destroyed
    // first.
    ObserverGuard show(center, center->addObserver(UIKeyboardWillShowNotification, nullptr, nullptr, [&](const Notification& n) {
        notes.push_back("show");
        // A missing key or a payload of another type throws here and fails the test, so the type
        // stored in the notification is checked along with its value.
        frames.push_back(std::any_cast<CGRect>(n.userInfo.at(UIKeyboardFrameEndUserInfoKey)));
    }));
    ObserverGuard hide(center, center->addObserver(UIKeyboardWillHideNotification, nullptr, nullptr,
                                                   [&](const Notification&) { notes.push_back("hide"); }));
    auto field = UITextField::make({10, 100, 300, 40});
    host.window()->addSubview(field);
    std::vector<std::string> edits;
    field->addTarget([&](UIControl& c) { edits.push_back(static_cast<UITextField&>(c).text().value_or("")); },
                     UIControlEvents::editingChanged);
    // Without focus the keys go nowhere: the text stays absent instead of becoming an empty
    // string, and no edit is recorded.
    host.type("ignored");
    EXPECT_FALSE(field->text().has_value());
    host.tap(*field);
    EXPECT_TRUE(field->isFirstResponder());
    // The whole string arrives as one edit, which is why the list below holds "名前a" and no shorter
    // steps before it.
    host.type("名前a");
    UIKey backspace;
    backspace.code = UIKey::Code::backspace;
    host.press(backspace);
    EXPECT_EQ(field->text(), "名前");
    EXPECT_EQ(edits, (std::vector<std::string>{"名前a", "名前"}));
    host.press(backspace);
    EXPECT_EQ(field->text(), "名"); // a whole character, not a byte
    UIKey enter;
    enter.code = UIKey::Code::returnKey;
    // Return gives up focus, and losing focus is what announces that the keyboard hides.
    host.press(enter);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(notes, (std::vector<std::string>{"show", "hide"}));
    // The keyboard sits at the bottom of the 844-point window: 844 - 300 = 544.
    EXPECT_EQ(frames.front(), CGRect(0, 544, 390, 300));
}

TEST(UITextField, EditsGoAtTheCaretAndAskFirst) {
    HeadlessHost host;
    auto field = UITextField::make({10, 100, 300, 40});
    host.window()->addSubview(field);
    field->setText(std::string("movié.mkv"));
    // Setting the text leaves the caret at its end. The é takes two bytes in UTF-8, so a byte
    // count would give 10 here instead of 9.
    EXPECT_EQ(field->selectedTextRange(), (UITextField::TextRange{9, 0}));  // scalars, not bytes
    host.tap(*field);
    // Offset 5 is just after the é. The two typed characters go in there and carry the caret along
    // to 7.
    field->setSelectedTextRange({5, 0});
    host.type("_2");
    EXPECT_EQ(field->text(), "movié_2.mkv");
    EXPECT_EQ(field->selectedTextRange(), (UITextField::TextRange{7, 0}));
    UIKey backspace;
    backspace.code = UIKey::Code::backspace;
    host.press(backspace);
    EXPECT_EQ(field->text(), "movié_.mkv");

    std::vector<std::pair<UITextField::TextRange, std::string>> asked;
    // Installed only now, so the earlier edits are not in the list. The range and text are
    // recorded before the answer is given, so a refused edit counts too.
    field->shouldChangeCharacters = [&](UITextField&, UITextField::TextRange range, const std::string& text) {
        asked.emplace_back(range, text);
        return text.find('x') == std::string::npos;
    };
    field->setSelectedTextRange({0, 5});
    field->paste("x");  // refused: nothing changes, not even the selection
    EXPECT_EQ(field->text(), "movié_.mkv");
    EXPECT_EQ(field->selectedTextRange(), (UITextField::TextRange{0, 5}));
    // The refused paste left {0, 5} selected, so this one replaces "movié" and puts the caret at
    // 4. Backspace then proposes the one character before it, {3, 1}, with empty text.
    field->paste("film");
    EXPECT_EQ(field->text(), "film_.mkv");
    host.press(backspace);
    EXPECT_EQ(field->text(), "fil_.mkv");
    // Three proposals: the refused "x", "film" and the backspace. The check stops the test here
    // because the entries are indexed next.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1], (std::pair<UITextField::TextRange, std::string>{{0, 5}, "film"}));
    EXPECT_EQ(asked[2], (std::pair<UITextField::TextRange, std::string>{{3, 1}, ""}));
    // "fil_.mkv" has 8 characters. A start past the end is pulled back to 8, where nothing remains
    // to select, so the length becomes 0.
    field->setSelectedTextRange({40, 3});
    EXPECT_EQ(field->selectedTextRange(), (UITextField::TextRange{8, 0}));
}

TEST(UISlider, DragMovesValueAndSendsChanges) {
    HeadlessHost host({400, 400}, 1, {});
    auto slider = UISlider::make({0, 100, 228, 31});
    slider->minimumValue = 0;
    slider->maximumValue = 10;
    host.window()->addSubview(slider);
    int changes = 0;
    slider->addTarget([&](UIControl&) { ++changes; }, UIControlEvents::valueChanged);
    // x = 114 is the middle of the 228-point slider, hence 5 on a range of 0 to 10.
    host.drag({14, 115}, {114, 115});
    EXPECT_NEAR(slider->value(), 5, 0.01);
    // More than one change means the value is reported during the drag and not just on release.
    EXPECT_GT(changes, 1);
    // The finger ends far beyond the slider's right edge at 228, and the value stops at the
    // maximum.
    host.drag({114, 115}, {400, 115});
    EXPECT_FLOAT_EQ(slider->value(), 10);
}

TEST(UIStackView, DistributionsAndHiddenViews) {
    auto make = [] {
        auto v = UIView::make({0, 0, 30, 20});
        return v;
    };
    auto a = make(), b = make(), c = make();
    auto stack = UIStackView::make({a, b, c});
    stack->setFrame({0, 0, 320, 40});
    stack->setSpacing(10);
    // Equal shares ignore the views' own 30 by 20 size: (320 - 2 * 10) / 3 = 100 wide, so the
    // third starts at 2 * (100 + 10) = 220.
    stack->setDistribution(UIStackView::Distribution::fillEqually);
    stack->layoutIfNeeded();
    EXPECT_EQ(a->frame(), CGRect(0, 0, 100, 40));
    EXPECT_EQ(c->frame(), CGRect(220, 0, 100, 40));
    // A hidden view gives up its share and its gap: (320 - 10) / 2 = 155, and the last view starts
    // at 155 + 10 = 165.
    b->setHidden(true);
    stack->setNeedsLayout();
    stack->layoutIfNeeded();
    EXPECT_EQ(c->frame(), CGRect(165, 0, 155, 40));
    // On the vertical axis the two visible views share the height: (40 - 10) / 2 = 15, the second
    // at 15 + 10 = 25.
    stack->setAxis(UIStackView::Axis::vertical);
    stack->layoutIfNeeded();
    EXPECT_EQ(c->frame(), CGRect(0, 25, 320, 15));
}

TEST(UIActivityIndicatorView, SpinsOnlyWhileAnimating) {
    auto spinner = UIActivityIndicatorView::make();
    // Hidden from the start, before any animation has been started or stopped.
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_NE(spinner->layer().animation("spin"), nullptr);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->layer().hasAnimations());
}

} // namespace

TEST(UIProgressView, ProgressIsClampedAndFillsItsShareOfTheWidth) {
    auto bar = UIProgressView::make();
    bar->setFrame({0, 0, 200, 4});
    struct Case {
        float set, kept;
    };
    // NaN needs a case of its own: it compares false with everything, so an ordinary minimum and
    // maximum can let it through. Here it must become 0.
    for (auto c : {Case{0.25f, 0.25f}, Case{-1, 0}, Case{2, 1}, Case{std::nanf(""), 0}}) {
        bar->setProgress(c.set);
        EXPECT_FLOAT_EQ(bar->progress(), c.kept);
        // The fill is sized in layout, so it is read after one. A progress of 0.25 gives 200 *
        // 0.25 = 50 points.
        bar->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(bar->fillView()->frame().width(), 200 * c.kept);
    }
}

TEST(UITextField, ASecureFieldKeepsWhatWasTypedAndDrawsOtherwise) {
    HeadlessHost host;
    auto root = std::make_shared<UIViewController>();
    host.setRoot(root);
    auto field = UITextField::make({20, 100, 200, 40});
    field->setText("hunter2");
    root->view()->addSubview(field);
    host.drain();
    auto plain = host.snapshot()->pngData();
    field->isSecureTextEntry = true;
    // The flag is a plain member, so the test asks for the redraw itself before the second picture
    // is taken.
    field->setNeedsDisplay();
    host.drain();
    auto secure = host.snapshot()->pngData();
    // Both encodings must have succeeded before their bytes are dereferenced and compared.
    ASSERT_TRUE(plain.ok() && secure.ok());
    EXPECT_NE(*plain, *secure);
    EXPECT_EQ(field->text(), "hunter2");
}
