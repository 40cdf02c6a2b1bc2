// The player core's SMB reading against smbd on loopback: the options hook picks it for smb
// addresses, FFmpeg demuxes and seeks through it, and an open that cannot succeed fails the
// demuxer's open with its reason.

#include "KZPlayerCore/IO/SMBIOContext.h"
#include "KZPlayerCore/IO/tests/PreloadTestSupport.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SmbPeer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace preloadtest;

namespace {

// GoogleTest builds a new fixture object for each test, so SetUp runs again and every test works
// with the folder its own makeFolder call returned.
class SMBIOContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmbPeer::require();
        SmbPeer::isolateHome();
        folder = SmbPeer::makeFolder();
    }
    // The result is the address the tests open. A password other than SmbPeer::password() gives
    // one whose open is expected to be refused.
    std::string put(const std::string& fixture, const std::string& name, const std::string& password) {
        return SmbPeer::copyIn(folder, fixture, name, password);
    }
    SmbPeer::Folder folder;
};

// avformat_close_input nulls the pointer it is given, here the deleter's own copy. It does not
// free an AVIOContext supplied by the caller, so that stays with its AVIOContextPtr.
struct FormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// Opens the demuxer over `io`; the FFmpeg error on failure.
int openInput(SMBIOContext& io, AVIOContextPtr& pb,
              std::unique_ptr<AVFormatContext, FormatContextFree>& format) {
    pb = io.getPacketBuffer();
    if (!pb) return AVERROR(ENOMEM);
    AVFormatContext* context = avformat_alloc_context();
    context->pb = pb.get();
    // On failure FFmpeg frees the context itself and nulls the pointer, so the early return has
    // nothing to clean up and `format` takes ownership only after success.
    int result = avformat_open_input(&context, nullptr, nullptr, nullptr);
    if (result < 0) return result;
    format.reset(context);
    return avformat_find_stream_info(context, nullptr);
}

TEST_F(SMBIOContextTest, TheOptionsHookReadsSmbAddressesThroughItWhateverTheCacheSetting) {
    std::string url = put(MediaFixtures::bytesFile(4096, 3), "x.bin", SmbPeer::password());
    for (bool diskCache : {true, false}) {
        KZOptions options;
        options.enableDiskCache = diskCache;
        Deadline deadline;
        // The cast gives null when the hook picks another IO class, so the assertion below tests
        // the choice itself, once per cache setting.
        auto io =
            std::dynamic_pointer_cast<SMBIOContext>(options.process(*URL::string(url), deadline.callback()));
        ASSERT_TRUE(io) << diskCache;
        EXPECT_EQ(io->openError(), 0);
        // AVSEEK_SIZE asks for the media's length instead of moving the position, hence the
        // fixture's 4096 bytes.
        EXPECT_EQ(io->custom_seek(0, AVSEEK_SIZE), 4096);
    }
}

