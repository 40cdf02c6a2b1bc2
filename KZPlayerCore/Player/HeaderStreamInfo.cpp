#include "KZPlayerCore/Player/HeaderStreamInfo.h"

#include "KZPlayerCore/Decode/KZPacket.h"
#include "Platform/ImageIO/FFmpegPictureBounds.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Bits of a NAL unit's payload, its emulation prevention bytes taken out. Reading past the end
// marks the reader broken instead of failing at once: a caller checks once at its end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) {
        bytes_.reserve(size);
        int zeros = 0;
        for (size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[i]);
        }
    }
    uint32_t bits(int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            if (position_ >= bytes_.size() * 8) {
                broken_ = true;
                return 0;
            }
            value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
            ++position_;
        }
        return value;
    }
    bool flag() { return bits(1) != 0; }
    uint32_t ue() {
        int zeros = 0;
        while (!flag()) {
            if (broken_ || ++zeros > 31) {
                broken_ = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + bits(zeros);
    }
    int32_t se() {
        uint32_t v = ue();
        return v & 1 ? static_cast<int32_t>((v + 1) / 2) : -static_cast<int32_t>(v / 2);
    }
    bool broken() const { return broken_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool broken_ = false;
};

// What H.264's decoder takes from a sequence parameter set into its context.
struct SequenceParameters {
    int profileIdc = 0;
    int constraints = 0;
    int level = 0;
    int chromaFormat = 1;
    int bitDepth = 8;
    int width = 0;
    int height = 0;
    bool progressive = true;
    AVRational sampleAspectRatio{0, 1};
    std::optional<bool> fullRange;
    std::optional<int> primaries, transfer, matrix;
    std::optional<int> chromaLocation;
    std::optional<int> reorderFrames;
    int pictureOrderCountType = 0;
};

void skipScalingList(BitReader& reader, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) next = (last + reader.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

void skipHypotheticalDecoder(BitReader& reader) {
    uint32_t count = reader.ue() + 1;
    if (count > 32) {
        reader.bits(1 << 20); // out of range: breaks the reader
        return;
    }
    reader.bits(8); // bit rate and buffer size scales
    for (uint32_t i = 0; i < count; ++i) {
        reader.ue();
        reader.ue();
        reader.flag();
    }
    reader.bits(20); // four delay and length fields of 5 bits
}

std::optional<SequenceParameters> parseSequenceParameters(const uint8_t* nal, size_t size) {
    if (size < 4 || (nal[0] & 0x1f) != 7) return std::nullopt;
    BitReader reader(nal + 1, size - 1);
    SequenceParameters sps;
    sps.profileIdc = static_cast<int>(reader.bits(8));
    sps.constraints = static_cast<int>(reader.bits(8));
    sps.level = static_cast<int>(reader.bits(8));
    reader.ue(); // its id
    switch (sps.profileIdc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: {
        sps.chromaFormat = static_cast<int>(reader.ue());
        if (sps.chromaFormat == 3) reader.flag(); // separate colour planes
        sps.bitDepth = static_cast<int>(reader.ue()) + 8;
        if (static_cast<int>(reader.ue()) + 8 != sps.bitDepth) return std::nullopt; // chroma depth differs
        reader.flag();                                                               // lossless bypass
        if (reader.flag())
            for (int i = 0; i < (sps.chromaFormat == 3 ? 12 : 8); ++i)
                if (reader.flag()) skipScalingList(reader, i < 6 ? 16 : 64);
        break;
    }
    default:
        break;
    }
    reader.ue(); // log2 of the largest frame number
    sps.pictureOrderCountType = static_cast<int>(reader.ue());
    if (sps.pictureOrderCountType == 0) {
        reader.ue();
    } else if (sps.pictureOrderCountType == 1) {
        reader.flag();
        reader.se();
        reader.se();
        uint32_t cycle = reader.ue();
        if (cycle > 255) return std::nullopt;
        for (uint32_t i = 0; i < cycle; ++i)
            reader.se();
    }
    reader.ue();   // reference frames
    reader.flag(); // gaps allowed
    uint32_t widthMbs = reader.ue() + 1;
    uint32_t heightUnits = reader.ue() + 1;
    sps.progressive = reader.flag();
    if (!sps.progressive) reader.flag();
    reader.flag(); // direct 8x8 inference
    uint32_t crop[4] = {0, 0, 0, 0};
    if (reader.flag())
        for (auto& c : crop)
            c = reader.ue();
    if (widthMbs > 1024 || heightUnits > 1024) return std::nullopt;
    int cropX = sps.chromaFormat == 1 || sps.chromaFormat == 2 ? 2 : 1;
    int cropY = (sps.chromaFormat == 1 ? 2 : 1) * (sps.progressive ? 1 : 2);
    sps.width = static_cast<int>(widthMbs * 16) - cropX * static_cast<int>(crop[0] + crop[1]);
    sps.height = static_cast<int>(heightUnits * 16 * (sps.progressive ? 1 : 2)) -
                 cropY * static_cast<int>(crop[2] + crop[3]);
    if (reader.flag()) { // video usability information
        if (reader.flag()) {
            static const AVRational kAspectRatios[] = {
                {0, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11}, {20, 11}, {32, 11},
                {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1},
            };
            uint32_t idc = reader.bits(8);
            if (idc == 255) {
                sps.sampleAspectRatio.num = static_cast<int>(reader.bits(16));
                sps.sampleAspectRatio.den = static_cast<int>(reader.bits(16));
            } else if (idc < std::size(kAspectRatios)) {
                sps.sampleAspectRatio = kAspectRatios[idc];
            } else {
                return std::nullopt;
            }
        }
        if (reader.flag()) reader.flag(); // overscan
        if (reader.flag()) {
            reader.bits(3); // video format
            sps.fullRange = reader.flag();
            if (reader.flag()) {
                sps.primaries = static_cast<int>(reader.bits(8));
                sps.transfer = static_cast<int>(reader.bits(8));
                sps.matrix = static_cast<int>(reader.bits(8));
            }
        }
        if (reader.flag()) {
            sps.chromaLocation = static_cast<int>(reader.ue()) + 1;
            reader.ue();
        }
        if (reader.flag()) { // timing
            reader.bits(32);
            reader.bits(32);
            reader.flag();
        }
        bool nalHrd = reader.flag();
        if (nalHrd) skipHypotheticalDecoder(reader);
        bool vclHrd = reader.flag();
        if (vclHrd) skipHypotheticalDecoder(reader);
        if (nalHrd || vclHrd) reader.flag(); // low delay
        reader.flag();                       // picture structure
        if (reader.flag()) {                 // bitstream restriction
            reader.flag(); // motion vectors over picture boundaries
            for (int i = 0; i < 4; ++i) // bytes per picture, bits per macroblock, motion vector lengths
                reader.ue();
            sps.reorderFrames = static_cast<int>(reader.ue());
            reader.ue();
        }
    }
    if (reader.broken()) return std::nullopt;
    return sps;
}

// The decoder's pixel format for what the sequence says (FFmpeg's H.264 software formats).
AVPixelFormat pixelFormat(const SequenceParameters& sps, bool fullRange) {
    if (sps.chromaFormat == 1) {
        if (sps.bitDepth == 8) return fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        if (sps.bitDepth == 10) return AV_PIX_FMT_YUV420P10;
    } else if (sps.chromaFormat == 2) {
        if (sps.bitDepth == 8) return fullRange ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
        if (sps.bitDepth == 10) return AV_PIX_FMT_YUV422P10;
    }
    return AV_PIX_FMT_NONE; // monochrome, 4:4:4 (RGB or not) and other depths: left to the analysis
}

// The decoder's profile number for the sequence (constrained baseline, intra profiles).
int h264Profile(const SequenceParameters& sps) {
    int profile = sps.profileIdc;
    bool set1 = (sps.constraints >> 6) & 1;
    bool set3 = (sps.constraints >> 4) & 1;
    if (profile == FF_PROFILE_H264_BASELINE && set1) profile |= FF_PROFILE_H264_CONSTRAINED;
    if ((profile == FF_PROFILE_H264_HIGH_10 || profile == FF_PROFILE_H264_HIGH_422 ||
         profile == FF_PROFILE_H264_HIGH_444_PREDICTIVE) &&
        set3)
        profile |= FF_PROFILE_H264_INTRA;
    return profile;
}

// An avcC record's first sequence parameter set.
std::optional<SequenceParameters> avcSequence(const AVCodecParameters* p) {
    const uint8_t* data = p->extradata;
    int size = p->extradata_size;
    if (!data || size < 8 || data[0] != 1 || (data[5] & 0x1f) < 1) return std::nullopt;
    int length = (data[6] << 8) | data[7];
    if (length < 4 || 8 + length > size) return std::nullopt;
    return parseSequenceParameters(data + 8, static_cast<size_t>(length));
}

bool fillH264(AVCodecParameters* p) {
    auto sps = avcSequence(p);
    if (!sps || !sps->progressive || sps->width != p->width || sps->height != p->height) return false;
    // The decoder's delay: from the stream's own restriction, or none where no picture is reordered.
    std::optional<int> delay = sps->reorderFrames;
    if (!delay && sps->pictureOrderCountType == 2) delay = 0;
    if (!delay) return false;
    bool fullRange = sps->fullRange ? *sps->fullRange : p->color_range == AVCOL_RANGE_JPEG;
    AVPixelFormat format = pixelFormat(*sps, fullRange);
    if (format == AV_PIX_FMT_NONE) return false;
    p->format = format;
    p->profile = h264Profile(*sps);
    p->level = sps->level;
    p->bits_per_raw_sample = sps->bitDepth;
    p->sample_aspect_ratio = sps->sampleAspectRatio;
    p->field_order = AV_FIELD_PROGRESSIVE;
    p->video_delay = *delay;
    if (sps->fullRange) p->color_range = *sps->fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (sps->primaries) {
        p->color_primaries = static_cast<AVColorPrimaries>(*sps->primaries);
        p->color_trc = static_cast<AVColorTransferCharacteristic>(*sps->transfer);
        p->color_space = static_cast<AVColorSpace>(*sps->matrix);
    }
    if (sps->chromaLocation)
        p->chroma_location = static_cast<AVChromaLocation>(*sps->chromaLocation);
    else if (p->chroma_location == AVCHROMA_LOC_UNSPECIFIED)
        p->chroma_location = AVCHROMA_LOC_LEFT;
    return true;
}

// AAC-LC from its audio specific config: the decoder's sample format, frame size and layout.
// Spectral band replication (signalled, or implied by a low core rate) changes the rate the
// decoder gives: those are left to the analysis, as are layouts beyond stereo.
bool fillAAC(AVCodecParameters* p) {
    if (!p->extradata || p->extradata_size < 2) return false;
    BitReader reader(p->extradata, static_cast<size_t>(p->extradata_size));
    uint32_t objectType = reader.bits(5);
    uint32_t frequencyIndex = reader.bits(4);
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    int rate = frequencyIndex == 15 ? static_cast<int>(reader.bits(24))
                                    : frequencyIndex < std::size(kRates) ? kRates[frequencyIndex] : 0;
    uint32_t channels = reader.bits(4);
    bool shortFrames = reader.flag();
    if (reader.broken() || objectType != 2 || rate != p->sample_rate || rate < 32000) return false;
    if (channels < 1 || channels > 2 || static_cast<int>(channels) != p->ch_layout.nb_channels) return false;
    p->format = AV_SAMPLE_FMT_FLTP;
    p->profile = FF_PROFILE_AAC_LOW;
    p->frame_size = shortFrames ? 960 : 1024;
    av_channel_layout_uninit(&p->ch_layout);
    av_channel_layout_default(&p->ch_layout, static_cast<int>(channels));
    return true;
}

bool isTextSubtitle(AVCodecID id) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

bool headerFormat(const AVFormatContext* context) {
    const char* name = context->iformat ? context->iformat->name : nullptr;
    return name && (std::strcmp(name, "matroska,webm") == 0 || std::strcmp(name, "mov,mp4,m4a,3gp,3g2,mj2") == 0);
}

struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// Each stream's parameters as the analysis would leave them; none when one of them needs it.
std::optional<std::vector<std::pair<AVStream*, CodecParametersPtr>>> fromHeader(const AVFormatContext* context) {
    if (!headerFormat(context) || context->nb_streams == 0) return std::nullopt;
    if (context->duration == AV_NOPTS_VALUE || context->duration <= 0) return std::nullopt;
    std::vector<std::pair<AVStream*, CodecParametersPtr>> filled;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const AVCodecParameters* original = stream->codecpar;
        AVMediaType type = original->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) continue;
        if (original->codec_id == AV_CODEC_ID_NONE) return std::nullopt;
        if (stream->time_base.num <= 0 || stream->time_base.den <= 0) return std::nullopt;
        CodecParametersPtr p(avcodec_parameters_alloc());
        if (!p || avcodec_parameters_copy(p.get(), original) < 0) return std::nullopt;
        bool complete = false;
        switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            // Pictures attached as covers are decoded by the analysis to learn their size.
            complete = !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && p->width > 0 && p->height > 0 &&
                       stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 &&
                       stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0 &&
                       p->codec_id == AV_CODEC_ID_H264 && fillH264(p.get());
            break;
        case AVMEDIA_TYPE_AUDIO:
            complete = p->sample_rate > 0 && p->ch_layout.nb_channels > 0 && p->codec_id == AV_CODEC_ID_AAC &&
                       fillAAC(p.get());
            break;
        default:
            // Picture subtitles learn their canvas from the decoder.
            complete = isTextSubtitle(p->codec_id);
            break;
        }
        if (!complete) return std::nullopt;
        filled.emplace_back(stream, std::move(p));
    }
    return filled;
}

