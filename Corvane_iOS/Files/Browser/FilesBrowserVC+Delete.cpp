// Deleting the browser's items and moving them to a drive's trash: the confirmations, the
// request forms each drive expects, one HUD per run and the report at its end.
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/UIKit/ProgressHUD.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

// The 123 drive takes at most this many ids per trash or delete call.
constexpr size_t kDrive123ChunkSize = 100;
// The drives update their quota a moment after a delete.
constexpr double kQuotaRefreshDelay = 3.0;

// Strips one slash at most: "/Shows/a.mkv" becomes "Shows/a.mkv", "//a" becomes "/a", and both "/"
// and "" give an empty string. The empty check has to come first, since front() on an empty string
// is undefined.
std::string withoutLeadingSlash(const std::string& path) {
    return !path.empty() && path.front() == '/' ? path.substr(1) : path;
}

std::string kindSuffix(const FileObject& item) {
    return item.isDirectory() ? "@folder" : "@file";
}

// One item's request text for providers addressed item by item.
std::string singleForm(const FileProvider* provider, const FileObject& item) {
    // The first matching provider decides the form. With id "12" in parent "7" the text is "12@7".
    // A missing id or parent leaves its side empty, but the "@" stays, so the text still has two
    // parts.
    if (dynamic_cast<const Drive115FileProvider*>(provider))
        return item.resourceIdentifier().value_or("") + "@" + item.parent().value_or("");
    // The path with its kind appended: a folder "/Shows" gives "Shows@folder", a file "/a.mkv"
    // gives "a.mkv@file".
    if (dynamic_cast<const PremiumizeFileProvider*>(provider))
        return withoutLeadingSlash(item.path()) + kindSuffix(item);
    // These two are addressed by id instead of path, as in "12@file"; an item without an id sends
    // the bare suffix.
    if (dynamic_cast<const Yun139FileProvider*>(provider) || dynamic_cast<const Drive189FileProvider*>(provider))
        return item.resourceIdentifier().value_or("") + kindSuffix(item);
    // A WebDAV collection is addressed with its closing slash: nginx refuses (409) a DELETE of a
    // folder without it.
    if (dynamic_cast<const WebDAVFileProvider*>(provider) && item.isDirectory() && !item.path().ends_with("/"))
        return withoutLeadingSlash(item.path()) + "/";
    // Reached by the remaining providers, and by WebDAV for files and for folders whose path
    // already ends in a slash.
    return withoutLeadingSlash(item.path());
}

// Joins the half-open range [from, to) with commas. The comma is tied to i > from rather than to i
// > 0, so a later chunk does not begin with one. The caller must keep `to` within parts.size(),
// and an empty range gives an empty string.
std::string join(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i)
        text += (i > from ? "," : "") + parts[i];
    return text;
}

// The items of one request: a chunk of the selection, or a single item.
struct Request {
    // Text and items must describe the same files: the provider sees only the text, while BatchRun
    // books the items as deleted when that request succeeds.
    std::string text;
    FileObjects items;
};

// Cuts the selection into requests of at most kDrive123ChunkSize paths. 250 items give the ranges
// 0 to 100, 100 to 200 and 200 to 250; an empty selection gives no request at all.
std::vector<Request> drive123Chunks(const FileObjects& items) {
    std::vector<std::string> paths;
    // One path per item in the same order, so an index range means the same files in `paths` and
    // in `items`.
    for (const auto& item : items)
        paths.push_back(withoutLeadingSlash(item->path()));
    std::vector<Request> chunks;
    for (size_t from = 0; from < items.size(); from += kDrive123ChunkSize) {
        // The min keeps the last chunk inside the selection: with 250 items and from at 200 it
        // yields 250, not 300.
        const size_t to = std::min(items.size(), from + kDrive123ChunkSize);
        chunks.push_back({join(paths, from, to), FileObjects(items.begin() + long(from), items.begin() + long(to))});
    }
    return chunks;
}

