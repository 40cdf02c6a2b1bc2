#pragma once
// Stand-ins until the subsystems the launch and the application delegate call land. Each later
// subsystem replaces its own part: the install-attribution reporter. They record what
// was asked of them so that the launch can be checked; none of them does the subsystem's work.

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

#include "Corvane_iOS/Playback/PlayerScreenFlags.h"

// One line per stand-in call, in call order ("migrateJsonFileToDB", "attachSessionTasks", ...), so
// tests and the launch log can see the sequence.
class LaunchStandInLog {
public:
    static void record(const std::string& call);
    static std::vector<std::string> calls();
    static void reset();
};

class Data;


// Install-attribution reporter; its tokens are settings ("AttributionAppToken",
// "AttributionFirstInstallEventToken"), empty by default: the reporter then stays off.
namespace AttributionStandIn {
void start(const std::string& appToken, const std::string& environment, bool verbose);
void trackFirstInstall(const std::string& eventToken);
} // namespace AttributionStandIn

// Launch facilities with no desktop counterpart (keyboard avoidance: the desktop window has no
// on-screen keyboard to avoid).
void launchFacilityStandIn(const std::string& name);



