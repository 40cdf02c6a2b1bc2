#pragma once
// Every search match of one server as a poster grid, opened by the combined search's view-all
// button. A tap opens the browser (folder-like items, or a person's works) or the detail page;
// a long press gives the list screens' item menu. Watched, favourite and delete outcomes edit
// this screen's own copy of the matches and redraw or remove that one tile; nothing is searched
// again.
//
// Threads: the screen, `serverItems` and the grid live on the main queue. Server calls complete
// on the clients' queues and come back to the main queue before they touch the list; they hold
// the screen weakly. An outcome finds its item by id when it arrives, and is dropped when the
// item is no longer listed (a deletion that finished first moved or removed it).

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaServerSearchResultsListVC : public UIViewController,
                                       public UICollectionViewDataSource,
                                       public UICollectionViewDelegate,
                                       public UIContextMenuInteractionDelegate {
public:
    static constexpr const char* className = "MediaServerSearchResultsListVC";

    std::shared_ptr<UICollectionView> listCollectionView; // made with the view
    MediaServerType mediaServerType = MediaServerType::Emby;
    // Exactly one is set by the opener.
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::vector<MediaServerItem> serverItems; // tile i shows element i

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // Escape goes back, as the back button does.
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<UIKeyCommand> keyCommands() const override;

    virtual void setupUI();
    // The version alert for an item of several versions; each entry downloads its version.
    virtual void selectVersionToDownload(const MediaServerItem& item);

    int numberOfItemsInSection(UICollectionView&, int section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) override;
    void didSelectItemAt(UICollectionView&, const IndexPath&) override;
    std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewFlowLayout&, const IndexPath&) override;
    std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int section) override;
    std::optional<double> minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) override;
    std::optional<double> minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                              int) override;
    std::shared_ptr<UIContextMenuConfiguration> configurationForMenuAtLocation(UIContextMenuInteraction&,
                                                                               CGPoint location) override;

    // The menu of the item as it was when the menu was built.
    std::shared_ptr<UIMenu> makeItemContextMenu(const MediaServerItem& item);
    MediaServerClients clients() const { return {mediaServerFileProvider, plexServerFileProvider, mediaServerType}; }

    // Where the item with this id is listed now.
    std::optional<size_t> indexOfItem(const std::string& itemId) const;
    // Changes the listed item with this id and reloads its tile; nothing when it has gone.
    void changeItem(const std::string& itemId, const std::function<void(MediaServerItem&)>& change);
    // Removes the listed item with this id and its tile in a batch update; nothing when gone.
    void removeItem(const std::string& itemId);
    // The detail page's change report: the item fetched again replaces the listed one.
    void refreshItem(const std::string& itemId);

private:
    std::weak_ptr<MediaServerSearchResultsListVC> weakSelf();
    // The stack the screen was shown on: a pop takes the screen off it before it disappears.
    std::weak_ptr<UINavigationController> shownOn_;
    void openItem(const MediaServerItem& item);
};

// The screen's builder in the storyboard "MediaServer"; idempotent.
void registerMediaServerSearchResultsListScreen();
