/*
 * Builds five library views in code and registers one builder for each with UINib, under the name
 * the view is loaded by. A builder makes the root view, its subviews, their identifiers and
 * starting looks, then returns the root; the superview chain is what keeps the subviews alive
 * afterwards. In the three table cells a content view fills the cell's contentView, resizes with
 * it and places the subviews by arithmetic, through weak references the builder sets.
 * registerLibraryViewInterfaceFiles is the entry point and has to run before one of these names is
 * loaded.
 */
#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/EditCorvaneCell.h"
#include "Corvane_iOS/Home/EditInfoUseRawDataCell.h"
#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// The fallback is used only when the lookup by name finds no colour, so a view gets a system
// colour instead of none.
UIColor named(const char* name, UIColor fallback) {
    return UIColor::named(name).value_or(fallback);
}

// The line count stays at the label's own default, so a builder whose text may wrap sets it on the
// returned label.
std::shared_ptr<UILabel> label(double size, UIColor color, double weight = UIFont::Weight::regular) {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(size, weight));
    l->textColor = color;
    return l;
}

std::vector<std::shared_ptr<UIView>> mediaDetailBottomInfoViewNib() {
    auto footer = std::make_shared<MediaDetailBottomInfoView>(CGRect{0, 0, 375, 64});
    auto name = label(13, named("TextColor", UIColor::label()), UIFont::Weight::medium);
    name->accessibilityIdentifier = "fileNameLabel";
    // Zero lifts the line limit, so a long file name wraps and the footer grows by the height it
    // measures in its sizeThatFits.
    name->setNumberOfLines(0);
    auto detail = label(12, named("SecondaryTextColor", UIColor::secondaryLabel()));
    detail->accessibilityIdentifier = "detailInfoLabel";
    detail->setNumberOfLines(0);
    footer->addSubview(name);
    footer->addSubview(detail);
    footer->fileNameLabel = name;
    footer->detailInfoLabel = detail;
    return {footer};
}

// The raw-data row: a rounded box inset from the row's edges, its text at the left and the
// choice mark at the right.
class RawDataRowContent : public UIView {
public:
    using UIView::UIView;
    // The box is a child of this view, while the text and the mark are children of the box; their
    // frames are therefore relative to the box's origin, not the row's.
    std::weak_ptr<UIView> box, text, mark;
    void layoutSubviews() override {
        // For a 375 by 64 row the box is 343 by 52. The mark then sits at x 303, y 14, which
        // leaves 16 at its right, and the text runs from 16 to 287, which leaves 16 before the
        // mark. The text's width is held at zero or more for rows too narrow for all three
        // margins.
        const CGRect b = bounds().insetBy(16, 6);
        if (auto v = box.lock()) v->setFrame(b);
        if (auto v = mark.lock()) v->setFrame({b.width() - 16 - 24, b.height() / 2 - 12, 24, 24});
        if (auto v = text.lock()) v->setFrame({16, 0, std::max(0.0, b.width() - 16 * 3 - 24), b.height()});
    }
};

std::vector<std::shared_ptr<UIView>> editInfoUseRawDataCellNib() {
    auto cell = std::make_shared<EditInfoUseRawDataCell>(CGRect{0, 0, 375, 64});
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    auto content = std::make_shared<RawDataRowContent>(cell->contentView()->bounds());
    // Flexible width and height make the content follow contentView when the table gives the cell
    // another size; the frame it is built with is only a starting one.
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto box = UIView::make();
    box->accessibilityIdentifier = "bgView";
    box->setBackgroundColor(named("AlertBgColor", UIColor::systemBackground()));
    auto text = label(15, named("TextColor", UIColor::label()), UIFont::Weight::semibold);
    text->setText(localized("EditInfo.UseRawData"));
    auto mark = UIImageView::make();
    mark->accessibilityIdentifier = "selectImgView";
    mark->contentMode = UIViewContentMode::scaleAspectFit;
    box->addSubview(text);
    box->addSubview(mark);
    content->addSubview(box);
    content->box = box, content->text = text, content->mark = mark;
    cell->contentView()->addSubview(content);
    cell->bgView = box;
    cell->selectImgView = mark;
    return {cell};
}

