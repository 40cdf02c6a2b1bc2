#pragma once
// A row of the add-to-playlist picker: one Plex playlist's picture and name. The picker fills
// it; the row has no selection look of its own. Main thread only.

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <memory>

struct MediaServerItem;

class MediaServerPlaylistAddCell : public UITableViewCell {
public:
    static constexpr const char* className = "MediaServerPlaylistAddCell";
    explicit MediaServerPlaylistAddCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    std::weak_ptr<UIImageView> playlistImageView;
    std::weak_ptr<UILabel> playlistName;

    // The playlist's name, and its picture when `primaryImage` forms an address (no placeholder;
    // otherwise the image view is left as it is).
    void fill(const MediaServerItem& playlist);
};

// Registers the row's nib; idempotent.
void registerMediaServerPlaylistAddCellNib();
