/*
 * Fetches, parses and caches a subtitle file and keeps what the app shows about it. Enabling the
 * record leads through startParse() to a background parse, whose status ends in loadError and then
 * in onParseFinished. cacheToDisk() can replace name and URL while another thread reads them, so
 * those two are guarded by fieldsMutex_; the other descriptive fields are const and need no lock.
 */
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"

#include <charconv>

namespace {

// Swift's shortest text of a Double: "0.0", "1.5", "2.25".
std::string doubleText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // The shortest form of 2.0 is "2", which gets ".0" here; a text with a point, an exponent
    // ("1e+20"), "inf" or "nan" stays as it is.
    if (text.find_first_of(".ein") == std::string::npos) text += ".0";
    return text;
}

} // namespace

URLSubtitleInfo::URLSubtitleInfo(std::string subtitleID, std::string name, URL url, HTTPHeaders headers,
                                 std::string sizeDesc, int16_t voteScore, std::string vendor,
                                 std::string site)
    : subtitleID_(std::move(subtitleID)), name_(std::move(name)), downloadURL_(std::move(url)),
      headers_(std::move(headers)), sizeDesc_(std::move(sizeDesc)), voteScore_(voteScore),
      vendor_(std::move(vendor)), site_(std::move(site)) {}

URLSubtitleInfo::URLSubtitleInfo(const URL& url)
    : URLSubtitleInfo(url.absoluteString(), url.lastPathComponent(), url, {}, "", 0, "", "") {}

std::string URLSubtitleInfo::name() const {
    std::lock_guard lock(fieldsMutex_);
    return name_;
}

URL URLSubtitleInfo::downloadURL() const {
    std::lock_guard lock(fieldsMutex_);
    return downloadURL_;
}

void URLSubtitleInfo::setIsEnabled(bool enabled) {
    isEnabled_.store(enabled);
    // A record that already holds a parse result is not fetched again. Disabling just clears the
    // flag; a running parse goes on.
    if (!enabled || searchProtocol()) return;
    startParse();
}

void URLSubtitleInfo::startParse() {
    // Needs a shared_ptr owner, and keeps the record alive until the parse has reported.
    auto self = shared_from_this();
    DispatchQueue::global()->async([self] {
        self->parse(self->downloadURL(), self->headers_, std::nullopt, std::nullopt, [self](Status status) {
            if (status) {
                KZLogger::error("Failed to load subtitle " + self->name() + ": " +
                                    status->localizedDescription(),
                                __FILE__, __func__, __LINE__);
            }
            // Set before the callback, so code waiting on onParseFinished can already read it; a
            // success clears an older failure.
            self->loadError.set(status);
            if (self->onParseFinished) self->onParseFinished(status);
        });
    });
}

void URLSubtitleInfo::cacheToDisk(std::function<void(Status)> completion) {
    URL url = downloadURL();
    if (url.isFileURL() || !name().empty()) return completion(std::nullopt);
    auto self = shared_from_this();
    urlDownload(url, headers_, [self, completion](Result<DownloadedFile> file) {
        if (!file) return completion(file.error());
        auto& files = FileManager::defaultManager();
        // The server chooses the name: only a plain base name may become a path component.
        auto safeName = safeFileName(file->fileName);
        std::string target = safeName ? files.temporaryDirectory() + "/" + *safeName : std::string();
        Status moved = safeName ? files.moveItem(file->fileURL.path(), target)
                                : Status(NSError("NSCocoaErrorDomain", 4, {}));
        // The caller hears no error in this case: the download is deleted and completion reports
        // success.
        if (moved) {
            KZLogger::warning("Could not keep the downloaded subtitle: " + moved->localizedDescription());
            files.removeItem(file->fileURL.path());
            return completion(std::nullopt);
        }
        {
            // The lock ends before completion runs: name() and downloadURL() take the same
            // non-recursive mutex, so a completion calling them would deadlock.
            std::lock_guard lock(self->fieldsMutex_);
            self->name_ = *safeName;
            self->downloadURL_ = URL::fileURLWithPath(target);
        }
        completion(std::nullopt);
    });
}

std::string URLSubtitleInfo::description() const {
    return "Subtitle Info:\nName: " + name() + "\nSubtitle ID: " + subtitleID_ + "\nSize: " + sizeDesc_ +
           "\nVote Score: " + std::to_string(voteScore_) +
           "\nDownload URL: " + downloadURL().absoluteString() + "\nDelay: " + doubleText(delay()) +
           " seconds";
}
