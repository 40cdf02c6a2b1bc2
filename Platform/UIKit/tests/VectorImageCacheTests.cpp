// Vector pictures drawn from their kept rasters: the same pixels as a fresh rasterisation for
// every size, scale, phase, tint and document, nothing rasterised for a picture drawn again
// unchanged, and the rasters kept bounded by bytes, the least recently drawn going first.
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/Internal/VectorImageCache.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Overlapping translucent gradients, a curve and a stroke: every edge antialiased, so a raster
// made for another phase or scale differs in many pixels.
const char* kBadge =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16" viewBox="0 0 24 16">)svg"
    R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#E5484D" stop-opacity="0.85"/>)svg"
    R"svg(<stop offset="1" stop-color="#3E63DD" stop-opacity="0.35"/></linearGradient></defs>)svg"
    R"svg(<rect x="1" y="1" width="22" height="14" rx="3" fill="url(#g)"/>)svg"
    R"svg(<circle cx="9" cy="8" r="5.3" fill="#30A46C" fill-opacity="0.6"/>)svg"
    R"svg(<path d="M13 3 L21 8 L13 13" fill="none" stroke="#FFB224" stroke-width="1.7"/></svg>)svg";
// The same outline as another document: one that reused the badge's raster would show it.
const char* kOther =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16" viewBox="0 0 24 16">)svg"
    R"svg(<rect x="1" y="1" width="22" height="14" rx="3" fill="#8E4EC6"/></svg>)svg";

std::shared_ptr<UIImage> picture(const char* svg) { return UIImage::fromDrawing(Data(std::string_view(svg))); }

struct Draw {
    std::shared_ptr<UIImage> image;
    CGRect rect;  // points
    double scale;
    std::optional<UIColor> tint;
};

constexpr int kSide = 96;

// The pixels of a canvas with `d` drawn over an opaque ground, as the layer tree draws contents.
std::vector<unsigned char> drawn(const Draw& d) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.3, 0.25);
    cairo_paint(cr);
    cairo_scale(cr, d.scale, d.scale);
    d.image->impl().draw(cr, d.rect, d.tint);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> bytes(data, data + size_t(cairo_image_surface_get_stride(s)) * kSide);
    cairo_surface_destroy(s);
    return bytes;
}

// The document drawn straight onto the canvas, tinted through a group: how pictures were drawn
// before rasters were kept.
std::vector<unsigned char> drawnDirectly(const Draw& d) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.3, 0.25);
    cairo_paint(cr);
    cairo_scale(cr, d.scale, d.scale);
    // A tint colours templates only.
    const bool tinted = d.tint && d.image->renderingMode() == UIImage::RenderingMode::alwaysTemplate;
    if (tinted) cairo_push_group(cr);
    cairo_translate(cr, d.rect.minX(), d.rect.minY());
    RsvgRectangle viewport{0, 0, d.rect.width(), d.rect.height()};
    rsvg_handle_render_document(d.image->impl().svg, cr, &viewport, nullptr);
    if (tinted) {
        cairo_pattern_t* shape = cairo_pop_group(cr);
        cairosupport::setColor(cr, *d.tint);
        cairo_mask(cr, shape);
        cairo_pattern_destroy(shape);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> bytes(data, data + size_t(cairo_image_surface_get_stride(s)) * kSide);
    cairo_surface_destroy(s);
    return bytes;
}

int largestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? most : 256;
}

class VectorImageCache : public ::testing::Test {
protected:
    void SetUp() override { limit_ = vectorimagecache::byteLimit(); }
    void TearDown() override { vectorimagecache::setByteLimit(limit_); }

private:
    size_t limit_ = 0;
};

// Each case differs from one before it in one thing the raster depends on (or in its tint,
// which is applied when composing): a kept raster found for the wrong one shows in the bytes.
TEST_F(VectorImageCache, KeptRastersDrawTheBytesOfFreshOnes) {
    auto badge = picture(kBadge), other = picture(kOther);
    ASSERT_TRUE(badge && other);
    auto symbol = badge->withRenderingMode(UIImage::RenderingMode::alwaysTemplate);
    const UIColor red(1, 0, 0, 1), blue(0.1, 0.3, 0.9, 0.7);
    const std::vector<Draw> cases = {
        {badge, {4, 4, 24, 16}, 1, std::nullopt},
        {badge, {4.25, 4, 24, 16}, 1, std::nullopt},       // phase across
        {badge, {4.25, 4.5, 24, 16}, 1, std::nullopt},     // phase down
        {badge, {5.25, 5.5, 24, 16}, 1, std::nullopt},     // a whole pixel on: the same raster
        {badge, {4, 4, 36, 16}, 1, std::nullopt},          // wider
        {badge, {4, 4, 24, 24}, 1, std::nullopt},          // taller
        {badge, {2, 2, 24, 16}, 2, std::nullopt},          // scale
        {badge, {2, 2, 24, 16}, 1.5, std::nullopt},
        {badge, {3.3, 7.7, 17.5, 11.25}, 2, std::nullopt}, // fractional everything
        {other, {4, 4, 24, 16}, 1, std::nullopt},          // another document, same place
        {symbol, {4, 4, 24, 16}, 1, red},                  // a template in a tint
        {symbol, {4, 4, 24, 16}, 1, blue},                 // another tint
        {symbol, {3.3, 7.7, 17.5, 11.25}, 2, blue},
        {badge, {40, 40, 48, 32}, 1, red},                 // not a template: the tint is not used
    };
    vectorimagecache::setByteLimit(0);
    std::vector<std::vector<unsigned char>> fresh;
    for (const Draw& d : cases) fresh.push_back(drawn(d));
    EXPECT_EQ(vectorimagecache::bytesKept(), 0u);

    vectorimagecache::setByteLimit(size_t(8) << 20);
    for (int round = 0; round < 2; ++round) {
        const size_t before = vectorimagecache::rasterisations();
        for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(drawn(cases[i]), fresh[i]) << "case " << i << ", round " << round;
        const size_t made = vectorimagecache::rasterisations() - before;
        if (round == 1) EXPECT_EQ(made, 0u) << "everything drawn again comes from kept rasters";
        else EXPECT_GT(made, 0u);
    }
    EXPECT_GT(vectorimagecache::bytesKept(), 0u);
    // Against the document drawn straight on: in place, only the rounding of composing once.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_LE(largestDifference(fresh[i], drawnDirectly(cases[i])), 2) << "case " << i;
}

