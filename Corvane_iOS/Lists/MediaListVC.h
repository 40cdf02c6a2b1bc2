#pragma once
// One collection of library items in full: a home row (recently played ... favourites), a
// library group (genre, rating band, release-date span, certification), a playlist, a person's
// titles, or a list the caller hands over (a season's episodes). Shown as rows or as poster
// tiles by the shared "mediaListDisplayType" setting; both views always hold the same items.
//
// Items are read on a global queue and handed back to the main queue. Every load gets a number
// and only the latest one's result is kept, so a slow earlier load (say, started on appearance
// just before a sort change) never replaces a newer list. Everything else is main queue.

#include "Corvane_iOS/Lists/LibraryListViews.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaListCell;
class UIBarButtonItem;
class UILabel;
class UIMenu;

class MediaListVC : public UIViewController,
                    public UITableViewDataSource,
                    public UITableViewDelegate,
                    public UICollectionViewDataSource,
                    public UICollectionViewDelegate,
                    public UIContextMenuInteractionDelegate {
public:
    // An absent `items` (or an empty one) leaves the list empty until a load fills it.
    MediaListVC(std::optional<MediaDisplayType> displayType, std::optional<MediaItemPersonInfo> person,
                std::optional<DisplayMediaItemGroup> group, std::optional<Playlist> playlist,
                std::optional<std::vector<DisplayMediaItem>> items, std::optional<std::string> titleName);
    ~MediaListVC() override;

    // ---- State ------------------------------------------------------------------------------
    std::shared_ptr<UITableView> listTableView;
    std::shared_ptr<UICollectionView> listCollectionView;
    const std::optional<MediaDisplayType> displayType;
    const std::optional<MediaItemPersonInfo> person;
    const std::optional<DisplayMediaItemGroup> displayMediaItemGroup;
    std::optional<Playlist> playlist;
    std::optional<std::string> genresName;
    std::optional<std::string> certificationName;
    std::optional<double> ratingMinValue;
    std::optional<double> ratingMaxValue;
    std::optional<Date> releaseDateMinValue;
    std::optional<Date> releaseDateMaxValue;
    const std::optional<std::string> titleName;
    std::vector<DisplayMediaItem> displayMediaItems;
    bool isInEditing = false;
    bool isLoading = true;
    MediaFilterType mediaFilterType = MediaFilterType::all;

    // A list handed over by the caller (no display type, no person).
    bool isGivenList() const { return !displayType && !person; }

    // ---- Screen -----------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void setEditing(bool editing, bool animated) override;

    void setupViews();
    void updateNavigationItems();
    void emptyStateContent(EmptyStateView& view);
    void applyDisplayType();
    static bool showsGrid();

    // ---- Loading ----------------------------------------------------------------------------
    void loadDisplayMediaItems();
    // Loads asked for and not yet stored or dropped on the main queue.
    int loadsInFlight() const { return loadsInFlight_; }
    // What a load reads for the screen's mode, sorted and filtered; any thread but the main one.
    struct LoadRequest {
        std::optional<MediaDisplayType> displayType;
        std::optional<MediaItemPersonInfo> person;
        std::optional<Playlist> playlist;
        std::optional<std::string> genresName, certificationName;
        std::optional<double> ratingMinValue, ratingMaxValue;
        std::optional<Date> releaseDateMinValue, releaseDateMaxValue;
        std::vector<DisplayMediaItem> current;
        MediaFilterType filter = MediaFilterType::all;
    };
    static std::vector<DisplayMediaItem> readItems(const LoadRequest& request);
    static std::vector<DisplayMediaItem> filteredDisplayMediaItems(std::vector<DisplayMediaItem> items,
                                                                   MediaFilterType filter);
    // Runs on the load's global-queue thread before it reads, for tests that hold a load back.
    static std::function<void(uint64_t loadNumber)>& loadWillRead();

    // ---- Menus ------------------------------------------------------------------------------
    // Built afresh on every call from the settings and fields.
    std::shared_ptr<UIMenu> moreMenu();
    std::shared_ptr<UIMenu> mediaSortMenu();
    std::shared_ptr<UIMenu> episodeSortMenu();
    std::shared_ptr<UIMenu> filterMenu();
    std::shared_ptr<UIMenu> displayTypeMenu();
    void chooseMediaSortType(MediaSortType type);
    void chooseEpisodeSortType(EpisodeSortType type);
    void chooseFilterType(MediaFilterType type);
    void chooseDisplayType(ListDisplayType type);

    // ---- Notices ----------------------------------------------------------------------------
    void handleMetadataChanged();
    void handleRecentlyPlayedChanged();
    void handlePlaylistItemChanged();

    // ---- Rows, tiles and taps ---------------------------------------------------------------
    int numberOfRowsInSection(UITableView&, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override;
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
    // The pressed row's or tile's item menu; none in edit mode or beside the items.
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint) override;
    // Opens the detail page of the item at `index`.
    void openDetail(size_t index, bool fromGrid);
    void handleSelectAllAction();

    // ---- Item menu --------------------------------------------------------------------------
    // The long-press menu of one item, built from the list's kind and the item's favourite
    // state now; its actions keep the item and the index path it had.
    std::shared_ptr<UIMenu> itemMenu(const DisplayMediaItem& item, const IndexPath& indexPath);
    // Takes the item's row and tile out: at `indexPath` when the item is still there, else
    // wherever the list holds it now; a list without it loses nothing.
    void removeItemRow(const DisplayMediaItem& item, const IndexPath& indexPath);
    // The point of a visible row or tile that a sheet about it points at, in the screen's view.
    std::optional<CGRect> sheetAnchor(const IndexPath& indexPath);
    // Marks the item watched: an episode asks first whether the episode, its season or the
    // whole show; in the unwatched list the row leaves once a mark is chosen.
    void markItemWatched(const DisplayMediaItem& item, const IndexPath& indexPath);

    // ---- Edit mode --------------------------------------------------------------------------
    // Made on first use, then kept.
    std::shared_ptr<UIBarButtonItem> doneBtnItem();
    std::shared_ptr<UIBarButtonItem> selectAllItem();
    std::shared_ptr<UILabel> selectCountLabel();
    std::shared_ptr<UIBarButtonItem> selectCountLabelItem();
    std::shared_ptr<UIBarButtonItem> bottomActionItem();
    // Built once, with bottomActionItem.
    std::shared_ptr<UIMenu> bottomActionMenu();
    void beginEditingMode();
    void setEditingMode();
    void doneEditingAction() { setEditingMode(); }
    void updateSelectionToolbar();
    std::vector<DisplayMediaItem> selectedDisplayMediaItems() const;
    void removeFromLibraryAction();
    void removeFromRecentlyPlayedAction();
    void addToPlaylistAction();
    void removeFromPlaylistAction();
    void addToFavoriteAction();
    void removeFromFavoriteAction();
    void markWatchedAction(bool watched);
    void deletePlaylistAction();
    // The version sheet for downloading one of a title's files.
    void showDownloadOptions(const MediaItem& mediaItem);

private:
    std::shared_ptr<MediaListVC> self();
    std::weak_ptr<MediaListVC> weakSelf();
    void storeLoadResult(uint64_t loadNumber, std::vector<DisplayMediaItem> items);
    void updateRowHeight();
    std::shared_ptr<MediaListCell> rowTemplate_;
    std::shared_ptr<UIBarButtonItem> moreMenuItem();
    void updateBars();
    std::vector<ObserverGuard> observers_;
    uint64_t loadNumber_ = 0;
    int loadsInFlight_ = 0;
    LibraryListViews::SelectionToolbar& toolbar();
    std::shared_ptr<UIBarButtonItem> doneBtnItem_;
    std::unique_ptr<LibraryListViews::SelectionToolbar> toolbar_;
    std::shared_ptr<UIMenu> bottomActionMenu_;
};
