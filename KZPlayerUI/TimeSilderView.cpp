/*
 * Draws the playback time line and turns touches on it into seeks. A slider's body reads the
 * published times, so that a tick runs it again, and hands them through a bridge object to a
 * UIView that paints with cairo. A touch on the bar pauses the layer and moves the shared current
 * time; the coordinator is asked to seek only when the touch ends. The labels read the same
 * TimeInfo and so follow the finger during a drag. The drag's state lives in the UIView, not in
 * the bridge, which is made anew on every run of the body.
 */
#include "KZPlayerUI/TimeSilderView.h"

#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/ButtonStyles.h"
#include "KZPlayerUI/ControlBarView.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/Material.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/DrawnState.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

// 30 of 120 seconds gives 0.25. The exact test for 0 covers the unknown total; a tiny positive one
// such as 0.005 is raised to 0.01 before the division, which keeps the quotient from exploding.
float timeFraction(float value, float total) {
    if (total == 0) return 0;
    return value / std::max(total, 0.01f);
}

namespace {

using CoordinatorPtr = std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>;

void setColor(cairo_t* cr, const UIColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// Only lays down the path; the caller fills it or clips to it.
void roundedRect(cairo_t* cr, const CGRect& r, double radius) {
    // Limits the corner to half the shorter side: the resting bar asks for 3 at a height of 5 and
    // gets 2.5, so its ends are half circles.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0 || r.width() <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), std::max(0.0, r.width()), r.height());
        return;
    }
    // Without a new sub-path cairo would join the first arc to whatever point the path ended at
    // before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A soft shadow under a shape: a few widening, fading copies of it.
void shadow(cairo_t* cr, const CGRect& r, double radius, double corner, double opacity, double dy) {
    if (opacity <= 0) return;
    // Runs from the widest copy to the narrowest. For a radius of 5 they grow by 5, 3.3 and 1.7
    // points, each with a third of the opacity, so the shadow is darkest near the shape, where all
    // three overlap.
    for (int i = 3; i >= 1; --i) {
        double grow = radius * i / 3;
        roundedRect(cr, {r.minX() - grow, r.minY() - grow + dy, r.width() + 2 * grow, r.height() + 2 * grow},
                    corner + grow);
        cairo_set_source_rgba(cr, 0, 0, 0, opacity / 3);
        cairo_fill(cr);
    }
}

// The bar and its thumb. The view reaches `touchMargin` beyond both ends of the bar, so that a
// touch just beside the bar still takes it; fractions are of the bar's own width. The drag's
// state lives here, once per slider on screen.
class ProgressBarView final : public UIView {
public:
    std::shared_ptr<TimeInfo> timeInfo;
    CoordinatorPtr coordinator;

    bool isSliding() const { return isSliding_; }
    CGFloat barWidth() const { return std::max(0.0, bounds().width() - 2 * ProgressSlider::touchMargin); }

    // Touch positions include the margin on the left, so it is taken off here and in
    // touchesMoved() to get an x that is 0 at the bar's own start. It is negative for a touch in
    // that margin.
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) override {
        if (!touches.empty()) changed(touches.front()->location(this).x - ProgressSlider::touchMargin);
    }
    void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) override {
        if (!touches.empty()) changed(touches.front()->location(this).x - ProgressSlider::touchMargin);
    }
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) override { ended(); }
    // A cancelled touch ends the slide like a lifted finger, seek included.
    void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) override { ended(); }

    bool pointInside(const CGPoint& point, UIEvent*) const override {
        // Vertically the touch area is 2.5 + 6 = 8.5 points to either side of the centre at rest
        // and 4 + 6 = 10 while sliding. Horizontally the bounds already contain the margin.
        double barHeight = isSliding_ ? 8 : 5;
        return point.x >= 0 && point.x <= bounds().width() &&
               std::abs(point.y - bounds().height() / 2) <= barHeight / 2 + ProgressSlider::touchMargin;
    }

    void draw(cairo_t* cr, const CGRect&) override {
        if (!timeInfo) return;
        UITraitCollection traits = traitCollection();
        double w = barWidth(), h = bounds().height(), left = ProgressSlider::touchMargin;
        float total = timeInfo->total.get();
        double barHeight = isSliding_ ? 8 : 5, corner = isSliding_ ? 6 : 3;
        CGRect bar{left, (h - barHeight) / 2, w, barHeight};
        // At rest the opacity is 0 and shadow() returns at once. It has to come before the clip,
        // since it spreads beyond the bar.
        shadow(cr, bar, 5, corner, isSliding_ ? 0.35 : 0, 0);
        // The clip gives the fills below the bar's round ends and cuts them at its right end when
        // a share is above 1, which timeFraction() allows.
        cairo_save(cr);
        roundedRect(cr, bar, corner);
        cairo_clip(cr);
        setColor(cr, materialColor(Material::ultraThin).resolvedColor(traits));
        cairo_paint(cr);
        double buffered = w * timeFraction(timeInfo->playable.get(), total);
        cairo_rectangle(cr, left, bar.minY(), std::max(0.0, buffered), barHeight);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
        cairo_fill(cr);
        // Painted after the buffered part, so the opaque white covers it where both overlap.
        double played = w * timeFraction(timeInfo->current.get(), total);
        cairo_rectangle(cr, left, bar.minY(), std::max(0.0, played), barHeight);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill(cr);
        // The clip must go before the thumb is drawn: at 18 or 24 points it is taller than the bar
        // and would be trimmed to it.
        cairo_restore(cr);

        CGSize thumb = isSliding_ ? CGSize{8, 24} : CGSize{4, 18};
        CGRect thumbRect{left + thumbX() - thumb.width / 2, (h - thumb.height) / 2, thumb.width, thumb.height};
        shadow(cr, thumbRect, 2, thumb.width / 2, 0.25, 1);
        roundedRect(cr, thumbRect, thumb.width / 2);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill(cr);
    }
    // Lists the values that draw() takes its geometry from: the slide flag, the size and the three
    // times.
    void addDrawnState(DrawnState& s) const override {
        s.add(isSliding_), s.add(bounds().width()), s.add(bounds().height());
        if (timeInfo) s.add(timeInfo->current.get()), s.add(timeInfo->total.get()), s.add(timeInfo->playable.get());
    }

    // The thumb's centre along the bar: half a thumb before the played fraction, so that its
    // trailing edge meets the played part.
    double thumbX() const {
        float total = timeInfo ? timeInfo->total.get() : 0;
        // Half the thumb width of draw(), 8 or 4 points; the two must change together. On a 300
        // point bar at a quarter played, the resting thumb is centred at 75 - 2 = 73 and spans 71
        // to 75.
        double shift = isSliding_ ? 4 : 2;
        return barWidth() * timeFraction(timeInfo ? timeInfo->current.get() : 0, total) - shift;
    }

