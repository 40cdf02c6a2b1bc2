#include "Corvane_iOS/App/Launch/AppURLRouter.h"

#include "ArdoFileProvider/Core/FileObjectSorting.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "Corvane_iOS/Accounts/OAuth2Client.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/Crypto.h"


namespace {

bool hostOrPathHas(const URL& url, const std::string& word) {
    return url.host().value_or("") == word || url.path().find(word) != std::string::npos;
}

// The first video of a folder in the Files list's name order; none when it holds no video.
std::optional<URL> firstVideoIn(const std::string& folder) {
    auto names = FileManager::defaultManager().contentsOfDirectory(folder);
    if (!names) return std::nullopt;
    std::vector<std::shared_ptr<FileObject>> videos;
    for (const auto& name : *names) {
        auto file = LocalFileObject::make(URL::fileURLWithPath(folder).appendingPathComponent(name));
        if (file && file->isVideo() && !file->isHidden()) videos.push_back(file);
    }
    if (videos.empty()) return std::nullopt;
    return FileObjectSorting::nameAscending.sort(videos).front()->url();
}

} // namespace

AppURLRouter::AppURLRouter()
    : exchangeTraktCode([](const std::string& code, std::function<void(bool)> done) {
          TraktClient::shared().exchangeCode(code, [done](std::optional<NSError> error) { done(!error); });
      }),
      openExternalURL([](const URL& url, const std::optional<OpenWithParams>& params) {
          // Played over whatever the user sees now; a player already playing closes first
          // (saving its progress), so that one plays at a time.
          URLPlayRequest request(url);
          request.openWithParams = params;
          PlayLauncher::shared().closePlayerThen([request](const std::shared_ptr<UIViewController>& from) {
              PlayLauncher::shared().startPlayURL(from, false, request);
          });
      }),
      isLocked([] { return false; }), tellUser([](const std::string& message) {
          CXAlert::show(std::nullopt, message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt,
                        false);
      }) {}

void AppURLRouter::whenUnlocked(std::function<void()> action) {
    auto app = AppDelegate::shared();
    if (isLocked() && app) app->addPendingOperationAfterUnlock(std::move(action));
    else action();
}

void AppURLRouter::handleOpenLumoraURL(const URL& url) {
    std::string rejection;
    auto params = parseOpenLumoraURL(url, &rejection);
    if (!params) {
        CXLogger::error(rejection);
        return;
    }
    auto target = URL::string(params->urlString);
    if (!target) return;
    // A play request must not get past the passcode lock.
    whenUnlocked([this, target = *target, params = *params] { openExternalURL(target, params); });
}

void AppURLRouter::route(const std::vector<URL>& urls) {
    for (auto& url : urls) routeOne(url);
}

void AppURLRouter::routeOne(const URL& url) {
    CXLogger::info("[AppURLRouter] open " + redactedForLog(url));
    auto scheme = url.scheme().value_or("");
    if (scheme == "open-lumora") return handleOpenLumoraURL(url);
    if (url.host().value_or("") == "trakt-oauth") {
        std::optional<std::string> code, state;
        if (auto components = URLComponents::string(url.absoluteString()))
            for (auto& item : components->queryItems().value_or(std::vector<URLQueryItem>{})) {
                if (item.name == "code") code = item.value;
                if (item.name == "state") state = item.value;
            }
        if (code && state && TraktSignInState::shared().accept(*state)) {
            exchangeTraktCode(*code, [](bool ok) {
                if (!ok) CXLogger::error("Failed to sign in to Trakt");
                else DispatchQueue::main()->async([] { NotificationCenter::defaultCenter()->post("TraktSignedIn"); });
            });
        } else if (code) {
            CXLogger::error("[AppURLRouter] Trakt callback without the sign-in's state refused");
        }
    }
    auto post = [&](const char* name) {
        NotificationCenter::defaultCenter()->post(name, nullptr, {{"url", url}});
    };
    if (hostOrPathHas(url, "oauth-callback")) {
        if (url.path() == "/115drive") post("kDrive115AuthCallback");
        else if (!OAuth2Client::handleRedirectURLForAll(url))
            CXLogger::warning("[AppURLRouter] OAuth callback without a sign-in waiting for it");
        return;
    }
    if (hostOrPathHas(url, "yun139-callback")) return post("kYun139AuthCallback");
    if (hostOrPathHas(url, "cloud189-callback")) return post("kCloud189AuthCallback");
    // Files (opened or shared) must not get past the passcode lock either.
    whenUnlocked([this, url] { handleExternalURL(url, false); });
}

void AppURLRouter::handleExternalURL(const URL& url, bool) {
    auto scheme = url.scheme().value_or("");
    if (scheme == "file") return openFile(url);
    // An address handed over on the command line plays as a link opened in the app does, for
    // every kind of server the app plays from (a play request's); the player says why when it
    // cannot.
    if (OpenWithParams::isPlayableAddress(url.absoluteString())) return openExternalURL(url, std::nullopt);
    if (scheme != "lumora") {
        CXLogger::error("Unknown url scheme:" + (scheme.empty() ? std::string("NA") : scheme));
        // Handed over from outside, so somebody waits for it: say why nothing plays.
        tellUser(localized("URLRouter.Unplayable") + "\n" + redactedForLog(url));
        return;
    }
    if (!(url == DirectoryConstants::shareExtensionURL())) return;

    auto fail = [](const std::string& description) {
        CXLogger::error("Error handling action extension file, error is:" + description);
    };
    auto& inbox = DirectoryConstants::sharedInboxURL();
    if (!inbox) return fail("the shared container is not available");
    auto& files = FileManager::defaultManager();
    auto items = files.contentsOfDirectory(inbox->path());
    if (!items) return fail(items.error().localizedDescription());
    std::optional<URL> lastMoved;
    for (auto& name : *items) {
        auto target = uniqueFileURL(DirectoryConstants::downloadsFolderURL().appendingPathComponent(name));
        if (auto error = files.moveItem(inbox->appendingPathComponent(name).path(), target.path()))
            return fail(error->localizedDescription());
        lastMoved = target;
    }
    if (lastMoved) openFile(*lastMoved);
}

void AppURLRouter::openFile(const URL& url) {
    // A desktop has no security-scoped access to grant: a file this user cannot read is refused
    // here, as a refused access would be.
    auto& files = FileManager::defaultManager();
    if (!files.isReadableFile(url.path())) {
        const bool there = files.fileExists(url.path());
        CXLogger::error("[AppURLRouter] handed-over file " + std::string(there ? "unreadable" : "missing"));
        tellUser(localized(there ? "Player.Playback.Failed" : "Player.Playback.Failed.NotExist") + "\n" +
                 url.path());
        return;
    }
    CXBookMark::shared().saveBookMarks({url});
    // A folder plays its first video, as a click on that video in Files would: handed to a
    // player as it is, it played under the folder's name, and the library kept the folder.
    bool isFolder = false;
    if (files.fileExists(url.path(), &isFolder) && isFolder) {
        auto video = firstVideoIn(url.path());
        if (!video) {
            CXLogger::error("[AppURLRouter] handed-over folder holds no video");
            tellUser(localized("Player.Playback.Failed.NoVideoInFolder") + "\n" + url.path());
            return;
        }
        return openExternalURL(*video, std::nullopt);
    }
    openExternalURL(url, std::nullopt);
}