TEST_F(SMBIOContextTest, FFmpegDemuxesAndSeeksMatroskaAndMP4) {
    for (const auto& [fixture, name] : {std::pair{MediaFixtures::h264AacMkv(), "a b.mkv"},
                                        std::pair{MediaFixtures::hevcAacMp4(), "hevc.mp4"}}) {
        SMBIOContext io(*URL::string(put(fixture, name, SmbPeer::password())));
        ASSERT_EQ(io.openError(), 0) << name;
        EXPECT_EQ(io.custom_seek(0, AVSEEK_SIZE), static_cast<int64_t>(std::filesystem::file_size(fixture)));
        // Declared before `format` so that it is destroyed after it: the demuxer points at this IO
        // context until it is closed.
        AVIOContextPtr pb;
        std::unique_ptr<AVFormatContext, FormatContextFree> format;
        ASSERT_GE(openInput(io, pb, format), 0) << name;
        ASSERT_GE(format->nb_streams, 2u) << name;
        // The same file opened by FFmpeg from disk is the reference for every packet.
        AVFormatContext* localRaw = nullptr;
        ASSERT_EQ(avformat_open_input(&localRaw, fixture.c_str(), nullptr, nullptr), 0);
        std::unique_ptr<AVFormatContext, FormatContextFree> local(localRaw);
        ASSERT_GE(avformat_find_stream_info(local.get(), nullptr), 0);
        EXPECT_EQ(format->duration, local->duration) << name;

        AVPacket* packet = av_packet_alloc();
        AVPacket* expected = av_packet_alloc();
        // Reads one packet from each side and compares stream, timestamp, size and bytes. Both
        // sides ending together counts as a match, so a clip with fewer than 50 packets still
        // passes the loop below.
        auto sameNext = [&](const std::string& where) {
            int got = av_read_frame(format.get(), packet);
            int want = av_read_frame(local.get(), expected);
            ASSERT_EQ(got < 0, want < 0) << name << " " << where;
            if (got >= 0) {
                EXPECT_EQ(packet->stream_index, expected->stream_index) << name << " " << where;
                EXPECT_EQ(packet->pts, expected->pts) << name << " " << where;
                ASSERT_EQ(packet->size, expected->size) << name << " " << where;
                EXPECT_EQ(std::memcmp(packet->data, expected->data, packet->size), 0) << name << " " << where;
            }
            av_packet_unref(packet);
            av_packet_unref(expected);
        };
        for (int i = 0; i < 50; ++i)
            sameNext("packet " + std::to_string(i));
        // Back and forth: each seek lands where it lands on disk and reads on from there.
        for (double seconds : {1.5, 0.2, 1.0, 0.0}) {
            // Stream index -1 makes the seek use AV_TIME_BASE units, microseconds, so 1.5 becomes
            // 1500000. With the target also given as the upper limit, a seek may land on it or
            // earlier, not later.
            int64_t target = static_cast<int64_t>(seconds * AV_TIME_BASE);
            ASSERT_GE(avformat_seek_file(format.get(), -1, INT64_MIN, target, target, 0), 0)
                << name << seconds;
            ASSERT_GE(avformat_seek_file(local.get(), -1, INT64_MIN, target, target, 0), 0)
                << name << seconds;
            for (int i = 0; i < 5; ++i)
                sameNext("after a seek to " + std::to_string(seconds));
        }
        av_packet_free(&expected);
        av_packet_free(&packet);
    }
}

TEST_F(SMBIOContextTest, AnOpenThatCannotSucceedFailsTheDemuxersOpenWithItsReason) {
    // A working address, needed only as the base for the missing file: cut at its last slash, it
    // keeps the login and folder, so just the name is wrong.
    std::string good = put(MediaFixtures::h264AacMkv(), "a.mkv", SmbPeer::password());
    struct Case {
        const char* what;
        std::string url;
        std::vector<int> errors;
    };
    // Each case lists every error that counts as its reason; a refused login may surface as either
    // EACCES or EPERM.
    const Case cases[] = {
        {"wrong password",
         put(MediaFixtures::h264AacMkv(), "a.mkv", "nope"),
         {AVERROR(EACCES), AVERROR(EPERM)}},
        {"missing file", good.substr(0, good.rfind('/')) + "/none.mkv", {AVERROR(ENOENT)}},
        {"stopped server", "smb://u:p@127.0.0.1:1/media/a.mkv", {AVERROR(ECONNREFUSED)}},
    };
    for (const auto& c : cases) {
        SMBIOContext io(*URL::string(c.url), 10);
        // The constructor does not return the failure, so the reason is read from the object
        // before any demuxer is involved.
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), io.openError()), c.errors.end())
            << c.what << ": " << io.openError();
        AVIOContextPtr pb;
        std::unique_ptr<AVFormatContext, FormatContextFree> format;
        int result = openInput(io, pb, format);
        // Only the sign matters here, since the exact reason was already compared through
        // openError().
        EXPECT_LT(result, 0) << c.what;
    }
}

} // namespace
