// Frames across resolution changes, peek runs (batches, completion, cancellation), probing,
// version texts, colour rules, and the remote reads: headers, loopback nginx, refused TLS.

#include "ArdoMPV/FFmpegController.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"
#include "tests/support/GuardedStreams.h"
#include "tests/support/HostilePlaylists.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/SelfSignedServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // The empty braces become the end-of-stream iterator. A file that cannot be opened gives an
    // empty string, not an error.
    return {std::istreambuf_iterator<char>(file), {}};
}

// Two seconds of red at 320x180, then two seconds of a 160x90 picture, blue on its left half and
// yellow on its right: the codec reports the first size, the later frames have the second.
std::string shrinkingStream() {
    // Transport streams carry H.264 with start codes, hence the bitstream filter. This part fills
    // the first two seconds, and its size is the one the codec reports first.
    auto big = MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=red:s=320x180:r=25:d=2", "-c:v",
                                             "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-bsf:v",
                                             "h264_mp4toannexb"},
                                            "ts", "big-red");
    // Two 80x90 halves are stacked side by side into 160x90. The offset of 2 s moves the
    // timestamps behind those of the first part; without it both parts would cover the same time.
    auto small = MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "color=c=blue:s=80x90:r=25:d=2", "-f", "lavfi", "-i",
         "color=c=yellow:s=80x90:r=25:d=2", "-filter_complex", "[0:v][1:v]hstack", "-c:v", "libx264", "-g", "25",
         "-pix_fmt", "yuv420p", "-output_ts_offset", "2"},
        "ts", "small-blue-yellow");
    // The concat protocol joins the files byte after byte, and copying without re-encoding keeps
    // both picture sizes inside one video stream.
    return MediaFixtures::fromArguments({"-i", "concat:" + big + "|" + small, "-c", "copy"}, "ts", "shrinking");
}

// Compares red, green and blue with a slack of 50 each, enough for lossy coding and scaling; the
// fourth byte is not looked at.
bool near(const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) < 50 && std::abs(p[1] - g) < 50 && std::abs(p[2] - b) < 50;
}

TEST(FFmpegThumbnail, AFrameOfAnotherSizeIsScaledFromItsOwnSize) {
    auto thumbnail = FFmpegController::generateThumbnailForFile(shrinkingStream(), -1, 0.5, std::nullopt);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    // Guards the colour checks below: a grab from the first part would be plain red and say
    // nothing about scaling.
    ASSERT_GT(thumbnail->thumbTime, 3.5) << "the grab should land in the small part";
    const auto& image = *thumbnail->image;
    // The output keeps the stream's first size, so the 160x90 frame has to be doubled on both
    // sides.
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 180);
    // The factor 4 is the bytes per pixel. Output pixel (240, 170) comes from about (120, 85) in
    // the small frame, which lies in its yellow half near the bottom.
    auto at = [&](int x, int y) { return image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4; };
    EXPECT_TRUE(near(at(80, 90), 0, 0, 255)) << "left half should be blue";
    EXPECT_TRUE(near(at(240, 90), 255, 255, 0)) << "right half should be yellow";
    EXPECT_TRUE(near(at(240, 170), 255, 255, 0)) << "the bottom rows too";
}

// Keeps what a peek run reports and can hold the run still. With holdBatches set,
// didUpdateThumbnails does not return until release is called, which lets a test act at a known
// point of the run. Tests read the public fields directly and must hold the mutex while callbacks
// may still arrive.
class PeekRecorder : public FFmpegControllerDelegate {
public:
    void didUpdateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails, const std::string& file,
                             int progress) override {
        std::unique_lock lock(mutex);
        // Stored and announced before the wait below, so a test can see the batch while the
        // reporting thread is still held.
        batches.push_back(thumbnails);
        batchTimes.push_back(std::chrono::steady_clock::now());
        changed.notify_all();
        // Waiting gives up the mutex, so waitFor and release can run meanwhile. When holdBatches
        // is false this returns at once.
        changed.wait(lock, [&] { return !holdBatches; });
    }
    void didGenerateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails, const std::string& file,
                               bool succeeded) override {
        std::lock_guard lock(mutex);
        completions.push_back({thumbnails, succeeded, file});
        changed.notify_all();
    }
    // The condition runs with the mutex already held, so it may read the fields but must not lock
    // the mutex again. Returns false when the time runs out first.
    bool waitFor(const std::function<bool()>& condition, double seconds = 120) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), condition);
    }
    void release() {
        std::lock_guard lock(mutex);
        // Stays false afterwards, so later batches pass without stopping.
        holdBatches = false;
        changed.notify_all();
    }

    struct Completion {
        std::vector<FFmpegThumbnail> thumbnails;
        bool succeeded;
        std::string file;
    };
    std::mutex mutex;
    std::condition_variable changed;
    // Tests set this without the lock, so it has to be set before the run starts.
    bool holdBatches = false;
    std::vector<std::vector<FFmpegThumbnail>> batches;
    // Grows in step with batches: entry b is the arrival time of batch b.
    std::vector<std::chrono::steady_clock::time_point> batchTimes;
    std::vector<Completion> completions;
};

