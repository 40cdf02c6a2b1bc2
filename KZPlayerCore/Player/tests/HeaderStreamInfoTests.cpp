/*
 * Checks that stream parameters taken from the header match those found by the full analysis, and
 * that large cover pictures do not blow up memory. Each parameterized case opens one file twice,
 * once with the analysis forced, and compares two text reports built from the context and its
 * streams. The bounds test runs the same search under a heap watch and then looks at the streams
 * directly. In both, the order is open, find, read, drop the first packets, close.
 */
#include "KZPlayerCore/Decode/FFChannelLayout.h"
#include "KZPlayerCore/Player/HeaderStreamInfo.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "Platform/Foundation/Locale.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/heap/HeapWatch.h"
#include "tests/support/pictures/PictureBombs.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the player reports of a file once its streams' parameters are known: the context's
// times and rate, and each stream as the player describes it (names, sizes, formats, frame
// rates, rotation, layouts, start, format description).
struct Opened {
    std::string report;
    bool analyzed = false;
    size_t firstPackets = 0;
};

// Flattens a format description's extensions to text, calling itself for nested dictionaries. Data
// values appear by length only, so two blobs of equal size but different bytes compare as equal.
std::string describe(const CFDictionary& dictionary) {
    std::ostringstream out;
    for (const auto& [key, value] : dictionary) {
        out << key << "=";
        if (auto* text = value.text()) out << *text;
        else if (auto number = value.number()) out << *number;
        else if (auto* nested = value.dictionary()) out << "{" << describe(*nested) << "}";
        else if (auto* data = value.data()) out << data->size() << " bytes";
        out << ";";
    }
    return out.str();
}

// Opens the file, finds its stream parameters and writes all that is compared into one string, so
// that a mismatch shows up as a text difference. A file that cannot be opened records a failure
// and gives an empty result instead of ending the test.
Opened open(const std::string& path, bool analyzeAlways) {
    Opened opened;
    AVFormatContext* context = nullptr;
    // On failure FFmpeg leaves the context null, so the early return has nothing to close.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return opened;
    }
    auto info = HeaderStreamInfo::find(context, analyzeAlways);
    EXPECT_GE(info.status, 0);
    opened.analyzed = info.analyzed;
    opened.firstPackets = info.firstPackets.size();
    // The report needs none of the packets, so they are released while the context is still open.
    info.firstPackets.clear();
    std::ostringstream out;
    // Duration is in microseconds and the rate in bits per second: 2000000 at 400000 gives 8e11,
    // divided by 8e6 is 100000 bytes, or 100 kB. The product is taken in double because it could
    // overflow 64 bits, and the cast drops the fraction, which hides most tiny differences in
    // rate.
    out << "start " << context->start_time << " duration " << context->duration << " size estimate "
        << static_cast<int64_t>(static_cast<double>(context->duration) * static_cast<double>(context->bit_rate) /
                                8e6 / 1000)
        << " kB chapters " << context->nb_chapters << "\n";
    auto options = std::make_shared<KZOptions>();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        auto s = KZMediaStream::make(context->streams[i], options);
        // Skipped streams leave a gap in the numbering, since i stays the index within the
        // context.
        if (!s) continue;
        // A subtitle stream starts where the media does (the item gives it the context's start).
        if (s->mediaType() != AVMEDIA_TYPE_SUBTITLE)
            out << "#" << i << " starts " << s->startTime().value << "/" << s->startTime().timescale << "\n";
        // The raw codec parameters are printed beside the player's derived values, so a field that
        // only one path fills in shows even where the derived value comes out the same.
        const AVCodecParameters* p = s->codecpar();
        out << "#" << i << " " << s->description() << " | " << s->codecDescription() << " | "
            << s->formatName().value_or("-") << " | depth " << s->bitDepth() << " | size " << s->naturalSize().width
            << "x" << s->naturalSize().height << " | fps " << s->nominalFrameRate() << " | rates "
            << s->averateFrameRate().num << "/" << s->averateFrameRate().den << " " << s->realFrameRate().num << "/"
            << s->realFrameRate().den << " | rotation " << s->rotation() << " | image " << s->isImageStream()
            << " | range " << static_cast<int>(s->colorRange()) << " | rate " << s->sampleRate() << " frame " << s->frameSize()
            << " | layout " << (s->channelLayout() ? s->channelLayout()->description() : "-") << " | sar "
            << p->sample_aspect_ratio.num << ":" << p->sample_aspect_ratio.den << " | field " << p->field_order
            << " | colour " << p->color_range << "," << p->color_primaries << "," << p->color_trc << ","
            << p->color_space << "," << p->chroma_location << " | delay " << p->video_delay << " | level "
            << p->level << "\n";
        // A stream without a format description gets no second line, so having one on only one
        // path also makes the reports differ.
        if (auto description = s->cmFormatDesc()) out << "   " << describe(description->extensions()) << "\n";
    }
    opened.report = out.str();
    // Closing frees the streams and their parameters, so the report has to be complete by now.
    avformat_close_input(&context);
    return opened;
}

