/*
 * Turns touches on a transparent view into calls on the shared player coordinator. setUp attaches
 * the recognizers, whose closures hold the view weakly and pass events to the handlers, while a
 * touch tracker records the positions that the tap, press and swipe handlers use. longPressState
 * and swipeGestureType arbitrate: a swipe is ignored unless the press state is inactive, and its
 * first accepted change picks brightness, volume or progress, which later changes adjust until the
 * swipe ends. Feedback goes out as coordinator messages; the one for volume waits for the system
 * volume observation.
 */
#include "KZPlayerUI/MultiGestureView.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/SizePreference.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Declarative/GeometryReader.h"
#include "Platform/Declarative/Views.h"
#include "Platform/MediaPlayer/MPVolumeView.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

void lightImpact() {
    UIImpactFeedbackGenerator generator(UIImpactFeedbackGenerator::FeedbackStyle::light);
    generator.prepare();
    generator.impactOccurred();
}

// Sees every touch of the layer without ever taking one: where it went down and where it is.
class TouchTracker final : public UIGestureRecognizer {
public:
    // Both callbacks may be left unset. A lifted and a cancelled touch share onEnd, so the
    // listener cannot tell them apart.
    std::function<void(const UITouch&, bool began)> onTouch;
    std::function<void()> onEnd;
    void touchesBegan(const UITouch& t) override {
        UIGestureRecognizer::touchesBegan(t);
        if (onTouch) onTouch(t, true);
    }
    void touchesMoved(const UITouch& t) override {
        UIGestureRecognizer::touchesMoved(t);
        if (onTouch) onTouch(t, false);
    }
    void touchesEnded(const UITouch& t) override {
        UIGestureRecognizer::touchesEnded(t);
        if (onEnd) onEnd();
    }
    void touchesCancelled(const UITouch& t) override {
        UIGestureRecognizer::touchesCancelled(t);
        if (onEnd) onEnd();
    }
};

struct GestureBridge final : UIViewRepresentable {
    std::shared_ptr<MultiGestureView> view;
    // Hands out the one existing view instead of building a new one, so the gesture state survives
    // when the declarative tree is rebuilt.
    std::shared_ptr<UIView> makeUIView(Context&) const override { return view; }
    void updateUIView(UIView&, Context&) const override {}
};

// The long press and swipe closures treat every state outside these two as the end of the gesture;
// the pinch closure ignores such states.
bool active(UIGestureRecognizer::State s) {
    return s == UIGestureRecognizer::State::began || s == UIGestureRecognizer::State::changed;
}

} // namespace

std::shared_ptr<MPVolumeView> VolumeRepresentView::makeUIView() const {
    auto view = MPVolumeView::make();
    // Published on the coordinator because updateVolume reads and sets the system volume through
    // this reference.
    coordinator->mpVolumeView = view;
    view->setAlpha(0.0001);
    return view;
}

std::shared_ptr<MultiGestureView> MultiGestureView::make(LongPressDragState longPressState, bool hasBeganDrag,
                                                         SwipeGestureType swipeGestureType,
                                                         std::shared_ptr<Coordinator> coordinator) {
    auto view = std::make_shared<MultiGestureView>(longPressState, hasBeganDrag, swipeGestureType,
                                                   std::move(coordinator));
    // setUp calls shared_from_this, which works only once a shared pointer owns the object, so it
    // cannot run in the constructor. A view constructed directly, without this call, has no
    // recognizers and no volume view.
    view->setUp();
    return view;
}

MultiGestureView::MultiGestureView(LongPressDragState longPressState, bool hasBeganDrag,
                                   SwipeGestureType swipeGestureType, std::shared_ptr<Coordinator> coordinator)
    : longPressState(longPressState), hasBeganDrag(hasBeganDrag), swipeGestureType(swipeGestureType),
      coordinator(std::move(coordinator)) {
    setBackgroundColor(UIColor::clear());
    accessibilityIdentifier = "gestureLayer";
}

MultiGestureView::~MultiGestureView() = default;

AnyView MultiGestureView::bridge(std::shared_ptr<MultiGestureView> view) {
    auto bridge = std::make_shared<GestureBridge>();
    bridge->view = view;
    // The bridge keeps the view alive; the size callback holds it weakly and does nothing once it
    // is gone.
    std::weak_ptr<MultiGestureView> weak = view;
    // The layer's size reaches it as a preference, after each layout.
    return GeometryReader([bridge](CGSize size) { return Representable(bridge).preference<SizePreference>(size); })
        .onPreferenceChange<SizePreference>([weak](const CGSize& size) {
            if (auto self = weak.lock()) self->viewSize = size;
        });
}

