// A media server's answers as the client reads them: an Emby/Jellyfin page ("Items") and a
// Plex container ("MediaContainer" / "Metadata"), read under the client's bounds, every entry
// through its item mapping and every item turned into its stored form.
#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"
#include "Platform/Foundation/JSON.h"

#include <cstddef>
#include <cstdint>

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
    JSONSerialization::ListBound page{"Items", 1000};
    auto answer = JSONSerialization::jsonObject(Data(data, size), page);
    if (!answer) return 0;
    if (const auto* items = member(*answer, "Items"); items && items->is_array())
        for (const auto& entry : *items)
            if (auto item = mediaServerItemFromEmbyJSON(entry, emby)) (void)mediaServerItemStorageForm(*item);
    if (const auto* container = member(*answer, "MediaContainer"))
        if (const auto* metadata = member(*container, "Metadata"); metadata && metadata->is_array())
            for (const auto& entry : *metadata)
                if (auto item = mediaServerItemFromPlexMetadata(entry, plex))
                    (void)mediaServerItemStorageForm(*item);
    return 0;
}
