/*
 * Builds the three home tiles in code and registers the builders under the cells' class names.
 * Each builder makes a cell, a content view that lays out the tile, and the subviews. The view
 * tree owns the subviews; the content view and the cell's outlets both point to them weakly, the
 * first to place them and the second to fill them. Frames are worked out again from the bounds at
 * each layout, so the sizes given in the builders are only starting values.
 */
#include "Corvane_iOS/Home/HomeTileInterfaceFiles.h"

#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/Home/HomeMediaTypeCell.h"
#include "Corvane_iOS/Home/HomeRecentMediaCell.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// A colour name that cannot be found gives the fallback, so a tile still gets a usable colour.
UIColor named(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

std::shared_ptr<UILabel> label(double size, double weight, UIColor colour) {
    auto text = UILabel::make();
    text->setFont(UIFont::systemFont(size, weight));
    text->textColor = colour;
    // The layouts below give each text a fixed height meant for one line.
    text->setNumberOfLines(1);
    return text;
}

std::shared_ptr<UIImageView> picture() {
    auto view = UIImageView::make();
    view->setContentMode(UIViewContentMode::scaleAspectFill);
    // Aspect fill lets a picture spill over its view's edges; clipping cuts that off and also
    // makes the rounded corners take effect on the image.
    view->setClipsToBounds(true);
    return view;
}

std::shared_ptr<UIImageView> coverPicture() {
    // Same setup as picture(), but with the view class used for the covers of single items; group
    // tiles use the plain one.
    auto view = std::make_shared<HomeTileCoverView>();
    view->setContentMode(UIViewContentMode::scaleAspectFill);
    view->setClipsToBounds(true);
    return view;
}

// Shared by the two tiles with text below the picture: the texts and gaps take 4 + 18 + 4 + 16 =
// 42 points of the height.
constexpr double nameHeight = 18, detailHeight = 16, textGap = 4;

// Poster over two lines of text; the poster takes what the texts leave.
class PosterTileContent : public UIView {
public:
    using UIView::UIView;
    // Weak because the view tree already owns these views; the layout skips one that is gone.
    std::weak_ptr<UIView> body;
    std::weak_ptr<UIImageView> cover;
    std::weak_ptr<UILabel> name, detail;
    void layoutSubviews() override {
        const CGRect b = bounds();
        // At the starting height of 218 the poster gets 176, the name starts at 180 and the detail
        // at 202, ending exactly at 218. A tile lower than 42 gets a poster of height 0, not a
        // negative one.
        const double posterHeight = std::max(0.0, b.height() - textGap * 2 - nameHeight - detailHeight);
        if (auto v = body.lock()) v->setFrame({0, 0, b.width(), posterHeight});
        // The cover is a child of body, so its frame is in body's coordinates and starts at 0, 0
        // wherever body is placed.
        if (auto v = cover.lock()) v->setFrame({0, 0, b.width(), posterHeight});
        if (auto v = name.lock()) v->setFrame({0, posterHeight + textGap, b.width(), nameHeight});
        if (auto v = detail.lock()) v->setFrame({0, posterHeight + textGap * 2 + nameHeight, b.width(), detailHeight});
    }
};

std::vector<std::shared_ptr<UIView>> homeMediaCellNib() {
    auto cell = std::make_shared<HomeMediaCell>(CGRect{0, 0, 120, 218});
    auto content = std::make_shared<PosterTileContent>(cell->contentView()->bounds());
    // Makes the content follow the cell's size when the collection view resizes it, which in turn
    // runs the layout above.
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto body = UIView::make();
    body->setBackgroundColor(UIColor::clear());
    auto cover = coverPicture();
    body->addSubview(cover);
    auto name = label(14, UIFont::Weight::semibold, named("MainTextColor", UIColor::label()));
    auto detail = label(12, UIFont::Weight::regular, named("SecondaryTextColor", UIColor::secondaryLabel()));
    content->addSubview(body);
    content->addSubview(name);
    content->addSubview(detail);
    content->body = body;
    content->cover = cover;
    content->name = name;
    content->detail = detail;
    cell->contentView()->addSubview(content);
    cell->bgView = body;
    cell->mediaCoverImgView = cover;
    cell->nameLabel = name;
    cell->detailLabel = detail;
    return {cell};
}

// Backdrop with the play button in its middle and the watched bar along its foot, over two
// lines of text.
class RecentTileContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> body, frame;
    std::weak_ptr<UIImageView> poster;
    std::weak_ptr<UIButton> play;
    std::weak_ptr<CXProgressBar> bar;
    std::weak_ptr<UILabel> name, detail;
    void layoutSubviews() override {
        const CGRect b = bounds();
        // The same split as in the poster tile: a height of 200 leaves 158 for the picture.
        const double h = std::max(0.0, b.height() - textGap * 2 - nameHeight - detailHeight);
        const CGRect art{0, 0, b.width(), h};
        if (auto v = body.lock()) v->setFrame(art);
        if (auto v = frame.lock()) v->setFrame(art);
        if (auto v = poster.lock()) v->setFrame(art);
        // Half of 44 is taken off the middle of the picture: at 280 by 158 the button's corner is
        // at 118, 57.
        if (auto v = play.lock()) v->setFrame({art.midX() - 22, art.midY() - 22, 44, 44});
        // The bar is 4 high and starts 12 above the picture's foot, which leaves 8 points below it
        // and 10 at each side.
        if (auto v = bar.lock()) v->setFrame({10, std::max(0.0, h - 12), std::max(0.0, b.width() - 20), 4});
        if (auto v = name.lock()) v->setFrame({0, h + textGap, b.width(), nameHeight});
        if (auto v = detail.lock()) v->setFrame({0, h + textGap * 2 + nameHeight, b.width(), detailHeight});
    }
};

