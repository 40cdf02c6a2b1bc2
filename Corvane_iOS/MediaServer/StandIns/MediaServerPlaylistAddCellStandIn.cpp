/*
 * Builds the playlist row in code and registers that builder under the cell's class name, so a
 * table that loads the nib by name gets this cell. The builder creates the picture and the label,
 * and layoutSubviews places them.
 */
#include "Corvane_iOS/MediaServer/StandIns/MediaServerPlaylistAddCellStandIn.h"

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

void MediaServerPlaylistAddCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // In a row 60 high the picture is 48 by 48. The name starts 12 past its right edge, 16 + 48 +
    // 12 = 76, and the 92 taken off the width leaves 16 free on the right.
    if (auto v = playlistImageView.lock()) v->setFrame({16, 6, 48, std::max(0.0, b.height() - 12)});
    if (auto v = playlistName.lock()) v->setFrame({76, 0, std::max(0.0, b.width() - 92), b.height()});
}

void registerMediaServerPlaylistAddCellStandIn() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaServerPlaylistAddCell::className, [] {
            auto cell = std::make_shared<MediaServerPlaylistAddCell>(CGRect{0, 0, 375, 60});
            auto picture = std::make_shared<UIImageView>();
            picture->contentMode = UIViewContentMode::scaleAspectFill;
            picture->setClipsToBounds(true);
            picture->layer().cornerRadius = 4;
            picture->setBackgroundColor(UIColor::named("CellBgColor").value_or(UIColor::secondarySystemBackground()));
            auto name = UILabel::make();
            name->setFont(UIFont::systemFont(16));
            name->textColor = UIColor::named("TextColor").value_or(UIColor::label());
            cell->contentView()->addSubview(picture);
            cell->contentView()->addSubview(name);
            // These references are weak; the content view owns both subviews and keeps them alive.
            cell->playlistImageView = picture;
            cell->playlistName = name;
            return std::vector<std::shared_ptr<UIView>>{cell};
        });
    });
}