struct Case {
    const char* name;
    // Called from the test body, so listing the cases does not make any media.
    std::function<std::string()> file;
    bool fromHeader; // whether the header gives every parameter
};

// The common base of the made clips: the given container and one sound track with default
// settings, which callers then adjust.
FixtureSpec fixtureOf(const std::string& name, const std::string& container) {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.container = container;
    fixture.audio = {AudioTrackSpec()};
    return fixture;
}

// A clip with sound, made with extra output arguments.
std::function<std::string()> made(const std::string& name, const std::string& container,
                                  std::vector<std::string> arguments) {
    // Captures by copy, because the returned function runs long after the arguments of this call
    // are gone.
    return [=] {
        auto fixture = fixtureOf(name, container);
        fixture.extraOutputArgs = arguments;
        return MediaFixtures::path(fixture);
    };
}

const std::vector<Case>& cases() {
    // The last field is the expected path: true means the header must suffice, false that the
    // search must fall back to the analysis. A new case needs the right value, as both directions
    // are checked.
    static const std::vector<Case> table = {
        {"h264 aac mp4", [] { return MediaFixtures::h264AacMp4(); }, true},
        {"h264 aac mkv", [] { return MediaFixtures::h264AacMkv(); }, true},
        {"h264 aac mov", [] { return MediaFixtures::h264AacMov(); }, true},
        {"rotated mp4", [] { return MediaFixtures::rotatedMp4(); }, true},
        {"mp4 with mov_text", [] { return MediaFixtures::mp4WithMovText(); }, true},
        {"h264 10-bit mkv", [] { return MediaFixtures::h264High10Mkv(); }, true},
        {"high profile with b-frames mp4",
         made("header-info-high", "mp4", {"-preset", "veryfast", "-movflags", "+faststart"}),
         true},
        {"high profile with b-frames mkv",
         made("header-info-high", "mkv", {"-preset", "veryfast"}),
         true},
        {"mkv starting at 10 s",
         made("header-info-offset", "mkv", {"-output_ts_offset", "10"}),
         true},
        {"mp4 starting at 10 s",
         made("header-info-offset", "mp4", {"-output_ts_offset", "10"}),
         true},
        {"anamorphic full-range mkv with srt and ass",
         [] {
             auto fixture = fixtureOf("header-info-anamorphic", "mkv");
             // Subtitle tracks also exercise the report's exception for their start times.
             fixture.subtitles = {SubtitleTrackSpec("srt", "eng"), SubtitleTrackSpec("ass", "jpn")};
             // Non-square pixels and full range give the report's aspect and colour fields values
             // other than the usual ones, so losing them on the header's path is noticed.
             fixture.extraOutputArgs = {"-vf", "setsar=32/27", "-color_range", "pc", "-x264-params",
                                        "fullrange=on"};
             return MediaFixtures::path(fixture);
         },
         true},
        {"mkv mono, 44.1 kHz",
         [] {
             auto fixture = fixtureOf("header-info-mono", "mkv");
             // Layout and rate both differ from the other header cases, so a fixed assumption
             // about either would show.
             fixture.audio[0].layout = "mono";
             fixture.audio[0].sampleRate = 44100;
             return MediaFixtures::path(fixture);
         },
         true},
        // A parameter the header leaves open: AAC at a core rate low enough for band
        // replication, whose output rate only the decoder knows.
        {"aac at 22.05 kHz",
         [] {
             auto fixture = fixtureOf("header-info-low-rate", "mp4");
             // With band replication the output rate would be double, 44100, and the header alone
             // does not settle which one applies.
             fixture.audio[0].sampleRate = 22050;
             return MediaFixtures::path(fixture);
         },
         false},
        // MP4's time-to-sample table gives the average and the base rate of variable-rate video.
        {"variable frame rate mp4",
         made("header-info-vfr", "mp4", {"-vf", "select='lt(n,10)+not(mod(n,3))'", "-fps_mode", "vfr"}),
         true},
        // Sound that starts 3 s in: its first packet is too far for the header's path to wait.
        {"mkv whose sound starts late",
         [] {
             // The offset applies to the input after it: the picture runs from 0 to 5 s and the
             // sound from 3 to 5 s.
             return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=5", "-itsoffset",
                                                  "3", "-f", "lavfi", "-i", "sine=d=2", "-map", "0", "-map", "1",
                                                  "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
                                                 "mkv", "header-info-late-sound");
         },
         false},
        {"several audio codecs, subtitles, chapters", [] { return MediaFixtures::multiAudioMkvWithSubsAndChapters(); },
         false},
        {"picture subtitles", [] { return MediaFixtures::mkvWithVobSub(); }, false},
        {"hevc mp4", [] { return MediaFixtures::hevcAacMp4(); }, false},
        {"hevc 10-bit hdr", [] { return MediaFixtures::hevc10HdrMkv(); }, false},
        {"ac-3 5.1", [] { return MediaFixtures::ac3_51Mkv(); }, false},
        {"mpeg-ts", [] { return MediaFixtures::h264AacTs(); }, false},
        {"audio only with a cover",
         [] {
             // The cover is a video stream of a single frame marked as an attached picture, next
             // to the only real stream, the sound.
             return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "sine=d=2", "-f", "lavfi", "-i",
                                                  "color=red:s=64x64:d=1", "-map", "0", "-map", "1", "-c:a", "aac",
                                                  "-c:v", "png", "-frames:v", "1", "-disposition:v",
                                                  "attached_pic"},
                                                 "m4a", "header-info-cover");
         },
         false},
    };
    return table;
}

