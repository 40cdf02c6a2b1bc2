/*
 * Looks a vector picture up by document and placement, and on a miss fills it into a new surface,
 * counts it and offers it to the cache. The cache is a list in order of use with a hash index into
 * it, both guarded by one mutex. The mutex is not held while a document is rasterised, so a slow
 * picture does not block lookups on other threads. Cache and caller each own a reference to the
 * surface, so eviction never takes pixels from a caller still drawing them.
 */
#include "Platform/UIKit/Internal/VectorImageCache.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

namespace vectorimagecache {

// The phase counts towards the size: 10 units at scale 2 need 20 pixels from phase 0, but from
// phase 0.5 they reach 20.5 and need 21.
int Placement::pixelWidth() const { return int(std::ceil(phaseX + width * scaleX)); }
int Placement::pixelHeight() const { return int(std::ceil(phaseY + height * scaleY)); }

namespace {

// A window's worth of tiles at two pixels per point, with room for a few phases of each.
constexpr size_t kDefaultByteLimit = size_t(32) << 20;

struct Key {
    const RsvgHandle* svg;
    double values[6];
    bool operator==(const Key& o) const {
        return svg == o.svg && std::memcmp(values, o.values, sizeof values) == 0;
    }
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        size_t h = std::hash<const void*>()(k.svg);
        for (double v : k.values) h = h * 1000003u ^ std::hash<double>()(v);
        return h;
    }
};

Key keyOf(RsvgHandle* svg, const Placement& p) {
    // Compared bit for bit: a phase or scale that differs at all rasterises differently.
    return {svg, {p.width, p.height, p.scaleX, p.scaleY, p.phaseX, p.phaseY}};
}

cairo_surface_t* rasterise(RsvgHandle* svg, const Placement& p) {
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.pixelWidth(), p.pixelHeight());
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return nullptr;
    }
    cairo_t* cr = cairo_create(pixels);
    // The phase is in device pixels, so it is applied before the scale; the other way round it
    // would be scaled too.
    cairo_translate(cr, p.phaseX, p.phaseY);
    cairo_scale(cr, p.scaleX, p.scaleY);
    RsvgRectangle viewport{0, 0, p.width, p.height};
    rsvg_handle_render_document(svg, cr, &viewport, nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(pixels);
    return pixels;
}

size_t bytesOf(cairo_surface_t* s) {
    return size_t(cairo_image_surface_get_stride(s)) * size_t(cairo_image_surface_get_height(s));
}

class Cache {
public:
    cairo_surface_t* find(const Key& key) {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        // Moves the entry to the front as the latest used. Splicing keeps list iterators valid, so
        // the index needs no update.
        order_.splice(order_.begin(), order_, found->second);
        return cairo_surface_reference(found->second->pixels);
    }

    void keep(const Key& key, RsvgHandle* svg, cairo_surface_t* pixels) {
        std::lock_guard lock(mutex_);
        const size_t bytes = bytesOf(pixels);
        // A raster larger than the whole limit would push out everything else and then itself. The
        // key may already be there when another thread made the same raster since this one's
        // lookup.
        if (bytes > limit_ || index_.count(key)) return;
        // The entry holds the document, so that its address names no other while it is kept.
        order_.push_front({key, static_cast<RsvgHandle*>(g_object_ref(svg)), cairo_surface_reference(pixels), bytes});
        index_[key] = order_.begin();
        held_ += bytes;
        trim();
    }

    size_t held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    size_t limit() {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    void setLimit(size_t bytes) {
        std::lock_guard lock(mutex_);
        limit_ = bytes;
        trim();
    }

private:
    struct Entry {
        Key key;
        RsvgHandle* svg;
        cairo_surface_t* pixels;
        size_t bytes;
    };

    void trim() {
        // Evicts from the back, the least recently used end. A raster just kept is at the front
        // and fits the limit by itself, so it survives its own trim.
        while (held_ > limit_ && !order_.empty()) {
            Entry& last = order_.back();
            held_ -= last.bytes;
            cairo_surface_destroy(last.pixels);
            g_object_unref(last.svg);
            // The index entry goes first, since the key is read from the list entry that the next
            // line destroys.
            index_.erase(last.key);
            order_.pop_back();
        }
    }

    std::mutex mutex_;
    std::list<Entry> order_;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    size_t held_ = 0;
    size_t limit_ = kDefaultByteLimit;
};

Cache& cache() {
    // Never destroyed: at exit the documents' library may already be gone.
    static Cache* kept = new Cache;
    return *kept;
}

std::atomic<size_t> made{0};

} // namespace

cairo_surface_t* rasterised(RsvgHandle* svg, const Placement& placement) {
    if (!svg || placement.pixelWidth() <= 0 || placement.pixelHeight() <= 0) return nullptr;
    const Key key = keyOf(svg, placement);
    if (cairo_surface_t* kept = cache().find(key)) return kept;
    cairo_surface_t* pixels = rasterise(svg, placement);
    if (!pixels) return nullptr;
    made.fetch_add(1, std::memory_order_relaxed);
    // The cache takes its own reference, so the one from rasterising goes to the caller even when
    // the raster is not kept.
    cache().keep(key, svg, pixels);
    return pixels;
}

size_t rasterisations() { return made.load(std::memory_order_relaxed); }
size_t bytesKept() { return cache().held(); }
size_t byteLimit() { return cache().limit(); }
void setByteLimit(size_t bytes) { cache().setLimit(bytes); }

} // namespace vectorimagecache