// Ten minutes exactly, tiny pictures with a keyframe each second.
std::string tenMinutes(double seconds = 600) {
    // With one frame a second, ten minutes is just 600 small frames, which keeps encoding and
    // grabbing quick.
    FixtureSpec fixture;
    fixture.name = "peeks";
    fixture.width = 64;
    fixture.height = 36;
    fixture.fps = 1;
    fixture.duration = seconds;
    fixture.keyframeInterval = 1;
    fixture.videoSource = "testsrc";
    return MediaFixtures::path(fixture);
}

TEST(FFmpegPeeks, ATenMinuteVideoGetsOnePeekPerSecondInBatchesAndACompleteReport) {
    auto controller = FFmpegController::make();
    auto recorder = std::make_shared<PeekRecorder>();
    controller->setDelegate(recorder);
    const auto file = tenMinutes();
    controller->generateThumbnailsForFile(file, 32, std::nullopt);
    // The report arrives while this thread waits, so the delegate and the wait share the
    // recorder's mutex.
    ASSERT_TRUE(recorder->waitFor([&] { return !recorder->completions.empty(); }));
    // Held to the end of the test, which keeps the references below valid. Calling waitFor after
    // this point would deadlock.
    std::lock_guard lock(recorder->mutex);
    const auto& done = recorder->completions.front();
    EXPECT_TRUE(done.succeeded);
    EXPECT_EQ(done.file, file);
    // Both ends count: 600 s at one point per second gives the points 0 to 600, which is 601.
    ASSERT_EQ(done.thumbnails.size(), 601u);
    for (size_t i = 0; i < done.thumbnails.size(); ++i) {
        // An exact comparison works because the time is the asked point, not the frame's
        // timestamp. The last point is 600, although the last frame begins at 599.
        EXPECT_EQ(done.thumbnails[i].thumbTime, static_cast<double>(i));
        ASSERT_TRUE(done.thumbnails[i].image);
        EXPECT_EQ(done.thumbnails[i].image->width, 32);
        // The source is 64x36, so a width of 32 halves the height to 18.
        EXPECT_EQ(done.thumbnails[i].image->height, 18);
    }
    // Batches hold ten or more peeks unless a second passed since the one before.
    size_t reported = 0;
    // The first batch has none before it to measure from, so it may be of any size.
    for (size_t b = 0; b < recorder->batches.size(); ++b) {
        reported += recorder->batches[b].size();
        if (recorder->batches[b].size() < 10 && b > 0) {
            // The limit sits below one second because the times are taken on arrival, where
            // delivery can shorten the gap a little.
            EXPECT_GE(recorder->batchTimes[b] - recorder->batchTimes[b - 1], std::chrono::milliseconds(900));
        }
    }
    // Not an equality: the test lets some peeks appear in the completion report without having
    // been in a batch.
    EXPECT_LE(reported, 601u);
}

