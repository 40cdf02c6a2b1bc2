// The browser's action menus (the edit-mode menu of the selection and the context menu of one
// item) and the actions they start: rename, batch rename, download and folder rescans.
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameFileVC.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameRule.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/SharedUI/DownloadResultHUD.h"
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIMenu.h"

#include <cstdio>

namespace {

// True for the accounts whose menus offer a move to the trash beside a permanent delete. Without
// an account the answer is false, and the menus show the plain delete.
bool trashes(const std::optional<FileSourceProvider>& account) {
    return account && (account->type == FileSourceProviderType::AliyunDrive ||
                       account->type == FileSourceProviderType::Drive123);
}

bool isGoogle(const std::optional<FileSourceProvider>& account) {
    return account && account->type == FileSourceProviderType::GoogleDrive;
}

std::string withoutLeadingSlash(std::string path) {
    // Removes one slash at most: "/Movies/a.mkv" becomes "Movies/a.mkv", and an empty path stays
    // empty.
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path;
}

// "%d" of a localized text, with the count; other text is kept as it is.
std::string formatted(const std::string& format, long count) {
    // "%ld" does not contain "%d", so it needs a search of its own. Only one placeholder is
    // replaced.
    auto at = format.find("%d");
    if (at == std::string::npos) at = format.find("%ld");
    if (at == std::string::npos) return format;
    // The placeholder's length decides where the rest of the text resumes: with a count of 2, "%ld
    // failed" skips three characters and "%d failed" skips two, and both give "2 failed".
    size_t length = format.compare(at, 3, "%ld") == 0 ? 3 : 2;
    return format.substr(0, at) + std::to_string(count) + format.substr(at + length);
}

} // namespace

// The entries depend on the selection at the time of the call, so updateSelectionToolbar builds
// the menu anew after each change. The actions hold the browser weakly and read the selection
// again when they are tapped.
std::shared_ptr<UIMenu> FilesBrowserVC::bottomActionMenu() {
    auto weak = weakSelf();
    const bool toTrash = trashes(fileSourceProvider);
    auto rename = UIAction::make(localized("Menu.FileSource.Rename"), "pencil", 0, [weak](UIAction&) {
        if (auto browser = weak.lock()) browser->batchRenameSelected();
    });
    auto download = UIAction::make(localized("Menu.Download"), "arrow.down.to.line.compact", 0, [weak](UIAction&) {
        if (auto browser = weak.lock()) browser->downloadSelected();
    });
    auto remove = UIAction::make(localized(toTrash ? "FileSource.MoveToTrash" : "FileSource.Delete"),
                                 toTrash ? "arrow.up.trash" : "trash",
                                 toTrash ? 0 : UIMenuElementAttributes::destructive, [weak, toTrash](UIAction&) {
        if (auto browser = weak.lock()) browser->confirmRemoveSelectedFiles(toTrash);
    });
    // Offered only for accounts with a trash, where the entry above merely moves the files there.
    // For other accounts that entry already is the delete.
    auto erase = UIAction::make(localized("FileSource.Delete"), "trash", UIMenuElementAttributes::destructive,
                                [weak](UIAction&) {
        if (auto browser = weak.lock()) browser->confirmDeleteSelectedFiles();
    });
    auto selected = selectedFileObjects();
    std::vector<std::shared_ptr<UIAction>> entries;
    // One drive disk in the selection is enough to empty the menu, whatever else is selected.
    const bool anyDisk = std::any_of(selected.begin(), selected.end(), [](auto& f) { return f->driveDisk().has_value(); });
    // One folder in the selection takes away the download for all of it, since downloads are
    // offered for files only. For Google Drive nothing is left then.
    const bool anyFolder = std::any_of(selected.begin(), selected.end(), [](auto& f) { return f->isDirectory(); });
    if (anyDisk)
        entries = {};
    else if (anyFolder)
        entries = isGoogle(fileSourceProvider) ? std::vector<std::shared_ptr<UIAction>>{}
                  : toTrash                    ? std::vector{erase, remove, rename}
                                               : std::vector{remove, rename};
    else
        entries = isGoogle(fileSourceProvider) ? std::vector{download}
                  : toTrash                    ? std::vector{erase, remove, download, rename}
                                               : std::vector{download, rename, remove};
    return UIMenu::make("", entries);
}

