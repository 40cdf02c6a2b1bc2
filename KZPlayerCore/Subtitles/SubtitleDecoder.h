#pragma once
// The decoder of one embedded subtitle stream. Bitmap subtitles (PGS, VobSub, DVB) become image
// cues delivered as SubtitleFrames; text subtitles (which FFmpeg presents as ASS events) are fed
// to the stream's LibASSParser, which the stream then uses as its renderer; a decoded subtitle
// without rectangles becomes an empty text cue, the signal to clear the screen.
//
// Driven by the subtitle track from one thread (DecodeProtocol). Calls into libass go through
// the parser's serial queue, so the header, events and flushes keep their order and the
// decoding thread never waits for libass.

#include "KZPlayerCore/Decode/DecodeProtocol.h"
#include "KZPlayerCore/Output/ColorRange.h"

#include <memory>
#include <optional>
#include <string>

struct AVCodecContext;
struct AVSubtitle;
class KZMediaStream;
class KZOptions;
class LibASSParser;

class SubtitleDecoder : public DecodeProtocol {
public:
    SubtitleDecoder(const std::shared_ptr<KZMediaStream>& stream, std::shared_ptr<KZOptions> options,
                    ColorRange colorRange);
    ~SubtitleDecoder() override;

    void restart() override {}
    // Once per cue produced; not at all for a packet that yields nothing. Never fails.
    void decodeFrame(const std::shared_ptr<KZPacket>& packet,
                     const CompletionHandler& completionHandler) override;
    // Drops the libass events of a text stream (after a seek); bitmap streams keep nothing.
    void flushCodec() override;
    void shutdown() override;

    // Present when the codec has an ASS header (text subtitles).
    const std::shared_ptr<LibASSParser>& assParser() const { return assParser_; }
    bool isOpen() const { return codecContext_ != nullptr; }

    // Seconds a decoded subtitle is shown, from its display times (ms) and, when those say
    // nothing, the packet's duration in seconds; 0 means until the next change.
    static double shownDuration(uint32_t startDisplayTime, uint32_t endDisplayTime, double packetDuration);

private:
    AVCodecContext* codecContext_ = nullptr;
    double startTime_ = 0;
    std::shared_ptr<LibASSParser> assParser_;
    ColorRange colorRange_;
    int32_t streamIndex_ = 0;
    std::shared_ptr<KZOptions> options_;
};
