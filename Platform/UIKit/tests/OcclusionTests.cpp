// What lies under an opaque layer that fills the whole picture is not drawn: the scene's
// picture must stay that of drawing every layer, whatever stops a layer from hiding all below.
#include "Platform/UIKit/HeadlessHost.h"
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

constexpr double kScale = 2;

int differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) differing += ra[x] != rb[x];
    }
    return differing;
}

std::shared_ptr<UIView> filled(CGRect frame, UIColor colour) {
    auto view = UIView::make(frame);
    view->setBackgroundColor(colour);
    return view;
}

// Under the candidate: a label and a striped backdrop that show wherever it hides less than all.
void addBackdrop(UIView& root) {
    for (int i = 0; i < 4; ++i)
        root.addSubview(filled({0, i * 20.0, 100, 10}, UIColor(0.1 * i, 0.8, 0.3, 1)));
    auto text = UILabel::make({4, 30, 90, 20});
    text->setText("under");
    root.addSubview(text);
}

struct Case {
    const char* name;
    std::function<void(UIView& root)> build;
};

} // namespace

TEST(Occlusion, TheScenePictureIsThatOfEveryLayerDrawn) {
    const UIColor opaque(0.9, 0.2, 0.2, 1);
    const Case cases[] = {
        {"a whole opaque view, a label over it",
         [&](UIView& root) {
             root.addSubview(filled({0, 0, 100, 80}, opaque));
             auto over = UILabel::make({10, 10, 80, 20});
             over->setText("over");
             root.addSubview(over);
         }},
        {"rounded corners", [&](UIView& root) {
             auto cover = filled({0, 0, 100, 80}, opaque);
             cover->layer().cornerRadius = 12;
             root.addSubview(cover);
         }},
        {"a background not quite opaque", [&](UIView& root) { root.addSubview(filled({0, 0, 100, 80}, UIColor(0.9, 0.2, 0.2, 0.9))); }},
        {"inside a half-clear view", [&](UIView& root) {
             auto half = UIView::make({0, 0, 100, 80});
             half->setAlpha(0.5);
             half->addSubview(filled({0, 0, 100, 80}, opaque));
             root.addSubview(half);
         }},
        {"turned", [&](UIView& root) {
             auto cover = filled({-10, -10, 120, 100}, opaque);
             cover->setTransform(CGAffineTransform::rotation(0.3));
             root.addSubview(cover);
         }},
        {"inside a smaller view that clips", [&](UIView& root) {
             auto clip = UIView::make({20, 20, 50, 40});
             clip->setClipsToBounds(true);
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
             root.addSubview(filled({10, 10, 30, 30}, UIColor(0, 1, 1, 0.5)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host{CGSize{100, 80}, kScale, UIEdgeInsets{}};
        auto root = filled({0, 0, 100, 80}, UIColor(0.2, 0.2, 0.9, 1));
        host.window()->addSubview(root);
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
