#include "KZPlayerCore/IO/PreloadSupport.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/Foundation/FileManager.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <spdlog/spdlog.h>

void AVDictionaryFree::operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }

void AVIOContextClose::operator()(AVIOContext* context) const { avio_closep(&context); }

namespace preload {

NetworkSource openNetworkSource(const std::string& url, OwnedAVDictionary options,
                                const AVIOInterruptCB& interrupt, int& error) {
    AVIOContext* context = nullptr;
    AVDictionary* raw = options.release();
    error = avio_open2(&context, url.c_str(), AVIO_FLAG_READ, &interrupt, &raw);
    // avio_open2 leaves the options it did not use in the dictionary.
    av_dict_free(&raw);
    if (error < 0) return nullptr;
    error = 0;
    return NetworkSource(context);
}

Result<std::string> cacheFolder() {
    auto& files = FileManager::defaultManager();
    std::string folder = files.cachesDirectory() + "/ffcache";
    if (Status status = files.createDirectory(folder, true, 0700)) return *status;
    return folder;
}

bool logEnabled() {
    static const std::shared_ptr<spdlog::logger> handle = KZLogger::handle(KZLogger::Category::urlContext);
    return handle && handle->should_log(spdlog::level::debug);
}

void log(std::string_view message) { KZLogger::trackPreload(message); }

std::string errorText(int error) {
    char buffer[64] = {};
    av_strerror(error, buffer, sizeof buffer);
    return buffer;
}

}  // namespace preload
