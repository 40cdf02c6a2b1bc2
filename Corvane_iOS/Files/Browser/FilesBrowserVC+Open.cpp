// Opening a video of the listed folder: the folder's videos and subtitles, the drive token, the
// playable address, then the launcher.
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "ArdoFileProvider/Core/FileObjectSorting.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>

namespace {

// Carries a video from the listed folder to the player by hopping between queues: the browser's
// fields are read and written on the main queue, while the token refresh and the address
// resolution are started from a global one. The name-sorted lists of videos and subtitles are
// built before the first hop, so a listing that changes meanwhile does not alter them. The hops
// hold the browser weakly and look it up again before using it. A resolution without an address
// ends in an alert that leads to closing the browser.
FileObjects nameOrdered(const FileObjects& items, bool (FileObject::*keep)() const) {
    FileObjects kept;
    for (const auto& item : items)
        if (((*item).*keep)()) kept.push_back(item);
    return FileObjectSorting(FileObjectSorting::SortType::name, true).sort(kept);
}

void dismissBrowser(const std::weak_ptr<FilesBrowserVC>& weak) {
    if (auto browser = weak.lock()) browser->dismiss(true);
}

// Does nothing unless the browser still exists and its current provider is a Drive115 one, since
// the link comes from that class alone.
void openDrive115Membership(const std::weak_ptr<FilesBrowserVC>& weak) {
    auto browser = weak.lock();
    if (!browser) return;
    auto drive = std::dynamic_pointer_cast<Drive115FileProvider>(browser->fileProvider);
    if (!drive) return;
    ProgressHUD::show();
    drive->getVIPQRCodeURL(SharedUtils::deviceIdentifier().value_or(""), "1",
                           [weak](std::optional<std::string> link, std::optional<NSError>) {
                               DispatchQueue::main()->async([weak, link] {
                                   ProgressHUD::dismiss();
                                   auto url = link ? URL::string(*link) : std::nullopt;
                                   // A missing or unparsable link leaves the scheme empty, so it
                                   // fails the test below just as a scheme like ftp does.
                                   auto scheme = url ? url->scheme().value_or("") : "";
                                   // Only a web page is opened; anything else the drive answers is ignored.
                                   if (url && (scheme == "https" || scheme == "http"))
                                       UIApplication::shared().open(*url);
                                   // Runs whether or not a page was opened, so the browser closes
                                   // on every answer.
                                   dismissBrowser(weak);
                               });
                           });
}

// The alert of a resolution that gave no address.
void showOpenFailure(const std::weak_ptr<FilesBrowserVC>& weak, const FileSourceProviderType kind,
                     const std::optional<NSError>& error, bool coreEngine) {
    // Neither address nor error is reported as a file that does not exist. The return matters: the
    // code below dereferences the error.
    if (!error) {
        CXAlert::show(std::nullopt, localized("Player.Playback.Failed.NotExist"), CXAlertType::error,
                      std::nullopt, std::nullopt, std::nullopt, false, [weak] { dismissBrowser(weak); });
        return;
    }
    std::optional<std::string> title;
    // The leading :: is needed because the local variable hides the function of the same name.
    // Sources that are not cloud drives get an alert without a title.
    if (isCloudDrive(kind)) title = ::title(kind) + localized("Alert.Title.Error");
    // This one combination offers a second button: confirming leads to the membership page,
    // cancelling closes the browser. The same code from another drive, or with the other engine,
    // falls through to the plain alert.
    if (coreEngine && kind == FileSourceProviderType::Drive115 && error->code == 406) {
        CXAlert::show(
            title, error->domain, CXAlertType::error, std::string("升级VIP服务"), std::nullopt, std::nullopt,
            true, [weak] { openDrive115Membership(weak); }, [weak] { dismissBrowser(weak); });
        return;
    }
    CXAlert::show(title, error->domain, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt, false,
                  [weak] { dismissBrowser(weak); });
}

} // namespace