void MultiGestureView::setUp() {
    // The view owns the recognizers and the observation, and these own their closures, so a strong
    // capture would be a cycle that keeps the view alive for good.
    std::weak_ptr<MultiGestureView> weak = std::static_pointer_cast<MultiGestureView>(shared_from_this());
    volumeView_ = VolumeRepresentView{coordinator}.makeUIView();
    addSubview(volumeView_);
    // The first value (given at once) only sets the level; later ones show it.
    volumeObservation_ = AVAudioSession::sharedInstance()->observeOutputVolume([weak](float volume) {
        if (auto self = weak.lock()) self->handleVolumeChange(volume);
    });

    // Recognizers hear a touch in the order added: the long press first, so that the tracker
    // already knows whether it failed.
    longPress_ = std::make_shared<UILongPressGestureRecognizer>([weak](UIGestureRecognizer& r) {
        auto self = weak.lock();
        if (!self) return;
        if (active(r.state()))
            self->updateLongPress(static_cast<UILongPressGestureRecognizer&>(r));
        else
            self->endLongPress();
    });
    // The finger must rest 0.3 s within 10 points. Moving further before that fails the press,
    // which the tracker below notices and which frees the touch for a swipe.
    longPress_->minimumPressDuration = 0.3;
    longPress_->allowableMovement = 10;
    longPress_->cancelsTouchesInView = false;
    addGestureRecognizer(longPress_);

    auto tracker = std::make_shared<TouchTracker>();
    tracker->onTouch = [weak](const UITouch& touch, bool began) {
        auto self = weak.lock();
        if (!self) return;
        CGPoint at = touch.location(self.get());
        self->tapLocation = at;
        if (began) {
            // The start point is kept apart from tapLocation, which follows the finger: the press
            // offset and the choice of screen half for a swipe are both measured from where the
            // touch began.
            self->touchStart_ = at;
            if (self->longPressState.kind == LongPressDragState::Kind::inactive)
                self->longPressState.kind = LongPressDragState::Kind::pressing;
        } else if (self->longPressState.kind == LongPressDragState::Kind::pressing &&
                   self->longPress_->state() == UIGestureRecognizer::State::failed) {
            // swipeChanged ignores everything while the state is pressing, so this reset is what
            // lets a swipe start. The tracker is added before the swipe recognizer and so hears
            // the same move first.
            self->longPressState = LongPressDragState::inactive();
        }
    };
    tracker->onEnd = [weak] {
        auto self = weak.lock();
        // Only a press that was never recognized is reset here. A dragging state belongs to
        // endLongPress, which must also restore the playback rate.
        if (self && self->longPressState.kind == LongPressDragState::Kind::pressing)
            self->longPressState = LongPressDragState::inactive();
    };
    tracker->cancelsTouchesInView = false;
    addGestureRecognizer(tracker);

    // The single tap is not told to wait for the double tap to fail, so it does not depend on the
    // outcome of a second tap.
    auto singleTap = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer& r) {
        auto self = weak.lock();
        if (self && r.state() == UIGestureRecognizer::State::ended) self->coordinator->toggleMask();
    });
    singleTap->cancelsTouchesInView = false;
    addGestureRecognizer(singleTap);
    auto doubleTap = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer& r) {
        auto self = weak.lock();
        if (self && r.state() == UIGestureRecognizer::State::ended) self->handleDoubleTap();
    });
    doubleTap->numberOfTapsRequired = 2;
    doubleTap->cancelsTouchesInView = false;
    addGestureRecognizer(doubleTap);

    auto swipe = std::make_shared<UIPanGestureRecognizer>([weak](UIGestureRecognizer& r) {
        auto self = weak.lock();
        if (!self) return;
        if (active(r.state()))
            self->swipeChanged(static_cast<UIPanGestureRecognizer&>(r));
        else
            self->swipeEnded();
    });
    // 50 points is well beyond the 10 the long press tolerates, so a quick swipe has already
    // failed the press when it is recognized.
    swipe->minimumDistance = 50;
    swipe->cancelsTouchesInView = false;
    addGestureRecognizer(swipe);

    auto pinch = std::make_shared<UIPinchGestureRecognizer>([weak](UIGestureRecognizer& r) {
        auto self = weak.lock();
        if (!self || !active(r.state())) return;
        auto& magnify = static_cast<UIPinchGestureRecognizer&>(r);
        // A finger pinch is judged by its total scale. A stepped one is judged notch by notch, so
        // its beginning only stores the baseline and changes no mode.
        if (!magnify.isStepped())
            self->handleMagnification(magnify.scale);
        else if (r.state() == UIGestureRecognizer::State::began)
            self->lastMagnificationStep_ = magnify.scale;
        else
            self->handleMagnificationStep(magnify.scale);
    });
    addGestureRecognizer(pinch);
}

