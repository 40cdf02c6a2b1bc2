// The page's drawing half, on the main queue: the header filled from the shown item, the
// sections built from the loaded lists and applied by batch updates, and the footer texts.
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"

#include "Corvane_iOS/SharedUI/SharedUtils+AppVersion.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStackView.h"

#include <algorithm>
#include <set>

namespace {

// The separator is added once `out` holds text, so with "," {"a", "b"} gives "a,b" and {"", "b"}
// gives plain "b" with no leading comma. An empty part after text still brings its separator:
// {"a", ""} gives "a,".
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

// Absent text, empty text and text that does not parse all come back as nullopt, so a caller can
// go on to its next choice of image with a single test.
std::optional<URL> imageURL(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return URL::string(*text);
}

void loadInto(const std::weak_ptr<UIImageView>& target, const URL& url) {
    if (auto view = target.lock()) loadImage(view, ImageResource{url.absoluteString(), url});
}

// Callers say what is shown while the view stores what is hidden, hence the negation. A view that
// is already gone is skipped without notice.
void show(const std::weak_ptr<UIView>& view, bool shown) {
    if (auto v = view.lock()) v->setHidden(!shown);
}

// Takes weak pointers to more exact view classes as they are. For a `weak_ptr<UIView>` itself, as
// in the loop of renderDetail, the plain overload above wins.
template <typename V> void show(const std::weak_ptr<V>& view, bool shown) {
    if (auto v = view.lock()) v->setHidden(!shown);
}

void setText(const std::weak_ptr<UILabel>& label, const std::string& text) {
    if (auto l = label.lock()) l->setText(text);
}

void setImage(const std::weak_ptr<UIButton>& button, const char* name) {
    if (auto b = button.lock()) b->setImage(UIImage::named(name), UIControlState::normal);
}

std::string formatted(const char* key, int64_t count) { return ModelSupport::formatted(localized(key), {count}); }

} // namespace

// The redraw is queued, not done: this returns before anything is drawn. Called on the main queue,
// it lets the caller finish its writes first, and renderDetail then sees them all. The weak
// pointer means a page released in between is not kept alive just to be drawn.
void MediaServerItemDetailVC::reloadUI(bool forceReload) {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak, forceReload] {
        if (auto self = weak.lock()) self->renderDetail(forceReload);
    });
}

