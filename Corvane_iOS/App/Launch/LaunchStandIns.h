#pragma once
// Stand-ins until the subsystems the launch and the application delegate call land. Each later
// subsystem replaces its own part: downloads (CXDataTask, CXDownloadTask, CXDownloadFloatingVC,
// DownloadCenterVC, CXDataTaskManager), the classic player (MPVPlayerManager, isVideoPlaying),
// the scraper and sync engine (their busy flags), the mpv engine (ArdoMPVSettings,
// logMPVBanner), bookmarks (CXBookMark), Trakt (TraktClient) and the install-attribution
// reporter. They record what was asked of them
// so that the launch can be checked; none of them does the subsystem's work.

#include "Corvane_iOS/App/Launch/SyncEngineStandIn.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIViewController.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CXDataTask {
public:
    virtual ~CXDataTask() = default;
};
class CXDownloadTask : public CXDataTask {};

class CXDownloadFloatingVC : public UIViewController {};
class DownloadCenterVC : public UIViewController {};

class MPVPlayerManager {};

// The app-wide "classic player is playing" flag.
inline std::atomic<bool> isVideoPlaying{false};

// What the launch and the idle-timer rule read of busy subsystems.
struct BusyFlagsStandIn {
    std::atomic<bool> isScrapping{false};
    std::atomic<bool> isRefreshTmdbInfo{false};
    std::atomic<int> refreshingFileSourceTargets{0};
    std::atomic<int> syncingItemCount{0};
    static BusyFlagsStandIn& shared() {
        static BusyFlagsStandIn flags;
        return flags;
    }
};

// Registers the interface-file entries the launch relies on that no subsystem registers yet
// ("Settings"/"DownloadCenterVC"). Idempotent.
void registerLaunchStandInInterfaceFiles();

// One line per stand-in call, in call order ("logMPVBanner", "migrateJsonFileToDB", ...), so
// tests and the launch log can see the sequence.
class LaunchStandInLog {
public:
    static void record(const std::string& call);
    static std::vector<std::string> calls();
    static void reset();
};

class Data;

// Cloud sync engine.
namespace SyncEngineStandIn {
void clearCloudKitAssetCache();
void migrateJsonFileToDB();
} // namespace SyncEngineStandIn

// mpv engine: the subtitle setting is real (it is only a stored key); the banner is recorded.
struct ArdoMPVSettings {
    static void setSubtitleAutoloadType(int64_t value);
};
void logMPVBanner();

// Install-attribution reporter; its tokens are settings ("AttributionAppToken",
// "AttributionFirstInstallEventToken"), empty by default: the reporter then stays off.
namespace AttributionStandIn {
void start(const std::string& appToken, const std::string& environment, bool verbose);
void trackFirstInstall(const std::string& eventToken);
} // namespace AttributionStandIn

// Background download session: the tasks a previous run left.
namespace CXDataTaskManagerStandIn {
void attachSessionTasks();
}

// Security-scoped bookmarks (a desktop grants folder access without them).
class CXBookMark {
public:
    static CXBookMark& shared();
    std::map<std::string, std::vector<uint8_t>> currentBookMarks;
    void startAccessing(const std::map<std::string, std::vector<uint8_t>>& bookMarks);
    // Remembers files opened from outside (recorded).
    void saveBookMarks(const std::vector<URL>& urls);
};

// Trakt API client.
class TraktClientStandIn {
public:
    static TraktClientStandIn& shared();
    std::string clientId, clientSecret, redirectURI;
    bool staging = false;
    bool isSignedIn = false;
};

// Launch facilities with no desktop counterpart yet (progress HUD colours, keyboard
// avoidance, local-network prompt, battery monitoring, image-downloader challenge responder,
// applying the remote configuration, the floating download window's refresh).
void launchFacilityStandIn(const std::string& name);

// Downloads: the manager's task list as far as the floating window and termination read it.
enum class CXDownloadStatus { preparing, downloading, suspended, resuming, failed, finished };
struct CXDownloadTaskInfoStandIn {
    CXDownloadStatus status = CXDownloadStatus::preparing;
};
class CXDataTaskManagerStandIn2 {
public:
    static CXDataTaskManagerStandIn2& shared();
    std::vector<CXDownloadTaskInfoStandIn> downloadTasks;
    std::function<void()> backgroundCompletionHandler;
    // Wakes the background session (recorded).
    void backgroundSession();
    void prepareForTermination();
    void saveDownloadTaskInfos(const std::vector<CXDownloadTaskInfoStandIn>& infos);
};

// The classic player screen and the playback launcher's presented state.
class VideoPlayerVC : public UIViewController {};
inline std::atomic<bool> isPlayerPresentedStandIn{false};

// Sync engine's termination and zone set-up.
namespace SyncEngineStandIn {
void doTerminateSyncing();
void createRecordZonesAndSubscriptions();
// Fetches the changes of one record zone after its push (recorded with the zone's name).
void handleNotification(const std::string& zoneName);
} // namespace SyncEngineStandIn

// A cloud push as the sync engine reads it. Stand-in until the cloud-store layer lands and
// defines its push payload; until then the payload is read as
// {"subscriptionID": "...", "notificationType": "recordZone" | "query" | "database",
//  "recordZoneID": {"zoneName": "..."}}.
struct CKNotificationStandIn {
    enum class Type { query, recordZone, database, unknown };
    std::optional<std::string> subscriptionID;
    Type notificationType = Type::unknown;
    std::optional<std::string> recordZoneID;
    static std::optional<CKNotificationStandIn>
    fromRemoteNotificationDictionary(const nlohmann::json& userInfo);
};

// Downloads: a free name for a file taken into a folder: the URL itself when nothing is there,
// else name(1).ext, name(2).ext, ... (stand-in until the downloads subsystem offers its own).
URL uniqueFileURL(const URL& url);
