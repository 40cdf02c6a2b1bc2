#pragma once
// The video surface of the classic player. A video engine renders into pixel buffers the view
// hands out, from its own render thread, and presents each finished picture; the view keeps the
// newest one and draws it scaled into its bounds on the main thread. Observers see every
// presented picture on the render thread (tests read the pixels there).
//
// Buffers are "rgb0": 4 bytes per pixel (R, G, B, unused), rows 64-byte aligned.

#include "Platform/UIKit/UIView.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class RenderPixelBuffer {
public:
    static constexpr size_t rowAlignment = 64;
    RenderPixelBuffer(int width, int height);
    ~RenderPixelBuffer();
    RenderPixelBuffer(const RenderPixelBuffer&) = delete;
    RenderPixelBuffer& operator=(const RenderPixelBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    size_t bytesPerRow() const { return stride_; }
    uint8_t* baseAddress() const { return pixels_; }
    // The R, G, B bytes of one pixel.
    const uint8_t* pixel(int x, int y) const { return pixels_ + static_cast<size_t>(y) * stride_ + x * 4; }

private:
    int width_, height_;
    size_t stride_;
    uint8_t* pixels_;
};

class MetalRenderView : public UIView {
public:
    explicit MetalRenderView(const CGRect& frame = {});
    static std::shared_ptr<MetalRenderView> make(const CGRect& frame = {}) {
        return std::make_shared<MetalRenderView>(frame);
    }

    // The size in pixels a picture should have: the bounds at the last layout (or at creation).
    // Any thread.
    void drawableSize(int& width, int& height) const;

    // A buffer of the given size to render into (a free one is reused). Any thread.
    std::shared_ptr<RenderPixelBuffer> dequeueBuffer(int width, int height);
    // Makes `buffer` the newest picture, tells the observers and asks for a redraw. Any thread.
    void present(std::shared_ptr<RenderPixelBuffer> buffer);
    std::shared_ptr<const RenderPixelBuffer> currentBuffer() const;
    uint64_t presentedCount() const { return presented_.load(); }

    using FrameObserver = std::function<void(const RenderPixelBuffer&)>;
    // Called on the presenting thread for every picture; returns a token for removal.
    uint64_t addFrameObserver(FrameObserver observer);
    void removeFrameObserver(uint64_t token);

    void layoutSubviews() override;
    void draw(cairo_t* cr, const CGRect& rect) override;

private:
    std::atomic<int> pixelWidth_{0}, pixelHeight_{0};
    std::atomic<uint64_t> presented_{0};
    std::atomic<bool> redrawPending_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<RenderPixelBuffer> current_;
    std::shared_ptr<RenderPixelBuffer> spare_;
    std::vector<std::pair<uint64_t, FrameObserver>> observers_;
    uint64_t nextToken_ = 1;
};
