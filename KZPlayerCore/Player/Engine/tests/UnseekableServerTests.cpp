// Servers that cannot seek: a chunked answer without a length (a transcoding endpoint) and a
// server that ignores Range and answers every request with the whole body (also one that says
// it takes ranges). The media plays
// from the start as it arrives; a seek that such a server cannot serve is refused and the
// play goes on where it was, to its end.

#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <filesystem>

namespace {

struct UnseekableCase {
    const char* name;
    const char* container;
    HttpFake::Framing framing;
    // Says Accept-Ranges: bytes and still answers every request with the whole body.
    bool claimsRanges = false;
};

void PrintTo(const UnseekableCase& c, std::ostream* os) { *os << c.name; }

class UnseekableServer : public ::testing::TestWithParam<UnseekableCase> {};

TEST_P(UnseekableServer, PlaysForwardAndARefusedSeekLeavesThePlayGoing) {
    const auto& c = GetParam();
    const std::string path = servedClip("unseekable", c.container, 12);
    const size_t size = std::filesystem::file_size(path);
    HttpFake fake;
    auto response = HttpFake::Response::file(path, "video/mp4");
    response.ranges = false;
    response.framing = c.framing;
    if (c.claimsRanges) response.headers = {{"Accept-Ranges", "bytes"}};
    // The whole body takes half the media's length to arrive.
    response.bytesPerSecond = size / 6;
    fake.route("/media", response);

    EngineRun run(*URL::string(fake.url("/media")));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sink->count() > 0 || !run.delegate->errors().empty(); }, 60));
    ASSERT_TRUE(run.delegate->errors().empty()) << run.delegate->errors().front().localizedDescription();
    // The first picture comes as the media arrives, not once the whole body has been read.
    EXPECT_LT(fake.bytesSent("/media"), size);

    ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 3; }, 60));
    // Back to bytes the server cannot send again: refused, and the play goes on from where it was.
    const double before = run.player->playheadTime();
    SeekCalls back;
    auto record = back.handler();
    run.player->seek(1.0, [&, record](bool finished) {
        record(finished);
        if (finished) run.player->play();
    });
    ASSERT_TRUE(back.waitCalled());
    MainLoop::runFor(0.05);
    EXPECT_EQ(*back.calls, std::vector<bool>{false});
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::playing);
    const size_t shown = sink->count();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return run.player->playheadTime() > before + 1.5 || run.player->playbackState() != MediaPlaybackState::playing; },
        60));
    EXPECT_GT(run.player->playheadTime(), before + 1.5) << stateName(run.player->playbackState());
    EXPECT_GT(sink->count(), shown + 25) << "no pictures after the refused seek";

    ASSERT_TRUE(run.delegate->waitFor("finish", 60));
    EXPECT_TRUE(run.delegate->errors().empty());
    EXPECT_EQ(back.calls->size(), 1u);
}

// A seek forward is made by reading on to it, as a chunked answer is read: it lands, and the
// play goes on from there. Back past what is held it is still refused.
void forwardSeekIsMadeByReadingOn(const UnseekableCase& c) {
    const std::string path = servedClip("unseekable", c.container, 12);
    HttpFake fake;
    auto response = HttpFake::Response::file(path, "video/mp4");
    response.ranges = false;
    response.framing = c.framing;
    if (c.claimsRanges) response.headers = {{"Accept-Ranges", "bytes"}};
    response.bytesPerSecond = std::filesystem::file_size(path) / 6;
    fake.route("/media", response);

    EngineRun run(*URL::string(fake.url("/media")));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return run.player->playheadTime() > 1.0 || !run.delegate->errors().empty(); }, 60));
    ASSERT_TRUE(run.delegate->errors().empty()) << run.delegate->errors().front().localizedDescription();

    SeekCalls forward;
    auto record = forward.handler();
    run.player->seek(8.0, [&, record](bool finished) {
        record(finished);
        if (finished) run.player->play();
    });
    ASSERT_TRUE(forward.waitCalled(60));
    EXPECT_EQ(*forward.calls, std::vector<bool>{true});
    const size_t shown = sink->count();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            return run.player->playheadTime() > 9.0 ||
                   run.player->playbackState() == MediaPlaybackState::finished;
        },
        60));
    EXPECT_TRUE(sink->shownSince(shown, 8.0, 9.0)) << "no picture from the target on";
    EXPECT_FALSE(sink->shownSince(shown, 2.5, 7.9)) << "the pictures before the target were played";

    if (!c.claimsRanges) {
        // (A server that claims ranges is found out only by a request the cache cannot serve:
        // on a loaded machine the whole body may have arrived before the seeks.)
        SeekCalls back;
        run.player->seek(1.0, back.handler());
        ASSERT_TRUE(back.waitCalled());
        EXPECT_EQ(*back.calls, std::vector<bool>{false});
    }
    ASSERT_TRUE(run.delegate->waitFor("finish", 60));
    EXPECT_TRUE(run.delegate->errors().empty());
}

