#pragma once
// The subtitle overlay above the video: draws what subtitleOverlayItems gives for the
// manager's cues: image cues at their placed frames, text cues stacked at the top, middle or
// bottom of the view inside their margins, in their font, colours and shadow. Redrawn whenever
// the manager publishes entries; keeps one child view per entry object. Takes no touches.
// Main thread only; the manager is held weakly.

#include "KZPlayerCore/Subtitles/SubtitleOverlayLayout.h"
#include "Platform/Combine/AnyCancellable.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class SubtitleManager;

class SubtitleOverlayView : public UIView {
public:
    static std::shared_ptr<SubtitleOverlayView> make(const std::shared_ptr<SubtitleManager>& manager,
                                                     const CGRect& frame = {});
    explicit SubtitleOverlayView(const CGRect& frame);

    // The child drawing an entry (nullptr when it is not on show).
    std::shared_ptr<UIView> viewFor(const SubtitleEntry* entry) const;
    void layoutSubviews() override;
    std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event) override;
    // Called from a layout that found the view at a new size: cues drawn as pictures were drawn
    // for the old one, and while paused no progress tick draws them again.
    std::function<void()> onResize;

private:
    void show(const SubtitleEntries& entries);

    std::weak_ptr<SubtitleManager> manager_;
    AnyCancellable subscription_;
    std::vector<SubtitleOverlayItem> items_;
    struct Child {
        const SubtitleEntry* identity;
        std::shared_ptr<UIView> view;
    };
    std::vector<Child> children_;
    CGSize laidOutSize_;
};
