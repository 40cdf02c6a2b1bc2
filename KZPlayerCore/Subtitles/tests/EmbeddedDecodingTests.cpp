/*
 * Follows subtitles inside a media file from packet to screen. Text streams are decoded into a
 * libass track that the stream then renders from, so they yield no frames; picture streams yield
 * one SubtitleFrame after another, each with an image or an empty entry. The tests read generated
 * MKV files through decodeStream(), or encode DVB packets themselves where exact positions and
 * times matter. Results are looked up by time on the stream, read from the frames, or taken from a
 * SubtitleManager as the player would.
 */
#include "KZPlayerCore/Decode/KZPacket.h"
#include "KZPlayerCore/Decode/SynchronizedPlayerTrack.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/LibASSParser.h"
#include "KZPlayerCore/Subtitles/SubtitleDecoder.h"
#include "KZPlayerCore/Subtitles/SubtitleFrame.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/tests/SubtitleTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

FormatPtr open(const std::string& path) {
    AVFormatContext* context = nullptr;
    // A failed open frees the context itself, so ownership starts after it; from then on a failure
    // closes the file through `owned`.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    FormatPtr owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
    return owned;
}

// Keeps the decoder together with its stream because tests go on using it after decoding, to reach
// its parser or to flush it.
struct Decoded {
    std::shared_ptr<KZMediaStream> stream;
    std::unique_ptr<SubtitleDecoder> decoder;
    std::vector<std::shared_ptr<SubtitleFrame>> frames;
};

// Decodes every packet of the container's subtitle stream `index` with its own decoder.
Decoded decodeStream(AVFormatContext* context, int index, const std::shared_ptr<KZOptions>& options,
                     ColorRange range = ColorRange::sdr) {
    Decoded out;
    out.stream = KZMediaStream::make(context->streams[index], options);
    out.decoder = std::make_unique<SubtitleDecoder>(out.stream, options, range);
    // Back to the start: tests decode several times from one open context, and the previous pass
    // has read it to the end.
    av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD);
    for (;;) {
        auto packet = std::make_shared<KZPacket>();
        if (av_read_frame(context, packet->corePacket()) < 0) break;
        // The file interleaves all its streams, so packets of the others are read and dropped.
        if (packet->corePacket()->stream_index != index) continue;
        packet->loadFromCorePacket();
        packet->setStream(out.stream, context->streams[index]->time_base);
        out.decoder->decodeFrame(packet, [&](Result<std::shared_ptr<DecodedFrame>> frame) {
            // A failing ASSERT leaves just this callback, not decodeStream(); the bad frame is not
            // collected and the loop goes on with the next packet.
            ASSERT_TRUE(frame);
            auto subtitle = std::dynamic_pointer_cast<SubtitleFrame>(*frame);
            ASSERT_TRUE(subtitle);
            out.frames.push_back(subtitle);
        });
    }
    return out;
}

int streamOf(AVFormatContext* context, AVCodecID codec) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_id == codec) return int(i);
    // Callers must check for -1 before using the result as an index into the streams.
    return -1;
}

std::string textAndBitmapMkv() {
    FixtureSpec fixture;
    fixture.name = "subtitle-streams";
    fixture.duration = 4;
    SubtitleTrackSpec srt("srt", "eng", "English");
    // The times are chosen for the lookups in the tests: 1.0 s and 2.5 s each fall inside one SRT
    // cue, 1.5 s falls inside the ASS cue, and 3.8 s lies after the end of every cue but still
    // within the 4 s file.
    srt.cues = {{0.5, 1.5, "Hello SRT"}, {2.0, 3.0, "Second line"}};
    SubtitleTrackSpec ass("ass", "chi", "中文");
    ass.cues = {{1.0, 2.0, "你好 ASS"}};
    SubtitleTrackSpec vob("dvd_subtitle", "eng", "DVD");
    vob.cues = {{0.5, 1.5, "box"}, {2.5, 3.5, "box"}};
    fixture.subtitles = {srt, ass, vob};
    return MediaFixtures::path(fixture);
}

// The codec's own ASS header of a text stream, as FFmpeg makes it.
std::string codecHeader(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    // The header exists only once the decoder is open, which is why a context is opened here
    // although nothing gets decoded. It is copied by its stated size before the context, which
    // owns it, is freed.
    avcodec_open2(context, codec, nullptr);
    std::string header(reinterpret_cast<const char*>(context->subtitle_header),
                       size_t(context->subtitle_header_size));
    avcodec_free_context(&context);
    return header;
}

