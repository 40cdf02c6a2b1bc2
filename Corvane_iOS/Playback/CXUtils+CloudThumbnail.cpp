/*
 * Downloads the picture behind a cloud file's thumbnail link and stores it as a JPEG under the
 * name that FFmpegThumbnailManager derives from the file's path and id. Each save is one block on
 * a serial background queue, which fetches, re-encodes and writes before the next begins. A
 * missing link, a failed fetch or an undecodable picture ends the block with no file written.
 */
#include "Corvane_iOS/App/Foundation/CXUtils.h"

#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Model/VideoFileObject.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/PictureLoader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>

namespace {

// A PNG, JPEG or GIF as JPEG bytes at `quality` (0...1); nothing when the bytes are no such
// picture or one past PictureLimits, refused from its header.
std::optional<Data> jpegData(const Data& image, double quality) {
    auto decoded = PictureLoader::decode(image);
    if (!decoded.ok()) return std::nullopt;
    const PictureLoader::Pixbuf& pixbuf = decoded.value();
    gchar* buffer = nullptr;
    gsize size = 0;
    // Rounded to a whole percent and passed as text: 0.9 becomes int(90.5), so "90". The clamp
    // keeps a quality outside 0...1 within the encoder's range.
    std::string level = std::to_string(std::clamp(int(quality * 100 + 0.5), 0, 100));
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", nullptr, "quality", level.c_str(),
                                   nullptr))
        return std::nullopt;
    std::unique_ptr<gchar, void (*)(gpointer)> owned(buffer, g_free);
    return Data(buffer, size);
}

constexpr double cloudThumbnailQuality = 0.9;

} // namespace

const std::shared_ptr<DispatchQueue>& CXUtils::saveCloudThumbnailQueue() {
    static NoDestructor<std::shared_ptr<DispatchQueue>> queue(DispatchQueue::make(
        "com.lumora.saveCloudThumbnailQueue", DispatchQueue::Attributes::serial, DispatchQoS::background));
    return *queue;
}

void CXUtils::saveCloudThumbnail(const VideoFileObject& file) {
    // The file is captured by value because the block runs after the caller's reference may be
    // gone.
    saveCloudThumbnailQueue()->async([file] {
        if (!file.thumbnailLink) return;
        auto link = URL::string(*file.thumbnailLink);
        if (!link) return;
        auto target = FFmpegThumbnailManager::shared().thumbnailDirectory().appendingPathComponent(
            FFmpegThumbnailManager::cacheFileName(file.path, file.id));
        // Loaded while this queue waits, so thumbnails are fetched one at a time.
        std::optional<Data> body;
        DispatchSemaphore done(0);
        URLSession::shared()
            ->dataTask(*link,
                       [&](std::optional<Data> data, std::optional<HTTPURLResponse> response, auto) {
                           // An answer without a response has no status to check and is accepted;
                           // a 404 page has data too, but its status leaves the body empty.
                           if (data &&
                               (!response || (response->statusCode >= 200 && response->statusCode < 300)))
                               body = std::move(data);
                           done.signal();
                       })
            ->resume();
        // The handler writes to this block's locals by reference, so the block must not go on
        // before the signal.
        done.wait();
        if (!body) return;
        auto jpeg = jpegData(*body, cloudThumbnailQuality);
        if (!jpeg) return;
        FileManager::defaultManager().writeAtomically(target.path(), *jpeg);
    });
}
