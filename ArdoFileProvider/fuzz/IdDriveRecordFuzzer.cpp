// 189 drive and Premiumize records as their listings, item answers and walks carry them: any
// JSON, each element of the 189 "fileListAO" lists and of a Premiumize "content" array (with the
// answer's breadcrumbs), and the document itself.
#include "ArdoFileProvider/Drives/Drive189FileObject.h"
#include "ArdoFileProvider/Drives/PremiumizeFileObject.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

void read(const nlohmann::json& record, const nlohmann::json* breadcrumbs) {
    for (bool folder : {false, true})
        (void)(Drive189FileObject::make(record, folder, "/Walk")->isVideo());
    if (auto item = PremiumizeFileObject::make(record, breadcrumbs))
        (void)(item->isVideo() || item->videoDuration() || item->realPath().empty());
    if (auto folder = PremiumizeFileObject::makeFolder(record)) (void)folder->name();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = JSONSerialization::parsed(Data(data, size));
    if (document.is_discarded()) return 0;
    read(document, nullptr);
    if (!document.is_object()) return 0;
    if (auto lists = document.find("fileListAO"); lists != document.end() && lists->is_object())
        for (const char* key : {"folderList", "fileList"})
            if (auto list = lists->find(key); list != lists->end() && list->is_array())
                for (const auto& element : *list)
                    read(element, nullptr);
    const nlohmann::json* crumbs = nullptr;
    if (auto found = document.find("breadcrumbs"); found != document.end()) crumbs = &*found;
    if (auto content = document.find("content"); content != document.end() && content->is_array())
        for (const auto& element : *content)
            read(element, crumbs);
    return 0;
}