// What libass draws for one line of text in the stream's style, shown from 0 to 100 s.
std::shared_ptr<const SubtitleImage> reference(const std::string& header, const std::string& text,
                                               CGSize size) {
    auto parser =
        LibASSParser::make(header + "Dialogue: 0,0:00:00.00,0:01:40.00,Default,,0,0,0,," + text + "\n",
                           ColorRange::sdr, std::nullopt);
    // Any time within the 100 s would do; the picture depends on the header, the text and the
    // size, which therefore have to equal those of the lookup it is compared with.
    auto shown = searchNow(*parser, 1, size);
    return shown.size() == 1 && shown[0]->render.isLeft() ? shown[0]->render.left()->image : nullptr;
}

} // namespace

// Compares the picture drawn from the file with one that libass draws from the same header and
// text alone. The time of each lookup decides which of the two SRT cues is due.
TEST(EmbeddedSubtitles, TheRightCueIsDrawnAtEachTime) {
    auto context = open(textAndBitmapMkv());
    ASSERT_TRUE(context);
    int index = streamOf(context.get(), AV_CODEC_ID_SUBRIP);
    auto decoded = decodeStream(context.get(), index, std::make_shared<KZOptions>());
    std::string header = codecHeader(context->streams[index]);
    CGSize size{640, 360};
    struct Row {
        double time;
        const char* text;
    };
    for (Row r : {Row{1.0, "Hello SRT"}, Row{2.5, "Second line"}}) {
        SCOPED_TRACE(r.text);
        auto shown = searchNow(*decoded.stream, r.time, size);
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(shown[0]->render.isLeft());
        auto expected = reference(header, r.text, size);
        ASSERT_TRUE(expected);
        EXPECT_TRUE(samePixels(*shown[0]->render.left()->image, *expected));
        // The other cue's text must give a different picture; without this check two blank or
        // identical renderings would let the comparison above pass.
        auto other = reference(header, r.time < 2 ? "Second line" : "Hello SRT", size);
        EXPECT_FALSE(samePixels(*shown[0]->render.left()->image, *other));
    }
}

TEST(EmbeddedSubtitles, TextStreamsFeedLibassAndQueueNothing) {
    auto context = open(textAndBitmapMkv());
    ASSERT_TRUE(context);
    auto options = std::make_shared<KZOptions>();
    for (AVCodecID codec : {AV_CODEC_ID_SUBRIP, AV_CODEC_ID_ASS}) {
        SCOPED_TRACE(avcodec_get_name(codec));
        int index = streamOf(context.get(), codec);
        ASSERT_GE(index, 0);
        auto decoded = decodeStream(context.get(), index, options);
        // No frames come out of a text stream, because its events go into the parser. The stream
        // must hold that same parser as its renderer, or the lookups below would find nothing.
        EXPECT_TRUE(decoded.frames.empty());
        auto parser = decoded.decoder->assParser();
        ASSERT_TRUE(parser);
        EXPECT_EQ(decoded.stream->subtitleRenderer(), parser);

        // The middle of the first SRT cue (0.5 to 1.5 s) or of the ASS cue (1 to 2 s).
        double inside = codec == AV_CODEC_ID_SUBRIP ? 1.0 : 1.5;
        auto shown = searchNow(*decoded.stream, inside, CGSize{640, 360});
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(shown[0]->render.isLeft());
        EXPECT_GT(visiblePixels(*shown[0]->render.left()->image), 20);
        auto after = searchNow(*decoded.stream, 3.8, CGSize{640, 360});
        // After the last cue the answer is one empty entry and not an empty list, so there is
        // something to replace the picture shown before.
        ASSERT_EQ(after.size(), 1u);
        EXPECT_TRUE(after[0]->isEmpty());

        // A seek's flush empties the track; nothing shows until events arrive again.
        decoded.decoder->flushCodec();
        auto flushed = searchNow(*decoded.stream, inside, CGSize{640, 360});
        // Both answers mean a blank screen, so either is accepted after the flush.
        EXPECT_TRUE(flushed.empty() || flushed[0]->isEmpty());
    }
}