// What one run shares between the providers' completions, which arrive on their own queues.
class BatchRun {
public:
    // Called from the completions, possibly several at once, hence the lock. A request counts as a
    // whole: on an error its items are dropped here and so never appear in deleted(). A failure
    // that belongs to no items is recorded with an empty list.
    void record(const std::optional<NSError>& error, const FileObjects& items) {
        std::lock_guard lock(mutex_);
        if (error)
            error_ = error; // the failure reported last stays
        else
            deleted_.insert(deleted_.end(), items.begin(), items.end());
    }
    // Returns a copy taken under the lock, so the caller can keep using it while other completions
    // still record.
    std::optional<NSError> error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    // Takes the lock through error(). The mutex is not recursive, so this must not be called from
    // a method that already holds it.
    bool failed() const { return error().has_value(); }
    // The items whose request succeeded, in selection order.
    FileObjects deleted(const FileObjects& selection) const {
        // deleted_ is in the order the requests completed, so it serves only as a set here and the
        // result is built by walking the selection. Items are matched by pointer: `selection` must
        // hold the same objects that were sent, not equal copies.
        std::lock_guard lock(mutex_);
        std::set<const FileObject*> done;
        for (const auto& item : deleted_)
            done.insert(item.get());
        FileObjects ordered;
        for (const auto& item : selection)
            if (done.count(item.get())) ordered.push_back(item);
        return ordered;
    }

private:
    // Mutable so that the const readers can lock it; it guards both fields below.
    mutable std::mutex mutex_;
    std::optional<NSError> error_;
    // Grows in completion order, which is why deleted() sorts it back by the selection.
    FileObjects deleted_;
};

// Zero and one share the singular text. From two on, the first "%d" of the localized text is
// replaced by the number, so 12 items put "12" in its place; a translation without "%d" is shown
// unchanged.
std::string countedMessage(size_t count) {
    if (count < 2) return localized("BatchDelete.Alert.File.Title");
    std::string text = localized("BatchDelete.Alert.Files.Title");
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

// For these account types the confirmations of a removal use the trash wording even when the
// caller did not ask for a move to trash. Without an account the answer is false and the delete
// wording is used.
bool trashesOnEveryRemoval(const std::optional<FileSourceProvider>& account) {
    return account && (account->type == FileSourceProviderType::Drive115 ||
                       account->type == FileSourceProviderType::Drive189);
}

} // namespace

// ---- Confirmations --------------------------------------------------------------------------

namespace {
// The alert's action holds the screen weakly, so an open alert does not keep a closed browser
// alive; if the screen is gone by then, nothing runs. `run` gets the screen as a reference that is
// valid only during the call.
void confirm(const std::string& message, std::weak_ptr<FilesBrowserVC> weak,
             std::function<void(FilesBrowserVC&)> run) {
    CXAlert::show(std::nullopt, message, CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt, true,
                  [weak, run] {
                      if (auto self = weak.lock()) run(*self);
                  });
}
} // namespace

// isMoveToTrash changes the wording only: both messages lead to removeSelectedFiles. Just the
// count is taken here; the selection itself is read again when the action runs.
void FilesBrowserVC::confirmRemoveSelectedFiles(bool isMoveToTrash) {
    const size_t count = selectedFileObjects().size();
    const std::string message = isMoveToTrash || trashesOnEveryRemoval(fileSourceProvider)
                                    ? localized("BatchMoveToTrash.Alert.File.Title")
                                    : countedMessage(count);
    confirm(message, weakSelf(), [](FilesBrowserVC& self) { self.removeSelectedFiles(); });
}

// The permanent variant, so the trash wording is not considered for any account type.
void FilesBrowserVC::confirmDeleteSelectedFiles() {
    confirm(countedMessage(selectedFileObjects().size()), weakSelf(),
            [](FilesBrowserVC& self) { self.deleteSelectedFiles(); });
}

// The action captures the file itself, not a row, so a listing that reloads while the alert is
// open cannot redirect the removal to another item.
void FilesBrowserVC::confirmRemoveFile(const std::shared_ptr<FileObject>& file, bool isMoveToTrash) {
    const std::string message = isMoveToTrash || trashesOnEveryRemoval(fileSourceProvider)
                                    ? localized("BatchMoveToTrash.Alert.File.Title")
                                    : localized("BatchDelete.Alert.File.Title");
    confirm(message, weakSelf(), [file](FilesBrowserVC& self) { self.removeFile(file); });
}

