/*
 * Builds the controls' view trees in code and registers one builder function per nib name. A
 * cell's builder creates the views, nests them, then hands weak references to the cell's outlets,
 * so the tree owns the views and the outlets merely point into it. Rows whose contents depend on
 * the width use small UIView subclasses that place their children in layoutSubviews; the rest rely
 * on autoresizing masks. The episode row's background also measures itself, and its cell builds
 * the row height on that figure.
 */
#include "Corvane_iOS/SharedUI/Controls/ControlsInterfaceFiles.h"

#include "Corvane_iOS/SharedUI/Controls/EditInfoTVEpisodeCell.h"
#include "Corvane_iOS/SharedUI/Controls/HeaderMenuCell.h"
#include "Corvane_iOS/SharedUI/Controls/PlaylistPopoverCell.h"
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// Looks a colour up by name and uses the fallback when none is found, so a missing colour asset
// still leaves a usable one.
UIColor named(const char* name, UIColor fallback) {
    return UIColor::named(name).value_or(fallback);
}

std::vector<std::shared_ptr<UIView>> headerMenuNib() {
    auto root = UIView::make({0, 0, 375, 52});
    root->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    root->setBackgroundColor(named("HeaderMenuBgColor", UIColor::white()));
    root->setClipsToBounds(true);
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->scrollDirection = UICollectionViewFlowLayout::ScrollDirection::horizontal;
    auto strip = std::make_shared<UICollectionView>(root->bounds(), layout);
    // HeaderMenu::loadFromNib finds the strip by this identifier and aborts without it, so the two
    // strings must change together.
    strip->accessibilityIdentifier = "menuCollectionView";
    strip->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    strip->setBackgroundColor(UIColor::clear());
    strip->showsHorizontalScrollIndicator = false;
    root->addSubview(strip);
    return {root};
}

std::vector<std::shared_ptr<UIView>> headerMenuCellNib() {
    auto cell = std::make_shared<HeaderMenuCell>(CGRect{0, 0, 80, 52});
    auto label = UILabel::make(cell->contentView()->bounds());
    label->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    label->textAlignment = NSTextAlignment::center;
    cell->contentView()->addSubview(label);
    cell->titleLabel = label;
    return {cell};
}

// The popover row: the name at the left, the check mark at the right, both centred vertically.
class PopoverRowContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UILabel> label;
    std::weak_ptr<UIImageView> check;
    // In a row 320 by 44 the check mark sits at x 286, y 13, and the label runs from 16 to 272,
    // which leaves 14 between them. The clamp keeps the label's width from going negative in a row
    // narrower than 64.
    void layoutSubviews() override {
        CGRect b = bounds();
        if (auto c = check.lock()) c->setFrame({b.width() - 16 - 18, b.midY() - 9, 18, 18});
        if (auto l = label.lock()) l->setFrame({16, 0, std::max(0.0, b.width() - 16 - 48), b.height()});
    }
};

std::vector<std::shared_ptr<UIView>> playlistPopoverCellNib() {
    auto cell = std::make_shared<PlaylistPopoverCell>(CGRect{0, 0, 320, 44});
    auto content = std::make_shared<PopoverRowContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto label = UILabel::make();
    label->setFont(UIFont::systemFont(15));
    label->setNumberOfLines(2);
    label->textColor = named("PopoverCellTextColor", UIColor::label());
    auto check = UIImageView::make(UIImage::named("ic_popover_check"));
    // Template rendering makes the image take the tint colour set below; the guard covers an image
    // that was not found.
    if (check->image())
        check->setImage(check->image()->withRenderingMode(UIImage::RenderingMode::alwaysTemplate));
    check->setTintColor(named("AccentColor", UIColor::systemBlue()));
    content->addSubview(label);
    content->addSubview(check);
    content->label = label;
    content->check = check;
    cell->contentView()->addSubview(content);
    cell->contentLabel = label;
    cell->checkMarkImgView = check;
    return {cell};
}

// The episode row's background: poster at the left; name, date and overview beside it; the
// season and episode menus and the confirm button under them; the selection mark at the top
// right. It reports the height its texts need.
class EpisodeRowBackground : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIImageView> poster, mark;
    std::weak_ptr<UILabel> name, date, overview;
    std::weak_ptr<UIStackView> pick;

    static constexpr double pad = 12, posterW = 60, posterH = 90;

    // The room taken away is three pads, the poster and 30 for the mark's column. At a width of
    // 343 that leaves 217, so the texts run from 84 to 301 and the 22-wide mark starts at 309.
    double textWidth(double width) const { return std::max(0.0, width - pad * 3 - posterW - 30); }

    void layoutSubviews() override {
        CGRect b = bounds();
        double x = pad * 2 + posterW, w = textWidth(b.width()), y = pad;
        if (auto p = poster.lock()) p->setFrame({pad, pad, posterW, posterH});
        if (auto m = mark.lock()) m->setFrame({b.width() - pad - 22, pad, 22, 22});
        // The three texts stack downwards, each measured at the text width and followed by a gap
        // of 4; a label that is gone takes no space.
        for (auto& weak : {name, date, overview}) {
            auto l = weak.lock();
            if (!l) continue;
            double h = l->sizeThatFits({w, 0}).height;
            l->setFrame({x, y, w, h});
            y += h + 4;
        }
        // The menus start 8 below the last text, but no higher than 72, where their bottom edge
        // meets the poster's at 102.
        if (auto s = pick.lock())
            s->setFrame({x, std::max(y + 4, pad + posterH - 30), b.width() - x - pad, 30});
    }

    // Repeats the arithmetic of layoutSubviews without moving anything, so a change to gaps or
    // sizes there belongs here too. With texts 18, 15 and 45 high, y reaches 102, the menus span
    // 106 to 136 and the result is 148. With short texts the poster decides: 102 plus the pad
    // gives 114.
    CGSize sizeThatFits(const CGSize& size) const override {
        double w = textWidth(size.width), y = pad;
        for (auto& weak : {name, date, overview})
            if (auto l = weak.lock()) y += l->sizeThatFits({w, 0}).height + 4;
        double pickBottom = std::max(y + 4, pad + posterH - 30) + 30;
        return {size.width, std::max(pad + posterH, pickBottom) + pad};
    }
};