// Works from a blank header: optional views are hidden, the item to show is picked, fillHeader
// turns on what that item has, then the sections are built from the same state. Both ways out
// count in `completedRenders_`, the not-found one included.
void MediaServerItemDetailVC::renderDetail(bool forceReload) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    // No detail means the server gave no answer for the item, or a load cleared it. The navigation
    // bar is brought back as well, and the header and sections are left undrawn behind the hidden
    // content.
    if (!mediaServerItemDetail) {
        navigationBarHidden = false;
        restoreNavigationBar();
        show(notFoundStackView, true);
        show(contentCollectionView, false);
        show(contentScrollView, false);
        ProgressHUD::dismiss();
        ++completedRenders_;
        return;
    }
    // A filled redraw after a not-found one brings the content back.
    show(contentScrollView, true);
    show(contentCollectionView, true);
    // A copy, because the collection branch below puts the chosen movie in its place while
    // `mediaServerItemDetail` must remain the collection.
    MediaServerItem shown = *mediaServerItemDetail;

    // fillHeader mostly turns views on and leaves the rest alone. Without this reset a rating or
    // certificate of the item drawn before would stay visible for one that has none. A new
    // optional header view belongs in this list too.
    for (const auto& v : std::vector<std::weak_ptr<UIView>>{nameLabel, spoilerView, ratingStackView, watchedStackView,
                                                            rottenTomatoStackView, metaInfoLabel, genersLabel,
                                                            cerificationView})
        show(v, false);
    // The bar is written later for a progress above 0 and not otherwise, so an old value has to be
    // cleared here.
    if (auto bar = progressBar.lock()) {
        bar->setProgress(0);
        bar->setHidden(true);
    }
    show(notFoundStackView, false);
    show(topView, true);

    // The collection's own line is written first: minYear "1999" and maxYear "2003" give "1999 -
    // 2003", followed by the localized movie count when that is above 0. With no movie chosen,
    // fillHeader returns before its own meta line and this text stays; with a movie chosen, the
    // movie's line replaces it.
    if (shown.type == MediaServerItemType::PlexMovieCollection) {
        std::vector<std::string> parts;
        if (shown.minYear && shown.maxYear) parts.push_back(*shown.minYear + " - " + *shown.maxYear);
        if (shown.childCount.value_or(0) > 0)
            parts.push_back(formatted("Corvane.DisplayMediaItem.MovieCollection.Detail", *shown.childCount));
        if (!parts.empty()) {
            setText(metaInfoLabel, joined(parts, "  "));
            show(metaInfoLabel, true);
        }
        // With no `currentMovieId`, or one that is no longer in the list, the search ends at
        // `end()`: the collection itself is drawn and the flag button is disabled, as there is no
        // film to mark.
        auto movie = std::find_if(moviesList.begin(), moviesList.end(),
                                  [&](const auto& m) { return currentMovieId && m.id == *currentMovieId; });
        if (movie != moviesList.end()) {
            shown = *movie;
            if (auto b = addFlagBtn.lock()) b->setEnabled(true);
            // The answer comes later and refreshes the versions and sections without calling
            // reloadUI, so this request does not set itself off again.
            if (plexServerFileProvider) loadMovieSources(movie->id);
        } else if (auto b = addFlagBtn.lock()) {
            b->setEnabled(false);
        }
    }
    fillHeader(shown);
    // Measured after fillHeader, because that is where the label gets its text; measured earlier,
    // the count would belong to the previous item. Three lines hide the button, four show it.
    if (auto overview = overviewLabel.lock())
        show(expandAllBtn, requiredLineCount(*overview) >= 4);
    buildDetailSections(forceReload);
    ProgressHUD::dismiss();
    if (isViewLoaded()) view()->setNeedsLayout();
    if (navigationBarHidden) updateNavigationBar(true);
    ++completedRenders_;
}

