// The OpenSubtitles search answer: any bytes decode to a response or fail with the reader's own
// errors (bad JSON, nesting past the bound, a field of another type); nothing else may escape.
#include "ArdoSubtitleManager_iOS/OPSubtitleFetcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto response = OPSearchSubResponse::decode(std::string(reinterpret_cast<const char*>(data), size));
        for (const auto& item : response.data)
            if (item.attributes && item.attributes->files)
                for (const auto& file : *item.attributes->files)
                    if (file.file_name && file.file_name->size() > size) std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
