/*
 * Brings the app up in two phases and holds the helpers they use. The first phase connects the
 * local store to the sync engine and prepares paths, scene manifest and slots; the second
 * configures logging and then starts the services one after another on the calling thread. Answers
 * from the network and from the user arrive in callbacks that launch does not wait for. Most
 * optional settings are read from CXDefaults with a fallback, so an unset one does not stop the
 * sequence.
 */
#include "Platform/UIKit/UIDeviceHardware.h"
#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/InfoDictionary.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Files/Sources/LocalNetworkAuthorization.h"
#include "Corvane_iOS/VideoPlayer/NonInteractiveWindowSceneDelegate.h"
#include "Corvane_iOS/SharedUI/ImageHandler.h"
#include "Corvane_iOS/SharedUI/SharedUtils+AppVersion.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/App/Launch/AppSlots.h"
#include "Corvane_iOS/App/Launch/AppNetworkServices.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Corvane_iOS/App/Launch/LocalNotificationCenter.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Model/ServerConfigManager.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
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

// Called before the work it names, so when a launch hangs or crashes the last such line in the log
// tells which step was under way.
void step(const std::string& name) { CXLogger::info("[AppDelegate] launch: " + name); }

// Works byte by byte, which suits ASCII text such as a region code ("US" becomes "us"). The
// unsigned char parameter keeps std::tolower defined for bytes above 127.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string launchLine() {
    // Zeroed first, so the fields read as empty strings if uname fails; its result is not checked.
    utsname system{};
    uname(&system);
    // A missing region and an empty one are both logged as "us", so that value does not prove that
    // the device reported it.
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
    // The store's changes go to the sync engine from the first one on (the sandbox paths below
    // may already push).
    SyncCloudPushes::installOn(LocalDBManager::shared());
    SyncEngine::clearCloudKitAssetCache();
    LocalDBManager::shared().updateSandboxPaths();
    // The scene manifest: external displays are served by the non-interactive scene delegate.
    NonInteractiveWindowSceneDelegate::registerInManifest();
    installAppSlots();
    return true;
}

