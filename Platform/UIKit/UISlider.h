#pragma once
// A horizontal slider: a track and a thumb; dragging moves the value between minimum and
// maximum and sends valueChanged (while dragging when continuous, else at the end).

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImage.h"

#include <map>

class UISlider : public UIControl {
public:
    static std::shared_ptr<UISlider> make(const CGRect& frame = {}) { return std::make_shared<UISlider>(frame); }
    explicit UISlider(const CGRect& frame = {}) : UIControl(frame) {}

    float value() const { return value_; }
    // Virtual so that subclasses can adjust what is set (e.g. snap it).
    virtual void setValue(float value, bool animated = false);
    float minimumValue = 0;
    float maximumValue = 1;
    bool isContinuous = true;
    std::optional<UIColor> minimumTrackTintColor;
    std::optional<UIColor> maximumTrackTintColor;
    std::optional<UIColor> thumbTintColor;

    // The thumb's centre x for a value, in the slider's coordinates.
    double thumbCenterX(float value) const;
    // The track's rectangle for `bounds`, and the thumb's for a value along that track: the
    // thumb's centre runs from half a thumb past the track's start to half a thumb before its end.
    virtual CGRect trackRect(const CGRect& bounds) const;
    virtual CGRect thumbRect(const CGRect& bounds, const CGRect& trackRect, float value) const;
    // A picture drawn as the thumb instead of the white disc (per state, normal as fallback).
    void setThumbImage(std::shared_ptr<UIImage> image, unsigned state = UIControlState::normal);
    std::shared_ptr<UIImage> thumbImage(unsigned state) const;
    std::shared_ptr<UIImage> currentThumbImage() const;
    CGSize intrinsicContentSize() const override { return {-1, 31}; }
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    void addDrawnState(DrawnState& state) const override;

protected:
    // The two halves of draw(), for subclasses that paint between the track and the thumb.
    void drawTrack(cairo_t* cr, const CGRect& rect);
    void drawThumb(cairo_t* cr, const CGRect& rect);

private:
    void track(double x, bool send);
    float value_ = 0;
    bool changed_ = false;
    std::map<unsigned, std::shared_ptr<UIImage>> thumbImages_;
};