void FilesBrowserVC::confirmDeleteFile(const std::shared_ptr<FileObject>& file) {
    confirm(localized("BatchDelete.Alert.File.Title"), weakSelf(),
            [file](FilesBrowserVC& self) { self.deleteFile(file); });
}

// ---- Batch runs -----------------------------------------------------------------------------

namespace {

// Drops the privacy records of a deleted folder when the browser knows its source. Any queue:
// the browser's fields are read on the main queue.
void forgetPrivacyFolder(std::weak_ptr<FilesBrowserVC> weak, const std::shared_ptr<FileObject>& item) {
    // Plain files return before any hop to the main queue.
    if (!item->isDirectory()) return;
    DispatchQueue::main()->async([weak, item] {
        auto screen = weak.lock();
        // The account gives the type and the source gives the id that removePrivacyFolder needs.
        // Either may be unset by the time this block runs.
        if (!screen || !screen->fileSourceProvider || !screen->selectedFileSource) return;
        screen->removePrivacyFolder(screen->fileSourceProvider->type, screen->selectedFileSource->id, item);
    });
}

using Send = std::shared_ptr<Progress> (FileProviderOperations::*)(const std::string&, OperationCompletion);

// Sends one request per entry, all at once; each completion records its outcome and, when
// `forgetFolders`, drops the privacy records of its deleted folders.
void sendAll(const std::shared_ptr<FileProvider>& provider, Send send, const std::vector<Request>& requests,
             const std::shared_ptr<BatchRun>& run, const std::shared_ptr<DispatchGroup>& group,
             std::weak_ptr<FilesBrowserVC> weak, bool forgetFolders) {
    // All requests go out without waiting for each other, so completions may come in any order. An
    // empty list enters nothing, and the group is then finished from the start.
    for (const auto& request : requests) {
        // Entered before the request is sent: a completion that answers at once would otherwise
        // leave a group it had not entered, or let a waiter through too early.
        group->enter();
        // Copied because the completion outlives `requests`, which is often a temporary of the
        // caller.
        auto items = request.items;
        ((*provider).*send)(request.text, [run, group, weak, items, forgetFolders](std::optional<NSError> error) {
            // The outcome is recorded before the group is left, so whoever waits on the group, or
            // is notified by it, sees the results of every request.
            run->record(error, items);
            if (!error && forgetFolders)
                for (const auto& item : items)
                    forgetPrivacyFolder(weak, item);
            group->leave();
        });
    }
}

// With one item per request, a failure affects that item alone and the others still count as
// deleted.
std::vector<Request> perItem(const FileProvider* provider, const FileObjects& items) {
    std::vector<Request> requests;
    for (const auto& item : items)
        requests.push_back({singleForm(provider, *item), {item}});
    return requests;
}

} // namespace

