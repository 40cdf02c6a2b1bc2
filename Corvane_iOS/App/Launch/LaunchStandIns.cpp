#include "Corvane_iOS/App/Launch/LaunchStandIns.h"

#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace {
// Never destroyed: a launch completion on a worker thread may record while the process exits.
struct StandInCalls {
    std::mutex mutex;
    std::vector<std::string> calls;
};
StandInCalls& standInCalls() {
    static NoDestructor<StandInCalls> calls;
    return *calls;
}
} // namespace

void registerLaunchStandInInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("Settings", "DownloadCenterVC",
                                             [] { return std::make_shared<DownloadCenterVC>(); });
    });
}

void LaunchStandInLog::record(const std::string& call) {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    log.calls.push_back(call);
}

std::vector<std::string> LaunchStandInLog::calls() {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    return log.calls;
}

void LaunchStandInLog::reset() {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    log.calls.clear();
}

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"

void SyncEngineStandIn::clearCloudKitAssetCache() { LaunchStandInLog::record("clearCloudKitAssetCache"); }
void SyncEngineStandIn::submitMediaItemSave(const std::string& mediaItemId, bool isEnable) {
    LaunchStandInLog::record("submitTask save " + mediaItemId + (isEnable ? " enabled" : " disabled"));
}
void SyncEngineStandIn::recordLibraryCall(const std::string& call) { LaunchStandInLog::record(call); }
std::vector<std::string> SyncEngineStandIn::recordedCalls() { return LaunchStandInLog::calls(); }
void SyncEngineStandIn::migrateJsonFileToDB() {
    LaunchStandInLog::record("migrateJsonFileToDB");
}

void ArdoMPVSettings::setSubtitleAutoloadType(int64_t value) { CXDefaults::set(value, "subtitleAutoloadTypeMPV"); }
void logMPVBanner() { LaunchStandInLog::record("logMPVBanner"); }

void AttributionStandIn::start(const std::string& appToken, const std::string& environment, bool) {
    LaunchStandInLog::record(appToken.empty() ? "attribution off" : "attribution start " + environment);
}
void AttributionStandIn::trackFirstInstall(const std::string& eventToken) {
    LaunchStandInLog::record(eventToken.empty() ? "first-install event off" : "first-install event");
}

void CXDataTaskManagerStandIn::attachSessionTasks() { LaunchStandInLog::record("attachSessionTasks"); }

CXBookMark& CXBookMark::shared() {
    static CXBookMark bookmarks;
    return bookmarks;
}
void CXBookMark::startAccessing(const std::map<std::string, std::vector<uint8_t>>& bookMarks) {
    LaunchStandInLog::record("startAccessing " + std::to_string(bookMarks.size()));
}

void CXBookMark::saveBookMarks(const std::vector<URL>& urls) {
    LaunchStandInLog::record("saveBookMarks " + std::to_string(urls.size()));
}

TraktClientStandIn& TraktClientStandIn::shared() {
    static TraktClientStandIn client;
    return client;
}

void launchFacilityStandIn(const std::string& name) { LaunchStandInLog::record(name); }

CXDataTaskManagerStandIn2& CXDataTaskManagerStandIn2::shared() {
    static CXDataTaskManagerStandIn2 manager;
    return manager;
}
void CXDataTaskManagerStandIn2::prepareForTermination() { LaunchStandInLog::record("prepareForTermination"); }
void CXDataTaskManagerStandIn2::saveDownloadTaskInfos(const std::vector<CXDownloadTaskInfoStandIn>& infos) {
    LaunchStandInLog::record("saveDownloadTaskInfos " + std::to_string(infos.size()));
}
void SyncEngineStandIn::doTerminateSyncing() { LaunchStandInLog::record("doTerminateSyncing"); }
void SyncEngineStandIn::createRecordZonesAndSubscriptions() {
    LaunchStandInLog::record("createRecordZonesAndSubscriptions");
}

URL uniqueFileURL(const URL& url) {
    auto& files = FileManager::defaultManager();
    if (!files.fileExists(url.path())) return url;
    auto folder = url.deletingLastPathComponent();
    auto extension = url.pathExtension();
    auto base = url.deletingPathExtension().lastPathComponent();
    for (int n = 1;; ++n) {
        auto candidate = folder.appendingPathComponent(base + "(" + std::to_string(n) + ")" +
                                                       (extension.empty() ? "" : "." + extension));
        if (!files.fileExists(candidate.path())) return candidate;
    }
}

void CXDataTaskManagerStandIn2::backgroundSession() {
    LaunchStandInLog::record("backgroundSession");
}

void SyncEngineStandIn::handleNotification(const std::string& zoneName) {
    LaunchStandInLog::record("handleNotification " + zoneName);
}

std::optional<CKNotificationStandIn>
CKNotificationStandIn::fromRemoteNotificationDictionary(const nlohmann::json& userInfo) {
    if (!userInfo.is_object()) return std::nullopt;
    CKNotificationStandIn notification;
    if (auto id = userInfo.find("subscriptionID"); id != userInfo.end() && id->is_string())
        notification.subscriptionID = id->get<std::string>();
    if (auto type = userInfo.find("notificationType"); type != userInfo.end() && type->is_string()) {
        auto name = type->get<std::string>();
        notification.notificationType = name == "recordZone" ? Type::recordZone
                                        : name == "query"    ? Type::query
                                        : name == "database" ? Type::database
                                                             : Type::unknown;
    }
    if (auto zone = userInfo.find("recordZoneID"); zone != userInfo.end() && zone->is_object())
        if (auto name = zone->find("zoneName"); name != zone->end() && name->is_string())
            notification.recordZoneID = name->get<std::string>();
    return notification;
}
