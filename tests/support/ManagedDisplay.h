#pragma once
// The app's window on an X display of the test's own (Xvfb) with a window manager (openbox), and
// the real pointer (xdotool), which moves onto a control before it presses, as a person's does.
// Header-only: only test programs that link the UI kit include it.

#include "tests/support/DesktopWindow.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace desktop {

// A program of the display's, ended by its own id when the test ends.
class DisplayProgram {
public:
    DisplayProgram() = default;
    DisplayProgram(const DisplayProgram&) = delete;
    DisplayProgram& operator=(const DisplayProgram&) = delete;
    ~DisplayProgram() { stop(); }
    bool start(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // It ends with the test, also when the test is killed for its time, and holds none of
            // its output: the test run waits for every holder of that to close.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execvp(args[0], args.data());
            _exit(127);
        }
        return pid_ > 0;
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A 1600x1000 display (or `screen`) with openbox managing its windows; SDL opens its window there.
class ManagedDisplay {
public:
    explicit ManagedDisplay(double wait) : wait_(wait) {}
    // Empty when it runs, else why not.
    std::optional<std::string> start(const std::string& screen = "1600x1000") {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        // Xvfb picks a free display and writes its number once it takes connections.
        const bool spawned = server_.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                            screen + "x24", "-nolisten", "tcp"});
        close(fds[1]);
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        char c = 0;
        while (spawned && poll(&readable, 1, int(wait_ * 1000)) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return "Xvfb did not start (scripts/setup installs it)";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (!manager_.start({"openbox", "--sm-disable"}))
            return "openbox did not start (scripts/setup installs it)";
        // A window mapped while openbox is still taking the display over can stay unmapped: the
        // window opens only once openbox names its desktops on the root window.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_);
        for (;;) {
            auto desktops = Subprocess::run({"xdotool", "get_num_desktops"});
            if (desktops.exitCode == 0 && std::atoi(desktops.out.c_str()) > 0) break;
            if (!manager_.running()) return "openbox ended before it managed the display";
            if (std::chrono::steady_clock::now() > until) return "openbox did not take the display over";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    bool managerRunning() const { return manager_.running(); }
    ~ManagedDisplay() {
        manager_.stop();
        server_.stop();
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

private:
    double wait_;
    DisplayProgram server_, manager_;
};

// The window opened on a managed display, and the real pointer over it.
class ManagedWindow {
public:
    explicit ManagedWindow(double wait) : display(wait), window(wait) {}

    // Empty once the window stands framed by the window manager at `size`, else why not.
    std::optional<std::string> open(CGSize size, std::shared_ptr<UIViewController> root) {
        if (auto failed = display.start()) return failed;
        if (auto failed = window.open(size, std::move(root))) return failed->localizedDescription();
        auto sdlWindow = SDL_GetWindowFromID(window.host.windowID());
        // Framed below a title bar: the window's points are not the screen's.
        if (!window.pump([&] {
                int top = 0;
                return display.managerRunning() &&
                       SDL_GetWindowBordersSize(sdlWindow, &top, nullptr, nullptr, nullptr) == 0 && top > 0 &&
                       origin().x > 0 && origin().y > 0;
            }))
            return "the window manager placed no frame around the window";
        if (!window.reach(size)) return "the window did not take its size";
        return std::nullopt;
    }

    // The window's top left corner on the screen.
    CGPoint origin() const {
        int x = 0, y = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(window.host.windowID()), &x, &y);
        return {double(x), double(y)};
    }
    // The real pointer onto a point of the window, once the window has heard it get there.
    ::testing::AssertionResult pointTo(CGPoint at) {
        const CGPoint o = origin();
        const int x = int(std::lround(at.x)), y = int(std::lround(at.y));
        auto moved = Subprocess::run(
            {"xdotool", "mousemove", std::to_string(int(o.x) + x), std::to_string(int(o.y) + y)});
        if (moved.exitCode != 0) return ::testing::AssertionFailure() << "xdotool: " << moved.err;
        int heardX = -1, heardY = -1;
        if (!window.pump([&] {
                SDL_GetMouseState(&heardX, &heardY);
                return heardX == x && heardY == y;
            }))
            return ::testing::AssertionFailure() << "the window heard the pointer at " << heardX << ","
                                                 << heardY << ", not at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }
    // `action` is xdotool's click, mousedown or mouseup; `button` 1 is the left one, 3 the right.
    ::testing::AssertionResult press(const char* action = "click", const char* button = "1") {
        auto done = Subprocess::run({"xdotool", action, button});
        if (done.exitCode != 0) return ::testing::AssertionFailure() << "xdotool: " << done.err;
        // The press is in the window's queue once the server has it; a turn takes it.
        window.pump([] {
            return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) == 0;
        });
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult clickAt(CGPoint at) {
        if (auto moved = pointTo(at); !moved) return moved;
        return press();
    }
    ::testing::AssertionResult clickView(const UIView& view) { return clickAt(window.centre(view)); }

    // The display goes after the window.
    ManagedDisplay display;
    Window window;
};

} // namespace desktop
