// The desktop window: a large screen whose width class follows the window, and a size that the
// user gives it and finds again at the next start.
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using SizeClass = UIUserInterfaceSizeClass;
constexpr const char* kKey = "testWindowSize";

TEST(DesktopWindow, SizeClassesFollowTheIdiomAndTheWidth) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        CGSize size;
        SizeClass horizontal, vertical;
    } cases[] = {
        {UIUserInterfaceIdiom::phone, {390, 844}, SizeClass::compact, SizeClass::regular},
        {UIUserInterfaceIdiom::phone, {844, 390}, SizeClass::compact, SizeClass::compact},
        {UIUserInterfaceIdiom::pad, {1280, 800}, SizeClass::regular, SizeClass::regular},
        {UIUserInterfaceIdiom::pad, {700, 400}, SizeClass::regular, SizeClass::regular},
        {UIUserInterfaceIdiom::pad, {699.5, 800}, SizeClass::compact, SizeClass::regular},
        {UIUserInterfaceIdiom::pad, {320, 400}, SizeClass::compact, SizeClass::regular},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        auto scene = UIWindowScene::make(c.size);
        scene->setIdiom(c.idiom);
        auto traits = scene->traitCollection();
        EXPECT_EQ(traits.userInterfaceIdiom, c.idiom);
        EXPECT_EQ(traits.horizontalSizeClass, c.horizontal);
        EXPECT_EQ(traits.verticalSizeClass, c.vertical);
    }
}

std::optional<CGSize> stored() {
    auto d = UserDefaults::standard()->dictionary(kKey);
    if (!d) return std::nullopt;
    return CGSize{d->at("width").doubleValue().value_or(0), d->at("height").doubleValue().value_or(0)};
}

CGSize openedSize() {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    EXPECT_EQ(host.open("test", {1280, 800}, kKey), std::nullopt);
    return host.scene()->size();
}

TEST(DesktopWindow, OpensLargeAndRemembersTheSizeTheUserGaveIt) {
    UserDefaults::standard()->removeObject(kKey);
    {
        UIApplication::shared().resetForTesting();
        SDLWindowHost host;
        ASSERT_EQ(host.open("test", {1280, 800}, kKey), std::nullopt);
        auto window = UIWindow::make(host.scene());
        window->makeKeyAndVisible();
        host.runOnce(0.01);
        EXPECT_EQ(host.scene()->size(), CGSize(1280, 800));
        EXPECT_EQ(window->traitCollection().userInterfaceIdiom, UIUserInterfaceIdiom::pad);
        EXPECT_EQ(window->traitCollection().horizontalSizeClass, SizeClass::regular);

        // The user drags the window narrower: the scene, the traits and the stored size follow.
        SDL_SetWindowSize(SDL_GetWindowFromID(host.windowID()), 600, 700);
        host.runOnce(0.01);
        EXPECT_EQ(host.scene()->size(), CGSize(600, 700));
        EXPECT_EQ(window->traitCollection().horizontalSizeClass, SizeClass::compact);
        EXPECT_EQ(stored(), CGSize(600, 700));

        // A screen that wants the other orientation does not turn the user's window.
        std::optional<NSError> refused;
        host.scene()->requestGeometryUpdate(UIInterfaceOrientationMask::landscape, [&](const NSError& e) { refused = e; });
        host.runOnce(0.01);
        EXPECT_TRUE(refused.has_value());
        EXPECT_EQ(host.scene()->size(), CGSize(600, 700));
        UIApplication::shared().resetForTesting();
    }
    EXPECT_EQ(openedSize(), CGSize(600, 700));
    UserDefaults::standard()->removeObject(kKey);
    UserDefaults::standard()->synchronize();
    UIApplication::shared().resetForTesting();
}

TEST(DesktopWindow, AStoredSizeThatCannotBeUsedIsNotUsed) {
    using Dictionary = PropertyListValue::Dictionary;
    struct Case {
        const char* name;
        PropertyListValue value; // an empty array: nothing stored
        CGSize opened;
    } cases[] = {
        {"nothing stored", PropertyListValue::Array{}, {1280, 800}},
        {"not a size", "1280x800", {1280, 800}},
        {"negative", Dictionary{{"width", -5}, {"height", 700}}, {1280, 800}},
        {"a text inside", Dictionary{{"width", "wide"}, {"height", 700}}, {1280, 800}},
        // Smaller than anything usable: the window opens at its minimum.
        {"tiny", Dictionary{{"width", 100}, {"height", 50}}, SDLWindowHost::minimumSize},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value.isArray()) UserDefaults::standard()->removeObject(kKey);
        else UserDefaults::standard()->set(c.value, kKey);
        EXPECT_EQ(openedSize(), c.opened);
    }
    UserDefaults::standard()->removeObject(kKey);
    UserDefaults::standard()->synchronize();
    UIApplication::shared().resetForTesting();
}

} // namespace
