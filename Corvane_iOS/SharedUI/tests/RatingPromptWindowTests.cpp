// The rating prompt in the desktop window, as it comes after a play while the user is already
// reaching for the next video: a click beside its card, or on it while it pops in, reaches the
// screen beneath; once it is in, its buttons answer it.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/RatingAlert.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIViewController.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<UIButton> buttonOf(UIView& view, const std::string& id) {
    for (const auto& sub : view.subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(sub);
            button && button->accessibilityIdentifier == id)
            return button;
        if (auto found = buttonOf(*sub, id)) return found;
    }
    return nullptr;
}

TEST(RatingPromptWindow, OnlyItsCardTakesThePointerAndOnlyOnceItIsIn) {
    registerAppInterfaceFiles();
    CXDefaults::set(int64_t(4), "playedMediaCount");
    CXDefaults::set(int64_t(5), "nextShowRatingCount");
    CXDefaults::set(false, "ratingWithLike");

    // The screen beneath: one big control over the whole window, standing for the video tiles.
    auto root = UIViewController::make();
    int pressedBeneath = 0;
    auto beneath = UIButton::make();
    beneath->accessibilityIdentifier = "beneath";
    beneath->addTarget([&](UIControl&) { ++pressedBeneath; }, UIControlEvents::touchUpInside);
    desktop::Window window(10);
    ASSERT_EQ(window.open({1280, 800}, root), std::nullopt);
    beneath->setFrame(root->view()->bounds());
    root->view()->addSubview(beneath);

    auto prompt = loadFromNib<RatingAlert>();
    prompt->recordPlayAndShowIfNeeded();
    ASSERT_EQ(prompt->superview(), window.ui.get()) << "the fifth play shows the prompt";
    auto rate = buttonOf(*prompt, "rating.rate");
    ASSERT_TRUE(rate);

    // Pressed the moment it appears, where its card pops in: the click was meant for the screen.
    desktop::click(window.centre(*rate));
    ASSERT_TRUE(window.pump([&] { return pressedBeneath == 1; })) << "the click went to the prompt";
    EXPECT_FALSE(CXDefaults::boolForKey("ratingWithLike", false));

    // Popped in: both steps of its entrance have run.
    ASSERT_TRUE(window.pump([&] { return prompt->alpha() > 0.99 && !prompt->layer().hasAnimations(); }));
    // Beside the card, once it is in: still the screen's.
    desktop::click({40, 40});
    ASSERT_TRUE(window.pump([&] { return pressedBeneath == 2; })) << "the prompt's backdrop took the click";
    EXPECT_EQ(prompt->superview(), window.ui.get()) << "the prompt waits for its answer";

    // On its button, once it is in: the prompt's.
    desktop::click(window.centre(*rate));
    ASSERT_TRUE(
        window.pump([&] { return CXDefaults::boolForKey("ratingWithLike", false) && !prompt->superview(); }))
        << "the click on its button went beneath: " << pressedBeneath;
    EXPECT_EQ(pressedBeneath, 2);
    CXDefaults::set(std::nullopt, "playedMediaCount");
    CXDefaults::set(std::nullopt, "nextShowRatingCount");
    CXDefaults::set(std::nullopt, "ratingWithLike");
}

} // namespace