std::vector<std::shared_ptr<UIView>> homeRecentMediaCellNib() {
    auto cell = std::make_shared<HomeRecentMediaCell>(CGRect{0, 0, 280, 200});
    auto content = std::make_shared<RecentTileContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto body = UIView::make();
    auto frame = UIView::make();
    frame->setBackgroundColor(UIColor(0.17, 0.17, 0.18, 1));
    frame->setClipsToBounds(true);
    auto poster = coverPicture();
    auto play = UIButton::make(UIButton::ButtonType::custom);
    play->accessibilityIdentifier = "playButton";
    play->setImage(UIImage::systemImage("play.fill", 18));
    play->setTintColor(UIColor::white());
    play->setBackgroundColor(UIColor(0, 0, 0, 0.45));
    // Half of the 44 point side that the layout gives the button, which makes it a circle.
    play->layer().cornerRadius = 22;
    auto bar = std::make_shared<CXProgressBar>(CGRect{10, 150, 260, 4});
    bar->setTrackColor(UIColor(1, 1, 1, 0.35));
    bar->setTrackRadius(2);
    bar->setProgressColor(named("AccentColor", UIColor::systemBlue()));
    auto name = label(14, UIFont::Weight::semibold, named("MainTextColor", UIColor::label()));
    auto detail = label(12, UIFont::Weight::regular, named("SecondaryTextColor", UIColor::secondaryLabel()));
    // Later views lie on top, so the bar and the play button have to come after the poster. Here
    // the poster is a sibling of body, not its child as in the poster tile.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{body, frame, poster, bar, play, name, detail})
        content->addSubview(v);
    content->body = body;
    content->frame = frame;
    content->poster = poster;
    content->play = play;
    content->bar = bar;
    content->name = name;
    content->detail = detail;
    cell->contentView()->addSubview(content);
    // The outlets have to be set before the cell's awakeFromNib runs: it rounds the corners, sets
    // the shadow and connects the play button through them, and passes over an outlet that is
    // empty.
    cell->bgView = body;
    cell->posterBgView = frame;
    cell->posterImgView = poster;
    cell->playButton = play;
    cell->progressIndicator = bar;
    cell->nameLabel = name;
    cell->detailLabel = detail;
    return {cell};
}

// Picture and mask fill the body; name and count sit at its lower left.
class GroupTileContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> body;
    std::weak_ptr<UIImageView> picture, mask;
    std::weak_ptr<UILabel> name, count;
    void layoutSubviews() override {
        const CGRect b = bounds();
        if (auto v = body.lock()) v->setFrame(b);
        if (auto v = picture.lock()) v->setFrame(b);
        if (auto v = mask.lock()) v->setFrame(b);
        const double w = std::max(0.0, b.width() - 28);
        // Placed upwards from the foot: at height 170 the count starts at 142 and the name at 114,
        // ending 4 points above the count. On a very low tile both stop at the top edge.
        if (auto v = count.lock()) v->setFrame({14, std::max(0.0, b.height() - 12 - 16), w, 16});
        if (auto v = name.lock()) v->setFrame({14, std::max(0.0, b.height() - 12 - 16 - 4 - 24), w, 24});
    }
};

std::vector<std::shared_ptr<UIView>> homeMediaTypeCellNib() {
    auto cell = std::make_shared<HomeMediaTypeCell>(CGRect{0, 0, 300, 170});
    auto content = std::make_shared<GroupTileContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto body = UIView::make();
    // The backing colour while the picture view has no image, as after chooseMask has emptied it.
    body->setBackgroundColor(UIColor(0.24, 0.24, 0.26, 1));
    auto back = picture();
    auto mask = picture();
    // Replaces the aspect fill set by picture(): the mask is stretched to the tile's exact shape,
    // so none of it is cropped.
    mask->setContentMode(UIViewContentMode::scaleToFill);
    auto name = label(20, UIFont::Weight::bold, UIColor::white());
    auto count = label(13, UIFont::Weight::medium, UIColor(1, 1, 1, 0.85));
    // Back to front: the mask has to cover the picture but stay below the two texts.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{body, back, mask, name, count}) content->addSubview(v);
    content->body = body;
    content->picture = back;
    content->mask = mask;
    content->name = name;
    content->count = count;
    cell->contentView()->addSubview(content);
    cell->containerView = body;
    cell->backgroundImageView = back;
    cell->backgroundMaskImageView = mask;
    cell->typeNameLabel = name;
    cell->totalCountLabel = count;
    return {cell};
}

} // namespace

void registerHomeTileInterfaceFiles() {
    // Repeated calls, from whatever thread, register the builders once. The functions themselves
    // are handed over, so no tile is built here.
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(HomeMediaCell::className, homeMediaCellNib);
        UINib::registerNib(HomeRecentMediaCell::className, homeRecentMediaCellNib);
        UINib::registerNib(HomeMediaTypeCell::className, homeMediaTypeCellNib);
    });
}
