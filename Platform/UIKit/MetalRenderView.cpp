/*
 * Passes pictures from a render thread to the main thread through two slots, the current buffer
 * and a spare. Presenting moves the old current buffer into the spare slot, and dequeuing hands
 * that one out again once nobody else holds it. The mutex guards the slots and the observer list,
 * while the sizes and the redraw flag are atomics. Drawing holds a reference to its buffer, which
 * keeps that buffer from being reused while it is read.
 */
#include "Platform/UIKit/MetalRenderView.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <new>

RenderPixelBuffer::RenderPixelBuffer(int width, int height)
    : width_(width), height_(height),
      stride_((static_cast<size_t>(width) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment) {
    // The stride is rounded up to the alignment: 100 pixels are 400 bytes and take 448. The size
    // is therefore a multiple of 64, as aligned_alloc requires, and an empty buffer still gets one
    // aligned block.
    size_t size = stride_ * static_cast<size_t>(height);
    pixels_ = static_cast<uint8_t*>(std::aligned_alloc(rowAlignment, size == 0 ? rowAlignment : size));
    if (!pixels_) throw std::bad_alloc();
}

RenderPixelBuffer::~RenderPixelBuffer() { std::free(pixels_); }

MetalRenderView::MetalRenderView(const CGRect& frame) : UIView(frame) {
    pixelWidth_ = static_cast<int>(std::lround(frame.size.width));
    pixelHeight_ = static_cast<int>(std::lround(frame.size.height));
}

void MetalRenderView::drawableSize(int& width, int& height) const {
    width = pixelWidth_.load();
    height = pixelHeight_.load();
}

void MetalRenderView::layoutSubviews() {
    UIView::layoutSubviews();
    auto size = bounds().size;
    // Stored here so that a render thread can ask for the size without touching the view's bounds.
    pixelWidth_ = static_cast<int>(std::lround(size.width));
    pixelHeight_ = static_cast<int>(std::lround(size.height));
}

std::shared_ptr<RenderPixelBuffer> MetalRenderView::dequeueBuffer(int width, int height) {
    std::lock_guard lock(mutex_);
    // The spare is free when nobody but the view holds it.
    if (spare_ && spare_.use_count() == 1 && spare_->width() == width && spare_->height() == height)
        return std::exchange(spare_, nullptr);
    return std::make_shared<RenderPixelBuffer>(width, height);
}

void MetalRenderView::present(std::shared_ptr<RenderPixelBuffer> buffer) {
    std::vector<FrameObserver> observers;
    {
        std::lock_guard lock(mutex_);
        // The buffer is copied into the slot, not moved, because the observers are handed it
        // below. The earlier spare is let go here and is freed once its last holder drops it.
        spare_ = std::exchange(current_, buffer);
        for (const auto& entry : observers_) observers.push_back(entry.second);
    }
    ++presented_;
    // Called from a copy of the list with the mutex released, so an observer may add or remove
    // observers, or ask for the current buffer, without a deadlock.
    for (const auto& observer : observers) observer(*buffer);
    // One redraw request at a time: frames that come faster than the main loop draws only
    // replace the picture it will show.
    if (redrawPending_.exchange(true)) return;
    // A weak reference, so that a queued redraw neither keeps the view alive nor touches one that
    // is gone.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = std::static_pointer_cast<MetalRenderView>(weak.lock())) {
            // Cleared before the redraw is marked, so a picture presented from here on queues a
            // request of its own.
            self->redrawPending_ = false;
            self->setNeedsDisplay();
        }
    });
}

std::shared_ptr<const RenderPixelBuffer> MetalRenderView::currentBuffer() const {
    std::lock_guard lock(mutex_);
    return current_;
}

uint64_t MetalRenderView::addFrameObserver(FrameObserver observer) {
    std::lock_guard lock(mutex_);
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void MetalRenderView::removeFrameObserver(uint64_t token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void MetalRenderView::draw(cairo_t* cr, const CGRect& rect) {
    auto buffer = currentBuffer();
    auto size = bounds().size;
    // Black goes down first and is all that shows until a picture has been presented.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_fill(cr);
    if (!buffer || buffer->width() <= 0 || buffer->height() <= 0) return;
    // cairo's RGB24 is a native-endian word, B G R x in memory here: swap into a surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, buffer->width(), buffer->height());
    cairo_surface_flush(surface);
    uint8_t* target = cairo_image_surface_get_data(surface);
    const int targetStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < buffer->height(); ++y) {
        const uint8_t* from = buffer->baseAddress() + static_cast<size_t>(y) * buffer->bytesPerRow();
        auto* to = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
        // Bytes 0x11, 0x22, 0x33 in the buffer become the word 0x00112233; the fourth byte is
        // dropped.
        for (int x = 0; x < buffer->width(); ++x, from += 4)
            to[x] = (uint32_t{from[0]} << 16) | (uint32_t{from[1]} << 8) | from[2];
    }
    // The pixels were written directly, so cairo has to be told before it uses the surface as a
    // source.
    cairo_surface_mark_dirty(surface);
    cairo_save(cr);
    // Each axis is scaled on its own, so the picture fills the bounds whatever its proportions:
    // 640 pixels across 320 points give 0.5.
    cairo_scale(cr, size.width / buffer->width(), size.height / buffer->height());
    cairo_set_source_surface(cr, surface, 0, 0);
    // Scaled pictures keep their edge colours instead of fading into the black behind.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}