private:
    // One step of a drag, with x measured from the bar's start. The first call of a touch starts
    // the slide and jumps to the finger; later ones move relative to the step before.
    void changed(CGFloat x) {
        if (!timeInfo) return;
        CGFloat w = barWidth();
        if (!isSliding_) {
            impactGenerator_ = std::make_unique<UIImpactFeedbackGenerator>(UIImpactFeedbackGenerator::FeedbackStyle::rigid);
            impactGenerator_->prepare();
            isSliding_ = true;
            if (coordinator && coordinator->playerLayer()) coordinator->playerLayer()->pause();
            // The baseline for updateCurrent(). Left at the previous drag's value, the next step
            // would add the distance between the two drags.
            timeInfo->lastDragLocation = x;
            float total = timeInfo->total.get();
            // The start is absolute: x = 75 on a 300 point bar with a total of 200 seconds sets
            // 50.
            float value = w > 0 ? total * static_cast<float>(x / w) : 0.0f;
            // A touch in the margins gives a value below 0 or above the total, hence the clamp.
            // Its upper bound is kept at 0 or more because std::clamp needs bounds in order.
            timeInfo->current.set(std::clamp(value, 0.0f, std::max(total, 0.0f)));
            // Keeps the controls up while the finger is on the bar.
            if (coordinator) coordinator->isSlidingProgressTracker.set(true);
        } else {
            timeInfo->updateCurrent(x, w);
            CGFloat r = w > 0 ? std::clamp(x / w, 0.0, 1.0) : 0.0;
            // The reference moves only when a tick fires, so slow movement adds up until it
            // exceeds 2 %, which is 6 points on a 300 point bar. The share is clamped, so dragging
            // on past an end gives no more ticks.
            if (std::abs(r - lastHapticIndex_) > ProgressSlider::valueStep) {
                impactGenerator_->impactOccurred(0.6);
                impactGenerator_->prepare();
                lastHapticIndex_ = r;
            }
        }
        setNeedsDisplay();
    }
    // Finishes the slide: lets the controls go, then seeks to wherever the drag left the current
    // time.
    void ended() {
        // Also covers a touch that never became a slide because there was no TimeInfo; it must not
        // seek.
        if (!isSliding_) return;
        isSliding_ = false;
        if (coordinator) {
            coordinator->isSlidingProgressTracker.set(false);
            if (timeInfo) coordinator->seek(static_cast<double>(timeInfo->current.get()));
        }
        impactGenerator_.reset();
        setNeedsDisplay();
    }

    bool isSliding_ = false;
    // Made by the touch that starts a slide and dropped in ended(), so the sliding branch of
    // changed() can use it without a null check.
    std::unique_ptr<UIImpactFeedbackGenerator> impactGenerator_;
    // Not reset between drags.
    CGFloat lastHapticIndex_ = 0;
};

