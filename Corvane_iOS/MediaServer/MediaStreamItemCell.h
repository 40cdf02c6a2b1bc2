#pragma once
// The card of one stream of a media-server version (video, audio, subtitle) on an item's
// detail page: the stream kind's icon and title, then one row per technical property that the
// stream has a meaningful value for. Setting mediaServerMediaStream refills it. Main thread.

#include "ArdoFileProvider/MediaServer/MediaServerMediaStream.h"
#include "Platform/UIKit/UICollectionViewCell.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The card's rows in their declared order: name, caption key.
#define MEDIA_STREAM_ROWS(X)                                                                             \
    X(title, "MediaServer.Stream.Title") X(embeddedTitle, "MediaServer.Stream.EmbeddedTitle")            \
    X(language, "MediaServer.Stream.Language") X(codec, "MediaServer.Stream.Codec")                      \
    X(channelLayout, "MediaServer.Stream.ChannelLayout") X(channels, "MediaServer.Stream.Channels")      \
    X(sampleRate, "MediaServer.Stream.SampleRate") X(profile, "MediaServer.Stream.Profile")              \
    X(level, "MediaServer.Stream.Level") X(resolution, "MediaServer.Stream.Resolution")                  \
    X(aspectRatio, "MediaServer.Stream.AspectRatio") X(interlaced, "MediaServer.Stream.Interlaced")      \
    X(frameRate, "MediaServer.Stream.FrameRate") X(bitRate, "MediaServer.Stream.BitRate")                \
    X(videoRange, "MediaServer.Stream.VideoRange") X(colorPrimaries, "MediaServer.Stream.ColorPrimaries") \
    X(colorSpace, "MediaServer.Stream.ColorSpace") X(colorTransfer, "MediaServer.Stream.ColorTransfer")  \
    X(bitDepth, "MediaServer.Stream.BitDepth") X(pixelFormat, "MediaServer.Stream.PixelFormat")          \
    X(refFrames, "MediaServer.Stream.RefFrames") X(default, "MediaServer.Stream.Default")                \
    X(forced, "MediaServer.Stream.Forced") X(external, "MediaServer.Stream.External")                    \
    X(colorRange, "MediaServer.Stream.ColorRange") X(colorTrc, "MediaServer.Stream.ColorTrc")            \
    X(chromaSubsampling, "MediaServer.Stream.ChromaSubsampling")                                         \
    X(chromaLocation, "MediaServer.Stream.ChromaLocation") X(scanType, "MediaServer.Stream.ScanType")

enum class MediaStreamRow {
#define MEDIA_STREAM_ROW_CASE(name, key) name##Row,
    MEDIA_STREAM_ROWS(MEDIA_STREAM_ROW_CASE)
#undef MEDIA_STREAM_ROW_CASE
};

// The rows a stream shows, in the card's filling order, each with its value text.
std::vector<std::pair<MediaStreamRow, std::string>> mediaStreamRows(const MediaServerMediaStream& stream);
// A frame rate to three decimals, with at least one fractional digit ("23.976", "25.0").
std::string frameRateText(double rate);

class MediaStreamItemCell : public UICollectionViewCell {
public:
    static constexpr const char* className = "MediaStreamItemCell";
    explicit MediaStreamItemCell(const CGRect& frame = {}) : UICollectionViewCell(frame) {}

    std::weak_ptr<UIView> bgView;
    std::weak_ptr<UIImageView> iconImage;
    std::weak_ptr<UILabel> typeLabel;
#define MEDIA_STREAM_ROW_OUTLETS(name, key)      \
    std::weak_ptr<UIStackView> name##StackView; \
    std::weak_ptr<UILabel> name##ValueLabel;
    MEDIA_STREAM_ROWS(MEDIA_STREAM_ROW_OUTLETS)
#undef MEDIA_STREAM_ROW_OUTLETS

    const std::optional<MediaServerMediaStream>& mediaServerMediaStream() const { return stream_; }
    void setMediaServerMediaStream(std::optional<MediaServerMediaStream> stream);

    void awakeFromNib() override;
    // The row's stack view and value label.
    std::pair<std::shared_ptr<UIStackView>, std::shared_ptr<UILabel>> row(MediaStreamRow which) const;

private:
    std::optional<MediaServerMediaStream> stream_;
};

// Registers the card's nib; idempotent.
void registerMediaStreamItemCellNib();