void FilesBrowserVC::removeSelectedFiles() {
    ProgressHUD::show();
    // The selection is taken before the work moves to the background queue, so later changes in
    // the views do not alter what this run sends or reports.
    const FileObjects items = selectedFileObjects();
    auto weak = weakSelf();
    batchDeleteFileQueue->async([weak, items] {
        auto self = weak.lock();
        // A screen closed meanwhile must not leave the HUD over the next one.
        if (!self) return ProgressHUD::dismiss();
        auto run = std::make_shared<BatchRun>();
        auto group = DispatchGroup::make();
        auto provider = self->fileProvider;
        if (!provider) {
            // Recorded without items. Nothing has entered the group, so the notify below goes
            // straight to finishBatchRun with this error and an empty list.
            run->record(NSError{"Lumora", 0, {{NSLocalizedDescriptionKey, "No file provider."}}}, {});
        } else if (dynamic_cast<Drive123FileProvider*>(provider.get())) {
            sendAll(provider, &FileProviderOperations::removeItem, drive123Chunks(items), run, group, weak, false);
            // The chunks' folders lose their privacy records only when every chunk went.
            group->wait();
            // With 250 items and a failed second chunk, the other 150 still reach finishBatchRun
            // as deleted, yet no folder loses its records. That is also why sendAll got false for
            // forgetFolders.
            if (!run->failed())
                for (const auto& item : items)
                    forgetPrivacyFolder(weak, item);
        } else if (dynamic_cast<Drive115FileProvider*>(provider.get())) {
            // One request for the whole selection: the files' ids, then the folder of the last.
            std::string ids;
            for (const auto& item : items)
                ids += (ids.empty() ? "" : ",") + item->path();
            // The empty check protects back(), which is undefined on an empty list. As the whole
            // selection is one request, it succeeds or fails as a unit.
            const std::string parent = items.empty() ? "" : items.back()->parent().value_or("");
            sendAll(provider, &FileProviderOperations::removeItem, {{ids + "@" + parent, items}}, run, group, weak,
                    true);
        } else {
            sendAll(provider, &FileProviderOperations::removeItem, perItem(provider.get(), items), run, group, weak,
                    true);
        }
        // Gives up the strong reference before the remaining wait, so requests still under way
        // hold the screen only weakly and it can close in the meantime.
        self.reset();
        // Runs on the main queue once all requests have left the group. `run` is kept alive by
        // this capture and by the completions.
        group->notify(DispatchQueue::main(), [weak, run, items] {
            if (auto self = weak.lock()) self->finishBatchRun(run->error(), run->deleted(items));
            else ProgressHUD::dismiss();
        });
    });
}

// Same frame as removeSelectedFiles, but through deleteItem: the 123 drive needs two rounds, the
// other providers get one request per item.
void FilesBrowserVC::deleteSelectedFiles() {
    ProgressHUD::show();
    const FileObjects items = selectedFileObjects();
    auto weak = weakSelf();
    batchDeleteFileQueue->async([weak, items] {
        auto self = weak.lock();
        // A screen closed meanwhile must not leave the HUD over the next one.
        if (!self) return ProgressHUD::dismiss();
        auto run = std::make_shared<BatchRun>();
        auto group = DispatchGroup::make();
        auto provider = self->fileProvider;
        if (!provider) {
            run->record(NSError{"Lumora", 0, {{NSLocalizedDescriptionKey, "No file provider."}}}, {});
        } else if (dynamic_cast<Drive123FileProvider*>(provider.get())) {
            const auto chunks = drive123Chunks(items);
            // The drive deletes for good only what is in its trash: trash every chunk first.
            auto trash = std::make_shared<BatchRun>();
            // The trash round has its own run and group. Its successes mean only that items
            // reached the trash, and in `run` they would be reported as deleted.
            auto trashGroup = DispatchGroup::make();
            sendAll(provider, &FileProviderOperations::removeItem, chunks, trash, trashGroup, weak, false);
            // Blocks the batch queue, not the main queue, until every trash request has answered;
            // without it a delete could overtake the trashing it depends on.
            trashGroup->wait();
            // Only the error is carried over, with no items. The deletes are sent either way, and
            // a run with a trash failure ends as failed even if all of them succeed, while the
            // chunks they removed still count as deleted.
            if (auto error = trash->error()) run->record(error, {});
            sendAll(provider, &FileProviderOperations::deleteItem, chunks, run, group, weak, false);
            group->wait();
            if (!run->failed())
                for (const auto& item : items)
                    forgetPrivacyFolder(weak, item);
        } else {
            std::vector<Request> requests;
            for (const auto& item : items)
                requests.push_back({withoutLeadingSlash(item->path()), {item}});
            sendAll(provider, &FileProviderOperations::deleteItem, requests, run, group, weak, true);
        }
        self.reset();
        group->notify(DispatchQueue::main(), [weak, run, items] {
            if (auto self = weak.lock()) self->finishBatchRun(run->error(), run->deleted(items));
            else ProgressHUD::dismiss();
        });
    });
}