struct ProgressBarBridge final : UIViewRepresentable {
    std::shared_ptr<TimeInfo> timeInfo;
    CoordinatorPtr coordinator;

    std::shared_ptr<UIView> makeUIView(Context&) const override {
        auto view = std::make_shared<ProgressBarView>();
        view->setBackgroundColor(UIColor::clear());
        return view;
    }
    // The cast relies on makeUIView() creating exactly this class. Only the two pointers are
    // replaced, so an update in the middle of a drag leaves the slide running.
    void updateUIView(UIView& view, Context&) const override {
        auto& bar = static_cast<ProgressBarView&>(view);
        bar.timeInfo = timeInfo;
        bar.coordinator = coordinator;
        bar.setNeedsDisplay();
    }
    std::optional<CGSize> sizeThatFits(CGSize proposal, UIView&) const override {
        // An unbounded width falls back to 200 points. The height is fixed at 24, just enough for
        // the thumb while sliding.
        return CGSize{std::isfinite(proposal.width) ? proposal.width : 200.0, 24};
    }
};

} // namespace

AnyView ProgressSlider::body(ViewContext& context) const {
    // Every tick redraws the bar.
    context.read(timeInfo->current);
    context.read(timeInfo->total);
    context.read(timeInfo->playable);
    auto bridge = std::make_shared<ProgressBarBridge>();
    bridge->timeInfo = timeInfo;
    bridge->coordinator = playerCoordinator;
    return Representable(bridge).accessibilityIdentifier("progressSlider");
}

namespace {

class MinimalLineView final : public UIView {
public:
    float fraction = 0;
    void draw(cairo_t* cr, const CGRect&) override {
        CGRect b = bounds();
        cairo_rectangle(cr, 0, 0, b.width(), b.height());
        cairo_set_source_rgba(cr, 1, 1, 1, 0.4);
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 0, std::max(0.0, b.width() * fraction), b.height());
        cairo_set_source_rgba(cr, 0.2, 0.78, 0.35, 1);
        cairo_fill(cr);
    }
    void addDrawnState(DrawnState& s) const override { s.add(fraction), s.add(bounds().width()); }
};

