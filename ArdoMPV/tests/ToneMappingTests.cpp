// HDR10 pictures in the mpv engine on this SDR output: what it draws into the view is held
// against FFmpeg's own tone-mapping chain (zscale and tonemap) for the same file.

#include "ArdoMPV/tests/EngineTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ToneMapReference.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kWidth = 320, kHeight = 240;


} // namespace

TEST(ToneMapping, HDR10PicturesAreDrawnToneMappedAndSDROnesAsTheyAre) {
    Engine engine;
    for (const auto& c : toneMapCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = MediaFixtures::colourBars10(c.hdr);
        const std::string reference = toneMapReferenceRGB(path, c.filters);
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

        expectDrawnLikeReference(reference, kWidth, kHeight, [&](int x, int y) {
            const uint8_t* p = picture->pixel(x, y);
            return std::array<int, 3>{p[0], p[1], p[2]};
        });
    }
}
