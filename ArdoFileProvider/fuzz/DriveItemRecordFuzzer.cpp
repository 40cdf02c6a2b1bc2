// Google Drive file records and Graph driveItems as listings, walks and item answers carry
// them: any JSON, each element of a "files" or "value" array and the document itself.
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/OneDriveFileObject.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

const URL filesURL = *URL::string("https://drive.example/drive/v3/files");
const URL graphURL = *URL::string("https://graph.example/v1.0/");

void read(const nlohmann::json& record) {
    if (auto file = GoogleDriveFileObject::make(record, filesURL, "/Walk"))
        (void)(file->isVideo() || file->isHidden() || file->thumbnailLink() || file->videoDuration() ||
               file->realPath().empty());
    if (auto item = OneDriveFileObject::make(graphURL, OneDriveRoute::me(), record))
        (void)(item->isVideo() || item->isNFO() || item->childrenCount() || item->fileHash() ||
               item->url().absoluteString().empty() || item->mimeType().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = JSONSerialization::parsed(Data(data, size));
    if (document.is_discarded()) return 0;
    read(document);
    for (const char* key : {"files", "value"})
        if (document.is_object())
            if (auto list = document.find(key); list != document.end() && list->is_array())
                for (const auto& element : *list)
                    read(element);
    return 0;
}