// The first half suits any type: images, name, ratings, overview, certificate. The second half
// handles videos, films and series, and other types return before it, leaving the meta line,
// progress, flag and favourite as they are. It relies on renderDetail having hidden the optional
// views.
void MediaServerItemDetailVC::fillHeader(const MediaServerItem& shown) {
    std::optional<URL> background;
    // The primary image steps in when there is no backdrop and also when the first backdrop's text
    // is empty or does not parse.
    if (!shown.backdropImages.empty()) background = imageURL(shown.backdropImages.front());
    if (!background) background = imageURL(shown.primaryImage);
    if (background) loadInto(mediaBackgroundImageView, *background);
    // Without a logo the view is emptied, so that the logo of the item drawn before does not stay.
    if (auto logo = imageURL(shown.logoImage)) loadInto(logoImageView, *logo);
    else if (auto v = logoImageView.lock()) v->setImage(nullptr);

    // A current season is appended to the name here. This is a first version of the title: the
    // video branch and a current episode may write over it further down.
    const auto season = currentSeason();
    if (!shown.name.empty()) {
        setText(nameLabel, season ? shown.name + " " + season->name : shown.name);
        show(nameLabel, true);
    }
    // A missing rating and a rating of 0 are treated alike: the row stays hidden. The critic
    // rating below follows the same rule.
    if (shown.communityRating.value_or(0) > 0) {
        show(ratingStackView, true);
        setText(ratingLabel, oneDecimalString(*shown.communityRating));
    }
    if (shown.criticRating.value_or(0) > 0) {
        show(rottenTomatoStackView, true);
        setText(rottenTomatoLabel, std::to_string(*shown.criticRating) + "%");
        // The limit lies between 60 and 61: 60 gets the bad tomato, 61 the good one.
        if (auto v = rottenTomatoImgView.lock())
            v->setImage(UIImage::named(*shown.criticRating < 61 ? "ic_tomato_bad" : "ic_tomato_good"));
    }
    if (shown.overview && !shown.overview->empty()) {
        setText(overviewLabel, *shown.overview);
        show(spoilerView, true);
    }
    if (shown.officialRating && !shown.officialRating->empty()) {
        setText(certificationLabel, *shown.officialRating);
        show(cerificationView, true);
    }

    const auto type = shown.type;
    const bool video = type == MediaServerItemType::Video || type == MediaServerItemType::AdultVideo ||
                       type == MediaServerItemType::MusicVideo;
    const bool movie = type == MediaServerItemType::Movie;
    const bool series = type == MediaServerItemType::Series;
    if (!video && !movie && !series) return;

    std::vector<std::string> parts;
    // Once a version is chosen its duration alone counts; if it has none, the text is left out and
    // the item's duration is not used instead. Zero and negative values add nothing.
    auto durationText = [&] {
        const auto seconds = selectedMediaSource ? selectedMediaSource->duration : shown.duration;
        if (seconds.value_or(0) <= 0) return;
        if (auto text = durationString(double(*seconds), DateComponentsFormatter::UnitsStyle::full); text && !text->empty())
            parts.push_back(*text);
    };
    // Just the first stream of the chosen version, or of the item when none is chosen, can add its
    // title.
    auto streamText = [&] {
        const auto& streams = selectedMediaSource ? selectedMediaSource->mediaStreams : shown.mediaStreams;
        if (!streams.empty() && streams.front().displayTitle && !streams.front().displayTitle->empty())
            parts.push_back(*streams.front().displayTitle);
    };
    // Resuming needs a progress strictly between 0 and 1. So 0.4 fills the bar to 0.4 and allows
    // resuming, 1.0 shows a full bar without resuming, and 0 or a missing value leaves the bar
    // hidden as renderDetail set it.
    auto progressAndMarks = [&](const MediaServerItem& entry) {
        const double p = entry.progress.value_or(0);
        setMediaResumeable(p > 0 && p < 1);
        if (p > 0)
            if (auto bar = progressBar.lock()) {
                bar->setProgress(static_cast<float>(p));
                bar->setHidden(false);
            }
    };
    // Sets the watched row and the flag icon together, so the two agree for series, seasons and
    // episodes.
    auto played = [&](bool isPlayed) {
        show(watchedStackView, isPlayed);
        setImage(addFlagBtn, isPlayed ? "ios_flag_selected" : "ios_flag_unselected");
    };
    auto favourite = [&](bool isFavorite) {
        setImage(addFavBtn, isFavorite ? "ios_favorite_selected" : "ios_favorite_unselected");
    };

    // The plain name is written again, without the season that may have been appended above.
    if (video) {
        if (!shown.name.empty()) {
            setText(nameLabel, shown.name);
            show(nameLabel, true);
        }
        durationText();
        streamText();
    } else if (movie) {
        if (shown.productionYear.value_or(0) > 0) parts.push_back(std::to_string(*shown.productionYear));
        durationText();
        streamText();
    } else {
        // The end year is added when the end date yields one: 2008 with an end date in 2013 gives
        // "2008 - 2013", and without an end date just "2008".
        if (shown.productionYear.value_or(0) > 0) {
            std::string years = std::to_string(*shown.productionYear);
            if (shown.endDate)
                if (auto end = yearString(*shown.endDate); !end.empty()) years += " - " + end;
            parts.push_back(years);
        }
        if (!shown.studios.empty() && shown.studios.front().name && !shown.studios.front().name->empty())
            parts.push_back(*shown.studios.front().name);
        // One child takes the singular text key, larger counts the plural one; zero or a missing
        // count adds nothing.
        if (shown.childCount.value_or(0) > 0)
            parts.push_back(formatted(*shown.childCount == 1 ? "Corvane.DisplayMediaItem.TV.Detail"
                                                             : "Corvane.DisplayMediaItem.TV.Details",
                                      *shown.childCount));
    }
    // With no parts the label is left untouched, so a collection's line from renderDetail survives
    // when its chosen movie has nothing to say.
    if (!parts.empty()) {
        setText(metaInfoLabel, joined(parts, "  "));
        show(metaInfoLabel, true);
    }
    if (movie || series) {
        setText(genersLabel, joined(shown.genres, ","));
        show(genersLabel, !shown.genres.empty());
    }
    // Films and videos end here, with progress, flag and favourite all read from the item itself.
    if (!series) {
        progressAndMarks(shown);
        setImage(addFlagBtn, shown.isPlayed.value_or(false) ? "ios_flag_selected" : "ios_flag_unselected");
        // The watched mark belongs to the series rows; a film shows its state on the flag alone.
        show(watchedStackView, false);
        favourite(shown.isFavorite.value_or(false));
        return;
    }
    // A series has no resume position of its own. The current episode, if there is one, may turn
    // resuming on again through progressAndMarks.
    setMediaResumeable(false);
    // A season whose count is exactly 0 takes the watched state of the series. A season with no
    // count at all does not compare equal to 0 and uses its own state; with no season nothing is
    // marked watched.
    if (season) played(season->childCount == std::optional<int64_t>(0) ? shown.isPlayed.value_or(false)
                                                                          : season->isPlayed.value_or(false));
    else played(false);
    favourite(shown.isFavorite.value_or(false));
    // The episode comes last because it is the most exact choice: its watched state, favourite and
    // progress replace what the series and season have just set.
    if (auto episode = currentEpisode()) {
        if (episode->overview && !episode->overview->empty()) setText(overviewLabel, *episode->overview);
        played(episode->isPlayed.value_or(false));
        favourite(episode->isFavorite.value_or(false));
        // The long title needs the series name, the season name and a number of 0 or more, so a
        // special numbered 0 qualifies. If one is missing, the title written earlier stays.
        if (episode->seriesName && !episode->seriesName->empty() && episode->seasonName && !episode->seasonName->empty() &&
            episode->indexNumber && *episode->indexNumber >= 0) {
            std::string name = *episode->seriesName + " " + *episode->seasonName + " " +
                               formatted("Corvane.DisplayMediaItem.TVEpisode.Detail", *episode->indexNumber);
            if (!episode->name.empty()) name += " - " + episode->name;
            setText(nameLabel, name);
            show(nameLabel, true);
        }
        progressAndMarks(*episode);
        // Asks for the full episode to get its versions. The answer updates the version row and
        // sections without a header redraw, so it does not lead back here.
        loadEpisodeSources(*episode);
    }
}

