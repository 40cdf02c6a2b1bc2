#pragma once
// Pictures and facts read from a video with FFmpeg, beside mpv: one still frame (the library's
// thumbnails and the seek bar's preview), a run of seek-bar peeks every 1 or 5 seconds across a
// whole video, a probe of the container, and the FFmpeg version text.
//
// An input is a file path or a URL text; `accessHeader` holds HTTP header lines ("Name: value\r\n")
// sent with network reads. A login or token among them goes only to the input's own origin, for
// the input and for everything FFmpeg opens on its behalf (a playlist's segments and keys,
// whatever the playlist is named); elsewhere the request goes without it. TLS peers are verified
// against the system's CAs unless the source's own setting turns that off (`verifyCertificate`
// false). Failures go to the log ("[FFmpegController] ..."), never to the caller: the caller sees
// no result, a thumbnail without an image, or a failed run. Pictures (a picture file, a cover
// the probe decodes) are held to PictureLimits, and a drawing (SVG) is not read: a stream
// declaring more than the bounds gives no thumbnail.
//
// The class operations keep no state and may run on any thread at once. A controller runs one
// peek run at a time on its own operation queue; its delegate hears from that queue's thread.

#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class BlockOperation;
class UIImage;
class OperationQueue;

// A decoded picture, 8-bit R, G, B, A per pixel (alpha opaque), rows packed (width * 4 bytes).
struct FFmpegThumbnailImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // JPEG bytes of the picture; compressionQuality 0 (smallest) ... 1 (best).
    Result<std::vector<uint8_t>> jpegData(double compressionQuality) const;
    // The picture for a view; nullptr without pixels.
    std::shared_ptr<UIImage> uiImage() const;
};

struct FFmpegThumbnail {
    std::optional<FFmpegThumbnailImage> image; // absent when no frame was decoded
    double thumbTime = 0;                      // the frame's position, seconds
};

class FFmpegControllerDelegate {
public:
    virtual ~FFmpegControllerDelegate() = default;
    // New peeks since the last report; `progress` is the index of the point just made.
    virtual void didUpdateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails, const std::string& file,
                                     int progress) = 0;
    // Every peek of the run; `succeeded` is false for a failed or cancelled run.
    virtual void didGenerateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails, const std::string& file,
                                       bool succeeded) = 0;
};

// A stream's colour description.
struct VideoColorInfo {
    std::optional<std::string> colorPrimary;
    std::optional<std::string> colorSpace;
    int32_t dolbyVisionProfile = 0; // 0: none

    bool isDolbyVision() const { return dolbyVisionProfile != 0; }
    bool isDolbyVisionP5() const { return dolbyVisionProfile == 5; }
    // Dolby Vision, or a BT.2020 colour space or primaries (the transfer plays no part).
    bool isHDRVideo() const;
    std::string description() const;
};

class FFmpegController : public std::enable_shared_from_this<FFmpegController> {
public:
    using ProbeValue = std::variant<int64_t, double, std::string>;

    static std::shared_ptr<FFmpegController> make();
    ~FFmpegController();

    // The frame at `progress` (0 < progress < 1, else the middle) of `input`, `thumbWidth` pixels
    // wide (-1: the video's own width), the height following the video's proportions. Nothing
    // when the input cannot be opened or has no decodable video stream.
    static std::optional<FFmpegThumbnail>
    generateThumbnailForFile(const std::string& input, int32_t thumbWidth, double progress,
                             const std::optional<std::string>& accessHeader, bool verifyCertificate = true);

    // "@mpv_duration" (seconds as a real, or the integer -1 for a live stream) and the
    // container's tags. Nothing when the input cannot be opened.
    static std::optional<std::map<std::string, ProbeValue>>
    probeVideoInfoForFile(const std::string& input, const std::optional<std::string>& accessHeader,
                          bool verifyCertificate = true);

    static std::string logVersionInfo();
    static unsigned avVersionMajor(unsigned version) { return version >> 16; }
    static unsigned avVersionMinor(unsigned version) { return (version >> 8) & 255; }
    static unsigned avVersionMicro(unsigned version) { return version & 255; }
    static std::string versionAsString(unsigned version);

    // Starts a peek run (cancelling the one before) and returns at once.
    void generateThumbnailsForFile(const std::string& input, int32_t thumbWidth,
                                   const std::optional<std::string>& accessHeader, bool verifyCertificate = true);
    // A run not started never runs; a running one stops after its current point.
    void cancelGenerateThumbnail();

    void setDelegate(std::weak_ptr<FFmpegControllerDelegate> delegate);

    struct PrivateKey {
        explicit PrivateKey() = default;
    };
    explicit FFmpegController(PrivateKey);

private:
    // 0 on success, -1 on failure or cancellation.
    int getPeeksForFile(const std::string& input, int32_t width, const std::optional<std::string>& accessHeader,
                        bool verifyCertificate, const BlockOperation& operation);
    void saveThumbnail(FFmpegThumbnailImage image, int index, double realTime, const std::string& file);

    std::vector<FFmpegThumbnail> thumbnails_;
    std::vector<FFmpegThumbnail> thumbnailPartialResult_;
    std::shared_ptr<OperationQueue> queue_;
    double timestamp_ = 0;
    std::shared_ptr<FFmpegControllerDelegate> delegate() const;

    mutable std::mutex delegateMutex_;
    std::weak_ptr<FFmpegControllerDelegate> delegate_;
};