// Through the view tree, as a grid's tiles draw: an unchanged picture drawn again rasterises
// nothing, a tint change neither (but shows), a new size once.
TEST_F(VectorImageCache, ASecondDrawOfTheSamePictureRasterisesNothing) {
    vectorimagecache::setByteLimit(size_t(8) << 20);
    auto symbol = picture(kBadge)->withRenderingMode(UIImage::RenderingMode::alwaysTemplate);
    auto view = UIImageView::make(symbol);
    view->setFrame({0, 0, 48, 32});
    view->setTintColor(UIColor(1, 0, 0, 1));
    size_t before = vectorimagecache::rasterisations();
    auto first = view->snapshotImage(2);
    EXPECT_EQ(vectorimagecache::rasterisations() - before, 1u);
    auto second = view->snapshotImage(2);
    EXPECT_EQ(vectorimagecache::rasterisations() - before, 1u) << "the second draw rasterised again";
    EXPECT_EQ(first->pngData().value(), second->pngData().value());

    view->setTintColor(UIColor(0, 0, 1, 1));
    auto blue = view->snapshotImage(2);
    EXPECT_EQ(vectorimagecache::rasterisations() - before, 1u);
    auto px = blue->pixel(20, 32);  // inside the rounded body
    ASSERT_TRUE(px);
    EXPECT_GT(px->blue, 0.9);
    EXPECT_LT(px->red, 0.1);

    view->setFrame({0, 0, 60, 40});
    view->snapshotImage(2);
    EXPECT_EQ(vectorimagecache::rasterisations() - before, 2u);
}

TEST_F(VectorImageCache, TheLeastRecentlyDrawnGoFirstWithinTheByteLimit) {
    auto badge = picture(kBadge);
    ASSERT_TRUE(badge);
    // Three distinct rasters of 40 x 20 pixels (3 200 bytes each); room for two.
    const Draw a{badge, {0, 0, 40, 20}, 1, std::nullopt}, b{badge, {0, 30, 40, 20.5}, 1, std::nullopt},
        c{badge, {0, 60, 40, 19.5}, 1, std::nullopt};
    vectorimagecache::setByteLimit(0);
    vectorimagecache::setByteLimit(7000);
    auto rastersFor = [](const Draw& d) {
        const size_t before = vectorimagecache::rasterisations();
        drawn(d);
        return vectorimagecache::rasterisations() - before;
    };
    EXPECT_EQ(rastersFor(a), 1u);
    EXPECT_EQ(rastersFor(b), 1u);
    EXPECT_EQ(rastersFor(a), 0u);  // a is now the most recent
    EXPECT_EQ(rastersFor(c), 1u);  // b goes
    EXPECT_LE(vectorimagecache::bytesKept(), 7000u);
    EXPECT_EQ(rastersFor(a), 0u);
    EXPECT_EQ(rastersFor(b), 1u);
    vectorimagecache::setByteLimit(3500);
    EXPECT_LE(vectorimagecache::bytesKept(), 3500u);
    EXPECT_EQ(rastersFor(b), 0u) << "lowering the limit keeps the most recent";
    EXPECT_EQ(rastersFor(a), 1u);
}

// A document that is gone may leave its address to a new one: the new one's raster is its own.
TEST_F(VectorImageCache, ADocumentGoneLeavesNoRasterToItsSuccessor) {
    vectorimagecache::setByteLimit(size_t(8) << 20);
    const CGRect place{8, 8, 24, 16};
    vectorimagecache::setByteLimit(0);
    const auto expected = drawn({picture(kOther), place, 1, std::nullopt});
    vectorimagecache::setByteLimit(size_t(8) << 20);
    for (int i = 0; i < 20; ++i) {
        drawn({picture(kBadge), place, 1, std::nullopt});
        EXPECT_EQ(drawn({picture(kOther), place, 1, std::nullopt}), expected) << "turn " << i;
    }
}

} // namespace
