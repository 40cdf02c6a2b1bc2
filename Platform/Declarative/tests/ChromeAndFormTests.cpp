// The chrome a declarative screen asks its controller for, and the form container's layout.
#include "Platform/Declarative/Alert.h"
#include "Platform/Declarative/DateText.h"
#include "Platform/Declarative/Form.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/SystemChrome.h"
#include "Platform/Declarative/UIHostingController.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// One flag drives both requests, so a single write shows whether the status bar and the navigation
// bar follow together.
struct Chrome {
    std::shared_ptr<Published<bool>> hide;
    AnyView body(ViewContext& ctx) const {
        bool hidden = ctx.read(*hide);
        return navigationBarHidden(statusBarHidden(Text("screen"), hidden), hidden);
    }
};

// The requests start inside the declarative tree and have to reach two different objects: the
// hosting controller for the status bar and the navigation controller around it for the bar.
TEST(DeclarativeChrome, TheScreensRequestsReachItsControllerAndFollowChanges) {
    HeadlessHost host({390, 844}, 1, {});
    auto hide = std::make_shared<Published<bool>>(true);
    auto root = HostingView::make(AnyView(Chrome{hide}));
    auto screen = std::make_shared<UIHostingController<HostingView>>(root);
    auto nav = std::make_shared<UINavigationController>(screen);
    host.setRoot(nav);
    host.drain();
    // The requests are checked after both the queued pass and a layout, here and again after the
    // change.
    root->layoutIfNeeded();
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // The count is kept so that the second change can be shown to ask for another update, and not
    // just to alter the value returned.
    int updates = screen->statusBarAppearanceUpdateCount();
    EXPECT_GT(updates, 0) << "the controller is asked to read the status bar again";

    hide->set(false);
    host.drain();
    root->layoutIfNeeded();
    EXPECT_FALSE(screen->prefersStatusBarHidden());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_GT(screen->statusBarAppearanceUpdateCount(), updates);
}

// The origin is converted to window coordinates, so rows that sit in different sections can be
// compared directly. A missing id fails the expectation and gives an empty rectangle.
CGRect windowFrame(const std::shared_ptr<HostingView>& root, const std::string& id) {
    auto view = root->viewWithIdentifier(id);
    EXPECT_TRUE(view) << id;
    return view ? CGRect{view->convert(CGPoint{}, nullptr), view->bounds().size} : CGRect{};
}

// Searches the view itself and then its subviews, depth first, and stops at the first label whose
// text matches exactly, case included.
bool hasLabel(UIView& view, const std::string& text) {
    if (auto* label = dynamic_cast<UILabel*>(&view); label && label->text() == text) return true;
    for (auto& sub : view.subviews())
        if (hasLabel(*sub, text)) return true;
    return false;
}

TEST(DeclarativeForm, SectionsStackFromTheTopWithHeadersAndPartedRows) {
    HeadlessHost host({390, 600}, 1, {});
    auto root = HostingView::make(Form({
        Section({Text("One").accessibilityIdentifier("one"), Text("Two").accessibilityIdentifier("two")}, "Audio"),
        Text("Loose").accessibilityIdentifier("loose"),
    }));
    // The tree is placed in the window by hand, with no controller. It needs its frame before
    // `update` and the layout, since the rows are measured against the window's width.
    root->setFrame(host.window()->bounds());
    host.window()->addSubview(root);
    root->update();
    root->layoutIfNeeded();
    // The section was given "Audio", so finding this text shows that the form puts its headers in
    // capitals.
    EXPECT_TRUE(hasLabel(*root, "AUDIO"));
    CGRect one = windowFrame(root, "one"), two = windowFrame(root, "two"), loose = windowFrame(root, "loose");
    // Row boxes hold their insets: 16 from the group's edge, the hairline between them.
    EXPECT_NEAR(one.minX(), 16, 1e-6);
    // The window's width less 16 on either side, which is 358.
    EXPECT_NEAR(one.width(), 390 - 32, 1e-6) << "rows span the group";
    EXPECT_GT(one.minY(), 20 + 6) << "below the header";
    // The half point between the rows is the hairline, so the rows neither touch nor overlap.
    EXPECT_NEAR(two.minY(), one.maxY() + 0.5, 1e-6);
    EXPECT_GE(one.height(), 22 + 10);
    EXPECT_NEAR(loose.minY(), two.maxY() + 20, 1e-6) << "a plain row after a section makes a section of its own";
}

