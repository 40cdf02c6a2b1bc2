#pragma once
// The screens the app can show on: the device's own (main) and external displays. Bounds are in
// points. Any thread; the list and the bounds are guarded by one lock.
// There is no display hot-plug here: hosts and tests attach and detach external screens.

#include "Platform/UIKit/CGGeometry.h"

#include <memory>
#include <vector>

// Posted on the default centre, with the screen as sender, after its brightness changed (by
// the app or by whatever else sets it), on the thread that changed it.
inline constexpr const char* UIScreenBrightnessDidChangeNotification = "UIScreenBrightnessDidChangeNotification";

class UIScreen : public std::enable_shared_from_this<UIScreen> {
public:
    // The device's own screen, 390 x 844 points until a host gives it its size.
    static std::shared_ptr<UIScreen> main();
    // The main screen, then the attached displays in the order they were attached.
    static std::vector<std::shared_ptr<UIScreen>> screens();

    // An external display of this size, appended to screens(); detaching removes it again.
    static std::shared_ptr<UIScreen> attach(CGSize size);
    static void detach(const std::shared_ptr<UIScreen>& screen);

    CGRect bounds() const;
    void setBounds(CGSize size);
    // The display's brightness, 0 to 1 (values outside are clamped). A desktop has no panel
    // control to ask, so a screen starts at 0.5 and keeps what the app sets. A change posts
    // UIScreenBrightnessDidChangeNotification.
    double brightness() const;
    void setBrightness(double value);
    // Pixels per point. The main screen's is the host's: the scale of the first connected scene
    // that shows on it (the app's window), 1 while none is connected; an external display's is 1.
    // Any thread: the main screen's is kept as a value that mainSceneScaleMayHaveChanged updates.
    double scale() const;
    // Reads the connected scenes again (main thread): a scene connected or gone, or its scale set.
    static void mainSceneScaleMayHaveChanged();

    explicit UIScreen(CGSize size) : size_(size) {}

private:
    CGSize size_;
    double brightness_ = 0.5;
};
