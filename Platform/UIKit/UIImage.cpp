/*
 * Makes, keeps and draws pictures, each held as a cairo surface of pixels or as an SVG handle
 * rendered at the size it is shown. PNG and JPEG data goes through PictureLoader to a pixbuf, then
 * through imageOf and filledBGRA into a premultiplied surface; SVG data comes in by fromDrawing,
 * which the resource loaders use for .svg files. Drawing an SVG tries a kept raster first and
 * renders directly where the target's matrix rules that out. Changes of mode, tint or symbol size
 * work on a copy of Impl, so images shared through the name cache keep their look.
 */
#include "Platform/UIKit/UIImage.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/Internal/CairoSupport.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/Internal/VectorImageCache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

// A copy takes its own reference to the same surface and SVG handle, so it costs no pixels, but
// anything written into the surface later would show in every copy. The destructor drops exactly
// these references.
UIImage::Impl::Impl(const Impl& o)
    : surface(o.surface ? cairo_surface_reference(o.surface) : nullptr),
      svg(o.svg ? static_cast<RsvgHandle*>(g_object_ref(o.svg)) : nullptr), size(o.size), scale(o.scale),
      renderingMode(o.renderingMode), tint(o.tint) {}

UIImage::Impl::~Impl() {
    if (surface) cairo_surface_destroy(surface);
    if (svg) g_object_unref(svg);
}