TEST(EmbeddedSubtitles, BitmapStreamsBecomeImageCuesOnTheirCanvas) {
    auto context = open(textAndBitmapMkv());
    ASSERT_TRUE(context);
    int index = streamOf(context.get(), AV_CODEC_ID_DVD_SUBTITLE);
    ASSERT_GE(index, 0);
    auto decoded = decodeStream(context.get(), index, std::make_shared<KZOptions>());
    EXPECT_FALSE(decoded.decoder->assParser());
    std::vector<std::shared_ptr<SubtitleFrame>> images;
    // Entries without a picture can be among the frames, so the two expected boxes are counted
    // after filtering.
    for (const auto& frame : decoded.frames)
        if (frame->entry->render.isLeft()) images.push_back(frame);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_NEAR(images[0]->entry->fromTime, 0.5, 0.05);
    EXPECT_NEAR(images[0]->entry->toTime, 1.5, 0.05);
    EXPECT_NEAR(images[1]->entry->fromTime, 2.5, 0.05);
    auto info = *images[0]->entry->render.left();
    EXPECT_GT(info.displaySize.width, 0);
    EXPECT_GT(visiblePixels(*info.image), 0);
    // The fixture's box sits at 128,200, 64x16 on the canvas.
    EXPECT_LE(info.rect.origin.x, 128);
    // The box runs from 128 to 128 + 64 = 192 across and from 200 to 200 + 16 = 216 down. The
    // cue's rectangle has to cover it but may be larger, hence the inequalities.
    EXPECT_GE(info.rect.maxX(), 192);
    EXPECT_LE(info.rect.origin.y, 200);
    EXPECT_GE(info.rect.maxY(), 216);
    EXPECT_EQ(images[0]->timebase().den, context->streams[index]->time_base.den);
}

// Start and end are in milliseconds, the packet's duration and the result in seconds. A usable
// display time wins: 500 to 2500 gives 2.0 even though the packet says 9. An end of UINT32_MAX
// counts as unknown, and then the packet's duration is used; 0 means that nobody knows the length.
TEST(EmbeddedSubtitles, ShownDurationRules) {
    struct Row {
        uint32_t start, end;
        double packetDuration;
        double expected;
    };
    const Row rows[] = {
        {0, 2500, 0, 2.5},     {500, 2500, 9, 2.0}, {0, UINT32_MAX, 0, 0}, // open end
        {0, UINT32_MAX, 3, 3},                                             // open end, the packet knows
        {1000, 1000, 2, 2}, // zero display time: the packet's duration
        {2000, 1000, 0, 0}, // an end before the start says nothing
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.start << "-" << r.end);
        EXPECT_DOUBLE_EQ(SubtitleDecoder::shownDuration(r.start, r.end, r.packetDuration), r.expected);
    }
}

namespace {

// A DVB subtitle stream of a 1920x1080 canvas, with packets encoded in the test.
struct DvbStream {
    // Declared before `stream`, so it is destroyed after it: the context owns the AVStream that
    // `stream` was made from.
    FormatPtr context;
    AVCodecContext* encoder = nullptr;
    std::shared_ptr<KZMediaStream> stream;

    DvbStream() {
        AVFormatContext* raw = avformat_alloc_context();
        context.reset(raw);
        AVStream* st = avformat_new_stream(raw, nullptr);
        // One tick is a millisecond, so packet timestamps below are plain milliseconds.
        st->time_base = AVRational{1, 1000};
        st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        st->codecpar->codec_id = AV_CODEC_ID_DVB_SUBTITLE;
        // The codec parameters and the encoder state the same canvas, against which the region's
        // position is given.
        st->codecpar->width = 1920;
        st->codecpar->height = 1080;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVB_SUBTITLE);
        encoder = avcodec_alloc_context3(codec);
        encoder->width = 1920;
        encoder->height = 1080;
        encoder->time_base = AVRational{1, 1000};
        avcodec_open2(encoder, codec, nullptr);
        stream = KZMediaStream::make(st, std::make_shared<KZOptions>());
    }
    ~DvbStream() { avcodec_free_context(&encoder); }