bool playedStream(const AVStream* stream) {
    AVMediaType type = stream->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool hasVideo(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (playedStream(context->streams[i]) && context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return true;
    return false;
}

bool everyStartKnown(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (playedStream(context->streams[i]) && context->streams[i]->start_time == AV_NOPTS_VALUE) return false;
    return true;
}

// The context's start and bit rate as the analysis sets them from its streams and its size.
void finishTimings(AVFormatContext* context) {
    int64_t start = std::numeric_limits<int64_t>::max();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!playedStream(stream) || stream->start_time == AV_NOPTS_VALUE) continue;
        start = std::min(start, av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q));
    }
    if (start != std::numeric_limits<int64_t>::max()) context->start_time = start;
    if (context->bit_rate <= 0 && context->pb && context->duration > 0) {
        int64_t size = avio_size(context->pb);
        if (size > 0) context->bit_rate = static_cast<int64_t>(static_cast<double>(size) * 8.0 * AV_TIME_BASE /
                                                               static_cast<double>(context->duration));
    }
}

} // namespace

namespace HeaderStreamInfo {

bool headerSuffices(const AVFormatContext* context) { return fromHeader(context).has_value(); }

Result find(AVFormatContext* context, bool analyzeAlways) {
    Result result;
    auto filled = analyzeAlways ? std::nullopt : fromHeader(context);
    if (!filled) {
        result.analyzed = true;
        result.status = FFmpegPictureBounds::findStreamInfo(context);
        return result;
    }
    for (auto& [stream, parameters] : *filled)
        if (avcodec_parameters_copy(stream->codecpar, parameters.get()) < 0) {
            result.analyzed = true;
            result.status = FFmpegPictureBounds::findStreamInfo(context);
            return result;
        }
    // A Matroska stream's start is the time of its first block: read until every played stream
    // has shown one, within the few packets the interleaving puts before it. And the video
    // decoder's frame threads (FFmpeg starts one more than the cores, at most 16) each take a
    // packet before the first picture comes out: handed over at once, as the analysis's packets
    // were, they are decoded side by side instead of one by one as reading finds them.
    constexpr size_t kMostFirstPackets = 64;
    const size_t wantedVideo = std::min<size_t>(16, std::thread::hardware_concurrency() + 1);
    size_t videoPackets = 0;
    while ((!everyStartKnown(context) || (hasVideo(context) && videoPackets < wantedVideo)) &&
           result.firstPackets.size() < kMostFirstPackets) {
        auto packet = std::make_shared<KZPacket>();
        AVPacket* core = packet->corePacket();
        if (!core || av_read_frame(context, core) < 0) break;
        if (core->stream_index >= 0 && static_cast<unsigned>(core->stream_index) < context->nb_streams) {
            AVStream* stream = context->streams[core->stream_index];
            int64_t time = core->pts != AV_NOPTS_VALUE ? core->pts : core->dts;
            if (playedStream(stream) && stream->start_time == AV_NOPTS_VALUE) stream->start_time = time;
            if (playedStream(stream) && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++videoPackets;
        }
        result.firstPackets.push_back(std::move(packet));
    }
    if (!everyStartKnown(context)) {
        // A stream that starts far into the file: the analysis reads on from here, and the
        // packets it reads come after these.
        result.analyzed = true;
        result.status = FFmpegPictureBounds::findStreamInfo(context);
        return result;
    }
    finishTimings(context);
    return result;
}

} // namespace HeaderStreamInfo
