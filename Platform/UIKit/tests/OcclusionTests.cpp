// What cannot be seen is not drawn: what lies under an opaque layer that fills the whole
// picture, and layers whose ink lies wholly outside it. The picture must stay that of drawing
// every layer, whatever stops a layer from hiding all below or lets ink reach into the picture.
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/tests/DifferingPixels.h"
#include "Platform/UIKit/Internal/LayerRenderer.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/SceneCanvas.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Pixels per point: the 100 by 80 point picture becomes 200 by 160 pixels. An edge at 0.25 points
// then falls at half a pixel, so a cover starting there fills its first pixel column only partly.
constexpr double kScale = 2;

std::shared_ptr<UIView> filled(CGRect frame, UIColor colour) {
    auto view = UIView::make(frame);
    view->setBackgroundColor(colour);
    return view;
}

// Under the candidate: a label and a striped backdrop that show wherever it hides less than all.
void addBackdrop(UIView& root) {
    // Stripes start at y 0, 20, 40 and 60 and are 10 points high, so the root's own blue shows in
    // the gaps between them. Each has a different red, so a stripe lost or out of place changes
    // the picture.
    for (int i = 0; i < 4; ++i)
        root.addSubview(filled({0, i * 20.0, 100, 10}, UIColor(0.1 * i, 0.8, 0.3, 1)));
    auto text = UILabel::make({4, 30, 90, 20});
    text->setText("under");
    root.addSubview(text);
}

// One scene of a table-driven test: `build` adds its views to a root of 100 by 80 points that
// already sits in the window. The first test ignores `edgePixels` and demands an exact match; the
// second takes it as the largest difference allowed.
struct Case {
    const char* name;
    std::function<void(UIView& root)> build;
    // Pixels on the picture's edge that cairo rasterises apart when a turned path crosses it.
    int edgePixels = 0;
};

} // namespace