    // One packet at `ms` showing a 400x100 white region at (760, 900), or clearing the screen.
    std::shared_ptr<KZPacket> packet(int64_t ms, bool clear, uint32_t endDisplayTime) {
        // Each pixel has palette index 1, which is opaque white; index 0 is transparent and not
        // used by the region. The bitmap, palette and rectangle are locals, which is enough
        // because the encoder reads them before this method returns.
        std::vector<uint8_t> bitmap(size_t(400) * 100, 1);
        uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
        AVSubtitleRect rect{};
        AVSubtitleRect* rects[1] = {&rect};
        rect.x = 760, rect.y = 900, rect.w = 400, rect.h = 100, rect.nb_colors = 4;
        rect.type = SUBTITLE_BITMAP;
        rect.data[0] = bitmap.data();
        rect.linesize[0] = 400;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        AVSubtitle subtitle{};
        subtitle.start_display_time = 0;
        subtitle.end_display_time = endDisplayTime;
        // A subtitle with no rectangles is how the screen gets cleared.
        subtitle.num_rects = clear ? 0 : 1;
        subtitle.rects = clear ? nullptr : rects;
        // AVSubtitle counts in microseconds, the packet in milliseconds: for 2000 ms this is
        // 2000000, while the packet's pts below stays 2000.
        subtitle.pts = ms * 1000;
        std::vector<uint8_t> buffer(1 << 20);
        int size = avcodec_encode_subtitle(encoder, buffer.data(), int(buffer.size()), &subtitle);
        if (size <= 0) return nullptr;
        auto packet = std::make_shared<KZPacket>();
        // Allocates the packet's own padded buffer; the encoded bytes are copied in because
        // `buffer` ends with this call.
        av_new_packet(packet->corePacket(), size);
        std::memcpy(packet->corePacket()->data, buffer.data(), size_t(size));
        packet->corePacket()->pts = ms;
        packet->corePacket()->dts = ms;
        packet->corePacket()->stream_index = 0;
        packet->loadFromCorePacket();
        packet->setStream(stream, AVRational{1, 1000});
        return packet;
    }
};

} // namespace

// Sends a picture at 2 s and a clearing packet at 5 s through one decoder. The second one must
// produce a frame of its own, as nothing else would tell the screen to go blank.
TEST(EmbeddedSubtitles, EncodedBitmapsArePlacedOnTheCanvasAndClearedByEmptyPackets) {
    DvbStream dvb;
    ASSERT_TRUE(dvb.stream);
    auto options = std::make_shared<KZOptions>();
    SubtitleDecoder decoder(dvb.stream, options, ColorRange::sdr);
    ASSERT_TRUE(decoder.isOpen());
    std::vector<std::shared_ptr<SubtitleFrame>> frames;
    auto collect = [&](Result<std::shared_ptr<DecodedFrame>> frame) {
        frames.push_back(std::dynamic_pointer_cast<SubtitleFrame>(*frame));
    };
    auto show = dvb.packet(2000, false, 3000);
    ASSERT_TRUE(show);
    decoder.decodeFrame(show, collect);
    ASSERT_EQ(frames.size(), 1u);
    auto image = frames[0]->entry->render.left();
    ASSERT_TRUE(image);
    // Position and size arrive unscaled, in canvas pixels; the canvas itself travels along as
    // displaySize, so that the drawing side can scale to its view.
    EXPECT_EQ(image->rect, CGRect(760, 900, 400, 100));
    EXPECT_EQ(image->displaySize, (CGSize{1920, 1080}));
    EXPECT_DOUBLE_EQ(frames[0]->entry->fromTime, 2.0);
    // The frame's timestamp stays in stream ticks, 2000 at 1/1000 s, while the cue's times are in
    // seconds.
    EXPECT_EQ(frames[0]->timestamp(), 2000);

    auto clear = dvb.packet(5000, true, 0);
    ASSERT_TRUE(clear);
    decoder.decodeFrame(clear, collect);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[1]->entry->isEmpty());
    EXPECT_DOUBLE_EQ(frames[1]->entry->fromTime, 5.0);
    // An empty cue has no end of its own; it holds until a later cue takes over.
    EXPECT_TRUE(std::isinf(frames[1]->entry->toTime));
}

TEST(EmbeddedSubtitles, HighDynamicRangeBitmapsUseTheGain) {
    DvbStream dvb;
    auto options = std::make_shared<KZOptions>();
    // Set before the decoder is created, so the gain is in place whether it is read then or while
    // decoding.
    options->hdrGain.set(1.5f);
    SubtitleDecoder decoder(dvb.stream, options, ColorRange::hlg);
    std::shared_ptr<SubtitleEntry> entry;
    decoder.decodeFrame(dvb.packet(1000, false, 2000), [&](Result<std::shared_ptr<DecodedFrame>> frame) {
        entry = std::dynamic_pointer_cast<SubtitleFrame>(*frame)->entry;
    });
    ASSERT_TRUE(entry);
    auto info = *entry->render.left();
    EXPECT_EQ(info.colorRange, ColorRange::hlg);
    EXPECT_EQ(info.image->alphaInfo(), ImageAlphaInfo::premultipliedLast);
    // White is 1.0 and comes out at the gain, 1.5. The value above 1 also shows that the picture
    // is not held in 8-bit components, which would cut it off at 1.0.
    EXPECT_NEAR(info.image->rgbaAt(0, 0)[0], 1.5f, 0.01f);
}

