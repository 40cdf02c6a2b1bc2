/*
 * Checks that fonts attached to a media file reach libass and that the collecting of such fonts
 * keeps its limits. The first test renders one line of text three ways (font missing, font
 * attached to an MKV, font installed in the fonts folder) and compares the pictures pixel by
 * pixel. It relies on a font renamed to a family that the system lacks, so a wrong lookup shows as
 * a different picture. The second test skips rendering and feeds attachedFonts() hand-built format
 * contexts that hold nothing but attachment streams.
 */
#include "KZPlayerCore/Decode/KZPacket.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/AttachedFonts.h"
#include "KZPlayerCore/Subtitles/LibASSParser.h"
#include "KZPlayerCore/Subtitles/SubtitleDecoder.h"
#include "KZPlayerCore/Subtitles/tests/SubtitleTestSupport.h"
#include "Platform/Foundation/FileManager.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct FormatCloser {
    // avformat_close_input() takes the pointer's address and nulls it; here that touches just the
    // deleter's own copy.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// DejaVu Serif renamed to a family no installed font has, so fontconfig answers the name with
// its default (a sans face) unless the font itself reaches libass. The name table's strings
// keep their lengths, so the file stays valid.
std::string uniqueFontBytes() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement is never scanned again.
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
            bytes.replace(at, from.size(), to);
    };
    replaceAll("DejaVu", "Qzxwvu");
    // The same name in UTF-16 big-endian, as name tables also store it. Six letters take 12 bytes;
    // the pattern leaves out the zero byte before the first letter, which makes 11. The explicit
    // length is needed because the literal holds zero bytes.
    replaceAll(std::string("D\0e\0j\0a\0V\0u", 11), std::string("Q\0z\0x\0w\0v\0u", 11));
    return bytes;
}

// Has to match what uniqueFontBytes() makes of "DejaVu Serif"; otherwise the style would name a
// family that the attached font does not carry.
const char* kFamily = "Qzxwvu Serif";

std::string header() {
    // Ends right after the Format line of [Events], so that callers can append Dialogue lines
    // directly.
    return std::string("[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 216\n\n[V4+ Styles]\n"
                       "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
                       "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
                       "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                       "Style: Default,") +
           kFamily +
           ",28,&H00FFFFFF,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,2,10,10,10,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

const char* kLine = "Agile quartz fjord";

// A 3 s MKV whose ASS track shows kLine from 0.5 to 2.5 s in kFamily; with `mimeType`, the
// font is attached under it.
std::string styledMkv(const std::string& mimeType) {
    std::string script = header() + "Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,," + kLine + "\n";
    std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=black:s=320x240:d=3", "-i",
                                     MediaFixtures::textFile(script, "ass", "styled")};
    // Without a MIME type nothing is attached, which gives the file for the fallback picture. The
    // metadata option addresses attachment streams, so the type lands on the font and not on the
    // video or the subtitles.
    if (!mimeType.empty())
        args.insert(args.end(), {"-attach", MediaFixtures::textFile(uniqueFontBytes(), "ttf", "qzxwvu-serif"),
                                 "-metadata:s:t", "mimetype=" + mimeType});
    args.insert(args.end(), {"-map", "0:v", "-map", "1:s", "-c:v", "libx264", "-c:s", "ass"});
    return MediaFixtures::fromArguments(args, "mkv", "attached-font");
}

// The cue the core draws at 1.5 s for the file's ASS stream, fonts taken as the item takes them.
std::shared_ptr<const SubtitleImage> cueImage(const std::string& path) {
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input() frees the context itself, so the owner is created after
    // this check. Later failures close the file through it.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    FormatPtr context(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
    int index = av_find_best_stream(raw, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index < 0) return nullptr;
    auto options = std::make_shared<KZOptions>();
    auto stream = KZMediaStream::make(raw->streams[index], options);
    // The fonts are handed to the stream before the decoder is built from it, as the decoder gets
    // nothing but the stream, the options and the colour range.
    stream->setAttachedFonts(attachedFonts(raw));
    SubtitleDecoder decoder(stream, options, ColorRange::sdr);
    for (;;) {
        auto packet = std::make_shared<KZPacket>();
        if (av_read_frame(raw, packet->corePacket()) < 0) break;
        if (packet->corePacket()->stream_index != index) continue;
        packet->loadFromCorePacket();
        packet->setStream(stream, raw->streams[index]->time_base);
        // The frames are ignored: the cue is looked up through the stream once the whole file has
        // been read.
        decoder.decodeFrame(packet, [](Result<std::shared_ptr<DecodedFrame>>) {});
    }
    auto shown = searchNow(*stream, 1.5, CGSize{640, 360});
    return shown.size() == 1 && shown[0]->render.isLeft() ? shown[0]->render.left()->image : nullptr;
}

} // namespace

