// An image view playing frames with their own delays on the manual clock, and pictures redrawn
// to a width.

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

namespace {

// Builds a flat grey picture, opaque unless told otherwise. The tests mostly compare the pictures
// by pointer, so each call gives one that can be told from the others.
std::shared_ptr<UIImage> solid(int width, int height, uint8_t grey, uint8_t alpha = 255) {
    return UIImage::filledBGRA(width, height, [&](uint8_t* px, int stride) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = px + y * stride + x * 4;
                // Grey is premultiplied with whole-number division: 255 at alpha 128 is stored as
                // 128 in all four bytes.
                p[0] = p[1] = p[2] = uint8_t(grey * alpha / 255), p[3] = alpha;
            }
        return true;
    });
}

TEST(ImageViewAnimation, EachFrameStaysForItsOwnDelayAndTheLoopGoesOn) {
    HeadlessHost host;
    auto view = UIImageView::make();
    auto a = solid(2, 2, 10), b = solid(2, 2, 20), c = solid(2, 2, 30);
    // On the clock a shows from 0 to 0.1 s, b to 0.4, c to 0.5, and then a again. The checks fall
    // at 0.12, 0.37, 0.44 and 0.55, a little away from each change so that rounding cannot tip
    // them.
    view->setAnimatedFrames({{a, 0.1}, {b, 0.3}, {c, 0.0}});
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->image(), a);
    host.advance(0.12);
    EXPECT_EQ(view->image(), b);
    host.advance(0.25);
    EXPECT_EQ(view->image(), b) << "its own 0.3 s";
    host.advance(0.07);
    EXPECT_EQ(view->image(), c);
    host.advance(0.11);
    EXPECT_EQ(view->image(), a) << "a zero delay counts as 0.1 s, then the loop starts again";

    view->setImage(b);
    EXPECT_FALSE(view->isAnimating());
    // Longer than a whole loop, so a frame timer left running would have replaced the picture.
    host.advance(1);
    EXPECT_EQ(view->image(), b) << "a plain image ends the animation";

    view->setAnimatedFrames({{c, 0.1}});
    EXPECT_FALSE(view->isAnimating()) << "one frame is a still picture";
    EXPECT_EQ(view->image(), c);
}

TEST(ImageViewAnimation, TheSamePictureAgainAsksTheHostForNoFrame) {
    HeadlessHost host;
    auto view = UIImageView::make();
    view->setFrame({0, 0, 20, 20});
    host.window()->addSubview(view);
    auto a = solid(2, 2, 10), b = solid(2, 2, 20);
    view->setImage(a);
    // The two are initialized from left to right, so the generation is read after the layout has
    // settled, and only the repeated setImage can raise it.
    const uint64_t digest = host.scene()->layoutAndDigest(), generation = CALayer::displayGeneration();
    view->setImage(a);
    EXPECT_EQ(CALayer::displayGeneration(), generation);
    EXPECT_EQ(host.scene()->layoutAndDigest(), digest);
    view->setImage(b);
    EXPECT_NE(host.scene()->layoutAndDigest(), digest) << "another picture is drawn";

    // The frame on show, set as a still picture, still ends the animation.
    view->setAnimatedFrames({{a, 0.1}, {b, 0.1}});
    // The picture is the one already showing, so a shortcut for an unchanged image must still stop
    // the frames. Otherwise b would be on show after the 0.3 s below.
    view->setImage(a);
    EXPECT_FALSE(view->isAnimating());
    host.advance(0.3);
    EXPECT_EQ(view->image(), a);
}

TEST(ImageRedraw, KeepsTheAspectAndIsOpaque) {
    auto picture = solid(400, 200, 255, 128);
    // The height follows from the aspect: 144 * 200 / 400 = 72 points. At scale 2 the 144 points
    // across become 288 pixels.
    auto drawn = picture->redrawnToWidth(144, 2);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size().width, 144);
    EXPECT_EQ(drawn->size().height, 72);
    EXPECT_EQ(drawn->pixelWidth(), 288);
    EXPECT_EQ(drawn->pixel(10, 10)->alpha, 1.0) << "drawn over black";
    // A width of zero or less gives no picture at all, so callers have to check the result.
    EXPECT_FALSE(picture->redrawnToWidth(0));
    EXPECT_FALSE(picture->redrawnToWidth(-5));
}

TEST(ImageViewAnimation, AHighlightedViewShowsItsHighlightedImageWhenItHasOne) {
    auto view = UIImageView::make();
    auto plain = solid(2, 2, 10), filled = solid(2, 2, 200);
    view->setImage(plain);
    view->setHighlighted(true);
    // The layer's contents are what is drawn; image() goes on returning the ordinary picture
    // whatever the highlight.
    EXPECT_EQ(view->layer().contents, plain) << "no highlighted image: the image stays";
    // Set while the view is already highlighted, so it must show at once and not at the next
    // change of highlight.
    view->setHighlightedImage(filled);
    EXPECT_EQ(view->layer().contents, filled);
    view->setHighlighted(false);
    EXPECT_EQ(view->layer().contents, plain);
    EXPECT_EQ(view->image(), plain);
}

TEST(ImageViewAnimation, ViewsAreFoundByTagAndClass) {
    auto root = UIView::make();
    auto picture = UIImageView::make();
    auto button = UIImageView::make();
    picture->tag = 3;
    auto holder = UIView::make();
    holder->tag = 3;
    // The button sits one level down, in a plain view with the same tag. The search by class must
    // therefore go on into a holder it does not accept itself.
    holder->addSubview(button);
    button->tag = 3;
    root->addSubview(picture);
    root->addSubview(holder);
    EXPECT_EQ(root->viewWithTag(3), picture);
    EXPECT_EQ(root->viewWithTag<UIImageView>(3), picture);
    // With the picture out of the way the holder is the first view tagged 3, but it is no image
    // view, so the typed search has to reach the button inside it.
    picture->tag = 4;
    EXPECT_EQ(root->viewWithTag<UIImageView>(3), button) << "a view of another class with the tag is passed by";
    EXPECT_EQ(root->viewWithTag<UIImageView>(7), nullptr);
}

} // namespace
