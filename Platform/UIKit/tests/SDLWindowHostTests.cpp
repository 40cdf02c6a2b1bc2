// The desktop host on SDL's offscreen driver: it draws frames, and mouse, wheel and keyboard
// events reach the views as touches, scrolls and text.
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/CAVideoPicture.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UISlider.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL2/SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Takes whatever wheel movement reaches the view and adds it up, so a test reads one sum however
// many events made it.
struct Wheel : UIView {
    using UIView::UIView;
    CGPoint total;
    bool scrollWheel(const CGPoint& delta) override {
        total.x += delta.x;
        total.y += delta.y;
        return true;
    }
};

// SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
// number on an error. SDL copies the event, so the local one may go. A failed ASSERT leaves only
// this helper; the calling test goes on with the failure recorded.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << "event 0x" << std::hex << e.type << " filtered: " << SDL_GetError(); }

TEST(SDLWindowHost, DrawsAndTurnsMouseWheelAndKeysIntoInput) {
    // The application object is shared by all tests in the process, so state left by an earlier
    // one is cleared before the host is made.
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    auto wheel = std::make_shared<Wheel>(CGRect{0, 200, 320, 280});
    auto button = UIButton::make();
    button->setTitle(std::string("Tap"));
    button->setFrame({10, 10, 100, 44});
    int taps = 0;
    button->addTarget([&](UIControl&) { ++taps; }, UIControlEvents::touchUpInside);
    auto field = UITextField::make({10, 100, 200, 40});
    window->addSubview(button);
    window->addSubview(field);
    window->addSubview(wheel);
    window->makeKeyAndVisible();
    // The first turn draws the window, so the views are laid out before any event is aimed at
    // them.
    host.runOnce(0.01);
    EXPECT_GE(host.framesDrawn(), 1u);

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // Inside the button, which covers x 10 to 110 and y 10 to 54.
    down.button.x = 30;
    down.button.y = 30;
    push(down);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    // Both events are queued before the turn, so one turn has to handle the press and the release
    // in order.
    push(up);
    host.runOnce(0.01);
    EXPECT_EQ(taps, 1);

    // Typed text goes to the first responder, so the field has to become it before the events are
    // handled.
    field->becomeFirstResponder();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The é takes two bytes in UTF-8. snprintf keeps within SDL's fixed array and ends the string
    // with a zero.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "héllo");
    push(text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    push(key);
    host.runOnce(0.01);
    // Text and key were handled in the order they were queued: the word went in first, then
    // backspace took its last letter.
    EXPECT_EQ(field->text(), "héll");

    SDL_Event scroll{};
    scroll.wheel.mouseX = 100;
    scroll.wheel.mouseY = 300;
    // Type is the first member of every struct in the SDL_Event union, so setting it after the
    // wheel's position leaves that position alone.
    scroll.type = SDL_MOUSEWHEEL;
    scroll.wheel.windowID = 0;
    scroll.wheel.y = -1;
    // SDL reports a wheel step both whole and as a fraction. Both are filled in alike, as for a
    // wheel with plain notches.
    scroll.wheel.preciseY = -1;
    push(scroll);
    host.runOnce(0.01);
    EXPECT_EQ(wheel->total.y, 40); // one notch down: content moves up three lines' worth

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // A quit request shows in runOnce's result: false tells the loop around it to stop.
    EXPECT_FALSE(host.runOnce(0.01));
    UIApplication::shared().resetForTesting();
}

// Each section becomes one sideways row. Its 20 items of 100 points with 10 between them come to
// 2190 points, far wider than the 320-point window, so there is room to scroll.
struct WindowRows : UICollectionViewDataSource {
    int numberOfSections(UICollectionView&) override { return 4; }
    int numberOfItemsInSection(UICollectionView&, int) override { return 20; }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCell("cell", ip);
    }
};

