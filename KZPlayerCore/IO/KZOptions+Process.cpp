// The options hook that chooses the IO object for a URL.

#include "KZPlayerCore/IO/AutoPreLoadIOContext.h"
#include "KZPlayerCore/IO/LimitPreLoadIOContext.h"
#include "KZPlayerCore/Player/KZOptions.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cctype>

namespace {

// Stand-in for the shared option-dictionary conversion until it lands with
// the output services: integers as integer options, texts as texts, nested
// dictionaries as "key=value" lines joined by CR LF, text lists joined by
// "+"; other kinds are skipped.
OwnedAVDictionary makeAVDictionary(const OptionDictionary& options) {
    AVDictionary* dictionary = nullptr;
    for (const auto& [key, value] : options) {
        if (const int64_t* number = value.get<int64_t>()) {
            av_dict_set_int(&dictionary, key.c_str(), *number, 0);
        } else if (const std::string* text = value.get<std::string>()) {
            av_dict_set(&dictionary, key.c_str(), text->c_str(), 0);
        } else if (const OptionDictionary* nested = value.get<OptionDictionary>()) {
            std::string lines;
            for (const auto& [k, v] : *nested) {
                if (!lines.empty()) lines += "\r\n";
                lines += k + "=" + v.text();
            }
            av_dict_set(&dictionary, key.c_str(), lines.c_str(), 0);
        } else if (const auto* list = value.get<std::vector<std::string>>()) {
            std::string joined;
            for (size_t i = 0; i < list->size(); ++i) joined += (i ? "+" : "") + (*list)[i];
            av_dict_set(&dictionary, key.c_str(), joined.c_str(), 0);
        }
    }
    return OwnedAVDictionary(dictionary);
}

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
    if (!enableDiskCache.get()) return nullptr;
    OwnedAVDictionary options = makeAVDictionary(avFmtCtxOptions.get());
    if (url.isFileURL()) return nullptr;
    std::string extension = lowercased(url.pathExtension());
    if (extension == "m3u" || extension == "m3u8") return nullptr;
    int64_t limit = cacheLimitMegaBytes.get();
    if (limit < 0) {
        int64_t capMB = std::max<int64_t>(0, cacheFileLimitMegaBytes.get());
        return std::make_shared<AutoPreLoadIOContext>(url, std::move(options), interrupt, capMB * kMiB);
    }
    return std::make_shared<LimitPreLoadIOContext>(url, std::move(options), limit, kMemoryCacheMB, kClusterSizeKB,
                                                   false, interrupt);
}
