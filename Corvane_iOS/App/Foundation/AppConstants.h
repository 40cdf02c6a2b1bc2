#pragma once
// Values the app's services take when they are created, collected so every owner uses the same
// text: work-queue labels and widths, GIF capture rates, the metadata proxy's connection values,
// image hosts, the Baidu client identification and the app group.
//
// Secrets and hosts are settings (user defaults, key beside each) whose defaults live here and
// nowhere else; code reads them through these calls, never as literals.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace AppConstants {

// Defaults of the settings below.
namespace Defaults {
inline constexpr const char* stringCipherKey = "Lm7#rQ2v!Xc9@Tp4"; // 16 characters
inline constexpr const char* stringCipherIV = "4820195736408152";  // 16 digits
inline constexpr const char* scrapperApiHost = "scrape.lumora.app";
inline constexpr const char* scrapperApiKey = "3f6c2a8e-9b1d-4e7a-8c5f-2d9e6b1a7c40";
inline constexpr const char* scrapperApiKeySecret = "k9$Tq2!vR7@mW4#zP8&x"; // 20 characters
inline constexpr const char* tmdbImageHost = "image.tmdb.org";
inline constexpr const char* tmdbImageMirrorHost = "tmdb-image.lumora.app";
// The DNS-over-HTTPS service the app's own hosts are looked up at, and the account its queries
// are signed for. Placeholders of the deployment's forms (an IPv4 address; 6 digits; the
// account id, "_" and 17 digits; 32 lower-case hex digits): a deployment sets its own.
inline constexpr const char* httpDNSResolverAddress = "203.0.113.53";
inline constexpr const char* httpDNSAccountId = "100000";
inline constexpr const char* httpDNSAccessKeyId = "100000_00000000000000000";
inline constexpr const char* httpDNSAccountSecret = "00000000000000000000000000000000";
} // namespace Defaults

// Setting keys.
inline constexpr const char* kStringCipherKey = "stringCipherKey";
inline constexpr const char* kStringCipherIV = "stringCipherIV";
inline constexpr const char* kScrapperApiHost = "scrapperApiHost";
inline constexpr const char* kScrapperApiKey = "scrapperApiKey";
inline constexpr const char* kScrapperApiKeySecret = "scrapperApiKeySecret";
inline constexpr const char* kTmdbImageHost = "tmdbImageHost";
inline constexpr const char* kTmdbImageMirrorHost = "tmdbImageMirrorHost";
inline constexpr const char* kHttpDNSResolverAddress = "httpDNSResolverAddress";
inline constexpr const char* kHttpDNSAccountId = "httpDNSAccountId";
inline constexpr const char* kHttpDNSAccessKeyId = "httpDNSAccessKeyId";
inline constexpr const char* kHttpDNSAccountSecret = "httpDNSAccountSecret";

// The string cipher's key and initialisation vector (their UTF-8 bytes are used).
std::string stringCipherKey();
std::string stringCipherIV();
// The metadata proxy: host, path under it, client identifier and request-signing key.
std::string scrapperApiHost();
inline constexpr const char* scrapperApiPath = "api/v2/tmdb/";
std::string scrapperApiKey();
std::string scrapperApiKeySecret();
std::string tmdbImageHost();
std::string tmdbImageMirrorHost();
// The DNS-over-HTTPS service: its address (":port" allowed), the account id ("uid"), the access
// key id ("ak") and the account secret, which only ever enters the query signature (never
// logged, never sent).
std::string httpDNSResolverAddress();
std::string httpDNSAccountId();
std::string httpDNSAccessKeyId();
std::string httpDNSAccountSecret();

// The app group shared with the share extension and the library database.
inline std::string appGroupIdentifier() {
    return "group.app.lumora";
}
inline constexpr const char* coreDataModelName = "Corvane";

// Work queues of long-lived services. Labels are "com.lumora." plus what the queue serialises;
// they serve diagnostics only.
std::shared_ptr<OperationQueue> makeMatchLocalScrapperFilesQueue();  // background, 10 at a time
std::shared_ptr<DispatchQueue> makeSearchAllMediaItemFilesQueue();   // serial, background
std::shared_ptr<DispatchQueue> makeRefreshAllMediaItemFilesQueue();  // serial, background
std::shared_ptr<DispatchQueue> makeRefreshTmdbInfoQueue();           // serial, background
std::shared_ptr<DispatchQueue> makeSaveCloudMediaItemToLocalQueue(); // concurrent
std::shared_ptr<DispatchQueue> makeClearDirtyPrivacyFolderQueue();   // serial, background
// Set up as the last step of the library store's initialisation: background, one at a time.
void configureGetMediaThumbnailOperationQueue(OperationQueue& queue);

// "xpanvideo;lumora;1.0.0;macOS;" + system version "major.minor.patch" + ";ts". The system
// version (the kernel release here) is read once per process.
std::string baiduClientUserAgent();
std::string baiduClientUserAgent(int major, int minor, int patch);
// The leading "major.minor.patch" numbers of a release text ("6.1.0-18-amd64" -> 6, 1, 0); a
// missing part is 0.
std::array<int, 3> systemVersionNumbers(const std::string& release);

} // namespace AppConstants

// Frame rate of GIF capture; the raw value is the case position.
enum class GifFPS { FPS_5, FPS_10, FPS_15 };
inline constexpr std::array<GifFPS, 3> GifFPSAllCases{GifFPS::FPS_5, GifFPS::FPS_10, GifFPS::FPS_15};
std::optional<GifFPS> GifFPSFromRawValue(int64_t raw);
inline int64_t rawValue(GifFPS fps) {
    return static_cast<int64_t>(fps);
}
int framesPerSecond(GifFPS fps);
// "5fps", "10fps", "15fps".
std::string text(GifFPS fps);
