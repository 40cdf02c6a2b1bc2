#pragma once
// Pieces the two preload contexts share: the owned FFmpeg options
// dictionary, the network source, the cache file, the read-ahead buffer and
// the cache log.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/TemporaryFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct AVDictionary;
struct AVIOContext;
struct AVIOInterruptCB;

struct AVDictionaryFree {
    void operator()(AVDictionary* dictionary) const;
};
// An FFmpeg options dictionary that frees itself.
using OwnedAVDictionary = std::unique_ptr<AVDictionary, AVDictionaryFree>;

struct AVIOContextClose {
    void operator()(AVIOContext* context) const;
};
// A network source opened with avio_open2; closing it drops the connection.
using NetworkSource = std::unique_ptr<AVIOContext, AVIOContextClose>;

struct AvFree {
    void operator()(uint8_t* bytes) const;
};
// A block from av_malloc that frees itself.
using AvBuffer = std::unique_ptr<uint8_t, AvFree>;

namespace preload {

// Opens `url` for reading through FFmpeg's protocols with the owner's
// interrupt test, consuming `options`. Null with the FFmpeg error in `error`.
NetworkSource openNetworkSource(const std::string& url, OwnedAVDictionary options,
                                const AVIOInterruptCB& interrupt, int& error);

// The folder the cache files live in: "ffcache" under the app's caches,
// created private (0700) on first use.
Result<std::string> cacheFolder();

// A nameless file in cacheFolder(): the cached media vanishes with the
// descriptor and no other process can open it by name. Nullopt, logged,
// when the folder or the file cannot be made.
std::optional<TemporaryFile> openCacheFile();

// `size` bytes from av_malloc; null when `size` is not positive or memory ran out.
AvBuffer allocate(int64_t size);

// Writes all `size` bytes at `offset`, retrying short writes and EINTR.
bool writeAll(int fd, const uint8_t* bytes, int64_t size, int64_t offset);

// The scratch buffer loadMore() reads into. It grows to the step size and
// never shrinks, so a step may always fill the whole capacity.
class ReadAheadBuffer {
public:
    // Grows to at least `size`; false, keeping the old buffer, when memory ran out.
    bool reserve(int64_t size);
    void release();
    uint8_t* data() const { return buffer_.get(); }
    int64_t capacity() const { return capacity_; }

private:
    AvBuffer buffer_;
    int64_t capacity_ = 0;
};

// True when the preload log writes debug records; callers skip building
// their per-read texts otherwise.
bool logEnabled();
void log(std::string_view message);

// FFmpeg's text for an error number.
std::string errorText(int error);

}  // namespace preload
