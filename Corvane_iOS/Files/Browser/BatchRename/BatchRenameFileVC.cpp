/*
 * Runs the batch rename screen: a mode row, the rule rows of that mode and a preview row for each
 * file. Edits go into the rule state and refresh the preview, which computes names by item and
 * index just as saving does. Saving snapshots the current names, then sends one batch job for
 * Dropbox or a separate move per item for other providers. Completions may arrive on any queue, so
 * file objects and the screen are updated on the main queue. Success closes the screen; an error
 * leaves it open, with the items already renamed showing their new names.
 */
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameFileVC.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameCells.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIListContentConfiguration.h"

namespace {

// The codes go with the domains: 999 for a name already in the run, 998 for an unacceptable one,
// and 997 under the second domain when there is no usable provider.
constexpr const char* kExistDomain = "BatchRenameFailedWithExistFilename";
constexpr const char* kInvalidDomain = "BatchRenameFailedWithInvalidFilename";
// As long as the privacy bookkeeping after deletes waits for a drive's answer.
constexpr double kRootNameWaitSeconds = 60;

// Removes one slash at most: "/Docs/a.txt" becomes "Docs/a.txt", and an empty path stays empty.
std::string withoutLeadingSlash(std::string path) {
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path;
}

// A move's error travelling through a run: written by completions on any queue.
struct RunError {
    // Guards error, as completions of several moves can write at the same time. Each failure
    // overwrites the one before, so the run reports the last one stored.
    std::mutex lock;
    std::optional<NSError> error;
};

} // namespace

// Fills the members before anything asks for the view, since the table reads them as soon as it
// loads. The controller has to be owned by a shared pointer, because its methods call
// shared_from_this.
std::shared_ptr<BatchRenameFileVC> BatchRenameFileVC::make(FileObjects fileObjects,
                                                           std::shared_ptr<FileProvider> fileProvider,
                                                           std::optional<FileSourceProvider> fileSourceProvider,
                                                           bool isSelectFileSource,
                                                           std::optional<FileSource> selectedFileSource,
                                                           std::shared_ptr<FileObject> selectedFileFolderObject,
                                                           FileObjects parentFileFolderObjects) {
    auto vc = std::make_shared<BatchRenameFileVC>();
    vc->fileObjects = std::move(fileObjects);
    vc->fileProvider = std::move(fileProvider);
    vc->fileSourceProvider = std::move(fileSourceProvider);
    vc->isSelectFileSource = isSelectFileSource;
    vc->selectedFileSource = std::move(selectedFileSource);
    vc->selectedFileFolderObject = std::move(selectedFileFolderObject);
    vc->parentFileFolderObjects = std::move(parentFileFolderObjects);
    return vc;
}

// The queue is concurrent, and renameFiles uses it to start the moves and to learn that the group
// is done, away from the main queue.
BatchRenameFileVC::BatchRenameFileVC()
    : batchRenameFileQueue(DispatchQueue::make("com.lumora.batchRenameFileQueue", DispatchQueue::Attributes::concurrent)) {}

void BatchRenameFileVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    ensureInterfaceFilesRegistered();
    auto root = view();
    root->setBackgroundColor(UIColor::systemBackground());
    // The buttons belong to this controller's view, so their handlers hold the controller weakly;
    // a strong pointer would keep both alive for good.
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    auto close = UIButton::make(UIButton::ButtonType::system);
    close->setTitle(localized("Alert.Action.Cancel"));
    close->accessibilityIdentifier = "batchrename.close";
    close->addTarget([weak](UIControl&) { if (auto self = weak.lock()) self->dismissAction(); },
                     UIControlEvents::touchUpInside);
    auto save = UIButton::make(UIButton::ButtonType::system);
    save->setTitle(localized("Playlist.New.Save"));
    save->accessibilityIdentifier = "batchrename.save";
    save->addTarget([weak](UIControl&) { if (auto self = weak.lock()) self->saveAction(); },
                    UIControlEvents::touchUpInside);
    auto heading = UILabel::make();
    heading->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    heading->textAlignment = NSTextAlignment::center;
    heading->setText(localized("FileAction.BatchRename"));
    heading->accessibilityIdentifier = "batchrename.title";
    auto table = std::make_shared<UITableView>(CGRect{}, UITableView::Style::insetGrouped);
    table->accessibilityIdentifier = "batchrename.table";
    // viewWillLayoutSubviews finds these views by position, so their order here is fixed: heading,
    // close, save, table. Adding a view in between would give the frames to the wrong ones.
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{heading, close, save, table})
        root->addSubview(v);
    // Only a weak reference, so the table has to be in the view tree by now to stay alive.
    contentTableView = table;
    table->dataSource = weak;
    table->delegate = weak;
    // Both the mode row and the name position row come from this one identifier, so cellForRowAt
    // has to reset everything that differs between them.
    table->registerNib("BatchRenameMenuCell", "BatchRenameMenuCell");
    table->registerNib("BatchRenameTextCell", "BatchRenameTextCell");
}

