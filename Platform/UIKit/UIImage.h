#pragma once
// An immutable picture: a raster (PNG, JPEG) or a vector drawing (SVG) with a size in points.
// Named images come from Resources/Images/<name>.svg or .png and are cached by name; system
// symbols are our own drawings in Resources/Images/Symbols/<name>.svg.
// Drawings are the app's own only (fromDrawing, fromResourceFile, named and symbols): a drawing
// can embed or name any other picture or document, which the SVG reader decodes at whatever size
// it has, past every bound. Pictures from outside (fromData, fromFile, decode, decodeFile,
// header) are rasters, and a drawing among them is no picture.
// Shared between threads freely; drawing happens on the main thread.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/PictureLoader.h"
#include "Platform/UIKit/UIColor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIImage {
public:
    enum class RenderingMode { automatic, alwaysOriginal, alwaysTemplate };

    // nullptr when no such image is in the resources.
    static std::shared_ptr<UIImage> named(const std::string& name);
    // A system symbol: a template image, so it takes its view's tint. With a point size it is
    // that tall, its width in proportion. nullptr when the set has no such symbol.
    static std::shared_ptr<UIImage> systemImage(const std::string& name);
    static std::shared_ptr<UIImage> systemImage(const std::string& name, double pointSize);
    // A symbol's size and look. The set's drawings have one stroke weight (regular); other
    // weights draw alike. The scale sizes the symbol against the point size: small 0.8,
    // medium 1, large 1.2.
    struct SymbolConfiguration {
        enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
        enum class Scale { small, medium, large };
        double pointSize = 17;
        Weight weight = Weight::regular;
        Scale scale = Scale::medium;
    };
    static std::shared_ptr<UIImage> systemImage(const std::string& name, const SymbolConfiguration& configuration);
    // One of the app's own drawings (SVG), from its code; nullptr when it cannot be read.
    static std::shared_ptr<UIImage> fromDrawing(const Data& svg);
    // A file of the app's own resources: a drawing (".svg") or a raster picture.
    static std::shared_ptr<UIImage> fromResourceFile(const std::string& path);
    static std::shared_ptr<UIImage> fromFile(const std::string& path);
    // PNG or JPEG; nullptr for anything else (an error page, a damaged file, a drawing) and for a
    // picture past PictureLimits.
    static std::shared_ptr<UIImage> fromData(const Data& pngOrJpeg);
    // The same with the reason of a refusal: no picture, damaged, or declaring more than
    // PictureLimits (refused from its header, before any pixels are made). With `drawnSize`
    // (points, at `scale` pixels per point) a PNG or JPEG is decoded at the smallest size that
    // still covers it, its aspect kept and never above its own size, and has that scale: how
    // posters and thumbnails are read for the views that show them.
    static Result<std::shared_ptr<UIImage>>
    decode(const Data& pngOrJpeg, std::optional<CGSize> drawnSize = std::nullopt, double scale = 1);
    // From a file, read only as far as its reader gets: a refused picture costs its header.
    // "name@2x.png" read at its own size has two pixels per point.
    static Result<std::shared_ptr<UIImage>>
    decodeFile(const std::string& path, std::optional<CGSize> drawnSize = std::nullopt, double scale = 1);
    // Whether bytes decode as a picture, from their header alone: format ("png", "jpeg") and
    // declared pixel size, or the error decoding would give.
    static Result<PictureHeader> header(const Data& pngOrJpeg);
    // A copy of 32-bit pixels in memory order B, G, R, A with alpha premultiplied (cairo's and
    // the usual video converters' BGRA), `stride` bytes per row: how a video frame becomes a
    // layer's contents. nullptr for empty or inconsistent sizes.
    static std::shared_ptr<UIImage> fromBGRA(const uint8_t* pixels, int width, int height, int stride, double scale = 1);
    // The same without the copy: `fill` writes the image's own pixels (B, G, R, A premultiplied,
    // `stride` bytes per row, a multiple of 64 with padding after the last row, as FFmpeg lays
    // out frames, so that swscale may write into them) and says whether it succeeded; nullptr if
    // not, and for a size past PictureLimits.
    static std::shared_ptr<UIImage> filledBGRA(int width, int height,
                                               const std::function<bool(uint8_t* pixels, int stride)>& fill,
                                               double scale = 1);
    // A fully transparent image of `size` points.
    static std::shared_ptr<UIImage> transparent(CGSize size, double scale = 1);

    CGSize size() const;
    double scale() const;
    RenderingMode renderingMode() const;
    std::shared_ptr<UIImage> withRenderingMode(RenderingMode mode) const;
    // A template image drawn in this colour.
    std::shared_ptr<UIImage> withTintColor(const UIColor& color) const;
    std::optional<UIColor> tintColor() const;

    // The picture drawn opaque (over black) into `width` points by the height that keeps its
    // aspect, at `scale` pixels per point; nullptr for an empty picture or width.
    std::shared_ptr<UIImage> redrawnToWidth(double width, double scale = 1) const;

    // PNG bytes of the picture at its pixel size (size × scale).
    Result<Data> pngData() const;
    Status writePNG(const std::string& path) const;
    // The sRGB colour of the pixel at (x, y) in pixels; nullopt outside (raster images only).
    std::optional<UIColor> pixel(int x, int y) const;
    int pixelWidth() const;
    int pixelHeight() const;

    struct Impl;
    explicit UIImage(std::shared_ptr<Impl> impl);
    const Impl& impl() const { return *impl_; }

private:
    std::shared_ptr<Impl> impl_;
};