// No step can veto the launch: the only return is true, and failures are left to the step or its
// callback.
bool AppDelegate::didFinishLaunchingWithOptions(UIApplication& application, const LaunchOptions&) {
    // Has to precede the first log line, so that the launch line and the steps below go to the
    // configured log.
    CXLogger::configure();
    CXLogger::info(launchLine());
    // The host resolver comes first: the image addresses read its cache, and the media servers'
    // header plugin chains onto the image request modifier it installs.
    DNSResolver::shared();

    step("mpv subtitle setting");
    // Tests whether a value is stored, not what it is, so the default 1 applies only while nothing
    // has been chosen and a stored 0 is respected.
    if (!CXDefaults::optionalInteger("subtitleAutoloadTypeMPV")) ArdoMPVSettings::setSubtitleAutoloadType(1);

    step("json migration");
    // An installation not upgraded since its first install migrates in the first full upload.
    if (AppVersion::isUpgradedSinceFirstInstall()) SyncEngine::shared().migrateJsonFileToDB();

    step("install attribution");
    // An unset token is passed on as an empty string; the call is made either way.
    AttributionStandIn::start(CXDefaults::string("AttributionAppToken").value_or(""), "production", true);

    step("mpv banner");
    InfoDictionary::shared().logDebugInfo();

    step("remote notifications");
    // The registrar must be in place before the registration call below, because it is what
    // carries the request to the push service and brings back the token or the error.
    installRemoteNotificationRegistrar();
    application.registerForRemoteNotifications();

    step("background downloads");
    CXDataTaskManager::shared()->restoreBackgroundTasks();

    step("first-install version");
    // The missing key is what marks a first launch. Storing the version here makes later launches
    // skip the block, so the install event is tracked once and the recorded version stays the same
    // through upgrades.
    if (!CXDefaults::defaults()->string("firstInstallVersion")) {
        CXDefaults::set(std::optional<std::string>(AppVersion::current()), "firstInstallVersion");
        AttributionStandIn::trackFirstInstall(CXDefaults::string("AttributionFirstInstallEventToken").value_or(""));
    }

    step("bookmarks");
    // The list is read on this thread and handed over by value. The thread is detached, so launch
    // goes on while access to the bookmarks is being started.
    auto bookMarks = CXBookMark::shared().currentBookMarks;
    std::thread([bookMarks] { CXBookMark::shared().startAccessing(bookMarks); }).detach();

    step("page opener");
    application.unopenedURLHandler = CXUtils::sayNoBrowserOpened;

    step("trakt client");
    configureTraktClient();

    step("progress hud, keyboard avoidance, local network");
    // A colour missing from the assets falls back to black.
    ProgressHUD::setAnimationColor(UIColor::named("MainTintColor").value_or(UIColor::black()));
    ProgressHUD::setStatusTextColor(UIColor::named("SecondTextColor").value_or(UIColor::black()));
    launchFacilityStandIn("keyboard avoidance");
    // The probe keeps itself alive until it has its answer, which launch does not wait for.
    LocalNetworkAuthorization::make()->requestAuthorization([](bool) {});

    step("notifications");
    // Set during launch and before permission is asked, so that a notification which opened the
    // app finds its delegate in place.
    UNUserNotificationCenter::current().setDelegate(LocalNotificationCenter::shared());
    UNUserNotificationCenter::current().requestAuthorization(
        UNAuthorizationOptionBadge | UNAuthorizationOptionSound | UNAuthorizationOptionAlert,
        [](bool granted, std::optional<NSError> error) { LocalNotificationCenter::authorizationAnswered(granted, error); });
    UIDeviceHardware::current().setBatteryMonitoringEnabled(true);

    step("network state");
    // The services are handed over first, so that monitoring never runs without them.
    NetworkInfoDetector::shared().setServices(appNetworkServices());
    NetworkInfoDetector::shared().startMonitoring();

    step("floating window timer");
    // Each tick queues updateDownloadFloatingWindow on the main queue. The returned timer is not
    // kept here, so nothing in the launch can stop it later.
    scheduleDownloadFloatingWindowTimer(); // lives as long as the process

    step("images");
    ImageDownloader::shared().setAuthenticationChallengeResponder(ImageHandler::shared());

    step("whats new");
    CXUtils::checkWhatsNew("Lumora");

    step("remote configuration");
    // When the fetch fails nothing is applied, and the settings in force stay as they are.
    ServerConfigManager::shared().fetchConfig([](Result<ServerConfigure> config) {
        if (config) SharedUtils::applyServerConfig(*config);
    });

    step("preset documents marker");
    // Queued instead of called, so the file is written only after the launch work now occupying
    // the main queue has returned.
    DispatchQueue::main()->async([] { presetLocalFileToDocuments(); });

    step("database housekeeping");
    LocalDBManager::shared().removeMissingLocalScrapperFileInfos();

    step("test-channel defaults");
    // Turns off a pending intro alert only on the test channel and only when the core was
    // explicitly switched off. An unset use2_0Core counts as true, so such an installation keeps
    // its alert; with use2_0Core false and show20CoreIntroAlert true the flag is cleared.
    if (RunEnvCurrent() == RunEnv::testFlight && !CXDefaults::boolForKey("use2_0Core", true) &&
        CXDefaults::boolForKey("show20CoreIntroAlert", false))
        CXDefaults::set(false, "show20CoreIntroAlert");

    step("done");
    return true;
}

void AppDelegate::presetLocalFileToDocuments() {
    auto path = CXUtils::documentsDirectory().appendingPathComponent(".lumStart").path();
    auto& files = FileManager::defaultManager();
    // An existing marker is left as it is, whatever it contains; one that was deleted is written
    // again at the next launch.
    if (files.fileExists(path)) return;
    if (files.createFile(path, Data(std::string_view("place file in here to save to lumora."))))
        std::printf("[presetLocalFileToDocuments] Successfully preset the hidden file to the app's documents "
                    "directory.\n");
    else
        std::printf("[presetLocalFileToDocuments] Failed to write to the file: %s\n", std::strerror(errno));
}

void AppDelegate::configureTraktClient() {
    auto& client = TraktClient::shared();
    TraktClient::Configuration configuration;
    // The Trakt application's credentials are deployment settings, not built into the program.
    configuration.clientId = CXDefaults::string("TraktClientID").value_or("");
    // Unset credentials become empty strings and the client is configured all the same.
    configuration.clientSecret = CXDefaults::string("TraktClientSecret").value_or("");
    configuration.redirectURI = "lumora://trakt-oauth";
    // The fallback is the address the configuration was constructed with, so only a stored setting
    // replaces it.
    configuration.baseURL = CXDefaults::string("TraktAPIBaseURL").value_or(configuration.baseURL);
    client.configure(configuration);
    // Checked after configure, so a refresh runs with the settings above. A signed-out client
    // skips it, and a failed refresh is only logged.
    if (client.isSignedIn())
        client.refreshTokenIfNeeded([](std::optional<NSError> error) {
            if (error) CXLogger::error("[AppDelegate] Trakt token refresh failed: " + error->localizedDescription());
        });
}
