#pragma once
// Stand-in until the online subtitle search screen lands (issue 92 replaces it): it shows
// itself over the app window as a plain card and, when told a subtitle was added, calls its
// delegate as the real screen does after a download. It searches nothing.

#include "Platform/UIKit/UIViewController.h"

#include <memory>

class OnlineSubtitleAlertVCDelegate {
public:
    virtual ~OnlineSubtitleAlertVCDelegate() = default;
    virtual void onlineSubtitleDidAdd() = 0;
};

class VideoPlayerVC;

class OnlineSubtitleAlertVC : public UIViewController {
public:
    std::weak_ptr<OnlineSubtitleAlertVCDelegate> delegate;
    // The classic player screen it was opened from, if any.
    std::weak_ptr<VideoPlayerVC> playerVC;
    // Adds the screen over the app's main window.
    void show();
    // What the real screen does once a downloaded subtitle was added to the player.
    void reportSubtitleAdded();
    void loadView() override;
    // The screen shown now, if any (tests find it here).
    static std::shared_ptr<OnlineSubtitleAlertVC> shown();
};