void BatchRenameFileVC::viewWillLayoutSubviews() {
    auto root = view();
    CGRect b = root->bounds();
    double top = root->safeAreaInsets().top;
    auto& subviews = root->subviews();
    // Layout can be asked for before viewDidLoad has added the four views.
    if (subviews.size() < 4) return;
    subviews[0]->setFrame({80, top, std::max(0.0, b.width() - 160), 52});
    subviews[1]->setFrame({8, top + 6, 80, 40});
    subviews[2]->setFrame({b.width() - 88, top + 6, 80, 40});
    // The table takes what is left under a 52 point header. With a top inset of 59 it starts at
    // 111, and its height never goes below zero.
    subviews[3]->setFrame({0, top + 52, b.width(), std::max(0.0, b.height() - top - 52)});
}

// The single source for the rule section: the row count and the cells both come from it, so they
// agree as long as the table is reloaded when the mode changes. An empty entry stands for the name
// position menu, the others for a text field. Formatting, for instance, gives four rows: the menu,
// then format, start index and length.
std::vector<std::optional<BatchRenameTextType>> BatchRenameFileVC::ruleRows() const {
    using T = BatchRenameTextType;
    switch (renameModeType) {
    case BatchRenameModeType::add: return {std::nullopt, T::addText};
    case BatchRenameModeType::alernate: return {T::query, T::replaceWith};
    case BatchRenameModeType::formatting: return {std::nullopt, T::customFormat, T::startIndex, T::fixedLength};
    case BatchRenameModeType::regularExpression: return {T::regularExpression, T::replaceWith};
    }
    return {};
}

int BatchRenameFileVC::numberOfRowsInSection(UITableView&, int section) {
    // Section 0 is the mode, section 1 the rules and section 2 the preview. reloadPreview relies
    // on the 2.
    if (section == 0) return 1;
    if (section == 1) return static_cast<int>(ruleRows().size());
    return section == 2 ? static_cast<int>(fileObjects.size()) : 0;
}

std::optional<std::string> BatchRenameFileVC::titleForHeaderInSection(UITableView&, int section) {
    switch (section) {
    case 0: return localized("BatchRename.MenuType.Mode");
    case 1: return localized("BatchRename.MenuType.Rule");
    default: return localized("FileAction.BatchRename.Preview");
    }
}

std::optional<std::string> BatchRenameFileVC::titleForFooterInSection(UITableView&, int section) {
    return footerTitle(section);
}

// Used for both the footer's text and its height, so the two can't disagree about whether a footer
// is there.
std::optional<std::string> BatchRenameFileVC::footerTitle(int section) const {
    // The width is capped: say so where it is typed.
    if (section == 1 && renameModeType == BatchRenameModeType::formatting)
        return localized("FileAction.BatchRename.FixedLengthLimit");
    return std::nullopt;
}

std::optional<double> BatchRenameFileVC::heightForFooterInSection(UITableView&, int section) {
    // Sections without a footer text get a sliver of 0.01 instead of the 28 points a line of text
    // needs.
    return footerTitle(section) ? 28.0 : 0.01;
}

