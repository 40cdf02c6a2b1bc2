// Redrawing only what changed: after every change the kept picture must equal a full redraw
// of the scene, and a small change must redraw a small part.
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/SceneCanvas.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr double kScale = 2;

// Pixels that differ between the canvas and a full redraw of the scene as it is now.
int differingPixels(SceneCanvas& canvas, const UIWindowScene& scene) {
    auto full = scene.renderImage(kScale);
    cairo_surface_t* a = canvas.surface();
    cairo_surface_t* b = full->impl().surface;
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) differing += ra[x] != rb[x];
    }
    return differing;
}

double area(const std::vector<CGRect>& rects) {
    double total = 0;
    for (const auto& r : rects) total += r.width() * r.height();
    return total;
}

// Draws a colour it keeps to itself: only setNeedsDisplay tells that it changed.
class Swatch : public UIView {
public:
    using UIView::UIView;
    UIColor colour = UIColor(1, 0, 0, 1);
    void draw(cairo_t* cr, const CGRect& rect) override {
        cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
        cairo_fill(cr);
    }
};

// A small scene: a backdrop, two overlapping cards, a label on the first, a tag reaching past
// the second, a scrolling list of rows, a shape whose path reaches past its bounds, a shadowed
// badge and a self-drawn swatch.
struct Fixture {
    HeadlessHost host{CGSize{240, 320}, kScale, UIEdgeInsets{}};
    SceneCanvas canvas{host.scene()};
    std::shared_ptr<UIView> backdrop = UIView::make({0, 0, 240, 320});
    std::shared_ptr<UIView> cardA = UIView::make({10, 10, 120, 80});
    std::shared_ptr<UIView> cardB = UIView::make({70, 40, 120, 80});
    std::shared_ptr<UILabel> label = UILabel::make({8, 8, 100, 24});
    std::shared_ptr<UIView> tag = UIView::make({90, 60, 60, 40}); // on cardB, reaching past it
    std::shared_ptr<UIScrollView> list = std::make_shared<UIScrollView>(CGRect{10, 140, 140, 100});
    std::shared_ptr<CAShapeLayer> shape = CAShapeLayer::make();
    std::shared_ptr<UIView> badge = UIView::make({180, 150, 40, 40});
    std::shared_ptr<Swatch> swatch = std::make_shared<Swatch>(CGRect{180, 260, 40, 40});

    Fixture() {
        backdrop->setBackgroundColor(UIColor(0.9, 0.9, 0.95, 1));
        host.window()->addSubview(backdrop);
        cardA->setBackgroundColor(UIColor(0.2, 0.5, 0.9, 1));
        cardB->setBackgroundColor(UIColor(0.9, 0.4, 0.2, 1));
        cardB->layer().cornerRadius = 12;
        label->setText("42%");
        cardA->addSubview(label);
        backdrop->addSubview(cardA);
        tag->setBackgroundColor(UIColor(0.3, 0.3, 0.3, 1));
        cardB->addSubview(tag);
        backdrop->addSubview(cardB);
        list->setContentSize({140, 400});
        list->layer().masksToBounds = true;
        for (int i = 0; i < 8; ++i) {
            auto row = UILabel::make({0, i * 50.0, 140, 48});
            row->setBackgroundColor(i % 2 ? UIColor::white() : UIColor(0.8, 1, 0.8, 1));
            row->setText("Row " + std::to_string(i));
            list->addSubview(row);
        }
        backdrop->addSubview(list);
        shape->setFrame({160, 100, 20, 20});
        shape->path = UIBezierPath::ovalIn({-10, -10, 40, 40});
        shape->fillColor = UIColor(0, 0.6, 0, 1);
        backdrop->layer().addSublayer(shape);
        badge->setBackgroundColor(UIColor::white());
        badge->layer().shadowOpacity = 0.8;
        badge->layer().shadowRadius = 5;
        badge->layer().shadowOffset = {0, 6};
        backdrop->addSubview(badge);
        backdrop->addSubview(swatch);
        canvas.update(kScale);
    }
};