// Main queue only, as it works on the views. `files` holds what was really deleted: on success the
// whole selection, on failure possibly a part of it or nothing.
void FilesBrowserVC::finishBatchRun(const std::optional<NSError>& error, const FileObjects& files) {
    ProgressHUD::dismiss();
    // A clean run needs no repair of the rows, because refreshContent loads the listing anew.
    if (!error) {
        setEditingMode();
        refreshContent();
        removeMediaItems(files);
        return;
    }
    // What went is gone from the source: it leaves the listing, the selection and the library
    // now, while the rest stays selected for another try.
    if (!files.empty()) {
        std::set<const FileObject*> gone;
        for (const auto& item : files)
            gone.insert(item.get());
        // Taken before fileObjects shrinks and the views reload, since both disturb a selection
        // that is kept by row.
        const FileObjects stillSelected = [&] {
            FileObjects kept;
            for (const auto& item : selectedFileObjects())
                if (!gone.count(item.get())) kept.push_back(item);
            return kept;
        }();
        std::erase_if(fileObjects, [&](const auto& item) { return gone.count(item.get()) > 0; });
        if (listTableView) {
            listTableView->reloadData();
            listCollectionView->reloadData();
            // Old selections are cleared in both views first: they stand for positions, and those
            // may now belong to other items.
            for (const auto& index : listTableView->indexPathsForSelectedRows())
                listTableView->deselectRow(index, false);
            for (const auto& index : listCollectionView->indexPathsForSelectedItems())
                listCollectionView->deselectItem(index, false);
            const bool grid = showsGrid();
            // Selects the survivors at their new positions. With A, B, C, D listed, B and C
            // selected and only B deleted, C moves from position 2 to 1 and is selected there.
            for (size_t position = 0; position < fileObjects.size(); ++position) {
                if (std::find(stillSelected.begin(), stillSelected.end(), fileObjects[position]) ==
                    stillSelected.end())
                    continue;
                const IndexPath index(int(position), 0);
                // Only the view on screen gets the selection back; the other one stays cleared.
                if (grid)
                    listCollectionView->selectItem(index, false, std::nullopt);
                else
                    listTableView->selectRow(index, false, UITableView::ScrollPosition::none);
            }
            updateSelectionToolbar();
        }
        removeMediaItems(files);
    }
    // Reported after the listing is corrected, so the screen behind the alert already shows what
    // is left.
    CXLogger::error("Failed to delete file: " + error->localizedDescription(), false);
    showFileOperationFailure(*error);
}

// Picks the text by kind of error: a forbidden answer gets the permission message without a title,
// other HTTP errors their own description, and everything else the localized description. It uses
// no screen state, which lets endWithoutProvider call it without an instance.
void FilesBrowserVC::showFileOperationFailure(const NSError& error) {
    if (auto http = FileProviderHTTPError::from(error)) {
        if (http->code == FileProviderHTTPErrorCode::forbidden) {
            CXAlert::show(std::nullopt, localized("BatchRename.Failed.Permission"), CXAlertType::error,
                          std::nullopt, std::nullopt, std::nullopt, false);
            return;
        }
        CXAlert::show(localized("Alert.Title.Failed"), http->description(), CXAlertType::error, std::nullopt,
                      std::nullopt, std::nullopt, false);
        return;
    }
    CXAlert::show(localized("Alert.Title.Failed"), error.localizedDescription(), CXAlertType::error,
                  std::nullopt, std::nullopt, std::nullopt, false);
}

// ---- Single items ---------------------------------------------------------------------------

