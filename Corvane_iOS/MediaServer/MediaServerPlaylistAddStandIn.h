#pragma once
// Stand-in for the add-to-playlist picker until the media-server search screens land (they
// replace it under the same class name): lists the server's Plex playlists, adds the item to
// the one tapped or creates a playlist holding it, then closes. Main thread only.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <vector>

class MediaServerPlaylistAddVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    std::optional<MediaServerItem> selectedMediaItem;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;

    std::shared_ptr<UITableView> playlistTableView;
    std::shared_ptr<UIButton> newPlaylistBtn;
    std::vector<MediaServerItem> playlists; // main queue
    bool hasLoaded = false;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    // A new playlist of this title holding the item.
    void createPlaylist(const std::string& title);

    int numberOfRowsInSection(UITableView&, int) override { return int(playlists.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override;
    void didSelectRowAt(UITableView&, const IndexPath&) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool accessibilityPerformEscape() override;

private:
    void finished(bool added);
};
