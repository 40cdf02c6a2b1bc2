// The options hook that chooses the IO object for a URL.

#include "KZPlayerCore/Core/AVDictionaryConversion.h"
#include "KZPlayerCore/Core/URLHelpers.h"
#include "KZPlayerCore/IO/AutoPreLoadIOContext.h"
#include "KZPlayerCore/IO/CredentialHandoff.h"
#include "KZPlayerCore/IO/LimitPreLoadIOContext.h"
#include "KZPlayerCore/IO/SMBIOContext.h"
#include "KZPlayerCore/Player/KZOptions.h"

#include <algorithm>
#include <cctype>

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
    if (extension == "m3u" || extension == "m3u8") return nullptr;
    // The IO reads with FFmpeg's http reader: a credential goes only to the final address on
    // its own origin, never after a redirect.
    FormatInput input = credentialHandoff(url, avFmtCtxOptions.get());
    AVDictionary* dictionary = nullptr;
    addToAVDictionary(&dictionary, input.options);
    OwnedAVDictionary options(dictionary);
    int64_t limit = cacheLimitMegaBytes.get();
    if (limit < 0) {
        int64_t capMB = std::max<int64_t>(0, cacheFileLimitMegaBytes.get());
        return std::make_shared<AutoPreLoadIOContext>(input.url, std::move(options), interrupt, capMB * kMiB);
    }
    return std::make_shared<LimitPreLoadIOContext>(input.url, std::move(options), limit, kMemoryCacheMB,
                                                   kClusterSizeKB, false, interrupt);
}
