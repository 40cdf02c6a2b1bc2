#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"
#include "KZPlayerCore/Output/CorePixelBuffer.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

constexpr UIColor kRed{1, 0, 0, 1};
constexpr UIColor kBlue{0, 0, 1, 1};
constexpr UIColor kBlack{0, 0, 0, 1};

// Video-range BT.709 values of pure red and blue.
struct YCbCr {
    uint8_t y, cb, cr;
};
constexpr YCbCr kRedYUV{63, 102, 240};
constexpr YCbCr kBlueYUV{32, 240, 118};

// A 4:2:0 picture whose left half is red and right half blue.
std::shared_ptr<CVPixelBuffer> redBluePicture(int width, int height) {
    auto buffer = CVPixelBuffer::create(width, height, AV_PIX_FMT_YUV420P, fourCC("y420"));
    if (!buffer) return nullptr;
    CorePixelBuffer(buffer).setYCbCrMatrix("ITU_R_709_2");
    for (size_t plane = 0; plane < 3; ++plane) {
        int shift = plane == 0 ? 0 : 1;
        int w = width >> shift, h = height >> shift;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = buffer->baseAddressOfPlane(plane) + y * buffer->bytesPerRowOfPlane(plane);
            for (int x = 0; x < w; ++x) {
                const YCbCr& c = x < w / 2 ? kRedYUV : kBlueYUV;
                row[x] = plane == 0 ? c.y : plane == 1 ? c.cb : c.cr;
            }
        }
    }
    return buffer;
}

// The same picture with its halves swapped (blue left, red right).
std::shared_ptr<CVPixelBuffer> blueRedPicture(int width, int height) {
    auto buffer = redBluePicture(width, height);
    if (!buffer) return nullptr;
    for (size_t plane = 0; plane < 3; ++plane) {
        int shift = plane == 0 ? 0 : 1;
        for (int y = 0; y < (height >> shift); ++y) {
            uint8_t* row = buffer->baseAddressOfPlane(plane) + y * buffer->bytesPerRowOfPlane(plane);
            std::reverse(row, row + (width >> shift));
        }
    }
    return buffer;
}

DisplayedFrame frameOf(std::shared_ptr<CVPixelBuffer> buffer, double displayWidth, double displayHeight,
                       AVLayerVideoGravity gravity) {
    DisplayedFrame frame;
    frame.pixelBuffer = std::move(buffer);
    frame.displayWidth = displayWidth;
    frame.displayHeight = displayHeight;
    frame.videoGravity = gravity;
    return frame;
}

bool near(const std::optional<UIColor>& a, const UIColor& b, double tol = 0.08) {
    return a && std::abs(a->red - b.red) < tol && std::abs(a->green - b.green) < tol &&
           std::abs(a->blue - b.blue) < tol;
}

std::string describe(const std::optional<UIColor>& c) {
    if (!c) return "none";
    return std::to_string(c->red) + "," + std::to_string(c->green) + "," + std::to_string(c->blue);
}

struct Probe {
    int x, y;
    UIColor expected;
};

struct Screen {
    HeadlessHost host{{200, 200}, 1, {}};
    std::shared_ptr<AVSampleBufferDisplayView> view;

    Screen() {
        auto made = AVSampleBufferDisplayView::make({0, 0, 200, 200});
        EXPECT_TRUE(made.ok());
        view = *made;
        view->setBackgroundColor(kBlack);
        host.window()->addSubview(view);
    }
    void expect(const std::vector<Probe>& probes, const std::string& label) {
        auto shot = host.snapshot();
        for (const auto& p : probes) {
            auto pixel = shot->pixel(p.x, p.y);
            EXPECT_TRUE(near(pixel, p.expected)) << label << " at " << p.x << "," << p.y << ": " << describe(pixel);
        }
    }
};

