#pragma once
// The library search: ending the text field's editing asks the store for items whose file,
// movie, collection or show names hold the text, and for people so named. Items show as rows or
// tiles by the shared "mediaListDisplayType" setting, people as tiles over them. Media results
// can be acted on one by one (long press) or as a selection in edit mode.
//
// Main queue, except the store's search (its context's queue) and the sorting (a global queue).
// Each search and each sort gets a number, and only the latest one's results are shown; both
// result lists are replaced on the main queue just before the reload.

#include "Corvane_iOS/Lists/LibraryListViews.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EmptyStateView;
class MediaListCell;
class UIBarButtonItem;
class UIButton;
class UILabel;
class UIMenu;
class UITextField;
class UIView;

enum class CorvaneSearchType { media = 0, casts = 1 };
std::vector<CorvaneSearchType> allCorvaneSearchTypes();
std::string title(CorvaneSearchType type);

class HomeSearchVC : public UIViewController,
                     public UITableViewDataSource,
                     public UITableViewDelegate,
                     public UICollectionViewDataSource,
                     public UICollectionViewDelegate,
                     public UIContextMenuInteractionDelegate {
public:
    HomeSearchVC();

    // ---- Views (from the interface file) ----------------------------------------------------
    std::shared_ptr<UITableView> listTableView;
    std::shared_ptr<UICollectionView> listCollectionView;
    std::shared_ptr<UICollectionView> castsListCollectionView;
    std::shared_ptr<UITextField> searchTextField;
    std::shared_ptr<UIView> searchHeaderView;
    std::shared_ptr<UIButton> listDisplayTypeBtn;
    std::shared_ptr<UIButton> editBtn;
    std::shared_ptr<UIButton> doneBtn;
    std::shared_ptr<UIButton> cancelBtn;

    // ---- State ------------------------------------------------------------------------------
    CorvaneSearchType searchType = CorvaneSearchType::media;
    std::string searchKey;
    std::vector<DisplayMediaItem> searchMediaResults;
    std::vector<MediaItemPersonInfo> searchCastsResults;

    // ---- Screen -----------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void setEditing(bool editing, bool animated) override;

    void setupViews();
    void applyDisplayType();
    void updateViewsForSearchType();
    static bool showsGrid();

    // ---- Searching --------------------------------------------------------------------------
    void searchDidEnd(UITextField& sender);
    void startSearch();
    // Main queue: the results of search `number`; an older search's are dropped.
    void handleSearchResults(uint64_t number, std::vector<DisplayMediaItem> media,
                             std::vector<MediaItemPersonInfo> casts);
    // Sorts a copy of the media results by the sort setting and shows it.
    void sortAndReloadResults();
    // Runs on the sort's global-queue thread before it sorts, for tests that hold a sort back.
    static std::function<void(uint64_t sortNumber)>& sortWillRun();
    // Searches and sorts asked for and not yet shown or dropped.
    int workInFlight() const { return inFlight_; }
    void emptyMediaResultView(EmptyStateView& view);
    void emptyCastsResultView(EmptyStateView& view);
    void cancelAction();
    void switchListDisplayTypeAction();

    // ---- Menus ------------------------------------------------------------------------------
    std::shared_ptr<UIMenu> searchTypeMenu();
    std::shared_ptr<UIMenu> sortMenu();
    std::shared_ptr<UIMenu> editButtonMenu();
    void chooseSearchType(CorvaneSearchType type);
    void chooseSortType(MediaSortType type);

    // ---- Rows, tiles and taps ---------------------------------------------------------------
    int numberOfRowsInSection(UITableView&, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override;
    bool canEditRowAt(UITableView&, const IndexPath&) override { return true; }
    UITableViewCellEditingStyle editingStyleForRowAt(UITableView&, const IndexPath&) override {
        return UITableViewCellEditingStyle::none;
    }
    bool shouldIndentWhileEditingRowAt(UITableView&, const IndexPath&) override { return false; }
    void didSelectRowAt(UITableView&, const IndexPath&) override;
    void didDeselectRowAt(UITableView&, const IndexPath&) override;
    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewFlowLayout&, const IndexPath&) override;
    std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) override;
    std::optional<double> minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                         int) override;
    std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                              int) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    void didDeselectItemAt(UICollectionView&, const IndexPath&) override;
    // Opens the detail page of media result `index`, with the results as its related row.
    void openItem(size_t index);
    void openPerson(size_t index);

    // ---- Edit mode --------------------------------------------------------------------------
    std::shared_ptr<UIBarButtonItem> selectAllItem();
    std::shared_ptr<UILabel> selectCountLabel();
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem();
    std::shared_ptr<UIBarButtonItem> bottomActionItem();
    std::shared_ptr<UIMenu> bottomActionMenu();
    void beginEditingMode();
    void doneBtnAction();
    void handleSelectAllAction();
    void updateSelectionToolbar();
    std::vector<DisplayMediaItem> selectedDisplayMediaItems() const;
    void removeSelectedFromLibrary();
    void addSelectedToPlaylist();
    void addSelectedToFavorites();

    // ---- Item menu --------------------------------------------------------------------------
    // Offered in edit mode too.
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint) override;
    std::shared_ptr<UIMenu> itemContextMenu(const DisplayMediaItem& item, const IndexPath& indexPath);
    // Takes the item out of the results and both media views; found by identity when the
    // results changed since the menu opened.
    void removeResult(const DisplayMediaItem& item, const IndexPath& indexPath);

private:
    std::shared_ptr<HomeSearchVC> self();
    std::weak_ptr<HomeSearchVC> weakSelf();
    void sortAndReload(std::vector<DisplayMediaItem> media, std::optional<std::vector<MediaItemPersonInfo>> casts);
    void refreshEmptyViews();
    void updateRowHeight();
    std::shared_ptr<MediaListCell> rowTemplate_;
    uint64_t searchNumber_ = 0, sortNumber_ = 0;
    int inFlight_ = 0;
    LibraryListViews::SelectionToolbar& toolbar();
    std::unique_ptr<LibraryListViews::SelectionToolbar> toolbar_;
};

// Registers the screen's interface file "HomeSearchVC"; idempotent.
void registerHomeSearchInterfaceFile();
