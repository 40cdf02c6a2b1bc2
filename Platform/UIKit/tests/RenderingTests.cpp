// Drawing the tree: colours, corners, shadows, gradients, images and text in real pixels.
#include "Platform/UIKit/CAGradientLayer.h"
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

// Compares channel by channel and strictly below the tolerance. The default of 0.03 lets 8-bit
// values differ by 7 levels (7/255 = 0.027) but not by 8 (0.031).
bool near(const UIColor& a, const UIColor& b, double tol = 0.03) {
    return std::abs(a.red - b.red) < tol && std::abs(a.green - b.green) < tol && std::abs(a.blue - b.blue) < tol &&
           std::abs(a.alpha - b.alpha) < tol;
}

TEST(Rendering, BackgroundCornersAndBorder) {
    auto view = UIView::make({0, 0, 100, 100});
    view->setBackgroundColor(UIColor(1, 0, 0, 1));
    view->layer().cornerRadius = 30;
    view->layer().maskedCorners = CACornerMask::minXMinY; // only the top-left corner rounds
    view->layer().borderWidth = 4;
    view->layer().borderColor = UIColor(0, 0, 1, 1);
    auto image = view->snapshotImage(1);
    // The corner's arc has its centre at (30, 30) and a radius of 30. The middle of this pixel,
    // (1.5, 1.5), is about 40 away from it, so neither background nor border may touch it.
    EXPECT_EQ(image->pixel(1, 1)->alpha, 0);                   // cut corner
    EXPECT_TRUE(near(*image->pixel(98, 98), UIColor(0, 0, 1, 1))); // border at a square corner
    EXPECT_TRUE(near(*image->pixel(50, 50), UIColor(1, 0, 0, 1)));
    // The top edge past the arc, which ends at x 30: the 4-point border is straight here and
    // covers rows 0 to 3.
    EXPECT_TRUE(near(*image->pixel(50, 1), UIColor(0, 0, 1, 1)));
}

TEST(Rendering, ShadowFallsOutsideAlongItsOffset) {
    auto root = UIView::make({0, 0, 120, 120});
    auto card = UIView::make({30, 30, 60, 60});
    card->setBackgroundColor(UIColor::white());
    card->layer().shadowOpacity = 1;
    card->layer().shadowRadius = 4;
    card->layer().shadowOffset = {0, 10};
    // The path is in the card's own coordinates, hence its bounds and not its frame.
    card->layer().shadowPath = UIBezierPath::rect(card->bounds());
    root->addSubview(card);
    auto image = root->snapshotImage(1);
    // The card ends at y 90 and its shadow, moved down by 10, at y 100. Row 95 is thus clear of
    // the card and still 5 points inside the shadow, while row 22 is 18 points above the shadow's
    // top at 40, far beyond a blur radius of 4.
    EXPECT_GT(image->pixel(60, 95)->alpha, 0.5); // below the card
    EXPECT_LT(image->pixel(60, 22)->alpha, 0.1); // above it, where the offset takes the shadow away
}