TEST(SceneCanvas, OneLabelChangingRedrawsOnlyItsRegion) {
    Fixture f;
    auto first = f.canvas.update(kScale);
    EXPECT_FALSE(first.drawn()) << "nothing changed since the first frame";

    f.label->setText("43%");
    auto frame = f.canvas.update(kScale);
    ASSERT_TRUE(frame.drawn());
    EXPECT_FALSE(frame.full);
    // The label's frame in pixels, with the canvas's margin of one pixel.
    CGRect labelPixels{(10 + 8) * kScale - 1, (10 + 8) * kScale - 1, 100 * kScale + 2, 24 * kScale + 2};
    for (const auto& r : frame.damage)
        EXPECT_EQ(r.intersection(labelPixels), r) << "damage outside the label";
    EXPECT_LE(area(frame.damage), labelPixels.width() * labelPixels.height());
    // The window, the backdrop and the card under the label, the label and the card that
    // overlaps its margin: not the rows, the shape, the badge nor the swatch.
    EXPECT_LE(frame.layersDrawn, 5u);
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);

    auto full = f.canvas.update(kScale, true);
    EXPECT_GT(full.layersDrawn, frame.layersDrawn * 2);
}

TEST(SceneCanvas, TwoChangesSideBySideDrawAsOneRectangleEach) {
    Fixture f;
    std::shared_ptr<UILabel> firstRow;
    for (auto& view : f.list->subviews())
        if ((firstRow = std::dynamic_pointer_cast<UILabel>(view))) break;
    ASSERT_TRUE(firstRow);
    // The first row and the badge share rows of pixels but no pixel.
    firstRow->setText("Row zero");
    f.badge->setBackgroundColor(UIColor(1, 1, 0.6, 1));
    auto frame = f.canvas.update(kScale);
    ASSERT_TRUE(frame.drawn());
    EXPECT_EQ(frame.damage.size(), 2u) << "not one rectangle per band of rows";
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
}

TEST(SceneCanvas, EveryKindOfChangeLeavesThePictureOfAFullRedraw) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
    };
    const Case cases[] = {
        {"card moved: its old place shows what was under it",
         [](Fixture& f) { f.cardA->setFrame({30, 200, 120, 80}); }},
        {"card removed", [](Fixture& f) { f.cardB->removeFromSuperview(); }},
        {"card hidden", [](Fixture& f) { f.cardA->setHidden(true); }},
        {"lower card of an overlap changed: the upper one stays on top",
         [](Fixture& f) { f.cardA->setBackgroundColor(UIColor(0.1, 0.1, 0.1, 1)); }},
        {"cards swapped in the drawing order", [](Fixture& f) { f.backdrop->bringSubviewToFront(f.cardA.get()); }},
        {"parent faded: its label fades with it", [](Fixture& f) { f.cardA->setAlpha(0.4); }},
        {"parent faded: its child past its bounds fades too", [](Fixture& f) { f.cardB->setAlpha(0.4); }},
        {"card turned", [](Fixture& f) { f.cardB->setTransform(CGAffineTransform::rotation(0.5)); }},
        {"list scrolled", [](Fixture& f) { f.list->setContentOffset({0, 70}); }},
        {"row taken out of the scrolled list", [](Fixture& f) { f.list->subviews()[1]->removeFromSuperview(); }},
        {"shape reaching past its bounds moved", [](Fixture& f) { f.shape->position = {60, 300}; }},
        {"shadow grew", [](Fixture& f) { f.badge->layer().shadowRadius = 12; }},
        {"shadowed badge moved", [](Fixture& f) { f.badge->setFrame({150, 10, 40, 40}); }},
        {"self-drawn content asked for a redraw",
         [](Fixture& f) {
             f.swatch->colour = UIColor(0, 0, 1, 1);
             f.swatch->setNeedsDisplay();
         }},
        {"view added on top", [](Fixture& f) {
             auto cover = UIView::make({50, 50, 60, 200});
             cover->setBackgroundColor(UIColor(0.5, 0, 0.5, 0.7));
             f.host.window()->addSubview(cover);
         }},
        {"dark appearance", [](Fixture& f) { f.host.setDarkAppearance(true); }},
        {"window resized", [](Fixture& f) { f.host.resize({300, 260}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.change(f);
        auto frame = f.canvas.update(kScale);
        EXPECT_TRUE(frame.drawn());
        EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
        EXPECT_FALSE(f.canvas.update(kScale).drawn()) << "a second turn without change draws again";
    }
}

TEST(SceneCanvas, AnimationFramesMatchAFullRedrawAndStopWhenItEnds) {
    Fixture f;
    UIView::animate(0.5, [&] {
        f.cardB->setFrame({20, 220, 120, 80});
        f.cardA->setAlpha(0.3);
    });
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        f.host.advance(0.1);
        f.canvas.update(kScale);
        EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
    }
    f.host.drain();
    f.canvas.update(kScale);
    EXPECT_FALSE(f.canvas.update(kScale).drawn());
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
}

// A looping animation that is removed leaves its layer as the model says, which is not where
// the last frame showed it: the first still turn draws that, and the next one nothing.
TEST(SceneCanvas, ALoopingAnimationRemovedIsDrawnBackAtItsModelValue) {
    Fixture f;
    auto turn = CABasicAnimation::make("transform.rotation.z");
    turn->fromValue = 0.0;
    turn->toValue = 2 * M_PI;
    turn->duration = 1;
    turn->repeatCount = FLT_MAX;
    turn->beginTime = f.host.now();
    f.cardB->layer().add(turn, "turn");
    f.canvas.update(kScale);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        f.host.advance(0.3);
        EXPECT_TRUE(f.canvas.update(kScale).drawn());
        EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
    }
    f.cardB->layer().removeAnimation("turn");
    EXPECT_TRUE(f.canvas.update(kScale).drawn());
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
    EXPECT_FALSE(f.canvas.update(kScale).drawn());
}

