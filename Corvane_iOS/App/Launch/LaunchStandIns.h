#pragma once
// Stand-ins until the subsystems the launch and the application delegate call land. Each later
// subsystem replaces its own part: downloads (adding downloads, CXDownloadFloatingVC,
// DownloadCenterVC) and the install-attribution reporter. They record what
// was asked of them so that the launch can be checked; none of them does the subsystem's work.

#include "Corvane_iOS/App/Launch/SyncEngineStandIn.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIViewController.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FileObject;
class FileProvider;
struct MediaServerMediaSource;
struct FileSource;
struct FileSourceProvider;
struct MediaItem;

class CXDownloadFloatingVC : public UIViewController {};
class DownloadCenterVC : public UIViewController {};

#include "Corvane_iOS/VideoPlayer/PlayerScreenFlags.h"

// Registers the interface-file entries the launch relies on: "Settings"/"DownloadCenterVC",
// which no subsystem registers yet, and the classic player screen's own. Idempotent.
void registerLaunchStandInInterfaceFiles();

// One line per stand-in call, in call order ("migrateJsonFileToDB", "attachSessionTasks", ...), so
// tests and the launch log can see the sequence.
class LaunchStandInLog {
public:
    static void record(const std::string& call);
    static std::vector<std::string> calls();
    static void reset();
};

class Data;

// Cloud sync engine: the legacy JSON migration.
namespace SyncEngineStandIn {
void migrateJsonFileToDB();
} // namespace SyncEngineStandIn

// Install-attribution reporter; its tokens are settings ("AttributionAppToken",
// "AttributionFirstInstallEventToken"), empty by default: the reporter then stays off.
namespace AttributionStandIn {
void start(const std::string& appToken, const std::string& environment, bool verbose);
void trackFirstInstall(const std::string& eventToken);
} // namespace AttributionStandIn

// Launch facilities with no desktop counterpart yet (keyboard avoidance, local-network
// prompt, battery monitoring, the floating download window's refresh).
void launchFacilityStandIn(const std::string& name);

// Adding downloads, until the entry points of the download manager land: they record what
// was asked and answer from the settings below.
class CXDataTaskManagerStandIn2 {
public:
    static CXDataTaskManagerStandIn2& shared();

    // Adding downloads, as the Files tab asks for them: recorded by file path; answered on the
    // main queue from the settings below (all added by default). Main queue only.
    std::vector<std::string> addedDownloadPaths;
    // How many files of a request are taken (none: all); the message answered with a shortfall.
    std::optional<size_t> downloadAcceptLimit;
    std::optional<std::string> downloadAnswerMessage;
    void addDownloadTask(const std::shared_ptr<FileObject>& fileObject, const std::shared_ptr<FileProvider>& fileProvider,
                         const FileSource& fileSource, const FileSourceProvider& fileSourceProvider,
                         std::function<void(bool success, std::optional<std::string> message)> completion);
    // The continuation gets the paths of the added files and the message, if any.
    void addDownloadTasks(const std::vector<std::shared_ptr<FileObject>>& fileObjects,
                          const std::shared_ptr<FileProvider>& fileProvider, const FileSource& fileSource,
                          const FileSourceProvider& fileSourceProvider,
                          std::function<void(std::vector<std::string> added, std::optional<std::string> message)> completion);
    // A library item, as the home and detail screens ask for it: recorded by its id, answered
    // the same way (taken unless the accept limit is 0; then the answer message, if any).
    std::vector<UUID> addedDownloadMediaItemIDs;
    void addDownloadTask(const MediaItem& mediaItem,
                         std::function<void(bool success, std::optional<std::string> message)> completion);
    // Several library items: the continuation gets the items taken (the first downloadAcceptLimit
    // of them) and, when some were not, the answer message.
    void addDownloadTasks(const std::vector<MediaItem>& mediaItems,
                          std::function<void(std::vector<MediaItem> added, std::optional<std::string> message)> completion);
    // A version of a media-server item, as the media-server screens hand it over: each one handed
    // over is recorded whole; answered false without a path, with a path that does not percent-decode or without a
    // download address, else true unless the accept limit is 0. Writes no file. Main queue only.
    std::vector<MediaServerMediaSource> addedServerMediaSources;
    void addDownloadTask(const MediaServerMediaSource& serverMediaSource, std::function<void(bool success)> completion);
    // Several versions at once: the cellular question first (declined: none queued), then every
    // version recorded in addedServerMediaSources; the first downloadAcceptLimit of them count as
    // queued. `completion` gets the queued ones, on the main queue. Main queue only.
    void append(const std::vector<MediaServerMediaSource>& serverMediaSources,
                std::function<void(std::vector<MediaServerMediaSource> queued)> completion);
};


