/*
 * Draws one search hit and its download state. setSubtitleItem() spreads an item over the labels,
 * the stars and setState(), which decides whether the button, the spinner or a result mark is
 * seen. A tap on the button runs downloadAction, set by the table's owner; the cell does not
 * change its own state then but waits for setState(). Labels and views are made once in the
 * constructor and reused for later items.
 */
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleCell.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/SharedUI/Controls/RoundCornerButton.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"

// Prefers the name in the user's current locale and falls back to the language's own localizedName
// if the locale has none or an empty one.
std::string languageDisplayName(const ArdoSubtitleLanguage& language) {
    if (auto name = Locale::current().localizedStringForIdentifier(language.iso639Language); name && !name->empty())
        return *name;
    return language.localizedName;
}

OnlineSubtitleCell::OnlineSubtitleCell() {
    subTitleLabel = UILabel::make();
    subTitleLabel->setFont(UIFont::systemFont(14, UIFont::Weight::semibold));
    subLangLabel = UILabel::make();
    subLangLabel->setFont(UIFont::systemFont(12));
    subLangLabel->textColor = UIColor::secondaryLabel();
    subTypeLabel = UILabel::make();
    subTypeLabel->setFont(UIFont::systemFont(12));
    subTypeLabel->textColor = UIColor::secondaryLabel();
    std::vector<std::shared_ptr<UIView>> stars;
    // updateRatingStars() expects exactly five image views here and does nothing with another
    // number.
    for (int i = 0; i < 5; ++i) stars.push_back(UIImageView::make());
    ratingImageStackView = UIStackView::make(stars);
    ratingImageStackView->setAxis(UIStackView::Axis::horizontal);
    ratingImageStackView->setSpacing(2);
    auto button = RoundCornerButton::make();
    button->setTitle(localized("Subtitle.Download"));
    downloadBtn = button;
    downloadBtn->accessibilityIdentifier = "OnlineSubtitleCell.download";
    downloadBtn->addTarget(
        [this](UIControl&) {
            // downloadAction is read at the time of the tap, so a reused cell runs the action of
            // the hit it shows now.
            if (downloadAction) downloadAction();
        },
        UIControlEvents::touchUpInside);
    loadingIndicator = UIActivityIndicatorView::make();
    // setState() only stops the spinner and relies on this to hide it.
    loadingIndicator->hidesWhenStopped = true;
    stateImageView = UIImageView::make();
    for (auto& v : std::vector<std::shared_ptr<UIView>>{subTitleLabel, subLangLabel, subTypeLabel, ratingImageStackView,
                                                        downloadBtn, loadingIndicator, stateImageView})
        contentView()->addSubview(v);
    updateRatingStars();
}

void OnlineSubtitleCell::setSubtitleItem(std::optional<SubtitleItem> item) {
    subtitleItem_ = std::move(item);
    // No item resets everything a previous one may have left: texts, stars and state.
    if (!subtitleItem_) {
        subTitleLabel->setText("");
        subLangLabel->setText("");
        subTypeLabel->setText("");
        setRating(0);
        setState(SubtitleDownloadState::unknown);
        return;
    }
    const auto& hit = subtitleItem_->subtitle;
    subTitleLabel->setText(hit.name);
    // The hit's own language description, if it has one, goes before the name derived from its
    // language.
    subLangLabel->setText(hit.assrtLangDes ? *hit.assrtLangDes : languageDisplayName(hit.lang));
    subTypeLabel->setText(hit.subtype);
    setRating(hit.rating);
    setState(subtitleItem_->state);
}

void OnlineSubtitleCell::setRating(int64_t rating) {
    rating_ = rating;
    updateRatingStars();
}

void OnlineSubtitleCell::updateRatingStars() {
    std::vector<std::shared_ptr<UIImageView>> stars;
    for (auto& view : ratingImageStackView->arrangedSubviews())
        if (auto star = std::dynamic_pointer_cast<UIImageView>(view)) stars.push_back(star);
    if (stars.size() != 5) return;
    starNames_.clear();
    // Star i is filled while i is below the rating: 3 fills the stars 0, 1 and 2. A rating of zero
    // or less fills none, and one above five fills all five.
    for (int64_t i = 0; i < 5; ++i) {
        const char* name = i < rating_ ? "ios_player_star_filled" : "ios_player_star";
        auto image = UIImage::named(name);
        if (!image) image = UIImage::systemImage(i < rating_ ? "star.fill" : "star", 12);
        stars[i]->setImage(image);
        // Records the asset name even when the system symbol was drawn in its place, so
        // starNames() does not depend on the images being available.
        starNames_.push_back(name);
    }
}

std::vector<std::string> OnlineSubtitleCell::starNames() const {
    return starNames_;
}

// Shows one control per state: the button for unknown, the spinner for downloading and a mark for
// succeed or failed. A failed row therefore has no button to tap again until its state returns to
// unknown.
void OnlineSubtitleCell::setState(SubtitleDownloadState state) {
    state_ = state;
    downloadBtn->setHidden(state != SubtitleDownloadState::unknown);
    if (state == SubtitleDownloadState::downloading)
        loadingIndicator->startAnimating();
    else
        loadingIndicator->stopAnimating();
    std::shared_ptr<UIImage> mark;
    if (state == SubtitleDownloadState::succeed)
        mark = UIImage::named("ios_player_succeed") ? UIImage::named("ios_player_succeed") : UIImage::systemImage("checkmark.circle.fill", 18);
    else if (state == SubtitleDownloadState::failed)
        mark = UIImage::named("ios_player_failed") ? UIImage::named("ios_player_failed") : UIImage::systemImage("xmark.circle.fill", 18);
    // For unknown and downloading the mark is null, which clears the image of an earlier state.
    stateImageView->setImage(mark);
    stateImageView->accessibilityIdentifier = state == SubtitleDownloadState::succeed ? "ios_player_succeed"
                                              : state == SubtitleDownloadState::failed ? "ios_player_failed"
                                                                                        : "";
}

// Lays out from the right edge inwards. At 358 by 50, right is 346, the button starts at 250 and
// the text gets 346 - 110 - 16 = 220 points. The language then takes 99, the type starts at 121
// and the stars at 175. Spinner and mark share one frame, as they are never shown together.
void OnlineSubtitleCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    CGRect b = contentView()->bounds();
    double right = b.size.width - 12;
    downloadBtn->setFrame({{right - 96, (b.size.height - 30) / 2}, {96, 30}});
    loadingIndicator->setFrame({{right - 48, (b.size.height - 20) / 2}, {20, 20}});
    stateImageView->setFrame({{right - 48, (b.size.height - 20) / 2}, {20, 20}});
    // The minimum of 40 keeps the width positive in a very narrow cell.
    double textWidth = std::max(40.0, right - 110 - 16);
    subTitleLabel->setFrame({{16, 5}, {textWidth, 20}});
    subLangLabel->setFrame({{16, 27}, {textWidth * 0.45, 18}});
    subTypeLabel->setFrame({{16 + textWidth * 0.45 + 6, 27}, {50, 18}});
    // Five stars of 14 points and four gaps of 2 make the width of 78.
    ratingImageStackView->setFrame({{16 + textWidth * 0.45 + 60, 29}, {5 * 14 + 8, 14}});
}
