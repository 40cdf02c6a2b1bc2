#pragma once
// The servers of a signed-in Plex account: the user ticks the ones to keep and confirms; each
// ticked server is stored, in ticking order, as a saved Plex server. Nothing is contacted here.
// Main queue only.

#include "ArdoFileProvider/MediaServer/PlexServer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <vector>

class PlexServerListVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr const char* className = "PlexServerListVC";
    static std::shared_ptr<PlexServerListVC> make();

    std::weak_ptr<UITableView> serverListTableView;
    std::vector<PlexServer> plexServerList;
    std::vector<PlexServer> selectedPlexServerList;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupTableView();
    void cancelAction(UIControl*);
    void doneAction(UIControl*);
    void addSelectedServers();
    // The row's text: the name, and " (source title)" when there is one.
    static std::string rowTitle(const PlexServer& server);

    int numberOfRowsInSection(UITableView&, int) override { return int(plexServerList.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 52; }

private:
    PlexServerListVC() = default;
    std::weak_ptr<UIView> bar_;
};
