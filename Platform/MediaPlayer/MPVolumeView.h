#pragma once
// The system volume control: a view whose first subview is a slider on the output volume.
// The slider holds a plain value here; nothing ties it to the sound server yet.

#include "Platform/UIKit/UISlider.h"
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <memory>

class MPVolumeView : public UIView {
public:
    explicit MPVolumeView(const CGRect& frame = {}) : UIView(frame) {}

    static std::shared_ptr<MPVolumeView> make(const CGRect& frame = {}) {
        auto view = std::make_shared<MPVolumeView>(frame);
        auto slider = std::make_shared<UISlider>();
        slider->setValue(1.0f);
        view->addSubview(slider);
        return view;
    }

    // The first slider among the direct subviews: its value, 0 without one; a write is kept
    // within 0...1 and ignored without one.
    float volume() const {
        auto slider = firstSlider();
        return slider ? slider->value() : 0.0f;
    }
    void setVolume(float value) {
        if (auto slider = firstSlider()) slider->setValue(std::clamp(value, 0.0f, 1.0f));
    }

private:
    std::shared_ptr<UISlider> firstSlider() const {
        for (auto& view : subviews())
            if (auto slider = std::dynamic_pointer_cast<UISlider>(view)) return slider;
        return nullptr;
    }
};
