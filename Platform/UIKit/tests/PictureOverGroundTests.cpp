// A translucent picture over a card of one colour: where the renderer knows the card's colour
// lies under the picture, the picture's pixels there are copied from its composition over that
// colour. The picture must stay that of blending it there, and the copy must be refused
// wherever something else may lie under it.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/tests/DifferingPixels.h"
#include "Platform/UIKit/Internal/LayerRenderer.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/SceneCanvas.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <string>

namespace {

// Pixels per point, shared by the host, the reference surface and the canvas, so all three hold
// 360 × 200 pixels for the 180 × 100 window.
constexpr double kScale = 2;

// A diagonal wash, more and less see-through, as the group tiles' pictures are.
std::shared_ptr<UIImage> translucentPicture() {
    // No pixel is opaque: the wash runs from 0.85 to 0.2, and the half-white circle brings it to
    // 0.925 at most. What lies beneath therefore shows everywhere, and a composition made over the
    // wrong colour changes the result.
    const char* svg =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="170" viewBox="0 0 300 170"
        preserveAspectRatio="none"><defs><linearGradient id="w" x1="0" y1="0" x2="1" y2="1">
        <stop offset="0" stop-color="#E5484D" stop-opacity="0.85"/><stop offset="1" stop-color="#3040E0"
        stop-opacity="0.2"/></linearGradient></defs><rect width="300" height="170" fill="url(#w)"/>
        <circle cx="60" cy="60" r="40" fill="#fff" fill-opacity="0.5"/></svg>)svg";
    return UIImage::fromDrawing(Data(std::string_view(svg)));
}

// The shadow falls outside the card's edge, so the pixels around a card hold neither its colour
// nor the plain background.
std::shared_ptr<UIView> card(CGRect frame, UIColor colour, double radius) {
    auto view = UIView::make(frame);
    view->setBackgroundColor(colour);
    view->layer().cornerRadius = radius;
    view->layer().shadowOpacity = 1;
    view->layer().shadowRadius = 4;
    view->layer().shadowColor = UIColor(0, 0, 0, 0.2);
    return view;
}

// scaleToFill stretches the 300 × 170 drawing over the whole frame, so no band of the view is left
// without picture pixels. Without clipping, the cases pass a radius of 0.
std::shared_ptr<UIImageView> picture(CGRect frame, double radius, bool clips = true) {
    auto view = UIImageView::make();
    view->setFrame(frame);
    view->setContentMode(UIViewContentMode::scaleToFill);
    view->setClipsToBounds(clips);
    view->layer().cornerRadius = radius;
    view->setImage(translucentPicture());
    return view;
}

// A view type of the screens' own, whose drawing the renderer cannot know to be empty.
class OwnView : public UIView {
public:
    using UIView::UIView;
};

// One row of the table. `build` runs once, when the holder is already in the window; `copies` is
// then checked against the count from both passes together.
struct Case {
    const char* name;
    // Builds the tiles inside `holder`, a view between the window's background and them.
    std::function<void(UIView& holder)> build;
    bool copies; // whether any picture's pixels may be copied
};

} // namespace