TEST(FFmpegPeeks, AVideoLongerThanTenMinutesGetsOnePeekEveryFiveSeconds) {
    auto controller = FFmpegController::make();
    auto recorder = std::make_shared<PeekRecorder>();
    controller->setDelegate(recorder);
    // One second above the ten minutes of the test before, which still get a peek per second, so
    // the pair pins the limit from both sides.
    controller->generateThumbnailsForFile(tenMinutes(601), 32, std::nullopt);
    ASSERT_TRUE(recorder->waitFor([&] { return !recorder->completions.empty(); }));
    std::lock_guard lock(recorder->mutex);
    const auto& done = recorder->completions.front();
    EXPECT_TRUE(done.succeeded);
    // ceil(601 / 5) = 121, so 122 points, the last one held at the end of the video.
    ASSERT_EQ(done.thumbnails.size(), 122u);
    EXPECT_EQ(done.thumbnails[1].thumbTime, 5.0);
    // Point 121 * 5 = 605 lies past the end at 601; the peek keeps the point's time, although its
    // picture comes from the end of the video.
    EXPECT_EQ(done.thumbnails.back().thumbTime, 605.0);
}

TEST(FFmpegPeeks, ARunFromASlowPeerWithItsHeaderStopsWhenCancelled) {
    HttpFake server;
    auto response = HttpFake::Response::file(tenMinutes(), "video/x-matroska");
    response.bearerToken = "p33k";
    // At 200 KiB per second the file trickles in, so the run is still under way when it is
    // cancelled.
    response.bytesPerSecond = 200 * 1024;
    server.route("/peeks.mkv", response);

    auto controller = FFmpegController::make();
    auto recorder = std::make_shared<PeekRecorder>();
    // Set before the run starts, so that the very first batch is already held.
    recorder->holdBatches = true;
    controller->setDelegate(recorder);
    controller->generateThumbnailsForFile(server.url("/peeks.mkv"), 32, std::string("Authorization: Bearer p33k\r\n"));
    ASSERT_TRUE(recorder->waitFor([&] { return !recorder->batches.empty(); }));
    // Cancelled while the run is held inside its first batch, and released only after that. In the
    // opposite order the run could go on, or even finish, before the cancel reached it.
    controller->cancelGenerateThumbnail();
    recorder->release();
    ASSERT_TRUE(recorder->waitFor([&] { return !recorder->completions.empty(); }));
    std::lock_guard lock(recorder->mutex);
    EXPECT_FALSE(recorder->completions.front().succeeded);
    EXPECT_LT(recorder->completions.front().thumbnails.size(), 601u);
    // A cancelled run still reports, and hands over the peeks gathered so far: at least those of
    // the first batch, fewer than the full 601.
    EXPECT_GE(recorder->completions.front().thumbnails.size(), recorder->batches.front().size());
    // Covers each request of the run, the later ranged reads included, not just the one that
    // opened the file.
    for (const auto& request : server.requests("/peeks.mkv"))
        EXPECT_EQ(request.header("Authorization"), "Bearer p33k");
}

TEST(FFmpegPeeks, ANewRunReplacesTheOneBefore) {
    auto controller = FFmpegController::make();
    auto recorder = std::make_shared<PeekRecorder>();
    controller->setDelegate(recorder);
    const auto first = tenMinutes();
    const auto second = MediaFixtures::h264AacMp4();
    controller->generateThumbnailsForFile(first, 32, std::nullopt);
    controller->generateThumbnailsForFile(second, 32, std::nullopt);
    // Waits for the second file by name, because a report for the replaced run may arrive first.
    ASSERT_TRUE(recorder->waitFor([&] {
        return std::any_of(recorder->completions.begin(), recorder->completions.end(),
                           [&](const auto& c) { return c.file == second; });
    }));
    // Comes before the lock, so a callback still on its way can take the recorder's mutex and
    // finish.
    controller->cancelGenerateThumbnail();
    std::lock_guard lock(recorder->mutex);
    for (const auto& completion : recorder->completions) {
        // The replaced run need not have reported at all; if it did, it must not claim success.
        if (completion.file == first) {
            EXPECT_FALSE(completion.succeeded);
        }
        if (completion.file == second) {
            EXPECT_TRUE(completion.succeeded);
            EXPECT_EQ(completion.thumbnails.size(), 3u); // 2 s: points 0, 1, 2
        }
    }
}

