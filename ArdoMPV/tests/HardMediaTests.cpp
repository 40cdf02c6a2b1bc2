// The engine over files and servers that once stopped it or kept it waiting: rotated files under
// every aspect override, a server that stalls mid-body, and the Dolby Vision announcement read
// from a log level that does not flood the open of a long file.

#include "ArdoMPV/tests/EngineTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <chrono>
#include <cstring>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

// Stored 160x90: red on the left half, blue on the right, 10 s. `rotateTag` is the degrees of
// the display matrix (counter-clockwise; 0 for none).
std::string redLeftBlueRight(int rotateTag) {
    const std::string upright = MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "color=c=red:s=80x90:r=25:d=10", "-f", "lavfi", "-i",
         "color=c=blue:s=80x90:r=25:d=10", "-filter_complex", "[0:v][1:v]hstack", "-c:v", "libx264", "-g",
         "25", "-pix_fmt", "yuv420p"},
        "mp4", "red-left-blue-right");
    if (rotateTag == 0) return upright;
    return MediaFixtures::fromArguments(
        {"-i", upright, "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(rotateTag)},
        "mp4", "red-left-blue-right-turned");
}

char colourAt(const RenderPixelBuffer& picture, double fx, double fy) {
    const uint8_t* rgb =
        picture.pixel(static_cast<int>(fx * picture.width()), static_cast<int>(fy * picture.height()));
    if (rgb[0] > 150 && rgb[2] < 100) return 'r';
    if (rgb[2] > 150 && rgb[0] < 100) return 'b';
    return '?';
}

struct AspectChoice {
    const char* name;
    const char* aspect; // the "video-aspect-override" text the player screen sets for it
    double scale;       // "video-scale-x" and "-y": the filling choice zooms
};

// Every aspect choice of the player screen, as it hands them to the engine: the video's own
// shape (also under filling's zoom, which crops the picture), stretch (the screen's shape in
// tenths, height first for a turned picture), and the three fixed shapes.
const AspectChoice aspectChoices[] = {
    {"default", "-1", 1.0},    {"filling", "-1", 1.6},
    {"stretch", "39:84", 1.0}, {"stretch turned", "84:39", 1.0},
    {"16:9", "16:9", 1.0},     {"4:3", "4:3", 1.0},
    {"1:1", "1:1", 1.0},
};

TEST(RotatedFiles, EveryAspectChoiceShowsTheTurnedPicture) {
    struct Case {
        int rotateTag;     // as stored in the file
        int64_t clockwise; // as the picture is turned for showing
        // Where red shows (the other side is blue), as fractions of the view.
        double redX, redY, blueX, blueY;
    } cases[] = {
        {270, 90, 0.5, 0.3, 0.5, 0.7}, // a phone held upright: the left edge comes to the top
        {90, 270, 0.5, 0.7, 0.5, 0.3},
        {180, 180, 0.6, 0.5, 0.4, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotateTag);
        Engine engine;
        engine.load(redLeftBlueRight(c.rotateTag));
        ASSERT_TRUE(engine.delegate->waitFor("restart"));
        EXPECT_EQ(engine.manager->filterRotation(), c.clockwise);
        EXPECT_EQ(engine.manager->getInt("video-params/rotate"), 0)
            << "libmpv's output never turns a picture";
        if (c.clockwise != 180)
            EXPECT_LT(engine.manager->getInt("dwidth"), engine.manager->getInt("dheight"));
        for (const auto& choice : aspectChoices) {
            SCOPED_TRACE(choice.name);
            engine.manager->setString("video-aspect-override", choice.aspect);
            engine.manager->setDouble("video-scale-x", choice.scale);
            engine.manager->setDouble("video-scale-y", choice.scale);
            // A few pictures after the change, so the last one is drawn with it.
            const uint64_t shown = engine.view->presentedCount();
            ASSERT_TRUE(MainLoop::runUntil([&] { return engine.view->presentedCount() >= shown + 5; }, 60))
                << "the engine stopped showing pictures";
            auto picture = engine.view->currentBuffer();
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(colourAt(*picture, c.redX, c.redY), 'r');
            EXPECT_EQ(colourAt(*picture, c.blueX, c.blueY), 'b');
        }
    }
}

TEST(RotatedFiles, AnUnturnedFileAfterATurnedOneHasNoRotationFilter) {
    Engine engine;
    engine.load(redLeftBlueRight(270));
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    ASSERT_EQ(engine.manager->filterRotation(), 90);
    engine.load(redLeftBlueRight(0));
    ASSERT_TRUE(engine.delegate->waitFor("restart", 2));
    EXPECT_EQ(engine.manager->filterRotation(), 0);
    EXPECT_EQ(engine.manager->getString("vf"), "");
    const uint64_t shown = engine.view->presentedCount();
    ASSERT_TRUE(MainLoop::runUntil([&] { return engine.view->presentedCount() >= shown + 3; }, 60));
    auto picture = engine.view->currentBuffer();
    EXPECT_EQ(colourAt(*picture, 0.25, 0.5), 'r');
    EXPECT_EQ(colourAt(*picture, 0.75, 0.5), 'b');
}

