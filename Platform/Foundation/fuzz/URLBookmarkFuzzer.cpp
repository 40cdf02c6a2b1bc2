// Stored bookmark data (read back from the preferences file at every launch): any bytes either
// resolve to a file URL or give an error, never a crash.
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URLBookmark.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto resolved = resolveBookmarkData(Data(data, size));
    if (resolved && !resolved->url.isFileURL()) abort();
    return 0;
}