// Each case is drawn by the usual routes, a snapshot and a SceneCanvas, and compared with a
// reference in which nothing could be copied. The counter then tells whether the copy was really
// taken or really refused, which equal pixels alone cannot show.
TEST(PictureOverGround, APictureOverAKnownCardIsThePictureBlendedThere) {
    const UIColor grey(0.24, 0.24, 0.26, 1);
    const Case cases[] = {
        {"a tile: card, empty picture view, picture clipped to the card's corners, a label over it",
         [&](UIView& holder) {
             // At scale 2 the left edge lies at pixel 20.5 and the top at 24.66, so the edges fall
             // inside pixels and are only partly covered.
             const CGRect frame{10.25, 12.33, 160, 53.3};
             holder.addSubview(card(frame, grey, 8));
             holder.addSubview(picture(frame, 0, true)); // no picture in it: draws nothing
             // The picture helper always sets an image, so it is taken out again through the view
             // just added last. An image view without an image does not hide the card's colour
             // from the renderer, unlike the OwnView further down.
             std::dynamic_pointer_cast<UIImageView>(holder.subviews().back())->setImage(nullptr);
             holder.addSubview(picture(frame, 8));
             // Added after the picture, the label lies above it and does not stop the copy; the
             // case with the label between them is the counterpart.
             auto name = UILabel::make({frame.minX() + 8, frame.maxY() - 24, 120, 20});
             name->setText("Playlist 12");
             holder.addSubview(name);
         },
         true},
        {"the picture's own opaque background",
         [&](UIView& holder) {
             // There is no card here: the colour under the picture is the view's own background,
             // cut to the same rounded corners.
             auto view = picture({20.5, 20.5, 140, 50}, 12);
             view->setBackgroundColor(UIColor(0.1, 0.5, 0.2, 1));
             holder.addSubview(view);
         },
         true},
        {"a picture reaching past its card, unclipped",
         [&](UIView& holder) {
             // The grey lies under only part of the picture: the card spans x 30 to 110, the
             // picture 10.5 to 170.5. The rest lies over the card's shadow and the root's
             // background and must still come out as if blended.
             holder.addSubview(card({30, 30, 80, 40}, grey, 10));
             holder.addSubview(picture({10.5, 15.75, 160, 70}, 0, false));
         },
         true},
        {"a card larger than its clipped picture",
         [&](UIView& holder) {
             // The picture lies wholly inside the card, so its rounded corners show the card's
             // colour and not a shadow or the root.
             holder.addSubview(card({5, 5, 170, 90}, UIColor(0.9, 0.8, 0.1, 1), 6));
             holder.addSubview(picture({30.3, 20.6, 100, 40}, 9));
         },
         true},
        {"a holder clipping the tile",
         [&](UIView& holder) {
             holder.setClipsToBounds(true);
             // The cut at 47.5 points is pixel row 95, a whole one, through a tile that reaches
             // from 10 to 70. The next case cuts at 47.3, which is pixel 94.6.
             holder.setFrame({0, 0, 180, 47.5});
             holder.addSubview(card({10, 10, 160, 60}, grey, 8));
             holder.addSubview(picture({10, 10, 160, 60}, 8));
         },
         true},
        // Not a set of whole pixels: cairo cannot tell the clip's boxes.
        {"a holder clipping the tile at a fraction of a pixel",
         [&](UIView& holder) {
             holder.setClipsToBounds(true);
             holder.setFrame({0, 0, 180, 47.3});
             holder.addSubview(card({10, 10, 160, 60}, grey, 8));
             holder.addSubview(picture({10, 10, 160, 60}, 8));
         },
         false},
        {"a holder with rounded corners clipping it",
         [&](UIView& holder) {
             // Card and picture are square and fill the holder, so the holder's rounded clip is
             // the only thing here that rules out the copy.
             holder.setClipsToBounds(true);
             holder.layer().cornerRadius = 20;
             holder.addSubview(card({0, 0, 180, 100}, grey, 0));
             holder.addSubview(picture({0, 0, 180, 100}, 0));
         },
         false},
        {"a translucent view between card and picture",
         [&](UIView& holder) {
             holder.addSubview(card({10, 10, 160, 60}, grey, 8));
             // The veil covers only x 40 to 100 and y 20 to 50 of the picture, yet the case
             // expects no copy at all, not even for the part beside it.
             auto veil = UIView::make({40, 20, 60, 30});
             veil->setBackgroundColor(UIColor(1, 1, 1, 0.5));
             holder.addSubview(veil);
             holder.addSubview(picture({10, 10, 160, 60}, 8));
         },
         false},
        {"a view of the screens' own between them",
         [&](UIView& holder) {
             holder.addSubview(card({10, 10, 160, 60}, grey, 8));
             // It has no background and no drawing code, so nothing of it is seen; its type alone
             // must stop the copy.
             holder.addSubview(std::make_shared<OwnView>(CGRect{20, 20, 40, 20}));
             holder.addSubview(picture({10, 10, 160, 60}, 8));
         },
         false},
        {"a label between them",
         [&](UIView& holder) {
             holder.addSubview(card({10, 10, 160, 60}, grey, 8));
             auto text = UILabel::make({20, 20, 100, 20});
             text->setText("under");
             holder.addSubview(text);
             holder.addSubview(picture({10, 10, 160, 60}, 8));
         },
         false},
        {"a card seen through, and a picture with a shadow of its own",
         [&](UIView& holder) {
             // Two tiles share the count, so both must be refused: in the first the root shows
             // through a card of 0.6 alpha, in the second the card is opaque but the picture casts
             // a shadow.
             holder.addSubview(card({10, 10, 160, 35}, UIColor(0.2, 0.2, 0.8, 0.6), 8));
             holder.addSubview(picture({10, 10, 160, 35}, 8));
             holder.addSubview(card({10, 55, 160, 35}, grey, 8));
             auto shadowed = picture({10, 55, 160, 35}, 8);
             shadowed->layer().shadowOpacity = 1;
             shadowed->layer().shadowRadius = 3;
             holder.addSubview(shadowed);
         },
         false},
        {"a half-clear picture",
         [&](UIView& holder) {
             holder.addSubview(card({10, 10, 160, 60}, grey, 8));
             auto faded = picture({10, 10, 160, 60}, 8);
             // The kept composition holds the picture at full strength, while this view lets only
             // half of it through.
             faded->setAlpha(0.5);
             holder.addSubview(faded);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host{CGSize{180, 100}, kScale, UIEdgeInsets{}};
        auto root = UIView::make({0, 0, 180, 100});
        root->setBackgroundColor(UIColor(0.95, 0.95, 0.9, 1));
        host.window()->addSubview(root);
        auto holder = UIView::make({0, 0, 180, 100});
        root->addSubview(holder);
        c.build(*holder);
        host.drain();
        // The counter runs on across cases, so each one measures from here. Reading it after the
        // drain leaves out whatever was drawn while the window settled.
        const size_t before = layerrenderer::picturesCopiedOverGround();
        // Twice: the second finds the composition kept by the first.
        for (int pass = 0; pass < 2; ++pass) {
            auto scene = host.snapshot();
            // Every picture blended: drawn into a group, which the copy never writes into.
            cairo_surface_t* reference =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(180 * kScale), int(100 * kScale));
            cairo_t* cr = cairo_create(reference);
            // The clip is set before the scale, so it is in pixels, and it bounds the group that
            // is pushed next.
            cairo_rectangle(cr, 0, 0, 180 * kScale, 100 * kScale);
            cairo_clip(cr);
            cairo_push_group(cr);
            cairo_scale(cr, kScale, kScale);
            // The same layer, time and traits as the host's own, so that a difference can only
            // come from the way the pictures were drawn.
            layerrenderer::render(cr, host.window()->layer(), host.now(), host.window()->traitCollection());
            cairo_pop_group_to_source(cr);
            // SOURCE puts the group's pixels in as they are, alpha included, instead of blending
            // them over the empty surface.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            EXPECT_EQ(differingPixels(scene->impl().surface, reference), 0) << "pass " << pass;
            // The window's kept picture, as its host redraws it.
            SceneCanvas canvas{host.scene()};
            canvas.update(kScale, true);
            EXPECT_EQ(differingPixels(canvas.surface(), reference), 0) << "kept picture, pass " << pass;
            cairo_surface_destroy(reference);
        }
        const size_t copied = layerrenderer::picturesCopiedOverGround() - before;
        // Without the lower bound a renderer that never copied would pass every pixel comparison.
        // The count adds up both passes, so one copy anywhere satisfies the first check and breaks
        // the second.
        if (c.copies)
            EXPECT_GT(copied, 0u);
        else
            EXPECT_EQ(copied, 0u);
    }
}
