// The video surface: buffers it hands out, the size it asks for, and the picture it draws.

#include "Platform/UIKit/MetalRenderView.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace {

void fill(RenderPixelBuffer& buffer, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x) {
            uint8_t* p = buffer.baseAddress() + y * buffer.bytesPerRow() + x * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 0;
        }
}

TEST(MetalRenderView, BuffersHaveAlignedRowsAndTheViewsSize) {
    auto view = MetalRenderView::make({{0, 0}, {100, 50}});
    int width = 0, height = 0;
    view->drawableSize(width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);
    auto buffer = view->dequeueBuffer(width, height);
    EXPECT_EQ(buffer->bytesPerRow(), 448u); // 400 bytes rounded up to 64
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->baseAddress()) % 64, 0u);

    view->setFrame({{0, 0}, {333, 20}});
    view->layoutIfNeeded();
    view->drawableSize(width, height);
    EXPECT_EQ(width, 333);
    EXPECT_EQ(height, 20);
}

TEST(MetalRenderView, PresentedPicturesReachObserversAndBuffersAreReused) {
    auto view = MetalRenderView::make({{0, 0}, {16, 16}});
    int seen = 0;
    view->addFrameObserver([&](const RenderPixelBuffer& frame) {
        ++seen;
        EXPECT_EQ(frame.pixel(3, 3)[0], 200);
    });
    auto first = view->dequeueBuffer(16, 16);
    fill(*first, 200, 0, 0);
    const uint8_t* firstPixels = first->baseAddress();
    view->present(first);
    first.reset();
    auto second = view->dequeueBuffer(16, 16);
    fill(*second, 200, 1, 1);
    view->present(second);
    second.reset();
    // The first picture is no longer shown and nobody holds it: it comes back.
    EXPECT_EQ(view->dequeueBuffer(16, 16)->baseAddress(), firstPixels);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(view->presentedCount(), 2u);
    // A buffer still shown is never handed out again.
    EXPECT_NE(view->dequeueBuffer(16, 16)->baseAddress(), view->currentBuffer()->baseAddress());
}

TEST(MetalRenderView, DrawsTheNewestPictureInItsColoursScaledToItsBounds) {
    auto view = MetalRenderView::make({{0, 0}, {40, 20}});
    auto buffer = view->dequeueBuffer(4, 2);
    fill(*buffer, 255, 128, 0);
    // The right half blue, to see the picture is not mirrored or shifted.
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) {
            uint8_t* p = buffer->baseAddress() + y * buffer->bytesPerRow() + x * 4;
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    view->present(buffer);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    view->draw(cr, {{0, 0}, {40, 20}});
    cairo_surface_flush(surface);
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface) + x * 4) &
               0xFFFFFF;
    };
    EXPECT_EQ(pixel(5, 10), 0xFF8000u);
    EXPECT_EQ(pixel(35, 10), 0x0000FFu);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace
