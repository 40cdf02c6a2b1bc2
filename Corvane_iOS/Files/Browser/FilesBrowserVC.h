#pragma once
// The browser of one folder of one file source, as a list or a grid. A source's root opens in
// source root mode (isSelectFileSource); a tapped folder pushes another browser in sub-folder
// mode with the same source and account, so the navigation stack holds one browser per level.
//
// Main queue only. Listings, the open road and the played-progress fetch run on the global
// queue and come back to the main queue holding the browser weakly: a result for a browser that
// is gone is dropped.

#include "Corvane_iOS/Files/Setup/DriveSignIn.h"
#include "Corvane_iOS/App/Foundation/CXDebouncer.h"
#include "Corvane_iOS/Files/FileListFilters.h"
#include "Corvane_iOS/Files/FileListViews.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/Model/SmallDisplayRecords.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UISearchController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AliyunUpgradeBottomView;
class Cloud189UpgradeBottomView;
class Drive115UpgradeBottomView;
class FileProvider;
class UIBarButtonItem;
class UILabel;
class UIMenu;
class UIRefreshControl;

class FilesBrowserVC : public UIViewController,
                       public UITableViewDataSource,
                       public UITableViewDelegate,
                       public UICollectionViewDataSource,
                       public FileGridDelegate,
                       public UISearchResultsUpdating,
                       public UIContextMenuInteractionDelegate {
public:
    // The caller sets the rest (parentFileFolderObjects) and pushes it.
    static std::shared_ptr<FilesBrowserVC> make(std::optional<FileSource> fileSource,
                                                std::optional<FileSourceProvider> fileSourceProvider,
                                                std::shared_ptr<FileObject> folder, bool isSelectFileSource);
    ~FilesBrowserVC() override;

    // ---- State ------------------------------------------------------------------------------
    std::shared_ptr<UITableView> listTableView;
    std::shared_ptr<UICollectionView> listCollectionView;
    std::optional<FileSourceProvider> fileSourceProvider;
    std::optional<FileSource> selectedFileSource;
    FileObjects fileObjects;
    std::vector<std::string> privacyFolderPathes;
    std::vector<FileProgressInfo> mediaItemProgressList;
    // From the source's root down to the shown folder, the shown folder last.
    FileObjects parentFileFolderObjects;
    const std::shared_ptr<CXDebouncer> debouncer;
    std::shared_ptr<FileProvider> fileProvider;
    std::shared_ptr<FileObject> selectedFileFolderObject;
    bool isSelectFileSource = true;
    bool isLoading = true;
    bool loadFailed = false;
    bool isInEditing = false;
    FileFilterType fileFilterType = FileFilterType::all;
    std::shared_ptr<AliyunUpgradeBottomView> aliyunUpgradeView;
    std::shared_ptr<Cloud189UpgradeBottomView> cloud189UpgradeView;
    std::shared_ptr<Drive115UpgradeBottomView> drive115UpgradeView;
    bool hasLoad = false;
    std::optional<std::string> searchKey;
    // The sign-in methods, page values and scratch providers of the drive sign-in flows.
    const std::shared_ptr<DriveSignIn> signIn = DriveSignIn::make();
    const std::shared_ptr<DispatchQueue> batchDeleteFileQueue;
    const std::shared_ptr<DispatchQueue> getAliyunVipStatusAndSpaceInfoQueue;
    const std::shared_ptr<DispatchQueue> getCloud189VipStatusAndSpaceInfoQueue;
    const std::shared_ptr<DispatchQueue> getDrive115VipStatusAndSpaceInfoQueue;

    // Made on first use.
    std::shared_ptr<UIBarButtonItem> doneBtnItem();
    std::shared_ptr<UIRefreshControl> tableRefreshControl();
    std::shared_ptr<UIRefreshControl> collectionRefreshControl();
    std::shared_ptr<UIBarButtonItem> selectAllItem();
    std::shared_ptr<UILabel> selectCountLabel();
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem();
    std::shared_ptr<UIBarButtonItem> bottomActionItem();
    const std::shared_ptr<UISearchController>& searchController() const { return searchController_; }

    // ---- Screen ----------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void setEditing(bool editing, bool animated) override;

    void setupViews();
    void updateNavigationItems();
    void setupSearchController();
    void applyDisplayType();
    void setupEmptyDataSet();
    void emptyStateContent(EmptyStateView& view);
    // The Edit entry of the more menu.
    void enterEditingMode();
    // Leaves edit mode.
    void setEditingMode();
    void doneEditingAction();
    // The empty state's button after a failed load: sign in to the account again.
    void emptyStateButtonTapped(EmptyStateView& view);
    // The outcome of a sign-in started here, on the main queue.
    void signInFinished(std::optional<FileSourceProvider> record);
    // The answers of the 139, 189 and 115 sign-in pages (the router's notifications, with the
    // reopening URL under "url"), observed from the view's set-up. Only the browser that opened
    // the page exchanges the answer, once; the stored account becomes this browser's and the
    // folder is listed again.
    void observeSignInCallbacks();
    void handleYun139AuthCallback(const Notification& notification);
    void handleCloud189AuthCallback(const Notification& notification);
    void handleDrive115AuthCallback(const Notification& notification);
    void signInCallbackFinished(const DriveCallbackResult& result);
    // The current account's name, else the kind's owner title.
    std::string signInAccountName(FileSourceProviderType type) const;
    // "fileListDisplayType" 0 shows the grid; any other value the list.
    static bool showsGrid();
    // The more menu, built afresh from the current settings on every call: Edit, sorting,
    // folders first, the type filter, list or grid, visibility and the rescan.
    std::shared_ptr<UIMenu> moreMenu();
    std::shared_ptr<UIMenu> sortMenu();
    std::shared_ptr<UIMenu> filterMenu();
    std::shared_ptr<UIMenu> displayTypeMenu();
    std::shared_ptr<UIMenu> visibilityMenu();
    // The sort type the listing uses: the stored one, dateAdded when absent or out of range.
    static FileSortType currentSortType();
    // Choosing the current type flips its order; another type starts descending.
    void chooseSortType(FileSortType type);
    void toggleDirectoryFirst();
    void chooseFilterType(FileFilterType type);
    void chooseDisplayType(ListDisplayType type);
    void toggleHiddenFiles();
    // Showing hidden privacy folders asks the passcode first when the user requires it.
    void togglePrivacyFoldersVisibility();
    void toggleBottomInfoBar();

    // ---- Loading ---------------------------------------------------------------------------
    void refreshContent();
    void loadFileObjects();
    void loadContents(const std::string& path);
    void handleContentsResult(const FileObjects& files, const std::optional<NSError>& error);
    FileObjects sortFileObjects(const FileObjects& items) const;
    static FileObjects filterFileObjects(const FileObjects& items, FileFilterType type);
    static FileObjects searchFileObjects(const FileObjects& items, const std::string& key);
    FileObjects removeLocalPrivacyFolders(const FileObjects& items) const;
    FileObjects removePrivacyFolders(const FileObjects& items) const;
    FileObjects prepareForScrape(const FileObjects& items) const;
    void showLoadFailed();
    void handleProgressChanged();
    void updateSearchResultsForSearchController(UISearchController& searchController) override;
    // "/" and the names of the parents that are no drive disks, then the item's.
    std::string namePath(const FileObject& item) const;
    // What privacyFolderPathes holds for this item (its realPath, below Documents for Local
    // sources, or its name path on drives addressed by id).
    std::string privacyPath(const FileObject& item) const;
    bool isPrivacyFolder(const FileObject& item) const;

    // The drive quota bars. At the root of a source on the matching drive each update makes its
    // bar once (hidden, at the foot of the view), fetches the drive's answers on the drive's own
    // queue and fills the bar; the show rule (DriveQuotaFetch::showsBar) is applied only after a
    // fetch whose requests all succeeded. The 115 bar's upgrade goes to the drive's page.
    void updateAliyunUpgradeView();
    void updateCloud189UpgradeView();
    void updateDrive115UpgradeView();
    // The app became active again: the current drive's bar is fetched again.
    void handleBecomeActive();
    // Edit mode hides every bar; leaving it brings back the current drive's bar at a root,
    // unless "showBottomInfoBar" is off.
    void hideQuotaBars();
    void restoreQuotaBar();
    // The bottom room the list and grid keep beyond the safe area once a bar is placed.
    double quotaBarRoom() const;

    // ---- Cells and selection ---------------------------------------------------------------
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                  const IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    void didDeselectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    bool shouldBeginMultipleSelectionInteraction(UITableView& tableView, const IndexPath& indexPath) override;
    void didBeginMultipleSelectionInteraction(UITableView& tableView, const IndexPath& indexPath) override;
    int numberOfItemsInSection(UICollectionView& collectionView, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& collectionView,
                                                        const IndexPath& indexPath) override;
    void didSelectItemAt(UICollectionView& collectionView, const IndexPath& indexPath) override;
    void didDeselectItemAt(UICollectionView& collectionView, const IndexPath& indexPath) override;
    bool shouldBeginMultipleSelectionInteraction(UICollectionView& collectionView,
                                                 const IndexPath& indexPath) override;
    void didBeginMultipleSelectionInteraction(UICollectionView& collectionView,
                                              const IndexPath& indexPath) override;
    std::optional<std::string> watchedProgressText(const FileObject& item) const;
    void updateSelectionToolbar();
    FileObjects selectedFileObjects() const;
    void openItem(const IndexPath& indexPath, bool inGrid);
    // The select-all item of edit mode: everything selected deselects all, else selects all.
    void handleSelectAllAction();
    std::shared_ptr<UIMenu> bottomActionMenu();

    // The menu of the item under a long press or right click.
    std::shared_ptr<UIContextMenuConfiguration>
    configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) override;
    // The menu of one item, by its kind and the drive's (none for a file without provider);
    // every item asked for is recorded in menuItems.
    std::shared_ptr<UIMenu> contextMenu(const std::shared_ptr<FileObject>& item, const FileSource& source);
    FileObjects menuItems;

    // ---- File actions ----------------------------------------------------------------------
    void batchRenameSelected();
    void downloadSelected();
    void refreshFolderMedia(const std::shared_ptr<FileObject>& folder, const FileSource& fileSource);
    void showRenameAlert(const std::shared_ptr<FileObject>& item);
    void confirmRename(const std::shared_ptr<FileObject>& item, const std::string& newName);
    void rename(const std::shared_ptr<FileObject>& item, const std::string& newName);
    void download(const std::shared_ptr<FileObject>& item, const FileSource& fileSource);
    void showDownloadAdded(bool success, const std::optional<std::string>& message);

    // ---- Opening ---------------------------------------------------------------------------
    void playFileObject(const std::shared_ptr<FileObject>& fileObject);
    // Whether this browser is still in its navigation stack.
    bool isInNavigationStack() const;

    // How many loads were started; a result is applied only when it answers the latest one.
    uint64_t loadGeneration() const { return loadGeneration_; }

    // ---- Deleting and moving to the trash ----------------------------------------------------
    // Confirmations (main queue); OK starts the matching run. isMoveToTrash: the trash action
    // rather than the plain removal.
    void confirmRemoveSelectedFiles(bool isMoveToTrash);
    void confirmDeleteSelectedFiles();
    void confirmRemoveFile(const std::shared_ptr<FileObject>& file, bool isMoveToTrash);
    void confirmDeleteFile(const std::shared_ptr<FileObject>& file);
    void removeSelectedFiles();
    void deleteSelectedFiles();
    void removeFile(const std::shared_ptr<FileObject>& file);
    void deleteFile(const std::shared_ptr<FileObject>& file);
    // Main queue: the end of a batch run; `files` are the items it deleted (all of them when
    // `error` is empty). After a failure those still leave the listing, the selection and the
    // library before the failure is shown.
    void finishBatchRun(const std::optional<NSError>& error, const FileObjects& files);
    // The failure alert of a delete or rename (a 403 gets the permission text).
    static void showFileOperationFailure(const NSError& error);

    // ---- Privacy folders ---------------------------------------------------------------------
    // The folder's context-menu toggle: unsets a folder the store holds, else asks and sets it.
    void togglePrivacyFolder(const std::shared_ptr<FileObject>& folder, const FileSource& source);

    // ---- Library bookkeeping after deletes and renames ---------------------------------------
    void removeMediaItems(const FileObjects& files);
    void removePrivacyFolder(FileSourceProviderType providerType, const UUID& fileSourceID,
                             const std::shared_ptr<FileObject>& fileObject);
    void refreshCurrentFolderMedia();
    // A single rename's completion (any queue): Alist shares retry through Alist.
    void renameFinished(const std::optional<NSError>& error, const std::string& sourcePath,
                        const std::string& newName, const std::shared_ptr<FileObject>& fileObject);
    // On a worker: the name of the item the source's path points to, asked from `provider` under
    // the progress HUD and waited for at most the provider's request time-out; none after a
    // failure or silence (both shown as "PrivacyFolder.Set.Failed").
    static std::optional<std::string> lookUpRootFolderName(const std::shared_ptr<FileProvider>& provider,
                                                           const std::string& path);

