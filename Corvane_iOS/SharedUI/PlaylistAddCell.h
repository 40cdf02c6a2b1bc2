#pragma once
// One row of the add-to-playlist picker: the playlist's name, a check image telling whether the
// playlist holds the items, and a button whose menu (a single tap) offers rename and delete.
// The commands run the row's latest editAction or deleteAction, read when chosen. Main queue.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <functional>

class PlaylistAddCell : public UITableViewCell, public NibInstantiatable<PlaylistAddCell> {
public:
    static constexpr const char* className = "PlaylistAddCell";
    explicit PlaylistAddCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    std::weak_ptr<UIImageView> selectedImgView;
    std::weak_ptr<UIButton> editBtn;
    std::weak_ptr<UILabel> nameLabel;
    std::function<void()> editAction;
    std::function<void()> deleteAction;
    bool isInPlaylist = false;

    // Builds the button's menu.
    void awakeFromNib() override;
};