// A list of rows that scroll sideways, in the real window: the mouse pulls it down to refresh,
// and shift with the wheel moves the row under the pointer sideways.
TEST(SDLWindowHost, MousePullsToRefreshAndShiftWheelScrollsARowSideways) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    auto list = std::make_shared<UICollectionView>(CGRect{0, 0, 320, 480}, nullptr);
    list->registerClass([] { return std::make_shared<UICollectionViewCell>(); }, "cell");
    auto rows = std::make_shared<WindowRows>();
    list->dataSource = rows;
    // The section index is ignored, so all four rows are laid out alike. The item fills its group,
    // and the group's fixed 100 by 100 points set the size of a cell.
    list->setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>([](int) {
        using Dim = NSCollectionLayoutDimension;
        auto item = NSCollectionLayoutItem::make({Dim::fractionalWidth(1), Dim::fractionalHeight(1)});
        auto section = NSCollectionLayoutSection::make(
            NSCollectionLayoutGroup::horizontal({Dim::absolute(100), Dim::absolute(100)}, {item}));
        section->interGroupSpacing = 10;
        section->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
        return section;
    }));
    auto refresh = UIRefreshControl::make();
    int pulls = 0;
    refresh->addTarget([&](UIControl&) { ++pulls; }, UIControlEvents::valueChanged);
    list->addSubview(refresh);
    window->addSubview(list);
    window->makeKeyAndVisible();
    host.runOnce(0.01);

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 160;
    down.button.y = 60;
    push(down);
    // Fourteen moves of 10 points each carry the press from y 60 down to 200, a pull of 140 points
    // made of small steps as a mouse sends them.
    for (int y = 70; y <= 200; y += 10) {
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = 160;
        move.motion.y = y;
        // Marks the button as held. A move without it would count as a sign that the release was
        // lost, and would end the drag at the first step.
        move.motion.state = SDL_BUTTON_LMASK;
        push(move);
    }
    // A copy of the press, which keeps the button and x. Only y has to follow the pointer to where
    // the drag ended.
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.y = 200;
    push(up);
    host.runOnce(0.01);
    EXPECT_EQ(pulls, 1);
    EXPECT_TRUE(refresh->isRefreshing());
    // Ended before the wheel is tried, since a list still refreshing would hold its content down
    // and the zero offset expected below would not come.
    refresh->endRefreshing();

    // The modifier state belongs to SDL and not to one event, so it has to stay set while the turn
    // handles the wheel. It is cleared afterwards, or later tests would scroll with shift held.
    SDL_SetModState(KMOD_LSHIFT);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.mouseX = 100;
    wheel.wheel.mouseY = 160; // the second row (110 to 210)
    wheel.wheel.y = -1;
    wheel.wheel.preciseY = -1;
    push(wheel);
    host.runOnce(0.01);
    SDL_SetModState(KMOD_NONE);
    // The same 40 points for one notch as on a plain wheel, turned sideways, and only in the
    // section under the pointer.
    EXPECT_EQ(list->orthogonalContentOffset(1), 40);
    EXPECT_EQ(list->orthogonalContentOffset(0), 0);
    EXPECT_EQ(list->contentOffset().y, 0) << "the list itself stays";
    UIApplication::shared().resetForTesting();
}

// A mouse double click is a double tap: a recogniser that delays touches takes it and its view
// hears nothing; a lone click reaches the view once the second has not come.
TEST(SDLWindowHost, ADoubleClickIsADoubleTapAndALoneClickReachesTheViewLater) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    // Counts the touches that come through to the view itself, apart from what the recogniser
    // makes of them.
    struct Heard : UIView {
        using UIView::UIView;
        int ended = 0;
        void touchesEnded(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) override { ++ended; }
    };
    auto view = std::make_shared<Heard>(CGRect{0, 0, 320, 480});
    int doubles = 0;
    auto twice = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == UIGestureRecognizer::State::ended) ++doubles;
    });
    // With two taps required and touches delayed, a first tap cannot be decided at once: the
    // recogniser holds the touch back until a second tap comes or the time for it is over.
    twice->numberOfTapsRequired = 2;
    twice->delaysTouchesBegan = true;
    view->addGestureRecognizer(twice);
    window->addSubview(view);
    window->makeKeyAndVisible();
    host.runOnce(0.01);
    // Queues the given number of clicks on one spot without running the host, so the events of a
    // double click are handled close together.
    auto click = [&](int times) {
        for (int i = 0; i < times; ++i) {
            SDL_Event down{};
            down.type = SDL_MOUSEBUTTONDOWN;
            down.button.button = SDL_BUTTON_LEFT;
            down.button.x = 100;
            down.button.y = 100;
            // SDL numbers the clicks of a series itself: 1 for the first press and 2 for the
            // second. The copied release carries the same number.
            down.button.clicks = Uint8(i + 1);
            push(down);
            SDL_Event up = down;
            up.type = SDL_MOUSEBUTTONUP;
            push(up);
        }
    };
    // Runs the host until the condition holds. The limit of 2000 turns makes a condition that
    // never comes true fail the test instead of hanging it, and the last call gives the final
    // answer.
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int turn = 0; turn < 2000 && !done(); ++turn) host.runOnce(0.01);
        return done();
    };
    click(2);
    ASSERT_TRUE(runUntil([&] { return doubles == 1; }));
    EXPECT_EQ(view->ended, 0) << "the view hears nothing of a double click";

    // Apart from the double click, so that it starts a tap of its own.
    const double after = Clock::currentTime() + UITapGestureRecognizer::multipleTapInterval;
    // The host keeps turning while the time passes, so anything the double click left pending is
    // done before the next click.
    ASSERT_TRUE(runUntil([&] { return Clock::currentTime() > after; }));
    click(1);
    // The touch arrives only after the recogniser gives up on a second tap, which is why this
    // waits rather than checking after one turn.
    ASSERT_TRUE(runUntil([&] { return view->ended == 1; }));
    // The lone click did not pair up with the double click before it.
    EXPECT_EQ(doubles, 1);
    UIApplication::shared().resetForTesting();
}

