// The Assrt search and detail answers: any bytes decode to a response or fail with the reader's
// own errors (bad JSON, nesting past the bound, a field of another type); nothing else may
// escape, and a hit always has a name to show.
#include "ArdoSubtitleManager_iOS/ASSubtitleFetcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        auto search = ASSearchResponse::decode(body);
        if (search.sub)
            for (const auto& hit : search.sub->subs)
                if (hit.lang && hit.lang->desc.size() > size) std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const std::runtime_error&) {
    }
    try {
        auto detail = ASDetailResponse::decode(body);
        if (detail.sub)
            for (const auto& file : detail.sub->subs)
                if (file.filename.size() > size) std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