TEST(AttachedFonts, AnAttachedFontIsDrawnAsIfItWereInstalled) {
    const CGSize size{640, 360};
    // Before the font is anywhere: the name falls back to the provider's default.
    auto plain = cueImage(styledMkv(""));
    ASSERT_TRUE(plain);
    // Each MIME type must change the picture against the fallback. Had the attached font been
    // dropped, both pictures would come from the same default face and be equal.
    for (const char* mime : {"application/x-truetype-font", "font/ttf", "application/vnd.ms-opentype"}) {
        SCOPED_TRACE(mime);
        auto attached = cueImage(styledMkv(mime));
        ASSERT_TRUE(attached);
        EXPECT_FALSE(samePixels(*attached, *plain));
    }

    // The same face installed in the fonts folder gives the same picture.
    auto attached = cueImage(styledMkv("application/x-truetype-font"));
    ASSERT_TRUE(attached);
    std::string dir = FileManager::defaultManager().temporaryDirectory() + "/attached-font-folder";
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir + "/qzxwvu.ttf", std::ios::binary);
        out << uniqueFontBytes();
    }
    auto& settings = KZOptions::classSettings();
    // The fonts folder is a class-wide setting, so the old value is kept here and put back as soon
    // as the search is done. That happens before the next ASSERT, because a failing ASSERT leaves
    // the test at once and would let the changed folder leak into later tests.
    std::string savedDir = settings.fontsDir.get();
    settings.fontsDir.set(dir);
    auto installed = LibASSParser::make(header() + "Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,," + kLine + "\n",
                                        ColorRange::sdr, std::string("unk"));
    auto shown = searchNow(*installed, 1.5, size);
    settings.fontsDir.set(savedDir);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0]->render.isLeft());
    EXPECT_TRUE(samePixels(*attached, *shown[0]->render.left()->image));
    // Guards the check above: if neither way of supplying the font worked, all three pictures
    // would be the same fallback.
    EXPECT_FALSE(samePixels(*plain, *shown[0]->render.left()->image));
}

namespace {

struct Attachment {
    std::string mimeType;
    size_t size;
    AVCodecID codec = AV_CODEC_ID_NONE;
};

// A format context holding only attachment streams, as a demuxer leaves them.
FormatPtr attachments(const std::vector<Attachment>& list) {
    FormatPtr context(avformat_alloc_context());
    for (size_t i = 0; i < list.size(); ++i) {
        AVStream* stream = avformat_new_stream(context.get(), nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        stream->codecpar->codec_id = list[i].codec;
        // FFmpeg frees extradata with its own allocator and expects zeroed padding behind it,
        // hence av_mallocz() and the extra bytes. The padding stays out of extradata_size, so a
        // size of 0 is a true empty attachment.
        stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(list[i].size + AV_INPUT_BUFFER_PADDING_SIZE));
        stream->codecpar->extradata_size = int(list[i].size);
        if (!list[i].mimeType.empty()) av_dict_set(&stream->metadata, "mimetype", list[i].mimeType.c_str(), 0);
        // Names run "f0", "f1" and so on; the test below expects a non-empty name on each font
        // taken.
        av_dict_set(&stream->metadata, "filename", ("f" + std::to_string(i)).c_str(), 0);
    }
    return context;
}

} // namespace

TEST(AttachedFonts, OnlyFontsAreTakenWithinTheBounds) {
    struct Case {
        const char* name;
        std::vector<Attachment> streams;
        size_t taken;
    };
    // Five files over the limit, at 100 bytes each, so that the file count is the limit being met.
    std::vector<Attachment> many(kMaxAttachedFonts + 5, Attachment{"font/otf", 100});
    // Two of these exceed the byte limit by one or two bytes, depending on whether it is odd or
    // even. In the last case the first font is taken and the second is not; the expected count of
    // 1 says that the 10-byte font behind it is left out too.
    const size_t half = kMaxAttachedFontBytes / 2 + 1;
    const Case cases[] = {
        {"font MIME types, any case",
         {{"application/x-truetype-font", 10}, {"FONT/TTF", 10}, {"application/vnd.ms-opentype", 10},
          {"application/x-font-ttf", 10}, {"font/otf", 10}, {"application/font-sfnt", 10}},
         6},
        {"a font known by its codec only", {{"", 10, AV_CODEC_ID_TTF}, {"", 10, AV_CODEC_ID_OTF}}, 2},
        {"covers, texts and unnamed data are no fonts",
         {{"image/jpeg", 10}, {"text/plain", 10}, {"application/octet-stream", 10}, {"", 10}},
         0},
        {"an empty attachment", {{"font/ttf", 0}}, 0},
        {"more files than the bound", many, kMaxAttachedFonts},
        {"more bytes than the bound", {{"font/ttf", half}, {"font/ttf", half}, {"font/ttf", 10}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = attachments(c.streams);
        auto fonts = attachedFonts(context.get());
        ASSERT_TRUE(fonts);
        EXPECT_EQ(fonts->size(), c.taken);
        for (const auto& font : *fonts) EXPECT_FALSE(font.name.empty());
    }
    // A missing context gives an empty list, not a null pointer, so the result can be used without
    // a check.
    EXPECT_TRUE(attachedFonts(nullptr)->empty());
}
