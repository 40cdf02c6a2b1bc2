// Files as a copy, a download or a damaged disk leaves them: the sizes their containers state
// are read with every read inside the file, and the same bytes always give the same answer.
#include "Platform/CoreMedia/MediaEnd.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    int reads = 0;
    auto read = [&](int64_t offset, size_t count) {
        ++reads;
        if (offset < 0 || count > 64) std::abort();
        if (static_cast<uint64_t>(offset) >= file.size()) return std::string();
        return file.substr(static_cast<size_t>(offset), count);
    };
    const MediaBytes first = mediaBytes(read, static_cast<int64_t>(file.size()));
    // The walks are bounded by their piece count, whatever sizes the file states.
    if (reads > 1100) std::abort();
    if (mediaBytes(read, static_cast<int64_t>(file.size())) != first) std::abort();
    return 0;
}
