#pragma once
// The grid the home screen's playlist and group rows open: every playlist, or every group of
// one kind (genres, rating bands, release-date spans, certifications), one tile each; a tap
// opens the library list of that tile. For playlists the bar's menu creates and sorts them and a
// long press on a tile renames or deletes one.
//
// Lists are read on a global queue and handed to the main queue, where they replace
// displayItems together with the reload, so the grid never reads a list while it is replaced.
// Every load gets a number and only the latest one's result is kept. Everything else is main
// queue.

#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class EmptyStateView;
class UIMenu;

class MediaTypeListVC : public UIViewController,
                        public UICollectionViewDataSource,
                        public UICollectionViewDelegate,
                        public UIContextMenuInteractionDelegate {
public:
    static constexpr const char* className = "MediaTypeListVC";
    using Element = std::variant<Playlist, DisplayMediaItemGroup>;

    std::shared_ptr<UICollectionView> listCollectionView;
    // Set by the opener before the view loads: playlists, byGenres, byRating, byReleaseDate or
    // byCertification; any other type shows an empty grid.
    std::optional<MediaDisplayType> displayType;
    std::vector<Element> displayItems;
    bool isLoading = true;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Rebuilt from the stored settings on every call.
    std::shared_ptr<UIMenu> sortMenu();
    void setupViews();
    void updateNavigationItems();
    void emptyStateContent(EmptyStateView& view);
    void loadDisplayItems();
    // Loads asked for and not yet stored or dropped on the main queue.
    int loadsInFlight() const { return loadsInFlight_; }
    // Runs on the load's global-queue thread once it has read, before the result is handed to
    // the main queue; for tests that look at the screen between the two.
    static std::function<void()>& loadDidRead();

    // The stored playlist order: an unknown type reads as createDate, any order but 0 as
    // descending.
    static PlaylistSortType storedSortType();
    static PlaylistSortOrderType storedSortOrder();
    void chooseSortType(PlaylistSortType type);
    void showNewPlaylistAlert();
    void renamePlaylist(size_t row);
    void deletePlaylist(size_t row);

    // The tile rule: one column on a phone; on a tablet two or three columns in a full-screen
    // window, one or two in a window of at least half the screen, one below that.
    static CGSize tileSize(bool hasWindow, bool tablet, bool landscape, double windowWidth, double screenWidth,
                           double gridWidth);

    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewFlowLayout&, const IndexPath&) override;
    std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) override;
    std::optional<double> minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                         int) override;
    std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                              int) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint) override;

private:
    std::shared_ptr<MediaTypeListVC> self();
    std::weak_ptr<MediaTypeListVC> weakSelf();
    const Playlist* playlistAt(size_t row) const;
    // The tile size for the window, device and grid width as they are now.
    CGSize currentTileSize(const UICollectionView& grid);
    // The tile size the grid was last laid out for.
    std::optional<CGSize> laidOutTileSize_;
    // The tile size of the grid's layout pass under way (or the last one).
    std::optional<CGSize> passTileSize_;
    uint64_t loadNumber_ = 0;
    int loadsInFlight_ = 0;
};

// Registers the screen's interface file "MediaTypeListVC" (its view and the screen's builder);
// idempotent.
void registerMediaTypeListInterfaceFiles();