// A card between device pixels casts the shadow a card on the nearest pixel casts, not a
// resampled one; the card itself keeps its place.
TEST(Rendering, ShadowLandsOnWholePixels) {
    // Draws at scale 2, so a device pixel is half a point and tops at whole or half points fall
    // exactly on pixels.
    auto shadowed = [](double top) {
        auto root = UIView::make({0, 0, 120, 140});
        auto card = UIView::make({30, top, 60, 60});
        card->setBackgroundColor(UIColor::white());
        card->layer().cornerRadius = 8;
        card->layer().shadowOpacity = 1;
        card->layer().shadowRadius = 4;
        card->layer().shadowOffset = {0, 10};
        root->addSubview(card);
        return root->snapshotImage(2);
    };
    struct Case {
        double top, nearest;
    };
    // The nearest top is the one rounded in device pixels: 30.3 × 2 = 60.6 goes to 61, which is
    // 30.5 points; 30.2 × 2 = 60.4 goes to 60, which is 30; 30.7 × 2 = 61.4 goes to 61, again
    // 30.5.
    for (const auto& c : {Case{30.3, 30.5}, Case{30.2, 30}, Case{30.7, 30.5}}) {
        auto image = shadowed(c.top), reference = shadowed(c.nearest);
        // Rows below the card, where only the shadow is.
        for (int y = 186; y < 214; ++y)
            EXPECT_NEAR(image->pixel(120, y)->alpha, reference->pixel(120, y)->alpha, 1.5 / 255)
                << "top " << c.top << " row " << y;
        // The card's top edge is antialiased where the card is, between the pixels.
        const int edge = int(c.top * 2);
        // With top 30.3 the card starts at 60.6 and covers 0.4 of pixel row 60, where the
        // reference, starting at 61, covers none. The difference of about 0.4 shows that the card
        // was not moved to the whole pixel along with its shadow.
        EXPECT_GT(std::abs(image->pixel(120, edge)->alpha - reference->pixel(120, edge)->alpha), 0.2)
            << "top " << c.top;
    }
}

// The shadow under a card's own background shows through a translucent one, and around the
// rounded corners of an opaque one.
TEST(Rendering, ShadowUnderItsCardShowsWhereTheCardLetsItThrough) {
    // At scale 2 the card starts at 30.25 × 2 = 60.5, so its edges fall between pixels here too.
    auto shadowed = [](double alpha) {
        auto root = UIView::make({0, 0, 120, 120});
        auto card = UIView::make({30.25, 30.25, 60, 60});
        card->setBackgroundColor(UIColor(1, 1, 1, alpha));
        card->layer().cornerRadius = 12;
        card->layer().shadowOpacity = 1;
        card->layer().shadowRadius = 4;
        root->addSubview(card);
        return root->snapshotImage(2);
    };
    auto translucent = shadowed(0.5), opaque = shadowed(1);
    // The background alone would give an alpha of 0.5, so anything above 0.6 has to come from the
    // shadow behind it.
    EXPECT_GT(translucent->pixel(120, 120)->alpha, 0.6);
    // Half of an 8-bit level as tolerance means exactly white: the shadow must not tint an opaque
    // card.
    EXPECT_TRUE(near(*opaque->pixel(120, 120), UIColor::white(), 0.5 / 255));
    // Inside the card's square, outside its rounded corner.
    EXPECT_GT(opaque->pixel(62, 62)->alpha, 0.1);
    // The corner's arc has its centre at 84.5 and a radius of 24 pixels, and this pixel is about
    // 31 away from it. A card that painted here would read white, so a low red tells the shadow
    // from the card.
    EXPECT_LT(opaque->pixel(62, 62)->red, 0.5);
}

