/*
 * Decodes PNG, JPEG and GIF data through a gdk-pixbuf loader, with the declared size checked
 * before pixels are made. The type is told from the first bytes, the data is written in blocks,
 * and the loader's size signal records the header, refuses a picture that is too large or asks for
 * a smaller one. That handler and the methods share one state object, where a refusal is kept
 * apart from a reader's error. Finishing closes the loader and turns the state into a pixbuf or an
 * error.
 */
#include "Platform/UIKit/PictureLoader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace PictureLimits {

std::optional<NSError> check(int width, int height) {
    // The product is taken in 64 bits, since two sides that each fit an int can overflow one:
    // 65536 × 65536 is already 2^32.
    if (width > 0 && height > 0 && width <= kMostSide && height <= kMostSide &&
        int64_t(width) * height <= kMostPixels)
        return std::nullopt;
    return NSError(UIImageErrorDomain, UIImageErrorPictureTooLarge,
                   {{NSLocalizedDescriptionKey,
                     "The picture declares " + std::to_string(width) + " × " + std::to_string(height) +
                         " pixels, more than " + std::to_string(kMostSide) + " on a side or " +
                         std::to_string(kMostPixels / (1 << 20)) + " megapixels: it is not decoded."}});
}

// Builds the error alone; comparing the running pixel count with the limit is up to the caller.
// Both figures are rounded down to whole megapixels.
NSError animationTooLarge(int64_t pixels) {
    return NSError(
        UIImageErrorDomain, UIImageErrorPictureTooLarge,
        {{NSLocalizedDescriptionKey,
          "The animation's frames hold more than " + std::to_string(kMostAnimationPixels / (1 << 20)) +
              " megapixels (" + std::to_string(pixels / (1 << 20)) + " read so far): it is not decoded."}});
}

} // namespace PictureLimits

void PictureLoader::GdkUnref::operator()(GdkPixbuf* pixbuf) const {
    if (pixbuf) g_object_unref(pixbuf);
}

// Held through a pointer, so its address stays the same for the signal handler, which gets it as
// its data.
struct PictureLoader::State {
    GdkPixbufLoader* loader = nullptr;
    std::string type;
    std::optional<Size> cover;
    bool headerOnly = false;
    std::optional<PictureHeader> declared;
    std::optional<NSError> refusal;
    GError* error = nullptr;
    bool failed = false;
    bool closed = false;
};

namespace {

NSError notAPicture(const std::string& why) {
    return NSError(UIImageErrorDomain, UIImageErrorNotAPicture,
                   {{NSLocalizedDescriptionKey, "The data is no picture (" + why + ")."}});
}

} // namespace

// Runs before the loader makes its pixel buffer: a size of 0 × 0 makes it stop with an error.
static void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data);

PictureLoader::PictureLoader(const std::string& type, std::optional<Size> cover)
    : state_(std::make_unique<State>()) {
    state_->type = type;
    state_->cover = cover;
    if (type != "png" && type != "jpeg" && type != "gif") {
        // With no loader made, this flag keeps write from touching the null pointer, and finish
        // reports that there is no reader.
        state_->failed = true;
        return;
    }
    state_->loader = gdk_pixbuf_loader_new_with_type(type.c_str(), &state_->error);
    if (!state_->loader) {
        state_->failed = true;
        return;
    }
    g_signal_connect(state_->loader, "size-prepared", G_CALLBACK(onSizePrepared), state_.get());
}

