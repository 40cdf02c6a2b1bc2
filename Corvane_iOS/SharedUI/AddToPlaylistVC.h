#pragma once
// The modal screen that puts the chosen library tiles into playlists and takes them out again,
// and creates, renames and deletes playlists. Every playlist is a row, marked when it holds all
// the tiles; a tap adds or removes through the library store and announces
// "kPlaylistItemChanged". The marks are checked off the main queue, one check per configured
// row; an answer reaches a row only while that row still shows the playlist it was asked
// about. Main queue only, apart from those checks.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class PlaylistAddCell;

class AddToPlaylistVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr const char* cellIdentifier = "PlaylistAddCell";

    // The screen built from the nib of this name ("AddToPlaylistVC").
    explicit AddToPlaylistVC(std::string nibName = "AddToPlaylistVC");

    std::weak_ptr<UITableView> listTableView;
    std::weak_ptr<UINavigationBar> naviBar;
    std::vector<Playlist> playlists;
    std::vector<DisplayMediaItem> displayMediaItems;
    std::optional<std::string> titleName;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupViews();
    // Every playlist with its entries, newest first.
    void loadPlaylists();
    void addNewPlaylistAction();
    void dismissAction();
    // Mark checks asked and not yet answered on the main queue.
    int markChecksInFlight() const { return checksInFlight_; }

    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                  const IndexPath& indexPath) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath&) override { return 50; }
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 12; }
    // The smallest positive double rather than 0, which the table would read as "no footer".
    std::optional<double> heightForFooterInSection(UITableView&, int) override {
        return 2.2250738585072014e-308;
    }

private:
    void renamePlaylist(const IndexPath& indexPath);
    void deletePlaylist(const IndexPath& indexPath);
    static void setMark(PlaylistAddCell& cell, bool isInPlaylist);
    // A new ticket for the cell: answers asked under an older one are dropped.
    uint64_t renewMarkTicket(const PlaylistAddCell& cell);

    std::string nibName_;
    std::map<const PlaylistAddCell*, uint64_t> markTickets_;
    uint64_t lastTicket_ = 0;
    int checksInFlight_ = 0;
};
