/*
 * Builds the related-item tile in code, registers it with UINib and fills it from a display item.
 * relatedCellNib makes the views and connects the outlets; awakeFromNib then adds corners, shadow
 * and the double-tap recogniser, so it relies on those outlets being set. Afterwards the owner
 * drives the tile through two independent setters, one for the item and one for the selected look.
 * Taps travel from the recogniser through doubleClickAction to the owner's doubleClick closure.
 * Views are reached through weak outlets, and a missing one is passed over.
 */
#include "Corvane_iOS/Lists/MediaDetailRelatedCell.h"

#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/SharedUI/SelectionFrame.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

UIColor namedColor(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

constexpr double nameHeight = 16, detailHeight = 14;

// Poster over two lines; the poster takes what the lines leave, and the frame lies round it.
class RelatedTileContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> body, frame;
    std::weak_ptr<UIImageView> poster;
    std::weak_ptr<UILabel> name, detail;
    void layoutSubviews() override {
        const CGRect b = bounds();
        // For a tile 178 high the lines take 4 + 16 + 2 + 14 = 36 and leave 142 for the poster
        // area.
        const double h = std::max(0.0, b.height() - (4 + nameHeight + 2 + detailHeight));
        if (auto v = frame.lock()) v->setFrame({0, 0, b.width(), h});
        // The inset of 3 on each side leaves a ring in which the frame stays visible round the
        // poster: with h = 142 the body spans 3 to 139.
        if (auto v = body.lock()) v->setFrame({3, 3, std::max(0.0, b.width() - 6), std::max(0.0, h - 6)});
        // Same size as body but placed at the origin, because the poster is a subview of body and
        // the inset is already in body's own frame.
        if (auto v = poster.lock()) v->setFrame({0, 0, std::max(0.0, b.width() - 6), std::max(0.0, h - 6)});
        if (auto v = name.lock()) v->setFrame({3, h + 4, std::max(0.0, b.width() - 6), nameHeight});
        // With h = 142 the name starts at 146 and this line at 164, ending at 178, the tile's
        // foot.
        if (auto v = detail.lock()) v->setFrame({3, h + 6 + nameHeight, std::max(0.0, b.width() - 6), detailHeight});
    }
};

std::shared_ptr<UILabel> label(double size, double weight, UIColor colour) {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(size, weight));
    l->textColor = colour;
    return l;
}

std::vector<std::shared_ptr<UIView>> relatedCellNib() {
    auto cell = std::make_shared<MediaDetailRelatedCell>(CGRect{0, 0, 90, 178});
    auto content = std::make_shared<RelatedTileContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto body = UIView::make();
    body->setBackgroundColor(namedColor("CellBgColor", UIColor::secondarySystemBackground()));
    auto poster = UIImageView::make();
    poster->setContentMode(UIViewContentMode::scaleAspectFill);
    poster->setClipsToBounds(true);
    auto frame = UIView::make();
    frame->accessibilityIdentifier = "related.selectedView";
    auto name = label(13, UIFont::Weight::medium, namedColor("TextColor", UIColor::label()));
    auto detail = label(11, UIFont::Weight::regular, namedColor("SecondTextColor", UIColor::secondaryLabel()));
    body->addSubview(poster);
    // The frame is added after body and so lies over it, which lets it receive the double tap
    // while it is visible. The poster is not in this list since it already hangs under body.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{body, frame, name, detail}) content->addSubview(v);
    content->body = body;
    content->poster = poster;
    content->frame = frame;
    content->name = name;
    content->detail = detail;
    cell->contentView()->addSubview(content);
    cell->bgView = body;
    cell->posterImgView = poster;
    cell->selectedView = frame;
    cell->nameLabel = name;
    cell->detailLabel = detail;
    return {cell};
}

} // namespace

void registerMediaDetailRelatedCell() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(MediaDetailRelatedCell::className, relatedCellNib); });
}

// Needs the cell to be owned by a shared_ptr already, since shared() is used for the weak
// reference below.
void MediaDetailRelatedCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto poster = posterImgView.lock()) poster->layer().cornerRadius = 6;
    if (auto body = bgView.lock()) {
        // A layer's shadow falls outside its bounds, so clipping here would cut it off. The poster
        // clips itself to its own rounded corners instead.
        body->setClipsToBounds(false);
        body->layer().cornerRadius = 6;
        body->layer().shadowOffset = {0, 2};
        body->layer().shadowRadius = 4;
        body->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        // The strength of the shadow is set by the colour's alpha: 0.2 times an opacity of 1 gives
        // 20 percent black.
        body->layer().shadowOpacity = 1;
    }
    auto frame = selectedView.lock();
    if (!frame) return;
    // The cell holds the recogniser and the recogniser holds this closure; a strong reference here
    // would make a ring that keeps the cell alive for good.
    std::weak_ptr<MediaDetailRelatedCell> weak = std::static_pointer_cast<MediaDetailRelatedCell>(shared());
    doubleTap_ = setUpSelectionFrame(*frame, [weak] {
        if (auto self = weak.lock()) self->doubleClickAction();
    });
}

void MediaDetailRelatedCell::setCellSelected(bool selected) {
    cellSelected_ = selected;
    if (auto frame = selectedView.lock()) frame->setHidden(!selected);
    if (auto label = nameLabel.lock()) showNameSelected(*label, selected);
}

void MediaDetailRelatedCell::setDisplayMediaItem(std::optional<DisplayMediaItem> item) {
    displayMediaItem_ = std::move(item);
    // The stored item is cleared by now, but the views keep what they last showed.
    if (!displayMediaItem_) return;
    const DisplayMediaItem& shown = *displayMediaItem_;
    if (auto label = nameLabel.lock()) label->setText(shown.title.value_or(""));
    // The file's cached frame, when there is one, stands in for the default picture.
    auto fallback = homeCachedThumbnail(shown.path, shown.cloudDriveFileID);
    // The picture is settled in steps: the cached frame, else the default image, is shown at once,
    // and the same picture then goes along to showHomeTileCover as the fallback. The cache is
    // asked on the calling queue, so there is no late answer to guard against here.
    if (!fallback) fallback = UIImage::named("ic_media_default");
    auto poster = posterImgView.lock();
    if (poster) poster->setImage(fallback);
    if (auto label = detailLabel.lock()) label->setText(shown.detailText().value_or(""));
    // Stays empty for an item without a poster image, which leaves the choice between artwork and
    // fallback to showHomeTileCover.
    std::optional<ImageResource> artwork;
    if (shown.posterImage) artwork = tmdbW400ImageResource(*shown.posterImage);
    showHomeTileCover(poster, shown, fallback, artwork);
}

void MediaDetailRelatedCell::doubleClickAction() {
    if (doubleClick) doubleClick();
}