void MultiGestureView::layoutSubviews() {
    UIView::layoutSubviews();
    // Zero-sized and centred: in a 390 by 844 view it sits at (195, 422). Relies on setUp having
    // created the volume view before the first layout.
    volumeView_->setFrame({bounds().size.width / 2, bounds().size.height / 2, 0, 0});
}

// Splits the width in thirds, with both borders belonging to the middle: at width 900, x = 299 is
// left, 300 and 600 are middle, 601 is right. Without a recorded touch the answer is middle.
DoubleTapArea MultiGestureView::tapArea() const {
    if (!tapLocation) return DoubleTapArea::middle;
    double x = tapLocation->x, w = viewSize.width;
    if (x < w / 3) return DoubleTapArea::left;
    if (x > 2 * w / 3) return DoubleTapArea::right;
    return DoubleTapArea::middle;
}

void MultiGestureView::handleDoubleTap() {
    // With jumping switched off, the whole layer acts as one play and pause area and the controls
    // are left as they are.
    if (!KZDefaults::boolForKey(SettingKeysLumora::doubleTapJump, true)) {
        coordinator->togglePlayPause(true);
        return;
    }
    DoubleTapArea area = tapArea();
    coordinator->setMaskShow(false, true);
    switch (area) {
    case DoubleTapArea::middle: coordinator->togglePlayPause(true); break;
    case DoubleTapArea::right:
        // The message carries no amount because the display reads the same jump setting itself
        // when it draws. The rewind case below does likewise, with its own interval and a negative
        // skip.
        coordinator->showOSD(OSDMessage{OSDMessageType::fastForward, std::nullopt}, true);
        coordinator->skip(int(KZDefaults::defaultJumpInterval()));
        break;
    case DoubleTapArea::left:
        coordinator->showOSD(OSDMessage{OSDMessageType::rewind, std::nullopt}, true);
        coordinator->skip(-int(KZDefaults::defaultRewindJumpInterval()));
        break;
    }
}

void MultiGestureView::handleMagnification(double magnification) {
    if (magnification < 0.5)
        setMagnifiedContentMode(UIViewContentMode::scaleAspectFit);
    else if (magnification > 1.8)
        setMagnifiedContentMode(UIViewContentMode::scaleAspectFill);
}

// The desktop's pinch comes in control + wheel notches, each one meant, where a few notches
// never reach a finger pinch's bounds: a notch that spreads fills, one that closes fits, as
// the classic player zooms with each notch.
void MultiGestureView::handleMagnificationStep(double magnification) {
    // Each step is compared with the one before, not with the start of the pinch: going 1.0, 1.2,
    // 1.1 fills and then fits, although 1.1 is still above 1. An equal value changes nothing.
    const double previous = std::exchange(lastMagnificationStep_, magnification);
    if (magnification > previous)
        setMagnifiedContentMode(UIViewContentMode::scaleAspectFill);
    else if (magnification < previous)
        setMagnifiedContentMode(UIViewContentMode::scaleAspectFit);
}

void MultiGestureView::setMagnifiedContentMode(UIViewContentMode mode) {
    // Both kinds of pinch pass through here, so this one check covers a missing layer and the
    // option that turns the gesture off.
    const auto& layer = coordinator->playerLayer();
    if (!layer || !layer->options()->enableMagnifyGesture.get()) return;
    // The player's own mode; the coordinator's fill flag is left as it is.
    layer->player()->setContentMode(int(mode));
}

void MultiGestureView::updateLongPress(UILongPressGestureRecognizer& press) {
    CGPoint at = press.location(this);
    // The first call of a press reports no offset; later ones measure from the touch start. Down
    // at (100, 200) and now at (130, 190) gives (30, -10).
    bool hasDrag = press.state() == UIGestureRecognizer::State::changed;
    longPressState = {LongPressDragState::Kind::dragging,
                      hasDrag ? CGSize{at.x - touchStart_.x, at.y - touchStart_.y} : CGSize{}};
    if (!hasDrag) isLockingForward = false;
    // Runs once per press, since the flag stays set until endLongPress: one tap of haptic feedback
    // however many changes follow.
    if (!coordinator->inLongPressGesture) {
        coordinator->inLongPressGesture = true;
        lightImpact();
    }
    applyLongPressSpeed();
}

