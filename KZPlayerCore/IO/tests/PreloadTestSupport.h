#pragma once
// Helpers for the preload context tests: an interrupt with a deadline (so a
// broken timeout fails a test instead of hanging it), options dictionaries,
// reading a whole media through an IO object, and resource counts.

#include "KZPlayerCore/IO/AbstractAVIO.h"
#include "KZPlayerCore/IO/PreloadSupport.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's allocator statistics (its public interface; the header is not
// installed with the compiler here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace preloadtest {

// Aborts blocking FFmpeg calls once the deadline has passed.
struct Deadline {
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Read by the test, set from whichever thread FFmpeg's network code runs on.
    std::atomic<bool> fired{false};
    static int check(void* opaque) {
        auto* self = static_cast<Deadline*>(opaque);
        if (std::chrono::steady_clock::now() > self->at) self->fired = true;
        return self->fired ? 1 : 0;
    }
    AVIOInterruptCB callback() { return AVIOInterruptCB{&Deadline::check, this}; }
};

inline OwnedAVDictionary options(std::vector<std::pair<std::string, std::string>> entries) {
    AVDictionary* dictionary = nullptr;
    for (const auto& [k, v] : entries) av_dict_set(&dictionary, k.c_str(), v.c_str(), 0);
    return OwnedAVDictionary(dictionary);
}

// What the player passes by default, with the reconnect loop off so a cut
// transfer surfaces at once, and a short read timeout.
inline OwnedAVDictionary testOptions() {
    return options({{"reconnect", "0"}, {"rw_timeout", "2000000"}});
}

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads to the end through custom_read in steps of `step` bytes. `error`
// receives the first negative result other than the end of the media.
inline std::string readAll(AbstractAVIO& io, int32_t step, int& error) {
    std::string out;
    std::vector<uint8_t> buffer(static_cast<size_t>(step));
    error = 0;
    while (true) {
        int32_t n = io.custom_read(buffer.data(), step);
        if (n == AVERROR_EOF) break;
        if (n <= 0) {
            error = n == 0 ? -1 : n;
            break;
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    return out;
}

// Exactly `size` bytes at the current position, or fewer when a read fails.
inline std::string readExactly(AbstractAVIO& io, int32_t size, int& result) {
    std::string out;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    result = 0;
    while (static_cast<int32_t>(out.size()) < size) {
        int32_t n = io.custom_read(buffer.data(), size - static_cast<int32_t>(out.size()));
        if (n <= 0) {
            result = n;
            break;
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    return out;
}

inline size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Bytes the allocator has handed out and not taken back.
inline int64_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's allocator replaces malloc's, whose figures then stay at zero.
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

inline std::string errorText(int error) { return preload::errorText(error); }

}  // namespace preloadtest
