// The seek preview: peeks near the dragged time are shown at once, anything else waits for a
// 0.4 s rest of the drag before one frame is extracted (on the manual clock), and a real
// extraction of a fixture lands in the view.

#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/VideoPlayer/VideoPreviewView.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds peeks whose grey level equals their time, so a pixel read later tells which peek was
// shown, and drives a nib-loaded view through updatePreview on a host clock that moves just when a
// test advances it. The Preview fixture swaps the view's extractor for one that records its
// arguments and completes at once, so a test can count requests and inspect them. An update either
// shows a peek immediately or starts a wait that a newer update restarts and cancelPendingPreview
// drops. The last test keeps the view's own extractor and therefore waits in real time.
FFmpegThumbnail peek(double time, bool withPicture = true) {
    FFmpegThumbnail thumbnail;
    thumbnail.thumbTime = time;
    if (withPicture) thumbnail.image = FFmpegThumbnailImage{2, 2, std::vector<uint8_t>(16, uint8_t(time))};
    return thumbnail;
}

struct Extraction {
    URL url;
    int64_t width;
    std::optional<std::string> basic, bearer;
    double progress;
};

// The host is declared first, so it exists before the view is loaded and outlives it.
struct Preview {
    HeadlessHost host;
    std::shared_ptr<VideoPreviewView> view = VideoPreviewView::loadFromNib();
    std::vector<Extraction> extractions;
    PlayableMediaItem item = PlayableMediaItem::fromURL(URL::fileURLWithPath("/media/film.mkv"));

    Preview() {
        item.basicAccessToken = "dXNlcjpwYXNz";
        // The lambda captures this, so a Preview has to stay where it was built. It completes
        // inside the call with a 4x4 picture (64 bytes of RGBA).
        view->extractor = [this](const URL& url, int64_t width, const std::optional<std::string>& basic,
                                 const std::optional<std::string>& bearer, double progress,
                                 std::function<void(std::optional<FFmpegThumbnailImage>)> completion) {
            extractions.push_back({url, width, basic, bearer, progress});
            completion(FFmpegThumbnailImage{4, 4, std::vector<uint8_t>(64, 200)});
        };
    }
    std::shared_ptr<UIImage> image() { return view->previewImgView.lock()->image(); }
    std::string label() { return view->currentTimeLabel.lock()->text(); }
    bool spinning() { return view->loadingIndicator.lock()->isAnimating(); }
};

TEST(SeekPreview, ANearPeekIsShownAtOnceWithoutExtracting) {
    // At 12.7 the key is the next multiple of 5, so 15 wins although 10 is there too; 16.2 gives
    // 20 the same way. An exact 10.0 keeps its own key.
    std::map<int64_t, FFmpegThumbnail> peeks = {{10, peek(10)}, {15, peek(15)}, {20, peek(20)}, {30, peek(30, false)}};
    struct Case {
        double t;
        std::optional<int64_t> key;
    } cases[] = {{12.7, 15}, {10.0, 10}, {15.0, 15}, {16.2, 20}, {30.4, std::nullopt} /* no picture */,
                 {28.0, std::nullopt} /* 28 and 30: the peek at 30 has no picture */, {41.0, std::nullopt},
                 {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(VideoPreviewView::thumbnailKey(peeks, c.t), c.key);
    }
    std::map<int64_t, FFmpegThumbnail> onlyTwenty = {{20, peek(20)}};
    EXPECT_EQ(VideoPreviewView::thumbnailKey(onlyTwenty, 15.0), 20) << "k + 5 when k is a multiple of 5";
    EXPECT_FALSE(VideoPreviewView::thumbnailKey({}, 12));

    Preview p;
    // 12.7 / 100 of a 100 s film is 12.7 s: the label drops the fraction, while the picture is the
    // one stored under 15.
    p.view->updatePreview(p.item, peeks, 12.7 / 100, 100);
    EXPECT_EQ(p.label(), "00:12");
    ASSERT_TRUE(p.image());
    EXPECT_NEAR(p.image()->pixel(0, 0)->red, 15 / 255.0, 0.01) << "the peek for 15";
    EXPECT_FALSE(p.spinning());
    p.host.advance(1);
    EXPECT_TRUE(p.extractions.empty());
}

TEST(SeekPreview, ASteadyDragExtractsOnlyOnceItRests) {
    Preview p;
    p.view->setFrame({{0, 0}, {180.7, 101}});
    for (int step = 1; step <= 10; ++step) {
        // Ten updates come 0.1 s apart, each restarting the 0.4 s wait. The last is 0.10 of 3600
        // s, which is 360 s or 06:00.
        p.view->updatePreview(p.item, {}, step / 100.0, 3600);
        EXPECT_TRUE(p.spinning());
        EXPECT_FALSE(p.image());
        p.host.advance(0.1);
    }
    EXPECT_TRUE(p.extractions.empty()) << "never 0.4 s without a newer position";
    EXPECT_EQ(p.label(), "06:00");
    // The loop already let 0.1 s pass after the last update, so 0.35 s more makes 0.45 s and
    // crosses the limit.
    p.host.advance(0.35);
    ASSERT_EQ(p.extractions.size(), 1u);
    EXPECT_EQ(p.extractions[0].progress, 0.10) << "the last position only";
    EXPECT_EQ(p.extractions[0].width, 180) << "the view's width, whole points";
    EXPECT_EQ(p.extractions[0].url.path(), "/media/film.mkv");
    EXPECT_EQ(p.extractions[0].basic, std::optional<std::string>("dXNlcjpwYXNz"));
    p.host.drain();
    EXPECT_TRUE(p.image()) << "the frame arrives on the main queue";
    EXPECT_FALSE(p.spinning());

    // A locked screen drops the request that has not started.
    p.view->updatePreview(p.item, {}, 0.5, 3600);
    p.view->cancelPendingPreview();
    p.host.advance(1);
    EXPECT_EQ(p.extractions.size(), 1u);
    EXPECT_FALSE(p.spinning());
}

TEST(SeekPreview, TheRealExtractorDrawsAFrameOfTheFile) {
    HeadlessHost host;
    auto view = VideoPreviewView::loadFromNib();
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::h264AacMkv()));
    view->updatePreview(item, {}, 0.5, 4);
    // This passes the rest on the manual clock; the decoding that follows takes real time, hence
    // the run loop below with its 60 s limit.
    host.advance(0.5);
    auto image = [&] { return view->previewImgView.lock()->image(); };
    ASSERT_TRUE(MainLoop::runUntil([&] { return image() != nullptr; }, 60));
    EXPECT_EQ(image()->pixelWidth(), 180);
    EXPECT_FALSE(view->loadingIndicator.lock()->isAnimating());
}

} // namespace
