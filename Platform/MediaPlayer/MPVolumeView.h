#pragma once
// The system volume control: a view whose first subview is a slider on the output volume
// (AVAudioSession's outputVolume: the sound server's default output where one runs). Moving the
// slider, or setting it, sets the system volume; a change from elsewhere moves the slider.
// Main thread.

#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/UIKit/UISlider.h"
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <memory>

class MPVolumeView : public UIView {
public:
    explicit MPVolumeView(const CGRect& frame = {}) : UIView(frame) {}

    static std::shared_ptr<MPVolumeView> make(const CGRect& frame = {}) {
        auto view = std::make_shared<MPVolumeView>(frame);
        auto slider = std::make_shared<VolumeSlider>();
        std::weak_ptr<VolumeSlider> weak = slider;
        // The first value arrives at once.
        slider->observation = AVAudioSession::sharedInstance()->observeOutputVolume([weak](float value) {
            if (auto slider = weak.lock()) slider->UISlider::setValue(value);
        });
        // A drag moves the value without setValue.
        slider->addTarget(
            [weak](UIControl&) {
                if (auto slider = weak.lock()) AVAudioSession::sharedInstance()->setOutputVolume(slider->value());
            },
            UIControlEvents::valueChanged);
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
    // Its writes go to the system's output.
    class VolumeSlider final : public UISlider {
    public:
        AnyCancellable observation;
        void setValue(float value, bool animated = false) override {
            UISlider::setValue(value, animated);
            AVAudioSession::sharedInstance()->setOutputVolume(this->value());
        }
    };

    std::shared_ptr<UISlider> firstSlider() const {
        for (auto& view : subviews())
            if (auto slider = std::dynamic_pointer_cast<UISlider>(view)) return slider;
        return nullptr;
    }
};
