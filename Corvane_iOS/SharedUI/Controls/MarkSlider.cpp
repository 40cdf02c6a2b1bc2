/*
 * Changes of value end in snapValue, which picks the nearest mark when isStayToMark is set, stores
 * the result in the base slider and asks for a redraw. Code, drags and the start of a touch reach
 * it by separate routes. Drawing uses the same sorted list as snapping, so marks stand at the
 * values the slider can rest on.
 */
#include "Corvane_iOS/SharedUI/Controls/MarkSlider.h"

#include "Corvane_iOS/SharedUI/Controls/ControlColors.h"
#include "Platform/UIKit/CGBlendMode.h"
#include "Platform/UIKit/UIColor.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <typeinfo>

namespace {

// The radius is limited to half the shorter side, so the corner arcs cannot overlap: a 4 by 8 mark
// with radius 3 is drawn with 2. The new sub-path keeps cairo from joining the first arc to an
// earlier point.
void fillRoundedRect(cairo_t* cr, const CGRect& r, double radius, const UIColor& color) {
    double rad = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - rad, r.minY() + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - rad, r.maxY() - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + rad, r.maxY() - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + rad, r.minY() + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_fill(cr);
}

} // namespace

MarkSlider::MarkSlider(const CGRect& frame)
    : UISlider(frame), minimumMarkTintColor(controlcolors::lightGray),
      maximumMarkTintColor(controlcolors::lightGray) {
    setThumbImage(UIImage::named("ios_player_eqthumb"), UIControlState::normal);
    addTarget([this](UIControl&) { valueDidChange(); }, UIControlEvents::valueChanged);
}

// The ends are added after the filtering, so the result has at least two entries even without
// marks. For a range of 0 to 10, {4, 4, 10, 12} gives {0, 4, 10}.
std::vector<float> MarkSlider::sortedMarkValues() const {
    std::vector<float> marks;
    for (float v : markValues_)
        if (v > minimumValue && v < maximumValue && std::find(marks.begin(), marks.end(), v) == marks.end())
            marks.push_back(v);
    std::sort(marks.begin(), marks.end());
    marks.insert(marks.begin(), minimumValue);
    marks.push_back(maximumValue);
    return marks;
}

void MarkSlider::setMarkValues(std::vector<float> values) {
    markValues_ = std::move(values);
    snapValue(value());
}

// snapValue writes through UISlider::setValue rather than this override, so the call does not
// recurse.
void MarkSlider::setValue(float v, bool animated) {
    UISlider::setValue(v, animated);
    snapValue(value());
}

void MarkSlider::valueDidChange() {
    snapValue(value());
}

void MarkSlider::snapValue(float v) {
    if (isStayToMark) {
        auto marks = sortedMarkValues();
        // Stable: of two marks at the same distance the lower one, which comes first, wins.
        std::stable_sort(marks.begin(), marks.end(),
                         [v](float a, float b) { return std::fabs(a - v) < std::fabs(b - v); });
        // With marks 0, 4 and 10, a value of 7 lies 3 from both 4 and 10 and becomes 4.
        v = marks.front();
    }
    UISlider::setValue(v, false);
    setNeedsDisplay();
}

// The thumb's centre travels from half a thumb inside the track's left end to half a thumb inside
// its right end. With a track from 0 to 110, a thumb 10 wide and a range of 0 to 100, x = 55 gives
// (55 - 5) / 100, so 50.
float MarkSlider::valueAtX(double x) const {
    CGRect b = bounds();
    CGRect t = trackRect(b);
    double w = thumbRect(b, t, minimumValue).width();
    return float(minimumValue + (maximumValue - minimumValue) * ((x - t.minX() - w / 2) / (t.width() - w)));
}

void MarkSlider::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) {
    // Tracking starts here instead of in the slider: a tap lands on the nearest mark at once.
    UIControl::touchesBegan(touches, event);
    if (!isEnabled() || touches.empty()) return;
    snapValue(valueAtX(touches.front()->location(this).x));
}

UIColor MarkSlider::tintForMark(float mark) const {
    return value() < mark ? maximumMarkTintColor : minimumMarkTintColor;
}

void MarkSlider::draw(cairo_t* cr, const CGRect& rect) {
    // The thumb sits above the marks, as a thumb above the slider's own drawing does.
    drawTrack(cr, rect);
    redrawMarks(cr, rect);
    drawThumb(cr, rect);
}

void MarkSlider::redrawMarks(cairo_t* cr, const CGRect& rect) {
    // The old overlay must go first: it is a plain UIView itself, and the search below would find
    // it.
    if (markContentView_) markContentView_->removeFromSuperview();
    markContentView_ = UIView::make(rect);
    markContentView_->setBackgroundColor(UIColor::clear());
    markContentView_->setUserInteractionEnabled(false);
    const UIView* lastPlain = nullptr;
    for (auto& s : subviews())
        if (typeid(*s) == typeid(UIView)) lastPlain = s.get();
    if (lastPlain)
        insertSubviewAbove(markContentView_, lastPlain);
    else
        addSubview(markContentView_);

    UITraitCollection traits = traitCollection();
    CGRect track = trackRect(rect);
    for (float v : sortedMarkValues()) {
        // The thumb's place for this value gives the mark's centre, so the two line up when the
        // value rests here.
        CGRect thumb = thumbRect(rect, track, v);
        CGPoint c{thumb.midX(), thumb.midY()};
        UIColor tint = tintForMark(v).resolvedColor(traits);
        if (auto* shape = std::get_if<MarkStyle::Shape>(&markStyle.kind)) {
            fillRoundedRect(cr,
                            {c.x - shape->width / 2, c.y - shape->height / 2, shape->width, shape->height},
                            shape->cornerRadius, tint);
        } else if (auto* image = std::get_if<MarkStyle::Image>(&markStyle.kind); image && image->image) {
            CGSize s = image->image->size();
            CGRect r{c.x - s.width / 2, c.y - s.height / 2, s.width, s.height};
            // The tint fills the rectangle; the picture then keeps it only where it is opaque.
            cairo_save(cr);
            // The group confines the masking to the tint; without it destinationIn would also
            // erase the track already drawn.
            cairo_push_group(cr);
            cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_set_source_rgba(cr, tint.red, tint.green, tint.blue, tint.alpha);
            cairo_fill(cr);
            drawImage(cr, *image->image, r, CGBlendMode::destinationIn, 1);
            cairo_pop_group_to_source(cr);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
}