struct MinimalLineBridge final : UIViewRepresentable {
    float fraction = 0;
    std::shared_ptr<UIView> makeUIView(Context&) const override {
        auto view = std::make_shared<MinimalLineView>();
        view->setBackgroundColor(UIColor::clear());
        // The line is passive: it takes no touches itself.
        view->setUserInteractionEnabled(false);
        return view;
    }
    void updateUIView(UIView& view, Context&) const override {
        static_cast<MinimalLineView&>(view).fraction = fraction;
        view.setNeedsDisplay();
    }
};

} // namespace

AnyView MinimalSlider::body(ViewContext& context) const {
    float current = context.read(timeInfo->current);
    float total = context.read(timeInfo->total);
    auto bridge = std::make_shared<MinimalLineBridge>();
    // The view gets a finished share instead of the TimeInfo, so it moves only when this body runs
    // again, which the two reads above bring about.
    bridge->fraction = timeFraction(current, total);
    return Representable(bridge)
        .padding({0, 60, 0, 60})
        .frame(FrameSpec().fixedHeight(0.8).widthRange(std::nullopt, INFINITY))
        .accessibilityIdentifier("minimalSlider");
}

// Used for both time labels. Digits of equal width keep a label from changing its width as the
// seconds count up.
AnyView TimeSilderView::timeLabelStyle(AnyView label, bool compact) {
    // The default text size scales by 1 here, so the sizes are the base ones.
    return label.foregroundColor(UIColor::white())
        .font(UIFont::monospacedDigitSystemFont(compact ? 11 : 14, UIFont::Weight::medium));
}

AnyView TimeSilderView::body(ViewContext& context) const {
    bool compact = context.environment().horizontalSizeClass == UIUserInterfaceSizeClass::compact;
    context.observe(playerCoordinator);
    float current = context.read(timeInfo->current);
    // The value is dropped on purpose: trailingTimeText() fetches the total with a plain get(), so
    // this read is what ties the body to it.
    context.read(timeInfo->total);
    // A local copy for the button actions, which outlive this call and must not refer to the view
    // struct.
    auto coordinator = playerCoordinator;
    bool autoSkip = KZDefaults::enableAutoSkipIntroCreditTime();

    // Capturing by reference is fine here, as the lambda is only called while the body runs; the
    // actions passed to it own what they need.
    auto skipButton = [&](const std::string& key, std::function<void()> action, const std::string& id) {
        return Button(skipButtonLabel(key), std::move(action), std::make_shared<BlurButtonStyle>(CGSize{100, 30}))
            .accessibilityIdentifier(id);
    };
    // The spacer is always in the row, so Skip Intro stays at the left and Skip End at the right
    // even when the other is absent. With automatic skipping on, neither button is shown.
    std::vector<AnyView> skipRow;
    if (playerCoordinator->shouldSkipIntro() && !autoSkip)
        skipRow.push_back(skipButton("Skip Intro", [coordinator] { skipIntro(coordinator); }, "skipIntroButton"));
    skipRow.push_back(Spacer());
    if (playerCoordinator->shouldSkipEndCredits() && !autoSkip)
        skipRow.push_back(skipButton("Skip End", [coordinator] { skipEnd(coordinator); }, "skipEndButton"));

    AnyView timeRow = HStack({timeLabelStyle(Text(formatTime(current)), compact).accessibilityIdentifier("elapsedTime"),
                              AnyView(ProgressSlider(timeInfo, playerCoordinator))
                                  .frame(FrameSpec().widthRange(std::nullopt, INFINITY)),
                              timeLabelStyle(Text(timeInfo->trailingTimeText()), compact)
                                  .accessibilityIdentifier("trailingTime")});
    // The skip row is 30 points high with a top inset of -30, so it adds no height and its buttons
    // float above the time row. The whole line stays 24 points high with or without them.
    return VStack({HStack(std::move(skipRow)).frame(FrameSpec().fixedHeight(30)).padding({-30, 0, 0, 0}), timeRow})
        .frame(FrameSpec().fixedHeight(24));
}