// Builds a fresh list, makes it the page's list, then brings the collection view in step either by
// a full reload or by a batch worked out from the old and new kinds. The order of the `add` calls
// is the order on screen. An empty list gets no section and a kind is added at most once, which is
// what lets the batch match sections by kind alone.
void MediaServerItemDetailVC::buildDetailSections(bool forceReload) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    // Taken before the list is replaced, since the batch needs the old positions.
    const auto before = detailTypeSections->allElements();
    auto sections = ThreadSafeArray<MediaDetailTypeSection>::make();
    if (mediaServerItemDetail) {
        const auto type = mediaServerItemDetail->type;
        auto add = [&](MediaDetailType kind, const auto& list) {
            if (!list.empty()) sections->append(MediaDetailTypeSection{kind, std::vector<std::any>(list.begin(), list.end())});
        };
        add(MediaDetailType::additionalParts, additionalPartsItems);
        if (type == MediaServerItemType::Series) add(MediaDetailType::tvEpisodes, episodesList);
        if (type == MediaServerItemType::PlexMovieCollection) add(MediaDetailType::collectionItems, moviesList);
        const auto focus = focusItem();
        auto people = focus ? focus->people : std::vector<MediaServerPeople>{};
        // Directors move to the front and both groups keep their order: actor A, director B, actor
        // C, director D become B, D, A, C. An unstable partition could shuffle the server's
        // billing.
        std::stable_partition(people.begin(), people.end(),
                              [](const auto& p) { return p.type == MediaServerPeopleType::Director; });
        if (people.empty()) people = mediaServerItemDetail->people;
        add(MediaDetailType::casts, people);
        std::vector<MediaServerMediaStream> streams;
        // A chosen version lists its own video, audio and subtitle tracks; without one, the
        // focused item's streams of any type are used. External streams are left out in both
        // cases, and a missing external mark counts as not external.
        if (selectedMediaSource) {
            for (const auto& s : selectedMediaSource->mediaStreams)
                if (!s.isExternal.value_or(false) &&
                    (s.type == MediaServerStreamType::Video || s.type == MediaServerStreamType::Audio ||
                     s.type == MediaServerStreamType::Subtitle))
                    streams.push_back(s);
        } else if (focus) {
            for (const auto& s : focus->mediaStreams)
                if (!s.isExternal.value_or(false)) streams.push_back(s);
        }
        add(MediaDetailType::mediaStreams, streams);
    }
    detailTypeSections = sections;
    const auto after = sections->allElements();

    auto collection = contentCollectionView.lock();
    if (!collection) return;
    const auto selected = collection->indexPathsForSelectedItems();
    auto weak = weakSelf();
    // A reload drops the collection view's selection, so the batch path is kept for the case where
    // something is selected and no reload was forced.
    if (forceReload || selected.empty()) {
        collection->reloadData();
        // The tvEpisodes section is copied from `episodesList` in order, so the position found
        // here is also the item's index in that section.
        const auto episode = [&]() -> std::optional<int> {
            for (size_t i = 0; currentEpisodeId && i < episodesList.size(); ++i)
                if (episodesList[i].id == *currentEpisodeId) return static_cast<int>(i);
            return std::nullopt;
        }();
        auto row = std::find_if(after.begin(), after.end(),
                                [](const auto& s) { return s.displayType == MediaDetailType::tvEpisodes; });
        if (episode && row != after.end()) {
            const int section = static_cast<int>(row - after.begin());
            // Selecting waits for the next turn of the main queue, after the reload. Another build
            // may have run by then with fewer sections, hence the check of the section number.
            DispatchQueue::main()->async([weak, item = *episode, section] {
                auto self = weak.lock();
                auto view = self ? self->contentCollectionView.lock() : nullptr;
                if (!view || section >= view->numberOfSections()) return;
                view->selectItem(IndexPath(item, section), false, UICollectionView::ScrollPosition::centeredHorizontally);
            });
        }
        // Queued behind the selection above, so the height is measured after it.
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->updateCollectionHeight();
        });
        return;
    }
    auto indexOf = [](const std::vector<MediaDetailTypeSection>& list, MediaDetailType kind) -> std::optional<int> {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].displayType == kind) return static_cast<int>(i);
        return std::nullopt;
    };
    // Within one batch the view reads reload and delete positions against the old sections and
    // insert positions against the new ones, which is why the three lists are filled from
    // different arrays. Going from {tvEpisodes, casts} to {additionalParts, tvEpisodes}, casts is
    // deleted at 1 and additionalParts inserted at 0.
    collection->performBatchUpdates(
        [&] {
            std::vector<int> reloads, deletes, inserts;
            for (const auto& section : after)
                if (auto old = indexOf(before, section.displayType)) {
                    if (section.displayType != MediaDetailType::tvEpisodes || lastSeasonId) reloads.push_back(*old);
                    lastSeasonId.reset();
                }
            for (size_t i = 0; i < before.size(); ++i)
                if (!indexOf(after, before[i].displayType)) deletes.push_back(static_cast<int>(i));
            for (size_t i = 0; i < after.size(); ++i)
                if (!indexOf(before, after[i].displayType)) inserts.push_back(static_cast<int>(i));
            if (!reloads.empty()) collection->reloadSections(reloads);
            if (!deletes.empty()) collection->deleteSections(deletes);
            if (!inserts.empty()) collection->insertSections(inserts);
        },
        [weak](bool) {
            // The count rises when the batch completes, whether or not its animation ran to the
            // end. The height has to wait for this point, as the content size changes with the
            // sections.
            if (auto self = weak.lock()) {
                ++self->appliedBatches_;
                self->updateCollectionHeight();
            }
        });
}

