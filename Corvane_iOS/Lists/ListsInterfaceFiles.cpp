/*
 * Builds in code the view trees that UINib later hands out under the names "MediaGridCell" and
 * "MediaListVC". Each builder makes its top view, hangs the subviews under it and returns it in a
 * one-element vector. For the tile, the same subviews are noted twice through weak pointers: in
 * the content view, which places them at each layout pass, and in the cell's outlets, through
 * which the cell fills them. The superviews hold the subviews, so the weak pointers last as long
 * as the tree does. Registration must come before the names are asked for.
 */
#include "Corvane_iOS/Lists/ListsInterfaceFiles.h"

#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITableView.h"

#include <algorithm>
#include <mutex>

namespace {

UIColor named(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

constexpr double nameHeight = 18, detailHeight = 15, textGap = 4, barHeight = 3, check = 22;

// Cover over two lines of text; the cover takes what the texts leave. The progress bar runs
// along the cover's foot, the check image sits in its top right corner.
class GridTileContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> body, coverBg, selection;
    std::weak_ptr<UIImageView> cover, checkImage;
    std::weak_ptr<UILabel> name, detail;
    std::weak_ptr<CXProgressBar> bar;
    void layoutSubviews() override {
        const CGRect b = bounds();
        // For a tile 190 high this gives 190 - 8 - 18 - 15 = 149; a tile too low for its texts
        // gets a cover of height 0, not a negative one.
        const double h = std::max(0.0, b.height() - textGap * 2 - nameHeight - detailHeight);
        const CGRect art{0, 0, b.width(), h};
        for (auto& weak : {body, coverBg, selection})
            if (auto v = weak.lock()) v->setFrame(art);
        // The cover lies inside coverBg, which lies inside body. All three start at the origin, so
        // one rectangle fits each of them in its own parent's coordinates.
        if (auto v = cover.lock()) v->setFrame(art);
        // With h = 149 and a width of 100 the bar runs from x 6 to 94 and from y 141 to 144, 5
        // above the cover's foot.
        if (auto v = bar.lock()) v->setFrame({6, std::max(0.0, h - 8), std::max(0.0, b.width() - 12), barHeight});
        if (auto v = checkImage.lock()) v->setFrame({b.width() - check - 6, 6, check, check});
        if (auto v = name.lock()) v->setFrame({0, h + textGap, b.width(), nameHeight});
        // With h = 149 the name starts at 153 and this line at 175, so it ends at 190, flush with
        // the tile's foot.
        if (auto v = detail.lock()) v->setFrame({0, h + textGap * 2 + nameHeight, b.width(), detailHeight});
    }
};

std::vector<std::shared_ptr<UIView>> mediaGridCellNib() {
    auto cell = std::make_shared<MediaGridCell>(CGRect{0, 0, 100, 190});
    auto content = std::make_shared<GridTileContent>(cell->contentView()->bounds());
    // The content follows the size the grid gives the cell, and the change of size brings on
    // layoutSubviews; the starting frame is a placeholder.
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto body = UIView::make();
    body->setBackgroundColor(UIColor::clear());
    auto coverBg = UIView::make();
    coverBg->setBackgroundColor(named("CellBgColor", UIColor::secondarySystemBackground()));
    coverBg->setClipsToBounds(true);
    auto cover = UIImageView::make();
    cover->setContentMode(UIViewContentMode::scaleAspectFill);
    cover->setClipsToBounds(true);
    cover->setUserInteractionEnabled(true);
    auto bar = CXProgressBar::make({0, 0, 80, barHeight});
    bar->setHidden(true);
    auto selection = UIView::make();
    // This view covers the whole cover and lies in front of it, so with touches on it would
    // swallow those meant for the cover.
    selection->setUserInteractionEnabled(false);
    auto checkImage = UIImageView::make(UIImage::named("ic_unselected"));
    checkImage->setHidden(true);
    auto name = UILabel::make();
    name->setFont(UIFont::systemFont(13, UIFont::Weight::semibold));
    name->textColor = named("TextColor", UIColor::label());
    auto detail = UILabel::make();
    detail->setFont(UIFont::systemFont(11));
    detail->textColor = named("SecondTextColor", UIColor::secondaryLabel());
    body->addSubview(coverBg);
    coverBg->addSubview(cover);
    // The order of adding is the order of drawing: bar, selection and check image must follow
    // body, or the cover would hide them.
    content->addSubview(body);
    content->addSubview(bar);
    content->addSubview(selection);
    content->addSubview(checkImage);
    content->addSubview(name);
    content->addSubview(detail);
    content->body = body;
    content->coverBg = coverBg;
    content->selection = selection;
    content->cover = cover;
    content->checkImage = checkImage;
    content->name = name;
    content->detail = detail;
    content->bar = bar;
    cell->contentView()->addSubview(content);
    cell->bgView = body;
    cell->mediaCoverBgView = coverBg;
    cell->mediaCoverImgView = cover;
    cell->nameLabel = name;
    cell->detailLabel = detail;
    cell->selectedImgView = checkImage;
    cell->selectedView = selection;
    cell->progressIndicator = bar;
    return {cell};
}

std::vector<std::shared_ptr<UIView>> mediaListVCNib() {
    auto root = std::make_shared<UIView>(CGRect{0, 0, 390, 844});
    auto table = std::make_shared<UITableView>(root->bounds());
    table->tag = 1;
    auto grid = std::make_shared<UICollectionView>(root->bounds(), std::make_shared<UICollectionViewFlowLayout>());
    grid->tag = 2;
    // Both lists fill the same area, the grid in front. Their backgrounds are clear, and which one
    // shows is not decided here.
    for (const std::shared_ptr<UIView>& list : {std::static_pointer_cast<UIView>(table), std::static_pointer_cast<UIView>(grid)}) {
        list->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
        list->setBackgroundColor(UIColor::clear());
        root->addSubview(list);
    }
    return {root};
}

} // namespace

void registerMediaGridCell() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(MediaGridCell::className, mediaGridCellNib); });
}

void registerListsInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        // This has a once flag of its own, so calling it from inside this block cannot deadlock,
        // and the tile can also be registered alone.
        registerMediaGridCell();
        registerLibraryViewInterfaceFiles();
        UINib::registerNib("MediaListVC", mediaListVCNib);
    });
}
