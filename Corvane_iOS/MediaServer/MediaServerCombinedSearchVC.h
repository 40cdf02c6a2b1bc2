#pragma once
// The search over every saved media server: one text goes to each server, and each server's
// matches show as a row of posters under its name, the rows appearing as the servers answer.
// A new search or a cleared field cancels the run before it; that run asks no further server
// and its late answers are dropped. Long-pressing a poster opens the list screens' item menu.
//
// Threads: the screen, `results` and the grid live on the main queue. A run is a work item on
// `searchMediaServerDataQueue`: it makes the clients there (a Plex client probes its server's
// addresses) and waits there for the answers, which reach `results` only through blocks sent
// to the main queue. A run and its answers test their own work item, captured with the run.

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UISearchBar.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class EmptyStateView;
class UINavigationController;
class NSCollectionLayoutSection;

// One server's row: the server, the client that answered and its matches in answer order.
struct MediaServerCombinedSearchResult {
    MediaServer mediaServer;
    std::shared_ptr<FileProvider> fileProvider;
    std::vector<MediaServerItem> items;

    std::shared_ptr<MediaServerFileProvider> embyClient() const;
    std::shared_ptr<PlexServerFileProvider> plexClient() const;
};

class MediaServerCombinedSearchVC : public UIViewController,
                                    public UISearchBarDelegate,
                                    public UICollectionViewDataSource,
                                    public UICollectionViewDelegate,
                                    public UIContextMenuInteractionDelegate {
public:
    static constexpr const char* className = "MediaServerCombinedSearchVC";
    MediaServerCombinedSearchVC();
    ~MediaServerCombinedSearchVC() override;

    // Outlets, made by the storyboard's builder.
    std::shared_ptr<UISearchBar> topSearchBar;
    std::shared_ptr<UICollectionView> searchCollectionView;
    std::shared_ptr<UIButton> exitButton;
    bool inMediaServer = false; // pushed inside a server's tabs, else presented in its own bar

    std::vector<MediaServer> mediaServers; // set by the opener before the screen loads
    std::vector<MediaServerCombinedSearchResult> results; // main queue; grid section n is entry n
    std::shared_ptr<DispatchQueue> searchMediaServerDataQueue;
    std::shared_ptr<DispatchWorkItem> searchWorkItem; // the latest run; main queue

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void setupUI();
    void updateEmptyState();
    // Escape leaves the screen as the exit button does, unless the field is being edited.
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override;

    // Starts a run for the bar's text (main queue); an empty field starts nothing.
    void search(const std::string& text);
    // Empties the list and cancels the run (main queue).
    void clearSearch();

    void searchBarTextDidBeginEditing(UISearchBar&) override;
    void searchBarTextDidEndEditing(UISearchBar&) override;
    void searchBarCancelButtonClicked(UISearchBar&) override;
    void searchBarSearchButtonClicked(UISearchBar&) override;
    void textDidChange(UISearchBar&, const std::string& text) override;

    int numberOfSections(UICollectionView&) override;
    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&, const std::string& kind,
                                                                               const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint location) override;

    std::shared_ptr<UIMenu> makeItemContextMenu(const MediaServerCombinedSearchResult& result,
                                                const MediaServerItem& item, const IndexPath& indexPath);
    virtual void selectVersionToDownload(const MediaServerItem& item);
    void exitAction(UIControl* sender);
    void close();

    // The row layout: 4 posters across on a phone, 8 (10 in landscape) on a pad, each 11/6 as
    // high as wide, sized to the full screen so that a split window keeps their size.
    static std::shared_ptr<NSCollectionLayoutSection> sectionLayout();

private:
    std::weak_ptr<MediaServerCombinedSearchVC> weakSelf();
    void runSearch(const std::string& text, const std::shared_ptr<DispatchWorkItem>& run);
    void searchServer(const MediaServer& server, const std::string& term, const std::shared_ptr<DispatchWorkItem>& run,
                      const std::shared_ptr<DispatchGroup>& group);
    void runEnded(const std::shared_ptr<DispatchWorkItem>& run);
    void addSection(MediaServerCombinedSearchResult result, const std::shared_ptr<DispatchGroup>& group);
    void addPersons(MediaServerCombinedSearchResult result, const std::shared_ptr<DispatchGroup>& group);
    void openFullList(const MediaServerCombinedSearchResult& result);
    void refreshItem(const MediaServer& server, const std::string& itemId);
    // Where the item with this id sits among the rows of this server now.
    std::optional<IndexPath> locate(const MediaServer& server, const std::string& itemId) const;
    void changeItem(const MediaServer& server, const std::string& itemId,
                    const std::function<void(MediaServerItem&)>& change);
    void removeItem(const MediaServer& server, const std::string& itemId);

    std::shared_ptr<EmptyStateView> emptyState_;
};

// The search over every saved server, pushed from a server's own tabs (home, favourites): it
// belongs to that server's navigation and knows it was opened there.
void pushCombinedSearchInServer(UINavigationController* nav);