// Where an opaque card hides its own shadow the shadow is left out, and nowhere else: the
// picture is the one of the whole shadow with the card painted over it, pixel for pixel, at any
// corners, offset between device pixels and scale.
TEST(Rendering, ACardsOpaqueBackgroundHidesItsShadowExactly) {
    struct Case {
        double radius;
        CACornerMask corners;
        CGRect frame;
        double scale;
    };
    // The cases vary corner radius, rounded corners, position and scale together. The first lies
    // on whole pixels with square corners; in the second the left edge is at 20.25 × 2 = 40.5, so
    // its edge pixels are only partly covered and the shadow must remain under them.
    const Case cases[] = {
        {0, CACornerMask::all, {20, 20, 60, 40}, 2},
        {8, CACornerMask::all, {20.25, 20.33, 60, 40.5}, 2},
        {12, CACornerMask::all, {20.5, 19.75, 61.3, 40}, 3},
        {8, CACornerMask::minXMinY | CACornerMask::maxXMaxY, {20.1, 20.6, 60, 40}, 1},
        {40, CACornerMask::all, {20.25, 20.25, 60, 40}, 2}, // rounder than half the card
        {3, CACornerMask::all, {20.5, 20.5, 5, 60}, 2},     // a card thinner than two corners
    };
    const UIColor card(0.24, 0.24, 0.26, 1);
    // Draws one case in either of two ways that have to give the same picture: with the background
    // on the shadowed view itself, or with it on a subview of the same size.
    auto picture = [&](const Case& c, bool whole) {
        auto root = UIView::make({0, 0, 100, 100});
        root->setBackgroundColor(UIColor(0.9, 0.9, 0.8, 1));
        auto body = UIView::make(c.frame);
        const CGRect bounds{0, 0, c.frame.width(), c.frame.height()};
        // The path is set in both pictures because in the whole one the body has no background and
        // no rounded corners of its own to take a shadow's shape from. The cast relies on both
        // enums using the same bits for the same corners.
        body->layer().shadowPath =
            UIBezierPath::roundedRect(bounds, static_cast<UIRectCorner>(c.corners), c.radius);
        body->layer().shadowOpacity = 1;
        body->layer().shadowRadius = 4;
        body->layer().shadowOffset = {0, 2};
        // A translucent shadow over a coloured root: a shadow pixel missing, or painted twice,
        // changes the sum and shows in the comparison.
        body->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        // Whole: the card's background is a plain layer of its own over the shadowed one, which
        // has none to hide its shadow under.
        auto painted = whole ? UIView::make(bounds) : body;
        painted->setBackgroundColor(card);
        painted->layer().cornerRadius = c.radius;
        painted->layer().maskedCorners = c.corners;
        if (whole) body->addSubview(painted);
        root->addSubview(body);
        return root->snapshotImage(c.scale);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " at " << c.frame.minX() << ","
                                        << c.frame.minY() << " scale " << c.scale);
        auto candidate = picture(c, false), reference = picture(c, true);
        cairo_surface_t *a = candidate->impl().surface, *b = reference->impl().surface;
        // The loop below takes its limits from the first surface and reads both, so a difference
        // in size has to stop the test here.
        ASSERT_EQ(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
        ASSERT_EQ(cairo_image_surface_get_height(a), cairo_image_surface_get_height(b));
        // Cairo requires a flush before a surface's memory is read directly, or drawing still
        // pending would be missing from it.
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        int differing = 0;
        for (int y = 0; y < cairo_image_surface_get_height(a); ++y) {
            // The stride counts bytes and can be larger than width × 4, so the row is found in
            // bytes first and only then read as one 32-bit value per pixel.
            auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                         y * cairo_image_surface_get_stride(a));
            auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                         y * cairo_image_surface_get_stride(b));
            for (int x = 0; x < cairo_image_surface_get_width(a); ++x)
                differing += ra[x] != rb[x];
        }
        // One count for the picture keeps a failure to a single message instead of one for each
        // pixel.
        EXPECT_EQ(differing, 0);
    }
}

TEST(Rendering, GradientAndShapeLayers) {
    auto root = UIView::make({0, 0, 100, 100});
    auto gradient = CAGradientLayer::make();
    gradient->setFrame({0, 0, 100, 100});
    gradient->colors = {UIColor::black(), UIColor::white()};
    // Sublayers draw in the order they were added, so the gradient has to go in before the shape
    // that lies on it.
    root->layer().addSublayer(gradient);
    auto shape = CAShapeLayer::make();
    shape->path = UIBezierPath::ovalIn({40, 40, 20, 20});
    shape->fillColor = UIColor(0, 1, 0, 1);
    root->layer().addSublayer(shape);
    auto image = root->snapshotImage(1);
    // With no start or end point set the gradient runs from top to bottom: row 2 is close to the
    // first colour and row 97 close to the last.
    EXPECT_LT(image->pixel(10, 2)->red, 0.1);
    EXPECT_GT(image->pixel(10, 97)->red, 0.9);
    EXPECT_TRUE(near(*image->pixel(50, 50), UIColor(0, 1, 0, 1)));
}

