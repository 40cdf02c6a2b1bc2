// The 139 relay's answers: any bytes as a folder page, an item answer and a link answer (XML
// read from attributes or elements), as the flat account answer, and as a JSON error.
#include "ArdoFileProvider/Core/SyncXMLParser.h"
#include "ArdoFileProvider/Drives/Yun139FileObject.h"
#include "ArdoFileProvider/Drives/Yun139XML.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Data body(std::string_view(reinterpret_cast<const char*>(data), size));
    if (auto page = Yun139XML::decodeGetDisk(body); page && page->getDiskResult) {
        if (page->getDiskResult->catalogList)
            for (const auto& info : page->getDiskResult->catalogList->catalogInfos)
                (void)Yun139FileObject::make(info, "/Walk")->isReadOnly();
        if (page->getDiskResult->contentList)
            for (const auto& info : page->getDiskResult->contentList->contentInfos)
                (void)Yun139FileObject::make(info)->isVideo();
    }
    if (auto item = Yun139XML::decodeContentInfo(body); item && item->contentInfo)
        (void)Yun139FileObject::make(*item->contentInfo)->modifiedDate();
    (void)Yun139XML::decodeDownloadRequest(body);
    (void)Yun139XML::readJSONError(body);
    (void)SyncXMLParser::collect(body);
    return 0;
}