// 30 s of 320x240 at 4 Mbit/s with its index first: about 15 MB, so a stall at 6 MB leaves the
// player waiting mid-file.
std::string fifteenMegabytes() {
    FixtureSpec fixture;
    fixture.name = "stall-15mb";
    fixture.container = "mp4";
    fixture.duration = 30;
    fixture.videoBitrate = "4M";
    fixture.extraOutputArgs = {"-preset", "ultrafast", "-movflags", "+faststart"};
    return MediaFixtures::path(fixture);
}

// After 6 MB the server sends nothing, or one byte every 5 s (which keeps every read within
// its timeout, but the play gets nowhere): both end in an error within the stall limit.
TEST(StalledServer, SixMegabytesThenNothingEndsInAnErrorWithinTheStallLimit) {
    constexpr size_t stallAt = 6 * 1024 * 1024;
    for (bool trickles : {false, true}) {
        SCOPED_TRACE(trickles ? "a byte every 5 s" : "nothing");
        HttpFake fake;
        auto response = HttpFake::Response::file(fifteenMegabytes());
        ASSERT_GT(response.body.size(), stallAt + 1024 * 1024);
        response.stopAt(stallAt, trickles ? std::optional(std::chrono::milliseconds(5000)) : std::nullopt);
        fake.route("/movie.mp4", response);

        Engine engine;
        engine.manager->isLoadingMedia = true;
        engine.load(fake.url("/movie.mp4"));
        ASSERT_TRUE(engine.delegate->waitFor("loaded"));
        engine.manager->isLoadingMedia = false;
        ASSERT_TRUE(MainLoop::runUntil([&] { return fake.bytesSent("/movie.mp4") >= stallAt; }, 60));
        const auto stalled = Clock::now();
        // The default stall limit is 30 s; FFmpeg's own retries would take two to four times that.
        const bool ended = engine.delegate->waitFor("end 4", 1, 35);
        EXPECT_TRUE(ended) << "no error within 35 s of the stall; events: "
                           << ::testing::PrintToString(engine.delegate->events());
        // (The stall is seen here a little after it began: the bound is loose.)
        EXPECT_GE(std::chrono::duration<double>(Clock::now() - stalled).count(), 20.0)
            << "gave up well before the stall limit";
        EXPECT_EQ(engine.delegate->indexOf("end 0"), SIZE_MAX) << "a stall is no end of the file";
    }
}

TEST(StalledServer, AStallBeforeTheFileOpensFailsTheLoad) {
    HttpFake fake;
    auto response = HttpFake::Response::file(fifteenMegabytes());
    response.stall = std::chrono::minutes(10);
    response.stallAt = 2000; // inside the index at the start: the open itself waits
    fake.route("/movie.mp4", response);

    Engine engine;
    engine.manager->isLoadingMedia = true;
    engine.load(fake.url("/movie.mp4"));
    EXPECT_TRUE(engine.delegate->waitFor("failed", 1, 35))
        << ::testing::PrintToString(engine.delegate->events());
    EXPECT_EQ(engine.delegate->indexOf("loaded"), SIZE_MAX);
}

// `source` with a Dolby Vision configuration box (profile 8, level 4) added to its video sample
// entry. The index must be at the end of the file: nothing before it moves.
std::string withDolbyVisionBox(const std::string& source) {
    std::ifstream in(source, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    auto u32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char(v >> (24 - 8 * i));
    };
    auto top = [&](const char* name) {
        size_t at = 0;
        while (at + 8 <= data.size() && std::memcmp(&data[at + 4], name, 4) != 0)
            at += u32(at);
        return at;
    };
    if (top("moov") < top("mdat")) throw std::runtime_error("the index must follow the media data");
    std::vector<size_t> parents;
    size_t begin = 0, end = data.size(), entry = 0, entrySize = 0;
    for (const char* name : {"moov", "trak", "mdia", "minf", "stbl", "stsd", "avc1"}) {
        size_t at = begin;
        while (at + 8 <= end && std::memcmp(&data[at + 4], name, 4) != 0)
            at += u32(at);
        if (at + 8 > end) throw std::runtime_error(std::string("no box ") + name);
        parents.push_back(at);
        entry = at;
        entrySize = u32(at);
        begin = at + (std::strcmp(name, "stsd") == 0 ? 16 : std::strcmp(name, "avc1") == 0 ? 86 : 8);
        end = at + entrySize;
    }
    // dvcC: version 1.0; profile 8, level 4, RPU and base layer present; compatibility id 1.
    const uint16_t bits = (8 << 9) | (4 << 3) | (1 << 2) | 1;
    std::string box("\0\0\0\x20"
                    "dvcC\x01\x00",
                    10);
    box += char(bits >> 8);
    box += char(bits & 0xff);
    box += char(1 << 4);
    box += std::string(19, '\0');
    data.insert(entry + entrySize, box);
    for (size_t at : parents)
        put32(at, u32(at) + uint32_t(box.size()));
    const std::string path = source + ".dovi.mp4";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    return path;
}

TEST(DolbyVisionAnnouncement, IsReadFromTheVerboseLogOfTheOpen) {
    FixtureSpec fixture;
    fixture.name = "dovi-source";
    fixture.container = "mp4";
    const std::string file = withDolbyVisionBox(MediaFixtures::path(fixture));

    Engine engine;
    engine.load(file);
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    EXPECT_NE(engine.delegate->indexOf("dovi 8 4"), SIZE_MAX)
        << ::testing::PrintToString(engine.delegate->events());
}

} // namespace