// The list row's arrangement: the poster at the left, and at its right the name, then one line
// each of (rating, running time, resolution, release date), (badge, count, country), the genres
// and the overview. A hidden element takes no room; a line with nothing shown is left out.
class ListRowContent : public UIView {
public:
    using UIView::UIView;
    // The text column starts at 12 + 72 + 12 = 96 and, in a row 375 wide, is 375 - 96 - 12 = 267
    // wide. The poster with its margins needs 108 + 24 = 132, the height the builder gives the
    // cell.
    static constexpr double pad = 12, posterW = 72, posterH = 108, gap = 6, spacing = 10;
    // Weak, because the view hierarchy already owns these views. A reference that is unset or
    // whose view is gone is passed over just like a hidden view.
    std::weak_ptr<UIView> posterBg, poster, progress, name, genres, overview;
    std::vector<std::weak_ptr<UIView>> metaLine, badgeLine;

    // Caps the measured width at the room offered, since a view may report more than it was given;
    // the height is taken as measured.
    static CGSize fit(const UIView& v, double width) {
        CGSize s = v.sizeThatFits({width, 0});
        return {std::min(s.width, width), s.height};
    }
    double textX() const { return pad + posterW + pad; }
    double textWidth(double width) const { return std::max(0.0, width - textX() - pad); }

    // Lays out (when `apply`) and measures the text column; returns its bottom.
    double column(double width, bool apply) const {
        // Measuring and placing share this one walk, so the height reported by sizeThatFits and
        // the frames set by layoutSubviews cannot drift apart. A new element has to be added here,
        // not in one of the two callers.
        const double w = textWidth(width);
        double y = pad;
        // A block takes the whole column width even if its text is shorter, and moves y on by its
        // height plus the gap.
        auto block = [&](const std::weak_ptr<UIView>& weak) {
            auto v = weak.lock();
            if (!v || v->isHidden()) return;
            CGSize s = fit(*v, w);
            if (apply) v->setFrame({textX(), y, w, s.height});
            y += s.height + gap;
        };
        // A line places its views from left to right at a common top, and is as tall as its
        // tallest shown view.
        auto line = [&](const std::vector<std::weak_ptr<UIView>>& views) {
            double x = textX(), h = 0;
            for (auto& weak : views) {
                auto v = weak.lock();
                if (!v || v->isHidden()) continue;
                // Each view is offered only what the views before it have left. With a column of
                // 267 and a first view 50 wide, the second is offered 267 - 50 - 10 = 207; once
                // the column is used up the offer is zero, not negative.
                CGSize s = fit(*v, std::max(0.0, textX() + w - x));
                if (apply) v->setFrame({x, y, s.width, s.height});
                x += s.width + spacing;
                h = std::max(h, s.height);
            }
            // The gap is added only for a line that has height, so an empty line leaves no double
            // gap between its neighbours.
            if (h > 0) y += h + gap;
        };
        block(name);
        line(metaLine);
        line(badgeLine);
        block(genres);
        block(overview);
        return y - gap + pad;
    }

    void layoutSubviews() override {
        const CGRect frame{pad, pad, posterW, posterH};
        if (auto v = posterBg.lock()) v->setFrame(frame);
        if (auto v = poster.lock()) v->setFrame(frame);
        // The bar lies inside the poster's lower edge: x 18, y 110, 60 wide and 4 high, with 6
        // free at each side and below.
        if (auto v = progress.lock()) v->setFrame({frame.minX() + 6, frame.maxY() - 10, posterW - 12, 4});
        column(bounds().width(), true);
    }
    CGSize sizeThatFits(const CGSize& size) const override {
        // The poster sets the least height: a text column of 64 still gives a row of 132, and only
        // a taller column makes the row grow.
        return {size.width, std::max(pad * 2 + posterH, column(size.width, false))};
    }
};

// The certification text inside its bordered badge.
class BadgeView : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UILabel> text;
    CGSize sizeThatFits(const CGSize& size) const override {
        auto t = text.lock();
        if (!t) return {};
        CGSize s = t->sizeThatFits(size);
        // The extra 8 and 2 are twice the insets of 4 and 1 used in layoutSubviews, so a label
        // measuring 20 by 13 gives a badge of 28 by 15 and gets its 20 by 13 back. Change both
        // places together.
        return {s.width + 8, s.height + 2};
    }
    void layoutSubviews() override {
        if (auto t = text.lock()) t->setFrame(bounds().insetBy(4, 1));
    }
};

