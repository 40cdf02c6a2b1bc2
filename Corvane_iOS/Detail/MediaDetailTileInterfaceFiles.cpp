/*
 * Builds the episode and cast tiles in code and registers each builder under its cell's class
 * name. A builder makes the cell, puts one content view inside it, and gives the same subviews
 * both to that content view, which positions them, and to the cell's outlets, which fill them.
 * Positions are worked out from the current bounds at each layout, so the sizes given at creation
 * are only starting values.
 */
#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"

#include "Corvane_iOS/Detail/MediaDetailEpisodeCell.h"
#include "Corvane_iOS/MediaServer/MediaDetailCastCell.h"
#include "Corvane_iOS/Lists/MediaDetailRelatedCell.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

UIColor named(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

std::shared_ptr<UILabel> label(double size, double weight, UIColor colour) {
    auto text = UILabel::make();
    text->setFont(UIFont::systemFont(size, weight));
    text->textColor = colour;
    text->setNumberOfLines(1);
    return text;
}

// Aspect fill lets a picture of another shape spill over the view's edges, so clipping has to be
// on.
std::shared_ptr<UIImageView> picture() {
    auto view = UIImageView::make();
    view->setContentMode(UIViewContentMode::scaleAspectFill);
    view->setClipsToBounds(true);
    return view;
}

constexpr double kTitleHeight = 18, kTitleGap = 6;

// The still over one line of title; the selection frame rings the still, 3 points out.
class EpisodeTileContent : public UIView {
public:
    using UIView::UIView;
    // Weak, as the subview tree owns these views; a missing one is skipped in the layout.
    std::weak_ptr<UIView> body, cover, frame, bar;
    std::weak_ptr<UIImageView> poster, mark;
    std::weak_ptr<UILabel> title;
    // For a 150 by 103 tile, h is 103 - 6 - 18 - 3 = 76. The art is 144 by 73 at (3, 3) and ends
    // at 76, the selection frame is 150 by 79, and the title runs from 82 to 100.
    void layoutSubviews() override {
        const CGRect b = bounds();
        const double h = std::max(0.0, b.height() - kTitleGap - kTitleHeight - 3);
        const CGRect art{3, 3, std::max(0.0, b.width() - 6), h - 3};
        // Body, cover and poster share one rectangle, so the body's shadow follows the edge of the
        // picture.
        for (auto& w : {body, cover})
            if (auto v = w.lock()) v->setFrame(art);
        if (auto v = poster.lock()) v->setFrame(art);
        if (auto v = frame.lock()) v->setFrame({0, 0, b.width(), h + 3});
        // Ten points above the art's bottom edge; the bar is 4 high, which leaves 6 below it.
        if (auto v = bar.lock()) v->setFrame({art.minX() + 8, art.maxY() - 10, std::max(0.0, art.width() - 16), 4});
        if (auto v = mark.lock()) v->setFrame({art.maxX() - 26, art.minY() + 6, 20, 20});
        if (auto v = title.lock()) v->setFrame({3, h + kTitleGap, std::max(0.0, b.width() - 6), kTitleHeight});
    }
};

std::vector<std::shared_ptr<UIView>> episodeCellNib() {
    auto cell = std::make_shared<MediaDetailEpisodeCell>(CGRect{0, 0, 150, 103});
    auto content = std::make_shared<EpisodeTileContent>(cell->contentView()->bounds());
    // The content view follows the cell's size, and a new size brings a new layout of the tile.
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto body = UIView::make();
    body->setBackgroundColor(UIColor(0.17, 0.17, 0.18, 1));
    body->layer().cornerRadius = 6;
    auto cover = UIView::make();
    cover->setBackgroundColor(UIColor::clear());
    cover->setClipsToBounds(true);
    auto poster = picture();
    poster->layer().cornerRadius = 6;
    auto bar = std::make_shared<CXProgressBar>(CGRect{8, 60, 134, 4});
    bar->setTrackColor(UIColor(1, 1, 1, 0.35));
    bar->setTrackRadius(2);
    bar->setProgressColor(named("MainTintColor", UIColor::systemBlue()));
    // Bar and mark stay hidden until the cell is filled with an episode.
    bar->setHidden(true);
    auto mark = UIImageView::make();
    mark->setImage(UIImage::named("ic_media_watched"));
    mark->setHidden(true);
    auto frame = UIView::make();
    frame->setBackgroundColor(UIColor::clear());
    frame->accessibilityIdentifier = "episode.selectedView";
    auto title = label(13, UIFont::Weight::medium, named("TextColor", UIColor::label()));
    // Later subviews lie in front, so the bar and the mark are drawn over the poster. The
    // selection frame comes after all three, so while visible it covers the picture and receives
    // the double tap.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{body, cover, poster, bar, mark, frame, title})
        content->addSubview(v);
    content->body = body;
    content->cover = cover;
    content->poster = poster;
    content->bar = bar;
    content->mark = mark;
    content->frame = frame;
    content->title = title;
    cell->contentView()->addSubview(content);
    // The cell's awakeFromNib styles these views and needs them set by then. The outlets are weak;
    // after this function returns, the subview tree is what keeps the views alive.
    cell->bgView = body;
    cell->mediaCoverBgView = cover;
    cell->posterImgView = poster;
    cell->selectedView = frame;
    cell->progressBar = bar;
    cell->episodeTitleTextField = title;
    cell->watchedImgView = mark;
    return {cell};
}

// Poster over the name and the second line; the selection frame rings the poster.
class PosterTileContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> frame;
    std::weak_ptr<UIImageView> poster;
    std::weak_ptr<UILabel> name, detail;
    double detailHeight = 14;
    // For the 66 by 125 cast tile with a detail height of 13, the text takes 4 + 16 + 2 + 13 = 35,
    // so h is 90. The poster is 60 by 84, the name runs from 94 to 110 and the detail from 112 to
    // 125.
    void layoutSubviews() override {
        const CGRect b = bounds();
        // Without a detail label its line and the 2 points above it go to the poster.
        const double textHeight = 4 + 16 + (detail.lock() ? 2 + detailHeight : 0);
        const double h = std::max(0.0, b.height() - textHeight);
        if (auto v = poster.lock()) v->setFrame({3, 3, std::max(0.0, b.width() - 6), std::max(0.0, h - 6)});
        if (auto v = frame.lock()) v->setFrame({0, 0, b.width(), h});
        if (auto v = name.lock()) v->setFrame({3, h + 4, std::max(0.0, b.width() - 6), 16});
        if (auto v = detail.lock()) v->setFrame({3, h + 22, std::max(0.0, b.width() - 6), detailHeight});
    }
};