TEST(Occlusion, TheScenePictureIsThatOfEveryLayerDrawn) {
    const UIColor opaque(0.9, 0.2, 0.2, 1);
    const Case cases[] = {
        {"a whole opaque view, a label over it",
         [&](UIView& root) {
             // The frame matches the picture exactly, so nothing below can show, while the label
             // added after it must still be drawn.
             root.addSubview(filled({0, 0, 100, 80}, opaque));
             auto over = UILabel::make({10, 10, 80, 20});
             over->setText("over");
             root.addSubview(over);
         }},
        {"rounded corners", [&](UIView& root) {
             auto cover = filled({0, 0, 100, 80}, opaque);
             // The frame still fills the picture and the colour is opaque, but the rounding opens
             // the four corners to the backdrop.
             cover->layer().cornerRadius = 12;
             root.addSubview(cover);
         }},
        {"a background not quite opaque", [&](UIView& root) { root.addSubview(filled({0, 0, 100, 80}, UIColor(0.9, 0.2, 0.2, 0.9))); }},
        {"inside a half-clear view", [&](UIView& root) {
             // The child's own colour is opaque; it is the parent's alpha that lets the backdrop
             // through, so a cover has to be judged together with its ancestors.
             auto half = UIView::make({0, 0, 100, 80});
             half->setAlpha(0.5);
             half->addSubview(filled({0, 0, 100, 80}, opaque));
             root.addSubview(half);
         }},
        {"turned", [&](UIView& root) {
             auto cover = filled({-10, -10, 120, 100}, opaque);
             // Turned about its centre (50, 40), the cover reaches 50 points to either side along
             // its shorter axis. Two opposite corners of the picture lie 50 sin 0.3 + 40 cos 0.3,
             // about 53, along that axis, so the backdrop shows there.
             cover->setTransform(CGAffineTransform::rotation(0.3));
             root.addSubview(cover);
         }},
        {"inside a smaller view that clips", [&](UIView& root) {
             auto clip = UIView::make({20, 20, 50, 40});
             clip->setClipsToBounds(true);
             // In the root's coordinates this child covers 0, 0 to 100, 80, yet only the 50 by 40
             // window of its parent lets it show.
             clip->addSubview(filled({-20, -20, 100, 80}, opaque));
             root.addSubview(clip);
         }},
        {"a quarter point short of the edge", [&](UIView& root) { root.addSubview(filled({0.25, 0, 100, 80}, opaque)); }},
        {"hidden", [&](UIView& root) {
             auto cover = filled({0, 0, 100, 80}, opaque);
             cover->setHidden(true);
             root.addSubview(cover);
         }},
        {"under a later sibling raised above it and a bordered parent", [&](UIView& root) {
             auto parent = UIView::make({0, 0, 100, 80});
             parent->layer().borderWidth = 3;
             parent->layer().borderColor = UIColor(0, 0, 1, 1);
             auto raised = filled({30, 30, 20, 20}, UIColor(1, 1, 0, 1));
             // Although added before the cover, the yellow view is drawn after it because of its
             // higher zPosition. The parent's border also belongs above its children, so neither
             // may be dropped with what the cover hides.
             raised->layer().zPosition = 1;
             parent->addSubview(raised);
             parent->addSubview(filled({0, 0, 100, 80}, opaque));
             root.addSubview(parent);
         }},
        {"two covers, the upper one with a shadow", [&](UIView& root) {
             root.addSubview(filled({0, 0, 100, 80}, UIColor(0, 0, 0.5, 1)));
             auto upper = filled({0, 0, 100, 80}, opaque);
             upper->layer().shadowOpacity = 1;
             upper->layer().shadowRadius = 4;
             root.addSubview(upper);
             // Half-clear cyan shows which cover lies beneath: over the upper one it mixes to
             // (0.45, 0.6, 0.6), over the lower one it would be (0, 0.5, 0.75).
             root.addSubview(filled({10, 10, 30, 30}, UIColor(0, 1, 1, 0.5)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host{CGSize{100, 80}, kScale, UIEdgeInsets{}};
        // The root is itself opaque and as large as the picture, so each scene holds at least one
        // full cover, even where the candidate hides less.
        auto root = filled({0, 0, 100, 80}, UIColor(0.2, 0.2, 0.9, 1));
        host.window()->addSubview(root);
        // The backdrop goes in before the candidate, so that the candidate lies above it.
        addBackdrop(*root);
        c.build(*root);
        host.drain();
        // The window alone, every layer drawn, over a ground its own background hides.
        auto reference = host.window()->renderImage(kScale);
        auto scene = host.snapshot();
        EXPECT_EQ(differingPixels(scene->impl().surface, reference->impl().surface), 0) << "scene picture";
        SceneCanvas canvas{host.scene()};
        canvas.update(kScale, true);
        EXPECT_EQ(differingPixels(canvas.surface(), reference->impl().surface), 0) << "kept picture";
    }
}

// Layers just outside the picture whose ink reaches into it, and ones that stay out.
TEST(Occlusion, InkReachingInFromOutsideThePictureIsDrawn) {
    // Points added on each side of the reference picture. It must exceed the farthest reach of any
    // case below, which is 40 points, for the views that start at x -40.
    constexpr double kMargin = 60;
    const Case cases[] = {
        {"a shadow from below the edge", [](UIView& root) {
             auto view = filled({20, 82, 40, 20}, UIColor(1, 1, 1, 1));
             view->layer().shadowOpacity = 1;
             view->layer().shadowRadius = 6;
             // The view starts 2 points below the picture's foot at 80. The offset lifts the
             // shadow's top edge to 78, and the blur carries it further in.
             view->layer().shadowOffset = {0, -4};
             root.addSubview(view);
         }},
        {"a label half outside", [](UIView& root) {
             auto text = UILabel::make({70, 4, 60, 20});
             text->setText("edge");
             text->setBackgroundColor(UIColor(1, 1, 0, 1));
             root.addSubview(text);
         }},
        {"a path reaching past its layer's bounds", [](UIView& root) {
             auto shape = CAShapeLayer::make();
             shape->setFrame({-30, 10, 20, 20});
             // The layer ends at x -10, but its path runs from -30 to 20, and half the line width
             // takes the ink to 22.
             shape->path = UIBezierPath::ovalIn({0, 0, 50, 30});
             shape->fillColor = UIColor(0, 0.6, 0, 1);
             shape->strokeColor = UIColor(0, 0, 0, 1);
             shape->lineWidth = 4;
             root.layer().addSublayer(shape);
         }},
        {"a turned view whose corner comes in", [](UIView& root) {
             auto view = filled({-28, 30, 30, 30}, UIColor(1, 0, 1, 1));
             // The centre is at x -13 and the turned square reaches about 21 points from it, so a
             // corner comes in to about x 8.
             view->setTransform(CGAffineTransform::rotation(0.7));
             root.addSubview(view);
         },
         4},
        {"a clipping view outside holding a child that reaches in", [](UIView& root) {
             auto clip = UIView::make({-40, 0, 30, 30});
             clip->setClipsToBounds(true);
             // Unclipped, this child would reach x 40; the parent cuts it at -10, so no red may
             // appear. The green one below has the same reach without clipping and must show.
             clip->addSubview(filled({0, 0, 80, 30}, UIColor(1, 0, 0, 1)));
             root.addSubview(clip);
             auto loose = UIView::make({-40, 40, 30, 30});
             loose->addSubview(filled({0, 0, 80, 30}, UIColor(0, 1, 0, 1)));
             root.addSubview(loose);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host{CGSize{100, 80}, kScale, UIEdgeInsets{}};
        auto root = filled({0, 0, 100, 80}, UIColor(0.2, 0.2, 0.9, 1));
        host.window()->addSubview(root);
        c.build(*root);
        host.drain();
        auto scene = host.snapshot();
        // Every layer drawn into a picture wide enough that none lies outside it.
        const int w = int((100 + 2 * kMargin) * kScale), h = int((80 + 2 * kMargin) * kScale);
        cairo_surface_t* wide = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(wide);
        cairo_scale(cr, kScale, kScale);
        // Translating after scaling makes the margin count in points: the window's origin lands at
        // pixel 120, 120 of a 440 by 400 picture.
        cairo_translate(cr, kMargin, kMargin);
        layerrenderer::render(cr, host.window()->layer(), host.now(), host.window()->traitCollection());
        cairo_destroy(cr);
        cairo_surface_flush(wide);
        cairo_surface_t* middle = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(100 * kScale), int(80 * kScale));
        cr = cairo_create(middle);
        // Shifts the wide picture back by the same 120 pixels, so that its middle lines up with
        // the scene picture.
        cairo_set_source_surface(cr, wide, -kMargin * kScale, -kMargin * kScale);
        // Copies the pixels with their alpha as they are, instead of blending them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        const int differing = differingPixels(scene->impl().surface, middle);
        // A negative result would pass the upper limit alone, so it is ruled out separately.
        EXPECT_GE(differing, 0);
        EXPECT_LE(differing, c.edgePixels);
        // The checks above do not leave the loop when they fail, so both surfaces are released for
        // each case.
        cairo_surface_destroy(middle);
        cairo_surface_destroy(wide);
    }
}
