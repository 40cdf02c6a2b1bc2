/*
 * Shows a remote picture, or a placeholder tile until there is one. The view's task loads the
 * bytes on a worker and stores them in view state on the main queue; the body then decodes them.
 * The state holds raw bytes, so decoding is repeated whenever the body runs.
 */
#include "KZPlayerUI/KZAsyncImage.h"

#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/Shapes.h"
#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/UIImage.h"

namespace {

std::shared_ptr<UIImage> noThumbnailArtwork() {
    // Looked up once per process; a missing resource is remembered as null too.
    static const std::shared_ptr<UIImage> image = [] {
        auto path = ResourceBundle::shared().imagePath("meida_no_thumb");
        return path ? UIImage::fromResourceFile(*path) : nullptr;
    }();
    return image;
}

} // namespace

AnyView KZAsyncImage::placeholder() {
    return ZStack({
        LinearGradient({colorFromHex("444444"), colorFromHex("555555")}, {0, 0}, {1, 1}).clipShape(12),
        Image(noThumbnailArtwork(), true),
    }).accessibilityIdentifier("asyncImagePlaceholder");
}

std::optional<Data> KZAsyncImage::loadImageData(const std::optional<URL>& url, const std::shared_ptr<TaskHandle>& task) {
    if (!url) return std::nullopt;
    // The session passes out a cancel function, which is tied to the task so that cancelling the
    // task also ends the blocking load.
    auto result = URLSession::shared()->data(*url, [task](std::function<void()> cancel) {
        task->onCancel(std::move(cancel));
    });
    // An error page is data too; it just fails to decode.
    if (result.error) return std::nullopt;
    return result.data;
}

AnyView KZAsyncImage::body(ViewContext& context) const {
    auto imageData = context.state<std::optional<Data>>(std::nullopt);
    std::shared_ptr<UIImage> picture;
    // Without an address the placeholder shows even if bytes from an earlier load are still
    // stored.
    if (url && imageData.get()) picture = UIImage::fromData(*imageData.get());
    AnyView content = !picture ? placeholder() : _resizable ? StretchedImage(picture) : Image(picture);
    // A nil address leaves what was loaded as it is.
    auto address = url;
    // The address text keys the task, so a new address starts a new load. Until that finishes, the
    // earlier picture stays; a failed load stores nil and brings back the placeholder.
    return ZStack({content}).task(url ? url->absoluteString() : std::string(), TaskPriority::userInitiated,
                                  [address, imageData](const std::shared_ptr<TaskHandle>& task) {
                                      if (!address) return;
                                      auto data = loadImageData(address, task);
                                      DispatchQueue::main()->async([imageData, data] { imageData.set(data); });
                                  });
}
