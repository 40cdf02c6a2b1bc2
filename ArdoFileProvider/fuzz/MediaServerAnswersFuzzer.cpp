// A media server's answers as the client reads them: an Emby/Jellyfin page ("Items") and a
// Plex container ("MediaContainer" / "Metadata"), read under the client's bounds, every entry
// through its item mapping and every item turned into its stored form. A Plex page is also read
// in one pass, which must give the same items as the parsed answer's entries.
#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"
#include "ArdoFileProvider/MediaServer/PlexMetadataPage.h"
#include "Platform/Foundation/JSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const URL base = *URL::string("http://127.0.0.1:8096/emby/");
    static const MediaServerEmbyContext emby{base, {{"X-Emby-Token", "t"}, {"api_key", "t"}}, false};
    static const MediaServerPlexContext plex{*URL::string("http://127.0.0.1:32400/"), "t"};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PlexMetadataPage onePass = PlexMetadataPage::read(text, plex);
    const nlohmann::json tree = JSONSerialization::parsed(text);
    std::optional<std::vector<MediaServerItem>> treeItems;
    if (const auto* container = member(tree, "MediaContainer"))
        if (const auto* metadata = member(*container, "Metadata"); metadata && metadata->is_array()) {
            treeItems.emplace();
            for (const auto& entry : *metadata)
                if (auto item =
                        entry.is_object() ? mediaServerItemFromPlexMetadata(entry, plex) : std::nullopt)
                    treeItems->push_back(std::move(*item));
        }
    if (onePass.readable != tree.is_object() || onePass.items.has_value() != treeItems.has_value())
        std::abort();
    if (treeItems) {
        if (onePass.items->size() != treeItems->size()) std::abort();
        for (size_t i = 0; i < treeItems->size(); ++i) {
            (void)mediaServerItemStorageForm((*treeItems)[i]);
            if (nlohmann::json((*onePass.items)[i]) != nlohmann::json((*treeItems)[i])) std::abort();
        }
    }

    JSONSerialization::ListBound page{"Items", 1000};
    auto answer = JSONSerialization::jsonObject(Data(data, size), page);
    if (!answer) return 0;
    if (const auto* items = member(*answer, "Items"); items && items->is_array())
        for (const auto& entry : *items)
            if (auto item = mediaServerItemFromEmbyJSON(entry, emby)) (void)mediaServerItemStorageForm(*item);
    return 0;
}
