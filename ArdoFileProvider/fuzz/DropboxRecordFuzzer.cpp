// Dropbox metadata records as listings, search matches and item answers carry them: any JSON,
// each element of an "entries" or "matches" array and the document itself.
#include "ArdoFileProvider/Drives/DropboxFileObject.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

void read(const nlohmann::json& record) {
    if (auto file = DropboxFileObject::make(record))
        (void)(file->isVideo() || file->isNFO() || file->isVideoInfoImage() || file->isHidden() ||
               file->serverDate() || file->rev() || file->videoDuration());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = JSONSerialization::parsed(Data(data, size));
    if (document.is_discarded()) return 0;
    read(document);
    for (const char* key : {"entries", "matches"})
        if (document.is_object())
            if (auto list = document.find(key); list != document.end() && list->is_array())
                for (const auto& element : *list)
                    read(element);
    return 0;
}