// A 2:1 picture in a square view: fitted it leaves bars above and below, filled it is cut at
// the sides, resized it is stretched. The anamorphic case stores the picture square and
// widens it by its pixel aspect ratio, which must look the same.
TEST(DisplayView, DrawsTheShownPictureByGravity) {
    struct Case {
        AVLayerVideoGravity gravity;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {AVLayerVideoGravity::resizeAspect,
         {{50, 100, kRed}, {150, 100, kBlue}, {100, 25, kBlack}, {60, 175, kBlack}}},
        {AVLayerVideoGravity::resizeAspectFill,
         {{20, 25, kRed}, {75, 175, kRed}, {125, 25, kBlue}, {180, 175, kBlue}}},
        {AVLayerVideoGravity::resize, {{50, 25, kRed}, {50, 175, kRed}, {150, 25, kBlue}, {150, 175, kBlue}}},
    };
    struct Source {
        const char* name;
        int pixelWidth, pixelHeight;
    };
    for (const Source& source : {Source{"square pixels", 64, 32}, Source{"anamorphic", 32, 32}}) {
        for (const auto& c : cases) {
            Screen screen;
            screen.view->present(frameOf(redBluePicture(source.pixelWidth, source.pixelHeight), 64, 32, c.gravity));
            screen.host.drain();
            screen.expect(c.probes, std::string(source.name) + " gravity " + std::to_string(int(c.gravity)));
        }
    }
}

// A picture larger than the view is converted at the size it is drawn at (scaling it down
// while drawing costs far more); a smaller one keeps its own size. The scene draws 2 pixels
// per point here.
TEST(DisplayView, ConvertsAtTheSizeThePictureIsDrawnAt) {
    struct Case {
        int width, height;
        AVLayerVideoGravity gravity;
        int pixelWidth, pixelHeight;
    };
    const Case cases[] = {
        {1920, 1200, AVLayerVideoGravity::resizeAspect, 200, 125},
        {1920, 1200, AVLayerVideoGravity::resizeAspectFill, 320, 200},
        {1920, 1200, AVLayerVideoGravity::resize, 200, 200},
        {640, 1280, AVLayerVideoGravity::resizeAspect, 100, 200},
        {64, 32, AVLayerVideoGravity::resizeAspect, 64, 32},
        {64, 32, AVLayerVideoGravity::resize, 64, 32},
    };
    for (const auto& c : cases) {
        HeadlessHost host{{100, 100}, 2, {}};
        auto made = AVSampleBufferDisplayView::make({0, 0, 100, 100});
        ASSERT_TRUE(made.ok());
        auto view = *made;
        host.window()->addSubview(view);
        view->present(frameOf(redBluePicture(c.width, c.height), c.width, c.height, c.gravity));
        host.drain();
        auto label = std::to_string(c.width) + "x" + std::to_string(c.height) + " gravity " +
                     std::to_string(int(c.gravity));
        ASSERT_TRUE(view->layer().contents) << label;
        EXPECT_EQ(view->layer().contents->pixelWidth(), c.pixelWidth) << label;
        EXPECT_EQ(view->layer().contents->pixelHeight(), c.pixelHeight) << label;
    }
}

// What the player does: a picture enqueued on the layer is shown when due, through the sink
// the view installs, and lands on screen once the main queue runs.
TEST(DisplayView, PictureEnqueuedOnTheLayerReachesTheScreen) {
    Screen screen;
    auto buffer = redBluePicture(64, 32);
    auto description = CorePixelBuffer(buffer).formatDescription();
    ASSERT_TRUE(description);
    screen.view->enqueue(buffer, description, {CMTime::make(1, 25), CMTime::zero(), CMTime::invalid()});
    // Laid out on every turn, as a screen host does before each frame it draws.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            screen.host.window()->layoutIfNeeded();
            return screen.view->layer().contents != nullptr;
        },
        5));
    screen.expect({{50, 100, kRed}, {150, 100, kBlue}, {100, 25, kBlack}}, "enqueued");
}

