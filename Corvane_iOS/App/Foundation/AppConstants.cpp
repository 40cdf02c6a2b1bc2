#include "Corvane_iOS/App/Foundation/AppConstants.h"

#include "ArdoFileProvider/Drives/BaiduClientUserAgent.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"

#include <cstdio>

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
std::string httpDNSResolverAddress() {
    return setting(kHttpDNSResolverAddress, Defaults::httpDNSResolverAddress);
}
std::string httpDNSAccountId() {
    return setting(kHttpDNSAccountId, Defaults::httpDNSAccountId);
}
std::string httpDNSAccessKeyId() {
    return setting(kHttpDNSAccessKeyId, Defaults::httpDNSAccessKeyId);
}
std::string httpDNSAccountSecret() {
    return setting(kHttpDNSAccountSecret, Defaults::httpDNSAccountSecret);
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
    auto version = ProcessInfo::versionFromRelease(release);
    return {version.majorVersion, version.minorVersion, version.patchVersion};
}

std::string baiduClientUserAgent(int major, int minor, int patch) {
    return ::baiduClientUserAgent(OperatingSystemVersion{major, minor, patch});
}

// The provider module builds the text: its streaming request and the play records send one.
std::string baiduClientUserAgent() {
    return ::baiduClientUserAgent();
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
