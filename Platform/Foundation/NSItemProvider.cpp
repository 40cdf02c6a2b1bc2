/*
 * Keeps a list of type identifiers, each with a loader that makes its data, and runs the matching
 * loader on one serial queue shared by all providers. Ready-made data is wrapped in a loader, so a
 * load takes one path for both. The completion runs on that queue right after its loader, so a
 * slow one holds up the loads behind it.
 */
#include "Platform/Foundation/NSItemProvider.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URL.h"

#include <algorithm>

namespace {

// One serial queue for every load: completions come off the main thread, in request order.
const std::shared_ptr<DispatchQueue>& loadQueue() {
    static const auto queue = DispatchQueue::make("NSItemProvider.load");
    return queue;
}

} // namespace

std::shared_ptr<NSItemProvider> NSItemProvider::forFileURL(const URL& url) {
    auto provider = std::make_shared<NSItemProvider>();
    provider->registerDataRepresentation(kFileURLTypeIdentifier, Data(std::string_view(url.absoluteString())));
    return provider;
}

// A type registered twice is listed twice, and a load uses the first entry.
void NSItemProvider::registerDataRepresentation(const std::string& typeIdentifier, Loader loader) {
    representations_.emplace_back(typeIdentifier, std::move(loader));
}

void NSItemProvider::registerDataRepresentation(const std::string& typeIdentifier, Data data) {
    // The loader keeps the data and returns a copy, so it can be asked repeatedly.
    registerDataRepresentation(typeIdentifier, [data = std::move(data)](NSError&) { return std::optional<Data>(data); });
}

std::vector<std::string> NSItemProvider::registeredTypeIdentifiers() const {
    std::vector<std::string> types;
    for (auto& [type, loader] : representations_) types.push_back(type);
    return types;
}

bool NSItemProvider::hasItemConformingToTypeIdentifier(const std::string& typeIdentifier) const {
    return std::any_of(representations_.begin(), representations_.end(),
                       [&](auto& entry) { return entry.first == typeIdentifier; });
}

void NSItemProvider::loadDataRepresentation(const std::string& typeIdentifier, Completion completion) const {
    Loader loader;
    for (auto& [type, registered] : representations_)
        if (type == typeIdentifier) {
            // Copied, so that the queued block needs nothing of the provider, which may be gone by
            // then.
            loader = registered;
            break;
        }
    loadQueue()->async([loader = std::move(loader), typeIdentifier, completion = std::move(completion)] {
        // A missing type is reported from the queue too, so its completion keeps its place in the
        // order.
        if (!loader) {
            completion(std::nullopt, NSError(NSCocoaErrorDomain, 4,
                                             {{NSLocalizedDescriptionKey,
                                               "No representation of type " + typeIdentifier}}));
            return;
        }
        NSError error;
        auto data = loader(error);
        if (data)
            completion(std::move(data), std::nullopt);
        else
            completion(std::nullopt, error);
    });
}