namespace {

// Four VobSub boxes at 0.5, 1.5, 2.5 and 3.5 s whose packets give no usable end: no stop
// command at all, or the largest stop delay a DVD packet can state (65535 ticks, 745.6 s).
std::string endlessVobSubMkv(double shownFor) {
    FixtureSpec fixture;
    fixture.name = "vobsub-endless";
    fixture.duration = 5;
    SubtitleTrackSpec vob("dvd_subtitle", "eng", "DVD");
    // With shownFor at 0 a cue ends where it starts, which stands for a missing stop command. The
    // large value makes each cue reach far past the next three and past the end of the 5 s file.
    for (double start : {0.5, 1.5, 2.5, 3.5}) vob.cues.push_back({start, start + shownFor, "box"});
    fixture.subtitles = {vob};
    return MediaFixtures::path(fixture);
}

// The stream's decoded cues queued on a subtitle track, as the player queues them.
std::shared_ptr<KZMediaStream> queuedVobSub(Decoded& decoded, const std::shared_ptr<KZOptions>& options) {
    auto track = std::make_shared<SynchronizedPlayerTrack<SubtitleFrame>>(AVMEDIA_TYPE_SUBTITLE, 255, options, 24);
    decoded.stream->setSubtitle(track);
    // Pushed in decoding order, which is also the order of their start times.
    for (const auto& frame : decoded.frames) track->renderQueue().push(frame);
    return decoded.stream;
}

} // namespace

// A picture cue without a usable end must give way when the next one starts, or boxes would pile
// up on the screen. Both shapes of endless cue are tried, once with a single late look and once
// with regular looks through the file.
TEST(EmbeddedSubtitles, PictureCuesWithoutAnEndLastUntilTheNextOne) {
    const double starts[] = {0.5, 1.5, 2.5, 3.5};
    struct Shape {
        const char* name;
        double shownFor;
    };
    const CGSize size{640, 360};
    for (Shape shape : {Shape{"no stop command", 0}, Shape{"largest stop delay", 65535 * 1024 / 90000.0}}) {
        SCOPED_TRACE(shape.name);
        auto context = open(endlessVobSubMkv(shape.shownFor));
        ASSERT_TRUE(context);
        int index = streamOf(context.get(), AV_CODEC_ID_DVD_SUBTITLE);
        ASSERT_GE(index, 0);
        auto options = std::make_shared<KZOptions>();
        // What the screen shows at `time`, as the player layer asks for it.
        auto shownAt = [&](SubtitleManager& manager, double time) {
            manager.updateEntries(time, size);
            // The entries are read after the main loop has been drained, so that work the update
            // left there has run by then.
            MainLoop::drain();
            MainLoop::drain();
            return manager.entries().get();
        };
        {
            // The first look comes late (a seek, a paused screen): only the cue due now shows.
            auto decoded = decodeStream(context.get(), index, options);
            ASSERT_EQ(decoded.frames.size(), 4u);
            auto manager = SubtitleManager::make(*URL::string("file:///film.mkv"), options);
            manager->setSelectedSubInfo(queuedVobSub(decoded, options));
            // At 3.6 s all four cues have started, and with the largest stop delay none of them
            // has reached its stated end. The three older ones must still be passed over.
            auto shown = shownAt(*manager, 3.6);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NEAR(shown[0]->fromTime, 3.5, 0.01);
            EXPECT_TRUE(shown[0]->render.isLeft());
        }
        {
            // Looks every 0.1 s: one cue at a time, each ending where the next one starts.
            auto decoded = decodeStream(context.get(), index, options);
            auto manager = SubtitleManager::make(*URL::string("file:///film.mkv"), options);
            manager->setSelectedSubInfo(queuedVobSub(decoded, options));
            for (int step = 0; step <= 45; ++step) {
                // Runs from 0.05 to 4.55 s. The offset keeps each look 0.05 s away from the
                // starts, so rounding cannot decide which cue is due.
                double time = step / 10.0 + 0.05;
                SCOPED_TRACE(time);
                auto shown = shownAt(*manager, time);
                // The number of cues started so far: at 1.55 s it is 2, so the cue from starts[1]
                // = 1.5 is expected, ending at starts[2] = 2.5.
                int due = int(std::count_if(std::begin(starts), std::end(starts), [&](double s) { return s <= time; }));
                if (due == 0) {
                    EXPECT_TRUE(shown.empty());
                    continue;
                }
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_NEAR(shown[0]->fromTime, starts[due - 1], 0.01);
                // The fourth cue has no successor to take an end from, so its end is not checked.
                if (due < 4) {
                    EXPECT_NEAR(shown[0]->toTime, starts[due], 0.01);
                }
            }
        }
    }
}
