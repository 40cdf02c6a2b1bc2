#pragma once
// Stand-in for the seek preview view until it lands with the thumbnail work: the box above
// the playback slider that shows the time under the finger and the nearest peek picture the
// controller has already collected (the exact second, else the next multiple of 5). It extracts
// no frame of its own. Main thread only.

#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <map>
#include <memory>

class UIImageView;
class UILabel;
struct FFmpegThumbnail;
struct PlayableMediaItem;

class VideoPreviewViewStandIn : public UIView {
public:
    static std::shared_ptr<VideoPreviewViewStandIn> make();
    VideoPreviewViewStandIn();

    void showPreview(const PlayableMediaItem& item, const std::map<int64_t, FFmpegThumbnail>& thumbnails,
                     double progress, double duration);

    std::shared_ptr<UILabel> currentTimeLabel;
    std::shared_ptr<UIImageView> previewImgView;
};