TEST(DisplayView, NewestPictureWinsAndGravityChangesRefitThePictureOnShow) {
    Screen screen;
    auto fit = AVLayerVideoGravity::resizeAspect;
    screen.view->present(frameOf(redBluePicture(64, 32), 64, 32, fit));
    // A newer, all-blue-on-the-left picture.
    screen.view->present(frameOf(blueRedPicture(64, 32), 64, 32, fit));
    screen.host.drain();
    screen.expect({{50, 100, kBlue}, {150, 100, kRed}}, "newest");

    // Paused: no new picture comes, yet a new gravity shows at once.
    screen.view->setVideoGravity(AVLayerVideoGravity::resize);
    EXPECT_EQ(screen.view->sampleBufferDisplayLayer()->videoGravity(), AVLayerVideoGravity::resize);
    screen.expect({{50, 25, kBlue}, {150, 175, kRed}}, "resized");
}

TEST(DisplayView, ClearedPictureIsGoneAndAPictureInFlightDoesNotComeBack) {
    Screen screen;
    screen.view->present(frameOf(redBluePicture(64, 32), 64, 32, AVLayerVideoGravity::resize));
    screen.view->clearPicture();
    screen.host.drain();
    EXPECT_EQ(screen.view->layer().contents, nullptr);
    screen.expect({{50, 100, kBlack}, {150, 100, kBlack}}, "cleared");
}

// A seek's flush drops the picture handed on and not yet drawn (of the old position): the
// picture drawn before stays, and the dropped one never comes.
TEST(DisplayView, ADroppedWaitingPictureIsNeverDrawnAndThePictureOnShowStays) {
    Screen screen;
    screen.view->present(frameOf(redBluePicture(64, 32), 64, 32, AVLayerVideoGravity::resize));
    screen.host.drain();
    screen.view->present(frameOf(blueRedPicture(64, 32), 64, 32, AVLayerVideoGravity::resize));
    screen.view->dropWaitingPicture();
    screen.host.drain();
    screen.expect({{50, 100, kRed}, {150, 100, kBlue}}, "kept");
}

TEST(DisplayView, PictureThatCannotBeConvertedKeepsThePreviousOne) {
    Screen screen;
    screen.view->present(frameOf(redBluePicture(64, 32), 64, 32, AVLayerVideoGravity::resize));
    screen.host.drain();
    screen.view->present(frameOf(nullptr, 64, 32, AVLayerVideoGravity::resize));
    screen.host.drain();
    screen.expect({{50, 100, kRed}, {150, 100, kBlue}}, "kept");
}

// Playback hands on frames faster than a host may draw: only the newest one waiting when the
// host lays out for its next frame is converted, and a view that no host draws converts none.
TEST(DisplayView, ConvertsOnlyTheNewestPictureAndOnlyWhenDrawn) {
    Screen screen;
    auto fit = AVLayerVideoGravity::resize;
    for (int i = 0; i < 4; ++i) screen.view->present(frameOf(redBluePicture(64, 32), 64, 32, fit));
    screen.view->present(frameOf(blueRedPicture(64, 32), 64, 32, fit));
    screen.host.drain();
    EXPECT_EQ(screen.view->conversionCount(), 1u);
    screen.expect({{50, 100, kBlue}, {150, 100, kRed}}, "newest of five");

    // Laid out and drawn again with nothing new: the picture on show is not converted again.
    screen.view->setNeedsLayout();
    screen.host.drain();
    screen.expect({{50, 100, kBlue}, {150, 100, kRed}}, "redrawn");
    EXPECT_EQ(screen.view->conversionCount(), 1u);

    screen.view->present(frameOf(redBluePicture(64, 32), 64, 32, fit));
    screen.host.drain();
    screen.expect({{50, 100, kRed}, {150, 100, kBlue}}, "next frame");
    EXPECT_EQ(screen.view->conversionCount(), 2u);

    // Outside any window nothing draws the view: its frames wait unconverted, and the newest
    // one shows once a host draws it.
    auto made = AVSampleBufferDisplayView::make({0, 0, 200, 200});
    ASSERT_TRUE(made.ok());
    auto offscreen = *made;
    offscreen->present(frameOf(redBluePicture(64, 32), 64, 32, fit));
    offscreen->present(frameOf(blueRedPicture(64, 32), 64, 32, fit));
    screen.host.drain();
    EXPECT_EQ(offscreen->conversionCount(), 0u);
    EXPECT_EQ(offscreen->layer().contents, nullptr);
    screen.view->removeFromSuperview();
    screen.host.window()->addSubview(offscreen);
    screen.expect({{50, 100, kBlue}, {150, 100, kRed}}, "offscreen view once drawn");
    EXPECT_EQ(offscreen->conversionCount(), 1u);
}

