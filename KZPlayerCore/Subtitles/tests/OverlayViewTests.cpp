/*
 * Renders real cues in a headless window and checks both the child views the overlay builds and
 * the pixels that reach the screen. Player stacks a plain video view and the overlay in one
 * window. A test then publishes entries through the manager, looks up the child with viewFor,
 * which goes by the entry's address, and may take a snapshot. Frames and pixels share the same
 * 200×200 coordinates, so a point inside a frame can be read straight from the snapshot.
 */
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/SubtitleImage.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/SubtitleOverlayView.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Alpha is not compared, and a missing pixel counts as no match. The tolerance applies to each
// channel separately and leaves room for blending and rounding.
bool near(const std::optional<UIColor>& a, const UIColor& b, double tol = 0.04) {
    return a && std::abs(a->red - b.red) < tol && std::abs(a->green - b.green) < tol &&
           std::abs(a->blue - b.blue) < tol;
}

// Pixels of `rect` brighter than mid grey (white text on the black video).
int brightPixels(const UIImage& shot, const CGRect& rect) {
    // The rectangle is rounded outwards, so glyph pixels on a fractional edge are counted.
    // Coordinates for which the snapshot has no pixel are skipped.
    int count = 0;
    for (int y = int(rect.minY()); y < int(std::ceil(rect.maxY())); ++y)
        for (int x = int(rect.minX()); x < int(std::ceil(rect.maxX())); ++x)
            if (auto c = shot.pixel(x, y); c && c->red > 0.5 && c->green > 0.5 && c->blue > 0.5) ++count;
    return count;
}

// The order of addSubview matters: the video goes in first, so the overlay is drawn above it and
// the video stays the window's front() subview, which the edge test relies on to recolour it.
struct Player {
    HeadlessHost host{{200, 200}, 1, {}};
    std::shared_ptr<SubtitleManager> manager =
        SubtitleManager::make(*URL::string("https://media.example/movie.mkv"), std::make_shared<KZOptions>());
    std::shared_ptr<SubtitleOverlayView> overlay;

    Player() {
        // Same size as the overlay and the window, so cues are laid out for the area that the
        // snapshot shows.
        manager->displaySize = {200, 200};
        auto video = UIView::make({0, 0, 200, 200});
        video->setBackgroundColor(UIColor::black());
        host.window()->addSubview(video);
        overlay = SubtitleOverlayView::make(manager, {0, 0, 200, 200});
        host.window()->addSubview(overlay);
    }
};

// 80×40 cue image: the left half opaque green, the right half red at half opacity (stored as
// A, R, G, B bytes, not premultiplied).
std::shared_ptr<const SubtitleImage> cueImage() {
    const int w = 80, h = 40;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed at 80 × 4 = 320 bytes. In the first row, x = 40 starts at byte 160
            // and is the first red pixel.
            uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            if (x < w / 2) p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 0;
            else p[0] = 128, p[1] = 255, p[2] = 0, p[3] = 0;
        }
    return std::make_shared<SubtitleImage>(w, h, w * 4, ImageAlphaInfo::first, ImageColorSpace::deviceRGB,
                                           std::move(pixels));
}

TEST(SubtitleOverlayView, ImageCueIsDrawnAtItsPlacedRect) {
    Player player;
    // A 400×200 canvas on the 200×200 view: half size, centred vertically (50 points down).
    SubtitleImageInfo info;
    // The ratio is min(200/400, 200/200) = 0.5, so the canvas becomes 200×100 with 50 points above
    // it: x = 100 × 0.5 = 50, y = 50 × 0.5 + 50 = 75, size 40×20.
    info.rect = {100, 50, 80, 40};
    info.image = cueImage();
    info.displaySize = {400, 200};
    auto entry = SubtitleEntry::image(0, 5, info);
    player.manager->setEntries({entry});

    auto view = player.overlay->viewFor(entry.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), CGRect(50, 75, 40, 20));
    auto shot = player.host.snapshot();
    // The colours meet at x = 70, so 55 samples the green half and 85 the red one. Red at alpha
    // 128/255 over black gives about 0.5. The last two points lie just left of the frame and just
    // above it, where the black video must show.
    EXPECT_TRUE(near(shot->pixel(55, 85), {0, 1, 0, 1}));
    EXPECT_TRUE(near(shot->pixel(85, 85), {0.5, 0, 0, 1}, 0.06)) << "half-transparent red over black";
    EXPECT_TRUE(near(shot->pixel(45, 85), {0, 0, 0, 1}));
    EXPECT_TRUE(near(shot->pixel(55, 70), {0, 0, 0, 1}));
}

