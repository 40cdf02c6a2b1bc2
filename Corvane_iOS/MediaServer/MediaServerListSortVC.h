#pragma once
// Puts the saved servers in order: the table is always editing, every row a reorder handle and
// nothing else. Each move is saved at once (the order only); the server list follows through
// the store's change notice. Main queue only.

#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <vector>

class MediaServerListSortVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static std::shared_ptr<MediaServerListSortVC> make(UITableView::Style style);

    std::shared_ptr<UITableView> tableView;
    std::vector<MediaServer> mediaServers;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfRowsInSection(UITableView&, int) override { return int(mediaServers.size()); }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 60; }
    UITableViewCellEditingStyle editingStyleForRowAt(UITableView&, const IndexPath&) override {
        return UITableViewCellEditingStyle::none;
    }
    bool shouldIndentWhileEditingRowAt(UITableView&, const IndexPath&) override { return false; }
    bool canEditRowAt(UITableView&, const IndexPath&) override { return true; }
    bool canMoveRowAt(UITableView&, const IndexPath&) override { return true; }
    void moveRowAt(UITableView&, const IndexPath& from, const IndexPath& to) override;

private:
    explicit MediaServerListSortVC(UITableView::Style style) : style_(style) {}
    UITableView::Style style_;
};
