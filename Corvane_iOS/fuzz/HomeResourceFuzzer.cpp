// The home layout file of earlier versions: its sections are decoded, then the library rows
// without a sequence are numbered. A layout that decodes must encode again.
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/ModelJSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto resources = ModelJSON::decode<std::vector<HomeResource>>(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!resources) return 0;
    HomeResource::numberLegacyRows(*resources);
    if (!ModelJSON::encode(*resources)) abort();
    return 0;
}
