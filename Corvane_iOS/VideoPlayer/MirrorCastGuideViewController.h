#pragma once
// The guide shown when the cast button is pressed with no external display: how to connect
// one. Playback paused for it resumes when it goes away. Main thread only.

#include "Platform/UIKit/UIViewController.h"

class UIButton;

class MirrorCastGuideViewController : public UIViewController {
public:
    std::shared_ptr<UIButton> dismissBtn;
    bool isPlayingBeforeShowMirrorGuide = false;

    void loadView() override;
    void viewDidDisappear(bool animated) override;
    void dismissGuide(UIButton& sender);
    // Return is its one button.
    bool accessibilityActivate() override;
};