std::shared_ptr<UITableViewCell> BatchRenameFileVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<BatchRenameMenuCell>(tableView.dequeueReusableCell("BatchRenameMenuCell", indexPath));
        if (!cell) return std::make_shared<UITableViewCell>();
        // The value goes in before setMenuType, which builds the menu and takes the button's title
        // from it.
        cell->modeType = renameModeType;
        cell->modeChanged = [weak](BatchRenameModeType mode) {
            if (auto self = weak.lock()) self->modeChanged(mode);
        };
        // A reused cell may have been the name position row. Its old callback is dropped so that
        // only the mode is reported from here.
        cell->namePositionChanged = nullptr;
        cell->setMenuType(BatchRenameMenuType::mode);
        return cell;
    }
    if (indexPath.section == 1) {
        auto rows = ruleRows();
        // Guards against a row asked for under an earlier mode with more rules; it gets a blank
        // cell instead of a read past the end.
        if (indexPath.row() < 0 || indexPath.row() >= static_cast<int>(rows.size())) return std::make_shared<UITableViewCell>();
        auto type = rows[static_cast<size_t>(indexPath.row())];
        if (!type) {
            auto cell = std::dynamic_pointer_cast<BatchRenameMenuCell>(tableView.dequeueReusableCell("BatchRenameMenuCell", indexPath));
            if (!cell) return std::make_shared<UITableViewCell>();
            cell->namePositionType = namePositionType;
            cell->modeChanged = nullptr;
            cell->namePositionChanged = [weak](BatchRenameNamePositionType position) {
                auto self = weak.lock();
                if (!self) return;
                self->namePositionType = position;
                // The position changes only the resulting names, so the preview is refreshed and
                // the rule rows stay as they are.
                self->reloadPreview();
            };
            cell->setMenuType(BatchRenameMenuType::namePosition);
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<BatchRenameTextCell>(tableView.dequeueReusableCell("BatchRenameTextCell", indexPath));
        if (!cell) return std::make_shared<UITableViewCell>();
        // The stored text is put back, so a row keeps what was typed when it scrolls away or the
        // table reloads.
        if (auto field = cell->contentTextLabel.lock()) field->setText(text(*type));
        cell->setTextType(*type);
        const BatchRenameTextType madeFor = *type;
        cell->textChanged = [weak, madeFor](BatchRenameTextType changedType, const std::string& value) {
            auto self = weak.lock();
            // A reused row may still report for the type it had before.
            if (!self || changedType != madeFor) return;
            // text() gives access to the stored value itself, so this assignment is what the next
            // preview and the save will use.
            self->text(changedType) = value;
            self->reloadPreview();
        };
        return cell;
    }
    // Preview cells are made new each time instead of being dequeued, so they carry nothing over
    // from another row.
    auto cell = std::make_shared<UITableViewCell>(CGRect{0, 0, tableView.bounds().width(), 56});
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    if (indexPath.row() >= 0 && indexPath.row() < static_cast<int>(fileObjects.size()))
        cell->setContentConfiguration(previewConfiguration(static_cast<size_t>(indexPath.row())));
    return cell;
}

// The index must be valid for fileObjects; both callers check it. It also goes into previewText,
// so a file's place in the list can affect its name. The new name is the main line, the current
// one stands below it.
UIListContentConfiguration BatchRenameFileVC::previewConfiguration(size_t index) const {
    const auto& item = fileObjects[index];
    auto configuration = UIListContentConfiguration::subtitleCell();
    configuration.text = previewText(item->name(), item->isDirectory(), index);
    configuration.textColor = UIColor::named("TextColor").value_or(UIColor::label());
    configuration.secondaryText = item->name();
    configuration.secondaryTextColor = UIColor::secondaryLabel();
    return configuration;
}

void BatchRenameFileVC::reloadPreview() {
    // Only the preview rows change: the rule row being typed in keeps its field and focus.
    auto table = contentTableView.lock();
    if (!table) return;
    // Rows that have no cell at the moment are skipped. They get the current rules when
    // cellForRowAt builds them.
    for (size_t i = 0; i < fileObjects.size(); ++i)
        if (auto cell = table->cellForRow(IndexPath(static_cast<int>(i), 2))) cell->setContentConfiguration(previewConfiguration(i));
}

void BatchRenameFileVC::reloadRules() {
    if (auto table = contentTableView.lock()) table->reloadData();
}

