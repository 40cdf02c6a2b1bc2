#pragma once
// The home tab's screen: the library's enabled rows in their saved order, each a sideways row
// of at most fifteen tiles under a titled header, the library counts in the last row's footer.
// Rows are read on the screen's own serial queue; every job there waits on collectionSemaphore
// and releases it from the main queue once its change is on screen, so a computation never
// reads the rows while the collection view is being changed. Everything else is main queue.
//
// The screen listens to the library's notices only while it is on screen and reloads every
// row when it comes back.

#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIViewController.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AnimationView;
class CXDataLoadingView;
class HomeMediaFooterView;
class NSCollectionLayoutSection;
class UIButton;
class UIImageView;
class UILabel;
class UIMenu;
class UIRefreshControl;
class UIStackView;
struct MediaItem;
struct Playlist;

// One home row: its kind and its tiles (DisplayMediaItem, Playlist or DisplayMediaItemGroup).
struct MediaHomeDisplayTypeSection {
    MediaDisplayType displayType = MediaDisplayType::recentlyPlayed;
    std::vector<std::any> items;
};

// What a row's layout is made of: tiles per section width (non-integer lets the next peek in),
// spacing between tiles, height over width, and whether sideways scrolling settles on a tile.
struct HomeSectionMetrics {
    double groupWidthFraction = 1;
    double interGroupSpacing = 6;
    double heightRatio = 1;
    bool groupPaging = false;
};

class HomeVC : public UIViewController,
               public UICollectionViewDataSource,
               public UICollectionViewDelegate,
               public UIContextMenuInteractionDelegate {
public:
    // As the storyboard "Home" builds it (identifier "HomeVC").
    static std::shared_ptr<HomeVC> make();
    HomeVC();
    ~HomeVC() override;

    // ---- Outlets (the interface file's views) ---------------------------------------------
    std::shared_ptr<UILabel> searchingLabel;
    std::shared_ptr<UIStackView> emptyStackView;
    std::shared_ptr<UICollectionView> mediaCollectionView;
    std::shared_ptr<UIView> contentView;
    std::shared_ptr<UIButton> actionMenuBtn;
    std::shared_ptr<AnimationView> refreshView;
    std::shared_ptr<UIImageView> logoView;

    // ---- State ----------------------------------------------------------------------------
    static constexpr int64_t displayItemCountForEachSection = 15;
    std::map<MediaType, int64_t> mediaTypeCount{{MediaType::Movie, 0}, {MediaType::TV, 0}, {MediaType::Video, 0}};
    std::shared_ptr<HomeMediaFooterView> bottomFooterView;
    const std::shared_ptr<CXDataLoadingView> dataLoadingView;
    bool isRefreshingData = false;
    const std::shared_ptr<DispatchQueue> updateHomeCollectionQueue;
    std::vector<MediaDisplayType> mediaHomeDisplayTypeList;
    std::vector<MediaHomeDisplayTypeSection> mediaHomeDisplayTypeSectionList;
    const std::shared_ptr<DispatchSemaphore> collectionSemaphore;
    bool isLoaded = false;

    // The rows with tiles, in order; section n of the collection view is element n.
    std::vector<MediaHomeDisplayTypeSection> displaySectionList() const;
    // Made on first use.
    std::shared_ptr<UIRefreshControl> refreshControl();
    // Built anew on each call: refresh (disabled while the library is busy) and edit rows.
    std::shared_ptr<UIMenu> actionMenu();

    // ---- Screen ---------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void addObservers();
    void setupViews();
    void updateEmptyView();
    // A full rebuild, unless one is already asked for and not yet on screen.
    void loadHomeData();
    void updateRefreshState();
    void refreshAllData() { loadHomeData(); }

    // ---- Rows -----------------------------------------------------------------------------
    // On updateHomeCollectionQueue only.
    void fetchAllSectionData();
    // On the main queue: installs the rows and counts and reloads.
    void didFetchAllSectionData(std::vector<MediaHomeDisplayTypeSection> sections, std::map<MediaType, int64_t> counts);
    // One row's tiles as the home shows them (at most fifteen); any thread but the main one.
    static std::vector<std::any> queryItems(MediaDisplayType displayType);

    // ---- In-place row updates ----------------------------------------------------------------
    // On updateHomeCollectionQueue only: works out what changed in one row against its fresh
    // items (and the item the caller knows changed, or got a new thumbnail) and applies exactly
    // that on the main queue as one batch. Waits on collectionSemaphore; every path releases it
    // once from the main queue, after the batch is done.
    void updateSection(MediaDisplayType displayType, std::vector<std::any> items,
                       std::optional<DisplayMediaItem> updatedItem = std::nullopt,
                       std::optional<DisplayMediaItem> thumbnailItem = std::nullopt);

    // ---- Layout ---------------------------------------------------------------------------
    static HomeSectionMetrics sectionMetrics(std::optional<MediaDisplayType> displayType, bool pad, bool landscape,
                                             double widthRatio);
    // The window's share of the screen's width on a tablet, else 1.
    static double currentWidthRatio();
    static bool isLandscape();
    std::shared_ptr<NSCollectionLayoutSection> sectionLayout(int sectionIndex);

    // ---- Notices --------------------------------------------------------------------------
    // Any thread: each leaves the posting thread at once, for the update queue (rows, counts)
    // or the main queue (views). The queued work keeps the screen until it has run.
    void updateCollectionBottomState();
    void updateCollectionProcessingBottomData(std::optional<Notification> notification);
    // The recently played, unwatched and watched rows, re-read in that order.
    void updatePlayStatus();
    // Every row but favourites and playlists, with the notice's new or re-thumbnailed item;
    // with a "fileSourceID" the whole view reloads afterwards and "kFileSourceChanged" follows.
    void updateCollection(const Notification& notification);
    void updateFav(const Notification& notification);
    void updatePlaylist(const Notification& notification);
    // On updateHomeCollectionQueue: the counts, stored and shown in the footer on the main queue.
    void updateMediaTypeCount();
    // Main queue, holding collectionSemaphore: released one turn after the reload.
    void reloadCollection(const UUID& fileSourceID);

    // ---- Buttons and the version choice -----------------------------------------------------
    void searchAction();
    void addFileSourceAction();
    // An alert of the item's versions; the picked one is queued for download.
    void selectVersionToDownload(const MediaItem& mediaItem);

    // ---- Data source and delegate -----------------------------------------------------------
    int numberOfSections(UICollectionView&) override;
    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                              const std::string& kind,
                                                                              const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint) override;

    // ---- Navigation and rescan --------------------------------------------------------------
    void showAll(MediaDisplayType displayType);
    void playRecentItem(std::optional<DisplayMediaItem> item);
    void refreshCorvane();
    void rescanAllFiles();
    void didFinishScrapeFailedVideoFiles();
    void showFileProviders();

    // ---- Tile menus ---------------------------------------------------------------------------
    // The menu of a media tile of `displayType`'s row, its entries by row and item type; the
    // actions act on the row's items as captured here.
    std::shared_ptr<UIMenu> mediaItemMenu(MediaDisplayType displayType, std::vector<std::any> items,
                                          IndexPath indexPath, DisplayMediaItem displayMediaItem);
    std::shared_ptr<UIMenu> playlistMenu(const Playlist& playlist);

    // Starts a recently played item; the shared launcher unless a test records the calls.
    using PlaybackStarter = std::function<void(const std::shared_ptr<UIViewController>& from, const DisplayMediaItem&)>;
    static PlaybackStarter& playbackStarter();

