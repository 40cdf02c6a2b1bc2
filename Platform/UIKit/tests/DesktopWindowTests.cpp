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
// Checks how a window's size turns into size classes, is stored under one defaults key and is used
// when the next host opens. Most tests open an SDLWindowHost, change the SDL window or push a
// window event, call runOnce so that the host takes it in, then compare the scene with the stored
// dictionary. A restart is played by letting one host go out of scope and opening another with the
// same key. The key and the shared application outlive a single test, so tests that use them reset
// both.
constexpr const char* kKey = "testWindowSize";

// The horizontal class depends on idiom and width together: a phone 844 wide is still compact,
// while a pad is regular from 700 and compact at 699.5. The vertical class differs by idiom too: a
// height of 400 is regular on a pad, 390 is compact on a phone.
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
        // Names the size in a failure message, as the expectations below are the same lines for
        // every row.
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        auto scene = UIWindowScene::make(c.size);
        scene->setIdiom(c.idiom);
        auto traits = scene->traitCollection();
        EXPECT_EQ(traits.userInterfaceIdiom, c.idiom);
        EXPECT_EQ(traits.horizontalSizeClass, c.horizontal);
        EXPECT_EQ(traits.verticalSizeClass, c.vertical);
    }
}

// Gives nullopt when no dictionary is stored under the key. A width or height that is no number
// reads as 0, so it fails the comparison in a test and cannot pass for a real size.
std::optional<CGSize> stored() {
    auto d = UserDefaults::standard()->dictionary(kKey);
    if (!d) return std::nullopt;
    return CGSize{d->at("width").doubleValue().value_or(0), d->at("height").doubleValue().value_or(0)};
}

// Plays one start of the app and gives the size the scene got; the host is gone again on return.
// EXPECT_EQ is used because the ASSERT macros return without a value and so need a void function.
CGSize openedSize() {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    EXPECT_EQ(host.open("test", {1280, 800}, kKey), std::nullopt);
    return host.scene()->size();
}

TEST(DesktopWindow, OpensLargeAndRemembersTheSizeTheUserGaveIt) {
    // A size left by an earlier run would replace the 1280x800 asked for, so the key is cleared
    // before the first open.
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
        // The new size reaches the scene and the defaults while the host runs, so each change
        // needs a turn of the loop before it is checked.
        host.runOnce(0.01);
        EXPECT_EQ(host.scene()->size(), CGSize(600, 700));
        // 600 lies under the pad's limit of 700, so the width class changes although the idiom
        // stays pad.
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
    // The first host was destroyed at the end of the block. openedSize asks for 1280x800 again, so
    // 600x700 can only come from the defaults.
    EXPECT_EQ(openedSize(), CGSize(600, 700));
    UserDefaults::standard()->removeObject(kKey);
    UserDefaults::standard()->synchronize();
    UIApplication::shared().resetForTesting();
}

TEST(DesktopWindow, AStoredSizeThatCannotBeUsedIsNotUsed) {
    using Dictionary = PropertyListValue::Dictionary;
    // A stored value is dropped as a whole when one side is unusable: width -5 with height 700
    // opens at 1280x800, not at a mix of the two. A size that is valid but too small is raised to
    // the minimum instead.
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
        // An array stands for "store nothing", and removing the key also clears what the previous
        // row stored.
        if (c.value.isArray()) UserDefaults::standard()->removeObject(kKey);
        else UserDefaults::standard()->set(c.value, kKey);
        EXPECT_EQ(openedSize(), c.opened);
    }
    UserDefaults::standard()->removeObject(kKey);
    UserDefaults::standard()->synchronize();
    UIApplication::shared().resetForTesting();
}