// changeMode gets the preview refresh as a callback, and when it returns true the whole table is
// reloaded, because the new mode can have other rule rows and another footer.
void BatchRenameFileVC::modeChanged(BatchRenameModeType mode) {
    if (changeMode(mode, [this] { reloadPreview(); })) reloadRules();
}

// Checks a new name against the names all items had when the run began, the item's own included,
// so a name that sameName finds equal to its present one is refused as well. The clash is tested
// first and therefore wins when a name is also unacceptable. Both rename paths fill runNames_
// before they call this.
std::optional<NSError> BatchRenameFileVC::nameError(const std::string& newName) const {
    for (const auto& current : runNames_)
        if (BatchRename::sameName(newName, current))
            return NSError(kExistDomain, 999,
                           {{NSLocalizedDescriptionKey, localized("BatchRename.Alert.NameExists") + " (" + newName + ")"}});
    if (!BatchRename::isAcceptableFileName(newName))
        return NSError(kInvalidDomain, 998,
                       {{NSLocalizedDescriptionKey, localized("BatchRename.Alert.InvalidName") + " (" + newName + ")"}});
    return std::nullopt;
}

// Gives the two arguments of a move. For the drive types listed first, the target is just the new
// name and the source is left untouched. Otherwise both are paths without a leading slash:
// "/Docs/a.txt" renamed to "b.txt" in the folder "/Docs" gives "Docs/a.txt" and "Docs/b.txt".
std::pair<std::string, std::string> BatchRenameFileVC::moveSourceAndTarget(const FileObject& item,
                                                                           const std::string& newName) const {
    std::string source = item.path();
    if (fileSourceProvider) {
        switch (fileSourceProvider->type) {
        case FileSourceProviderType::AliyunDrive:
        case FileSourceProviderType::BaiduDrive:
        case FileSourceProviderType::Drive115:
        case FileSourceProviderType::Drive189: return {source, newName};
        default: break;
        }
    }
    source = withoutLeadingSlash(source);
    std::string folder;
    // The target folder is the one on screen: the source's own root when the source itself is
    // open, otherwise the selected folder.
    if (isSelectFileSource) {
        if (selectedFileSource) {
            folder = selectedFileSource->path;
            // A local source stores a file system path, while moves take paths relative to the
            // provider, so it is converted first.
            if (selectedFileSource->providerType == FileSourceProviderType::Local)
                folder = fileProvider ? fileProvider->relativePathOf(URL::fileURLWithPath(folder, true)) : std::string();
        }
    } else if (selectedFileFolderObject) {
        folder = selectedFileFolderObject->path();
    }
    // An empty folder becomes "/", and the slash is stripped again below, so a file at the root is
    // moved to just "b.txt".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return {source, withoutLeadingSlash(folder + newName)};
}

void BatchRenameFileVC::saveAction() {
    // Ends editing first, so the keyboard is gone before an alert or the progress display appears.
    view()->endEditing(true);
    if (isEmpty()) return closeScreen();
    // One name that would be hidden is enough to ask, and the question comes once for the whole
    // run.
    bool hidden = false;
    for (size_t i = 0; i < fileObjects.size(); ++i)
        hidden = hidden || BatchRename::isHiddenName(newFileName(*fileObjects[i], i));
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    // Kept as a closure because it runs either at once or later from the alert, by which time the
    // screen may be gone.
    auto start = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (std::dynamic_pointer_cast<DropboxFileProvider>(self->fileProvider))
            self->renameFilesInBatch();
        else
            self->renameFiles();
    };
    if (!hidden) return start();
    CXAlert::show(std::nullopt, localized("FileSource.Rename.HiddenFileExisted"), CXAlertType::warning, std::nullopt,
                  std::nullopt, std::nullopt, true, start);
}

