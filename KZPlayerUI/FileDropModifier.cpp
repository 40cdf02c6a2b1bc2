/*
 * Accepts a dropped file and turns it into a URL for a callback. The drop handler answers at once
 * while the item's data is still loading; the completion decodes the bytes and passes the finished
 * URL on to the main queue.
 */
#include "KZPlayerUI/FileDropModifier.h"

#include "Platform/Declarative/Gestures.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URL.h"

#include <string_view>

AnyView FileDropModifier::body(const AnyView& content) const {
    // A copy, because the drop handler runs after a temporary modifier is gone.
    auto self = *this;
    return onDrop(content, {kFileURLTypeIdentifier},
                  [self](const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
                      return self.performDrop(providers);
                  });
}

bool FileDropModifier::performDrop(const std::vector<std::shared_ptr<NSItemProvider>>& providers) const {
    if (providers.empty()) return false;
    auto action = onFileDropped;
    // Only the first item is loaded; the rest of the drop is ignored.
    providers.front()->loadDataRepresentation(
        kFileURLTypeIdentifier, [action](std::optional<Data> data, std::optional<NSError>) {
            // Off the main thread: only decode here.
            if (!data) return;
            // A view into `data`, valid only until this completion returns; the main queue gets
            // its own copy of the URL.
            std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
            if (!isValidUTF8(text)) return;
            auto url = URL::string(text);
            if (!url || !action) return;
            DispatchQueue::main()->async([action, url = *url] { action(url); });
        });
    // True means that a load was requested, not that it gave a URL.
    return true;
}

AnyView onFileDropped(const AnyView& view, std::function<void(const URL& url)> action) {
    return FileDropModifier{std::move(action)}.body(view);
}
