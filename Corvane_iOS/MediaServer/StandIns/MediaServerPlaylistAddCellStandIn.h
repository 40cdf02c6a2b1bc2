#pragma once
// Stand-in for the playlist picker's row until the item-menu subsystem brings its own: the
// picture on the left and the name beside it, under the class, nib and reuse identifier
// "MediaServerPlaylistAddCell". Main queue.

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

class MediaServerPlaylistAddCell : public UITableViewCell {
public:
    static constexpr const char* className = "MediaServerPlaylistAddCell";
    explicit MediaServerPlaylistAddCell(const CGRect& frame = {}) : UITableViewCell(frame) {}
    std::weak_ptr<UIImageView> playlistImageView;
    std::weak_ptr<UILabel> playlistName;
    void layoutSubviews() override;
};

void registerMediaServerPlaylistAddCellStandIn();
