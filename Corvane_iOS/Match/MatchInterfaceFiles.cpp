/*
 * Builds the editor screen and its movie row in code and registers a factory for each with UINib,
 * so that they can be loaded by name like compiled interface files. A factory creates the views,
 * marks most of them with accessibility identifiers and gives weak references to a container view,
 * whose layoutSubviews() computes the frames by hand. The view tree alone owns the views; the
 * containers skip references that have expired. registerMatchInterfaceFiles() has to run before
 * either name is looked up.
 */
#include "Corvane_iOS/Match/MatchInterfaceFiles.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Match/EditInfoMediaCell.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITextField.h"

#include <algorithm>
#include <mutex>

namespace {

UIColor named(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

std::shared_ptr<UILabel> label(double size, UIColor color, double weight = UIFont::Weight::regular) {
    auto l = UILabel::make();
    l->setFont(UIFont::systemFont(size, weight));
    l->textColor = color;
    return l;
}

// The movie row's card: poster at the left, name, date and overview beside it, the mark at the
// top right; inset from the row's edges like the show and raw-data rows.
class MediaRowContent : public UIView {
public:
    using UIView::UIView;
    // Weak, as the subview tree is the owner. Without the card nothing is laid out; any other
    // missing view is merely skipped.
    std::weak_ptr<UIView> card;
    std::weak_ptr<UIImageView> poster, mark;
    std::weak_ptr<UILabel> name, date, overview;
    static constexpr double pad = 12, posterW = 72, posterH = 108;

    void layoutSubviews() override {
        auto c = card.lock();
        if (!c) return;
        // Has to come before the bounds are read, since all else is placed in the card's
        // coordinates. A 375 x 132 row gives a 343 x 120 card, which leaves the poster 6 points
        // above and below.
        c->setFrame(bounds().insetBy(16, 6));
        const CGRect b = c->bounds();
        if (auto p = poster.lock()) p->setFrame({pad, std::max(0.0, (b.height() - posterH) / 2), posterW, posterH});
        if (auto m = mark.lock()) m->setFrame({b.width() - pad - 22, pad, 22, 22});
        // The text column ends one pad before the mark: in a 343-point card x is 96 and w is 201,
        // so the text stops at 297 and the mark starts at 309.
        const double x = pad * 2 + posterW, w = std::max(0.0, b.width() - x - pad * 2 - 22);
        double y = pad;
        for (auto& weak : {name, date, overview}) {
            auto l = weak.lock();
            if (!l) continue;
            // Each text takes its measured height, but no more than is left above the bottom pad.
            // In a 120-point card the three share 96 points, gaps included, so a long name
            // shortens the overview, down to height 0.
            const double h = std::min(l->sizeThatFits({w, 0}).height, std::max(0.0, b.height() - pad - y));
            l->setFrame({x, y, w, h});
            y += h + 4;
        }
    }
};

// The 375 x 132 frame is a starting size; the flexible masks let the content follow the table's
// real row width.
std::vector<std::shared_ptr<UIView>> editInfoMediaCellNib() {
    auto cell = std::make_shared<EditInfoMediaCell>(CGRect{0, 0, 375, 132});
    cell->selectionStyle = UITableViewCell::SelectionStyle::none;
    auto content = std::make_shared<MediaRowContent>(cell->contentView()->bounds());
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    auto card = UIView::make();
    card->accessibilityIdentifier = "bgView";
    card->setBackgroundColor(named("AlertBgColor", UIColor::systemBackground()));
    auto poster = UIImageView::make();
    poster->accessibilityIdentifier = "posterImgView";
    poster->setBackgroundColor(UIColor::secondarySystemBackground());
    // Aspect fill overflows the frame whenever the image is not 2:3, so it must be clipped.
    poster->setClipsToBounds(true);
    poster->setContentMode(UIViewContentMode::scaleAspectFill);
    auto name = label(15, named("TextColor", UIColor::label()), UIFont::Weight::semibold);
    auto date = label(12, named("SecondaryTextColor", UIColor::secondaryLabel()));
    auto overview = label(12, named("SecondaryTextColor", UIColor::secondaryLabel()));
    overview->setNumberOfLines(3);
    auto mark = UIImageView::make();
    mark->accessibilityIdentifier = "selectImgView";
    mark->setContentMode(UIViewContentMode::scaleAspectFit);
    for (auto& v : std::vector<std::shared_ptr<UIView>>{poster, name, date, overview, mark}) card->addSubview(v);
    content->addSubview(card);
    content->card = card, content->poster = poster, content->mark = mark;
    content->name = name, content->date = date, content->overview = overview;
    cell->contentView()->addSubview(content);
    // The cell's outlets name the same views that the content lays out; a view added to the row
    // needs both assignments.
    cell->bgView = card;
    cell->posterImgView = poster;
    cell->nameLabel = name;
    cell->releaseDateLabel = date;
    cell->overviewLabel = overview;
    cell->selectImgView = mark;
    return {cell};
}

// The editor: the bar (close, title, naming rules), the file's path, the search row (type
// menu, text, clear) and the choices.
class EditorRoot : public UIView {
public:
    using UIView::UIView;
    std::weak_ptr<UIView> file, type, field, clear, list;

    // Works from top to bottom: the path label may take one or two lines, and its height moves the
    // search row and the list.
    void layoutSubviews() override {
        const CGRect safe = safeAreaFrame();
        // Room for the bar is only reserved here; this layout does not place the bar itself.
        const double pad = 16, top = safe.minY() + UINavigationBar::barHeight + 8;
        const double w = std::max(0.0, safe.width() - pad * 2);
        double y = top;
        if (auto l = file.lock()) {
            const double h = l->sizeThatFits({w, 0}).height;
            l->setFrame({safe.minX() + pad, y, w, h});
            y += h + 10;
        }
        // With a safe width of 390, w is 358: the field runs from 120 to 326 and the clear button
        // starts at 330.
        const double rowH = 36, typeW = 96, clearW = 44;
        if (auto t = type.lock()) t->setFrame({safe.minX() + pad, y, typeW, rowH});
        if (auto f = field.lock())
            f->setFrame({safe.minX() + pad + typeW + 8, y, std::max(0.0, w - typeW - 8 - clearW - 4), rowH});
        if (auto c = clear.lock()) c->setFrame({safe.maxX() - pad - clearW, y, clearW, rowH});
        y += rowH + 8;
        // Runs to the root's bottom edge, not the safe area's, so that rows can scroll through the
        // bottom inset.
        if (auto t = list.lock()) t->setFrame({safe.minX(), y, safe.width(), std::max(0.0, bounds().height() - y)});
    }
};

std::vector<std::shared_ptr<UIView>> editMediaInfoVCNib() {
    auto root = std::make_shared<EditorRoot>(CGRect{0, 0, 390, 844});
    root->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    root->setBackgroundColor(named("BackgroundColor", UIColor::systemBackground()));
    auto bar = std::make_shared<UINavigationBar>(CGRect{0, 0, 390, UINavigationBar::barHeight});
    // No outlet of the screen is set here and EditorRoot is local to this file, so these
    // identifiers are what tells the views apart from outside. Treat them as part of the
    // interface.
    bar->accessibilityIdentifier = "editinfo.navibar";
    bar->backButton()->setHidden(true);
    bar->titleLabel()->setText(localized("Menu.EditInfo"));
    auto close = UIButton::make(UIButton::ButtonType::system);
    close->setTitle(std::string("\u2715"));
    close->accessibilityIdentifier = "editinfo.close";
    close->setFrame({8, 0, 44, UINavigationBar::barHeight});
    // Only the top margin flexes, so the button stays at the bar's bottom edge if the bar becomes
    // taller.
    close->autoresizingMask = UIViewAutoresizing::flexibleTopMargin;
    auto rules = UIButton::make(UIButton::ButtonType::system);
    rules->accessibilityIdentifier = "editinfo.rules";
    // Ends at 382, 8 points from the right edge; the flexible left margin keeps that distance at
    // other widths.
    rules->setFrame({390 - 148, 0, 140, UINavigationBar::barHeight});
    rules->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleTopMargin;
    bar->addSubview(close);
    bar->addSubview(rules);
    auto file = label(13, named("SecondaryTextColor", UIColor::secondaryLabel()));
    file->accessibilityIdentifier = "editinfo.fileName";
    file->setNumberOfLines(2);
    auto type = UIButton::make(UIButton::ButtonType::system);
    type->accessibilityIdentifier = "editinfo.searchType";
    type->titleLabel()->setFont(UIFont::systemFont(14, UIFont::Weight::medium));
    type->layer().cornerRadius = 6;
    type->layer().borderWidth = 1;
    type->layer().borderColor = named("EditInfoCellBorderColor", UIColor::separator());
    auto field = UITextField::make();
    field->accessibilityIdentifier = "editinfo.search";
    field->borderStyle = UITextField::BorderStyle::roundedRect;
    field->placeholder = localized("EditInfo.Search.Placeholder");
    auto clear = UIButton::make(UIButton::ButtonType::system);
    clear->accessibilityIdentifier = "editinfo.clear";
    clear->setTitle(std::string("\u2715"));
    clear->contentEdgeInsets = {6, 4, 6, 4};
    auto list = std::make_shared<UITableView>();
    list->accessibilityIdentifier = "editinfo.list";
    list->setBackgroundColor(UIColor::clear());
    for (auto& v : std::vector<std::shared_ptr<UIView>>{file, type, field, clear, list}) root->addSubview(v);
    // Added last so that the bar lies above the list and the search row.
    root->addSubview(bar);
    root->file = file, root->type = type, root->field = field, root->clear = clear, root->list = list;
    return {root};
}

} // namespace

// Repeated and concurrent calls are fine: call_once runs the block once and makes other callers
// wait for it. The factories are passed on without being called, so no view is built here.
void registerMatchInterfaceFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(EditInfoMediaCell::className, editInfoMediaCellNib);
        UINib::registerNib("EditMediaInfoVC", editMediaInfoVCNib);
    });
}