TEST(FFmpegPeeks, AnInputThatCannotOpenFailsTheRun) {
    auto controller = FFmpegController::make();
    auto recorder = std::make_shared<PeekRecorder>();
    controller->setDelegate(recorder);
    // A Matroska file with sound and no video stream. The run must still end in a report, marked
    // as failed and empty, or a caller would wait for ever.
    controller->generateThumbnailsForFile(MediaFixtures::audioOnlyFlacMka(), 32, std::nullopt);
    ASSERT_TRUE(recorder->waitFor([&] { return !recorder->completions.empty(); }));
    std::lock_guard lock(recorder->mutex);
    EXPECT_FALSE(recorder->completions.front().succeeded);
    EXPECT_TRUE(recorder->completions.front().thumbnails.empty());
}

TEST(FFmpegProbe, DurationAndTags) {
    auto info = FFmpegController::probeVideoInfoForFile(MediaFixtures::multiAudioMkvWithSubsAndChapters(), std::nullopt);
    ASSERT_TRUE(info);
    // Asserted first because std::get throws when the variant holds another type, and the length
    // can also be an int64_t, as the next test shows.
    ASSERT_TRUE(std::holds_alternative<double>(info->at("@mpv_duration")));
    EXPECT_NEAR(std::get<double>(info->at("@mpv_duration")), 3.0, 0.1);
    EXPECT_EQ(std::get<std::string>(info->at("title")), "Lumora Test");
    // A file that does not exist gives no result at all, not an empty set of tags.
    EXPECT_FALSE(FFmpegController::probeVideoInfoForFile("/nonexistent/file.mkv", std::nullopt));
}

TEST(FFmpegProbe, AStreamWithoutALengthGivesMinusOne) {
    // A transport stream sent without a length or ranges, as a live one is, has no duration.
    HttpFake server;
    auto live = HttpFake::Response::file(MediaFixtures::h264AacTs(), "video/mp2t");
    // Without a length and without ranges the reader cannot jump to the end of the stream, where
    // it would find the last timestamps to reckon a duration from.
    live.framing = HttpFake::Framing::untilClose;
    live.ranges = false;
    server.route("/live.ts", live);
    auto info = FFmpegController::probeVideoInfoForFile(server.url("/live.ts"), std::nullopt);
    ASSERT_TRUE(info);
    const auto& duration = info->at("@mpv_duration");
    // An unknown length changes the type as well as the value: int64_t -1 here, a double in
    // seconds when it is known. Callers have to handle both.
    ASSERT_TRUE(std::holds_alternative<int64_t>(duration));
    EXPECT_EQ(std::get<int64_t>(duration), -1);
}

TEST(FFmpegVersions, PackedVersionsAndTheVersionText) {
    // The major number sits above bit 16, the minor in bits 8 to 15 and the micro in the low 8
    // bits.
    EXPECT_EQ(FFmpegController::versionAsString((59u << 16) | (37u << 8) | 100u), "59.37.100");
    // 255 fills the minor's whole byte. A shift without a mask would let the major through and
    // give 256 + 255 = 511.
    EXPECT_EQ(FFmpegController::avVersionMinor((1u << 16) | (255u << 8) | 3u), 255u);
    auto text = FFmpegController::logVersionInfo();
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(text.rfind("FFmpeg : ", 0), 0u);
    for (auto part : {", libavcodec : ", ", libavformat : ", ", libavutil : ", ", libswscale : "})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

// A bt2020 colour space is enough for HDR, in capitals too. bt2020 primaries count only beside a
// space that is present and not empty: with "bt709" the video is HDR, with "" or none it is not.
// Profiles 5 and 8 make a video Dolby Vision, and HDR with it, whatever the colours say; profile 0
// does not.
TEST(VideoColorInfo, HDRAndDolbyVisionRules) {
    struct Case {
        std::optional<std::string> primary, space;
        int profile;
        bool hdr, dv, p5;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, "BT2020NC", 0, true, false, false},
                                           {"bt2020", "", 0, false, false, false},
                                           {"bt2020", std::nullopt, 0, false, false, false},
                                           {"bt2020", "bt709", 0, true, false, false},
                                           {"bt709", "bt709", 0, false, false, false},
                                           {std::nullopt, std::nullopt, 5, true, true, true},
                                           {std::nullopt, std::nullopt, 8, true, true, false}}) {
        VideoColorInfo info{c.primary, c.space, c.profile};
        EXPECT_EQ(info.isHDRVideo(), c.hdr) << c.space.value_or("-") << " " << c.profile;
        EXPECT_EQ(info.isDolbyVision(), c.dv);
        EXPECT_EQ(info.isDolbyVisionP5(), c.p5);
    }
    // The flags are printed as 1 or 0, and the text is compared whole, so wording and order count.
    EXPECT_EQ((VideoColorInfo{std::nullopt, std::nullopt, 5}).description(),
              "isHDRVideo 1, isDolbyVision 1, isDolbyVisionP5 1");
}