// A spinner taken off screen or hidden keeps its endless rotation (its screen shows it again
// later): nothing on screen moves, so no turn draws and the scene asks for no frames, until it
// is back. A window that asked for frames for a hidden spinner drew every frame whole, 60 a
// second, under a playing film.
TEST(SceneCanvas, AnEndlessAnimationOffScreenDrawsNothingUntilItIsBack) {
    struct Way {
        const char* name;
        std::function<void(UIView& holder, const std::shared_ptr<UIView>& spinner)> takeOff, bringBack;
    };
    const Way ways[] = {
        {"taken out of its view", [](UIView&, const auto& spinner) { spinner->removeFromSuperview(); },
         [](UIView& holder, const auto& spinner) { holder.addSubview(spinner); }},
        {"hidden", [](UIView&, const auto& spinner) { spinner->setHidden(true); },
         [](UIView&, const auto& spinner) { spinner->setHidden(false); }},
        {"under a hidden view", [](UIView& holder, const auto&) { holder.setHidden(true); },
         [](UIView& holder, const auto&) { holder.setHidden(false); }},
        {"under a clear view", [](UIView& holder, const auto&) { holder.setAlpha(0); },
         [](UIView& holder, const auto&) { holder.setAlpha(1); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Fixture f;
        auto holder = UIView::make({10, 240, 60, 60});
        f.backdrop->addSubview(holder);
        auto spinner = UIView::make({10, 10, 30, 30});
        spinner->setBackgroundColor(UIColor(0.5, 0, 0.5, 1));
        auto turn = CABasicAnimation::make("transform.rotation.z");
        turn->toValue = 2 * M_PI;
        turn->duration = 2;
        turn->repeatCount = FLT_MAX;
        turn->isRemovedOnCompletion = false;
        spinner->layer().add(turn, "rotationAnimation");
        holder->addSubview(spinner);
        f.canvas.update(kScale);
        f.host.advance(0.3);
        EXPECT_TRUE(f.host.scene()->animatesOnScreen());
        EXPECT_TRUE(f.canvas.update(kScale).drawn());

        way.takeOff(*holder, spinner);
        EXPECT_TRUE(f.canvas.update(kScale).drawn()); // where it was shows again
        EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
        EXPECT_GT(CALayer::animatingLayerCount(), 0u);
        EXPECT_FALSE(f.host.scene()->animatesOnScreen());
        for (int step = 0; step < 3; ++step) {
            f.host.advance(0.3);
            EXPECT_FALSE(f.canvas.update(kScale).drawn()) << step;
        }

        way.bringBack(*holder, spinner);
        EXPECT_TRUE(f.host.scene()->animatesOnScreen());
        EXPECT_TRUE(f.canvas.update(kScale).drawn());
        f.host.advance(0.3);
        EXPECT_TRUE(f.canvas.update(kScale).drawn());
        EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
        spinner->layer().removeAllAnimations();
    }
    // A clear view fading in shows: its own animation brings it up.
    Fixture f;
    auto fading = UIView::make({10, 240, 60, 60});
    fading->setBackgroundColor(UIColor(0.5, 0, 0.5, 1));
    fading->setAlpha(0);
    auto fade = CABasicAnimation::make("opacity");
    fade->toValue = 1.0;
    fade->duration = 1;
    fading->layer().add(fade, "fade");
    f.backdrop->addSubview(fading);
    EXPECT_TRUE(f.host.scene()->animatesOnScreen());
    fading->layer().removeAllAnimations();
}

TEST(SceneCanvas, ASecondWindowOverTheFirstKeepsItsPlace) {
    Fixture f;
    auto floating = std::make_shared<UIWindow>(CGRect{100, 100, 80, 80});
    floating->setWindowScene(f.host.scene());
    floating->windowLevel = UIWindowLevel::alert + 1;
    floating->setBackgroundColor(UIColor(1, 1, 0, 1));
    floating->setHidden(false);
    f.canvas.update(kScale);
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);

    f.cardB->setFrame({90, 90, 120, 120}); // under the floating window
    f.canvas.update(kScale);
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);

    floating->setHidden(true);
    f.canvas.update(kScale);
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
}

