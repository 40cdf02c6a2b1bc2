// The options hook that chooses the IO object for a URL.

#include "KZPlayerCore/Core/AVDictionaryConversion.h"
#include "KZPlayerCore/Core/URLHelpers.h"
#include "KZPlayerCore/IO/AutoPreLoadIOContext.h"
#include "KZPlayerCore/IO/CredentialHandoff.h"
#include "KZPlayerCore/IO/LimitPreLoadIOContext.h"
#include "KZPlayerCore/IO/SMBIOContext.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "Platform/Foundation/MediaRelay.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The memory tier and cluster size of the bounded context, fixed here.
constexpr int64_t kMemoryCacheMB = 192;
constexpr int64_t kClusterSizeKB = 8192;
constexpr int64_t kMiB = 1024 * 1024;

}  // namespace

std::shared_ptr<AbstractAVIO> KZOptions::process(const URL& url, const AVIOInterruptCB& interrupt) {
    // FFmpeg has no smb protocol: such files are always read through our own IO.
    if (isSMB(url)) return std::make_shared<SMBIOContext>(url);
    if (!enableDiskCache.get()) return nullptr;
    if (url.isFileURL()) return nullptr;
    std::string extension = lowercased(url.pathExtension());
    // Playlists and manifests name their segments relative to their own address, which a
    // reader over our IO does not know.
    if (extension == "m3u" || extension == "m3u8" || extension == "mpd") return nullptr;
    // The IO reads with FFmpeg's http reader, which never gets the login: a credentialed item
    // is read through its relay. One that cannot be relayed is left to the direct open, which
    // reports why.
    FormatInput input = credentialHandoff(url, avFmtCtxOptions.get());
    if (!input.error.empty()) return nullptr;
    AVDictionary* dictionary = nullptr;
    addToAVDictionary(&dictionary, input.options);
    OwnedAVDictionary options(dictionary);
    int64_t limit = cacheLimitMegaBytes.get();
    std::shared_ptr<AbstractAVIO> io;
    if (limit < 0) {
        int64_t capMB = std::max<int64_t>(0, cacheFileLimitMegaBytes.get());
        io = std::make_shared<AutoPreLoadIOContext>(input.url, std::move(options), interrupt, capMB * kMiB);
    } else {
        io = std::make_shared<LimitPreLoadIOContext>(input.url, std::move(options), limit, kMemoryCacheMB,
                                                     kClusterSizeKB, false, interrupt);
    }
    if (!input.relay) return io;
    // The relay lives as long as the IO that reads through it, and goes after it.
    using Held = std::pair<std::shared_ptr<MediaRelay>, std::shared_ptr<AbstractAVIO>>;
    auto held = std::make_shared<Held>(std::move(input.relay), io);
    return std::shared_ptr<AbstractAVIO>(held, io.get());
}
