#pragma once
// The Search tab of a server: a strip of tabs naming every saved server, a search field, the
// suggested titles of an Emby-family server while the field is empty, and one poster grid of
// the items and persons found. A tile opens the detail page, the browser or a person's items.
//
// Threads: view work, the lists and the clients on the main queue. Making a client (a Plex
// probe may take seconds), the suggestions and a search run on worker queues. Every server
// switch, suggestion load and search takes a number on the main queue; only the latest one's
// answers (and the client its switch made) are applied, so a slow earlier run never replaces a
// later one's client or results.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/SharedUI/Controls/HeaderMenu.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UISearchBar.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CXDataLoadingView;
class EmptyStateView;
class MediaServerTabBarVC;

class MediaServerSearchVC : public UIViewController,
                            public UISearchBarDelegate,
                            public UICollectionViewDataSource,
                            public UICollectionViewDelegate,
                            public UITableViewDataSource,
                            public UITableViewDelegate,
                            public HeaderMenuDelegate,
                            public UIContextMenuInteractionDelegate {
public:
    static constexpr const char* className = "MediaServerSearchVC";
    MediaServerSearchVC();

    std::shared_ptr<UISearchBar> mediaSearchBar;
    std::shared_ptr<UICollectionView> searchCollectionView;
    std::shared_ptr<UITableView> recommendTableView;
    std::shared_ptr<UIView> headerView;
    std::shared_ptr<UIView> resultView;
    // The server tabs; the screen is their delegate.
    std::shared_ptr<HeaderMenu> headerMenuView;
    std::weak_ptr<MediaServerTabBarVC> tabBarVC;
    std::optional<MediaServer> mediaServer; // set by the tab bar
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::vector<MediaServerItem> searchItems;
    std::vector<MediaServer> mediaServers;
    std::vector<MediaServerItem> recommendItems;
    const std::shared_ptr<CXDataLoadingView> dataLoadingView;

    void setupHeaderMenu();
    void setupUI();
    void reloadForSelectedServer();
    void updateEmptyState();
    void loadSuggestions();
    void search();
    virtual void selectVersionToDownload(const MediaServerItem& item);
    std::shared_ptr<UIMenu> makeItemContextMenu(const MediaServerItem& item, const IndexPath& indexPath);
    // The empty grid's title now (empty: none shown).
    const std::string& emptyStateTitle() const { return emptyTitle_; }
    // Switches, suggestion loads and searches whose answers came back, applied or dropped (main queue).
    size_t endedRuns() const { return endedRuns_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void searchBarTextDidBeginEditing(UISearchBar&) override;
    void searchBarTextDidEndEditing(UISearchBar&) override;
    void searchBarCancelButtonClicked(UISearchBar&) override;
    void searchBarSearchButtonClicked(UISearchBar&) override;
    void textDidChange(UISearchBar&, const std::string& text) override;

    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) override;
    std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewFlowLayout&, const IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) override;
    std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                              int) override;

    int numberOfRowsInSection(UITableView&, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override;
    std::optional<double> heightForHeaderInSection(UITableView&, int) override;
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, int) override;

    void headerMenu(HeaderMenu& menu, const IndexPath& didSelectItemAt) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint location) override;

private:
    std::weak_ptr<MediaServerSearchVC> weakSelf();
    MediaServerType kind() const { return mediaServer ? mediaServer->type : MediaServerType::Emby; }
    MediaServerClients clients() const { return {mediaServerFileProvider, plexServerFileProvider, kind()}; }
    std::optional<size_t> indexOfServer(const MediaServer& server) const;
    void openItem(const MediaServerItem& item);
    void openDetail(const MediaServerItem& item, bool withPlex, bool refreshesTile);
    void refreshTile(const std::string& itemId);
    void applyResults(uint64_t run, std::vector<MediaServerItem> items);
    void runMenuEntry(MediaServerItemMenuEntry entry, const MediaServerItem& item, const IndexPath& indexPath);
    std::optional<size_t> locate(const IndexPath& at, const std::string& itemId) const;
    void changeItem(const MediaServerItem& item, const IndexPath& at, const std::function<void(MediaServerItem&)>& edit);
    void removeItem(const MediaServerItem& item, const IndexPath& at);

    uint64_t latestRun_ = 0;    // main queue
    uint64_t latestSwitch_ = 0; // main queue
    size_t endedRuns_ = 0;
    std::shared_ptr<EmptyStateView> emptyState_;
    std::string emptyTitle_;
};

// Registers the search screen and its navigation controller under "MediaServer"; idempotent.
void registerMediaServerSearchScreen();