class EpisodeRowContent : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<EpisodeRowBackground> bg;
    void layoutSubviews() override {
        // These insets take 32 off the width and 12 off the height;
        // EditInfoTVEpisodeCell::sizeThatFits counts on the same two figures.
        if (auto b = bg.lock()) b->setFrame(bounds().insetBy(16, 6));
    }
};

std::shared_ptr<UIButton> menuButton(const char* title) {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->setTitle(std::string(title));
    button->titleLabel()->setFont(UIFont::systemFont(13, UIFont::Weight::medium));
    button->layer().cornerRadius = 6;
    button->layer().borderWidth = 1;
    button->layer().borderColor = named("EditInfoCellBorderColor", UIColor::separator());
    button->contentEdgeInsets = {4, 10, 4, 10};
    return button;
}

std::vector<std::shared_ptr<UIView>> editInfoTVEpisodeCellNib() {
    auto cell = std::make_shared<EditInfoTVEpisodeCell>(CGRect{0, 0, 375, 140});
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    auto content = std::make_shared<EpisodeRowContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto bg = std::make_shared<EpisodeRowBackground>();
    bg->setBackgroundColor(named("AlertBgColor", UIColor::systemBackground()));
    auto poster = UIImageView::make();
    poster->setBackgroundColor(UIColor::secondarySystemBackground());
    poster->setClipsToBounds(true);
    poster->setContentMode(UIViewContentMode::scaleAspectFill);
    auto name = UILabel::make();
    name->setFont(UIFont::systemFont(15, UIFont::Weight::semibold));
    auto date = UILabel::make();
    date->setFont(UIFont::systemFont(12));
    date->textColor = named("SecondaryTextColor", UIColor::secondaryLabel());
    auto overview = UILabel::make();
    overview->setFont(UIFont::systemFont(12));
    overview->setNumberOfLines(3);
    overview->textColor = named("SecondaryTextColor", UIColor::secondaryLabel());
    auto season = menuButton("Season");
    auto episode = menuButton("Episode");
    auto confirm = UIButton::make(UIButton::ButtonType::system);
    confirm->setTitle(std::string("OK"));
    auto pick = UIStackView::make({season, episode, confirm});
    pick->setSpacing(8);
    pick->setAlignment(UIStackView::Alignment::center);
    auto mark = UIImageView::make();
    // The background's own references are weak, so these subview links are what keeps the views
    // alive once this function returns.
    for (auto& v : std::vector<std::shared_ptr<UIView>>{poster, name, date, overview, pick, mark})
        bg->addSubview(v);
    bg->poster = poster, bg->mark = mark, bg->name = name, bg->date = date, bg->overview = overview,
    bg->pick = pick;
    content->addSubview(bg);
    content->bg = bg;
    cell->contentView()->addSubview(content);

    // The cell owns the views that own the button and its action, so a strong capture here would
    // form a cycle that keeps the cell alive for good.
    std::weak_ptr<EditInfoTVEpisodeCell> weakCell = cell;
    confirm->addTarget(
        [weakCell](UIControl& sender) {
            if (auto c = weakCell.lock()) c->confirmEditTVInfo(&sender);
        },
        UIControlEvents::touchUpInside);
    cell->bgView = bg;
    cell->posterImgView = poster;
    cell->pickView = pick;
    cell->nameLabel = name;
    cell->releaseDateLabel = date;
    cell->overviewLabel = overview;
    cell->seasonPopupBtn = season;
    cell->episodePopupBtn = episode;
    cell->selectImgView = mark;
    return {cell};
}

} // namespace

void registerControlsInterfaceFiles() {
    // The flag makes repeated calls do nothing and lets calls from several threads wait for the
    // first one to finish.
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib("HeaderMenu", headerMenuNib);
        UINib::registerNib("HeaderMenuCell", headerMenuCellNib);
        UINib::registerNib("PlaylistPopoverCell", playlistPopoverCellNib);
        UINib::registerNib("EditInfoTVEpisodeCell", editInfoTVEpisodeCellNib);
    });
}