void MultiGestureView::applyLongPressSpeed() {
    // Read anew on each change of the press, and a whole number: 2 sets the rate to 2.0 and shows
    // "2.0X". Without a layer only the message appears.
    int64_t speed = KZDefaults::longPressSpeed();
    if (const auto& layer = coordinator->playerLayer()) layer->player()->setPlaybackRate(float(speed));
    coordinator->showOSD(OSDMessage{OSDMessageType::playRate, std::to_string(speed) + ".0X"}, true);
}

// Every recognized press that ends, moved or not, or is cancelled gives the rate back: a press
// lifted without moving would otherwise keep the fast rate and hold every message on screen.
void MultiGestureView::endLongPress() {
    longPressState = LongPressDragState::inactive();
    // While locked, the fast rate, its message and the coordinator's press flag all stay. A new
    // press clears the lock when it begins.
    if (isLockingForward) return;
    if (const auto& layer = coordinator->playerLayer()) {
        // A speed setting of 0 is replaced by the normal rate, so that letting go does not leave
        // the player at rate 0.
        double speed = KZDefaults::playbackSpeed();
        layer->player()->setPlaybackRate(speed == 0 ? 1.0f : float(speed));
    }
    coordinator->inLongPressGesture = false;
    // A swipe in progress owns the message, so it is cleared only when there is none;
    // syncSwipeState makes the mirrored check for a press.
    if (!coordinator->inSwipeGesture) coordinator->showOSD(std::nullopt, true);
    lightImpact();
    hideOSD();
}

void MultiGestureView::swipeChanged(UIPanGestureRecognizer& pan) {
    if (longPressState.kind != LongPressDragState::Kind::inactive) return;
    CGPoint at = pan.location(this), predicted = pan.predictedEndLocation(this);
    // Velocity is taken as four times the distance still predicted: an end 50 points ahead gives
    // 200. Since y grows downwards, an upward swipe has a negative vy.
    CGFloat vx = (predicted.x - at.x) * 4, vy = (predicted.y - at.y) * 4;
    CGFloat translationX = pan.translation(this).x;
    // The change that picks the kind adjusts nothing yet; adjustment starts with the next one. The
    // kind then holds until the end, even if the finger turns.
    if (swipeGestureType == SwipeGestureType::unknown)
        beginSwipe(vx, vy, translationX);
    else
        continueSwipe(vx, vy, translationX);
}

void MultiGestureView::beginSwipe(CGFloat vx, CGFloat vy, CGFloat translationX) {
    // A tie counts as vertical. The half is decided by where the touch began, so drifting across
    // the middle does not swap brightness and volume; the exact middle belongs to brightness.
    if (std::fabs(vy) >= std::fabs(vx)) {
        if (touchStart_.x <= viewSize.width / 2) {
            // Starts from the screen's present level so that the first adjustment does not jump.
            // Volume needs no such seed, as updateVolume reads the current level each time.
            brightnessTrackValue = UIScreen::main()->brightness();
            swipeGestureType = SwipeGestureType::brightness;
        } else {
            swipeGestureType = SwipeGestureType::volume;
        }
        syncSwipeState();
        return;
    }
    if (const auto& layer = coordinator->playerLayer()) layer->pause();
    // The start value stays fixed during the scrub while the other moves; their difference gives
    // the direction and the amount shown.
    swipeProgressValue = swipeProgressStartValue = coordinator->timeModel->current.get();
    lastSwipeImpactTranslationValue = translationX;
    lightImpact();
    swipeGestureType = SwipeGestureType::progress;
    // Must follow the assignment above, because the coordinator's swipe flag is derived from the
    // type.
    syncSwipeState();
    coordinator->setMaskShow(false, true);
}

void MultiGestureView::continueSwipe(CGFloat vx, CGFloat vy, CGFloat translationX) {
    switch (swipeGestureType) {
    case SwipeGestureType::brightness: updateBrightness(vy); break;
    case SwipeGestureType::volume: updateVolume(vy); break;
    case SwipeGestureType::progress: updateProgress(vx, translationX); break;
    // swipeChanged sends an unknown type to beginSwipe, so arriving here means that the dispatch
    // was broken.
    case SwipeGestureType::unknown:
        std::fprintf(stderr, "there should not occur unknown\n");
        std::abort();
    }
}

