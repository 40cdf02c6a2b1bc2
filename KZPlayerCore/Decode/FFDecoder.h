#pragma once
// The decoder of an audio or video stream: FFmpeg's send/receive decoding, the stream's filter
// graph, HDR and Dolby Vision side data, and time stamps. Created on the first packet of its
// stream; all calls come from its track's decode thread and the completion handler runs on it
// before the call returns.
//
// A decoder whose codec could not be set up keeps that error and reports it for the first
// packet it is given, so its track fails instead of waiting for frames that never come.
//
// Frame threads hand out their first picture only once each has taken a packet: with a thread
// per core, the first picture waits for a dozen pictures decoded at once. So a video decoder
// starts on a context with a few frame threads and, once that has handed out its first picture,
// opens one with a thread per core (which real-time 4K needs). That one is given every packet
// since the start or the last restart, then each new one beside the start's, which keeps handing
// out pictures until the full one hands out one per packet; then the start's is closed and the
// full one's pictures that the start's already handed out are dropped. The same packets give the
// same pictures, so the frames are those of one decode from the start. A restart before the full
// context has taken over begins the start again at the new position.

#include "KZPlayerCore/Decode/DecodeProtocol.h"
#include "KZPlayerCore/Decode/FrameChange.h"
#include "KZPlayerCore/Decode/KZFilter.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

class KZMediaStream;
class KZOptions;
struct DOVIRecord;

// An opened codec context for the stream's parameters, or the player core's error
// (codecContextCreate, codecContextSetParam, codecContextFindDecoder, codesContextOpen).
// `frameRate` is the stream's frame rate, which the performance hook is asked about (FFmpeg
// 5.1's codec parameters do not carry it). `threads` 0 lets FFmpeg choose (a thread per core);
// a "threads" decoder option wins over either.
Result<AVCodecContext*> createContext(const AVCodecParameters* codecpar, const KZOptions& options,
                                      AVRational frameRate, int threads = 0);
// Frees a context made by createContext (its pictures' memory may be kept for the next one).
void freeContext(AVCodecContext*& context);

class FFDecoder : public DecodeProtocol {
public:
    FFDecoder(const std::shared_ptr<KZMediaStream>& stream, std::shared_ptr<KZOptions> options);
    ~FFDecoder() override;

    void restart() override;
    void decodeFrame(const std::shared_ptr<KZPacket>& packet,
                     const CompletionHandler& completionHandler) override;
    void flushCodec() override;
    void shutdown() override;
    // Sends the end of the stream and hands out every frame the codec and the filter still hold.
    void drain(const std::shared_ptr<KZPacket>& lastPacket,
               const CompletionHandler& completionHandler) override;
    void setFrameWanted(FrameWanted wanted) override { frameWanted_ = std::move(wanted); }

    // The context decoding now: the start's until the move to the full one.
    const AVCodecContext* codecContext() const { return codecCtx_; }
    // Whether the start's context still decodes.
    bool starting() const { return start_.has_value() || follower_ != nullptr; }
    // Why the codec could not be set up, when it could not.
    const std::optional<NSError>& setupError() const { return setupError_; }
    int64_t bestEffortTimestamp() const { return bestEffortTimestamp_; }
    // Pictures or sound frames the codec has handed out since it was made.
    int64_t framesDecoded() const { return framesDecoded_; }
    FrameChange& frameChange() const { return *frameChange_; }
    const KZFilter& filter() const { return *filter_; }

