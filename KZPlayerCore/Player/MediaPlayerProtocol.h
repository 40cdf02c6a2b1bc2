#pragma once
// The engine as the player layer sees it. Main thread.

#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Player/MediaLoadState.h"
#include "KZPlayerCore/Player/MediaPlayback.h"
#include "KZPlayerCore/Player/MediaPlaybackState.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

class CGImage;
class DynamicInfo;
class EmbedSubtitleDataSource;
class KZOptions;
class MediaPlayerDelegate;
class StreamType;
class VideoOutput;

class MediaPlayerProtocol : public MediaPlayback {
public:
    // Held weakly.
    virtual std::weak_ptr<MediaPlayerDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<MediaPlayerDelegate> delegate) = 0;
    // The video output; it is the view that shows the video.
    virtual std::shared_ptr<VideoOutput> view() const = 0;
    virtual CMTimeRange timeRange() const = 0;
    // The position in seconds up to which data is available.
    virtual double playableTime() const = 0;
    virtual bool isReadyToPlay() const = 0;
    virtual MediaPlaybackState playbackState() const = 0;
    virtual MediaLoadState loadState() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool seekable() const = 0;
    virtual bool isMuted() const = 0;
    virtual void setIsMuted(bool muted) = 0;
    virtual bool allowsExternalPlayback() const = 0;
    virtual void setAllowsExternalPlayback(bool allows) = 0;
    virtual bool usesExternalPlaybackWhileExternalScreenIsActive() const = 0;
    virtual void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) = 0;
    virtual std::shared_ptr<EmbedSubtitleDataSource> subtitleDataSource() const = 0;
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;
    virtual float playbackVolume() const = 0;
    virtual void setPlaybackVolume(float volume) = 0;
    // UIView content mode raw value.
    virtual int contentMode() const = 0;
    virtual void setContentMode(int mode) = 0;
    virtual std::shared_ptr<DynamicInfo> dynamicInfo() const = 0;
    virtual ColorRange colorRange() const = 0;
    // Nominal frame rate of the video stream in use; 0 before one is chosen.
    virtual float refreshRate() const = 0;
    // Reuses the engine for another URL and options.
    virtual void replace(const URL& url, std::shared_ptr<KZOptions> options) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playerEntersBackground() = 0;
    virtual void playerEntersForeground() = 0;
    // Completes with the picture on screen, or with none.
    virtual void thumbnailImageAtCurrentTime(std::function<void(std::shared_ptr<CGImage>)> completion) = 0;
    virtual std::vector<std::shared_ptr<StreamType>> stream(AVMediaType mediaType) const = 0;
    virtual void select(const std::shared_ptr<StreamType>& stream) = 0;

    // The nominal frame rate of the first enabled video stream; 0 when there is none.
    float norminalFrameRate() const;
};
