/*
 * Builds the home and detail header views and the home footer in code and registers each builder
 * under its class name, so they can be loaded like nibs. A builder creates the top view, adds its
 * subviews, connects them to the outlets and returns the top view as the only element. The
 * subviews stay alive through the view hierarchy once the local pointers go. Button actions go
 * back to the top view through weak pointers. The footer also gets a FooterContent view, which
 * places its labels, button and spinner whenever layout runs.
 */
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <mutex>

namespace {

// A colour missing from the asset catalogue gives the fallback, so callers always have a usable
// colour.
UIColor named(const char* name, UIColor fallback) {
    return UIColor::named(name).value_or(fallback);
}

std::shared_ptr<UIButton> viewAllButton() {
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->accessibilityIdentifier = "viewAllBtn";
    button->setTitle(localized("Home.ViewAll"));
    button->titleLabel()->setFont(UIFont::systemFont(14, UIFont::Weight::medium));
    // The order is top, left, bottom, right. The zero at the right lets the text end flush with
    // the button's edge, while the other sides widen the touch area.
    button->contentEdgeInsets = {4, 6, 4, 0};
    return button;
}

std::shared_ptr<UILabel> titleLabel(double size) {
    auto label = UILabel::make();
    label->setFont(UIFont::systemFont(size, UIFont::Weight::bold));
    label->textColor = named("TextColor", UIColor::label());
    return label;
}

std::vector<std::shared_ptr<UIView>> homeMediaHeaderViewNib() {
    auto header = std::make_shared<HomeMediaHeaderView>(CGRect{0, 0, 375, 44});
    auto name = titleLabel(20);
    name->accessibilityIdentifier = "nameLabel";
    auto viewAll = viewAllButton();
    header->addSubview(name);
    header->addSubview(viewAll);
    header->nameLabel = name;
    header->viewAllBtn = viewAll;
    // The header owns the button and the button owns this closure, so a strong capture would form
    // a cycle and the header would never be freed.
    std::weak_ptr<HomeMediaHeaderView> weak = header;
    viewAll->addTarget(
        [weak](UIControl& sender) {
            if (auto h = weak.lock()) h->viewAllActionSent(&sender);
        },
        UIControlEvents::touchUpInside);
    return {header};
}

std::vector<std::shared_ptr<UIView>> mediaDetailHeaderViewNib() {
    auto header = std::make_shared<MediaDetailHeaderView>(CGRect{0, 0, 375, 44});
    auto title = titleLabel(18);
    title->accessibilityIdentifier = "headerTitleLabel";
    // Uses the same size, weight and colour as the title label, so showing one in place of the
    // other does not change the look of the header.
    auto episode = UIButton::make(UIButton::ButtonType::system);
    episode->accessibilityIdentifier = "episodeBtn";
    episode->titleLabel()->setFont(UIFont::systemFont(18, UIFont::Weight::bold));
    episode->setTitleColor(named("TextColor", UIColor::label()));
    episode->contentEdgeInsets = {4, 0, 4, 4};
    // Starts hidden, so a header shows its plain title unless its user reveals the button.
    episode->setHidden(true);
    auto mark = UIImageView::make(UIImage::systemImage("chevron.down", 14));
    mark->setTintColor(named("TextColor", UIColor::label()));
    // An image view that takes no touches is skipped in hit testing, so a tap on the chevron
    // reaches what lies beneath it.
    mark->setUserInteractionEnabled(false);
    // Added before the title and the buttons, so it is drawn behind them where they overlap.
    header->addSubview(mark);
    header->pullDownMark = mark;
    auto viewAll = viewAllButton();
    header->addSubview(title);
    header->addSubview(episode);
    header->addSubview(viewAll);
    header->headerTitleLabel = title;
    header->episodeBtn = episode;
    header->viewAllBtn = viewAll;
    std::weak_ptr<MediaDetailHeaderView> weak = header;
    viewAll->addTarget(
        [weak](UIControl& sender) {
            if (auto h = weak.lock()) h->viewAllActionSent(&sender);
        },
        UIControlEvents::touchUpInside);
    return {header};
}

// The footer's arrangement: three counts over their captions, the refresh button with its
// indicator at the right, then the last-update line and the progress line.
class FooterContent : public UIView {
public:
    using UIView::UIView;
    // The two lists run in parallel: layoutSubviews walks counts and uses the same index in
    // captions, so every count needs its caption. Weak pointers suffice because these views are
    // kept alive as subviews, and one that has gone is skipped.
    std::vector<std::weak_ptr<UILabel>> counts, captions;
    std::weak_ptr<UILabel> date, status;
    std::weak_ptr<UIView> button, indicator;