std::vector<std::shared_ptr<UIView>> mediaListCellNib() {
    auto cell = std::make_shared<MediaListCell>(CGRect{0, 0, 375, 132});
    auto content = std::make_shared<ListRowContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    const UIColor text = named("TextColor", UIColor::label());
    const UIColor secondary = named("SecondaryTextColor", UIColor::secondaryLabel());

    auto posterBg = UIView::make();
    posterBg->setBackgroundColor(UIColor::secondarySystemBackground());
    auto poster = UIImageView::make();
    poster->accessibilityIdentifier = "posterImgView";
    poster->contentMode = UIViewContentMode::scaleAspectFill;
    // Aspect fill can make the picture larger than its frame, so it is clipped to keep it out of
    // the text column.
    poster->setClipsToBounds(true);
    auto progress = CXProgressBar::make({0, 0, 60, 4});
    progress->accessibilityIdentifier = "progressIndicator";
    progress->setHidden(true);

    auto name = label(16, text, UIFont::Weight::semibold);
    name->accessibilityIdentifier = "mediaNameLabel";
    name->setNumberOfLines(2);
    auto star = UIImageView::make(UIImage::systemImage("star.fill", 11));
    star->setTintColor(UIColor(1, 0.76, 0.03, 1));
    auto rating = label(12, text, UIFont::Weight::medium);
    rating->accessibilityIdentifier = "ratingLabel";
    // The star and the number share a stack so that they hide and are measured as one element; the
    // meta line refers to the stack, not to the label.
    auto ratingStack = UIStackView::make({std::static_pointer_cast<UIView>(star), rating});
    ratingStack->accessibilityIdentifier = "ratingStackView";
    ratingStack->setSpacing(3);
    ratingStack->setAlignment(UIStackView::Alignment::center);
    auto duration = label(12, secondary);
    duration->accessibilityIdentifier = "durationLabel";
    auto resolution = label(12, secondary);
    resolution->accessibilityIdentifier = "resolutionLabel";
    auto release = label(12, secondary);
    release->accessibilityIdentifier = "releaseDateLabel";

    auto badge = std::make_shared<BadgeView>();
    badge->accessibilityIdentifier = "certificationView";
    auto certification = label(11, secondary);
    certification->accessibilityIdentifier = "certificationLabel";
    badge->addSubview(certification);
    badge->text = certification;
    auto count = label(12, secondary);
    count->accessibilityIdentifier = "countLabel";
    auto country = label(12, secondary);
    country->accessibilityIdentifier = "countryLabel";
    // Kept for its place in the row; no item fills it.
    auto genres = label(12, secondary);
    genres->accessibilityIdentifier = "genresLabel";
    genres->setHidden(true);
    auto overview = label(12, secondary);
    overview->accessibilityIdentifier = "overviewLabel";
    overview->setNumberOfLines(3);

    // The order is also the drawing order: the poster has the same frame as its background and
    // must come after it, and the progress bar must come after the poster it lies on.
    for (auto& v : std::vector<std::shared_ptr<UIView>>{posterBg, std::static_pointer_cast<UIView>(poster), progress, name, ratingStack, duration, resolution,
                                                        release, badge, count, country, genres, overview})
        content->addSubview(v);
    content->posterBg = posterBg, content->poster = poster, content->progress = progress;
    content->name = name, content->genres = genres, content->overview = overview;
    // These lists set the order from left to right within each line. Each entry is the outermost
    // view of its element, the badge and not its label, because hiding and measuring are done on
    // the entry itself.
    content->metaLine = {std::weak_ptr<UIView>(ratingStack), duration, resolution, release};
    content->badgeLine = {std::weak_ptr<UIView>(badge), count, country};
    cell->contentView()->addSubview(content);

    cell->posterBgView = posterBg;
    cell->progressIndicator = progress;
    cell->mediaNameLabel = name;
    cell->posterImgView = poster;
    cell->ratingStackView = ratingStack;
    cell->ratingLabel = rating;
    cell->durationLabel = duration;
    cell->resolutionLabel = resolution;
    cell->releaseDateLabel = release;
    cell->certificationView = badge;
    cell->countLabel = count;
    cell->certificationLabel = certification;
    cell->genresLabel = genres;
    cell->countryLabel = country;
    cell->overviewLabel = overview;
    // MediaListCell::setSelected colours this view and does nothing when there is none, so the
    // selection colour depends on it being set here.
    cell->setSelectedBackgroundView(UIView::make());
    return {cell};
}

