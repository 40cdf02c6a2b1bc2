/*
 * Keeps an ordered in-memory list of launch calls; the attribution and facility functions below do
 * nothing but add an entry to it. Recording, reading and resetting work on one process-wide list
 * under the same mutex, so they may be called from different threads.
 */
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Sync/OldMediaServerManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/MediaServer/MediaServerMediaSource.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <filesystem>

#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

namespace {
// Never destroyed: a launch completion on a worker thread may record while the process exits.
struct StandInCalls {
    std::mutex mutex;
    std::vector<std::string> calls;
};
StandInCalls& standInCalls() {
    // Built on the first call; C++ runs this initialization once even when several threads arrive
    // together.
    static NoDestructor<StandInCalls> calls;
    return *calls;
}
} // namespace

void LaunchStandInLog::record(const std::string& call) {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    log.calls.push_back(call);
}

std::vector<std::string> LaunchStandInLog::calls() {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    // Copied while the lock is still held, so the caller gets a snapshot that later records and
    // resets do not change.
    return log.calls;
}

void LaunchStandInLog::reset() {
    auto& log = standInCalls();
    std::lock_guard lock(log.mutex);
    log.calls.clear();
}

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"


void AttributionStandIn::start(const std::string& appToken, const std::string& environment, bool) {
    // An empty token means off; otherwise the environment is appended, so "test" records
    // "attribution start test". The token itself is not put in the list.
    LaunchStandInLog::record(appToken.empty() ? "attribution off" : "attribution start " + environment);
}
void AttributionStandIn::trackFirstInstall(const std::string& eventToken) {
    // The entry tells only whether a token was given, not its text.
    LaunchStandInLog::record(eventToken.empty() ? "first-install event off" : "first-install event");
}

void launchFacilityStandIn(const std::string& name) { LaunchStandInLog::record(name); }