namespace {

// Main queue: the end of a single run.
void finishSingle(FilesBrowserVC& screen, const std::optional<NSError>& error,
                  const std::shared_ptr<FileObject>& file) {
    // Comes before the branch so that the HUD is gone on success and on failure alike. After an
    // error the listing and the editing mode are left as they are.
    ProgressHUD::dismiss();
    if (error) {
        CXLogger::error("Failed to delete file: " + error->localizedDescription(), false);
        FilesBrowserVC::showFileOperationFailure(*error);
        return;
    }
    forgetPrivacyFolder(std::static_pointer_cast<FilesBrowserVC>(screen.shared_from_this()), file);
    screen.setEditingMode();
    screen.refreshContent();
    screen.removeMediaItems({file});
}

OperationCompletion onMain(std::weak_ptr<FilesBrowserVC> weak, std::shared_ptr<FileObject> file,
                           std::function<void(FilesBrowserVC&)> afterSuccess = {}) {
    // May be called on any queue; everything that touches the screen happens in the inner block.
    // With the screen gone only the HUD is dismissed, since no one is left to show an error to.
    return [weak, file, afterSuccess](std::optional<NSError> error) {
        DispatchQueue::main()->async([weak, file, error, afterSuccess] {
            auto self = weak.lock();
            if (!self) return ProgressHUD::dismiss();
            finishSingle(*self, error, file);
            // Runs after finishSingle and only on success. The test also covers the default empty
            // function, which would throw if called.
            if (!error && afterSuccess) afterSuccess(*self);
        });
    };
}

// Without a provider nothing can be sent: the run ends at once, reported as a failure.
bool endWithoutProvider(const std::shared_ptr<FileProvider>& provider) {
    // Callers have already shown the HUD and must return when this gives true, because they use
    // the provider right afterwards.
    if (provider) return false;
    ProgressHUD::dismiss();
    FilesBrowserVC::showFileOperationFailure(NSError{"Lumora", 0, {{NSLocalizedDescriptionKey, "No file provider."}}});
    return true;
}

} // namespace

void FilesBrowserVC::removeFile(const std::shared_ptr<FileObject>& file) {
    ProgressHUD::show();
    if (endWithoutProvider(fileProvider)) return;
    // singleForm builds the text this provider expects, the same as for one entry of a batch run.
    fileProvider->removeItem(singleForm(fileProvider.get(), *file), onMain(weakSelf(), file));
}

void FilesBrowserVC::deleteFile(const std::shared_ptr<FileObject>& file) {
    ProgressHUD::show();
    if (endWithoutProvider(fileProvider)) return;
    // A copy of its own, because refreshContent can replace fileProvider while a request is
    // running; both steps of a 123 delete must go to the same provider.
    auto provider = fileProvider;
    const std::string text = withoutLeadingSlash(file->path());
    // The quota bar of the drive shows the freed space a moment later.
    std::function<void(FilesBrowserVC&)> refreshQuota;
    if (dynamic_cast<AliyunDriveFileProvider*>(provider.get()))
        refreshQuota = [](FilesBrowserVC& self) { self.updateAliyunUpgradeView(); };
    else if (dynamic_cast<Drive189FileProvider*>(provider.get()))
        refreshQuota = [](FilesBrowserVC& self) { self.updateCloud189UpgradeView(); };
    else if (dynamic_cast<Drive115FileProvider*>(provider.get()))
        refreshQuota = [](FilesBrowserVC& self) { self.updateDrive115UpgradeView(); };
    // Stays empty for drives without a quota bar, and onMain then skips it.
    std::function<void(FilesBrowserVC&)> afterSuccess;
    if (refreshQuota) {
        afterSuccess = [refreshQuota](FilesBrowserVC& self) {
            // `self` is valid only during this call, while the block below runs after
            // kQuotaRefreshDelay, 3 seconds later. The weak pointer lets the screen close in
            // between.
            std::weak_ptr<FilesBrowserVC> weak = std::static_pointer_cast<FilesBrowserVC>(self.shared_from_this());
            DispatchQueue::main()->asyncAfter(kQuotaRefreshDelay, [weak, refreshQuota] {
                if (auto screen = weak.lock()) refreshQuota(*screen);
            });
        };
    }
    auto weak = weakSelf();
    // Holds all it needs by value, as it may run later from the trash completion, on whatever
    // queue that arrives. onMain does the hop back to the main queue.
    auto remove = [provider, text, weak, file, afterSuccess] {
        provider->deleteItem(text, onMain(weak, file, afterSuccess));
    };
    // Every other drive deletes in a single step.
    if (!dynamic_cast<Drive123FileProvider*>(provider.get())) return remove();
    // The 123 drive deletes for good only from its trash.
    provider->removeItem(text, [weak, file, remove](std::optional<NSError> error) {
        // The delete is sent only after the trashing succeeded. On an error it is skipped and the
        // run ends here through finishSingle, which also removes the HUD.
        if (!error) return remove();
        DispatchQueue::main()->async([weak, file, error] {
            auto self = weak.lock();
            if (!self) return ProgressHUD::dismiss();
            finishSingle(*self, error, file);
        });
    });
}
