#pragma once
// The box above the playback slider while the user drags it: the time under the finger and a
// picture of the video there, taken from the controller's peeks when one is near, else
// extracted once the drag has rested for 0.4 s. Main thread.

#include "ArdoMPV/FFmpegController.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CXDebouncer;
class UIActivityIndicatorView;
class UIImageView;
class UILabel;
struct PlayableMediaItem;
class URL;

class VideoPreviewView : public UIView {
public:
    // The storyboard's look (rounded, a faint white border) and its three outlets.
    static std::shared_ptr<VideoPreviewView> loadFromNib();
    VideoPreviewView();
    ~VideoPreviewView() override;

    std::weak_ptr<UILabel> currentTimeLabel;
    std::weak_ptr<UIImageView> previewImgView;
    std::weak_ptr<UIActivityIndicatorView> loadingIndicator;
    std::shared_ptr<CXDebouncer> debouncer;

    void updatePreview(const PlayableMediaItem& item, const std::map<int64_t, FFmpegThumbnail>& thumbnails,
                       double progress, double duration);
    // Drops a debounced extraction that has not started (the screen locked or went away).
    void cancelPendingPreview();

    // The peek shown for `t` seconds: the entry for its whole second, else the next multiple
    // of 5 above; none when neither has a picture.
    static std::optional<int64_t> thumbnailKey(const std::map<int64_t, FFmpegThumbnail>& thumbnails, double t);

    // Where frames come from; tests count the calls.
    using PreviewExtractor = std::function<void(const URL& url, int64_t width, const std::optional<std::string>& basic,
                                                const std::optional<std::string>& bearer, double progress,
                                                std::function<void(std::optional<FFmpegThumbnailImage>)> completion)>;
    PreviewExtractor extractor;

private:
    std::shared_ptr<UILabel> timeLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIActivityIndicatorView> indicator_;
};