    // The Dolby Vision configurations a frame's metadata can give, built once.
    static const DOVIRecord& profile5();
    static const DOVIRecord& profile4();
    static const DOVIRecord& profile7();
    static const DOVIRecord& profile81();
    // The configuration of an RPU header (fields as FFmpeg names them); none for profile 0
    // without a full-range base layer, and for unknown profiles.
    static std::optional<DOVIRecord> doviRecord(uint8_t rpuProfile, bool blFullRange,
                                                bool elSpatialResampling, bool disableResidual,
                                                uint8_t vdrBitDepth);
    // MaxCLL and MaxFALL as four big-endian bytes; values above 65535 are clamped to it.
    static std::vector<uint8_t> contentLightLevelBytes(unsigned maxCLL, unsigned maxFALL);

private:
    // Hands out every frame the codec has ready. An error of one frame drops that frame and
    // goes on; only an error that says the codec cannot decode any more (or a long run of
    // errors without a frame) fails the track.
    void receiveFrames(AVCodecContext* context, const std::shared_ptr<KZPacket>& packet,
                       const CompletionHandler& completionHandler);
    // Sends one packet to `context` under its discard level and takes the frames that are ready.
    void send(AVCodecContext* context, const std::shared_ptr<KZPacket>& packet, AVDiscard level,
              const CompletionHandler& completionHandler);
    // Opens the full context and gives it the packets since the start; from then on both decode
    // until the full one takes over.
    void beginHandOver(const CompletionHandler& completionHandler);
    // The full context takes over from the start's.
    void promote();
    // Whether a picture `context` put out is handed on (else it is one already handed out).
    bool takePicture(AVCodecContext* context);
    static bool lastingDecodeError(int result);
    void dropDamagedFrame(int result);
    void handle(AVFrame* decoded, const std::shared_ptr<KZPacket>& packet,
                const CompletionHandler& completionHandler);
    void convert(AVFrame* frame, const std::shared_ptr<KZPacket>& packet,
                 const CompletionHandler& completionHandler);
    // Whether the frame of `packet` would be dropped unconverted: its picture is then only
    // decoded when later ones refer to it.
    bool packetUnwanted(const KZPacket& packet) const;

    std::shared_ptr<KZOptions> options_;
    // What the full context is made from when the start's hands over.
    AVCodecParameters* codecpar_ = nullptr;
    AVRational frameRate_{0, 1};
    // While the start's context decodes: the packets it was given since the start or the last
    // restart, each with its discard level (bounded: the move comes at the latest after
    // kMostReplayed), and the pictures it handed out.
    struct StartRun {
        std::vector<std::pair<std::shared_ptr<KZPacket>, AVDiscard>> packets;
        int64_t pictures = 0;
    };
    std::optional<StartRun> start_;
    // The full context while it catches up beside the start's: the pictures the start's handed
    // out that it has not yet put out, whether it has put out any, and the packets given to both.
    AVCodecContext* follower_ = nullptr;
    int64_t lead_ = 0;
    bool followerOut_ = false;
    int overlapPackets_ = 0;
    // Pictures the full context puts out after taking over that the start's already handed out.
    int64_t replayedPictures_ = 0;
    AVFrame* coreFrame_ = nullptr;
    AVCodecContext* codecCtx_ = nullptr;
    int64_t bestEffortTimestamp_ = 0;
    int64_t framesDecoded_ = 0;
    bool seekByBytes_ = false;
    AVMediaType mediaType_;
    std::unique_ptr<FrameChange> frameChange_;
    FrameWanted frameWanted_;
    // The codec's own discard level (the performance override), restored after a skipped run.
    AVDiscard plainSkipFrame_ = AVDISCARD_DEFAULT;
    std::unique_ptr<KZFilter> filter_;
    std::optional<NSError> setupError_;
    bool setupErrorReported_ = false;
    // Audio goes on by its samples while its time stamps go on (see followSamples): the time
    // the run is anchored at, the samples and their rate since, and where the last frame's
    // stamp said its sound ended.
    struct AudioRun {
        int64_t anchor = 0;
        int64_t samples = 0;
        int sampleRate = 0;
        int64_t stampedEnd = 0;
    };
    std::optional<AudioRun> audioRun_;
    // The time stamp an audio frame stamped `stamp` is given.
    int64_t followSamples(int64_t stamp, const AVFrame& frame, AVRational timebase);
    // Side data of the frame being converted.
    std::vector<uint8_t> rpu_, ambient_, lightLevel_, mastering_;
};