// Renames each item with a move of its own. One failure does not stop the others: every item
// completes, then finishRename runs once with the last error stored, or none.
void BatchRenameFileVC::renameFiles() {
    ProgressHUD::show();
    runNames_.clear();
    std::vector<std::pair<std::shared_ptr<FileObject>, std::string>> work;
    for (size_t i = 0; i < fileObjects.size(); ++i) {
        // The names are recorded and the new ones computed on the main queue before any move
        // starts. Items change their names while the run goes on, so computing these later would
        // mix old and new.
        runNames_.push_back(fileObjects[i]->name());
        work.emplace_back(fileObjects[i], newFileName(*fileObjects[i], i));
    }
    // Only touched on the main queue, so it needs no lock.
    auto finished = std::make_shared<size_t>(0);
    const size_t total = work.size();
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    batchRenameFileQueue->async([weak, work, finished, total] {
        auto self = weak.lock();
        if (!self) return;
        auto group = DispatchGroup::make();
        auto runError = std::make_shared<RunError>();
        for (const auto& [item, newName] : work) {
            // Entered before the move starts, because renameFile can complete at once, for example
            // on a refused name, and leave must not come before enter.
            group->enter();
            self->renameFile(item, newName,
                             [weak, group, runError, finished, total, item, newName](std::optional<NSError> error) {
                if (error) {
                    std::lock_guard<std::mutex> hold(runError->lock);
                    runError->error = error;
                }
                // Queued before leave(). The main queue runs blocks in order, so all names are
                // applied before the finishRename block that follows the group.
                DispatchQueue::main()->async([weak, finished, total, item, newName, ok = !error] {
                    ++*finished;
                    // Failed items count too: with four files the bar goes 0.25, 0.5, 0.75, 1
                    // whatever the results are.
                    ProgressHUD::showProgress(static_cast<double>(*finished) / static_cast<double>(total));
                    if (auto self = weak.lock(); self && ok) self->applyNewName(item, newName);
                });
                group->leave();
            });
        }
        // The queue is copied out so the strong pointer can be dropped. While the moves are
        // pending, this block no longer keeps the screen alive.
        auto queue = self->batchRenameFileQueue;
        self.reset();
        group->notify(queue, [weak, runError] {
            std::optional<NSError> error;
            {
                std::lock_guard<std::mutex> hold(runError->lock);
                error = runError->error;
            }
            DispatchQueue::main()->async([weak, error] {
                if (auto self = weak.lock()) self->finishRename(error);
            });
        });
    });
}

// Checks and moves one item. Every path ends in one call of completion, which renameFiles needs to
// balance its group. That call can come before this method returns.
void BatchRenameFileVC::renameFile(std::shared_ptr<FileObject> item, const std::string& newName,
                                   OperationCompletion completion) {
    if (auto refused = nameError(newName)) return completion(refused);
    auto provider = fileProvider;
    if (!provider) {
        // Nothing to rename with: the item still completes, so the run ends.
        return completion(NSError(kInvalidDomain, 997, {{NSLocalizedDescriptionKey, localized("Alert.Title.Failed")}}));
    }
    auto [source, target] = moveSourceAndTarget(*item, newName);
    // Some providers read the item's kind from a suffix on the source. Premiumize gets the path
    // with it, as in "Docs/a.txt@file"; Yun139 and Drive189 get the resource identifier with it
    // instead of the path.
    const std::string kind = item->isDirectory() ? "@folder" : "@file";
    if (std::dynamic_pointer_cast<PremiumizeFileProvider>(provider))
        source += kind;
    else if (std::dynamic_pointer_cast<Yun139FileProvider>(provider) || std::dynamic_pointer_cast<Drive189FileProvider>(provider))
        source = item->resourceIdentifier().value_or("") + kind;
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    // Shared by the plain move and the Alist fallback. The privacy step comes before completion
    // because it reads the folder's old name, and completion leads to the new one being applied.
    auto succeeded = [weak, item, completion] {
        if (auto self = weak.lock();
            self && self->fileSourceProvider && self->selectedFileSource && item->isDirectory())
            self->removePrivacyFolders(self->fileSourceProvider->type, self->selectedFileSource->id, item);
        completion(std::nullopt);
    };
    // Held weakly, so a pending completion doesn't keep the provider alive. If it is gone, the
    // move's error is reported without a second try.
    std::weak_ptr<FileProvider> weakProvider = provider;
    provider->moveItem(source, target, [weakProvider, source, newName, succeeded, completion](std::optional<NSError> error) {
        if (!error) return succeeded();
        auto webdav = std::dynamic_pointer_cast<WebDAVFileProvider>(weakProvider.lock());
        if (!webdav || !webdav->isAlistWebDav()) return completion(error);
        // Alist's WebDAV refuses some moves that its own API does.
        webdav->alistRename(source, newName, [succeeded, completion, error](bool renamed) {
            if (renamed) return succeeded();
            completion(error);
        });
    });
}