TEST(Rendering, NamedColorsResolveForAppearance) {
    auto color = UIColor::named("AlertBgColor");
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(color.has_value());
    EXPECT_TRUE(color->isDynamic());
    EXPECT_NE(color->resolvedColor(false), color->resolvedColor(true));
    EXPECT_FALSE(UIColor::named("NoSuchColour").has_value());

    HeadlessHost host({100, 100}, 1, {});
    auto view = UIView::make({0, 0, 100, 100});
    view->setBackgroundColor(*color);
    host.window()->addSubview(view);
    // The pixel is read before the switch. The view keeps the same dynamic colour throughout, so
    // the second reading differs only if drawing resolves the colour anew for the window's
    // appearance.
    auto light = host.snapshot()->pixel(50, 50);
    host.setDarkAppearance(true);
    auto dark = host.snapshot()->pixel(50, 50);
    EXPECT_TRUE(near(*light, color->resolvedColor(false)));
    EXPECT_TRUE(near(*dark, color->resolvedColor(true)));
}

TEST(Rendering, TextDrawsLatinAndCJK) {
    for (std::string text : {"Settings", "设置 設定 설정"}) {
        auto label = UILabel::make({0, 0, 200, 40});
        label->setText(text);
        label->textColor = UIColor::black();
        auto image = label->snapshotImage(1);
        // Counts pixels more than half opaque on a label with no background, so only glyphs can
        // add to it and a string that draws nothing leaves it at 0.
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (image->pixel(x, y)->alpha > 0.5) ++ink;
        EXPECT_GT(ink, 60) << text;
        EXPECT_GT(label->intrinsicContentSize().width, 40) << text;
    }
}

// Text laid out once is drawn again from its kept layout: each label below is drawn after its
// near twin, and again after all the others, and must come out as it did the first time and
// unlike its twin.
TEST(Rendering, TextDrawnAgainMatchesItsFirstDrawingAndNoTwinsLayout) {
    using Setup = std::function<void(UILabel&)>;
    const std::string longText = "A title long enough to be cut short";
    // Each pair differs in one thing that a kept layout has to be told apart by: text, width,
    // alignment, highlighted part, font and number of lines. Were one of them ignored, the second
    // label would be drawn with the first one's layout.
    const std::vector<std::pair<Setup, Setup>> twins = {
        {[](UILabel& l) { l.setText("1.2 MB/s"); }, [](UILabel& l) { l.setText("1.3 MB/s"); }},
        {[&](UILabel& l) { l.setText(longText); },
         [&](UILabel& l) {
             l.setText(longText);
             l.setFrame({0, 0, 120, 40});
         }},
        {[](UILabel& l) { l.setText("Speed"); },
         [](UILabel& l) {
             l.setText("Speed");
             l.textAlignment = NSTextAlignment::center;
         }},
        {[](UILabel& l) { l.setText("Speed"); }, [](UILabel& l) { l.setText("Speed", "Sp", UIColor(1, 0, 0, 1)); }},
        {[](UILabel& l) { l.setText("Speed"); },
         [](UILabel& l) {
             l.setText("Speed");
             l.setFont(UIFont::systemFont(12));
         }},
        {[&](UILabel& l) { l.setText(longText); },
         [&](UILabel& l) {
             l.setText(longText);
             l.setNumberOfLines(0);
         }},
    };
    // The setup runs after the common frame and colour, so that a twin can replace them. A failed
    // encoding gives empty data, and if both twins fail, the check that they are unlike fails too.
    auto draw = [](const Setup& setup) {
        auto label = UILabel::make({0, 0, 200, 40});
        label->textColor = UIColor::black();
        setup(*label);
        auto png = label->snapshotImage(1)->pngData();
        return png ? *png : Data();
    };
    std::vector<std::pair<Data, Data>> first;
    // All twelve labels are drawn once before any is drawn again.
    for (const auto& [a, b] : twins) first.emplace_back(draw(a), draw(b));
    // Goes backwards, so the labels return in another order than at first. The index is unsigned:
    // the test comes before the decrement, which makes 0 the last index used and ends the loop
    // there.
    for (size_t i = twins.size(); i-- > 0;) {
        EXPECT_NE(first[i].first, first[i].second) << "twins " << i;
        EXPECT_EQ(draw(twins[i].second), first[i].second) << "twins " << i;
        EXPECT_EQ(draw(twins[i].first), first[i].first) << "twins " << i;
    }
}

