/*
 * Turns a frame of a video into a JPEG on disk, or into a picture handed to a callback. The stored
 * path derives a file name from prefix and key, returns early if that file exists, and otherwise
 * checks width and tokens, decodes, compresses and writes. The lookup rebuilds the same name and
 * only tests for the file. The preview makes the same checks on a global queue but leaves the disk
 * alone.
 */
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"

#include "ArdoMPV/FFmpegController.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"

#include <limits>

namespace {
// Affects new files only: thumbnails already on disk keep the quality they were written with.
constexpr double jpegQuality = 0.9;
}

// The local static is set up once, even when several threads make the first call together.
FFmpegThumbnailManager& FFmpegThumbnailManager::shared() {
    // Never destroyed: a scrape still running at exit makes thumbnails.
    static auto& manager = *new FFmpegThumbnailManager;
    return manager;
}

// The system may clear Caches between runs, so the folder is checked on every call instead of
// once.
URL FFmpegThumbnailManager::thumbnailDirectory() const {
    auto& files = FileManager::defaultManager();
    const std::string path = files.cachesDirectory() + "/Thumbnails";
    bool isDirectory = false;
    // A plain file standing at this path counts as missing too, so creation is tried and its
    // failure logged.
    if (!files.fileExists(path, &isDirectory) || !isDirectory) {
        if (auto failure = files.createDirectory(path, false))
            CXLogger::error("Create thumbnail directory failed: " + failure->localizedDescription());
    }
    return URL::fileURLWithPath(path, true);
}

// An absent prefix hashes like an empty one. Writer and reader must pass the same pair, or the
// reader looks for a different file.
std::string FFmpegThumbnailManager::cacheFileName(const std::string& key,
                                                  const std::optional<std::string>& prefix) {
    return sha256String(prefix.value_or("") + key) + ".jpg";
}

std::optional<std::string>
FFmpegThumbnailManager::accessHeader(const std::optional<std::string>& basicToken,
                                     const std::optional<std::string>& bearerToken) {
    // None comes back both for refused tokens and for no tokens at all, so callers that must tell
    // these apart call tokensAreSafe first.
    if (!tokensAreSafe(basicToken, bearerToken)) return std::nullopt;
    // Basic wins when both tokens are given. The closing CR LF ends the header line.
    if (basicToken) return "Authorization: Basic " + *basicToken + "\r\n";
    if (bearerToken) return "Authorization: Bearer " + *bearerToken + "\r\n";
    return std::nullopt;
}

bool FFmpegThumbnailManager::tokensAreSafe(const std::optional<std::string>& basicToken,
                                           const std::optional<std::string>& bearerToken) {
    for (const auto* token : {&basicToken, &bearerToken})
        if (*token && (*token)->find_first_of("\r\n") != std::string::npos) return false;
    return true;
}

void FFmpegThumbnailManager::previewImage(
    const URL& url, int64_t width, const std::optional<std::string>& basicToken,
    const std::optional<std::string>& bearerToken, double progress,
    std::function<void(std::optional<FFmpegThumbnailImage>)> completion) const {
    // Everything is captured by value, as the caller's arguments may be gone when the block runs.
    DispatchQueue::global()->async(
        [url, width, basicToken, bearerToken, progress, completion = std::move(completion)] {
            if (!completion) return;
            // Checked before the cast to 32 bits, where 4294967616 would turn into 320; -1 passes.
            if (!tokensAreSafe(basicToken, bearerToken) || width < std::numeric_limits<int32_t>::min() ||
                width > std::numeric_limits<int32_t>::max())
                return completion(std::nullopt);
            const std::string source = url.isFileURL() ? url.path() : url.absoluteString();
            auto thumbnail = FFmpegController::generateThumbnailForFile(
                source, static_cast<int32_t>(width), progress, accessHeader(basicToken, bearerToken));
            completion(thumbnail ? thumbnail->image : std::nullopt);
        });
}

bool FFmpegThumbnailManager::generateThumbnail(const URL& url, const std::string& key,
                                               const std::optional<std::string>& prefix, int64_t width,
                                               const std::optional<std::string>& basicToken,
                                               const std::optional<std::string>& bearerToken) const {
    auto& files = FileManager::defaultManager();
    const std::string target = thumbnailDirectory().path() + "/" + cacheFileName(key, prefix);
    // Comes before the other checks, so a stored thumbnail gives true whatever width or tokens are
    // passed.
    if (files.fileExists(target)) return true;
    if (width < std::numeric_limits<int32_t>::min() || width > std::numeric_limits<int32_t>::max())
        return false;
    // A token that would forge header lines is refused outright, not sent without credentials.
    if (!tokensAreSafe(basicToken, bearerToken)) return false;

    // A local file is named by its bare path, anything else by its whole URL.
    const std::string source = url.isFileURL() ? url.path() : url.absoluteString();
    auto thumbnail = FFmpegController::generateThumbnailForFile(source, static_cast<int32_t>(width), 0.5,
                                                                accessHeader(basicToken, bearerToken));
    if (!thumbnail || !thumbnail->image) return false;
    auto jpeg = thumbnail->image->jpegData(jpegQuality);
    if (!jpeg) return false;
    // Written whole or not at all: a cut-short file would stand as the thumbnail for good,
    // since an existing one is never remade.
    return !files.writeAtomically(target, Data(std::move(*jpeg)));
}

std::optional<URL>
FFmpegThumbnailManager::cachedThumbnailURL(const std::optional<std::string>& key,
                                           const std::optional<std::string>& prefix) const {
    if (!key) return std::nullopt;
    // Asking for the directory may create it, even though this is only a lookup.
    const std::string path = thumbnailDirectory().path() + "/" + cacheFileName(*key, prefix);
    if (!FileManager::defaultManager().fileExists(path)) return std::nullopt;
    return URL::fileURLWithPath(path);
}