// Sends all renames as one job. New names are applied only if the job as a whole reports no error,
// unlike renameFiles, where each item counts by itself.
void BatchRenameFileVC::renameFilesInBatch() {
    ProgressHUD::show();
    runNames_.clear();
    std::vector<std::string> names;
    for (size_t i = 0; i < fileObjects.size(); ++i) {
        runNames_.push_back(fileObjects[i]->name());
        names.push_back(newFileName(*fileObjects[i], i));
    }
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    // A copy of the list, so that items[i] and names[i] still belong together when the answer
    // comes.
    auto items = fileObjects;
    moveFilesInBatch(items, names, [weak, items, names](std::optional<NSError> error) {
        // File objects and the screen change on the main queue only. If the screen has closed
        // meanwhile, the result is dropped.
        DispatchQueue::main()->async([weak, items, names, error] {
            auto self = weak.lock();
            if (!self) return;
            if (!error)
                for (size_t i = 0; i < items.size(); ++i)
                    self->applyNewName(items[i], names[i]);
            self->finishRename(error);
        });
    });
}

void BatchRenameFileVC::moveFilesInBatch(const FileObjects& items, const std::vector<std::string>& names,
                                         OperationCompletion completion) {
    // All names are checked before anything is sent, so a single refused name stops the whole job
    // with no file moved.
    for (const auto& name : names)
        if (auto refused = nameError(name)) return completion(refused);
    std::vector<std::string> sources, targets;
    for (size_t i = 0; i < items.size() && i < names.size(); ++i) {
        // Sources and targets are paired by index, so both lists grow together in the same pass.
        sources.push_back(withoutLeadingSlash(items[i]->path()));
        // The by-name kinds never reach here: Dropbox addresses by path.
        std::string folderTarget = moveSourceAndTarget(*items[i], names[i]).second;
        targets.push_back(folderTarget);
    }
    auto dropbox = std::dynamic_pointer_cast<DropboxFileProvider>(fileProvider);
    if (!dropbox) return completion(NSError(kInvalidDomain, 997, {{NSLocalizedDescriptionKey, localized("Alert.Title.Failed")}}));
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    // The privacy step runs before completion for the same reason as in renameFile: it needs the
    // folders' old names.
    dropbox->moveBatch(sources, targets, [weak, items, completion](std::optional<NSError> error) {
        // Folders renamed in one job lose their privacy marks as they do one by one.
        if (auto self = weak.lock(); self && !error && self->fileSourceProvider && self->selectedFileSource)
            for (const auto& item : items)
                if (item->isDirectory())
                    self->removePrivacyFolders(self->fileSourceProvider->type, self->selectedFileSource->id, item);
        completion(error);
    });
}

