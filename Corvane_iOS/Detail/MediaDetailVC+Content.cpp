// The header: picture, logo, title line, facts, overview, counts and progress, by the kind of
// record the page shows, and the page's flags.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStackView.h"

namespace {

// Fills the page header from displayMediaItemDetail. updateContent is the entry: it settles the
// season, refreshes the selected version, hides what an earlier record may have left, runs one
// filler for the record's type and then finishContent. The fillers only reveal what they have data
// for, so they rely on that reset having run. finishContent must come last, because it reads the
// name and overview the filler wrote and lets the selected version's progress, duration and
// resolution replace those of the main record.
bool resumeEnabled() { return CXDefaults::boolForKey("enableResumeLastPlaybackPostion", true); }

// Both ends are excluded: 0.4 can be resumed, while 0 (not started) and 1 (finished) can't. The
// watched mark plays no part, so a watched item at 0.4 still counts as resumable though
// fillProgress shows no bar for it.
bool resumable(const MediaItem& item) { return resumeEnabled() && item.progress > 0 && item.progress < 1; }

// Unhides as well as sets the text, since updateContent hides the labels first. A label that is
// already gone is skipped.
void show(const std::weak_ptr<UILabel>& label, const std::string& text) {
    if (auto l = label.lock()) {
        l->setHidden(false);
        l->setText(text);
    }
}

template <class View> void hide(const std::weak_ptr<View>& view) {
    if (auto v = view.lock()) v->setHidden(true);
}

// Dolby Vision wins when both flags are set: "2160p" with both gives "2160p Dolby Vision", not
// both names. Unset flags count as false.
std::string resolutionText(const MediaItemLocalInfo& info) {
    std::string text = info.resolution.value_or("");
    if (info.isDolbyVision.value_or(false)) text += " Dolby Vision";
    else if (info.isHDR.value_or(false)) text += " HDR";
    return text;
}

std::string text(const char* key, const std::vector<int64_t>& arguments) {
    return ModelSupport::formatted(localized(key), arguments);
}

} // namespace

void MediaDetailVC::updatePlayButtonTitle() {
    auto button = playBtn.lock();
    if (!button) return;
    // With the setting at 2 the title is the Play one even for an item that can be resumed; unset,
    // the setting reads as 1.
    const bool replay = CXDefaults::integer("resumePlaySetType", 1) == 2;
    button->setTitle(localized(mediaResumeable_ && !replay ? "MediaItemDetail.Btn.Resume" : "MediaItemDetail.Btn.Play"),
                     UIControlState::normal);
}

void MediaDetailVC::showOverview(const std::string& overview) {
    if (auto l = overviewLabel.lock()) {
        // Hiding spoilers affects only visibility. The text is set regardless, and finishContent
        // still measures it to decide on the expand button.
        l->setHidden(CXDefaults::boolForKey("hideSpoiler", false));
        l->setText(overview);
    }
}

// Returns true only if a thumbnail file was found and decoded; otherwise the picture is left as it
// was.
bool MediaDetailVC::fillLocalThumbnail(const MediaItem& item) {
    auto file = FFmpegThumbnailManager::shared().cachedThumbnailURL(item.path, item.cloudDriveFileID);
    if (!file) return false;
    auto image = UIImage::fromFile(file->path());
    if (!image) return false;
    if (auto poster = posterImgView.lock()) poster->setImage(image);
    return true;
}

// The movie's backdrop comes first, and the thumbnail of the file itself is the fallback.
void MediaDetailVC::fillMoviePicture(const MediaItem& item) {
    if (item.movieInfo && item.movieInfo->backdropImage)
        loadImage(posterImgView.lock(), tmdbOriginalImageResource(*item.movieInfo->backdropImage));
    else
        fillLocalThumbnail(item);
}

// A missing or zero duration and an empty resolution leave their labels hidden, as updateContent
// set them.
void MediaDetailVC::fillFileFacts(const MediaItem& item) {
    if (!item.localInfo) return;
    const auto& info = *item.localInfo;
    if (info.duration && *info.duration > 0)
        show(durationLabel, durationString(*info.duration, DateComponentsFormatter::UnitsStyle::full).value_or(""));
    if (info.resolution && !info.resolution->empty()) show(resolutionLabel, resolutionText(info));
}

