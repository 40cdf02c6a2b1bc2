/*
 * Builds the picker's row in code and registers the builder under the class name, the name a table
 * must use to dequeue it. A playlist then reaches the row through its two subviews.
 */
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddCell.h"

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

namespace {

std::vector<std::shared_ptr<UIView>> buildPlaylistAddCell() {
    auto cell = std::make_shared<MediaServerPlaylistAddCell>(CGRect{0, 0, 375, 64});
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    auto image = std::make_shared<UIImageView>(CGRect{16, 8, 48, 48});
    image->contentMode = UIViewContentMode::scaleAspectFill;
    image->setClipsToBounds(true);
    image->layer().cornerRadius = 4;
    image->accessibilityIdentifier = "playlist.image";
    auto name = UILabel::make();
    // The label starts at 76 and is 375 - 92 = 283 wide, so it ends at 359, 16 short of the edge;
    // the flexible width lets it grow with the row.
    name->setFrame({76, 8, 375 - 92, 48});
    name->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    name->setFont(UIFont::systemFont(16));
    name->accessibilityIdentifier = "playlist.name";
    cell->contentView()->addSubview(image);
    cell->contentView()->addSubview(name);
    // These members are weak: the content view keeps both subviews alive once the local pointers
    // are gone.
    cell->playlistImageView = image;
    cell->playlistName = name;
    return {cell};
}

} // namespace

void registerMediaServerPlaylistAddCellNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(MediaServerPlaylistAddCell::className, buildPlaylistAddCell); });
}

void MediaServerPlaylistAddCell::fill(const MediaServerItem& playlist) {
    if (auto label = playlistName.lock()) label->setText(playlist.name);
    auto view = playlistImageView.lock();
    if (!view || !playlist.primaryImage) return;
    if (auto url = URL::string(*playlist.primaryImage)) loadImage(view, ImageResource{url->absoluteString(), *url});
}