// Sets the height constraint to the full height of the content. Both branches lay out before the
// final measurement; they differ in that a height still at 0 after the pass ends the method and
// leaves the constraint as it was.
void MediaServerItemDetailVC::updateCollectionHeight() {
    auto collection = contentCollectionView.lock();
    if (!collection || !collection->layout()) return;
    if (collection->layout()->collectionViewContentSize().height <= 0) {
        // The first pass after a reload has not run yet; lay out once and measure again.
        collection->layoutIfNeeded();
        if (collection->layout()->collectionViewContentSize().height <= 0) return;
    } else {
        // A positive height may still be the one from before the last change, so pending layout is
        // carried out before it is read.
        collection->layoutIfNeeded();
    }
    if (collectionHeightConstraint) collectionHeightConstraint->setConstant(collection->layout()->collectionViewContentSize().height);
    if (isViewLoaded()) view()->setNeedsLayout();
}

// Returns the file name and a detail line of duration, size and first stream title, both empty
// when no item is in focus. As soon as a version is chosen all of these are read from it, not from
// the item.
std::pair<std::string, std::string> MediaServerItemDetailVC::bottomInfoTexts() const {
    const auto focus = focusItem();
    if (!focus) return {"", ""};
    std::string fileName;
    if (!selectedMediaSource) {
        // The path comes first, then the file name, and "--" when the item has neither.
        fileName = focus->path ? *focus->path : focus->fileName ? *focus->fileName : "--";
    } else {
        const std::string path = selectedMediaSource->path.value_or("");
        // An administrator gets the path with its query. For others the text is decoded and cut to
        // its last component, so "/media/a.mkv" becomes "a.mkv".
        if (isAdministrator) {
            fileName = pathAndQuery(path);
        } else if (auto decoded = removingPercentEncoding(path)) {
            auto url = URL::string(*decoded);
            fileName = url ? url->lastPathComponent() : *decoded;
        } else {
            fileName = path;
        }
    }
    std::string detail;
    // An item's duration of 0 counts as unknown and is dropped, while a version's duration is
    // taken as it stands.
    std::optional<int64_t> seconds = selectedMediaSource ? selectedMediaSource->duration
                                                         : (focus->duration.value_or(0) > 0 ? focus->duration : std::nullopt);
    if (seconds) {
        DateComponentsFormatter formatter;
        // 59 seconds or less are written in seconds, 60 or more in hours and minutes. The cast
        // gives both sides of the choice the same type.
        formatter.allowedUnits = *seconds > 59 ? (DateComponentsFormatter::hour | DateComponentsFormatter::minute)
                                               : unsigned(DateComponentsFormatter::second);
        formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::full;
        if (auto text = formatter.string(double(*seconds))) detail += " " + *text;
    }
    const auto size = selectedMediaSource ? selectedMediaSource->size : focus->size;
    // A size that is known but not above 0 adds a blank and no number.
    if (size) {
        std::string text;
        if (*size > 0) {
            ByteCountFormatter formatter;
            formatter.countStyle = ByteCountFormatter::CountStyle::file;
            formatter.zeroPadsFractionDigits = true;
            text = formatter.string(*size);
        }
        detail += " " + text;
    }
    const auto& streams = selectedMediaSource ? selectedMediaSource->mediaStreams : focus->mediaStreams;
    if (!streams.empty() && streams.front().displayTitle && !streams.front().displayTitle->empty())
        detail += " " + *streams.front().displayTitle;
    // Pieces bring their own leading space, so the line starts with one that must go. If nothing
    // but blanks was gathered, `first` is npos, and substr from there would throw; that case gives
    // an empty string.
    const auto first = detail.find_first_not_of(" \t");
    const auto last = detail.find_last_not_of(" \t");
    detail = first == std::string::npos ? std::string() : detail.substr(first, last - first + 1);
    return {fileName, detail};
}
