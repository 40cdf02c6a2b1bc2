#pragma once
// The Home tab of one saved media server: My Media, Resume, Next Up and the latest items of
// each library, each a sideways row. A server's rows show at once from the disk cache, then
// come from the server in parallel; an Emby-type server that answers 401 gets one new sign-in.
//
// Threads: view work on the main queue. Loads run on a concurrent data queue and block there
// on their groups while the row updates they wait for run on the main queue; every change to
// the shown rows runs on the main queue, so the collection view never meets a list that
// changed under it. Results of a load for a server switched away from are dropped.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/MediaServer/MediaServerItemSection.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIViewController.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CXDataLoadingView;
class DispatchQueue;
class MediaServerTabBarVC;
class EmptyStateView;

class MediaServerHomeVC : public UIViewController,
                          public UICollectionViewDataSource,
                          public UICollectionViewDelegate,
                          public UIContextMenuInteractionDelegate {
public:
    static constexpr const char* className = "MediaServerHomeVC";
    static std::shared_ptr<MediaServerHomeVC> make();
    MediaServerHomeVC();
    ~MediaServerHomeVC() override;

    std::shared_ptr<UICollectionView> homeCollectionView;
    std::weak_ptr<MediaServerTabBarVC> tabBarVC;
    std::optional<MediaServer> mediaServer; // main queue; set by the tab bar
    using Rows = ThreadSafeArray<MediaServerItemSection>;
    std::shared_ptr<Rows> mediaServerItemSectionList; // main queue replaces it
    std::shared_ptr<CXDataLoadingView> dataLoadingView;
    std::shared_ptr<DispatchQueue> getMediaServerDataQueue;
    bool hasAppeared = false;
    std::atomic<bool> isRefreshingEmbyData{false};
    std::atomic<bool> isRefreshingPlexData{false};

    // The clients of the current server (at most one is set); any thread.
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider() const;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Starts over for mediaServer: empty rows, the loading view, bar buttons, a new client.
    void reloadForCurrentServer();
    // A new load of the current server's kind (pull-to-refresh, reappearance, changed item).
    void reloadHomeData();
    void refreshResumeNextUpSection();
    const std::shared_ptr<UIRefreshControl>& refreshControl();
    // The message the empty list shows now ("" while loading).
    const std::string& emptyStateMessage() const { return emptyMessage_; }

    // Layout.
    void setupCollectionView();
    std::shared_ptr<NSCollectionLayoutSection> makeSectionLayout(int sectionIndex);
    std::shared_ptr<UIMenu> serverMenu();
    void searchMediaAction();

    // Presentation.
    int numberOfSections(UICollectionView&) override;
    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                                const std::string& kind,
                                                                                const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint location) override;
    void playItem(const std::optional<MediaServerItem>& item);
    void openSectionBrowser(const MediaServerItemSection& section);

    // The item menu of a tile (MediaServerHomeVC+ItemMenu.cpp); `section` is the row the item
    // was taken from, `indexPath` where the menu opened. The success steps change the item with
    // the menu's id: at that place while it still holds it, else found by id in the same row;
    // when it is gone, nothing changes.
    std::shared_ptr<UIMenu> itemMenu(const MediaServerItem& item, const MediaServerItemSection& section,
                                     const IndexPath& indexPath);
    void setItemPlayed(const MediaServerItem& item, bool played, const MediaServerItemSection& section,
                       const IndexPath& indexPath);
    void setItemFavorite(const MediaServerItem& item, bool favorite, const MediaServerItemSection& section,
                         const IndexPath& indexPath);
    void startDownload(const MediaServerItem& item);
    void downloadSources(const MediaServerItem& full);
    virtual void selectVersionToDownload(const MediaServerItem& item);
    MediaServerClients clients() const;

private:
    struct LoadState;
    std::weak_ptr<MediaServerHomeVC> weakSelf();
    void setClients(std::shared_ptr<MediaServerFileProvider> emby, std::shared_ptr<PlexServerFileProvider> plex);
    bool isCurrentServer(const UUID& id) const;
    // The server's cached rows as read from the home cache; none without a cache or an entry.
    using CachedRows = std::optional<std::vector<MediaServerItemSection>>;
    // A read of them started ahead (while a Plex server's addresses are probed), or none.
    struct CachedRowsMeeting;
    using CachedRowsRead = std::shared_ptr<CachedRowsMeeting>;
    static CachedRowsRead startCachedRowsRead(const UUID& serverId);
    void serverTask(MediaServer server, CachedRowsRead cached);
    void loadEmbyHomeData(MediaServer server, CachedRowsRead cached = nullptr);
    void loadPlexHomeData(MediaServer server, CachedRowsRead cached = nullptr);
    void showCachedRows(const MediaServer& server, const std::string& token, MediaServerTokenStyle style,
                        const char* logPrefix, CachedRowsRead cached);
    void applyRow(MediaServerDisplayType type, std::optional<MediaServerItemSection> row,
                  std::shared_ptr<class DispatchGroup> group, UUID serverId);
    void finishLoad(const MediaServer& server, const std::shared_ptr<LoadState>& state, bool plex);
    void finishLoading(bool isConnectFailed, bool isAuthFailed);
    void showEmptyState(bool isConnectFailed, bool isAuthFailed);
    void openBrowser(const MediaServerItem& item);
    void openDetail(const MediaServerItem& item);
    void startPlay(const MediaServerItem& item, std::shared_ptr<MediaServerFileProvider> emby,
                   std::shared_ptr<PlexServerFileProvider> plex, std::vector<MediaServerItem> list);
    void updateRefreshedRow(MediaServerDisplayType type, const std::optional<std::vector<MediaServerItem>>& items);
    std::optional<MediaServerType> serverType() const;
    void runMenuEntry(int entry, const MediaServerItem& item, const MediaServerItemSection& section,
                      const IndexPath& indexPath);
    std::optional<IndexPath> locate(const MediaServerItemSection& section, const IndexPath& at,
                                    const std::string& itemId) const;
    void changeItem(const MediaServerItem& item, const MediaServerItemSection& section, const IndexPath& at,
                    const std::function<void(MediaServerItem&)>& change);
    void removeItem(const MediaServerItem& item, const MediaServerItemSection& section, const IndexPath& at);

    mutable std::mutex lock_;
    std::shared_ptr<MediaServerFileProvider> emby_;
    std::shared_ptr<PlexServerFileProvider> plex_;
    std::optional<UUID> publishedServerId_; // the main queue's current server, for completions
    std::shared_ptr<UIRefreshControl> refreshControl_;
    std::shared_ptr<EmptyStateView> emptyState_;
    std::string emptyMessage_;
    NotificationToken resumeObserver_;
};

// Registers "MediaServer" storyboard scenes of the home and the browser; idempotent.
void registerMediaServerHomeScreens();
