#include "Corvane_iOS/App/Foundation/AppConstants.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"

#include <cstdio>
#include <sys/utsname.h>

namespace AppConstants {

namespace {

std::string setting(const char* key, const char* defaultValue) {
    auto value = CXDefaults::string(key);
    return value && !value->empty() ? *value : std::string(defaultValue);
}

} // namespace

std::string stringCipherKey() {
    return setting(kStringCipherKey, Defaults::stringCipherKey);
}
std::string stringCipherIV() {
    return setting(kStringCipherIV, Defaults::stringCipherIV);
}
std::string scrapperApiHost() {
    return setting(kScrapperApiHost, Defaults::scrapperApiHost);
}
std::string scrapperApiKey() {
    return setting(kScrapperApiKey, Defaults::scrapperApiKey);
}
std::string scrapperApiKeySecret() {
    return setting(kScrapperApiKeySecret, Defaults::scrapperApiKeySecret);
}
std::string tmdbImageHost() {
    return setting(kTmdbImageHost, Defaults::tmdbImageHost);
}
std::string tmdbImageMirrorHost() {
    return setting(kTmdbImageMirrorHost, Defaults::tmdbImageMirrorHost);
}

std::shared_ptr<OperationQueue> makeMatchLocalScrapperFilesQueue() {
    auto queue = OperationQueue::make("com.lumora.matchLocalScrapperFilesQueue");
    queue->setQualityOfService(QualityOfService::background);
    queue->setMaxConcurrentOperationCount(10);
    return queue;
}

std::shared_ptr<DispatchQueue> makeSearchAllMediaItemFilesQueue() {
    return DispatchQueue::make("com.lumora.searchAllMediaItemFilesQueue", DispatchQueue::Attributes::serial,
                               DispatchQoS::background);
}

std::shared_ptr<DispatchQueue> makeRefreshAllMediaItemFilesQueue() {
    // The label has no "Queue" at its end, unlike the member that holds it.
    return DispatchQueue::make("com.lumora.refreshAllMediaItemFiles", DispatchQueue::Attributes::serial,
                               DispatchQoS::background);
}

std::shared_ptr<DispatchQueue> makeRefreshTmdbInfoQueue() {
    return DispatchQueue::make("com.lumora.refreshTmdbInfoQueue", DispatchQueue::Attributes::serial,
                               DispatchQoS::background);
}

std::shared_ptr<DispatchQueue> makeSaveCloudMediaItemToLocalQueue() {
    return DispatchQueue::make("com.lumora.saveCloudMediaItemToLocalQueue",
                               DispatchQueue::Attributes::concurrent, DispatchQoS::unspecified);
}

std::shared_ptr<DispatchQueue> makeClearDirtyPrivacyFolderQueue() {
    return DispatchQueue::make("com.lumora.clearDirtyPrivacyFolderQueue", DispatchQueue::Attributes::serial,
                               DispatchQoS::background);
}

void configureGetMediaThumbnailOperationQueue(OperationQueue& queue) {
    queue.setName("com.lumora.getMediaThumbnailOperationQueue");
    queue.setQualityOfService(QualityOfService::background);
    queue.setMaxConcurrentOperationCount(1);
}

std::array<int, 3> systemVersionNumbers(const std::string& release) {
    std::array<int, 3> numbers{0, 0, 0};
    size_t at = 0;
    for (int part = 0; part < 3 && at < release.size(); ++part) {
        size_t digits = at;
        while (digits < release.size() && release[digits] >= '0' && release[digits] <= '9')
            ++digits;
        if (digits == at || digits - at > 9) break;
        numbers[part] = std::stoi(release.substr(at, digits - at));
        if (digits >= release.size() || release[digits] != '.') break;
        at = digits + 1;
    }
    return numbers;
}

std::string baiduClientUserAgent(int major, int minor, int patch) {
    return "xpanvideo;lumora;1.0.0;macOS;" + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(patch) + ";ts";
}

std::string baiduClientUserAgent() {
    static const std::array<int, 3> version = [] {
        utsname name{};
        if (uname(&name) != 0) return std::array<int, 3>{0, 0, 0};
        return systemVersionNumbers(name.release);
    }();
    return baiduClientUserAgent(version[0], version[1], version[2]);
}

} // namespace AppConstants

std::optional<GifFPS> GifFPSFromRawValue(int64_t raw) {
    if (raw < 0 || raw >= static_cast<int64_t>(GifFPSAllCases.size())) return std::nullopt;
    return static_cast<GifFPS>(raw);
}

int framesPerSecond(GifFPS fps) {
    switch (fps) {
    case GifFPS::FPS_5:
        return 5;
    case GifFPS::FPS_10:
        return 10;
    case GifFPS::FPS_15:
        return 15;
    }
    return 5;
}

std::string text(GifFPS fps) {
    return std::to_string(framesPerSecond(fps)) + "fps";
}