TEST(Rendering, SvgImagesDrawAsTemplatesInTint) {
    const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="20" height="20" fill="#000"/></svg>)";
    auto image = UIImage::fromDrawing(Data(std::string_view(svg)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSize(20, 20));
    auto view = UIImageView::make(image->withRenderingMode(UIImage::RenderingMode::alwaysTemplate));
    view->setTintColor(UIColor(1, 0, 0, 1));
    // The drawing itself is black. Red at its centre means that the template gave only its shape
    // and the tint gave the colour.
    EXPECT_TRUE(near(*view->snapshotImage(1)->pixel(10, 10), UIColor(1, 0, 0, 1)));
    EXPECT_EQ(UIImage::fromData(Data(std::string_view("not an image"))), nullptr);
}

TEST(Rendering, VideoFramePixelsBecomeLayerContents) {
    // A 2×1 frame: blue then half-transparent red (premultiplied), rows padded to 16 bytes.
    std::vector<uint8_t> frame = {255, 0, 0, 255, 0, 0, 128, 128, 9, 9, 9, 9, 9, 9, 9, 9};
    auto image = UIImage::fromBGRA(frame.data(), 2, 1, 16);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSize(2, 1));
    EXPECT_TRUE(near(*image->pixel(0, 0), UIColor(0, 0, 1, 1)));
    // Premultiplied red 128 at alpha 128 is full red once divided by its alpha, so the pixel reads
    // as red 1 with alpha 128/255 and not as a dark red.
    EXPECT_TRUE(near(*image->pixel(1, 0), UIColor(1, 0, 0, 128 / 255.0)));
    auto view = UIView::make({0, 0, 40, 20});
    view->layer().contents = image;
    // Two pixels stretched over 40 points give the blue one the left half. Point 5 is well away
    // from the middle at 20, where scaling may blend the colours.
    EXPECT_TRUE(near(*view->snapshotImage(1)->pixel(5, 10), UIColor(0, 0, 1, 1)));
    // Five pixels of 4 bytes need 20 bytes and the stride says 16, so reading rows on these terms
    // would run past them.
    EXPECT_EQ(UIImage::fromBGRA(frame.data(), 5, 1, 16), nullptr); // stride shorter than a row
}

} // namespace

namespace {

TEST(Rendering, JpegDecodesAndPagesOrBrokenBodiesAreNoPicture) {
    // One frame of a flat colour, so that whatever pixel is read has the same expected value.
    std::string path = MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=0x2060C0:s=48x32", "-frames:v", "1"},
                                                    "jpg", "rendering-jpeg");
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = UIImage::fromData(Data(std::string_view(bytes)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSize(48, 32));
    auto pixel = image->pixel(24, 16);
    ASSERT_TRUE(pixel);
    // JPEG is lossy and stores the colour converted, so each channel may be off by about 10 of 255
    // levels.
    EXPECT_NEAR(pixel->red, 0x20 / 255.0, 0.04);
    EXPECT_NEAR(pixel->green, 0x60 / 255.0, 0.04);
    EXPECT_NEAR(pixel->blue, 0xC0 / 255.0, 0.04);

    // The page is valid XML, as an SVG drawing is, so passing an XML parser cannot be enough to
    // count as a picture.
    const char* page = R"(<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>)";
    EXPECT_EQ(UIImage::fromData(Data(std::string_view(page))), nullptr) << "a well-formed error page";
    // The first 40 bytes still start as a JPEG does, so the type is recognisable while the picture
    // is not there.
    EXPECT_EQ(UIImage::fromData(Data(std::string_view(bytes).substr(0, 40))), nullptr) << "a cut JPEG";
    EXPECT_EQ(UIImage::fromData(Data()), nullptr);
}

} // namespace
