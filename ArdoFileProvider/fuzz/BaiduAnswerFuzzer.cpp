// Answers of the Baidu drive's xpan API: list, listall and filemetas pages with their entries,
// the quick look at a listall page, error numbers, the account's user info and the streaming verdict.
#include "ArdoFileProvider/Drives/BaiduDriveAnswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Data> body = Data(data, size);
    if (auto page = BaiduDriveAnswer::page(body))
        for (const auto& item : page->items)
            (void)(item->isVideo() || item->isNFO() || item->isVideoInfoImage() || item->isHidden());
    if (auto hint = BaiduDriveAnswer::pageHint(body)) (void)hint->ids.size();
    if (auto item = BaiduDriveAnswer::firstItem(body)) (void)item->resourceIdentifier();
    BaiduDriveAnswer::refusal(body);
    BaiduDriveAnswer::userName(body);
    BaiduDriveAnswer::vipType(body);
    BaiduDriveAnswer::streamingFailure(200, std::string("application/x-mpegURL"), body);
    return 0;
}
