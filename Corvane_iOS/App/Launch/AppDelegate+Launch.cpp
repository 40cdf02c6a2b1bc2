#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppVersion.h"
#include "Corvane_iOS/App/Launch/LibraryHousekeeping.h"
#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/ServerConfigManager.h"
#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/UIKit/UIApplication.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

void step(const std::string& name) { CXLogger::info("[AppDelegate] launch: " + name); }

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string launchLine() {
    utsname system{};
    uname(&system);
    auto region = Locale::current().regionCode();
    auto& bundle = Bundle::main();
    auto orUnknown = [](const std::string& text) { return text.empty() ? std::string("unknown") : text; };
    return "[AppDelegate] application start, current env " + rawValue(RunEnvCurrent()) + "; current region " +
           (region && !region->empty() ? lowercase(*region) : std::string("us")) + "; machineName " +
           system.machine + "; systemVersion " + system.sysname + " " + system.release + "; AppVersion " +
           orUnknown(bundle.shortVersionString()) + "; Bundle " + orUnknown(bundle.bundleVersion());
}

} // namespace

bool AppDelegate::willFinishLaunchingWithOptions(UIApplication&, const LaunchOptions&) {
    // Stand-in until the sync engine lands.
    SyncEngineStandIn::clearCloudKitAssetCache();
    LocalDBManager::shared().updateSandboxPaths();
    return true;
}

bool AppDelegate::didFinishLaunchingWithOptions(UIApplication& application, const LaunchOptions&) {
    CXLogger::configure();
    CXLogger::info(launchLine());

    step("mpv subtitle setting");
    if (!CXDefaults::optionalInteger("subtitleAutoloadTypeMPV")) ArdoMPVSettings::setSubtitleAutoloadType(1);

    step("json migration");
    if (AppVersion::isUpgradedSinceFirstInstall()) SyncEngineStandIn::migrateJsonFileToDB();

    step("install attribution");
    AttributionStandIn::start(CXDefaults::string("AttributionAppToken").value_or(""), "production", true);

    step("mpv banner");
    logMPVBanner();

    step("remote notifications");
    application.registerForRemoteNotifications();

    step("background downloads");
    CXDataTaskManagerStandIn::attachSessionTasks();

    step("first-install version");
    if (!CXDefaults::defaults()->string("firstInstallVersion")) {
        CXDefaults::set(std::optional<std::string>(AppVersion::current()), "firstInstallVersion");
        AttributionStandIn::trackFirstInstall(CXDefaults::string("AttributionFirstInstallEventToken").value_or(""));
    }

    step("bookmarks");
    auto bookMarks = CXBookMark::shared().currentBookMarks;
    std::thread([bookMarks] { CXBookMark::shared().startAccessing(bookMarks); }).detach();

    step("trakt client");
    configureTraktClient();

    step("progress hud, keyboard avoidance, local network");
    launchFacilityStandIn("progress HUD colours MainTintColor/SecondTextColor");
    launchFacilityStandIn("keyboard avoidance");
    launchFacilityStandIn("local network authorization");

    step("notifications");
    UNUserNotificationCenter::current().setDelegate(LocalNotificationCenter::shared());
    UNUserNotificationCenter::current().requestAuthorization(
        UNAuthorizationOptionBadge | UNAuthorizationOptionSound | UNAuthorizationOptionAlert,
        [](bool granted, std::optional<NSError> error) { LocalNotificationCenter::authorizationAnswered(granted, error); });
    launchFacilityStandIn("battery monitoring");

    step("network state");
    NetworkInfoDetector::shared().startMonitoring();

    step("floating window timer");
    // Lives as long as the process.
    Timer::scheduledTimer(1, true, [](const std::shared_ptr<Timer>&) {
        DispatchQueue::main()->async([] {
            if (auto delegate = AppDelegate::shared()) delegate->updateDownloadFloatingWindow();
        });
    });

    step("images");
    launchFacilityStandIn("image downloader challenge responder");

    step("whats new");
    CXUtils::checkWhatsNew("Lumora");

    step("remote configuration");
    ServerConfigManager::shared().fetchConfig([](Result<ServerConfigure> config) {
        if (config) launchFacilityStandIn("applyServerConfig");
    });

    step("preset documents marker");
    DispatchQueue::main()->async([] { presetLocalFileToDocuments(); });

    step("database housekeeping");
    LocalDBManager::shared().managedContext()->perform(
        [] { LibraryHousekeeping::removeMissingLocalScrapperFiles(LocalDBManager::shared()); });

    step("test-channel defaults");
    if (RunEnvCurrent() == RunEnv::testFlight && !CXDefaults::boolForKey("use2_0Core", true) &&
        CXDefaults::boolForKey("show20CoreIntroAlert", false))
        CXDefaults::set(false, "show20CoreIntroAlert");

    step("done");
    return true;
}

void AppDelegate::presetLocalFileToDocuments() {
    auto path = CXUtils::documentsDirectory().appendingPathComponent(".lumStart").path();
    auto& files = FileManager::defaultManager();
    if (files.fileExists(path)) return;
    if (files.createFile(path, Data(std::string_view("place file in here to save to lumora."))))
        std::printf("[presetLocalFileToDocuments] Successfully preset the hidden file to the app's documents "
                    "directory.\n");
    else
        std::printf("[presetLocalFileToDocuments] Failed to write to the file: %s\n", std::strerror(errno));
}

void AppDelegate::configureTraktClient() {
    auto& client = TraktClientStandIn::shared();
    // The Trakt application's credentials are deployment settings, not built into the program.
    client.clientId = CXDefaults::string("TraktClientID").value_or("");
    client.clientSecret = CXDefaults::string("TraktClientSecret").value_or("");
    client.redirectURI = "lumora://trakt-oauth";
    client.staging = false;
    if (client.isSignedIn) launchFacilityStandIn("trakt token refresh check");
}