namespace {

// The widest vector block swscale writes at once.
constexpr int kFilledRowAlignment = 64;

// Past this many pixels a side a raster is not worth keeping: the document is drawn directly.
constexpr double kMostRasterSide = 4096;

// The kept raster of the document where it lands upright on the target's pixel grid, with
// the device pixel its (0, 0) goes to; null where it must be drawn directly (turned, skewed,
// flipped, or too large).
cairo_surface_t* placedRaster(cairo_t* cr, RsvgHandle* svg, const CGRect& rect, double& left, double& top) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Only scaling and moving pass. The negated comparisons also turn away a NaN factor, which a
    // plain test for zero or less would let through.
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return nullptr;
    // Device units are the target's pixels only without a device scale and at a whole offset.
    cairo_surface_t* target = cairo_get_group_target(cr);
    double dsx = 1, dsy = 1, dox = 0, doy = 0;
    cairo_surface_get_device_scale(target, &dsx, &dsy);
    cairo_surface_get_device_offset(target, &dox, &doy);
    if (dsx != 1 || dsy != 1 || dox != std::floor(dox) || doy != std::floor(doy)) return nullptr;
    double x = rect.minX(), y = rect.minY();
    cairo_user_to_device(cr, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
    // Splits the position into a whole pixel and a phase from 0 up to 1, since the same drawing
    // has other edge pixels at another fraction. x = 10.25 gives left 10 and phase 0.25; x = -0.25
    // gives left -1 and phase 0.75, because floor rounds down below zero too.
    left = std::floor(x), top = std::floor(y);
    vectorimagecache::Placement placement;
    placement.width = rect.width(), placement.height = rect.height();
    placement.scaleX = m.xx, placement.scaleY = m.yy;
    placement.phaseX = x - left, placement.phaseY = y - top;
    const double w = placement.width * placement.scaleX, h = placement.height * placement.scaleY;
    // The limit applies to device pixels, not points: a side of 1500 points at a factor of 3 is
    // 4500 pixels and is drawn directly.
    if (!(w > 0) || !(h > 0) || w > kMostRasterSide || h > kMostRasterSide) return nullptr;
    return vectorimagecache::rasterised(svg, placement);
}

// Draws the document through its kept raster, tinted (its alpha filled with `tint`) or in its
// own colours; false where it must be drawn directly.
bool drawRasterised(cairo_t* cr, RsvgHandle* svg, const CGRect& rect, const std::optional<UIColor>& tint) {
    // left and top are set only on the way to a raster, so they mean something only when pixels is
    // not null. The reference that comes back belongs to this function, which destroys it after
    // drawing.
    double left = 0, top = 0;
    cairo_surface_t* pixels = placedRaster(cr, svg, rect, left, top);
    if (!pixels) return false;
    cairo_save(cr);
    // The raster already has the target's pixel size and phase, so it is placed in device units,
    // one pixel on one pixel. Under the old matrix it would be scaled a second time. The clip
    // stays in force, as cairo keeps it apart from the matrix.
    cairo_identity_matrix(cr);
    if (tint) {
        cairosupport::setColor(cr, *tint);
        cairo_mask_surface(cr, pixels, left, top);
    } else {
        cairo_set_source_surface(cr, pixels, left, top);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    cairo_surface_destroy(pixels);
    return true;
}

} // namespace

// The image's own tint wins over the caller's and applies in any rendering mode, which is why
// withTintColor can set alwaysOriginal and still colour the picture. A template with neither
// colour gets an empty result and is drawn in its own colours.
std::optional<UIColor> UIImage::Impl::tintFor(const std::optional<UIColor>& tintColor) const {
    const bool templated = renderingMode == RenderingMode::alwaysTemplate || tint.has_value();
    if (!templated) return std::nullopt;
    return tint ? tint : tintColor;
}

// Lends the raster to a caller that wants to place it itself. Pixel images and images that would
// be tinted give null, as the raster holds the drawing's own colours. The caller owns the
// reference it gets and must destroy it.
cairo_surface_t* UIImage::Impl::keptRaster(cairo_t* cr, const CGRect& rect,
                                           const std::optional<UIColor>& tintColor, double& left,
                                           double& top) const {
    if (rect.isEmpty() || size.width <= 0 || size.height <= 0 || !svg || tintFor(tintColor)) return nullptr;
    return placedRaster(cr, svg, rect, left, top);
}

// Stretches the picture to fill rect without keeping its proportions; a caller that wants them
// kept passes a fitting rect. An empty rect or an image without a size draws nothing.
void UIImage::Impl::draw(cairo_t* cr, const CGRect& rect, const std::optional<UIColor>& tintColor) const {
    if (rect.isEmpty() || size.width <= 0 || size.height <= 0) return;
    const std::optional<UIColor> useTint = tintFor(tintColor);
    if (svg && drawRasterised(cr, svg, rect, useTint)) return;
    cairo_save(cr);
    // With a tint the picture goes into a group first, so that only its alpha is used at the end.
    // The group opens before the translate, and popping it brings back the matrix from before, so
    // the mask lands where the picture was drawn.
    if (useTint) cairo_push_group(cr);
    cairo_translate(cr, rect.minX(), rect.minY());
    if (svg) {
        RsvgRectangle viewport{0, 0, rect.width(), rect.height()};
        rsvg_handle_render_document(svg, cr, &viewport, nullptr);
    } else if (surface) {
        double pw = cairo_image_surface_get_width(surface), ph = cairo_image_surface_get_height(surface);
        // From here one unit is one pixel of the picture: 200 pixels shown in 50 points scale by
        // 0.25. The rectangle filled below is therefore given in the picture's pixels.
        cairo_scale(cr, rect.width() / pw, rect.height() / ph);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // Scaled up, edge pixels keep their colour instead of fading into transparency.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        // Only the image's rectangle: padding would otherwise smear the edges over the whole
        // clip (bars of an aspect-fitted picture).
        cairo_rectangle(cr, 0, 0, pw, ph);
        cairo_fill(cr);
    }
    if (useTint) {
        // The popped group is used for its alpha alone: the colour is painted through it, so
        // half-transparent edges stay half transparent and the picture's own colours vanish.
        cairo_pattern_t* shape = cairo_pop_group(cr);
        cairosupport::setColor(cr, *useTint);
        cairo_mask(cr, shape);
        cairo_pattern_destroy(shape);
    }
    cairo_restore(cr);
}

UIImage::UIImage(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {

bool looksLikePNG(const Data& d) {
    return PictureLoader::typeOf(d) == "png";
}
bool looksLikeJPEG(const Data& d) {
    return PictureLoader::typeOf(d) == "jpeg";
}
// An SVG document names its root near the start. Anything else (an HTML error page) is no
// picture, even where the XML reader would accept it.
bool looksLikeSVG(const Data& d) {
    // A compressed drawing (.svgz) is left to the SVG reader.
    if (d.size() > 2 && d[0] == 0x1F && d[1] == 0x8B) return true;
    // Only the first 4096 bytes are searched, which bounds the work on large data of another kind.
    // A root element that starts after them is not found, and the data then does not count as a
    // drawing.
    std::string_view head(reinterpret_cast<const char*>(d.data()), std::min<size_t>(d.size(), 4096));
    return head.find("<svg") != std::string_view::npos;
}

NSError notAPicture() {
    return NSError(UIImageErrorDomain, UIImageErrorNotAPicture,
                   {{NSLocalizedDescriptionKey, "The data is no PNG or JPEG picture."}});
}

// A drawing from outside is refused before the SVG reader sees it: it could hold any picture
// (embedded or named) that the reader would decode at its full size when drawn.
NSError drawingFromOutside() {
    return NSError(UIImageErrorDomain, UIImageErrorNotAPicture,
                   {{NSLocalizedDescriptionKey,
                     "The data is a drawing (SVG), not a PNG or JPEG picture: drawings from outside are not read."}});
}

// Picks the message for data that is neither PNG nor JPEG; both cases carry the same error code
// and differ only in their description.
NSError rasterOnly(const Data& bytes) {
    return looksLikeSVG(bytes) ? drawingFromOutside() : notAPicture();
}

// Premultiplied BGRA from gdk-pixbuf's RGB(A), rounded as cairo's own PNG reader rounds.
std::shared_ptr<UIImage> imageOf(const GdkPixbuf* pixbuf, double scale) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    auto premultiplied = [](unsigned c, unsigned a) {
        // Divides by 255 with rounding, without a division: c = 200 and a = 128 give t = 25728,
        // then (25728 + 100) >> 8 = 100, where the exact value is 100.39. Full colour at full
        // alpha stays 255.
        unsigned t = c * a + 0x80;
        return uint8_t((t + (t >> 8)) >> 8);
    };
    return UIImage::filledBGRA(
        w, h,
        [&](uint8_t* out, int stride) {
            for (int y = 0; y < h; ++y) {
                // Both row starts use their own stride, since the pixbuf and the surface pad their
                // rows differently. The offsets are computed as size_t so that a tall picture does
                // not overflow int.
                const guchar* in = src + size_t(y) * rowstride;
                uint8_t* row = out + size_t(y) * stride;
                for (int x = 0; x < w; ++x, in += channels) {
                    // Without an alpha channel a pixel has three bytes, so in[3] would already be
                    // the next pixel's red; 255 stands in, and premultiplying by it changes
                    // nothing.
                    const unsigned a = alpha ? in[3] : 255;
                    row[4 * x + 0] = premultiplied(in[2], a);
                    row[4 * x + 1] = premultiplied(in[1], a);
                    row[4 * x + 2] = premultiplied(in[0], a);
                    row[4 * x + 3] = uint8_t(a);
                }
            }
            return true;
        },
        scale);
}

// The pixels needed to cover the drawn size, rounded up so that the picture need not be stretched.
// The small subtraction absorbs floating-point noise: 100 points at 1.1 come to
// 110.00000000000001, which would otherwise round up to 111. An empty result asks for no
// particular size.
std::optional<PictureLoader::Size> coverPixels(std::optional<CGSize> drawnSize, double scale) {
    if (!drawnSize || !(drawnSize->width > 0) || !(drawnSize->height > 0) || !(scale > 0))
        return std::nullopt;
    return PictureLoader::Size{int(std::ceil(drawnSize->width * scale - 1e-6)),
                               int(std::ceil(drawnSize->height * scale - 1e-6))};
}

Result<std::shared_ptr<UIImage>> rasterOf(Result<PictureLoader::Pixbuf> decoded,
                                          std::optional<CGSize> drawnSize, double scale) {
    if (!decoded.ok()) return decoded.error();
    // The scale counts only together with a drawn size. Without one the image gets one point per
    // pixel, which decodeFile relies on when it divides the size for @2x and @3x names.
    auto image = imageOf(decoded.value().get(), drawnSize && scale > 0 ? scale : 1);
    if (!image)
        return NSError(UIImageErrorDomain, UIImageErrorDamaged,
                       {{NSLocalizedDescriptionKey, "The picture's pixels could not be made."}});
    return image;
}

// Has no destructor: whoever receives it takes over the reference in handle. fromDrawing passes it
// on to an Impl, which releases it.
struct SvgDocument {
    RsvgHandle* handle = nullptr;
    double width = 0, height = 0;
};

// Parses a drawing and reads its declared size; a drawing is drawn at whatever size it is shown,
// but its own size still sizes the pixels of pngData() and of a raster drawn from it.
Result<SvgDocument> svgDocument(const Data& bytes) {
    GError* error = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
    if (!h) {
        std::string why = error ? error->message : "unreadable";
        if (error) g_error_free(error);
        return NSError(UIImageErrorDomain, UIImageErrorDamaged,
                       {{NSLocalizedDescriptionKey, "The drawing could not be read: " + why}});
    }
    gdouble w = 0, hgt = 0;
    // A drawing whose width and height cannot be turned into pixels alone, such as one given in
    // percentages, is measured by the logical rectangle of its whole content instead.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt)) {
        RsvgRectangle ink{}, logical{};
        rsvg_handle_get_geometry_for_element(h, nullptr, &ink, &logical, nullptr);
        w = logical.width, hgt = logical.height;
    }
    // Rounds up and caps at 1e9 before the conversion, since turning a double too large for int,
    // or an infinite or NaN one, into int is undefined. A width of 3e12 becomes 1e9 and is then
    // judged by the limits check.
    const auto side = [](double v) { return std::isfinite(v) ? int(std::min(std::ceil(v), 1e9)) : int(1e9); };
    if (w > 0 && hgt > 0)
        if (auto refused = PictureLimits::check(side(w), side(hgt))) {
            // The handle has no owner yet, so a refusal has to release it here.
            g_object_unref(h);
            return *refused;
        }
    return SvgDocument{h, w, hgt};
}

} // namespace