// True anywhere in the stack, so a browser covered by a pushed screen still counts. Without a
// navigation controller the answer is false.
bool FilesBrowserVC::isInNavigationStack() const {
    auto* navigation = navigationController();
    if (!navigation) return false;
    const auto& stack = navigation->viewControllers();
    return std::any_of(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
}

void FilesBrowserVC::playFileObject(const std::shared_ptr<FileObject>& fileObject) {
    const auto videos = nameOrdered(fileObjects, &FileObject::isVideo);
    auto subtitles = nameOrdered(fileObjects, &FileObject::isSubtitle);
    const bool coreEngine = PlayLauncher::usesCoreEngine();
    // The core engine reads text subtitles only; bitmap ones go to the mpv engine.
    if (coreEngine) subtitles = nameOrdered(fileObjects, &FileObject::isTextSubtitle);
    // Leaves before the HUD is shown, so nothing has to be dismissed here.
    if (!fileSourceProvider) return;
    // A copy taken at the start: the later steps judge the kind of drive by it, even after the
    // browser's own account has been replaced.
    const auto account = *fileSourceProvider;
    if (coreEngine) ProgressHUD::show();
    auto weak = weakSelf();
    // The HUD is shown for the core engine only, and every exit after this point has to pass
    // through here, or it would stay on screen.
    auto endQuietly = [coreEngine] {
        if (coreEngine) ProgressHUD::dismiss();
    };
    DispatchQueue::global()->async([weak, fileObject, videos, subtitles, account, coreEngine, endQuietly] {
        if (!weak.lock()) return endQuietly();
        SharedUtils::refreshCloudDriverToken(
            account, [weak, fileObject, videos, subtitles, account, coreEngine,
                      endQuietly](std::optional<FileSourceProvider> renewed) {
                // Without a renewed account playback ends here, with no alert from this code.
                if (!renewed) return endQuietly();
                // The renewed account and its provider are written on the main queue, where listings
                // read them, before the resolution goes on.
                DispatchQueue::main()->async([weak, fileObject, videos, subtitles, account, renewed,
                                              coreEngine, endQuietly] {
                    auto browser = weak.lock();
                    // A browser popped meanwhile gets no alert and starts no playback.
                    if (!browser || !browser->isInNavigationStack()) return endQuietly();
                    // Only cloud drives swap in the renewed account. The provider is rebuilt with
                    // it because the old one was made from the former account, and the new object
                    // needs the hidden files setting applied again.
                    if (isCloudDrive(account.type)) {
                        browser->fileSourceProvider = renewed;
                        browser->fileProvider = makeFileProvider(*renewed);
                        if (browser->fileProvider)
                            browser->fileProvider->setShowHiddenFiles(
                                CXDefaults::boolForKey("showHiddenFiles", false));
                    }
                    // Read after the swap and still on the main queue, so the resolution gets the
                    // renewed pair and the worker need not touch the browser's fields.
                    std::shared_ptr<FileProviderBasic> provider = browser->fileProvider;
                    auto record = browser->fileSourceProvider;
                    DispatchQueue::global()->async([weak, fileObject, videos, subtitles, provider, record,
                                                    account, coreEngine, endQuietly] {
                        SharedUtils::getPlaybackInfo(
                            fileObject, videos, subtitles, provider, record,
                            [weak, fileObject, videos, account, coreEngine,
                             endQuietly](SharedUtils::PlaybackInfo info) {
                                DispatchQueue::main()->async([weak, fileObject, videos, account, coreEngine,
                                                              endQuietly, info = std::move(info)] {
                                    // Comes before the checks, so the HUD goes away on success, on
                                    // failure and when the browser has left the stack.
                                    endQuietly();
                                    auto browser = weak.lock();
                                    if (!browser || !browser->isInNavigationStack()) return;
                                    if (!info.url)
                                        return showOpenFailure(weak, account.type, info.error, coreEngine);
                                    URLPlayRequest request(*info.url);
                                    // The whole folder's videos go along with the chosen one, in
                                    // name order.
                                    request.fileObjectList = videos;
                                    request.sameFolderSubtitleList = info.subtitlePaths;
                                    request.cloudDriveSubtitleList = info.cloudSubtitles;
                                    request.basicAccessToken = info.webDavToken;
                                    request.bearerAccessToken = info.googleToken;
                                    request.fileObject = fileObject;
                                    request.fileSource = browser->selectedFileSource;
                                    // Taken from the browser at this moment, on the main queue,
                                    // rather than from the copy handed to the resolution.
                                    request.fileProvider = browser->fileProvider;
                                    request.cloudMediaSourceList = info.playSources;
                                    PlayLauncher::shared().startPlayURL(browser, false, std::move(request));
                                });
                            });
                    });
                });
            });
    });
}
