#pragma once
// Pieces the two preload contexts share: the owned FFmpeg options
// dictionary, the network source, the cache folder and the cache log.

#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <memory>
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

namespace preload {

// Opens `url` for reading through FFmpeg's protocols with the owner's
// interrupt test, consuming `options`. Null with the FFmpeg error in `error`.
NetworkSource openNetworkSource(const std::string& url, OwnedAVDictionary options,
                                const AVIOInterruptCB& interrupt, int& error);

// The folder the cache files live in: "ffcache" under the app's caches,
// created private (0700) on first use.
Result<std::string> cacheFolder();

// True when the preload log writes debug records; callers skip building
// their per-read texts otherwise.
bool logEnabled();
void log(std::string_view message);

// FFmpeg's text for an error number.
std::string errorText(int error);

}  // namespace preload