    void layoutSubviews() override {
        const CGRect b = bounds();
        const double pad = 16, buttonSize = 40;
        // Takes off the left margin, the right margin and a gap before the spinner, then the
        // button and the 32 points of the spinner's slot. At width 375 that leaves 255, so three
        // columns are 85 wide and start at 16, 101 and 186. Below width 120 the result would be
        // negative, and the clamp makes it 0.
        const double textWidth = std::max(0.0, b.width() - pad * 3 - buttonSize - 32);
        // An empty list would otherwise divide by zero.
        const double column = counts.empty() ? 0 : textWidth / counts.size();
        for (size_t i = 0; i < counts.size(); ++i) {
            if (auto l = counts[i].lock()) l->setFrame({pad + column * i, 10, column, 24});
            if (auto l = captions[i].lock()) l->setFrame({pad + column * i, 34, column, 16});
        }
        // At width 375 the button starts at x 319 and spans y 12 to 52. The spinner then starts at
        // 287 and ends at 311, 8 points short of the button and 16 past the last column.
        const CGRect buttonFrame{b.width() - pad - buttonSize, 12, buttonSize, buttonSize};
        if (auto v = button.lock()) v->setFrame(buttonFrame);
        // Beside the button, so the spinner never hides its icon.
        if (auto v = indicator.lock())
            v->setFrame({buttonFrame.minX() - 32, buttonFrame.midY() - 12, 24, 24});
        if (auto l = date.lock()) l->setFrame({pad, 58, b.width() - pad * 2, 18});
        // This line ends at y 96, so the 104-point height set in homeMediaFooterViewNib leaves 8
        // points below it. Moving the rows down means raising that height too.
        if (auto l = status.lock()) l->setFrame({pad, 78, b.width() - pad * 2, 18});
    }
};

std::vector<std::shared_ptr<UIView>> homeMediaFooterViewNib() {
    auto footer = std::make_shared<HomeMediaFooterView>(CGRect{0, 0, 375, 104});
    auto content = std::make_shared<FooterContent>(footer->bounds());
    // Keeps the content as large as the footer when the footer is resized from its initial 375
    // points, so the columns are worked out from the real width.
    content->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    footer->addSubview(content);

    const UIColor text = named("TextColor", UIColor::label());
    const UIColor secondary = named("SecondaryTextColor", UIColor::secondaryLabel());
    std::vector<std::shared_ptr<UILabel>> counts;
    const char* captionKeys[] = {"HomeFooter.Movies", "HomeFooter.TVShows", "HomeFooter.Others"};
    // Position ties these identifiers to the captions above and to the outlets below: 0 is movies,
    // 1 is TV shows and 2 is others. Reordering one list alone would put numbers over the wrong
    // captions.
    const char* countIds[] = {"movieCountLabel", "tvCountlabel", "othersCountLabel"};
    for (int i = 0; i < 3; ++i) {
        auto count = UILabel::make();
        count->accessibilityIdentifier = countIds[i];
        // Digits of equal width keep the number from shifting sideways as the count changes.
        count->setFont(UIFont::monospacedDigitSystemFont(20, UIFont::Weight::semibold));
        count->textColor = text;
        // Shown until real counts are set, so the captions never stand under a blank space.
        count->setText("0");
        auto caption = UILabel::make();
        caption->setFont(UIFont::systemFont(12));
        caption->textColor = secondary;
        caption->setText(localized(captionKeys[i]));
        content->addSubview(count);
        content->addSubview(caption);
        content->counts.push_back(count);
        content->captions.push_back(caption);
        counts.push_back(count);
    }
    auto date = UILabel::make();
    date->accessibilityIdentifier = "updateDateLabel";
    date->setFont(UIFont::systemFont(12));
    date->textColor = secondary;
    auto status = UILabel::make();
    status->accessibilityIdentifier = "processingStatusLabel";
    status->setFont(UIFont::systemFont(12));
    status->textColor = secondary;
    auto refresh = RoundCornerButton::make(UIButton::ButtonType::system);
    refresh->accessibilityIdentifier = "refreshBtn";
    refresh->setImage(UIImage::systemImage("arrow.clockwise", 18));
    refresh->setBackgroundColor(UIColor::secondarySystemBackground());
    refresh->contentEdgeInsets = {0, 0, 0, 0};
    auto indicator = UIActivityIndicatorView::make(UIActivityIndicatorView::Style::medium);
    indicator->accessibilityIdentifier = "refreshIndicator";
    indicator->setUserInteractionEnabled(false);
    for (auto& v : std::vector<std::shared_ptr<UIView>>{date, status, refresh, indicator})
        content->addSubview(v);
    // FooterContent needs its own references because it does the placing, while the footer's
    // outlets below serve to update the same views.
    content->date = date, content->status = status, content->button = refresh, content->indicator = indicator;

    footer->movieCountLabel = counts[0];
    footer->tvCountlabel = counts[1];
    footer->othersCountLabel = counts[2];
    footer->updateDateLabel = date;
    footer->processingStatusLabel = status;
    footer->refreshBtn = refresh;
    footer->refreshIndicator = indicator;
    std::weak_ptr<HomeMediaFooterView> weak = footer;
    refresh->addTarget(
        [weak](UIControl& sender) {
            if (auto f = weak.lock()) f->refreshAction(&sender);
        },
        UIControlEvents::touchUpInside);
    return {footer};
}

} // namespace

void registerHomeViewInterfaceFiles() {
    // The flag is shared by all callers, so this may be called repeatedly and from several
    // threads; the registration runs once and the others wait for it to finish. Only the builder
    // functions are handed over here, and no view is created yet.
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(HomeMediaHeaderView::className, homeMediaHeaderViewNib);
        UINib::registerNib(MediaDetailHeaderView::className, mediaDetailHeaderViewNib);
        UINib::registerNib(HomeMediaFooterView::className, homeMediaFooterViewNib);
    });
}