TEST(FFmpegRemote, ThumbnailFromLoopbackNginxWithRanges) {
    // Depends on the nginx peer, so this comes before anything is published to it.
    Peers::requireNginx();
    auto url = Peers::publish(MediaFixtures::hevc10HdrMkv());
    auto thumbnail = FFmpegController::generateThumbnailForFile(url, 160, 0.5, std::nullopt);
    ASSERT_TRUE(thumbnail && thumbnail->image);
    EXPECT_EQ(thumbnail->image->width, 160);
}

// nginx, behind its login, redirects the file to a server on another loopback host and to its
// own authenticated location: thumbnails and probes read from both, and the login reaches
// only nginx.
TEST(FFmpegRemote, TheLoginFollowsRedirectsOnItsServerOnly) {
    Peers::requireNginx();
    const std::string media = MediaFixtures::h264AacMkv();
    // Bound to a second loopback address, so to FFmpeg it is another host although it runs on the
    // same machine.
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/media/clip.mkv", HttpFake::Response::file(media, "video/x-matroska"));
    const std::string header = "Authorization: Basic " +
                               Data(Peers::davUser() + ":" + Peers::davPassword()).base64EncodedString() +
                               "\r\n";
    const std::string published = Peers::publish(media);
    // The part of the address behind the server's base, so the same file can be named again below
    // the authenticated location.
    const std::string tail = published.substr(Peers::nginxURL().size());
    // An address without an explicit port means HTTP's default, 80.
    const int nginxPort = URL::string(Peers::nginxURL())->port().value_or(80);
    const std::string away = Peers::nginxAuthRedirectToURL("127.0.0.2", elsewhere.port()) + "/media/clip.mkv";
    const std::string own = Peers::nginxAuthRedirectToURL("127.0.0.1", nginxPort) + "/auth" + tail;
    // The first redirect leaves the server, where the login must be dropped; the second stays on
    // it, where the file answers only if the login is kept.
    for (const auto& address : {away, own}) {
        auto thumbnail = FFmpegController::generateThumbnailForFile(address, 160, 0.5, header);
        EXPECT_TRUE(thumbnail && thumbnail->image) << address;
        auto info = FFmpegController::probeVideoInfoForFile(address, header);
        ASSERT_TRUE(info) << address;
        // A double means a real length was read; a stream of unknown length would give an int64_t.
        EXPECT_TRUE(std::holds_alternative<double>(info->at("@mpv_duration"))) << address;
    }
    auto arrived = elsewhere.requests("/media/clip.mkv");
    // One thumbnail and one probe make at least two requests. The check also keeps the loop below
    // from passing on an empty list.
    EXPECT_GE(arrived.size(), 2u) << "both read from the other host";
    for (const auto& request : arrived)
        EXPECT_EQ(request.header("Authorization"), "") << request.range;
}

