#pragma once
// The list row of a library item: poster, name and second line, with a progress bar. Interim
// row for the lists until the home area's full row lands; same fields.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <optional>

class CXProgressBar;

class MediaListCell : public UITableViewCell {
public:
    static constexpr const char* className = "MediaListCell";
    MediaListCell();

    std::optional<DisplayMediaItem> displayMediaItem;
    double progress = 0;
    std::weak_ptr<CXProgressBar> progressIndicator;
    std::weak_ptr<UIContextMenuInteraction> menuInteraction;
    std::shared_ptr<UIImageView> posterImgView;
    std::shared_ptr<UILabel> nameLabel;
    std::shared_ptr<UILabel> detailLabel;

    void updateContent();
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<CXProgressBar> bar_;
};

void registerMediaListCell();
