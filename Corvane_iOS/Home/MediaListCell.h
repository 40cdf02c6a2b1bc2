#pragma once
// The detailed row of the library lists and search: poster (with the owner's progress bar),
// name, rating, running time, resolution, release date, certification badge, count line,
// country and overview. Setting the item fills every element the row owns, showing it or hiding
// it when the item has no value, so a reused row keeps nothing of its earlier item except the
// genres label (never filled) and the progress bar (the owner's). Loaded from the interface
// file of its class name. Main queue only.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UITableViewCell.h"

#include <optional>

class MediaListCell : public UITableViewCell {
public:
    static constexpr const char* className = "MediaListCell";
    explicit MediaListCell(const CGRect& frame = {}) : UITableViewCell(frame) {}

    // Outlets, set by the interface file.
    std::weak_ptr<UIView> posterBgView;
    std::weak_ptr<CXProgressBar> progressIndicator;
    std::weak_ptr<UILabel> mediaNameLabel;
    std::weak_ptr<UIImageView> posterImgView;
    std::weak_ptr<UIStackView> ratingStackView;
    std::weak_ptr<UILabel> ratingLabel;
    std::weak_ptr<UILabel> durationLabel;
    std::weak_ptr<UILabel> resolutionLabel;
    std::weak_ptr<UILabel> releaseDateLabel;
    std::weak_ptr<UIView> certificationView;
    std::weak_ptr<UILabel> countLabel;
    std::weak_ptr<UILabel> certificationLabel;
    std::weak_ptr<UILabel> genresLabel;
    std::weak_ptr<UILabel> countryLabel;
    std::weak_ptr<UILabel> overviewLabel;

    // The watched fraction; the owner sets it and drives progressIndicator itself.
    double progress = 0;

    const std::optional<DisplayMediaItem>& displayMediaItem() const { return displayMediaItem_; }
    // Fills the row; none keeps what the row shows.
    void setDisplayMediaItem(std::optional<DisplayMediaItem> item);
    // Fills the texts alone, for a row that is only measured: its cover is never shown, so it
    // is not loaded.
    void fillForMeasuring(const DisplayMediaItem& item);

    void awakeFromNib() override;
    void setSelected(bool selected, bool animated) override;
    void setEditing(bool editing, bool animated) override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    void fill(const DisplayMediaItem& item, bool withCover);
    std::optional<DisplayMediaItem> displayMediaItem_;
};

// The row's name line: the title, and for seasons and episodes their season and episode text.
std::string mediaListCellName(const DisplayMediaItem& item);
// The row's count line; none for types without one.
std::optional<std::string> mediaListCellCount(const DisplayMediaItem& item);