// The menu of a single item. The actions capture the item and its source, so they act on what was
// pressed even if the listing has changed by the time of the tap.
std::shared_ptr<UIMenu> FilesBrowserVC::contextMenu(const std::shared_ptr<FileObject>& item, const FileSource& source) {
    menuItems.push_back(item);
    auto weak = weakSelf();
    const bool toTrash = trashes(fileSourceProvider);
    auto refresh = UIAction::make(localized("Preferences.Resource.Refresh"), "arrow.clockwise", 0,
                                  [weak, item, source](UIAction&) {
        if (auto browser = weak.lock()) browser->refreshFolderMedia(item, source);
    });
    // A drive disk can only be rescanned; this return comes before the checks for folders and
    // account types.
    if (item->driveDisk()) return UIMenu::make("", {refresh});
    auto rename = UIAction::make(localized("Menu.FileSource.Rename"), "pencil", 0, [weak, item](UIAction&) {
        if (auto browser = weak.lock()) browser->showRenameAlert(item);
    });
    auto download = UIAction::make(localized("Menu.Download"), "arrow.down.to.line.compact", 0,
                                   [weak, item, source](UIAction&) {
        if (auto browser = weak.lock()) browser->download(item, source);
    });
    auto remove = UIAction::make(localized(toTrash ? "FileSource.MoveToTrash" : "FileSource.Delete"),
                                 toTrash ? "arrow.up.trash" : "trash",
                                 toTrash ? 0 : UIMenuElementAttributes::destructive, [weak, item, toTrash](UIAction&) {
        if (auto browser = weak.lock()) browser->confirmRemoveFile(item, toTrash);
    });
    auto erase = UIAction::make(localized("FileSource.Delete"), "trash", UIMenuElementAttributes::destructive,
                                [weak, item](UIAction&) {
        if (auto browser = weak.lock()) browser->confirmDeleteFile(item);
    });
    if (item->isDirectory()) {
        // The title is chosen when the menu is built, from whether the folder is a privacy folder
        // at that moment.
        auto privacy = UIAction::make(localized(isPrivacyFolder(*item) ? "PrivacyFolder.Unset" : "PrivacyFolder.Set"),
                                      "eye.slash", 0, [weak, item, source](UIAction&) {
            if (auto browser = weak.lock()) browser->togglePrivacyFolder(item, source);
        });
        // Rename and delete are left out for Google Drive folders, as they are for its files
        // below.
        if (isGoogle(fileSourceProvider)) return UIMenu::make("", {refresh, privacy});
        if (toTrash) return UIMenu::make("", {refresh, privacy, rename, remove, erase});
        return UIMenu::make("", {refresh, privacy, rename, remove});
    }
    // Reached for files only. The folder menus above are returned even without a provider, while a
    // file gets no menu at all.
    if (!fileProvider) return nullptr;
    // Local files are on the device already, so there is no download entry.
    if (fileSourceProvider && fileSourceProvider->type == FileSourceProviderType::Local)
        return UIMenu::make("", {rename, remove});
    if (isGoogle(fileSourceProvider)) return UIMenu::make("", {download});
    if (toTrash) return UIMenu::make("", {rename, download, remove, erase});
    return UIMenu::make("", {rename, download, remove});
}

void FilesBrowserVC::batchRenameSelected() {
    // The files are handed over in the browser's sort order rather than in the order they were
    // selected, together with the folder chain the browser is in.
    auto screen = BatchRenameFileVC::make(sortFileObjects(selectedFileObjects()), fileProvider, fileSourceProvider,
                                          isSelectFileSource, selectedFileSource, selectedFileFolderObject,
                                          parentFileFolderObjects);
    auto weak = weakSelf();
    // Runs after the screen has renamed files: edit mode ends, the listing is reloaded and the
    // library rescans the place shown. That place is the source's own path at its top level or
    // when no folder is set, and otherwise the current folder's path.
    screen->changed = [weak] {
        auto browser = weak.lock();
        if (!browser) return;
        browser->setEditingMode();
        browser->refreshContent();
        // Stand-in for the library rescan after renames until that bookkeeping is merged.
        if (browser->selectedFileSource)
            MediaScrapper::shared().refreshMediaItemFiles(
                *browser->selectedFileSource,
                browser->isSelectFileSource || !browser->selectedFileFolderObject
                    ? std::optional<std::string>(browser->selectedFileSource->path)
                    : std::optional<std::string>(browser->selectedFileFolderObject->path()),
                std::nullopt);
    };
    present(screen, true);
}