// Shared by the movie page and a movie picked inside a collection. Details that are absent leave
// their views hidden; the file facts are filled even when there is no movie record.
void MediaDetailVC::fillMovieFacts(const MediaItem& item) {
    const auto& movie = item.movieInfo;
    std::optional<ImageResource> logo;
    if (movie && movie->logoImage) logo = tmdbW500ImageResource(*movie->logoImage);
    loadImage(logoImgView.lock(), logo);
    if (movie) {
        if (movie->name) show(mediaNameLabel, *movie->name);
        if (movie->overview) showOverview(*movie->overview);
        // A zero average is treated as no rating, so the stars stay hidden instead of showing 0.0.
        if (movie->voteAverage > 0) {
            if (auto s = ratingStackView.lock()) s->setHidden(false);
            if (auto l = ratingLabel.lock()) l->setText(oneDecimalString(movie->voteAverage));
        }
        if (movie->releaseDate) show(releaseDateLabel, yearMonthDayString(*movie->releaseDate));
        if (auto genres = movie->genresText(); genres && !genres->empty()) show(genresLabel, *genres);
        if (movie->originalCountry && !movie->originalCountry->empty()) show(countryLabel, *movie->originalCountry);
        if (movie->certification && !movie->certification->empty()) {
            if (auto v = certificationView.lock()) v->setHidden(false);
            if (auto l = certificationLabel.lock()) l->setText(*movie->certification);
        }
    }
    fillFileFacts(item);
}

void MediaDetailVC::fillProgress(const MediaItem& item) {
    // The bar was already reset and hidden by updateContent, so returning early is enough to show
    // none. A progress of 1 that isn't marked watched still draws a full bar.
    if (item.progress <= 0 || item.watched) return;
    if (auto p = progressView.lock()) {
        p->setProgress(static_cast<float>(item.progress));
        p->setHidden(false);
    }
}

void MediaDetailVC::updateContent() {
    if (!displayMediaItemDetail) return;
    auto& detail = *displayMediaItemDetail;
    // A negative season number means none is chosen yet. The first listed season is taken, and the
    // number is copied to displayMediaItem so both records name the same season before fillShow
    // looks it up.
    if (detail.currentSeasonNumber < 0 && detail.tvInfo && detail.tvInfo->seasonInfoList &&
        !detail.tvInfo->seasonInfoList->empty()) {
        detail.currentSeasonNumber = detail.tvInfo->seasonInfoList->front().seasonNumber;
        if (displayMediaItem) displayMediaItem->seasonNumber = detail.currentSeasonNumber;
    }
    // Reads the version again from the database to pick up progress saved since it was selected.
    // If the fetch fails or finds nothing, the copy at hand is kept.
    if (selectedMediaItemSource) {
        auto fresh = LocalDBManager::shared().fetchMediaItem(selectedMediaItemSource->mediaItemId, false);
        if (fresh.ok() && *fresh) selectedMediaItemSource = MediaItemSource::fromMediaItem(**fresh);
    }
    // The reset must precede the switch: a filler never hides a label whose value is missing, so
    // without it the genres or rating of the previous selection would stay on screen.
    for (const auto& label : {mediaNameLabel, overviewLabel, releaseDateLabel, countLabel, genresLabel, countryLabel,
                              durationLabel, resolutionLabel})
        hide(label);
    hide(ratingStackView);
    hide(certificationView);
    if (auto p = progressView.lock()) {
        p->setProgress(0);
        p->setHidden(true);
    }
    hide(mediaSourceView);
    if (auto logo = logoImgView.lock()) logo->setImage(nullptr);

    // A show, a season and an episode share one filler, which works out from the season number and
    // the selected episode how specific the header is.
    switch (detail.type) {
    case MediaType::Movie: fillMovie(); break;
    case MediaType::MovieCollection: fillCollection(); break;
    case MediaType::Video: fillVideo(); break;
    case MediaType::TV:
    case MediaType::TVSeason:
    case MediaType::TVEpisode: fillShow(); break;
    }
    finishContent();
}

void MediaDetailVC::fillMovie() {
    const auto& item = displayMediaItemDetail->movieMediaItem;
    // Without a record the header stays blank and mediaEditable is left alone, but the playlist
    // and favorite buttons below are still updated from displayMediaItem.
    if (item) {
        updateMediaSourceMenu(*item);
        hasMediaItem = true;
        mediaEditable = true;
        setMediaResumeable(resumable(*item));
        fillMoviePicture(*item);
        fillMovieFacts(*item);
        updateFlagButtonState({*item});
        fillProgress(*item);
    }
    updatePlaylistButtonState(displayMediaItem ? std::vector<DisplayMediaItem>{*displayMediaItem}
                                               : std::vector<DisplayMediaItem>{});
    updateFavoriteButtonState(displayMediaItem);
}

