#pragma once
// A slider with marks at chosen values along its track. With isStayToMark the value rests only
// on marks (the ends of the range always count as marks): every change, from code, a touch or
// a drag, snaps to the nearest one, the lower on a tie. Marks at or below the value take one
// tint, marks above it the other. Main thread only.

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UISlider.h"

#include <variant>

class MarkSlider : public UISlider {
public:
    // How one mark is drawn: a filled rounded rectangle, or an image used as a mask for the tint.
    struct MarkStyle {
        struct Shape {
            double width = 4, height = 8, cornerRadius = 2;
        };
        struct Image {
            std::shared_ptr<UIImage> image;
        };
        std::variant<Shape, Image> kind = Shape{};

        static MarkStyle shape(double width, double height, double cornerRadius) {
            return {Shape{width, height, cornerRadius}};
        }
        static MarkStyle image(std::shared_ptr<UIImage> image) { return {Image{std::move(image)}}; }
    };

    static std::shared_ptr<MarkSlider> make(const CGRect& frame = {}) {
        return std::make_shared<MarkSlider>(frame);
    }
    explicit MarkSlider(const CGRect& frame = {});

    const std::vector<float>& markValues() const { return markValues_; }
    void setMarkValues(std::vector<float> values);
    bool isStayToMark = true;
    MarkStyle markStyle;
    UIColor minimumMarkTintColor;
    UIColor maximumMarkTintColor;
    // The clear overlay made again at every draw (no drawing of its own).
    const std::shared_ptr<UIView>& markContentView() const { return markContentView_; }

    // The marks in order, without duplicates, with minimumValue first and maximumValue last.
    virtual std::vector<float> sortedMarkValues() const;
    // The value under an x of the slider's coordinates (not clamped).
    float valueAtX(double x) const;

    void setValue(float value, bool animated = false) override;
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent* event) override;
    void draw(cairo_t* cr, const CGRect& rect) override;
    virtual void redrawMarks(cairo_t* cr, const CGRect& rect);

    // The tint a mark at `mark` takes for the current value.
    UIColor tintForMark(float mark) const;

private:
    void snapValue(float value);
    void valueDidChange();

    std::vector<float> markValues_;
    std::shared_ptr<UIView> markContentView_;
};