// A drag ends with the button's release: one the window never heard (let go outside it, or while
// the window manager held the pointer) ends where the button last was once the pointer moves
// without it, and so does a press that comes with no release before it. The pointer moving on
// with no button is no drag.
TEST(SDLWindowHost, APressWhoseReleaseWasLostEndsWhereTheButtonLastWas) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {320, 240}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    // Writes each touch phase down with its x, so one comparison checks kind, place and order
    // together.
    struct Heard : UIView {
        using UIView::UIView;
        std::vector<std::string> touches;
        // The view fills the window from its origin, so a location in the view has the same
        // numbers as the mouse event. Cutting x to a whole number keeps the expected strings
        // simple.
        void note(const char* phase, const std::vector<std::shared_ptr<UITouch>>& t) {
            CGPoint p = t.front()->location(this);
            touches.push_back(std::string(phase) + " " + std::to_string(int(p.x)));
        }
        void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& t, UIEvent*) override { note("began", t); }
        void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& t, UIEvent*) override { note("moved", t); }
        void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& t, UIEvent*) override { note("ended", t); }
    };
    auto view = std::make_shared<Heard>(CGRect{0, 0, 320, 240});
    window->addSubview(view);
    window->makeKeyAndVisible();
    host.runOnce(0.01);
    auto button = [&](Uint32 type, int x) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = 100;
        push(e);
    };
    // The state is the set of buttons held during the move: SDL_BUTTON_LMASK for a drag, 0 for a
    // pointer moving freely.
    auto motion = [&](int x, Uint32 state) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = 100;
        e.motion.state = state;
        push(e);
    };

    button(SDL_MOUSEBUTTONDOWN, 50);
    motion(80, SDL_BUTTON_LMASK);
    // The release went elsewhere: the pointer comes back with no button held.
    motion(250, 0);
    motion(260, 0);
    host.runOnce(0.01);
    // The touch ends at 80, the last place with the button held, and not at 250, where the pointer
    // came back. The move to 260 adds nothing, as no press is open any more.
    EXPECT_EQ(view->touches, (std::vector<std::string>{"began 50", "moved 80", "ended 80"}));

    view->touches.clear();
    button(SDL_MOUSEBUTTONDOWN, 30);
    // A second press while the first is still open: the host has to close the first at 30 before
    // it begins the new one at 200.
    button(SDL_MOUSEBUTTONDOWN, 200);
    motion(210, SDL_BUTTON_LMASK);
    button(SDL_MOUSEBUTTONUP, 210);
    motion(300, 0);
    host.runOnce(0.01);
    // The second press goes on as a normal drag, and its real release at 210 ends it once. The
    // move to 300 afterwards finds nothing to end.
    EXPECT_EQ(view->touches, (std::vector<std::string>{"began 30", "ended 30", "began 200", "moved 210", "ended 210"}));
    UIApplication::shared().resetForTesting();
}

// The scene's full screen is the SDL window's own (at the display's mode); a scene without a
// host that can answers that it cannot.
TEST(SDLWindowHost, TheScenesFullScreenIsTheWindows) {
    EXPECT_FALSE(UIWindowScene::make({320, 480})->setFullScreen(true)) << "no host, no full screen";

    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
    auto scene = host.scene();
    // Asks SDL for the window itself, so the scene's answer can be compared with the real window's
    // flags.
    SDL_Window* window = SDL_GetWindowFromID(host.windowID());
    ASSERT_TRUE(window);
    ASSERT_TRUE(scene->setFullScreen(true));
    EXPECT_TRUE(scene->isFullScreen());
    // SDL_WINDOW_FULLSCREEN_DESKTOP is made of two bits, and this is true if either is set. The
    // check at the end needs both to be clear.
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Changing the mode makes SDL queue window events. This turn handles them, and they must not
    // put the scene's state back.
    host.runOnce(0.05);
    EXPECT_TRUE(scene->isFullScreen()) << "the window's own events keep the state";
    ASSERT_TRUE(scene->setFullScreen(false));
    host.runOnce(0.05);
    EXPECT_FALSE(scene->isFullScreen());
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST(SDLWindowHost, FilesDroppedTogetherMakeOneDropWithAProviderEach) {
    UIApplication::shared().resetForTesting();
    SDLWindowHost host;
    ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
    auto window = UIWindow::make(host.scene());
    auto target = UIView::make(CGRect{0, 0, 320, 480});
    // One inner list for each call of the handler, holding what its providers delivered. The outer
    // size counts the drops, the inner ones the files.
    std::vector<std::vector<std::string>> drops;
    target->dropHandler = [&](const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
        // The new list goes in before any data is asked for, so every callback already has its
        // place to write to.
        drops.emplace_back();
        for (auto& provider : providers) {
            // Kept as an index and not as a reference to the inner list: a later drop can make the
            // outer vector move its elements, and a reference would then dangle.
            auto index = drops.size() - 1;
            provider->loadDataRepresentation(kFileURLTypeIdentifier, [&drops, index](std::optional<Data> data,
                                                                                       std::optional<NSError>) {
                std::string text = data ? std::string(data->bytes().begin(), data->bytes().end()) : "none";
                // The result is handed to the main queue, so the lists are changed on the main
                // thread whichever thread the data arrives on.
                DispatchQueue::main()->async([&drops, index, text] { drops[index].push_back(text); });
            });
        }
        return true;
    };
    window->addSubview(target);
    window->makeKeyAndVisible();
    host.runOnce(0.01);

    auto dropEvent = [](Uint32 type, const char* file) {
        SDL_Event e{};
        e.type = type;
        // SDL's drop events hand the string over to the receiver, which releases it with SDL_free,
        // so it has to come from SDL's own allocator. The begin and complete events carry no file.
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        return e;
    };
    push(dropEvent(SDL_DROPBEGIN, nullptr));
    push(dropEvent(SDL_DROPFILE, "/films/a.mkv"));
    push(dropEvent(SDL_DROPFILE, "/films/a.srt"));
    push(dropEvent(SDL_DROPCOMPLETE, nullptr));
    // A file with no begin, as older SDL sends them, is a drop of its own.
    push(dropEvent(SDL_DROPFILE, "/films/b.mkv"));
    // The data comes in asynchronously, so the host and the main loop take turns until everything
    // has arrived or the limit of 60 is reached. The outer size is tested first, which keeps the
    // indexing after it in range.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        host.runOnce(0.001);
        return drops.size() == 2 && drops[0].size() == 2 && drops[1].size() == 1;
    }, 60));
    // The scheme is followed by the absolute path with its own slash, which gives the three
    // slashes. The files keep the order in which they were dropped.
    EXPECT_EQ(drops[0], (std::vector<std::string>{"file:///films/a.mkv", "file:///films/a.srt"}));
    EXPECT_EQ(drops[1], std::vector<std::string>{"file:///films/b.mkv"});
    UIApplication::shared().resetForTesting();
}