void FilesBrowserVC::downloadSelected() {
    // The source and the account are dereferenced below, so both must be set, as must the
    // provider.
    if (!fileProvider || !fileSourceProvider || !selectedFileSource) return;
    auto files = sortFileObjects(selectedFileObjects());
    ProgressHUD::show();
    // Kept as a number because the callback gets only the files that were added and has to compare
    // them with how many were asked for.
    const long total = static_cast<long>(files.size());
    // The manager answers on the main queue; edit mode ends without waiting for it.
    CXDataTaskManager::shared()->addDownloadTasks(
        files, fileProvider, *selectedFileSource, *fileSourceProvider,
        [total](std::vector<std::shared_ptr<FileObject>> added, std::optional<std::string> message) {
            // The spinner goes first, so that the result shown next is not dismissed with it.
            ProgressHUD::dismiss();
            if (static_cast<long>(added.size()) == total) return ProgressHUD::showSuccess(localized("DownloadCenter.Added.Title"));
            // The number put into the text is that of the files not added: with 5 selected and 3
            // added it is 2. The manager's message takes precedence over the general error text,
            // and is left as it is if it has no placeholder.
            ProgressHUD::showError(formatted(message.value_or(localized("DownloadCenter.Added.Error")),
                                             total - static_cast<long>(added.size())));
        });
    setEditingMode();
}

// The source is the one the context menu was opened with, not the browser's current one. If the
// browser has gone by the time of the answer, the task was still handed over but no result is
// shown.
void FilesBrowserVC::download(const std::shared_ptr<FileObject>& item, const FileSource& fileSource) {
    if (!fileProvider || !fileSourceProvider) return;
    auto weak = weakSelf();
    CXDataTaskManager::shared()->addDownloadTask(item, fileProvider, fileSource, *fileSourceProvider,
                                                 [weak](bool success, std::optional<std::string> message) {
        if (auto browser = weak.lock()) browser->showDownloadAdded(success, message);
    });
}

void FilesBrowserVC::showDownloadAdded(bool success, const std::optional<std::string>& message) {
    showDownloadResultHUD(success, message);
}

void FilesBrowserVC::refreshFolderMedia(const std::shared_ptr<FileObject>& folder, const FileSource& fileSource) {
    std::optional<std::string> byName;
    // Accounts that address files by id also pass the folder's path made of names; for the others
    // the plain path is enough and byName stays empty.
    if (fileSourceProvider && isFileIDBased(fileSourceProvider->type)) byName = namePath(*folder);
    MediaScrapper::shared().refreshMediaItemFiles(fileSource, folder->path(), byName);
}

void FilesBrowserVC::showRenameAlert(const std::shared_ptr<FileObject>& item) {
    auto alert = loadFromNib<RenameFileObjectAlert>();
    if (!alert) return;
    auto weak = weakSelf();
    // The alert hands back only the typed name; the item is captured here. The callback is set
    // before the alert is shown, and the browser is held weakly so that an open alert does not
    // keep it alive.
    alert->confirmAction = [weak, item](const std::string& name) {
        if (auto browser = weak.lock()) browser->confirmRename(item, name);
    };
    alert->show(item);
}