// `ForEach` and `List` inside a section must be taken apart into their rows. Were either kept as
// one row, its entries would lack their own inset and hairline.
TEST(DeclarativeForm, ForEachRowsAndAListsRowsAreEachARowOfTheirSection) {
    HeadlessHost host({390, 600}, 1, {});
    std::vector<std::string> ids{"a", "b"};
    auto row = [](const std::string& id) { return Text(id).accessibilityIdentifier(id); };
    auto root = HostingView::make(Form({
        Section({ForEach<std::string>(ids, [](const std::string& id) { return id; }, row),
                 List({row("c"), ForEach<std::string>({"d"}, [](const std::string& id) { return id; }, row)})},
                "Results"),
        List({row("e"), row("f")}),
    }));
    root->setFrame(host.window()->bounds());
    host.window()->addSubview(root);
    root->update();
    root->layoutIfNeeded();
    // Each row has its own insets and a hairline above it, in the given order.
    CGRect previous = windowFrame(root, "a");
    EXPECT_NEAR(previous.minX(), 16, 1e-6);
    // Each row is measured against the one before it, so the chain a, b, c, d also covers the step
    // from the `ForEach` to the `List` and into the `ForEach` nested in it.
    for (const char* id : {"b", "c", "d"}) {
        SCOPED_TRACE(id);
        CGRect frame = windowFrame(root, id);
        EXPECT_NEAR(frame.minX(), 16, 1e-6);
        EXPECT_NEAR(frame.minY(), previous.maxY() + 0.5, 1e-6);
        previous = frame;
    }
    // A list on its own is a group of its own rows.
    CGRect e = windowFrame(root, "e"), f = windowFrame(root, "f");
    // `previous` is now row "d", the last of the section, so this is the gap between two groups.
    // The small allowance absorbs rounding.
    EXPECT_GT(e.minY(), previous.maxY() + 20 - 1e-6);
    EXPECT_NEAR(f.minY(), e.maxY() + 0.5, 1e-6);
}

// A screen whose alert follows a published flag; its button's runs are counted.
struct AlertScreen {
    std::shared_ptr<Published<bool>> showing;
    // Shared with the test, so the count outlives the body that made the button's action.
    std::shared_ptr<int> closes;
    AnyView body(ViewContext& ctx) const {
        bool shown = ctx.read(*showing);
        auto flag = showing;
        // The getter gives back the value read in this pass, while the setter writes to the
        // published flag, which brings on the next pass.
        Binding<bool> binding([shown] { return shown; }, [flag](bool v) { flag->set(v); });
        // A member cannot be captured by name, so a local copy lets the action hold the counter
        // itself and not `this`.
        auto closes = this->closes;
        return alert(Text("screen"), "Playback Error", binding, {{"OK", AlertButton::Role::standard, [closes, flag] {
                                                                     // The binding is already false here.
                                                                     if (!flag->get()) ++*closes;
                                                                 }}},
                     "Failed to load");
    }
};

// Covers both ways of closing: through the button, which clears the flag and runs the action, and
// through the flag alone, which must not run it.
TEST(DeclarativeAlert, TheBindingPresentsItAButtonClosesItAndRunsItsActionOnce) {
    HeadlessHost host({390, 844}, 1, {});
    auto showing = std::make_shared<Published<bool>>(false);
    auto closes = std::make_shared<int>(0);
    auto root = HostingView::make(AnyView(AlertScreen{showing, closes}));
    auto screen = std::make_shared<UIHostingController<HostingView>>(root);
    host.setRoot(screen);
    host.drain();
    EXPECT_FALSE(screen->presentedViewController());

    showing->set(true);
    host.drain();
    // The cast gives null when nothing is presented and also when another kind of controller is,
    // so the assertion covers both.
    auto alert = std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, "Playback Error");
    EXPECT_EQ(alert->message, "Failed to load");
    ASSERT_EQ(alert->actions().size(), 1u);
    ASSERT_TRUE(host.tap(*alert->buttonForAction(*alert->actions()[0])));
    // The clock is moved on before the check that nothing is presented, so that the dismissal has
    // time to finish.
    host.advance(0.5);
    host.drain();
    EXPECT_FALSE(showing->get());
    // The action counts a run just when the flag is already false, so a count of 1 shows the order
    // as well as the number of runs.
    EXPECT_EQ(*closes, 1);
    EXPECT_FALSE(screen->presentedViewController());

    // Shown again, then cleared from outside: it goes without running the button.
    showing->set(true);
    host.drain();
    ASSERT_TRUE(std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController()));
    showing->set(false);
    host.drain();
    host.advance(0.5);
    host.drain();
    EXPECT_FALSE(screen->presentedViewController());
    // Still 1 from the first round: closing from outside has not added to it.
    EXPECT_EQ(*closes, 1);
}

TEST(DeclarativeText, TimeStyleDatesFollowTheLocaleAndTheZone) {
    // The current locale and zone outlast this test, so they are reset in a destructor, which runs
    // however the test body is left.
    struct Restore {
        ~Restore() {
            Locale::setCurrent(std::nullopt);
            TimeZone::setCurrent(std::nullopt);
        }
    } restore;
    Date date = Date::fromTimeIntervalSince1970(21 * 3600 + 5 * 60); // 21:05 GMT
    struct Case {
        const char* locale;
        int secondsFromGMT;
        std::string text;
    };
    // The instant is the same in all three cases. The locale picks the 12-hour or 24-hour form,
    // and the offset of 3600 s moves 21:05 to 22:05.
    for (const auto& c : std::vector<Case>{{"en_US", 0, "9:05 PM"}, {"de_DE", 0, "21:05"}, {"de_DE", 3600, "22:05"}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.secondsFromGMT));
        Locale::setCurrent(Locale(c.locale));
        TimeZone::setCurrent(TimeZone::fromSecondsFromGMT(c.secondsFromGMT));
        // The string is read straight from the view, so no host is needed. A view without text
        // gives an empty string, which then fails the comparison.
        std::string text = declarative_detail::textContent(Text(date, TextDateStyle::time)).value_or("");
        // Newer ICU puts a narrow no-break space before the day period.
        for (size_t at; (at = text.find("\xe2\x80\xaf")) != std::string::npos;) text.replace(at, 3, " ");
        EXPECT_EQ(text, c.text);
    }
}

} // namespace