// The delegate's and the centre's view of the application's state changes.
struct StateRecorder : UIApplicationDelegate {
    // Short names, without what the notifications put around them. The test compares these with
    // the posted names after raising the first letter.
    std::vector<std::string> heard;
    void applicationDidBecomeActive(UIApplication&) override { heard.push_back("didBecomeActive"); }
    void applicationWillResignActive(UIApplication&) override { heard.push_back("willResignActive"); }
    void applicationDidEnterBackground(UIApplication&) override { heard.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(UIApplication&) override { heard.push_back("willEnterForeground"); }
};

// The window's ID is passed in because the host has to tell its own window's events from those of
// another.
SDL_Event windowEvent(unsigned windowID, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowID;
    e.window.event = what;
    return e;
}

TEST(SDLWindowHost, MinimisingAndHidingTheWindowMoveTheAppToTheBackgroundAndBack) {
    // Each case gives the events of one turn, the state before and after, and the callbacks
    // expected in order. An empty list means that the events must leave the application alone.
    struct Case {
        const char* name;
        std::vector<Uint8> events;
        bool otherWindow;
        UIApplicationState start, end;
        std::vector<std::string> heard;
    } cases[] = {
        {"minimised",
         {SDL_WINDOWEVENT_MINIMIZED},
         false,
         UIApplicationState::active,
         UIApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        {"hidden",
         {SDL_WINDOWEVENT_HIDDEN},
         false,
         UIApplicationState::active,
         UIApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        {"minimised and restored",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED,
          SDL_WINDOWEVENT_FOCUS_GAINED},
         false,
         UIApplicationState::active,
         UIApplicationState::active,
         {"willResignActive", "didEnterBackground", "willEnterForeground", "didBecomeActive"}},
        {"hidden and shown",
         {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
         false,
         UIApplicationState::active,
         UIApplicationState::active,
         {"willResignActive", "didEnterBackground", "willEnterForeground", "didBecomeActive"}},
        {"minimised twice",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN},
         false,
         UIApplicationState::active,
         UIApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        // Focus is not a state change, and the first showing does not jump ahead of the launch.
        {"focus only",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
         false,
         UIApplicationState::active,
         UIApplicationState::active,
         {}},
        {"shown while launching",
         {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED},
         false,
         UIApplicationState::inactive,
         UIApplicationState::inactive,
         {}},
        {"another window minimised",
         {SDL_WINDOWEVENT_MINIMIZED},
         true,
         UIApplicationState::active,
         UIApplicationState::active,
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Application, host and window are made anew for each case, so a state reached in one does
        // not carry into the next.
        UIApplication::shared().resetForTesting();
        SDLWindowHost host;
        ASSERT_EQ(host.open("test", {320, 480}), std::nullopt);
        auto window = UIWindow::make(host.scene());
        window->makeKeyAndVisible();
        // The first turn also handles whatever SDL queued while making the window: none of
        // that may look like the user hiding it.
        auto recorder = std::make_shared<StateRecorder>();
        UIApplication::shared().delegate = recorder;
        // Sets the case's starting state directly. The case that is still launching stays
        // inactive, so a window being shown must not make it active.
        UIApplication::shared().applicationState = c.start;
        std::vector<std::string> posted;
        auto center = NotificationCenter::defaultCenter();
        // Registered for no particular name or object, so it hears whatever is posted, and the
        // prefix test keeps the application's own. The guard is declared after the list and so
        // goes first, before the list its block writes to.
        ObserverGuard observer(center, center->addObserver({}, nullptr, nullptr, [&](const Notification& n) {
            if (n.name.rfind("UIApplication", 0) == 0) posted.push_back(n.name);
        }));
        for (auto what : c.events)
            push(windowEvent(c.otherWindow ? host.windowID() + 1000 : host.windowID(), what));
        // A hidden or minimised window does not end the loop: the turn still reports that the
        // program goes on.
        EXPECT_TRUE(host.runOnce(0.01));
        EXPECT_EQ(UIApplication::shared().applicationState, c.end);
        EXPECT_EQ(recorder->heard, c.heard);
        // Every delegate callback comes with its notification, in the same order.
        ASSERT_EQ(posted.size(), c.heard.size());
        // Raises the first letter before searching: "didEnterBackground" is looked for as
        // "DidEnterBackground" inside the notification's name. The size check above keeps both
        // lists in range.
        for (size_t i = 0; i < posted.size(); ++i)
            EXPECT_NE(
                posted[i].find(std::string(1, char(std::toupper(c.heard[i][0]))) + c.heard[i].substr(1)),
                std::string::npos)
                << posted[i];
    }
    UIApplication::shared().resetForTesting();
}

} // namespace

namespace {

// Encodes a picture so that two can be compared as bytes. If the encoding fails the result is
// empty data; the image itself must not be null.
Data png(const std::shared_ptr<UIImage>& image) {
    auto encoded = image->pngData();
    return encoded ? *encoded : Data();
}

// A window of labels, a field, a slider, an image and a shape, settled: drawn once and idle.
struct DrawingScreen {
    // Declared first, so it is in force before the host and the views are made and is the last to
    // go. Time moves only when a test advances it, which is what makes exact frame counts
    // possible.
    ScopedManualClock clock{100};
    SDLWindowHost host;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UILabel> label = UILabel::make({10, 10, 300, 30});
    std::shared_ptr<UITextField> field = UITextField::make({10, 50, 300, 30});
    std::shared_ptr<UISlider> slider = UISlider::make({10, 90, 300, 30});
    std::shared_ptr<UIImageView> imageView = UIImageView::make();
    std::shared_ptr<UIView> box = UIView::make({10, 180, 100, 100});
    std::shared_ptr<CAShapeLayer> shape = CAShapeLayer::make();

    DrawingScreen() {
        UIApplication::shared().resetForTesting();
        // Leaves the window null if the host does not open. A constructor cannot fail a test by
        // itself, so each test asserts the window before using the screen.
        if (host.open("test", {320, 480})) return;
        window = UIWindow::make(host.scene());
        window->setBackgroundColor(UIColor::white());
        label->setText("Hello");
        field->borderStyle = UITextField::BorderStyle::line;
        slider->setValue(0.25);
        imageView->setFrame({120, 180, 40, 40});
        box->setBackgroundColor(UIColor(0.2, 0.4, 0.8, 1));
        shape->setFrame({200, 180, 100, 100});
        shape->path = UIBezierPath::ovalIn({0, 0, 60, 60});
        shape->fillColor = UIColor(1, 0, 0, 1);
        for (auto& v : std::vector<std::shared_ptr<UIView>>{label, field, slider, imageView, box}) window->addSubview(v);
        // The shape is a bare layer on the window with no view around it, so changes to it have to
        // be noticed without a view's help.
        window->layer().addSublayer(shape);
        window->makeKeyAndVisible();
        // Frames drawn while the screen is built are over before a test reads its first count.
        settle();
    }
    // Runs before the members are destroyed, so the application lets go of its state while host
    // and views still exist.
    ~DrawingScreen() { UIApplication::shared().resetForTesting(); }

    // Turns until a turn draws nothing (a change may take one more frame to settle).
    void settle() {
        // The count before and after a turn tells whether it drew. Ten turns are the limit, so a
        // window that keeps redrawing cannot hang here; the frame count in the test then shows it.
        for (int i = 0; i < 10; ++i) {
            size_t before = host.framesDrawn();
            host.runOnce(0);
            if (host.framesDrawn() == before) return;
        }
    }
    // One turn of the host that runs `work` on the main queue.
    void turnWith(std::function<void()> work) {
        // The work is queued before the turn starts, so the same turn runs it and is expected to
        // draw what it changed.
        DispatchQueue::main()->async(std::move(work));
        host.runOnce(0.5);
    }
    // The window's pixels equal what the tree looks like now.
    bool showsTheTree() {
        auto shown = host.screenshot();
        // Renders the tree afresh, independent of which frames the host chose to draw. A change
        // the host missed leaves the old pixels in the window, and the two differ.
        auto expected = host.scene()->renderImage(1);
        return shown && png(shown) == png(expected);
    }
};

} // namespace

TEST(SDLWindowHostDrawing, ASettledWindowDrawsNothingForWorkThatChangesNothing) {
    DrawingScreen screen;
    ASSERT_TRUE(screen.window);
    ASSERT_GE(screen.host.framesDrawn(), 1u);
    ASSERT_TRUE(screen.showsTheTree());
    size_t drawn = screen.host.framesDrawn();
    // Repeated 50 times, so that even a redraw that comes only now and then would raise the count.
    for (int i = 0; i < 50; ++i) {
        // The same values again, layout asked for, a timer that fires: nothing to show.
        screen.turnWith([&] {
            // These are the values the screen was built with. A setter that asked for a redraw
            // without comparing would show here as an extra frame.
            screen.label->setText("Hello");
            screen.box->setFrame({10, 180, 100, 100});
            screen.box->layer().cornerRadius = 0;
            screen.slider->setValue(0.25);
            screen.window->setNeedsLayout();
        });
        DispatchQueue::main()->asyncAfter(0.25, [] {});
        // The timer is due after 0.25 and the clock goes on by 0.5, so it fires in the next turn.
        // Waking up for it must not count as a reason to draw.
        screen.clock.advance(0.5);
        screen.host.runOnce(0);
    }
    EXPECT_EQ(screen.host.framesDrawn(), drawn);
}

TEST(SDLWindowHostDrawing, EveryVisibleChangeIsDrawnAtItsNextTurn) {
    // Some cases call a setter and others assign a member such as textColor, placeholder or
    // cornerRadius. Both ways have to lead to a frame, with no call from the test to ask for one.
    struct Case {
        const char* name;
        std::function<void(DrawingScreen&)> change;
    } cases[] = {
        {"label text", [](DrawingScreen& s) { s.label->setText("Goodbye"); }},
        {"label colour field", [](DrawingScreen& s) { s.label->textColor = UIColor(1, 0, 0, 1); }},
        {"field text", [](DrawingScreen& s) { s.field->setText(std::string("typed")); }},
        {"field placeholder field", [](DrawingScreen& s) { s.field->placeholder = "Search"; }},
        {"slider value", [](DrawingScreen& s) { s.slider->setValue(0.75); }},
        {"layer corner radius", [](DrawingScreen& s) { s.box->layer().cornerRadius = 30; }},
        {"layer border", [](DrawingScreen& s) { s.box->layer().borderWidth = 4; }},
        {"layer background", [](DrawingScreen& s) { s.box->layer().backgroundColor = UIColor(0, 1, 0, 1); }},
        {"view frame", [](DrawingScreen& s) { s.box->setFrame({40, 200, 100, 100}); }},
        {"view alpha", [](DrawingScreen& s) { s.box->setAlpha(0.5); }},
        {"view hidden", [](DrawingScreen& s) { s.box->setHidden(true); }},
        {"view transform", [](DrawingScreen& s) { s.box->setTransform(CGAffineTransform::scale(0.5, 0.5)); }},
        {"subview added",
         [](DrawingScreen& s) {
             // Placed below the box, which ends at y 280, so nothing covers the new view and its
             // black shows.
             auto v = UIView::make({0, 300, 50, 50});
             v->setBackgroundColor(UIColor::black());
             s.window->addSubview(v);
         }},
        {"subview removed", [](DrawingScreen& s) { s.box->removeFromSuperview(); }},
        {"shape path", [](DrawingScreen& s) { s.shape->path = UIBezierPath::rect({0, 0, 80, 20}); }},
        {"image", [](DrawingScreen& s) {
             uint8_t red[4 * 4 * 4];
             // Sixteen opaque red pixels in BGRA order: blue 0, green 0, red 255, alpha 255. A row
             // is 4 × 4 = 16 bytes, the stride given below.
             for (int i = 0; i < 16; ++i) red[i * 4] = 0, red[i * 4 + 1] = 0, red[i * 4 + 2] = 255, red[i * 4 + 3] = 255;
             s.imageView->setImage(UIImage::fromBGRA(red, 4, 4, 16));
         }},
        {"dark appearance", [](DrawingScreen& s) { s.host.scene()->setUserInterfaceStyle(UIUserInterfaceStyle::dark); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so the change is measured against the same settled picture
        // and not on top of earlier ones.
        DrawingScreen screen;
        ASSERT_TRUE(screen.window);
        auto before = screen.host.screenshot();
        size_t drawn = screen.host.framesDrawn();
        screen.turnWith([&] { c.change(screen); });
        // At least one frame and not exactly one, as a change may take another frame to settle.
        // The comparison after it requires that the first turn already shows the result.
        EXPECT_GT(screen.host.framesDrawn(), drawn);
        EXPECT_TRUE(screen.showsTheTree());
        // The change shows (the case is not a no-op), and once shown the window is idle again.
        EXPECT_NE(png(screen.host.screenshot()), png(before));
        screen.settle();
        // Read again after settling. From here on a turn with empty work has to leave the count as
        // it is.
        drawn = screen.host.framesDrawn();
        screen.turnWith([] {});
        EXPECT_EQ(screen.host.framesDrawn(), drawn);
    }
}

TEST(SDLWindowHostDrawing, AnAnimationDrawsUntilItEndsAndItsLastFrameShowsTheModel) {
    DrawingScreen screen;
    ASSERT_TRUE(screen.window);
    size_t drawn = screen.host.framesDrawn();
    screen.turnWith([&] { UIView::animate(0.2, [&] { screen.box->setAlpha(0.2); }); });
    // The turn that starts the animation draws its first frame. With the clock standing still
    // there is nothing further to show until time is advanced.
    EXPECT_EQ(screen.host.framesDrawn(), drawn + 1);
    // Half of the 0.2 seconds. Window and fresh rendering are compared at the same standing time,
    // so both must show the same value between start and end.
    screen.clock.advance(0.1);
    screen.host.runOnce(0);
    EXPECT_EQ(screen.host.framesDrawn(), drawn + 2);
    EXPECT_TRUE(screen.showsTheTree()); // half way
    // Brings the time to 0.3, past the end at 0.2. One more frame is due, to replace the half-way
    // picture with the final one.
    screen.clock.advance(0.2);
    screen.host.runOnce(0);
    EXPECT_EQ(CALayer::animatingLayerCount(), 0u);
    EXPECT_EQ(screen.host.framesDrawn(), drawn + 3);
    EXPECT_TRUE(screen.showsTheTree());
    // No layer is animating any more, so further turns must not draw. An animation never taken off
    // the list would keep the count rising.
    for (int i = 0; i < 10; ++i) screen.turnWith([] {});
    EXPECT_EQ(screen.host.framesDrawn(), drawn + 3);
}

// A view drawing from its own state asks for the redraw itself.
TEST(SDLWindowHostDrawing, SetNeedsDisplayOfAViewInTheWindowDraws) {
    // Its colour is a plain member read only while drawing, so nothing in the tree changes when it
    // is set, and without setNeedsDisplay the host could not know.
    struct Dot : UIView {
        using UIView::UIView;
        UIColor color = UIColor::black();
        void draw(cairo_t* cr, const CGRect&) override {
            cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
            cairo_paint(cr);
        }
    };
    DrawingScreen screen;
    ASSERT_TRUE(screen.window);
    auto dot = std::make_shared<Dot>(CGRect{0, 400, 40, 40});
    screen.turnWith([&] { screen.window->addSubview(dot); });
    screen.settle();
    // Read after adding the view has settled, so only the requests below can raise it.
    size_t drawn = screen.host.framesDrawn();
    // Belongs to no window, so its request for a redraw must not cost the window a frame.
    auto detached = std::make_shared<Dot>(CGRect{0, 0, 10, 10});
    screen.turnWith([&] { detached->setNeedsDisplay(); });
    EXPECT_EQ(screen.host.framesDrawn(), drawn);
    screen.turnWith([&] {
        dot->color = UIColor(0, 0, 1, 1);
        dot->setNeedsDisplay();
    });
    // Setting the colour and asking for the redraw in one turn makes one frame, and that frame has
    // the new colour.
    EXPECT_EQ(screen.host.framesDrawn(), drawn + 1);
    EXPECT_TRUE(screen.showsTheTree());
}

namespace {

// A 64x32 NV12 picture, red on the left half and blue on the right (BT.709 video range); its
// image, made only where the tree cannot hand it over, has the same halves.
std::shared_ptr<CAVideoPicture> redBluePicture(int& imagesMade) {
    constexpr int w = 64, h = 32;
    struct Planes {
        // NV12 stores one luma byte per pixel, 64 × 32 = 2048, and then one pair of chroma bytes
        // for every block of two by two pixels: 16 rows of 32 pairs, 1024 bytes.
        std::vector<uint8_t> luma = std::vector<uint8_t>(w * h), chroma = std::vector<uint8_t>(w * h / 2);
    };
    auto planes = std::make_shared<Planes>();
    // In BT.709 video range pure red has a luma of 16 + 219 × 0.2126 = 62.6, stored as 63, and
    // pure blue 16 + 219 × 0.0722 = 31.8, stored as 32.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) planes->luma[size_t(y * w + x)] = x < w / 2 ? 63 : 32;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            // Chroma has half as many columns, so the border between the colours is at 16 here
            // where it is at 32 in the luma plane.
            bool red = x < w / 4;
            // Cb comes first in each pair and Cr after it. A pair takes two bytes, so the 32 pairs
            // of a row fill 64 bytes, which makes the chroma stride equal to the luma's.
            planes->chroma[size_t(y * w + 2 * x)] = red ? 102 : 240;
            planes->chroma[size_t(y * w + 2 * x + 1)] = red ? 240 : 118;
        }
    auto picture = std::make_shared<CAVideoPicture>();
    picture->layout = CAVideoPicture::Layout::nv12;
    picture->width = w, picture->height = h;
    picture->planes[0] = planes->luma.data(), picture->strides[0] = w;
    picture->planes[1] = planes->chroma.data(), picture->strides[1] = w;
    picture->displaySize = {w, h};
    // The plane pointers above are raw and point into this object. The picture keeps it alive;
    // without that they would dangle as soon as this function returns.
    picture->owner = planes;
    // Counts each time an image is asked for. This is how the test learns which way the picture
    // was drawn, as the colours are meant to be the same either way.
    picture->makeImage = [&imagesMade] {
        ++imagesMade;
        return UIImage::filledBGRA(w, h, [](uint8_t* pixels, int stride) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Rows are found by the stride handed in, which may be larger than 64 × 4
                    // bytes. The bytes are in BGRA order, so red is the third.
                    uint8_t* p = pixels + y * stride + x * 4;
                    bool red = x < w / 2;
                    p[0] = red ? 0 : 255, p[1] = 0, p[2] = red ? 255 : 0, p[3] = 255;
                }
            return true;
        });
    };
    return picture;
}

// A pixel that could not be read counts as not near. The tolerance of 0.1 is wider than for drawn
// colours, as a video picture is converted from YUV and scaled on its way to the screen.
bool near(const std::optional<UIColor>& c, double r, double g, double b) {
    return c && std::abs(c->red - r) < 0.1 && std::abs(c->green - g) < 0.1 && std::abs(c->blue - b) < 0.1;
}

std::string describe(const std::optional<UIColor>& c) {
    return c ? std::to_string(c->red) + "," + std::to_string(c->green) + "," + std::to_string(c->blue) : "none";
}

} // namespace

// A video picture goes to the renderer as it is, under what the tree draws above it (opaque or
// translucent); where it is turned or faded it is drawn from its image instead.
TEST(SDLWindowHostDrawing, VideoPicturesShowUnderTheViewsAboveThem) {
    // The expected number of images tells the two ways apart: 0 where the picture goes to the
    // renderer as it is, 1 where it is drawn from its image. An alpha of 0.999 is enough for the
    // second way and still leaves the colours within tolerance.
    struct Case {
        const char* name;
        std::function<void(UIView& holder)> setUp;
        int imagesMade;
    } cases[] = {
        {"upright", [](UIView&) {}, 0},
        {"in a fading view", [](UIView& holder) { holder.setAlpha(0.999); }, 1},
        {"half turned", [](UIView& holder) { holder.setTransform(CGAffineTransform::rotation(M_PI)); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingScreen screen;
        ASSERT_TRUE(screen.window);
        // A scene that does not take video pictures would draw them from images in all cases, and
        // a count of 0 could not be expected.
        ASSERT_TRUE(screen.host.scene()->drawsVideoPictures);
        int imagesMade = 0;
        // The picture fills x 20..180, y 300..380: red on the left, blue on the right.
        auto holder = UIView::make({20, 300, 160, 80});
        auto video = UIView::make({0, 0, 160, 80});
        video->layer().videoPicture = redBluePicture(imagesMade);
        // Stretches the picture to fill the layer. 64 by 32 and 160 by 80 have the same
        // proportions, so the border between red and blue falls on the middle, x 100 in the
        // window.
        video->layer().contentsGravity = CALayerContentsGravity::resize;
        holder->addSubview(video);
        // Covers x 20 to 60 and y 300 to 340 in the window, over the red half. The veil below
        // covers x 140 to 180 and y 340 to 380, over the blue one.
        auto opaque = UIView::make({0, 0, 40, 40});
        opaque->setBackgroundColor(UIColor::white());
        auto veil = UIView::make({120, 40, 40, 40});
        veil->setBackgroundColor(UIColor(1, 1, 1, 0.5));
        holder->addSubview(opaque);
        holder->addSubview(veil);
        // Applied before the holder joins the window, so the very first frame already has the fade
        // or the turn.
        c.setUp(*holder);
        screen.turnWith([&] { screen.window->addSubview(holder); });
        screen.settle();
        auto shot = screen.host.screenshot();
        ASSERT_TRUE(shot);
        // Turned by half, the picture's halves and the overlays swap sides about the centre.
        bool turned = std::string(c.name) == "half turned";
        // The holder's centre is (100, 340) in the window, and half a turn about it takes (x, y)
        // to (200 - x, 680 - y). The point (70, 350) is then read at (130, 330), so the checks
        // below serve all cases unchanged.
        auto at = [&](int x, int y) { return turned ? shot->pixel(200 - x, 680 - y) : shot->pixel(x, y); };
        // The first two points lie clear of both overlays: (70, 350) is 50 points into the holder,
        // on the red side, and (130, 320) is 110 points in, on the blue side and left of the veil.
        EXPECT_TRUE(near(at(70, 350), 1, 0, 0)) << describe(at(70, 350));
        EXPECT_TRUE(near(at(130, 320), 0, 0, 1)) << describe(at(130, 320));
        EXPECT_TRUE(near(at(30, 310), 1, 1, 1)) << "the view above: " << describe(at(30, 310));
        // White at half strength over blue: red and green come to 0.5 and blue stays at 1. If the
        // picture were missing under the veil, or lay above it, the sum would be another.
        EXPECT_TRUE(near(at(170, 370), 0.5, 0.5, 1)) << "the veiled corner: " << describe(at(170, 370));
        // An exact count: an image made anew for a later frame or for the screenshot would raise
        // it above 1.
        EXPECT_EQ(imagesMade, c.imagesMade);
    }
}