TEST(SubtitleOverlayView, TextCuesStackAtTheirEdgesInsideTheMargins) {
    Player player;
    TextAlignment top;
    top.verticalAlignment = TextAlignment::Vertical::top;
    top.marginV = 12;
    auto first = SubtitleEntry::text(0, 5, "Hello");
    auto second = SubtitleEntry::text(0, 5, "World");
    auto heading = std::make_shared<SubtitleEntry>(0, 5, std::string("Sign"), top);
    // The heading is published between the two bottom cues to show that it takes no room in their
    // stack: the first cue must still end exactly where the second begins.
    player.manager->setEntries({first, heading, second});

    auto a = player.overlay->viewFor(first.get()), b = player.overlay->viewFor(second.get()),
         t = player.overlay->viewFor(heading.get());
    ASSERT_TRUE(a && b && t);
    // The default alignment: bottom centre, 10 points up; the later cue is the lower one.
    EXPECT_NEAR(b->frame().maxY(), 190, 0.01);
    EXPECT_NEAR(a->frame().maxY(), b->frame().minY(), 0.01);
    EXPECT_NEAR(a->frame().midX(), 100, 1);
    EXPECT_GT(a->frame().height(), 10);
    EXPECT_NEAR(t->frame().minY(), 12, 0.01);
    EXPECT_NEAR(t->frame().midX(), 100, 1);

    auto shot = player.host.snapshot();
    for (const auto& view : {a, b, t}) EXPECT_GT(brightPixels(*shot, view->frame()), 10);
    // The band covers y from 60 to 140, clear of the top and bottom cues.
    EXPECT_EQ(brightPixels(*shot, {0, 60, 200, 80}), 0) << "nothing drawn between the two edges";
}

TEST(SubtitleOverlayView, TextKeepsADarkEdgeOnEverySideOverABrightPicture) {
    Player player;
    // A bright blue picture: text is white, its edge black, the picture blue.
    player.host.window()->subviews().front()->setBackgroundColor(UIColor(0, 0, 1, 1));
    auto cue = SubtitleEntry::text(0, 5, "HELLO WORLD");
    player.manager->setEntries({cue});
    auto view = player.overlay->viewFor(cue.get());
    ASSERT_TRUE(view);
    auto shot = player.host.snapshot();
    const CGRect f = view->frame();
    // Red and green tell text from picture, because the blue background has neither; blue is high
    // in both and could not separate them.
    auto text = [](const std::optional<UIColor>& c) { return c && c->red > 0.8 && c->green > 0.8; };
    // The pixel before each glyph's left edge, and above each top edge: the side a plain offset
    // copy of the text never reaches.
    int edges = 0, dark = 0;
    // Starting one pixel inside the frame keeps x - 1 and y - 1 within it. Neighbours that are
    // text themselves are skipped, so just the outer left and top borders of the glyphs are
    // counted.
    for (int y = int(f.minY()) + 1; y < int(f.maxY()); ++y)
        for (int x = int(f.minX()) + 1; x < int(f.maxX()); ++x) {
            if (!text(shot->pixel(x, y))) continue;
            for (auto before : {shot->pixel(x - 1, y), shot->pixel(x, y - 1)}) {
                if (text(before)) continue;
                ++edges;
                // The bare picture has blue at 1, so a value below 0.6 means the dark edge covers
                // more of that pixel than the picture does.
                if (before && before->blue < 0.6) ++dark;
            }
        }
    // A share of two thirds says little when few edges were found, so too small a sample stops the
    // test here.
    ASSERT_GT(edges, 20);
    EXPECT_GT(dark, edges * 2 / 3) << dark << " of " << edges << " leading edges are dark";
    // The variable may be unset, and building a std::string from a null pointer is undefined,
    // hence the check before the value is used.
    player.host.saveSnapshot(std::string(std::getenv("LUMORA_BUILD_DIR") ? std::getenv("LUMORA_BUILD_DIR") : ".") +
                             "/screenshots/core-subtitle-edge.png");
}

TEST(SubtitleOverlayView, FollowsEveryPublishOfTheEntries) {
    Player player;
    auto cue = SubtitleEntry::text(0, 5, "Hello");
    player.manager->setEntries({cue});
    auto child = player.overlay->viewFor(cue.get());
    ASSERT_TRUE(child);

    // The same entry object keeps its child; a new one gets its own.
    auto next = SubtitleEntry::text(0, 5, "Hello");
    // The text and times are equal on purpose: children are matched by entry object, so two
    // identical cues must still give two views.
    player.manager->setEntries({cue, next});
    EXPECT_EQ(player.overlay->viewFor(cue.get()), child);
    EXPECT_TRUE(player.overlay->viewFor(next.get()));
    EXPECT_EQ(player.overlay->subviews().size(), 2u);

    // An empty cue clears the screen, as does no cue at all.
    auto clear = SubtitleEntry::text(5, 6, "");
    player.manager->setEntries({clear});
    EXPECT_FALSE(player.overlay->viewFor(cue.get()));
    EXPECT_TRUE(player.overlay->subviews().empty());
    // Put a cue back first, so that the empty list has a child to remove; the overlay is already
    // bare after the clear signal.
    player.manager->setEntries({cue});
    player.manager->setEntries({});
    EXPECT_TRUE(player.overlay->subviews().empty());
    EXPECT_EQ(brightPixels(*player.host.snapshot(), {0, 0, 200, 200}), 0);
}

TEST(SubtitleOverlayView, TakesNoTouches) {
    Player player;
    player.manager->setEntries({SubtitleEntry::text(0, 5, "Hello")});
    // The point lies on the cue itself, whose frame ends at y = 190 and is more than 10 points
    // high. A null result lets the touch reach the views below.
    EXPECT_EQ(player.overlay->hitTest({100, 185}, nullptr), nullptr);
}

} // namespace