void MultiGestureView::updateBrightness(CGFloat velocity) {
    // The minus makes an upward swipe raise the level: a velocity of -1000 adds 0.08, taking 0.5
    // to 0.58. The message carries no value, as the display reads the screen's brightness.
    brightnessTrackValue = std::clamp(brightnessTrackValue - adjustSensitivity * velocity, 0.0, 1.0);
    UIScreen::main()->setBrightness(brightnessTrackValue);
    coordinator->showOSD(OSDMessage{OSDMessageType::brightness, std::nullopt}, true);
}

// The message comes from the volume observation once the system volume has changed.
void MultiGestureView::updateVolume(CGFloat velocity) {
    if (!coordinator->mpVolumeView) return;
    // Works from the system's present volume, so a change made elsewhere during the swipe is kept.
    // A velocity of -1000 asks for 0.08 more.
    float volume = coordinator->mpVolumeView->volume();
    coordinator->mpVolumeView->setVolume(volume - float(velocity * adjustSensitivity));
}

void MultiGestureView::updateProgress(CGFloat velocity, CGFloat translation) {
    float total = coordinator->timeModel->total.get();
    // Feedback comes after more than 5 points of travel since the last impact, in either
    // direction, not on each change.
    if (std::fabs(translation - lastSwipeImpactTranslationValue) > 5) {
        lastSwipeImpactTranslationValue = translation;
        lightImpact();
    }
    double divisor = total < 600 ? 120 : 400;
    // The step scales with the total and with velocity relative to the width. At a velocity equal
    // to the width, a total of 480 moves by 480 / 120 = 4, and one of 1200 by 1200 / 400 = 3.
    float step = total * float(velocity / viewSize.width / divisor);
    // Before the first size report the width is 0: no step rather than an endless one.
    if (std::isfinite(step)) swipeProgressValue += step;
    float diff = swipeProgressValue - swipeProgressStartValue;
    float cap = diff >= 0 ? total - swipeProgressStartValue : coordinator->timeModel->current.get();
    // Moves only the displayed time; the player itself seeks in swipeEnded. The inner maximum
    // keeps the clamp's upper bound from falling below its lower one when the total is negative.
    coordinator->timeModel->current.set(std::clamp(swipeProgressValue, 0.0f, std::max(total, 0.0f)));
    // Sent as whole seconds, cut rather than rounded, so 12.7 becomes "12". A non-finite amount is
    // sent as "0", since converting it to an integer would be undefined.
    float amount = std::min(cap, std::fabs(diff));
    coordinator->showOSD(
        OSDMessage{diff >= 0 ? OSDMessageType::swipeProgressForward : OSDMessageType::swipeProgressRewind,
                   std::to_string(std::isfinite(amount) ? long(amount) : 0L)},
        true);
}

void MultiGestureView::swipeEnded() {
    if (longPressState.kind != LongPressDragState::Kind::inactive) return;
    if (swipeGestureType == SwipeGestureType::progress) {
        // The one seek of a scrub. Brightness and volume have already been applied along the way
        // and need nothing here.
        coordinator->seek(swipeProgressValue);
        swipeProgressValue = 0;
    }
    // Back to unknown so that the next swipe chooses its kind afresh; the sync after it reads this
    // value.
    swipeGestureType = SwipeGestureType::unknown;
    syncSwipeState();
}

// Call after every change of swipeGestureType: it carries the type over to the coordinator's flag
// and, once the swipe is over, takes the message down unless a long press still shows its own.
void MultiGestureView::syncSwipeState() {
    bool unknown = swipeGestureType == SwipeGestureType::unknown;
    coordinator->inSwipeGesture = !unknown;
    if (unknown && !coordinator->inLongPressGesture) coordinator->showOSD(std::nullopt, true);
    if (unknown) hideOSD();
}

// The root view eases the display's opacity out.
void MultiGestureView::hideOSD() { coordinator->isOsdShow.set(false); }

// Cuts to a whole percent: 0.756 gives "75%".
std::string MultiGestureView::volumeText(float volume) { return std::to_string(int(volume * 100)) + "%"; }

void MultiGestureView::handleVolumeChange(float volume) {
    // Stored before the message is published, because the display picks its speaker symbol from
    // this value and its text from the message.
    coordinator->volumeTrackValue = volume;
    if (hasReceiveInitVolume)
        coordinator->showOSD(OSDMessage{OSDMessageType::volume, volumeText(volume)}, true);
    else
        hasReceiveInitVolume = true;
}