private:
    FilesBrowserVC();
    std::shared_ptr<FilesBrowserVC> self();
    std::weak_ptr<FilesBrowserVC> weakSelf();
    // Runs a listing's completion on the main queue for the load that asked for it.
    std::function<void(FileObjects, std::optional<NSError>)> resultHandler(uint64_t generation);
    void failOnMain(uint64_t generation);
    void observeBecomeActive();
    void makeRoomForQuotaBar();
    void configureCellCommon(UIView& contentView, const FileObject& item, bool grid,
                             const std::shared_ptr<UIImageView>& icon, const std::shared_ptr<UILabel>& name,
                             const std::shared_ptr<UILabel>& detail);

    std::shared_ptr<UISearchController> searchController_;
    std::shared_ptr<UIBarButtonItem> doneBtnItem_;
    std::shared_ptr<UIRefreshControl> tableRefreshControl_;
    std::shared_ptr<UIRefreshControl> collectionRefreshControl_;
    std::shared_ptr<UIBarButtonItem> selectAllItem_;
    std::shared_ptr<UILabel> selectCountLabel_;
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem_;
    std::shared_ptr<UIBarButtonItem> bottomActionItem_;
    std::vector<ObserverGuard> observers_;
    uint64_t loadGeneration_ = 0;
};