// Chooses by the bytes' own type, as decode does, so data that gets a header here is of a kind
// that decode also accepts.
Result<PictureHeader> UIImage::header(const Data& bytes) {
    if (looksLikePNG(bytes) || looksLikeJPEG(bytes)) return PictureLoader::header(bytes);
    return rasterOnly(bytes);
}

// drawnSize, in points, lets the loader aim for the pixels that the place on screen needs: 50 by
// 40 points at scale 2 ask it to cover 100 by 80 pixels. Without it no target size is passed on.
Result<std::shared_ptr<UIImage>> UIImage::decode(const Data& bytes, std::optional<CGSize> drawnSize,
                                                 double scale) {
    if (looksLikePNG(bytes) || looksLikeJPEG(bytes))
        return rasterOf(PictureLoader::decode(bytes, coverPixels(drawnSize, scale)), drawnSize, scale);
    return rasterOnly(bytes);
}

std::shared_ptr<UIImage> UIImage::fromDrawing(const Data& bytes) {
    if (!looksLikeSVG(bytes)) return nullptr;
    auto document = svgDocument(bytes);
    if (!document.ok()) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->svg = document->handle;
    impl->size = {document->width, document->height};
    return std::make_shared<UIImage>(impl);
}

// Chooses by file extension: exactly ".svg" is read as a drawing, and everything else goes to
// fromFile, which refuses drawings. A file that cannot be opened or parsed gives null.
std::shared_ptr<UIImage> UIImage::fromResourceFile(const std::string& path) {
    if (std::filesystem::path(path).extension() != ".svg") return fromFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return fromDrawing(Data(std::move(bytes)));
}