TEST_P(UnseekableServer, AForwardSeekIsMadeByReadingOn) {
    forwardSeekIsMadeByReadingOn(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, UnseekableServer,
    ::testing::Values(UnseekableCase{"ChunkedMp4", "mp4", HttpFake::Framing::chunked},
                      UnseekableCase{"ChunkedMkv", "mkv", HttpFake::Framing::chunked},
                      UnseekableCase{"RangeIgnoredMp4", "mp4", HttpFake::Framing::contentLength},
                      UnseekableCase{"RangeIgnoredMkv", "mkv", HttpFake::Framing::contentLength}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that says it takes ranges is found out by its first answer to one (the first seek
// back is then made on a request from the start): forward seeks land, later seeks back do not.
class UnseekableServerClaimingRanges : public UnseekableServer {};

TEST_P(UnseekableServerClaimingRanges, AForwardSeekIsMadeByReadingOn) {
    forwardSeekIsMadeByReadingOn(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Servers, UnseekableServerClaimingRanges,
                         ::testing::Values(UnseekableCase{"RangeClaimedIgnoredMp4", "mp4",
                                                          HttpFake::Framing::contentLength, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Forward seeks over the shapes a server's answer takes, the body sent as fast as the link
// goes: the reader is then far ahead of the play, so the targets lie within what it has read
// (+10 s) and past it (to 50 s of 60). Each lands and plays on from its target. A seek back to
// the start lands where the server takes ranges, or where what it sent is still held;
// otherwise it is refused and the play goes on where it was.
struct ServerShape {
    const char* name;
    const char* container;
    bool ranges;                 // Range honoured (206), with Accept-Ranges
    HttpFake::Framing framing;
    bool claimsRanges = false;   // Accept-Ranges: bytes, and the whole body to every request
};

void PrintTo(const ServerShape& c, std::ostream* os) { *os << c.name; }

class SeekOverServerShapes : public ::testing::TestWithParam<ServerShape> {};

TEST_P(SeekOverServerShapes, ForwardSeeksLandAndPlayOn) {
    const auto& c = GetParam();
    const std::string path = servedClip("server-shapes", c.container, 60);
    HttpFake fake;
    auto response = HttpFake::Response::file(path, "video/mp4");
    response.ranges = c.ranges;
    response.framing = c.framing;
    if (c.claimsRanges) response.headers = {{"Accept-Ranges", "bytes"}};
    fake.route("/media", response);

    EngineRun run(*URL::string(fake.url("/media")));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return run.player->playheadTime() > 1.0 || !run.delegate->errors().empty(); }, 60));
    ASSERT_TRUE(run.delegate->errors().empty()) << run.delegate->errors().front().localizedDescription();

    // The pictures shown from the seek's completion on.
    size_t shown = 0;
    auto seekTo = [&](double target) {
        SeekCalls calls;
        auto record = calls.handler();
        run.player->seek(target, [&, record](bool finished) {
            shown = sink->count();
            record(finished);
            run.player->play();
        });
        EXPECT_TRUE(calls.waitCalled(60));
        return calls.calls->size() == 1 && calls.calls->front();
    };
    for (double target : {run.player->playheadTime() + 10, 50.0}) {
        SCOPED_TRACE("seek to " + std::to_string(target));
        const double from = run.player->playheadTime();
        ASSERT_TRUE(seekTo(target)) << "refused";
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                return run.player->playheadTime() > target + 1 ||
                       run.player->playbackState() == MediaPlaybackState::finished ||
                       !run.delegate->errors().empty();
            },
            60));
        EXPECT_TRUE(run.delegate->errors().empty());
        EXPECT_GT(run.player->playheadTime(), target + 1);
        EXPECT_TRUE(sink->shownSince(shown, target, target + 1)) << "no picture from the target on";
        EXPECT_FALSE(sink->shownSince(shown, from + 1, target - 1)) << "the pictures up to the target were played";
    }

    const double before = run.player->playheadTime();
    if (seekTo(1.0)) {
        ASSERT_TRUE(MainLoop::runUntil([&] { return sink->shownSince(shown, 1.0, 2.0) || !run.delegate->errors().empty(); }, 60));
        EXPECT_TRUE(run.delegate->errors().empty());
    } else {
        EXPECT_FALSE(c.ranges) << "a server that takes ranges refused a seek back";
        EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::playing);
        ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > before + 1; }, 60));
        EXPECT_FALSE(sink->shownSince(shown, 0, before - 2)) << "a refused seek moved the play";
    }
    EXPECT_TRUE(run.delegate->errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SeekOverServerShapes,
    ::testing::Values(ServerShape{"RangesMkv", "mkv", true, HttpFake::Framing::contentLength},
                      ServerShape{"RangeIgnoredMkv", "mkv", false, HttpFake::Framing::contentLength},
                      ServerShape{"RangeIgnoredMp4", "mp4", false, HttpFake::Framing::contentLength},
                      ServerShape{"ChunkedMkv", "mkv", false, HttpFake::Framing::chunked},
                      ServerShape{"RangeClaimedIgnoredMkv", "mkv", false, HttpFake::Framing::contentLength, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An MP4 whose index comes after its media data, from a server that sends it once: the
// demuxer reads through to the index and then needs the media data again. What the read-ahead
// still holds plays; what it does not ends the play with an error. Never a stand, nor a finish
// without pictures.
TEST(UnseekableServerIndexAtTheEnd, PlaysWhatIsHeldOrEndsWithAnError) {
    FixtureSpec fixture;
    fixture.name = "unseekable-index-last";
    fixture.container = "mp4";
    fixture.duration = 6;
    fixture.audio = {AudioTrackSpec()};
    HttpFake fake;
    auto response = HttpFake::Response::file(MediaFixtures::path(fixture), "video/mp4");
    response.ranges = false;
    response.framing = HttpFake::Framing::chunked;
    fake.route("/media", response);
    EngineRun run(*URL::string(fake.url("/media")));
    auto sink = std::make_shared<RecordingSink>();
    run.player->videoView()->displayLayer()->setSink(sink);
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return run.delegate->count("finish") + run.delegate->count("finish(error)") > 0; }, 60))
        << ::testing::PrintToString(run.delegate->events());
    if (run.delegate->count("finish") > 0) {
        // Held whole (a file smaller than the read-ahead): played whole.
        EXPECT_NEAR(static_cast<double>(sink->count()), 6 * 25, 3);
    } else {
        EXPECT_EQ(run.delegate->errors().size(), 1u);
    }
}

}  // namespace
