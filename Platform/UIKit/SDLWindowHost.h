#pragma once
// The desktop host: one SDL2 window showing a window scene. It pumps the main queue
// (MainLoop), redraws when something changed or animates, and turns the mouse into touches,
// the wheel into scrolls and the keyboard into key presses and text. Minimising or hiding the
// window sends the application to the background; restoring it brings it back to active.
// A desktop window is a large screen: its scene has the pad idiom, and its size classes follow
// the window as the user resizes it; only the user resizes it (orientation requests do not turn
// it). The window is the main screen: UIScreen's bounds follow its size while it is open.
// Main thread only.

#include "Platform/Foundation/NSError.h"
#include "Platform/UIKit/CGGeometry.h"

#include <memory>
#include <string>

class UIImage;
class UIWindowScene;

class SDLWindowHost {
public:
    SDLWindowHost();
    ~SDLWindowHost();
    SDLWindowHost(const SDLWindowHost&) = delete;
    SDLWindowHost& operator=(const SDLWindowHost&) = delete;

    // Opens the window of `size` points. Without a display, and with SDL_VIDEODRIVER unset, it
    // uses SDL's offscreen driver and logs that it does. With a `sizeDefaultsKey`, the window
    // opens at the size stored under that key of the standard user defaults when there is one,
    // and every size the user gives it is stored there. The window never opens larger than the
    // display's usable area nor smaller than `minimumSize`. A window last closed maximised opens
    // maximised (its stored size is the one it had before); the window with its frame lies inside
    // the usable area of the display it opens on.
    Status open(const std::string& title, CGSize size, const std::string& sizeDefaultsKey = {});
    static constexpr CGSize minimumSize{320, 400};
    // Where a window of `wanted` points goes on a display's `usable` area when the window manager
    // adds `frame` around it (title bar on top): the size kept within the room and the minimum,
    // the window centred in the room. In display coordinates, without the frame.
    static CGRect placement(CGSize wanted, CGRect usable, UIEdgeInsets frame);
    // Whether open() found the window last closed maximised and maximised it (tests of the host).
    bool openedMaximized() const;
    const std::shared_ptr<UIWindowScene>& scene() const;

    // Runs until the window is closed or stop() is called.
    void run();
    // One turn: waits at most `maxWaitSeconds` for input or due work, handles it and redraws
    // when needed. False once the window was closed.
    bool runOnce(double maxWaitSeconds);
    void stop();
    // Brings the window to the front, restoring it when minimised.
    void raise();
    // Frames drawn so far (tests of the host).
    size_t framesDrawn() const;
    // What the window shows now, read back from the renderer (tests of the host).
    std::shared_ptr<UIImage> screenshot() const;
    // SDL's id of the window (0 before open), which its window events carry.
    unsigned windowID() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