std::shared_ptr<UIImage> UIImage::fromData(const Data& bytes) {
    auto image = decode(bytes);
    return image.ok() ? image.value() : nullptr;
}

Result<std::shared_ptr<UIImage>> UIImage::decodeFile(const std::string& path, std::optional<CGSize> drawnSize,
                                                     double scale) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return NSError(NSPOSIXErrorDomain, ENOENT,
                       {{NSLocalizedDescriptionKey, "The picture file could not be opened."},
                        {NSFilePathErrorKey, path}});
    constexpr size_t kBlock = 64 * 1024;
    std::vector<uint8_t> block(kBlock);
    in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
    // A file shorter than the block leaves the rest of the vector unread, so it is cut to what
    // came in before its type is judged and the loader is fed.
    block.resize(size_t(in.gcount()));
    Data head(block);
    Result<std::shared_ptr<UIImage>> image = notAPicture();
    if (const std::string type = PictureLoader::typeOf(head); type == "png" || type == "jpeg") {
        // Fed as it is read: a picture refused from its header is never read further.
        PictureLoader loader(type, coverPixels(drawnSize, scale));
        bool going = loader.write(block.data(), block.size());
        // A short read sets the stream's end flag and stops the loop after its bytes are written.
        // A file of exactly 64 KiB needs one more read, which brings nothing and leaves by the
        // break. When write answers false, reading stops and finish() supplies the result.
        while (going && in) {
            block.resize(kBlock);
            in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
            block.resize(size_t(in.gcount()));
            if (block.empty()) break;
            going = loader.write(block.data(), block.size());
        }
        image = rasterOf(loader.finish(), drawnSize, scale);
    } else {
        image = rasterOnly(head);
    }
    // With a drawn size, the caller's scale has already set the points, so the name's suffix must
    // not divide them again.
    if (!image.ok() || drawnSize) return image;
    // Changing the Impl in place is sound only because this image was just made and nobody else
    // holds it yet. A file of 120 by 80 pixels named @2x becomes 60 by 40 points at scale 2.
    auto& impl = *image.value()->impl_;
    // "name@2x.png" is a picture of twice the pixels per point.
    if (impl.surface && path.find("@2x.") != std::string::npos) {
        impl.scale = 2;
        impl.size = {impl.size.width / 2, impl.size.height / 2};
    } else if (impl.surface && path.find("@3x.") != std::string::npos) {
        impl.scale = 3;
        impl.size = {impl.size.width / 3, impl.size.height / 3};
    }
    return image;
}