// Pins the locale, because language names are looked up in the current one and would otherwise
// make the report depend on the machine.
class HeaderStreamInfoTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { Locale::setCurrent(Locale("en_US")); }
    // Clears the pinned locale so that it does not leak into later tests.
    void TearDown() override { Locale::setCurrent(std::nullopt); }
};

} // namespace

// What the player reports of the streams is the same whether the analysis ran or the header
// gave the parameters; the analysis is left out exactly where the header gives them all.
TEST_P(HeaderStreamInfoTest, ReportsTheSameStreamsAsTheAnalysis) {
    const Case& c = GetParam();
    std::string path = c.file();
    // Forced analysis comes first and serves as the reference for the second open.
    Opened analyzed = open(path, true);
    Opened header = open(path, false);
    // Guards the comparison: if the forced run skipped the analysis, equal reports would prove
    // nothing.
    EXPECT_TRUE(analyzed.analyzed);
    // Fails both when the analysis runs needlessly and when it is left out although the header has
    // gaps.
    EXPECT_EQ(header.analyzed, !c.fromHeader);
    EXPECT_EQ(header.report, analyzed.report);
}

// GoogleTest takes only letters, digits and underscores in these names, so "ac-3 5.1" becomes
// "ac_3_5_1". Case names must still differ after that replacement.
INSTANTIATE_TEST_SUITE_P(Files, HeaderStreamInfoTest, testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    // The cast below matters because isalnum is undefined for negative char values.
    for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// A cover the analysis decodes may declare any size: it is held to the picture bounds, and the
// file's sound and video are found as before. A drawing is refused undecoded (librsvg would
// decode whatever it embeds at that picture's own size).
TEST(HeaderStreamInfoBounds, ACoverDeclaringTooManyPixelsIsNotDecodedAndTheStreamsAreStillFound) {
    // 16000 x 16000 is 256000000 pixels. Even at one byte each that is about 244 MiB, so a full
    // decode cannot stay under the 192 MiB checked below.
    const std::string png = MediaFixtures::textFile(PictureBombs::png(16000, 16000), "png", "cover-16000");
    // The drawing itself is only 100 x 100, so a check of its outer size alone would let the large
    // picture inside through.
    const std::string drawing = MediaFixtures::textFile(
        PictureBombs::svgHolding(100, 100, "image/png", PictureBombs::png(16000, 16000)), "svg", "drawing-holding");
    // Joins a cover to a clip without re-encoding, so the picture keeps its declared size. In a
    // clip with video the cover is the second video stream, which v:1 selects.
    const auto withCover = [](const std::string& media, const std::string& cover, const std::string& extension,
                              const std::string& name) {
        return MediaFixtures::fromArguments({"-i", media, "-i", cover, "-map", "0", "-map", "1", "-c", "copy",
                                             "-disposition:v:1", "attached_pic"},
                                            extension, name);
    };
    const std::string audio = MediaFixtures::audioOnlyFlacMka();
    const struct {
        const char* name;
        std::string path;
        // The streams that must be found. With neither, the search itself has to fail.
        bool video, sound;
    } cases[] = {
        {"mp4 with a png cover", withCover(MediaFixtures::h264AacMp4(), png, "mp4", "cover-png-mp4"), true, true},
        {"mkv with a png cover", withCover(MediaFixtures::h264AacMkv(), png, "mkv", "cover-png-mkv"), true, true},
        {"mov with a png cover", withCover(MediaFixtures::h264AacMov(), png, "mov", "cover-png-mov"), true, true},
        {"sound with a png cover", withCover(audio, png, "mka", "cover-png-mka"), false, true},
        {"a drawing holding a large picture", drawing, false, false},
    };
    constexpr size_t kMiB = size_t(1) << 20;
    // Both paths are held to the same bound, since either could reach the cover.
    for (const auto& c : cases)
        for (bool analyzeAlways : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (analyzeAlways ? ", analysis forced" : ""));
            AVFormatContext* context = nullptr;
            // An assertion, because everything after it dereferences the context.
            ASSERT_GE(avformat_open_input(&context, c.path.c_str(), nullptr, nullptr), 0);
            // Starts after the file is open, so that the search is what runs between here and the
            // readings.
            HeapWatch heap({128 * kMiB, 192 * kMiB});
            auto info = HeaderStreamInfo::find(context, analyzeAlways);
            // Read straight after the search, before the checks below allocate anything of their
            // own.
            const size_t peak = heap.peakInUse(), refused = heap.refusedRequests();
            // Where the heap cannot be watched, the stream checks still run.
            if (HeapWatch::available()) {
                // A refused request could make a decode fail quietly while the streams are still
                // found, so it is checked apart from the peak. The peak in turn catches many
                // smaller requests that add up.
                EXPECT_EQ(refused, 0u) << "a request past the bound was made: " << heap.largestRequest() << " bytes";
                EXPECT_LE(peak, 192 * kMiB);
            }
            // The drawing is the file's only content, so refusing it leaves no stream to report.
            if (!c.video && !c.sound) EXPECT_EQ(info.status, AVERROR_INVALIDDATA);
            if (c.video || c.sound) {
                EXPECT_GE(info.status, 0);
                bool video = false, sound = false;
                for (unsigned i = 0; i < context->nb_streams; ++i) {
                    const AVStream* s = context->streams[i];
                    // An attached cover has the video type too and must not count as the clip's
                    // picture.
                    if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
                    // Width 320 is that of the clip's own video, so a 16000 wide cover cannot pass
                    // for it even without the attached mark.
                    video |= s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && s->codecpar->width == 320;
                    sound |= s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && s->codecpar->sample_rate > 0;
                }
                EXPECT_EQ(video, c.video);
                EXPECT_EQ(sound, c.sound);
            }
            info.firstPackets.clear();
            // Reached after a failed search as well: the context remains the caller's to close.
            avformat_close_input(&context);
        }
}
