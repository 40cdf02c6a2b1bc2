#pragma once
// The Favourites tab of an Emby, Jellyfin or fnOS server: one sideways row of posters per kind
// of favourite, in a fixed kind order, each with a view-all button; pull to refresh, a server
// menu and the search over all servers in the bar.
//
// Threads: view work, the rows and the client on the main queue. A load takes the client and a
// run number on the main queue, asks for the six kinds in parallel on the data queue and shows
// the rows together once all answered; only the latest run (a server change starts a new count)
// may replace the rows, so a slow earlier run never brings back an older list or server.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerItemSection.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CXDataLoadingView;
class DispatchQueue;
class EmptyStateView;
class MediaServerTabBarVC;

class MediaServerFavoriteVC : public UIViewController,
                              public UICollectionViewDataSource,
                              public UICollectionViewDelegate,
                              public UIContextMenuInteractionDelegate {
public:
    static constexpr const char* className = "MediaServerFavoriteVC";
    MediaServerFavoriteVC();

    std::shared_ptr<UICollectionView> favoriteCollectionView;
    std::weak_ptr<MediaServerTabBarVC> tabBarVC;
    std::optional<MediaServer> mediaServer; // set by the tab bar
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::vector<MediaServerItemSection> mediaServerItemSectionList;
    const std::shared_ptr<DispatchQueue> getFavMediaServerDataQueue;
    const std::shared_ptr<CXDataLoadingView> dataLoadingView;
    bool hasLoad = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    const std::shared_ptr<UIRefreshControl>& refreshControl();
    std::shared_ptr<UIMenu> serverMenu();
    // A new load of the current server's favourites (appearance, pull, a reported change).
    void reloadFavorites();
    void updateUI() { reloadFavorites(); }
    // Empties the rows and sets the bar and the client up for mediaServer; loads nothing.
    void setupNavigationBar();
    void setupCollectionView();
    void reloadUI();
    void searchMediaAction();
    void switchServer(const MediaServer& server);
    void showAllFavorites(const MediaServerItemSection& section);
    virtual void selectVersionToDownload(const MediaServerItem& item);
    std::shared_ptr<UIMenu> makeItemContextMenu(const MediaServerItem& item, const IndexPath& indexPath);
    // Whether the empty-state view has a source (it has none from a server change to the next load).
    bool showsEmptyState() const { return emptyStateInstalled_; }
    // Loads whose answers all came back, shown or dropped as stale (main queue).
    size_t endedLoads() const { return endedLoads_; }

    int numberOfSections(UICollectionView&) override;
    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                                const std::string& kind,
                                                                                const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint location) override;

private:
    std::weak_ptr<MediaServerFavoriteVC> weakSelf();
    std::shared_ptr<NSCollectionLayoutSection> sectionLayout(int sectionIndex);
    void loadFavorites(std::shared_ptr<MediaServerFileProvider> client, uint64_t run);
    void apply(std::vector<MediaServerItemSection> sections, uint64_t run);
    void setServerMenuButton();
    void openBrowser(const MediaServerItem& item);
    void openDetail(const MediaServerItem& item);
    MediaServerClients clients() const;
    void runMenuEntry(MediaServerItemMenuEntry entry, const MediaServerItem& item, const IndexPath& indexPath);
    // Where the item with this id is now: at `at` while it still holds it, else in the same kind's row.
    std::optional<IndexPath> locate(const IndexPath& at, const std::string& itemId,
                                    const std::optional<MediaServerItemType>& kind) const;
    void removeTile(const MediaServerItem& item, const IndexPath& at, std::optional<MediaServerItemType> kind,
                    bool reloadAfter);

    uint64_t latestRun_ = 0; // main queue
    size_t endedLoads_ = 0;
    std::shared_ptr<UIRefreshControl> refreshControl_;
    std::shared_ptr<EmptyStateView> emptyState_;
    bool emptyStateInstalled_ = false;
};

// Registers the favourites screen under "MediaServer"; idempotent.
void registerMediaServerFavoriteScreen();
