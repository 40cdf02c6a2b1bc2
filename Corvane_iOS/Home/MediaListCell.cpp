/*
 * Turns a display item into the texts, hidden flags and poster of a list row. setDisplayMediaItem
 * and fillForMeasuring both go through fill, so a measured row has the same text as a shown one;
 * they differ in that only the first stores the item and loads a cover. sizeThatFits passes the
 * question on to the row's content view, whose answer depends on those texts and flags, so the
 * cell has to be filled before it is measured.
 */
#include "Corvane_iOS/Home/MediaListCell.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"

#include <cstdio>
#include <iostream>

namespace {

std::string formatted(const char* key, const std::vector<int64_t>& numbers) {
    return ModelSupport::formatted(localized(key), numbers);
}

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Missing and empty text are treated alike. The label is hidden so that the row layout gives its
// room away, and cleared so that a reused cell keeps nothing from its last item.
void showText(const std::weak_ptr<UILabel>& weak, const std::optional<std::string>& text) {
    auto label = weak.lock();
    if (!label) return;
    label->setHidden(!present(text));
    label->setText(present(text) ? *text : std::string());
}

} // namespace

std::string mediaListCellName(const DisplayMediaItem& item) {
    std::string name = item.title.value_or("");
    switch (item.type) {
    case MediaType::TVSeason:
        // No closing parenthesis after the specials' name: nothing opens one.
        if (item.seasonNumber < 1) return name + " " + localized("Corvane.DisplayMediaItem.TVSeason.Detail.Special");
        return name + " " + formatted("Corvane.DisplayMediaItem.TVSeason.Detail", {item.seasonNumber});
    case MediaType::TVEpisode:
        if (item.seasonNumber < 1)
            return name + " " + formatted("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail.Special", {item.episodeNumber});
        return name + " " +
               formatted("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail", {item.seasonNumber, item.episodeNumber});
    default:
        return name;
    }
}

// The result is empty for types that have no count, and showText then hides the label. For TV, 2
// seasons or more take the "Details" text, 1 or 0 the "Detail" one.
std::optional<std::string> mediaListCellCount(const DisplayMediaItem& item) {
    switch (item.type) {
    case MediaType::MovieCollection:
        return formatted("Corvane.DisplayMediaItem.MovieCollection.Detail", {item.moviesCount});
    case MediaType::TV:
        return formatted(item.seasonsCount >= 2 ? "Corvane.DisplayMediaItem.TV.Details" : "Corvane.DisplayMediaItem.TV.Detail",
                         {item.seasonsCount});
    case MediaType::TVSeason:
        return formatted("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail", {item.episodeCount});
    default:
        return std::nullopt;
    }
}

void MediaListCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    contentView()->layer().cornerRadius = 6;
    // The outlets are weak and must be set by the time this runs; one that is unset is skipped and
    // keeps its square corners.
    if (auto v = posterBgView.lock()) v->layer().cornerRadius = 4;
    if (auto v = posterImgView.lock()) v->layer().cornerRadius = 4;
    if (auto v = certificationView.lock()) {
        v->layer().cornerRadius = 2;
        v->layer().borderWidth = 1;
        if (auto color = UIColor::named("SecondTextColor")) v->layer().borderColor = *color;
    }
}

void MediaListCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    if (auto background = selectedBackgroundView())
        background->setBackgroundColor(selected ? UIColor::named("CellSelectedColorForEdit").value_or(UIColor::clear())
                                                : UIColor::clear());
}

void MediaListCell::setEditing(bool editing, bool animated) {
    UITableViewCell::setEditing(editing, animated);
    std::cout << "\"MediaListCell editing: " << (editing ? "true" : "false") << "\"" << std::endl;
}

void MediaListCell::setDisplayMediaItem(std::optional<DisplayMediaItem> item) {
    displayMediaItem_ = std::move(item);
    // An empty item is stored but fills nothing, so the labels keep what they last showed until
    // the next item arrives.
    if (!displayMediaItem_) return;
    fill(*displayMediaItem_, true);
    setNeedsLayout();
}

void MediaListCell::fillForMeasuring(const DisplayMediaItem& item) {
    // The poster's frame has a fixed size in the row layout, so leaving the cover out does not
    // change the measured height and saves the image work.
    fill(item, false);
    setNeedsLayout();
}

void MediaListCell::fill(const DisplayMediaItem& item, bool withCover) {
    if (auto bar = progressIndicator.lock()) bar->setHidden(true);
    if (auto name = mediaNameLabel.lock()) name->setText(mediaListCellName(item));

    // A rating of 0 counts as no rating and hides the star with the number. A rating of 7.46 is
    // shown as "7.5".
    const bool rated = item.rating && *item.rating > 0;
    if (auto stack = ratingStackView.lock()) stack->setHidden(!rated);
    if (rated)
        if (auto label = ratingLabel.lock()) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", *item.rating);
            label->setText(text);
        }

    if (auto label = releaseDateLabel.lock()) {
        label->setHidden(!item.releaseDate);
        label->setText(item.releaseDate ? yearMonthDayString(*item.releaseDate) : std::string());
    }

    showText(countLabel, mediaListCellCount(item));
    showText(countryLabel, item.country);
    showText(certificationLabel, item.certification);
    // The badge has to be hidden as well as its label, since the row measures the badge; otherwise
    // its border would stay in the line.
    if (auto badge = certificationView.lock()) badge->setHidden(!present(item.certification));
    showText(overviewLabel, item.overview);

    if (auto poster = withCover ? posterImgView.lock() : nullptr) {
        auto fallback = UIImage::named("ic_media_default");
        // The default picture goes in at once, so a reused cell does not go on showing the
        // previous item's poster. The cached thumbnail, when there is one, becomes the starting
        // picture, and artwork is passed along only for an item that has a poster.
        poster->setImage(fallback);
        auto starting = homeCachedThumbnail(item.path, item.cloudDriveFileID);
        if (!starting) starting = fallback;
        std::optional<ImageResource> artwork;
        if (item.posterImage) artwork = tmdbW400ImageResource(*item.posterImage);
        showHomeTileCover(poster, item, starting, artwork);
    }

    if (auto label = durationLabel.lock()) {
        const bool timed = item.duration && *item.duration > 0;
        label->setHidden(!timed);
        label->setText(timed ? durationString(*item.duration, DateComponentsFormatter::UnitsStyle::full).value_or("")
                             : std::string());
    }

    showText(resolutionLabel, item.resolution);
}

CGSize MediaListCell::sizeThatFits(const CGSize& size) const {
    // The builder adds the row's content as the only subview of contentView, so the first subview
    // is the one that can measure the row. A cell without content falls back to the table cell's
    // own answer.
    if (contentView()->subviews().empty()) return UITableViewCell::sizeThatFits(size);
    return {size.width, contentView()->subviews().front()->sizeThatFits(size).height};
}