private:
    // One decided change of a row, carried from the update queue to the main queue.
    struct SectionChange {
        enum class Kind { insertFirst, insertElsewhere, deleteSection, reloadSection, reloadItem, updateThumbnail,
                          mediaTiles, groupTiles };
        SectionChange(Kind kind, size_t row, int section, std::vector<std::any> items = {})
            : kind(kind), row(row), section(section), items(std::move(items)) {}
        Kind kind;
        size_t row = 0;  // in mediaHomeDisplayTypeSectionList
        int section = 0; // in the collection view (where a new one goes)
        std::vector<std::any> items;
        bool insertBetween = false;
        int item = -1;
        std::optional<DisplayMediaItem> replacement;
        std::vector<IndexPath> deletions;
        std::vector<std::pair<int, std::string>> insertions; // final position, the tile's name for the log
        int reloadCount = 0;
    };
    void applySectionChange(SectionChange change);
    // On updateHomeCollectionQueue: the rows' types, read under the semaphore.
    std::vector<MediaDisplayType> currentRowTypes();
    void updateRowIfShown(MediaDisplayType type);
    static void showDownloadAnswer(bool success, const std::optional<std::string>& message);
    void changeFavorite(const DisplayMediaItem& item, bool wasFavorite);
    void markWatched(const DisplayMediaItem& item);
    // On a global queue, after a season or series mark: the rows and the HUD by its outcome.
    void didMarkShow(LibraryItemActions::MarkOutcome outcome);
    void download(const DisplayMediaItem& item);
    void runSectionChange(SectionChange change);
    std::weak_ptr<HomeVC> weakSelf();
    bool isLibraryBusy(bool countingTmdbRefresh) const;
    void pushScreen(const std::shared_ptr<UIViewController>& vc);
    void registerCollectionViews();
    void invalidateCollectionLayout();
    void installCompositionalLayout();
    void addContextMenuOnce(const std::shared_ptr<UIView>& view);
    std::shared_ptr<UIRefreshControl> refreshControl_;
    std::vector<NotificationToken> observers_;
};
