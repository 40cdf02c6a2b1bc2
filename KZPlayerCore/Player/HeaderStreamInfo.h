#pragma once
// The streams' parameters after an open, taken from the container's header where it gives all
// of them, from FFmpeg's stream analysis otherwise.
//
// The analysis (avformat_find_stream_info) decodes the first frames of every stream on one
// thread to learn what a Matroska or MP4 header already says: a good part of a start. It is
// left out only for those two containers, and only when every stream the player uses has its
// codec, time base, frame rates and sizes (video), rate and channels (audio) in the header and
// a configuration record from which the rest is read as the decoder would (H.264's sequence
// parameter set, AAC's audio specific config). Anything else, or anything missing, runs the
// analysis as before, its decoders held to the picture bounds (a cover the analysis decodes may
// declare any size); a file holding a drawing is refused there, as librsvg would decode whatever
// pictures it embeds at their own size. The parameters filled are those the analysis would have set, so what
// the player reports of the streams is the same either way.
//
// Runs on the item's operation queue, on a context just opened.

#include <deque>
#include <memory>

struct AVFormatContext;
class KZPacket;

namespace HeaderStreamInfo {

struct Result {
    int status = 0;         // what avformat_find_stream_info returned, or 0 from the header
    bool analyzed = false;  // whether the analysis ran
    // Packets read on the header's path, for the streams' first timestamps (Matroska's header
    // has none) and the video decoder's first batch: the read loop plays them before it reads on.
    std::deque<std::shared_ptr<KZPacket>> firstPackets;
};

// `analyzeAlways`: run the analysis even where the header would do (tests compare both).
Result find(AVFormatContext* context, bool analyzeAlways = false);

// Whether the header alone gives every parameter of the streams the player uses (no change).
bool headerSuffices(const AVFormatContext* context);

} // namespace HeaderStreamInfo