std::shared_ptr<UIImage> UIImage::fromFile(const std::string& path) {
    auto image = decodeFile(path);
    return image.ok() ? image.value() : nullptr;
}

namespace {

// Loads and caches by name from one folder of the resources.
std::shared_ptr<UIImage> cachedResource(const std::string& folder, const std::string& name,
                                        std::initializer_list<const char*> suffixes,
                                        std::optional<UIImage::RenderingMode> mode = std::nullopt) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<UIImage>> cache;
    std::string key = folder + "/" + name;
    // Held while the file is loaded too, so two threads asking for one name load it once. The
    // mutex is not recursive: nothing called from here may come back into this function.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::filesystem::path dir = std::filesystem::path(Bundle::main().resourcePath()) / folder;
    std::shared_ptr<UIImage> image;
    for (const char* suffix : suffixes) {
        std::filesystem::path p = dir / (name + suffix);
        // Suffixes are tried in the order given, and a file that exists but cannot be read falls
        // through to the next one.
        if (std::filesystem::exists(p) && (image = UIImage::fromResourceFile(p.string()))) break;
    }
    if (image && mode) image = image->withRenderingMode(*mode);
    // Only successes are kept. A missing name is looked up on disk at each call, so a file added
    // later is still found.
    if (image) cache[key] = image;
    return image;
}

} // namespace

std::shared_ptr<UIImage> UIImage::named(const std::string& name) {
    // A drawing comes first as it is sharp at any size; among the rasters the double one is
    // preferred to the plain and the triple one.
    return cachedResource("Images", name, {".svg", "@2x.png", ".png", "@3x.png"});
}

std::shared_ptr<UIImage> UIImage::systemImage(const std::string& name) {
    // A symbol's name is a file name in the set, never a path out of it.
    if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') return nullptr;
    return cachedResource("Images/Symbols", name, {".svg"}, RenderingMode::alwaysTemplate);
}

// Sets the height to pointSize and keeps the proportions: a symbol of 24 by 16 points asked for at
// 20 becomes 30 by 20. The cached symbol is copied, never resized, and a pointSize of zero or less
// returns it at its own size.
std::shared_ptr<UIImage> UIImage::systemImage(const std::string& name, double pointSize) {
    auto symbol = systemImage(name);
    if (!symbol || pointSize <= 0 || symbol->impl_->size.height <= 0) return symbol;
    auto impl = std::make_shared<Impl>(*symbol->impl_);
    impl->size = {impl->size.width * pointSize / impl->size.height, pointSize};
    return std::make_shared<UIImage>(impl);
}