static void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto& s = *static_cast<PictureLoader::State*>(data);
    // Recorded before any refusal or early stop, because reading just the header relies on it, and
    // finish uses it to tell damaged data from data that is no picture.
    s.declared = PictureHeader{s.type, width, height};
    if (auto refused = PictureLimits::check(width, height)) {
        s.refusal = std::move(refused);
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (s.headerOnly) {
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (!s.cover || s.cover->width <= 0 || s.cover->height <= 0) return;
    // The larger ratio makes the result cover both sides: 4000 × 3000 for a cover of 200 × 200
    // gives 0.05 and 0.0667, so 0.0667 is taken and the picture becomes 267 × 200. The check above
    // has ruled out zero sides, so neither division is by zero.
    const double factor = std::max(double(s.cover->width) / width, double(s.cover->height) / height);
    // Pictures are never enlarged: one already no larger than needed on some side is decoded at
    // its own size.
    if (factor >= 1) return;
    gdk_pixbuf_loader_set_size(loader, std::max(1, int(std::lround(width * factor))),
                               std::max(1, int(std::lround(height * factor))));
}

PictureLoader::~PictureLoader() {
    if (state_->loader) {
        // A loader dropped unclosed complains.
        if (!state_->closed) gdk_pixbuf_loader_close(state_->loader, nullptr);
        g_object_unref(state_->loader);
    }
    if (state_->error) g_error_free(state_->error);
}

bool PictureLoader::write(const uint8_t* bytes, size_t size) {
    // In blocks: a reader handed everything at once reads to its end even once it has refused
    // the picture (libpng inflates every row it no longer keeps).
    constexpr size_t kBlock = 64 * 1024;
    // 150 KiB go in as 64, 64 and 22. The first failed block ends the loop, and the first error is
    // kept: a GError that is already set must not be passed in to be set again.
    for (size_t at = 0; at < size && !state_->failed; at += kBlock)
        if (!gdk_pixbuf_loader_write(state_->loader, bytes + at, std::min(kBlock, size - at),
                                     state_->error ? nullptr : &state_->error))
            state_->failed = true;
    return !state_->failed;
}

std::optional<PictureHeader> PictureLoader::declared() const {
    return state_->declared;
}

Result<PictureLoader::Pixbuf> PictureLoader::finish() {
    // A refusal makes the reader fail as well, so it is looked at first; otherwise its reason
    // would be lost behind the reader's general error.
    if (state_->refusal) return *state_->refusal;
    if (!state_->loader) return notAPicture("no reader for \"" + state_->type + "\"");
    const bool closed = gdk_pixbuf_loader_close(state_->loader, state_->error ? nullptr : &state_->error);
    // Set whether or not closing succeeded, so that the destructor does not close the loader a
    // second time.
    state_->closed = true;
    // Closing lets the reader work through what it still holds, so a refusal may turn up only now.
    if (state_->refusal) return *state_->refusal;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(state_->loader);
    if (state_->failed || !closed || !pixbuf) {
        std::string why = state_->error ? state_->error->message : "it could not be decoded";
        return NSError(UIImageErrorDomain, state_->declared ? UIImageErrorDamaged : UIImageErrorNotAPicture,
                       {{NSLocalizedDescriptionKey, "The picture could not be decoded: " + why}});
    }
    // A reader that made its pixels without the size step is held to the bounds all the same.
    if (auto refused = PictureLimits::check(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)))
        return *refused;
    // The loader owns the pixbuf it returns; the extra reference lets the result outlive this
    // object.
    return Pixbuf(GDK_PIXBUF(g_object_ref(pixbuf)));
}

std::string PictureLoader::typeOf(const Data& d) {
    // Each length test comes before the indexing, so short data falls through to the empty string.
    // The names returned are the ones the constructor accepts.
    if (d.size() > 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return "png";
    if (d.size() > 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return "jpeg";
    if (d.size() > 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8') return "gif";
    return {};
}

Result<PictureHeader> PictureLoader::header(const Data& bytes) {
    const std::string type = typeOf(bytes);
    if (type.empty()) return notAPicture("neither PNG, JPEG nor GIF");
    PictureLoader loader(type);
    loader.state_->headerOnly = true;
    // The result is ignored on purpose: stopping at the size step counts as a failed write, yet by
    // then the header is recorded.
    loader.write(bytes.data(), bytes.size());
    if (loader.state_->refusal) return *loader.state_->refusal;
    if (loader.state_->declared) return *loader.state_->declared;
    return notAPicture("no size in its header");
}

Result<PictureLoader::Pixbuf> PictureLoader::decode(const Data& bytes, std::optional<Size> cover) {
    const std::string type = typeOf(bytes);
    if (type.empty()) return notAPicture("neither PNG, JPEG nor GIF");
    PictureLoader loader(type, cover);
    // A failed write needs no check here, since the state remembers it and finish reports it.
    loader.write(bytes.data(), bytes.size());
    return loader.finish();
}
