// Answers of the Aliyun drive's open API: drive lists, list and search pages with their file
// records, play information, links, space and membership.
#include "ArdoFileProvider/Drives/AliyunDriveAnswer.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/AliyunVipInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Data> body = Data(data, size);
    AliyunDriveAnswer::drives(body);
    if (auto page = AliyunDriveAnswer::page(body, std::string("/parent")))
        for (const auto& item : page->items)
            (void)item->isVideo();
    if (auto info = AliyunDriveAnswer::playInfo(body))
        for (const auto& source : info->sources)
            (void)source.toJSON();
    AliyunDriveAnswer::downloadURL(body);
    AliyunDriveAnswer::space(body);
    AliyunVipInfo::fromJSON(AliyunJSON::parse(body));
    return 0;
}