void FilesBrowserVC::confirmRename(const std::shared_ptr<FileObject>& item, const std::string& newName) {
    // An ordinary name goes straight on. A hidden one is renamed only after the user confirms the
    // warning, and it still has to pass the checks in rename.
    if (!BatchRename::isHiddenName(newName)) return rename(item, newName);
    auto weak = weakSelf();
    CXAlert::show(std::nullopt, localized("FileSource.Rename.HiddenFileExisted"), CXAlertType::warning, std::nullopt,
                  std::nullopt, std::nullopt, true, [weak, item, newName] {
        if (auto browser = weak.lock()) browser->rename(item, newName);
    });
}

void FilesBrowserVC::rename(const std::shared_ptr<FileObject>& item, const std::string& newName) {
    // Compares exactly, case included, with the listing in memory, so "a.mkv" does not clash with
    // "A.mkv". The item itself is in that listing, so confirming an unchanged name also ends in
    // this alert.
    for (const auto& listed : fileObjects)
        if (listed->name() == newName)
            return void(CXAlert::show(std::nullopt, localized("BatchRename.Alert.NameExists"), CXAlertType::error,
                                      std::nullopt, std::nullopt, std::nullopt, false));
    // A name that would leave the folder is refused before anything is sent.
    if (!BatchRename::isAcceptableFileName(newName))
        return void(CXAlert::show(std::nullopt, localized("BatchRename.Alert.InvalidName"), CXAlertType::error,
                                  std::nullopt, std::nullopt, std::nullopt, false));
    // moveItem takes a source and a target whose form depends on the account. The two are built up
    // in steps, and an empty target means that no destination could be worked out.
    std::string source = item->path();
    std::string target;
    // Without an account this is empty, matches none of the types below and takes the path branch.
    const auto kind = fileSourceProvider ? std::optional(fileSourceProvider->type) : std::nullopt;
    // For these accounts the target is the bare new name, and the source path keeps its leading
    // slash.
    if (kind == FileSourceProviderType::AliyunDrive || kind == FileSourceProviderType::BaiduDrive ||
        kind == FileSourceProviderType::Drive115 || kind == FileSourceProviderType::Drive189) {
        target = newName;
    } else {
        // For the others both sides are paths without a leading slash: renaming "/Movies/a.mkv" to
        // "b.mkv" sends "Movies/a.mkv" and "Movies/b.mkv".
        source = withoutLeadingSlash(source);
        // Stays empty only at the top level with no source selected; then no target is built and
        // the rename ends below without a request.
        std::optional<std::string> base;
        if (isSelectFileSource) {
            if (selectedFileSource) {
                base = selectedFileSource->path;
                // A local source stores a file system path, while the provider expects one
                // relative to its own root.
                if (selectedFileSource->providerType == FileSourceProviderType::Local)
                    base = fileProvider ? fileProvider->relativePathOf(URL::fileURLWithPath(*base, true)) : "";
            }
        } else {
            base = selectedFileFolderObject ? selectedFileFolderObject->path() : "";
        }
        if (base) {
            // An empty base becomes "/", so a file in the root gets "/b.mkv", from which the
            // leading slash is then removed.
            if (base->empty() || base->back() != '/') *base += '/';
            target = withoutLeadingSlash(*base + newName);
        }
    }
    if (target.empty()) return;
    // Some providers need to be told whether the source is a file or a folder, which the path
    // alone does not show. Premiumize gets the mark after the path; the 139 and 189 drives get it
    // after the item's identifier in place of the path, so a folder with the id 42 is sent as
    // "42@folder".
    const std::string mark = item->isDirectory() ? "@folder" : "@file";
    if (std::dynamic_pointer_cast<PremiumizeFileProvider>(fileProvider))
        source += mark;
    else if (std::dynamic_pointer_cast<Yun139FileProvider>(fileProvider) ||
             std::dynamic_pointer_cast<Drive189FileProvider>(fileProvider))
        source = item->resourceIdentifier().value_or("") + mark;
    if (!fileProvider) return;
    auto weak = weakSelf();
    // renameFinished receives the source in the form it was sent, mark included, which may differ
    // from item->path(). The request runs on if the browser is closed; only the handling of its
    // result is dropped.
    fileProvider->moveItem(source, target, [weak, source, newName, item](std::optional<NSError> error) {
        if (auto browser = weak.lock()) browser->renameFinished(error, source, newName, item);
    });
}