std::shared_ptr<UIImage> UIImage::systemImage(const std::string& name, const SymbolConfiguration& configuration) {
    using Scale = SymbolConfiguration::Scale;
    // The factor multiplies the point size, so 20 points at large scale make a symbol 24 points
    // high.
    const double factor = configuration.scale == Scale::small ? 0.8 : configuration.scale == Scale::large ? 1.2 : 1.0;
    return systemImage(name, configuration.pointSize * factor);
}

// Expects premultiplied pixels in cairo's ARGB32 layout and copies them, so the caller may free or
// reuse its buffer afterwards. A stride too short for a row gives null, since the copy would read
// beyond it.
std::shared_ptr<UIImage> UIImage::fromBGRA(const uint8_t* pixels, int width, int height, int stride, double scale) {
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || scale <= 0) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(impl->surface);
    unsigned char* dst = cairo_image_surface_get_data(impl->surface);
    int dstStride = cairo_image_surface_get_stride(impl->surface);
    // Row by row, because cairo chooses its own stride and the source rows may be padded
    // differently. Only the visible width * 4 bytes are taken.
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * dstStride, pixels + size_t(y) * size_t(stride), size_t(width) * 4);
    cairo_surface_mark_dirty(impl->surface);
    impl->size = {width / scale, height / scale};
    impl->scale = scale;
    return std::make_shared<UIImage>(impl);
}

// Lets fill write straight into the image's memory, which saves a copy. fill must keep to the
// stride it is given and must not hold on to the pointer; if it answers false, the image is
// dropped and null comes back.
std::shared_ptr<UIImage> UIImage::filledBGRA(int width, int height,
                                             const std::function<bool(uint8_t* pixels, int stride)>& fill,
                                             double scale) {
    if (PictureLimits::check(width, height) || scale <= 0 || !fill) return nullptr;
    // Rows as FFmpeg lays out a frame: video converters fill these pixels, and swscale's vector
    // code writes whole blocks of pixels, past a row's end for some widths. Zeroed, as cairo's own.
    const int stride = (width * 4 + kFilledRowAlignment - 1) / kFilledRowAlignment * kFilledRowAlignment;
    auto* pixels = static_cast<unsigned char*>(
        std::calloc(static_cast<size_t>(stride) * static_cast<size_t>(height) + kFilledRowAlignment, 1));
    if (!pixels) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    static cairo_user_data_key_t ownedPixels;
    // Once the user data is set, the surface owns the pixels and frees them with its last
    // reference. Before that they belong to this function, hence the free on this path and none on
    // the ones after it.
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(impl->surface, &ownedPixels, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        std::free(pixels);
        return nullptr;
    }
    if (!fill(pixels, stride)) return nullptr;
    cairo_surface_mark_dirty(impl->surface);
    impl->size = {width / scale, height / scale};
    impl->scale = scale;
    return std::make_shared<UIImage>(impl);
}

std::shared_ptr<UIImage> UIImage::transparent(CGSize size, double scale) {
    auto impl = std::make_shared<Impl>();
    // At least one pixel a side, even for an empty size, while size() still reports what was asked
    // for.
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, int(size.width * scale)),
                                               std::max(1, int(size.height * scale)));
    impl->size = size;
    impl->scale = scale;
    return std::make_shared<UIImage>(impl);
}

CGSize UIImage::size() const { return impl_->size; }
double UIImage::scale() const { return impl_->scale; }
UIImage::RenderingMode UIImage::renderingMode() const { return impl_->renderingMode; }
std::optional<UIColor> UIImage::tintColor() const { return impl_->tint; }

std::shared_ptr<UIImage> UIImage::withRenderingMode(RenderingMode mode) const {
    auto impl = std::make_shared<Impl>(*impl_);
    impl->renderingMode = mode;
    return std::make_shared<UIImage>(impl);
}

std::shared_ptr<UIImage> UIImage::withTintColor(const UIColor& color) const {
    // The copy shares the pixels or the drawing; the tint is applied each time the image is drawn.
    auto impl = std::make_shared<Impl>(*impl_);
    impl->tint = color;
    impl->renderingMode = RenderingMode::alwaysOriginal;
    return std::make_shared<UIImage>(impl);
}

