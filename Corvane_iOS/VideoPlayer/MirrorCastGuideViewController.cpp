/*
 * Builds the guide screen in code: a text and a button that dismisses it. The button and the
 * accessibility action both end in dismissGuide(), and playback is taken up again once the screen
 * has disappeared.
 */
#include "Corvane_iOS/VideoPlayer/MirrorCastGuideViewController.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

void MirrorCastGuideViewController::loadView() {
    auto root = UIView::make({{0, 0}, {390, 600}});
    root->setBackgroundColor(UIColor::systemBackground());
    auto text = UILabel::make({{24, 80}, {342, 120}});
    text->setText(localized("MirrorCast.Guide"));
    // Zero means no line limit, so a long translation wraps.
    text->setNumberOfLines(0);
    root->addSubview(text);
    dismissBtn = UIButton::make(UIButton::ButtonType::system);
    dismissBtn->setTitle(localized("MirrorCast.Guide.Done"));
    dismissBtn->accessibilityIdentifier = "dismissBtn";
    dismissBtn->setFrame({{24, 220}, {342, 44}});
    // Held weakly because the controller owns the button and the button keeps this handler; a
    // strong pointer would keep both alive for good.
    std::weak_ptr<MirrorCastGuideViewController> weak =
        std::static_pointer_cast<MirrorCastGuideViewController>(shared());
    dismissBtn->addTarget(
        [weak](UIControl& sender) {
            if (auto self = weak.lock()) self->dismissGuide(static_cast<UIButton&>(sender));
        },
        UIControlEvents::touchUpInside);
    root->addSubview(dismissBtn);
    setView(root);
}

void MirrorCastGuideViewController::dismissGuide(UIButton&) { dismiss(true); }

bool MirrorCastGuideViewController::accessibilityActivate() {
    // Before loadView() has run there is no button, so the action reports itself as not handled.
    if (!dismissBtn) return false;
    dismissGuide(*dismissBtn);
    return true;
}

void MirrorCastGuideViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    auto manager = AppPlayerState::associatedPlayer();
    // Resumes only if the flag says the video was playing before the guide, so a video the user
    // had paused stays paused.
    if (manager && isPlayingBeforeShowMirrorGuide) manager->resume(true);
}
