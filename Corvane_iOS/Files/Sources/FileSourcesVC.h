#pragma once
// The Files tab's root: every file source of the library, enabled or not, as a list or a grid in
// the saved sort order. A source opens in the file browser; the add menu reaches the account
// list, a video link and a picked video; each source's context menu refreshes, renames,
// enables, disables or deletes it, and edit mode deletes several.
//
// Main queue only. The list is fetched, and sources are enabled or disabled, on the global
// queue; results come back to the main queue holding the screen weakly. Every change goes
// through the library store and the list is fetched again afterwards.

#include "Corvane_iOS/Files/FileListViews.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <vector>

class UIBarButtonItem;
class UIButton;
class UILabel;
class UIMenu;
class UIStackView;

class FileSourcesVC : public UIViewController,
                      public UITableViewDataSource,
                      public UITableViewDelegate,
                      public UICollectionViewDataSource,
                      public FileGridDelegate,
                      public UIContextMenuInteractionDelegate,
                      public UIDocumentPickerDelegate {
public:
    // As the storyboard "Files" builds it (identifier "FileSourcesVC").
    static std::shared_ptr<FileSourcesVC> make();
    // Registers the storyboard "Files" builders of this screen; idempotent.
    static void registerInterfaceFile();

    // Three items a row on a phone; eight on an iPad (ten in landscape), as many in a split
    // window scaled by the window's share of the screen. Height 128.
    static CGSize gridItemSize(const UICollectionView& collectionView);

    // ---- State ------------------------------------------------------------------------------
    std::shared_ptr<UITableView> resourcesTableView;
    std::shared_ptr<UICollectionView> resourcesCollectionView;
    std::shared_ptr<UIView> emptyStackView;
    // The add buttons: one in the empty state, and a round one over a list that has sources
    // (hidden while editing). Both push the account list, as the menu's entry does.
    std::shared_ptr<UIButton> emptyAddButton, addSourceButton;
    bool isInEditing = false;
    // Row i of the list and item i of the grid show element i.
    std::vector<FileSource> fileSourceList;

    // Made on first use.
    std::shared_ptr<UIBarButtonItem> doneBtnItem();
    std::shared_ptr<UIBarButtonItem> selectAllItem();
    std::shared_ptr<UILabel> selectCountLabel();
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem();
    std::shared_ptr<UIBarButtonItem> deleteActionItem();
    std::shared_ptr<UIBarButtonItem> tipsBarItem();

    // ---- Menus ------------------------------------------------------------------------------
    std::shared_ptr<UIMenu> displayTypeMenu();
    std::shared_ptr<UIMenu> addMenu();
    std::shared_ptr<UIMenu> sortMenu();
    // The stored sort type (0 to 4; missing or out of range: 0, date added) and whether the
    // order is descending.
    static int currentSortType();
    static bool isSortDescending();
    void applySortType(int type);

    // ---- Screen -----------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void setEditing(bool editing, bool animated) override;

    void setupViews();
    void loadFileSources();
    void applyDisplayType();
    void updateNavigationItems();
    void refreshResourceList();
    void addFileSourceAction();
    void updateAddSourceButton();
    void showTutorialAlertIfNeeded();
    void handleTipsBarItemAction();
    static bool showsGrid();

    // ---- Edit mode --------------------------------------------------------------------------
    void beginEditingMode();
    void endEditingMode();
    void doneEditingAction();
    void updateSelectionToolbar();
    std::vector<FileSource> selectedFileSources() const;
    void handleSelectAllAction();
    void handleDeleteFileSourceAction();
    void deleteSelectedFileSources();

    // ---- Opening ----------------------------------------------------------------------------
    void openFileSource(size_t index);
    void openVideoLink();
    void playLocalVideo(const URL& url);
    // Picks one video file to play: its access is kept and its bookmark saved first.
    void openLocalVideo();
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                              const std::vector<URL>& urls) override;

    // ---- Table and grid ---------------------------------------------------------------------
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                  const IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    void didDeselectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    int numberOfItemsInSection(UICollectionView& collectionView, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& collectionView,
                                                        const IndexPath& indexPath) override;
    void didSelectItemAt(UICollectionView& collectionView, const IndexPath& indexPath) override;
    void didDeselectItemAt(UICollectionView& collectionView, const IndexPath& indexPath) override;

    // The menu of the source under a long press or right click; none in edit mode.
    std::shared_ptr<UIContextMenuConfiguration>
    configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) override;
    std::shared_ptr<UIMenu> contextMenu(const FileSource& fileSource);

private:
    FileSourcesVC() = default;
    std::weak_ptr<FileSourcesVC> weakSelf();
    // The provider's name, or empty when it is gone.
    static std::string providerName(const FileSource& source);
    static std::string iconName(const FileSource& source, bool grid);

    std::shared_ptr<UIBarButtonItem> doneBtnItem_;
    std::shared_ptr<UIBarButtonItem> selectAllItem_;
    std::shared_ptr<UILabel> selectCountLabel_;
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem_;
    std::shared_ptr<UIBarButtonItem> deleteActionItem_;
    std::shared_ptr<UIBarButtonItem> tipsBarItem_;
    std::vector<ObserverGuard> observers_;
    uint64_t loadGeneration_ = 0;
};