// A grid cell's texts: the name left-aligned and cut short when too long, the count centred
// and sized to its text, as the tiles have them. Each text is laid out once, for its measuring
// and its drawing together; an unchanged cell drawn again lays nothing out, a changed text is
// laid out once more.
TEST(SceneCanvas, ACellLaysItsTextsOutOnceAndAgainOnlyWhenOneChanges) {
    // Texts of their own in each run: the layout cache outlives a run of the test.
    static int run = 0;
    const std::string tag = " " + std::to_string(++run);
    Fixture f;
    auto cell = UIView::make({10, 250, 160, 60});
    cell->setBackgroundColor(UIColor(0.1, 0.1, 0.1, 1));
    auto name = UILabel::make({8, 4, 144, 24});
    name->textColor = UIColor::white();
    name->setText("Name 7c1e" + tag);
    auto count = UILabel::make({8, 32, 0, 20});
    count->textColor = UIColor::white();
    count->textAlignment = NSTextAlignment::center;
    count->setText("7c1e videos" + tag);
    cell->addSubview(name);
    cell->addSubview(count);
    f.backdrop->addSubview(cell);

    size_t before = cairosupport::textLayoutsMade();
    count->setFrame({8, 32, count->intrinsicContentSize().width + 20, 20});
    ASSERT_TRUE(f.canvas.update(kScale).drawn());
    EXPECT_EQ(cairosupport::textLayoutsMade() - before, 2u) << "one layout per text, measured and drawn";
    // The comparison renders the whole scene its own way: its layouts are not the canvas's.
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
    before = cairosupport::textLayoutsMade();

    f.canvas.update(kScale, true);
    count->intrinsicContentSize();
    EXPECT_EQ(cairosupport::textLayoutsMade() - before, 0u) << "an unchanged cell lays nothing out again";

    name->setText("Name 7c1e, new" + tag);
    ASSERT_TRUE(f.canvas.update(kScale).drawn());
    EXPECT_EQ(cairosupport::textLayoutsMade() - before, 1u) << "the changed text, once";
    EXPECT_EQ(differingPixels(f.canvas, *f.host.scene()), 0);
}

// A one-line text that fits is drawn from its measured layout: the pixels must be those of the
// layout made for the rect's width, whatever the alignment.
TEST(SceneCanvas, AFittingLineDrawsAsTheLayoutOfItsRect) {
    struct Case {
        NSTextAlignment alignment;
        const char* text;
    } cases[] = {{NSTextAlignment::natural, "Fits the rect"},
                 {NSTextAlignment::left, "Fits the rect, left"},
                 {NSTextAlignment::center, "Centred in it"},
                 {NSTextAlignment::right, "Right-aligned"},
                 {NSTextAlignment::center, "漢字とかな"}};
    const CGRect rect{3.5, 2.25, 173.3, 30};
    for (const auto& c : cases) {
        cairosupport::TextStyle style{UIFont::systemFont(15), UIColor::black(), c.alignment};
        auto draw = [&](bool throughDrawText) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 360, 70);
            cairo_t* cr = cairo_create(surface);
            cairo_scale(cr, kScale, kScale);
            if (throughDrawText) {
                cairosupport::drawText(cr, c.text, style, rect);
            } else {
                PangoLayout* layout = cairosupport::makeLayout(cr, c.text, style, rect.width());
                PangoRectangle logical;
                pango_layout_get_extents(layout, nullptr, &logical);
                cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
                cairo_clip(cr);
                cairo_move_to(cr, rect.minX(), rect.minY() + (rect.height() - logical.height / double(PANGO_SCALE)) / 2);
                pango_cairo_show_layout(cr, layout);
                g_object_unref(layout);
            }
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            return surface;
        };
        cairo_surface_t* drawn = draw(true);
        cairo_surface_t* expected = draw(false);
        const int bytes = cairo_image_surface_get_stride(drawn) * cairo_image_surface_get_height(drawn);
        int inked = 0;
        for (int i = 0; i < bytes; ++i) inked += cairo_image_surface_get_data(expected)[i] != 0;
        EXPECT_GT(inked, 0) << c.text;
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(drawn), cairo_image_surface_get_data(expected),
                              static_cast<size_t>(bytes)),
                  0)
            << c.text;
        cairo_surface_destroy(drawn);
        cairo_surface_destroy(expected);
    }
}

} // namespace
