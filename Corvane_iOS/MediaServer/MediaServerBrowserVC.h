#pragma once
// The paged poster grid of one place on a media server: a library, folder, collection,
// playlist, genre, a kind of favourites or a person's works. The tab strip offers the place's
// sub-views, the sort button their remembered sorts. Pages of 50 come from the server when the
// last tile comes into view; a shorter page ends the paging.
//
// Threads: view work on the main queue; a page is fetched on a global queue, then applied to
// the grid's list on the main queue. One page request at a time; a page for a tab or sort that
// was replaced meanwhile is dropped.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/SharedUI/Controls/HeaderMenu.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CXDataLoadingView;
class EmptyStateView;

class MediaServerBrowserVC : public UIViewController,
                             public UICollectionViewDataSource,
                             public UICollectionViewDelegate,
                             public HeaderMenuDelegate,
                             public UIContextMenuInteractionDelegate {
public:
    static constexpr const char* className = "MediaServerBrowserVC";
    static constexpr int kPageSize = 50;
    MediaServerBrowserVC();

    std::shared_ptr<UICollectionView> browserCollectionView;
    std::shared_ptr<UIView> headerView;
    std::shared_ptr<HeaderMenu> headerMenuView; // the tab strip
    MediaServerType mediaServerType = MediaServerType::Emby;
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::optional<MediaServerItem> parentMediaServerItem;
    std::vector<MediaServerItem> subMediaServerItems; // main queue
    std::vector<MediaServerSubViewType> subViewTypes;
    std::optional<MediaServerPeople> people;
    std::optional<int64_t> plexSectionId;
    int lastLoadSubItemsCount = 0;
    int pageNum = kPageSize;
    std::optional<MediaServerSubViewType> currentSubViewType;
    std::optional<MediaServerItemType> favItemType;
    std::optional<std::string> titleName;
    std::shared_ptr<CXDataLoadingView> dataLoadingView;

    const std::shared_ptr<UIRefreshControl>& refreshControl();
    std::shared_ptr<UIMenu> sortMenu();
    void setupUI();
    void setupHeaderMenu();
    void updateUI(bool isLoadMore);
    bool isLoading() const { return loading_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // Escape goes back, as the back button does.
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override;

    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    void willDisplay(UICollectionView&, UICollectionViewCell&, const IndexPath&) override;
    std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewFlowLayout&, const IndexPath&) override;
    void headerMenu(HeaderMenu& menu, const IndexPath& didSelectItemAt) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint location) override;

    // The item menu of a tile (MediaServerBrowserVC+ItemMenu.cpp). The success steps change the
    // item with the menu's id: at `indexPath` while it still holds it, else found by id; when
    // it is gone (a reload in between), nothing changes.
    std::shared_ptr<UIMenu> itemMenu(const MediaServerItem& item, const IndexPath& indexPath);
    void setItemPlayed(const MediaServerItem& item, bool played, const IndexPath& indexPath);
    void startDownload(const MediaServerItem& item);
    void downloadSources(const MediaServerItem& full);
    virtual void selectVersionToDownload(const MediaServerItem& item);
    MediaServerClients clients() const { return {mediaServerFileProvider, plexServerFileProvider, mediaServerType}; }

    // A browser of `item` over the clients, from the storyboard: a place's contents, or a
    // person's items (`item` a person kind). None when the storyboard has no browser.
    static std::shared_ptr<MediaServerBrowserVC> opening(const MediaServerItem& item, const MediaServerClients& clients);

    // The tabs of a place (its type and collection type), or of a kind of favourites.
    static std::vector<MediaServerSubViewType> tabsFor(const std::optional<MediaServerItem>& parent,
                                                       const std::optional<MediaServerItemType>& favItemType);

private:
    std::weak_ptr<MediaServerBrowserVC> weakSelf();
    void chooseSort(MediaServerSubViewType view, MediaServerSortItem item);
    void loadPage(MediaServerSubViewType view, int startIndex);
    void loadPersonItems();
    void applyPage(uint64_t generation, int startIndex, std::optional<std::vector<MediaServerItem>> page);
    void openItem(const MediaServerItem& item);
    void detailChanged(const std::string& itemId, bool favouriteChange);
    void endLoading();
    void runMenuEntry(int entry, const MediaServerItem& item, const IndexPath& indexPath);
    std::optional<int> locate(const IndexPath& at, const std::string& itemId) const;
    void setItemFavorite(const MediaServerItem& item, bool favorite, const IndexPath& indexPath);
    void removeItem(const MediaServerItem& item, const IndexPath& indexPath);

    std::shared_ptr<UIRefreshControl> refreshControl_;
    std::shared_ptr<EmptyStateView> emptyState_;
    bool loading_ = false;
    uint64_t generation_ = 0; // a new tab, sort or reload makes earlier pages stale
};