// The window with its title bar lies inside the usable area of its display: a size stored
// while it filled the display (maximised) comes back smaller by the frame, never with its
// bottom (the tab bar) under the panel or off the screen.
TEST(DesktopWindow, PlacedInsideTheDisplayWithItsFrame) {
    // The frame is taken off the usable area first, then the window is cut to what is left and
    // centred in it. For the first row 1050 - 30 leaves 1020 in height, so x = (1920 - 1280) / 2 =
    // 320 and y = 30 + (1020 - 800) / 2 = 140. On the second display 873 - 28 - 2 leaves 843, so
    // the wanted 1080 is cut to 843 and y = 27 + 28 = 55.
    struct Case {
        const char* name;
        CGSize wanted;
        CGRect usable;
        UIEdgeInsets frame;
        CGRect placed;
    } cases[] = {
        {"fits: centred", {1280, 800}, {0, 0, 1920, 1050}, {30, 0, 0, 0}, {320, 140, 1280, 800}},
        {"the display's size", {1920, 1050}, {0, 0, 1920, 1050}, {30, 0, 0, 0}, {0, 30, 1920, 1020}},
        {"a panel on top, a second display", {1280, 1080}, {1920, 27, 1600, 873}, {28, 2, 2, 2},
         {2080, 55, 1280, 843}},
        {"no frame known", {1600, 1000}, {0, 0, 1366, 740}, {}, {0, 0, 1366, 740}},
        {"smaller than the minimum", {100, 50}, {0, 0, 1920, 1080}, {}, {800, 340, 320, 400}},
        {"a display smaller than the minimum", {800, 600}, {0, 0, 300, 380}, {20, 0, 0, 0}, {0, 20, 320, 400}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGRect placed = SDLWindowHost::placement(c.wanted, c.usable, c.frame);
        EXPECT_EQ(placed, c.placed);
        // The minimum of 320x400 wins over the display. In the last row 300 is less than 320, the
        // window has to stick out, and the containment checks are left out.
        if (c.usable.width() >= 320 + c.frame.left + c.frame.right) {
            EXPECT_GE(placed.minY() - c.frame.top, c.usable.minY());
            EXPECT_LE(placed.maxY() + c.frame.bottom, c.usable.maxY());
        }
    }
}

// Builds the event without sending it. The braces zero every field that is not set here, and the
// caller pushes the event and runs the host.
SDL_Event windowEvent(unsigned id, Uint8 what, int w = 0, int h = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    e.window.data1 = w;
    e.window.data2 = h;
    return e;
}

// Maximised, the window keeps the size the user gave it before; closed so, it opens maximised
// again, and un-maximised it stores its own size once more.
TEST(DesktopWindow, AWindowClosedMaximisedOpensMaximisedWithItsFormerSize) {
    UserDefaults::standard()->removeObject(kKey);
    // Looks for the flag before reading it, so a dictionary with only a size counts as not
    // maximised, just like no dictionary.
    auto maximizedStored = [] {
        auto d = UserDefaults::standard()->dictionary(kKey);
        return d && d->count("maximized") && d->at("maximized").boolValue().value_or(false);
    };
    {
        UIApplication::shared().resetForTesting();
        SDLWindowHost host;
        ASSERT_EQ(host.open("test", {1280, 800}, kKey), std::nullopt);
        EXPECT_FALSE(host.openedMaximized());
        host.runOnce(0.01);
        SDL_SetWindowSize(SDL_GetWindowFromID(host.windowID()), 1000, 700);
        host.runOnce(0.01);
        ASSERT_EQ(stored(), CGSize(1000, 700));
        // The window manager maximises it: the display's size follows, the stored one stays.
        SDL_Event maximised = windowEvent(host.windowID(), SDL_WINDOWEVENT_MAXIMIZED);
        SDL_PushEvent(&maximised);
        // The maximised event has to be handled before the resize below. Otherwise 1900x1000 would
        // look like a size chosen by the user and replace the stored 1000x700.
        host.runOnce(0.01);
        SDL_SetWindowSize(SDL_GetWindowFromID(host.windowID()), 1900, 1000);
        host.runOnce(0.01);
        EXPECT_EQ(stored(), CGSize(1000, 700));
        EXPECT_TRUE(maximizedStored());
        UIApplication::shared().resetForTesting();
    }
    {
        UIApplication::shared().resetForTesting();
        SDLWindowHost host;
        ASSERT_EQ(host.open("test", {1280, 800}, kKey), std::nullopt);
        EXPECT_TRUE(host.openedMaximized());
        // The scene starts with the former size even though the host reports that it opened
        // maximised.
        EXPECT_EQ(host.scene()->size(), CGSize(1000, 700)) << "the size to come back to";
        SDL_Event restored = windowEvent(host.windowID(), SDL_WINDOWEVENT_RESTORED);
        SDL_PushEvent(&restored);
        // Handling the restored event clears the stored flag, and from then on a resize is stored
        // again, as 900x650 shows.
        host.runOnce(0.01);
        EXPECT_FALSE(maximizedStored());
        SDL_SetWindowSize(SDL_GetWindowFromID(host.windowID()), 900, 650);
        host.runOnce(0.01);
        EXPECT_EQ(stored(), CGSize(900, 650));
        UIApplication::shared().resetForTesting();
    }
    UserDefaults::standard()->removeObject(kKey);
    UserDefaults::standard()->synchronize();
    UIApplication::shared().resetForTesting();
}

} // namespace
