#pragma once
// A window scene: the desktop window (or the headless host's canvas) the app's windows share.
// Its size is the screen in points; the interface orientation follows its aspect (a desktop
// window cannot turn: wider than high is landscape). Main thread only.

#include "Platform/Foundation/NSError.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIInterfaceOrientation.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
class UIScreen;
class UIWindow;
enum class UISceneSessionRole;

class UIWindowScene : public std::enable_shared_from_this<UIWindowScene> {
public:
    static std::shared_ptr<UIWindowScene> make(CGSize size, double scale = 1, UIEdgeInsets safeAreaInsets = {});
    UIWindowScene(CGSize size, double scale, UIEdgeInsets safeAreaInsets);

    // Windows of this scene in the order they joined it (not owning: windows own themselves
    // through whoever holds them, usually the app).
    std::vector<std::shared_ptr<UIWindow>> windows() const;

    CGSize size() const { return size_; }
    double scale() const { return scale_; }
    UIEdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
    // The host changed the window: windows follow, controllers hear viewWillTransition.
    void setSize(CGSize size);
    void setSafeAreaInsets(UIEdgeInsets insets);
    void setScale(double scale);

    // The system appearance; windows and views re-read their traits when it changes.
    UIUserInterfaceStyle userInterfaceStyle() const { return style_; }
    void setUserInterfaceStyle(UIUserInterfaceStyle style);
    UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::phone;
    // The session role (the app's own window unless an external display connected it) and the
    // screen it shows on (none: the main one).
    UISceneSessionRole role{};
    std::shared_ptr<UIScreen> screen;
    // Sets `idiom` and lets windows and controllers hear the new traits.
    void setIdiom(UIUserInterfaceIdiom newIdiom);
    // A pad is regular across from this width on (a desktop window narrower than it gets the
    // compact layouts, as a pad's narrow split view does).
    static constexpr double regularWidthMinimum = 700;
    UITraitCollection traitCollection() const;

    UIInterfaceOrientation interfaceOrientation() const;
    // Asks for an orientation in `mask`. Already in one: nothing happens. Otherwise the host
    // turns the window (swaps width and height) when it can; when it cannot, or the mask has
    // no orientation of the other aspect, errorHandler hears why.
    void requestGeometryUpdate(unsigned orientationMask, std::function<void(const NSError&)> errorHandler = {});
    // Set by a host that can resize its window; called with the new size in points.
    std::function<bool(CGSize)> resizeHandler;
    // Full screen: the host shows the window over its whole display, without its frame. The
    // size follows through setSize like any resize.
    bool isFullScreen() const { return fullScreen_; }
    // Asks the host to enter or leave full screen; false, and nothing changes, where the host
    // cannot (no handler, or it refused). Asking for the state it is in succeeds at once.
    bool setFullScreen(bool fullScreen);
    // Set by a host that can show its window full screen; returns whether it did.
    std::function<bool(bool)> fullScreenHandler;
    // The host's report of the state, also when the window manager changed it on its own.
    void fullScreenDidChange(bool fullScreen) { fullScreen_ = fullScreen; }
    // Set by a host whose renderer takes video pictures as they are (CALayer::videoPicture);
    // elsewhere a video view hands its layer an image.
    bool drawsVideoPictures = false;

    // Visible windows from the lowest level to the highest (equal levels: in joining order).
    std::vector<std::shared_ptr<UIWindow>> windowsByLevel() const;
    // The window that takes a touch at `point`: the highest one whose views take it.
    std::shared_ptr<UIWindow> windowForTouch(CGPoint point) const;
    // Every visible window drawn at `scale` pixels per point, at the current clock time.
    std::shared_ptr<class UIImage> renderImage(double scale) const;
    // The same drawn into `cr`, whose target is the scene's size at `scale` pixels per point.
    void render(cairo_t* cr, double scale) const;
    // Whether an animation runs in one of the visible windows, so that a host must draw the
    // next frame of it.
    bool animatesOnScreen() const;
    // Lays out the visible windows, then digests what renderImage would draw (model values:
    // running animations are the host's to follow). Equal digests draw equal pictures.
    uint64_t layoutAndDigest() const;

private:
    friend class UIWindow;
    void attach(const std::shared_ptr<UIWindow>& window);
    void detach(const UIWindow* window);
    void traitsChanged();

    CGSize size_;
    double scale_;
    UIEdgeInsets safeAreaInsets_;
    UIUserInterfaceStyle style_ = UIUserInterfaceStyle::light;
    bool fullScreen_ = false;
    std::vector<std::weak_ptr<UIWindow>> windows_;
};