void MediaDetailVC::fillCollection() {
    const auto& collection = displayMediaItemDetail->movieCollectionInfo;
    if (!collection) return;
    hasMediaItem = true;
    const auto& movies = collection->mediaItems;
    // The index may be unset or no longer fit the list. With three movies, 0 to 2 show that movie;
    // 3 falls through to the collection's own header.
    if (selectedCollectionMovieIndex && movies && *selectedCollectionMovieIndex >= 0 &&
        *selectedCollectionMovieIndex < static_cast<int>(movies->size())) {
        const auto& item = (*movies)[static_cast<size_t>(*selectedCollectionMovieIndex)];
        mediaEditable = true;
        updateMediaSourceMenu(item);
        setMediaResumeable(resumable(item));
        fillMoviePicture(item);
        fillMovieFacts(item);
        auto tile = DisplayMediaItem::fromMediaItem(item, std::nullopt, false, MediaType::TV);
        updatePlaylistButtonState({tile});
        updateFavoriteButtonState(tile);
        updateFlagButtonState({item});
        fillProgress(item);
        // Returning here keeps the collection's name, overview and count from overwriting those of
        // the picked movie.
        return;
    }
    mediaEditable = true;
    // A collection as a whole has no single position to resume from.
    setMediaResumeable(false);
    if (collection->backdropImage) {
        loadImage(posterImgView.lock(), tmdbOriginalImageResource(*collection->backdropImage));
    } else if (movies) {
        // Without a collection backdrop, the first movie that has one lends it. If none does, the
        // first movie's file thumbnail is tried.
        auto withBackdrop = std::find_if(movies->begin(), movies->end(), [](const MediaItem& m) {
            return m.movieInfo && m.movieInfo->backdropImage;
        });
        if (withBackdrop != movies->end())
            loadImage(posterImgView.lock(), tmdbOriginalImageResource(*withBackdrop->movieInfo->backdropImage));
        else if (!movies->empty())
            fillLocalThumbnail(movies->front());
    }
    if (collection->name) show(mediaNameLabel, *collection->name);
    if (collection->overview) showOverview(*collection->overview);
    show(countLabel, text("Corvane.DisplayMediaItem.MovieCollection.Detail", {collection->movieCount}));
    updateFavoriteButtonState(displayMediaItem);
    // The flag and playlist buttons act on the full list of movies here, whereas the favorite
    // button stands for the collection itself.
    if (movies) {
        updateFlagButtonState(*movies);
        std::vector<DisplayMediaItem> tiles;
        for (const auto& m : *movies) tiles.push_back(DisplayMediaItem::fromMediaItem(m, std::nullopt, false, MediaType::TV));
        updatePlaylistButtonState(tiles);
    }
}

// A plain video has no movie or show record, so its name, picture and facts come from the file
// alone.
void MediaDetailVC::fillVideo() {
    const auto& item = displayMediaItemDetail->localMediaItem;
    if (item) {
        hasMediaItem = true;
        mediaEditable = true;
        setMediaResumeable(resumable(*item));
        fillLocalThumbnail(*item);
        if (item->localInfo && item->localInfo->name) show(mediaNameLabel, *item->localInfo->name);
        fillFileFacts(*item);
        updateFlagButtonState({*item});
        fillProgress(*item);
        updateMediaSourceMenu(*item);
    }
    updatePlaylistButtonState(displayMediaItem ? std::vector<DisplayMediaItem>{*displayMediaItem}
                                               : std::vector<DisplayMediaItem>{});
    updateFavoriteButtonState(displayMediaItem);
}