// Deletes the privacy entries stored under a folder's old path. The path is worked out at once on
// the calling queue, while the waiting and the database work happen on a global queue.
void BatchRenameFileVC::removePrivacyFolders(FileSourceProviderType providerType, const UUID& fileSourceID,
                                             std::shared_ptr<FileObject> folder) {
    // Read now: the folder takes its new name on the main queue later.
    std::string oldPath = folder->realPath();
    const bool byName = isFileIDBased(providerType);
    // For these types the path is put together from names instead. Parents "Movies" and "2020"
    // with the folder "Old" give "/Movies/2020/Old"; a parent with a driveDisk() is left out.
    if (byName) {
        oldPath.clear();
        for (const auto& parent : parentFileFolderObjects)
            if (!parent->driveDisk()) oldPath += "/" + parent->name();
        oldPath += "/" + folder->name();
    }
    std::weak_ptr<BatchRenameFileVC> weak = std::static_pointer_cast<BatchRenameFileVC>(shared_from_this());
    // Copied here with the provider, so the background block doesn't have to read the controller's
    // members.
    std::string rootPath = selectedFileSource ? selectedFileSource->path : std::string("/");
    auto provider = fileProvider;
    DispatchQueue::global()->async([weak, providerType, fileSourceID, oldPath, byName, rootPath, provider] {
        if (!weak.lock()) return;
        std::optional<std::string> rootName;
        // The root's name is asked for only when the path is made of names and the source starts
        // below "/". Otherwise rootName stays empty and nothing waits.
        if (byName && rootPath != "/" && provider) {
            ProgressHUD::show();
            // Both are shared with the callback, which can still fire after the wait has given up
            // and must then find them alive.
            auto answered = std::make_shared<DispatchSemaphore>(0);
            auto name = std::make_shared<std::optional<std::string>>();
            provider->attributesOfItem(rootPath, [answered, name](std::shared_ptr<FileObject> item, std::optional<NSError>) {
                if (item) *name = item->name();
                answered->signal();
            });
            // Blocks this background thread, not the main queue, until the answer comes or 60
            // seconds have passed.
            bool inTime = answered->wait(kRootNameWaitSeconds);
            ProgressHUD::dismiss();
            // Without an answer in time nothing is deleted: the entries stay as they were.
            if (!inTime) {
                CXLogger::info("attributesOfItem of the source folder did not answer; privacy folders kept");
                return;
            }
            rootName = *name;
        }
        auto& db = LocalDBManager::shared();
        auto folders = db.fetchPrivacyFolders(providerType, fileSourceID, oldPath);
        if (!folders || folders->empty()) return;
        db.deletePrivacyFolders(*folders, fileSourceID, rootName);
    });
}

// Brings a file object in line with a finished rename. Runs on the main queue, once for each item
// that succeeded.
void BatchRenameFileVC::applyNewName(const std::shared_ptr<FileObject>& item, const std::string& newName) {
    renamedSomething_ = true;
    // Replaces what follows the last slash: "/Docs/a.txt" with "b.txt" gives "/Docs/b.txt". A path
    // without a slash becomes the new name alone.
    auto renamedPath = [&](const std::string& path) {
        auto slash = path.rfind('/');
        return slash == std::string::npos ? newName : path.substr(0, slash + 1) + newName;
    };
    // Drives that address by id keep their paths; the others address by the name.
    if (!std::dynamic_pointer_cast<Yun139FileProvider>(fileProvider) &&
        !std::dynamic_pointer_cast<Drive189FileProvider>(fileProvider))
        item->setPath(renamedPath(item->path()));
    // An empty real path stays empty, so the item doesn't gain a path it never had.
    if (!item->realPath().empty()) item->setRealPath(renamedPath(item->realPath()));
    item->setName(newName);
}

// Ends both kinds of run on the main queue. Without an error it tells the opener and closes; with
// one it stays open and shows an alert.
void BatchRenameFileVC::finishRename(std::optional<NSError> error) {
    ProgressHUD::dismiss();
    if (!error) {
        // Cleared first, because closeScreen would otherwise call changed a second time.
        renamedSomething_ = false;
        if (changed) changed();
        return closeScreen();
    }
    // Items that did succeed have new names by now, so their current and previewed names have to
    // be worked out again. renamedSomething_ stays set, and closing later still tells the opener.
    reloadPreview();
    CXLogger::error("Failed to rename file: " + error->localizedDescription());
    std::optional<std::string> title = localized("Alert.Title.Failed");
    std::string message = error->localizedDescription();
    // For a forbidden or conflict answer the message says it all and the title is dropped. Other
    // HTTP errors show their own description, and errors that are not HTTP keep the localized one.
    if (auto http = FileProviderHTTPError::from(*error)) {
        if (http->code == FileProviderHTTPErrorCode::forbidden) {
            title.reset();
            message = localized("BatchRename.Failed.Permission");
        } else if (http->code == FileProviderHTTPErrorCode::conflict) {
            title.reset();
            message = localized("BatchRename.Alert.NameExists");
        } else {
            message = http->description();
        }
    }
    CXAlert::show(title, message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt, false);
}

void BatchRenameFileVC::dismissAction() { closeScreen(); }

void BatchRenameFileVC::closeScreen() {
    // Some items already carry new names: the opener lists again.
    if (renamedSomething_ && changed) changed();
    // Reset so that closing again does not tell the opener twice.
    renamedSomething_ = false;
    dismiss(true);
}
