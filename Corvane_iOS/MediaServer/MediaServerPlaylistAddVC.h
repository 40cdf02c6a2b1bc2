#pragma once
// Puts one item of a Plex server into one of the server's video playlists, or into a new one
// made for it. A tap on a playlist, or a confirmed new name, sends the request and closes the
// screen at once; the outcome goes only to the standard output. Rows are filled after their
// earlier picture and any load still running for it are dropped, so a playlist without a
// picture shows an empty image view. Nib "MediaServerPlaylistAddVC"; main queue, the client
// answers on its own queue.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <optional>
#include <vector>

class MediaServerPlaylistAddVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr const char* className = "MediaServerPlaylistAddVC";
    MediaServerPlaylistAddVC();

    std::weak_ptr<UITableView> listTableView;
    std::weak_ptr<UINavigationBar> naviBar;
    std::optional<MediaServerItem> selectedMediaItem;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::vector<MediaServerItem> playlists;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupUI();
    void addNewPlaylistAction();
    void dismissAction();

    int numberOfSections(UITableView&) override { return 1; }
    int numberOfRowsInSection(UITableView&, int) override { return int(playlists.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 60; }
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 10; }
    void didSelectRowAt(UITableView&, const IndexPath&) override;
};