int UIImage::pixelWidth() const {
    if (impl_->surface) return cairo_image_surface_get_width(impl_->surface);
    // A drawing has no pixels of its own, so its size times its scale stands for them, cut down to
    // a whole number.
    return int(impl_->size.width * impl_->scale);
}
int UIImage::pixelHeight() const {
    if (impl_->surface) return cairo_image_surface_get_height(impl_->surface);
    return int(impl_->size.height * impl_->scale);
}

namespace {
// cairo hands over the PNG in pieces, in order, so appending them builds the file.
cairo_status_t writeToData(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<Data*>(closure)->append(data, length);
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

// Makes an opaque raster of the given width in points with the proportions kept: 400 by 300 points
// redrawn to 100 at scale 2 give 200 by 150 pixels. Transparent parts come out black, as the
// ground is painted first.
std::shared_ptr<UIImage> UIImage::redrawnToWidth(double width, double scale) const {
    const CGSize from = size();
    if (!(width > 0) || !(scale > 0) || from.width <= 0 || from.height <= 0) return nullptr;
    const double height = width / from.width * from.height;
    const int pw = int(std::lround(width * scale)), ph = int(std::lround(height * scale));
    if (pw <= 0 || ph <= 0) return nullptr;
    auto image = filledBGRA(
        pw, ph,
        [&](uint8_t* pixels, int stride) {
            cairo_surface_t* target =
                cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, pw, ph, stride);
            cairo_t* cr = cairo_create(target);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            impl_->draw(cr, {0, 0, double(pw), double(ph)}, std::nullopt);
            cairo_destroy(cr);
            // The temporary surface only borrows the pixels. It is flushed so the drawing is in
            // memory, and destroyed before filledBGRA goes on with the same buffer.
            cairo_surface_flush(target);
            cairo_surface_destroy(target);
            return true;
        },
        scale);
    return image;
}

Result<Data> UIImage::pngData() const {
    cairo_surface_t* s = impl_->surface;
    cairo_surface_t* rendered = nullptr;
    // A drawing is rendered to a temporary surface at its own size. A pixel image is written as
    // stored, so a tint set on it does not show in the file, while a drawing's own tint does.
    if (!s) {
        rendered = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth(), pixelHeight());
        cairo_t* cr = cairo_create(rendered);
        impl_->draw(cr, {0, 0, double(pixelWidth()), double(pixelHeight())}, std::nullopt);
        cairo_destroy(cr);
        s = rendered;
    }
    Data out;
    cairo_status_t status = cairo_surface_write_to_png_stream(s, writeToData, &out);
    if (rendered) cairo_surface_destroy(rendered);
    if (status != CAIRO_STATUS_SUCCESS)
        return NSError("UIKitErrorDomain", status, {{NSLocalizedDescriptionKey, cairo_status_to_string(status)}});
    return out;
}

Status UIImage::writePNG(const std::string& path) const {
    // Encoding comes before the file is opened, because opening truncates it: a picture that
    // cannot be encoded leaves an existing file as it was.
    auto data = pngData();
    if (!data.ok()) return data.error();
    std::error_code ec;
    // The error code is not looked at: where the folder could not be made, the open fails and the
    // stream test below reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    if (!out) return NSError(NSPOSIXErrorDomain, errno, {{NSFilePathErrorKey, path}});
    return std::nullopt;
}

// Answers only for images that hold pixels; a drawing, or a point outside the picture, gives an
// empty result.
std::optional<UIColor> UIImage::pixel(int x, int y) const {
    cairo_surface_t* s = impl_->surface;
    if (!s || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return std::nullopt;
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    // Reading the pixel as one 32-bit value keeps alpha in the top byte whatever the machine's
    // byte order, since cairo stores ARGB32 in native order.
    uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
    double a = ((px >> 24) & 0xff) / 255.0;
    // Must come before the division below. With alpha 128 and a stored red of 64, that division
    // gives a red of 0.5.
    if (a == 0) return UIColor(0, 0, 0, 0);
    // Un-premultiply.
    return UIColor(((px >> 16) & 0xff) / 255.0 / a, ((px >> 8) & 0xff) / 255.0 / a, (px & 0xff) / 255.0 / a, a);
}
