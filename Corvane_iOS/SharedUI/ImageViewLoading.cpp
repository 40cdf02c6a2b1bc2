/*
 * Loads a picture into an image view in steps: the placeholder, a fetch, the decoding with a grey
 * pass if asked, and last a hop to the main queue. A LoadState shared by the view's cancel block
 * and the queue closures carries the cancellation, while the token from bindLoad() tells whether
 * the view still waits for this very load. Once a load is bound, its result closures end in
 * deliver(), which shows the picture and reports to the caller.
 */
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// What a load shares between the main thread, which may cancel it, and the queue it runs on.
struct LoadState {
    // Guards cancelled and task; both are touched only under it.
    std::mutex mutex;
    bool cancelled = false;
    std::shared_ptr<ImageDownloadTask> task;

    // Moves the task out under the lock and cancels it afterwards: if cancelling called back into
    // this state with the lock held, the non-recursive mutex would deadlock.
    void cancel() {
        std::shared_ptr<ImageDownloadTask> running;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            running = std::move(task);
        }
        if (running) running->cancel();
    }
    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    // Closes the gap between starting a task and storing it. A cancel() that ran in that gap found
    // no task to stop, so the task is cancelled here instead of being kept.
    void keep(std::shared_ptr<ImageDownloadTask> started) {
        std::unique_lock lock(mutex);
        if (!cancelled) {
            task = std::move(started);
            return;
        }
        lock.unlock();
        if (started) started->cancel();
    }
};

// The drawn size of a load: points, at pixels per point.
struct Drawn {
    std::optional<CGSize> size;
    double scale = 1;
};

// A failed decode becomes nullptr, which deliver() reports as not loaded.
std::shared_ptr<UIImage> decoded(const Data& bytes, const Drawn& drawn) {
    auto image = UIImage::decode(bytes, drawn.size, drawn.scale);
    return image.ok() ? image.value() : nullptr;
}

// A grey form is kept at the size it was first drawn: one made for a smaller view is made again.
bool covers(const UIImage& image, const Drawn& drawn) {
    if (!drawn.size) return true;
    // One pixel of slack absorbs rounding, and one side is enough. For 100 x 150 points at scale
    // 3, a width of 299 pixels passes (299 + 1 >= 300), and so does a height of 449.
    return image.pixelWidth() + 1 >= drawn.size->width * drawn.scale ||
           image.pixelHeight() + 1 >= drawn.size->height * drawn.scale;
}

// Stores the grey form as PNG at the size decoded here, so a later load can skip the fetch and the
// grey pass. If the PNG can't be made, only the caching is skipped; the picture is still returned.
std::shared_ptr<UIImage> decodedGrey(const Data& bytes, const std::string& greyKey, const Drawn& drawn) {
    auto image = decoded(bytes, drawn);
    if (!image) return nullptr;
    auto grey = blackAndWhiteImage(*image);
    if (!grey) return nullptr;
    if (auto png = grey->pngData(); png.ok()) ImageDownloader::shared().storeImage(greyKey, png.value());
    return grey;
}

} // namespace

std::string blackAndWhiteCacheKey(const std::string& cacheKey) { return cacheKey + "#blackAndWhite"; }

std::shared_ptr<UIImage> blackAndWhiteImage(const UIImage& image) {
    const int width = image.pixelWidth(), height = image.pixelHeight();
    // The first pixel serves as the probe: if it can't be read, the picture has no pixels to
    // convert.
    if (!image.pixel(0, 0)) return nullptr;
    return UIImage::filledBGRA(
        width, height,
        [&](uint8_t* pixels, int stride) {
            for (int y = 0; y < height; ++y) {
                // Rows are stride bytes apart, which need not equal 4 * width; widening to size_t
                // keeps the product from overflowing int.
                uint8_t* row = pixels + size_t(y) * stride;
                for (int x = 0; x < width; ++x) {
                    const UIColor c = image.pixel(x, y).value_or(UIColor(0, 0, 0, 0));
                    const double luma = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
                    // The grey is multiplied by alpha, so the result is premultiplied. Opaque pure
                    // red gives 0.299 * 255 = 76.2, stored as 76; at alpha 0.5 it gives 38, with
                    // an alpha byte of 128.
                    const auto grey = uint8_t(std::lround(std::clamp(luma * c.alpha, 0.0, 1.0) * 255));
                    row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = grey;
                    row[4 * x + 3] = uint8_t(std::lround(std::clamp(c.alpha, 0.0, 1.0) * 255));
                }
            }
            return true;
        },
        image.scale());
}

void cancelImageLoad(UIImageView& view) { view.cancelLoad(); }

void loadImage(const std::shared_ptr<UIImageView>& view, std::optional<ImageResource> resource,
               ImageViewLoadOptions options) {
    if (!view) return;
    auto placeholder = options.placeholderImage;
    if (!placeholder && !options.placeholderName.empty()) placeholder = UIImage::named(options.placeholderName);
    // Also cancels the load before this one.
    view->setImage(placeholder);
    auto completion = std::move(options.completion);
    if (!resource) {
        // Runs before loadImage() returns, unlike the other answers, which arrive through the main
        // queue.
        if (completion) completion(false);
        return;
    }

    Drawn drawn{options.drawnSize, UIScreen::main()->scale()};
    if (!drawn.size && !view->bounds().isEmpty()) drawn.size = view->bounds().size;

    auto state = std::make_shared<LoadState>();
    // Has to come after setImage() above, which cancels the load bound at that moment and would
    // otherwise cancel this one.
    const uint64_t token = view->bindLoad([state] { state->cancel(); });
    // Weak, so a pending load does not keep the view alive. If the view is gone by then,
    // completion still runs, with false.
    std::weak_ptr<UIImageView> weak = view;
    auto deliver = [weak, token, completion](std::shared_ptr<UIImage> image) {
        DispatchQueue::main()->async([weak, token, completion, image] {
            auto target = weak.lock();
            // A view whose load was replaced meanwhile no longer binds this token.
            bool shown = target && image && target->isBoundLoad(token);
            if (target) target->finishLoad(token, shown ? image : nullptr);
            if (completion) completion(shown);
        });
    };

    if (!options.blackAndWhite) {
        state->keep(ImageDownloader::shared().retrieveImage(
            *resource,
            [state, deliver, drawn](Result<Data> result) {
                // A cancelled load still goes through deliver(), without a picture, so that
                // completion gets its false.
                if (!result.ok() || state->isCancelled()) return deliver(nullptr);
                deliver(decoded(result.value(), drawn));
            },
            options.modifier));
        return;
    }

    // The cache lookup may read the disk, and the grey step takes a while: both off the main thread.
    DispatchQueue::global()->async(
        [state, deliver, drawn, resource = *resource, modifier = options.modifier] {
            if (state->isCancelled()) return deliver(nullptr);
            const std::string greyKey = blackAndWhiteCacheKey(resource.cacheKey);
            if (auto cached = ImageDownloader::shared().cachedImage(greyKey)) {
                // A cached grey form that no longer decodes, or is too small for this view, falls
                // through: the picture is fetched again and the new grey form is stored under the
                // same key.
                if (auto grey = decoded(*cached, drawn); grey && covers(*grey, drawn)) return deliver(grey);
            }
            state->keep(ImageDownloader::shared().retrieveImage(
                resource,
                [state, deliver, greyKey, drawn](Result<Data> result) {
                    if (!result.ok() || state->isCancelled()) return deliver(nullptr);
                    deliver(decodedGrey(result.value(), greyKey, drawn));
                },
                modifier));
        });
}
