// HDR10 pictures in the mpv engine on this SDR output: what it draws into the view is held
// against FFmpeg's own tone-mapping chain (zscale and tonemap) for the same file.

#include "ArdoMPV/tests/EngineTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kWidth = 320, kHeight = 240;

std::string referenceRGB(const std::string& path, const std::string& filters) {
    auto r = Subprocess::run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-vf",
                              filters + ",format=rgb24", "-f", "rawvideo", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

} // namespace

TEST(ToneMapping, HDR10PicturesAreDrawnToneMappedAndSDROnesAsTheyAre) {
    struct Case {
        const char* name;
        bool hdr;
        std::string filters; // what ffmpeg shows the picture as on an SDR display
    };
    const Case cases[] = {
        {"HDR10", true,
         "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0:peak=10,"
         "zscale=t=bt709:m=bt709:r=full,format=gbrp"},
        {"SDR BT.709", false, "scale=in_color_matrix=bt709:in_range=tv"},
    };
    Engine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MediaFixtures::colourBars10(c.hdr);
        const std::string reference = referenceRGB(path, c.filters);
        ASSERT_EQ(reference.size(), size_t(kWidth) * kHeight * 3);
        engine.load(path);
        ASSERT_TRUE(engine.delegate->waitFor("start " + path));
        // The filter follows the decoder's first pictures.
        ASSERT_TRUE(MainLoop::runUntil([&] { return engine.manager->filterToneMapping() == c.hdr; }, 60));
        // Pictures leave the chain coded for an SDR display, whatever came in.
        ASSERT_TRUE(MainLoop::runUntil(
            [&] { return engine.manager->getString("video-out-params/gamma").value_or("") == "bt.1886"; }, 60));
        // A few pictures on, so the one looked at was drawn with this file's filters.
        const uint64_t shown = engine.view->presentedCount();
        ASSERT_TRUE(MainLoop::runUntil([&] { return engine.view->presentedCount() >= shown + 5; }, 60))
            << "the engine stopped showing pictures";
        auto picture = engine.view->currentBuffer();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->width(), kWidth);
        ASSERT_EQ(picture->height(), kHeight);

        std::vector<int> differences;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* drawn = picture->pixel(x, y);
                const auto* ref = reinterpret_cast<const uint8_t*>(reference.data()) + (size_t(y) * kWidth + x) * 3;
                int worst = 0;
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(drawn[k]) - int(ref[k])));
                differences.push_back(worst);
            }
        std::sort(differences.begin(), differences.end());
        // The patches match; the bars' edges differ by chroma upsampling and are few.
        const size_t n = differences.size();
        EXPECT_LE(differences[n / 2], 2);
        EXPECT_LE(differences[n * 9 / 10], 6);
    }
}