// The editor's root: a bar with Cancel at the left and Done at the right over the table. The
// screen places the bar and the table (the bar's height follows the safe area).
std::vector<std::shared_ptr<UIView>> editCorvaneVCNib() {
    auto root = UIView::make({0, 0, 375, 667});
    root->setBackgroundColor(UIColor::systemBackground());
    auto bar = std::make_shared<UINavigationBar>(CGRect{0, 0, 375, UINavigationBar::barHeight});
    bar->accessibilityIdentifier = "editcorvane.navibar";
    bar->backButton()->setHidden(true);
    auto cancel = UIButton::make(UIButton::ButtonType::system);
    cancel->accessibilityIdentifier = "editcorvane.cancel";
    cancel->setTitle(localized("Alert.Action.Cancel"));
    cancel->setFrame({8, 0, 80, UINavigationBar::barHeight});
    // The flexible top margin keeps the buttons at the bottom of the bar when the bar grows
    // taller, so they stay below the safe area's share of it.
    cancel->autoresizingMask = UIViewAutoresizing::flexibleTopMargin;
    auto done = UIButton::make(UIButton::ButtonType::system);
    done->accessibilityIdentifier = "editcorvane.done";
    done->setTitle(localized("Home.EditCorvane.Done"));
    done->titleLabel()->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    done->setFrame({375 - 88, 0, 80, UINavigationBar::barHeight});
    // Starting at 287 and 80 wide, the button ends 8 before the right edge; the flexible left
    // margin keeps those 8 when the bar gets wider than 375.
    done->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleTopMargin;
    bar->addSubview(cancel);
    bar->addSubview(done);
    auto table = std::make_shared<UITableView>();
    table->accessibilityIdentifier = "corvaneDisplayTypesTableView";
    table->setBackgroundColor(UIColor::clear());
    // The bar is added after the table and so is drawn over it wherever the two overlap.
    root->addSubview(table);
    root->addSubview(bar);
    return {root};
}

// The editor's row: the on/off button at the left, then the title; the table puts the grip at
// the right.
class EditRowContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> button, title;
    void layoutSubviews() override {
        const CGRect b = bounds();
        // The button is 44 square, centred vertically, and ends at 52. The title starts at 56 and
        // stops 8 before the right edge: in a content width of 375 it is 375 - 64 = 311 wide.
        if (auto v = button.lock()) v->setFrame({8, b.midY() - 22, 44, 44});
        if (auto v = title.lock()) v->setFrame({56, 0, std::max(0.0, b.width() - 64), b.height()});
    }
};

std::vector<std::shared_ptr<UIView>> editCorvaneCellNib() {
    auto cell = std::make_shared<EditCorvaneCell>(CGRect{0, 0, 375, 52});
    auto content = std::make_shared<EditRowContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto button = UIButton::make(UIButton::ButtonType::custom);
    button->accessibilityIdentifier = "selectBtn";
    button->setImage(UIImage::named("ic_unselected"));
    button->setImage(UIImage::named("ic_selected"), UIControlState::selected);
    auto title = label(16, named("TextColor", UIColor::label()));
    title->accessibilityIdentifier = "displayTypeLabel";
    content->addSubview(button);
    content->addSubview(title);
    content->button = button, content->title = title;
    cell->contentView()->addSubview(content);
    cell->selectBtn = button;
    cell->displayTypeLabel = title;
    // The cell owns the button through its subviews and the button keeps this closure, so a strong
    // pointer here would form a cycle and the cell would never be freed. If the cell is already
    // gone, the tap does nothing.
    std::weak_ptr<EditCorvaneCell> weak = cell;
    button->addTarget(
        [weak](UIControl& sender) {
            if (auto c = weak.lock()) c->selectDisplayTypeAction(&sender);
        },
        UIControlEvents::touchUpInside);
    return {cell};
}

} // namespace

// The once flag makes repeated and concurrent calls register a single time. The builder functions
// themselves are handed over, not finished views. A view class's own className serves as the key,
// so the loading side and this list share one constant; the editor's root has a literal name.
void registerLibraryViewInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaDetailBottomInfoView::className, mediaDetailBottomInfoViewNib);
        UINib::registerNib(EditInfoUseRawDataCell::className, editInfoUseRawDataCellNib);
        UINib::registerNib(MediaListCell::className, mediaListCellNib);
        UINib::registerNib("EditCorvaneVC", editCorvaneVCNib);
        UINib::registerNib(EditCorvaneCell::className, editCorvaneCellNib);
    });
}
