#pragma once
// The bottom layer of the player screen: the coordinator's video view for one URL. When an item
// is ready it hands the item's external subtitles to the subtitle manager, preselects one and
// takes the container's title when the app gave none; a failed item pauses and shows the
// playback alert (shown by the root), whose "OK" closes the screen; an item that ended asks for the next play-list
// entry (continuous play) or closes the screen.
//
// Built on the UI kit's views for now; its rules (the handle* operations) are what the
// declarative body will call. Main thread.

#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/SubtitleParam.h"
#include "Platform/Combine/Published.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KZOptions;
class UIAlertController;

class KZCoreVideoView : public UIView {
public:
    static std::shared_ptr<KZCoreVideoView>
    make(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator,
         std::shared_ptr<KZPlayerViewModel> viewModel, std::shared_ptr<KZOptions> options);
    KZCoreVideoView(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator,
                    std::shared_ptr<KZPlayerViewModel> viewModel, std::shared_ptr<KZOptions> options);

    // Shows `url` (the layer is made on the first one and reused after) with the item's
    // external subtitles; installs the coordinator's hooks afresh.
    void update(const URL& url, std::vector<SubtitleParam> subtitles);
    // Tears the layer down.
    void dismantle();

    void handleStateChanged(const std::shared_ptr<KZPlayerLayer>& layer, KZPlayerState state);
    void handleFinish(const std::shared_ptr<KZPlayerLayer>& layer, const std::optional<NSError>& error);
    // Closes the screen through its navigation controller, else through `dismiss`.
    void dismissScreen();

    // The environment's dismiss action, for a screen shown without a navigation controller.
    std::function<void()> dismiss;
    // Set when an item fails; the root shows the playback alert while it holds.
    Published<bool> showErrorAlert{false};
    const std::string& errorMessage() const { return errorMessage_; }
    // What the alert adds to its message about why the item failed, where that is known (a
    // file with nothing to play, a server that went away); none otherwise.
    const std::optional<std::string>& failureReason() const { return failureReason_; }
    // The alert on screen, while there is one.
    std::shared_ptr<UIAlertController> errorAlert() const;

    void layoutSubviews() override;
    // Subtitles are sized for the window the video is shown in.
    void didMoveToWindow() override;
    void traitCollectionDidChange(const UITraitCollection* previous) override;

private:
    void installHooks();

    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator_;
    std::shared_ptr<KZPlayerViewModel> viewModel_;
    std::shared_ptr<KZOptions> options_;
    std::vector<SubtitleParam> subtitles_;
    std::shared_ptr<UIView> videoView_;
    std::string errorMessage_;
    std::optional<std::string> failureReason_;
};