void MediaDetailVC::fillShow() {
    auto& detail = *displayMediaItemDetail;
    if (!detail.tvInfo) return;
    const auto& show_ = *detail.tvInfo;
    hasMediaItem = true;

    const MediaItemTVSeasonInfo* firstSeason =
        show_.seasonInfoList && !show_.seasonInfoList->empty() ? &show_.seasonInfoList->front() : nullptr;
    if (show_.backdropImage) {
        loadImage(posterImgView.lock(), tmdbOriginalImageResource(*show_.backdropImage));
    } else if (firstSeason && firstSeason->episodeInfoList) {
        const auto& episodes = *firstSeason->episodeInfoList;
        auto still = std::find_if(episodes.begin(), episodes.end(),
                                  [](const MediaItemTVEpisodeInfo& e) { return e.stillImage.has_value(); });
        if (still != episodes.end())
            loadImage(posterImgView.lock(), tmdbOriginalImageResource(*still->stillImage));
        else if (!episodes.empty() && episodes.front().mediaItem)
            fillLocalThumbnail(*episodes.front().mediaItem);
    }
    std::optional<ImageResource> logo;
    if (show_.logoImage) logo = tmdbW500ImageResource(*show_.logoImage);
    loadImage(logoImgView.lock(), logo);

    // The season and episode pointers below point into the page's own record, so that record must
    // not be replaced while this method runs.
    const MediaItemTVSeasonInfo* season = nullptr;
    if (show_.seasonInfoList)
        for (const auto& s : *show_.seasonInfoList)
            if (s.seasonNumber == detail.currentSeasonNumber) {
                season = &s;
                break;
            }
    // An existing selection is kept; otherwise the episode number is turned into a list position.
    // With episodes 1, 2 and 4 present, number 4 gives index 2. The stored index also drives the
    // highlighted tile and the footer.
    if (!selectedEpisodeIndex && season && season->episodeInfoList) {
        const auto& episodes = *season->episodeInfoList;
        for (size_t i = 0; i < episodes.size(); ++i)
            if (episodes[i].episodeNumber == detail.currentEpisodeNumber) {
                selectedEpisodeIndex = static_cast<int>(i);
                break;
            }
    }
    // The range check covers an index that doesn't fit this season's list; the header then
    // describes the season instead.
    const MediaItemTVEpisodeInfo* episode = nullptr;
    if (season && season->episodeInfoList && selectedEpisodeIndex && *selectedEpisodeIndex >= 0 &&
        *selectedEpisodeIndex < static_cast<int>(season->episodeInfoList->size()))
        episode = &(*season->episodeInfoList)[static_cast<size_t>(*selectedEpisodeIndex)];

    mediaEditable = true;
    setMediaResumeable(episode && episode->mediaItem ? resumable(*episode->mediaItem) : false);

    if (show_.name) {
        std::string line = *show_.name;
        if (season && episode) {
            // Seasons below 1 are specials, and their text takes no season number: season 2,
            // episode 5 passes {2, 5}, but season 0, episode 3 passes only {3}.
            line += " " + (season->seasonNumber >= 1
                               ? text("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail",
                                      {season->seasonNumber, episode->episodeNumber})
                               : text("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail.Special", {episode->episodeNumber}));
        } else if (season) {
            line += " " + (season->seasonNumber >= 1
                               ? text("Corvane.DisplayMediaItem.TVSeason.Detail", {season->seasonNumber})
                               : localized("Corvane.DisplayMediaItem.TVSeason.Detail.Special"));
        }
        if (episode && episode->name) line += " - " + *episode->name;
        show(mediaNameLabel, line);
    }

    // An episode's plot and rating are its own: the show's would read as the episode's, so an
    // episode without them shows none.
    if (episode) {
        if (episode->overview && !episode->overview->empty()) showOverview(*episode->overview);
    } else {
        // Order matters: the show's plot goes in first and the season's, if not empty, replaces
        // it. The ratings below work the same way.
        if (show_.overview) showOverview(*show_.overview);
        if (season && season->overview && !season->overview->empty()) showOverview(*season->overview);
    }

    auto rating = [this](double value) {
        if (auto s = ratingStackView.lock()) s->setHidden(false);
        if (auto l = ratingLabel.lock()) l->setText(oneDecimalString(value));
    };
    if (episode) {
        if (episode->voteAverage > 0) rating(episode->voteAverage);
    } else {
        if (show_.voteAverage > 0) rating(show_.voteAverage);
        if (season && season->voteAverage > 0) rating(season->voteAverage);
    }

    // The show's date is written first and then replaced by a closer one. An episode without a
    // date falls to its season's date, and failing that the show's stays.
    if (show_.releaseDate) show(releaseDateLabel, yearMonthDayString(*show_.releaseDate));
    if (episode && episode->releaseDate) show(releaseDateLabel, yearMonthDayString(*episode->releaseDate));
    else if (season && season->releaseDate) show(releaseDateLabel, yearMonthDayString(*season->releaseDate));

    if (auto genres = show_.genresText(); genres && !genres->empty()) show(genresLabel, *genres);
    if (show_.originalCountry && !show_.originalCountry->empty()) show(countryLabel, *show_.originalCountry);
    if (show_.certification && !show_.certification->empty()) {
        if (auto v = certificationView.lock()) v->setHidden(false);
        if (auto l = certificationLabel.lock()) l->setText(*show_.certification);
    }

    if (season && season->episodeInfoList && !season->episodeInfoList->empty()) {
        const auto found = static_cast<int64_t>(season->episodeInfoList->size());
        const int64_t total = detail.currentSeasonTotalEpisodesCount;
        // With 7 of 10 episodes found, the text gets {10, 7}, total first. With 10 of 10, or a
        // total of 0, it gets only the found count.
        if (found < total)
            show(countLabel, text(found == 1 ? "Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail.FoundEpisode"
                                             : "Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail.FoundEpisodes",
                                  {total, found}));
        else
            show(countLabel, text("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail", {found}));
    }

    // The buttons act on the one episode here, so favorites and playlists get its tile and not the
    // season's.
    if (episode && episode->mediaItem) {
        const auto& item = *episode->mediaItem;
        fillFileFacts(item);
        updateMediaSourceMenu(item);
        auto tile = DisplayMediaItem::fromMediaItem(item, detail.tvInfo, false, MediaType::TVEpisode);
        updatePlaylistButtonState({tile});
        updateFavoriteButtonState(tile);
        updateFlagButtonState({item});
        fillProgress(item);
    } else if (season && season->episodeInfoList) {
        // Also reached when an episode is selected but has no file. The buttons then cover the
        // season's episodes that do have one.
        std::vector<MediaItem> items;
        for (const auto& e : *season->episodeInfoList)
            if (e.mediaItem) items.push_back(*e.mediaItem);
        std::vector<DisplayMediaItem> tiles;
        for (const auto& item : items)
            tiles.push_back(DisplayMediaItem::fromMediaItem(item, detail.tvInfo, false, MediaType::TVEpisode));
        updatePlaylistButtonState(tiles);
        updateFlagButtonState(items);
        // The first file stands for the whole season, hence the season type; with no files there
        // is nothing to build the tile from.
        if (!items.empty())
            updateFavoriteButtonState(DisplayMediaItem::fromMediaItem(items.front(), detail.tvInfo, false, MediaType::TVSeason));
    }
}

