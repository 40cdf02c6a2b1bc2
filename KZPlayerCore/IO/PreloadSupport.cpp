/*
 * Backs the preload contexts with small helpers that report failure by return value (null, false,
 * nullopt or an error Result) and do not throw on their own. The unique_ptr deleters give FFmpeg
 * objects an owner, so openNetworkSource and allocate can hand their results straight to the
 * caller. openCacheFile first makes the folder through cacheFolder, then a file in it, logging
 * whichever step failed.
 */
#include "KZPlayerCore/IO/PreloadSupport.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/Foundation/FileManager.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <unistd.h>

#include <spdlog/spdlog.h>

void AVDictionaryFree::operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }

void AVIOContextClose::operator()(AVIOContext* context) const { avio_closep(&context); }

void AvFree::operator()(uint8_t* bytes) const { av_free(bytes); }

namespace preload {

NetworkSource openNetworkSource(const std::string& url, OwnedAVDictionary options,
                                const AVIOInterruptCB& interrupt, int& error) {
    AVIOContext* context = nullptr;
    // avio_open2 may replace the dictionary behind this pointer, so the smart pointer gives up
    // ownership first; what the call leaves in raw is freed below whether or not the open
    // succeeded.
    AVDictionary* raw = options.release();
    error = avio_open2(&context, url.c_str(), AVIO_FLAG_READ, &interrupt, &raw);
    // avio_open2 leaves the options it did not use in the dictionary.
    av_dict_free(&raw);
    if (error < 0) return nullptr;
    // Any non-negative result counts as success and is reported as exactly 0.
    error = 0;
    return NetworkSource(context);
}

Result<std::string> cacheFolder() {
    auto& files = FileManager::defaultManager();
    std::string folder = files.cachesDirectory() + "/ffcache";
    if (Status status = files.createDirectory(folder, true, 0700)) return *status;
    return folder;
}

std::optional<TemporaryFile> openCacheFile() {
    Result<std::string> folder = cacheFolder();
    if (!folder) {
        KZLogger::trackPreload("Failed to create cache file: " + folder.error().localizedDescription());
        return std::nullopt;
    }
    Result<TemporaryFile> file = TemporaryFile::anonymous(*folder);
    if (!file) {
        KZLogger::trackPreload("Failed to create cache file: " + *folder + ": " +
                               file.error().localizedDescription());
        return std::nullopt;
    }
    KZLogger::debug("Cache file: " + *folder + " (unnamed)");
    return std::move(*file);
}

AvBuffer allocate(int64_t size) {
    return AvBuffer(size > 0 ? static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size))) : nullptr);
}

bool writeAll(int fd, const uint8_t* bytes, int64_t size, int64_t offset) {
    while (size > 0) {
        ssize_t n = pwrite(fd, bytes, static_cast<size_t>(size), offset);
        // An interrupted call wrote nothing, so the same range is tried again. A result of 0
        // counts as failure below, since repeating it could loop forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool ReadAheadBuffer::reserve(int64_t size) {
    if (size <= capacity_) return true;
    AvBuffer bigger = allocate(size);
    if (!bigger) return false;
    // The old bytes are not copied over: growing discards the buffer's contents and invalidates
    // pointers from data().
    buffer_ = std::move(bigger);
    capacity_ = size;
    return true;
}

void ReadAheadBuffer::release() {
    buffer_.reset();
    capacity_ = 0;
}

bool logEnabled() {
    // The logger is looked up once per process, while its level is tested on each call, so a level
    // changed at run time takes effect.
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