// In the desktop window each new picture is one frame drawn, and a playing view between
// pictures draws nothing.
TEST(DisplayView, EachNewPictureIsDrawnOnceInTheDesktopWindow) {
    UIApplication::shared().resetForTesting();
    // SDL's dummy driver draws into memory like the offscreen one without loading EGL, whose
    // driver libraries leak what they allocate (a report under the leak checker).
    const char* before = std::getenv("SDL_VIDEODRIVER");
    std::optional<std::string> previousDriver = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    struct RestoreDriver {
        std::optional<std::string> value;
        ~RestoreDriver() { value ? setenv("SDL_VIDEODRIVER", value->c_str(), 1) : unsetenv("SDL_VIDEODRIVER"); }
    } restore{previousDriver};
    {
        SDLWindowHost host;
        ASSERT_EQ(host.open("test", {320, 400}), std::nullopt);
        auto window = UIWindow::make(host.scene());
        auto made = AVSampleBufferDisplayView::make({0, 0, 320, 400});
        ASSERT_TRUE(made.ok());
        auto view = *made;
        window->addSubview(view);
        window->makeKeyAndVisible();
        host.runOnce(0);
        auto fit = AVLayerVideoGravity::resize;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            size_t drawn = host.framesDrawn();
            view->present(frameOf(i % 2 ? blueRedPicture(64, 32) : redBluePicture(64, 32), 64, 32, fit));
            // The picture reaches the main queue; a turn or two later it is on screen.
            for (int turn = 0; turn < 20 && host.framesDrawn() == drawn; ++turn) host.runOnce(0.5);
            EXPECT_EQ(host.framesDrawn(), drawn + 1);
            auto shot = host.screenshot();
            ASSERT_TRUE(shot);
            EXPECT_TRUE(near(shot->pixel(80, 200), i % 2 ? kBlue : kRed)) << describe(shot->pixel(80, 200));
            EXPECT_TRUE(near(shot->pixel(240, 200), i % 2 ? kRed : kBlue)) << describe(shot->pixel(240, 200));
            for (int turn = 0; turn < 5; ++turn) host.runOnce(0);
            EXPECT_EQ(host.framesDrawn(), drawn + 1);
            // Handed to the window's renderer as it is, not converted here.
            EXPECT_TRUE(view->layer().videoPicture);
            EXPECT_FALSE(view->layer().contents);
        }
        // A matrix the renderer does not know is converted here, and shows all the same.
        auto wide = redBluePicture(64, 32);
        CorePixelBuffer(wide).setYCbCrMatrix("ITU_R_2020");
        size_t drawn = host.framesDrawn();
        view->present(frameOf(wide, 64, 32, fit));
        for (int turn = 0; turn < 20 && host.framesDrawn() == drawn; ++turn) host.runOnce(0.5);
        EXPECT_FALSE(view->layer().videoPicture);
        EXPECT_TRUE(view->layer().contents);
        auto shot = host.screenshot();
        ASSERT_TRUE(shot);
        EXPECT_TRUE(near(shot->pixel(80, 200), kRed, 0.15)) << describe(shot->pixel(80, 200));
    }
    UIApplication::shared().resetForTesting();
}

} // namespace