void MediaDetailVC::finishContent() {
    auto name = mediaNameLabel.lock();
    // While the bar is hidden the title stays empty; otherwise it repeats the name line the filler
    // just wrote.
    const std::string pageTitle = navigationBarHidden || !name ? std::string() : name->text();
    title = pageTitle;
    navigationItem.title = pageTitle;
    if (auto button = overviewExpandBtn.lock()) {
        auto overview = overviewLabel.lock();
        // The expand button appears only when the full text needs more lines than the limit;
        // exactly at the limit nothing is cut off, so it stays hidden.
        button->setHidden(!overview || requiredLineCount(*overview) <= kMaxOverviewLines);
    }
    if (mediaEditable) navigationItem.rightBarButtonItems = {moreMenuItem()};
    // The title and the menu item are set before the bar is refreshed, so the refresh comes after
    // both.
    if (auto nav = navigationController()) nav->updateBar();
    // Without a selected version, the progress and file facts written by the filler stand.
    if (!selectedMediaItemSource) return;
    const double p = selectedMediaItemSource->progress;
    if (auto bar = progressView.lock()) {
        if (p > 0 && !selectedMediaItemSource->watched) {
            bar->setProgress(static_cast<float>(p));
            bar->setHidden(false);
        } else {
            bar->setProgress(0);
            bar->setHidden(true);
        }
    }
    // Replaces the answer the filler gave for the main record: if that was at 0 and the selected
    // version is at 0.5, the page becomes resumable.
    setMediaResumeable(resumeEnabled() && p > 0 && p < 1);
    auto found = LocalDBManager::shared().fetchMediaItem(selectedMediaItemSource->mediaItemId, false);
    // On a failed lookup the duration and resolution of the main record stay. Once the version is
    // found, a value it lacks hides the label, so that another file's figure isn't shown as its
    // own.
    if (!found.ok() || !*found) return;
    const auto& info = (*found)->localInfo;
    if (info && info->duration && *info->duration > 0)
        show(durationLabel, durationString(*info->duration, DateComponentsFormatter::UnitsStyle::full).value_or(""));
    else
        hide(durationLabel);
    if (info && info->resolution)
        show(resolutionLabel, resolutionText(*info));
    else
        hide(resolutionLabel);
}