// Each file on the source's server that makes FFmpeg open another host, in whichever reader and
// spelling: the thumbnail and the probe (a scan reads both, no play needed) ask that host, and
// never with the login; what is on the source's own server is still read with it.
TEST(FFmpegRemote, NoFileTakesTheLoginToAnotherHost) {
    HostileHosts hosts;
    const std::string segment = MediaFixtures::h264AacTs();
    const std::string token = "dXNlcjpwdw==";
    const std::string header = "Authorization: Basic " + token + "\r\n";
    for (const auto& form : routeHostilePlaylists(hosts, segment)) {
        for (bool thumbnail : {true, false}) {
            // Cleared before each read, so the requests found below belong to this form and this
            // reader.
            hosts.clearLogs();
            const std::string address = hosts.origin->url(form.path);
            // The results are dropped on purpose: many of these files need not give a picture, and
            // the test judges by the requests they caused.
            if (thumbnail)
                FFmpegController::generateThumbnailForFile(address, 160, 0.5, header);
            else
                FFmpegController::probeVideoInfoForFile(address, header);
            const char* read = thumbnail ? "thumbnail" : "probe";
            // Compared in both directions: forms marked every must make the reader ask the other
            // host, and the others must not. Without the first half, a reader that opened nothing
            // would pass.
            EXPECT_EQ(!hosts.away().empty(), form.askedBy == HostilePlaylist::AskedBy::every)
                << form.what << ", " << read << ": whether the other host was asked";
            // Looks for the bare token, without the scheme word, and expects whereSecret to name
            // no place in the request.
            for (const auto& request : hosts.away())
                EXPECT_EQ(whereSecret(request, token), "")
                    << form.what << ", " << read << ": " << request.path;
            for (const auto& request : hosts.origin->requests(form.path))
                EXPECT_EQ(request.header("Authorization"), "Basic " + token) << form.what << ", " << read;
            if (form.path == "/key.m3u8") {
                // The key form's segment is on the source's server: read there with the login.
                auto own = hosts.origin->requests("/seg0.ts");
                // Checked before the loop, which would pass without testing anything if the
                // segment had never been requested.
                EXPECT_FALSE(own.empty()) << read;
                for (const auto& request : own)
                    EXPECT_EQ(request.header("Authorization"), "Basic " + token) << read;
            }
        }
    }
}

// Streams whose every file answers only with the login: the thumbnail and the probe read the
// segments, the key and the byte ranges with it.
TEST(FFmpegRemote, AStreamBehindTheLoginGivesAThumbnailAndItsLength) {
    HttpFake origin;
    const std::string header = "Authorization: Basic dXNlcjpwdw==\r\n";
    for (const auto& stream : routeGuardedStreams(origin, "user", "pw")) {
        // Leaves only this stream's requests in the log, so a failure names the right stream and
        // the key count is its own.
        origin.clearLog();
        auto thumbnail =
            FFmpegController::generateThumbnailForFile(origin.url(stream.path), 160, 0.5, header);
        EXPECT_TRUE(thumbnail && thumbnail->image) << stream.what;
        auto info = FFmpegController::probeVideoInfoForFile(origin.url(stream.path), header);
        ASSERT_TRUE(info) << stream.what;
        ASSERT_TRUE(std::holds_alternative<double>(info->at("@mpv_duration"))) << stream.what;
        // Half a second of slack, since a stream's length is summed from its segments and need not
        // match the media to the frame.
        EXPECT_NEAR(std::get<double>(info->at("@mpv_duration")), stream.duration, 0.5) << stream.what;
        // An empty name marks a stream without a key. For the others the key must really have been
        // fetched, or the header check below would say nothing about it.
        if (!stream.keyFile.empty()) {
            EXPECT_GE(origin.requestCount(stream.keyFile), 1u) << stream.what;
        }
        for (const auto& request : origin.requests())
            EXPECT_EQ(request.header("Authorization"), "Basic dXNlcjpwdw==")
                << stream.what << ": " << request.path;
    }
}

TEST(FFmpegRemote, ASelfSignedPeerIsRefusedUnlessTheSourceTurnsVerificationOff) {
    SelfSignedServer server({{"GET", "/clip.mp4", 200, readAll(MediaFixtures::h264AacMp4())}});
    // The refusals below would also come from a server that is not running, so readiness is
    // settled first.
    ASSERT_TRUE(server.ready());
    const auto header = std::string("Authorization: Bearer secret\r\n");
    // Here the whole result must be empty, which is stricter than a thumbnail without an image.
    EXPECT_FALSE(FFmpegController::generateThumbnailForFile(server.url("/clip.mp4"), -1, 0.5, header));
    EXPECT_FALSE(FFmpegController::probeVideoInfoForFile(server.url("/clip.mp4"), header));
    // The same address and header as the refused grab, with verification off as the one
    // difference, which ties the refusal to the certificate.
    auto unverified = FFmpegController::generateThumbnailForFile(server.url("/clip.mp4"), -1, 0.5, header, false);
    EXPECT_TRUE(unverified && unverified->image);
}

} // namespace
