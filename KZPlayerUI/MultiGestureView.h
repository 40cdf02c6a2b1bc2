#pragma once
// The transparent layer over the video that turns touches into player commands: a tap toggles
// the controls; a double tap plays, pauses or jumps by where it lands; a long press plays fast
// while held; a vertical swipe sets the brightness (left half) or the system volume (right
// half); a horizontal swipe scrubs; a pinch switches between aspect fit and fill (on the desktop
// each control + wheel notch does, by its direction). Changes are reported through the
// coordinator's on-screen messages.
//
// It also holds the screen's hidden system volume view (VolumeRepresentView) and follows the
// system output volume, so that a change from any source shows the volume message.
//
// A UI kit view with recognizers, placed in the declarative screen by MultiGestureView::bridge.
// The root lets it take touches only while the screen is unlocked. Main thread only.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Declarative/View.h"
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <optional>

class MPVolumeView;
class UILongPressGestureRecognizer;
class UIPanGestureRecognizer;

enum class DoubleTapArea { left, middle, right };
enum class SwipeGestureType { brightness, volume, progress, unknown };

struct LongPressDragState {
    enum class Kind { dragging, inactive, pressing };
    Kind kind = Kind::inactive;
    CGSize translation; // while dragging
    static LongPressDragState inactive() { return {}; }
    bool operator==(const LongPressDragState&) const = default;
};

// The bridge of the system volume view: made once, almost invisible, referenced by the
// coordinator's mpVolumeView.
struct VolumeRepresentView {
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator;
    std::shared_ptr<MPVolumeView> makeUIView() const;
};

class MultiGestureView : public UIView {
public:
    static std::shared_ptr<MultiGestureView> make(LongPressDragState longPressState, bool hasBeganDrag,
                                                  SwipeGestureType swipeGestureType,
                                                  std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator);
    MultiGestureView(LongPressDragState longPressState, bool hasBeganDrag, SwipeGestureType swipeGestureType,
                     std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator);
    ~MultiGestureView() override;

    // The view in the declarative tree, filling what it is offered.
    static AnyView bridge(std::shared_ptr<MultiGestureView> view);

    std::optional<CGPoint> tapLocation;
    CGSize viewSize;
    bool isLockingForward = false;
    LongPressDragState longPressState;
    bool hasBeganDrag = false;
    bool hasReceiveInitVolume = false;
    CGFloat brightnessTrackValue = 1.0;
    SwipeGestureType swipeGestureType = SwipeGestureType::unknown;
    float swipeProgressStartValue = 0;
    float swipeProgressValue = 0;
    CGFloat lastSwipeImpactTranslationValue = 0;
    const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator;
    static constexpr CGFloat adjustSensitivity = 0.00008;

    DoubleTapArea tapArea() const;
    void handleDoubleTap();
    void handleMagnification(double magnification);
    // A step of the desktop's pinch, at its magnification since it began.
    void handleMagnificationStep(double magnification);
    void applyLongPressSpeed();
    void handleVolumeChange(float volume);
    static std::string volumeText(float volume);

    void layoutSubviews() override;

private:
    void setUp();
    void updateLongPress(UILongPressGestureRecognizer& press);
    void endLongPress();
    void swipeChanged(UIPanGestureRecognizer& pan);
    void beginSwipe(CGFloat vx, CGFloat vy, CGFloat translationX);
    void continueSwipe(CGFloat vx, CGFloat vy, CGFloat translationX);
    void updateBrightness(CGFloat velocity);
    void updateVolume(CGFloat velocity);
    void updateProgress(CGFloat velocity, CGFloat translation);
    void swipeEnded();
    void syncSwipeState();
    void hideOSD();
    void setMagnifiedContentMode(UIViewContentMode mode);

    // Where the current touch went down, in this view.
    CGPoint touchStart_;
    // The desktop's pinch as its last step left it.
    double lastMagnificationStep_ = 1;
    std::shared_ptr<UILongPressGestureRecognizer> longPress_;
    std::shared_ptr<MPVolumeView> volumeView_;
    AnyCancellable volumeObservation_;
};