std::vector<std::shared_ptr<UIView>> castCellNib() {
    auto cell = std::make_shared<MediaDetailCastCell>(CGRect{0, 0, 66, 125});
    auto content = std::make_shared<PosterTileContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    // Must agree with the tile's height, as the poster gets whatever the text lines leave.
    content->detailHeight = 13;
    auto image = picture();
    auto name = label(12, UIFont::Weight::medium, named("TextColor", UIColor::label()));
    auto detail = label(10, UIFont::Weight::regular, named("SecondaryTextColor", UIColor::secondaryLabel()));
    // No selection frame is made for this tile, so the frame pointer stays empty and the layout
    // passes over it.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{image, name, detail}) content->addSubview(v);
    content->poster = image;
    content->name = name;
    content->detail = detail;
    cell->contentView()->addSubview(content);
    cell->castImgView = image;
    cell->titleLabel = name;
    cell->detailLabel = detail;
    return {cell};
}

} // namespace

void registerMediaDetailTileInterfaceFiles() {
    static std::once_flag once;
    // Functions are registered, not finished cells, since each tile needs its own views. The
    // related cell registers itself through its own function.
    std::call_once(once, [] {
        UINib::registerNib(MediaDetailEpisodeCell::className, episodeCellNib);
        registerMediaDetailRelatedCell();
        UINib::registerNib(MediaDetailCastCell::className, castCellNib);
    });
}
