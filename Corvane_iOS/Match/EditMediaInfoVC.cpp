/*
 * Lets the user replace what a media item is matched to. On appearing, the screen searches by the
 * item's stored title or by one taken from its file name, and lists the answers under a fixed row
 * that drops the match. A movie is applied as soon as it is tapped; a show first loads a season,
 * and its row then offers menus and a confirm button. `infos` holds the pick of each opened show
 * by result ID, and rows are drawn from it, so changes go there first and the cell is redrawn
 * afterwards. Network answers return to the main queue before touching the screen.
 */
#include "Corvane_iOS/Match/EditMediaInfoVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Home/EditInfoUseRawDataCell.h"
#include "Corvane_iOS/Match/EditInfoMediaCell.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/EditInfoTVEpisodeCell.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStackView.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <iostream>

namespace {

// An absent text becomes a dash; an empty one stays empty.
std::string orDash(const std::optional<std::string>& text) { return text ? *text : std::string("--"); }

// The poster as the result rows show it: the w200 image of the path, else the placeholder.
void loadPoster(const std::shared_ptr<UIImageView>& view, const std::optional<std::string>& posterPath) {
    if (!view) return;
    ImageViewLoadOptions options;
    options.placeholderName = "ic_media_default";
    // Stays empty for a missing path and for one that does not parse as a URL, so both end at the
    // placeholder.
    std::optional<ImageResource> resource;
    if (posterPath)
        if (auto url = URL::string(*posterPath)) resource = tmdbW200ImageResource(*url);
    loadImage(view, resource, options);
}

// Points into `info`, so the result must not be kept once allSeasons is changed or the owner is
// gone. With a repeated season number the first entry wins.
const TMDBTVSeasonsInfo* seasonIn(const TMDBTVInfo& info, int64_t number) {
    if (!info.allSeasons) return nullptr;
    for (const auto& season : *info.allSeasons)
        if (season.seasonNumber == number) return &season;
    return nullptr;
}

// A season whose episode list is absent counts as having none of them.
bool hasEpisode(const TMDBTVSeasonsInfo& season, int64_t number) {
    if (!season.episodes) return false;
    return std::any_of(season.episodes->begin(), season.episodes->end(),
                       [number](const TMDBTVEpisodeInfo& e) { return e.episodeNumber == number; });
}

} // namespace

EditMediaInfoVC::EditMediaInfoVC(std::string nibName) : nibName_(std::move(nibName)) {}

// Needs the screen to be owned by a shared_ptr already, so it cannot be used from the constructor.
std::shared_ptr<EditMediaInfoVC> EditMediaInfoVC::self() {
    return std::static_pointer_cast<EditMediaInfoVC>(shared_from_this());
}
std::weak_ptr<EditMediaInfoVC> EditMediaInfoVC::weakSelf() { return self(); }

// Takes the nib's first top-level object as the root view and finds the outlets in it by
// identifier. An identifier that is missing, or belongs to another kind of view, leaves its outlet
// empty, which is why the other methods lock an outlet and test it before use.
void EditMediaInfoVC::loadView() {
    ensureInterfaceFilesRegistered();
    auto objects = UINib::instantiate(nibName_);
    if (objects.empty() || !objects.front()) {
        nibLoadingFailed(nibName_, UINib::exists(nibName_) ? "it has no top-level view" : "no such nib");
        // An empty screen the user can close, in place of the one that could not be built.
        return UIViewController::loadView();
    }
    auto root = objects.front();
    // Set before the outlets are filled: they are weak, and the root is what keeps their views
    // alive.
    setView(root);
    auto find = [&](const char* id) { return root->viewWithIdentifier(id); };
    listTableView = std::dynamic_pointer_cast<UITableView>(find("editinfo.list"));
    fileNameLabel = std::dynamic_pointer_cast<UILabel>(find("editinfo.fileName"));
    mediaSearchTextField = std::dynamic_pointer_cast<UITextField>(find("editinfo.search"));
    namingRulesButton = std::dynamic_pointer_cast<UIButton>(find("editinfo.rules"));
    searchTypeSelectBtn = std::dynamic_pointer_cast<UIButton>(find("editinfo.searchType"));
    clearSearchBtn = std::dynamic_pointer_cast<UIButton>(find("editinfo.clear"));
    naviBar = std::dynamic_pointer_cast<UINavigationBar>(find("editinfo.navibar"));
    auto weak = weakSelf();
    // Ties a button to a member function through a weak reference, so the button, which the
    // screen's own view holds, does not keep the screen alive in turn.
    auto bind = [&](const std::weak_ptr<UIButton>& button, void (EditMediaInfoVC::*action)()) {
        if (auto b = button.lock())
            b->addTarget(
                [weak, action](UIControl&) {
                    if (auto s = weak.lock()) ((*s).*action)();
                },
                UIControlEvents::touchUpInside);
    };
    bind(namingRulesButton, &EditMediaInfoVC::showTutorialAction);
    if (auto close = std::dynamic_pointer_cast<UIButton>(find("editinfo.close")))
        bind(close, &EditMediaInfoVC::cancelAction);
    if (auto clear = clearSearchBtn.lock())
        clear->addTarget(
            [weak](UIControl&) {
                auto s = weak.lock();
                auto field = s ? s->mediaSearchTextField.lock() : nullptr;
                // The field clears itself only when the screen lets it.
                if (field && s->textFieldShouldClear(*field)) field->setText(std::string());
            },
            UIControlEvents::touchUpInside);
}

void EditMediaInfoVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupViews();
}

void EditMediaInfoVC::viewDidLayoutSubviews() {
    // The interface file's root lays itself out; only the bar follows the safe area.
    auto bar = naviBar.lock();
    if (!bar) return;
    // The bar reaches up behind the top safe area and grows by that inset; with an inset of 0 it
    // is exactly barHeight tall.
    bar->setFrame({0, 0, view()->bounds().width(), view()->safeAreaInsets().top + UINavigationBar::barHeight});
}

// Runs once the view is loaded, and reads `displayMediaItem` for the file label, so the item has
// to be set before that. The type button shows a dash until the first search decides the type.
void EditMediaInfoVC::setupViews() {
    if (auto rules = namingRulesButton.lock()) rules->setTitle(localized("FileSource.Rule.View"));
    if (auto type = searchTypeSelectBtn.lock()) type->setTitle(std::string("--"));
    if (auto table = listTableView.lock()) {
        table->dataSource = self();
        table->delegate = self();
        // The class name serves as both nib name and reuse identifier; cellForRowAt dequeues by
        // the same constant.
        for (const char* name : {EditInfoMediaCell::className, EditInfoTVEpisodeCell::className,
                                 EditInfoUseRawDataCell::className})
            table->registerNib(name, name);
    }
    if (displayMediaItem)
        if (auto label = fileNameLabel.lock()) {
            const auto& item = *displayMediaItem;
            // The full path is preferred; an absent or empty one gives way to the file name, and
            // without that to a dash.
            if (item.realPath && !item.realPath->empty()) label->setText(*item.realPath);
            else label->setText(item.fileName ? *item.fileName : std::string("--"));
        }
    if (auto field = mediaSearchTextField.lock()) {
        auto weak = weakSelf();
        field->shouldReturn = [weak](UITextField& f) {
            if (auto s = weak.lock()) return s->textFieldShouldReturn(f);
            return true;
        };
    }
}

// Installs the type menu and starts the first search. A stored search title is used directly
// unless the item is a plain Video; otherwise the file name is analysed for one. This happens on
// each appearance, so coming back to the screen searches again.
void EditMediaInfoVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto button = searchTypeSelectBtn.lock()) {
        auto weak = weakSelf();
        auto entry = [weak](const char* key, bool movie) {
            return UIAction::make(localized(key), "", 0, [weak, movie](UIAction&) {
                if (auto s = weak.lock()) s->changeSearchType(movie);
            });
        };
        button->menu = UIMenu::make("", {entry("Menu.SearchType.Movie", true), entry("Menu.SearchType.TV", false)});
        button->showsMenuAsPrimaryAction = true;
    }
    if (!displayMediaItem) return;
    const auto& item = *displayMediaItem;
    if (item.tmdbSearchTitle && item.type != MediaType::Video) {
        searchMedia(*item.tmdbSearchTitle, true);
        return;
    }
    if (!item.fileName) return;
    auto field = mediaSearchTextField.lock();
    // The field is locked during the analysis and unlocked at the end of the method; the branches
    // in between must not return early.
    if (field) field->setEnabled(false);
    ProgressHUD::show();
    auto analysis = FileNameExtractedMediaInfo::fromFileName(*item.fileName, item.realPath.value_or(""));
    ProgressHUD::dismiss();
    if (!analysis) {
        // A blank name is searched as stored.
        searchMedia(*item.fileName, true);
    } else if (analysis->title && !analysis->title->empty()) {
        // These go into the screen's copy of the item before the search, because searchMedia picks
        // the type from episodeNumber and the picker later starts from season and episode. An
        // analysis giving season 2, episode 5 leads to a show search; one without an episode
        // stores -1 and leads to a movie search.
        displayMediaItem->tmdbSearchTitle = analysis->title;
        displayMediaItem->tmdbSearchYear = analysis->year.value_or(-1);
        displayMediaItem->seasonNumber = analysis->season.value_or(-1);
        displayMediaItem->episodeNumber = analysis->episode.value_or(-1);
        searchMedia(*analysis->title, true);
    } else {
        // The analysis found no title, so the whole name is searched and the item's stored numbers
        // stay as they were.
        searchMedia(*displayMediaItem->fileName, true);
    }
    if (field) field->setEnabled(true);
}

void EditMediaInfoVC::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // A request may still be running when the screen goes, and its progress display would
    // otherwise stay over the next one until the answer came.
    ProgressHUD::dismiss();
}

// Every search passes through here, and the field is set to the text being searched. With
// `autoType` the item decides between movie and show; without it the user's last choice stands.
void EditMediaInfoVC::searchMedia(const std::string& text, bool autoType) {
    ProgressHUD::show();
    if (auto field = mediaSearchTextField.lock()) field->setText(text);
    if (autoType) {
        // Episode 0 counts as known, so it selects shows; a negative number, or no item at all,
        // selects movies.
        isSearchMovie = !(displayMediaItem && displayMediaItem->episodeNumber >= 0);
        updateSearchTypeTitle();
    }
    auto weak = weakSelf();
    ScrapperServerApiV2::shared()->searchByName(
        text, !isSearchMovie, 1, [weak](std::optional<std::vector<TMDBSearchResult>> results) {
            DispatchQueue::main()->async([weak, results = std::move(results)] {
                if (auto s = weak.lock()) s->showSearchResults(results);
                else ProgressHUD::dismiss();
            });
        });
}

// No answer leaves the earlier list in place, while an empty answer clears it. Results without a
// media type are dropped here, so row numbers count the kept ones, not the service's.
void EditMediaInfoVC::showSearchResults(const std::optional<std::vector<TMDBSearchResult>>& results) {
    ProgressHUD::dismiss();
    if (!results) return;
    searchResults.clear();
    for (const auto& r : *results)
        if (r.mediaType) searchResults.push_back(r);
    if (auto table = listTableView.lock()) table->reloadData();
    // Puts the cursor back in the field, which textFieldShouldReturn had given up.
    if (auto field = mediaSearchTextField.lock()) field->becomeFirstResponder();
}

void EditMediaInfoVC::updateSearchTypeTitle() {
    if (auto button = searchTypeSelectBtn.lock())
        button->setTitle(localized(isSearchMovie ? "Menu.SearchType.Movie" : "Menu.SearchType.TV"));
}

void EditMediaInfoVC::changeSearchType(bool isMovie) {
    isSearchMovie = isMovie;
    updateSearchTypeTitle();
    auto field = mediaSearchTextField.lock();
    // Searches the same text again. Passing false matters: with true, the item's episode number
    // would overrule the type just chosen.
    searchMedia(field ? field->text().value_or("") : std::string(), false);
}

bool EditMediaInfoVC::textFieldShouldReturn(UITextField& field) {
    field.resignFirstResponder();
    if (auto text = field.text()) searchMedia(*text, false);
    return true;
}

// Empties the results along with the text; the row for raw data remains, as it does not come from
// them.
bool EditMediaInfoVC::textFieldShouldClear(UITextField&) {
    searchResults.clear();
    if (auto table = listTableView.lock()) table->reloadData();
    return true;
}

// Section 0 is the row that drops the match, section 1 the search results. didSelectRowAt,
// refreshTVRow and visibleTVRow rely on this split.
int EditMediaInfoVC::numberOfRowsInSection(UITableView&, int section) {
    return section == 0 ? 1 : int(searchResults.size());
}

// Fills a row entirely from `searchResults`, `displayMediaItem` and `infos`. Cells are reused, so
// each field is set even when its value is absent. A row past the end, or a cell of an unexpected
// class, yields a blank cell.
std::shared_ptr<UITableViewCell> EditMediaInfoVC::cellForRowAt(UITableView& table, const IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<EditInfoUseRawDataCell>(
            table.dequeueReusableCell(EditInfoUseRawDataCell::className, indexPath));
        if (!cell) return std::make_shared<UITableViewCell>();
        // An item of type Video is one without a movie or show match, so the raw data row is the
        // marked one.
        cell->setSelection(displayMediaItem && displayMediaItem->type == MediaType::Video);
        cell->updateSelectionAppearance();
        return cell;
    }
    if (indexPath.row() >= int(searchResults.size())) return std::make_shared<UITableViewCell>();
    const auto& result = searchResults[indexPath.row()];
    if (result.mediaType == MediaType::Movie) {
        auto cell = std::dynamic_pointer_cast<EditInfoMediaCell>(
            table.dequeueReusableCell(EditInfoMediaCell::className, indexPath));
        if (!cell) return std::make_shared<UITableViewCell>();
        if (auto l = cell->nameLabel.lock()) l->setText(orDash(result.name));
        if (auto l = cell->releaseDateLabel.lock()) l->setText(orDash(result.releaseDate));
        if (auto l = cell->overviewLabel.lock()) l->setText(orDash(result.overview));
        loadPoster(cell->posterImgView.lock(), result.posterPath);
        cell->selection = displayMediaItem && displayMediaItem->movieTmdbID == result.id;
        cell->updateSelectionAppearance();
        return cell;
    }
    if (result.mediaType == MediaType::TV) {
        auto cell = std::dynamic_pointer_cast<EditInfoTVEpisodeCell>(
            table.dequeueReusableCell(EditInfoTVEpisodeCell::className, indexPath));
        if (!cell) return std::make_shared<UITableViewCell>();
        cell->setSelection(displayMediaItem && displayMediaItem->tvTmdbID == result.id);
        if (auto l = cell->nameLabel.lock()) l->setText(orDash(result.name));
        if (auto l = cell->releaseDateLabel.lock()) l->setText(orDash(result.releaseDate));
        if (auto l = cell->overviewLabel.lock()) l->setText(orDash(result.overview));
        loadPoster(cell->posterImgView.lock(), result.posterPath);
        // Needed for an unopened show as well, since a reused cell may still show the picker of
        // another.
        drawPicker(*cell, result);
        auto weak = weakSelf();
        // Holds a copy of the result, as a later search replaces the list. The season and episode
        // are not captured: applyTVMatch reads them from `infos` at the tap, so it gets the latest
        // pick.
        cell->confirmAction = [weak, result] {
            if (auto s = weak.lock()) s->applyTVMatch(result);
        };
        return cell;
    }
    // Collections, seasons, episodes and videos are not offered as matches.
    return std::make_shared<UITableViewCell>();
}

// Season 0, and anything below it, gets the title for specials.
std::string EditMediaInfoVC::seasonTitle(int64_t seasonNumber) {
    if (seasonNumber > 0) return ModelSupport::formatted(localized("EditInfo.TVSeasonTitle"), {seasonNumber});
    return localized("EditInfo.TVSeasonTitle.Special");
}

// Episode 3 named "Making Of" ends in " - Making Of" in season 0, but has just its numbered title
// in season 1.
std::string EditMediaInfoVC::episodeTitle(const TMDBTVEpisodeInfo& episode, int64_t seasonNumber) {
    std::string title = ModelSupport::formatted(localized("EditInfo.TVEpisodeTitle"), {episode.episodeNumber});
    // Specials are told apart by name; the name is appended as it is, never used as a format.
    if (seasonNumber == 0 && episode.name && !episode.name->empty()) title += " - " + *episode.name;
    return title;
}

// One entry of the season menu, marked when it is the picked season. `pick` is read only while
// building; on a tap, selectSeason looks the current pick up again by the result's ID.
std::shared_ptr<UIAction> EditMediaInfoVC::makeSeasonAction(int64_t seasonNumber, const TVInfoPickModel& pick,
                                                            const TMDBSearchResult& result) {
    auto weak = weakSelf();
    auto action = UIAction::make(seasonTitle(seasonNumber), "", 0, [weak, seasonNumber, result](UIAction&) {
        if (auto s = weak.lock()) s->selectSeason(seasonNumber, result);
    });
    if (seasonNumber == pick.seasonNumber) action->state = UIAction::State::on;
    return action;
}

// The episode is copied into the handler, because the season list it comes from can be replaced
// while the menu exists.
std::shared_ptr<UIAction> EditMediaInfoVC::makeEpisodeAction(const TMDBTVEpisodeInfo& episode,
                                                             const TVInfoPickModel& pick,
                                                             const TMDBSearchResult& result) {
    auto weak = weakSelf();
    auto action = UIAction::make(episodeTitle(episode, pick.seasonNumber), "", 0, [weak, episode, result](UIAction&) {
        if (auto s = weak.lock()) s->selectEpisode(episode, result);
    });
    if (episode.episodeNumber == pick.episodeNumber) action->state = UIAction::State::on;
    return action;
}

// Rebuilds the menu from the picked season's loaded episodes and hides the button when there are
// none. Rebuilding is what moves the check mark after a choice.
void EditMediaInfoVC::rebuildEpisodeMenu(EditInfoTVEpisodeCell& cell, const TVInfoPickModel& pick,
                                         const TMDBSearchResult& result) {
    auto button = cell.episodePopupBtn.lock();
    if (!button) return;
    const auto* season = seasonIn(pick.info, pick.seasonNumber);
    if (!season || !season->episodes || season->episodes->empty()) {
        button->setHidden(true);
        return;
    }
    button->setHidden(false);
    std::vector<std::shared_ptr<UIAction>> entries;
    for (const auto& episode : *season->episodes) {
        auto entry = makeEpisodeAction(episode, pick, result);
        // The button takes the title of the marked entry. One is found because
        // loadTVShowForPicking and selectSeason move the pick to an episode of the season whenever
        // it has any.
        if (entry->state == UIAction::State::on) button->setTitle(entry->title);
        entries.push_back(entry);
    }
    button->menu = UIMenu::make("", entries);
    button->showsMenuAsPrimaryAction = true;
}

// Shows the pick of an opened show in its row. Having no entry in `infos` means the show was not
// opened yet, and the picker is hidden.
void EditMediaInfoVC::drawPicker(EditInfoTVEpisodeCell& cell, const TMDBSearchResult& result) {
    auto pickView = cell.pickView.lock();
    auto found = infos.find(result.id);
    if (found == infos.end()) {
        if (pickView) pickView->setHidden(true);
        return;
    }
    const auto& pick = found->second;
    if (pickView) pickView->setHidden(false);
    if (auto button = cell.seasonPopupBtn.lock()) {
        const auto numbers = pick.info.seasonNumbers.value_or(std::vector<int64_t>{});
        // A single season leaves nothing to choose: {1} hides the button, while {0, 1} offers the
        // specials and season 1.
        if (numbers.size() < 2) {
            button->setHidden(true);
        } else {
            button->setHidden(false);
            std::vector<std::shared_ptr<UIAction>> entries;
            // Lists all season numbers of the show, including those whose episodes are not loaded;
            // selectSeason fetches them when chosen.
            for (int64_t number : numbers) {
                auto entry = makeSeasonAction(number, pick, result);
                if (entry->state == UIAction::State::on) button->setTitle(entry->title);
                entries.push_back(entry);
            }
            button->menu = UIMenu::make("", entries);
            button->showsMenuAsPrimaryAction = true;
        }
    }
    rebuildEpisodeMenu(cell, pick, result);
    // Hiding or showing the buttons changes what the picker has to arrange.
    if (pickView) pickView->setNeedsLayout();
}

// A tap on the first section drops the match and a tap on a movie applies it at once. A tap on a
// show just opens its picker, and once that is open further taps on the row do nothing.
void EditMediaInfoVC::didSelectRowAt(UITableView& table, const IndexPath& indexPath) {
    table.deselectRow(indexPath, true);
    if (!displayMediaItem) return;
    if (indexPath.section == 0) return resetToRawData();
    if (indexPath.row() >= int(searchResults.size())) return;
    // A copy, so that it does not depend on the list staying unchanged.
    const auto result = searchResults[indexPath.row()];
    if (result.mediaType == MediaType::Movie) return applyMovieMatch(result, displayMediaItem->mediaItemID);
    // An opened show is confirmed by the row's own button.
    if (result.mediaType == MediaType::TV && !infos.count(result.id)) loadTVShowForPicking(result, indexPath);
}

// Opens a show on the season and episode the item already has, as far as the show has them. Season
// and episode are read before the request, so the answer is matched with the values from the time
// of the tap.
void EditMediaInfoVC::loadTVShowForPicking(const TMDBSearchResult& result, const IndexPath& indexPath) {
    ProgressHUD::show();
    const int64_t itemSeason = displayMediaItem ? displayMediaItem->seasonNumber : -1;
    const int64_t itemEpisode = displayMediaItem ? displayMediaItem->episodeNumber : -1;
    // An unknown season (-1) asks for season 1, while 0 is kept, as it stands for the specials.
    const int64_t requested = itemSeason >= 0 ? itemSeason : 1;
    auto weak = weakSelf();
    const int64_t id = result.id;
    ScrapperServerApiV2::shared()->getTVInfoWithSeasonNumber(
        id, requested, true, [weak, id, requested, itemEpisode, indexPath](std::optional<TMDBTVInfo> info) {
            DispatchQueue::main()->async([=] {
                ProgressHUD::dismiss();
                auto s = weak.lock();
                if (!s) return;
                if (!info) {
                    CXAlert::show(localized("EditInfo.ErrorData.Title"), localized("EditInfo.ErrorData.Msg"),
                                  CXAlertType::error);
                    return;
                }
                // Without an entry in `infos` the show still counts as unopened, so another tap
                // asks again.
                if (!info->seasonNumbers || !info->currentSeason) return;
                TVInfoPickModel pick;
                pick.info = *info;
                // From here on allSeasons serves as the cache of fetched seasons. Starting it with
                // just this one makes selectSeason fetch the others when they are needed.
                pick.info.allSeasons = std::vector<TMDBTVSeasonsInfo>{*info->currentSeason};
                const auto& current = *info->currentSeason;
                pick.seasonNumber = current.seasonNumber >= 0 ? current.seasonNumber : requested;
                pick.episodeNumber = itemEpisode >= 0 ? itemEpisode : 1;
                // An item with episode 5 starts on 5 if the season has it. If the season holds
                // episodes 1 to 4, the pick falls back to its first, 1; if it lists none, to 1 as
                // well.
                if (!hasEpisode(current, pick.episodeNumber))
                    pick.episodeNumber =
                        current.episodes && !current.episodes->empty() ? current.episodes->front().episodeNumber : 1;
                // Stored before the row is refreshed, because drawPicker takes the pick from here.
                s->infos[id] = pick;
                s->refreshTVRow(indexPath);
            });
        });
}

// Finds a show's row by ID, since its position may have changed while a request ran. The type is
// compared too, as a movie and a show can have the same ID. Null means that the row is gone or off
// screen; cellForRowAt draws the stored pick when it comes into view.
std::shared_ptr<EditInfoTVEpisodeCell> EditMediaInfoVC::visibleTVRow(int64_t resultID) const {
    auto table = listTableView.lock();
    if (!table) return nullptr;
    for (size_t i = 0; i < searchResults.size(); ++i)
        if (searchResults[i].id == resultID && searchResults[i].mediaType == MediaType::TV)
            return std::dynamic_pointer_cast<EditInfoTVEpisodeCell>(table->cellForRow(IndexPath(int(i), 1)));
    return nullptr;
}

// The list may have changed since the tap that gave `indexPath`. The row is therefore drawn for
// the result that is there now, and one that has become a movie row fails the cast and is left
// alone.
void EditMediaInfoVC::refreshTVRow(const IndexPath& indexPath) {
    auto table = listTableView.lock();
    if (!table || indexPath.section != 1 || indexPath.row() >= int(searchResults.size())) return;
    auto cell = std::dynamic_pointer_cast<EditInfoTVEpisodeCell>(table->cellForRow(indexPath));
    if (!cell) return;
    drawPicker(*cell, searchResults[indexPath.row()]);
    cell->setNeedsLayout();
}

// Switches an opened show to another season, at once if it is cached and otherwise after fetching
// it. The work is done on a copy of the pick; the shared step `apply` then brings it into `infos`
// and redraws the row.
void EditMediaInfoVC::selectSeason(int64_t seasonNumber, const TMDBSearchResult& result) {
    auto found = infos.find(result.id);
    if (found == infos.end()) return;
    auto pick = found->second;
    auto weak = weakSelf();
    // Applied on the main queue once the season is at hand (or is known not to come).
    auto apply = [weak, seasonNumber, result](TVInfoPickModel pick, bool fetched) {
        auto s = weak.lock();
        if (!s) return;
        // A season that did not come keeps the previous one, so a confirm never pairs a season
        // with an episode number taken from another; what did come is still cached.
        auto& stored = s->infos[result.id];
        stored.info.allSeasons = pick.info.allSeasons;
        if (!fetched) return;
        stored.seasonNumber = seasonNumber;
        // The episode number carries over if the new season has it. Going from season 1, episode 5
        // to a season with episodes 1 to 4 gives episode 1. A season with an empty list keeps the
        // number, and its episode button is hidden.
        if (const auto* season = seasonIn(stored.info, seasonNumber); season && season->episodes) {
            if (!season->episodes->empty() && !hasEpisode(*season, stored.episodeNumber))
                stored.episodeNumber = season->episodes->front().episodeNumber;
        }
        if (auto cell = s->visibleTVRow(result.id)) s->drawPicker(*cell, result);
    };
    if (seasonIn(pick.info, seasonNumber)) {
        std::cout << "season " << seasonNumber << " already cached" << std::endl;
        apply(pick, true);
        return;
    }
    ProgressHUD::show();
    // The wait below would block the main queue, so the fetch runs on a global one and works on
    // its own copy of the pick, leaving `infos` to the main queue.
    DispatchQueue::global()->async([pick, seasonNumber, result, apply]() mutable {
        DispatchSemaphore done;
        bool fetched = false;
        ScrapperServerApiV2::shared()->getTVInfoWithSeasonNumber(
            result.id, seasonNumber, true, [&](std::optional<TMDBTVInfo> info) {
                if (info && info->currentSeason) {
                    if (!pick.info.allSeasons) pick.info.allSeasons.emplace();
                    pick.info.allSeasons->push_back(*info->currentSeason);
                    // Checked by number: an answer for a different season is kept in the cache but
                    // does not count as the one asked for.
                    fetched = seasonIn(pick.info, seasonNumber) != nullptr;
                }
                done.signal();
            });
        done.wait();
        ProgressHUD::dismiss();
        DispatchQueue::main()->async([apply, pick, fetched] { apply(pick, fetched); });
    });
}

// Stores the choice, then rebuilds just the episode menu, as the season has not changed. The row
// being off screen does not matter, since the pick is already stored.
void EditMediaInfoVC::selectEpisode(const TMDBTVEpisodeInfo& episode, const TMDBSearchResult& result) {
    auto found = infos.find(result.id);
    if (found == infos.end()) return;
    found->second.episodeNumber = episode.episodeNumber;
    if (auto cell = visibleTVRow(result.id)) rebuildEpisodeMenu(*cell, found->second, result);
}

// The address is a localized text, so it can differ by language; one that does not parse opens
// nothing.
void EditMediaInfoVC::showTutorialAction() {
    auto url = URL::string(localized("FileNameTutorial.URL"));
    if (!url) return;
    UIApplication::shared().open(*url);
}

// Closes without writing to the store or posting a notification.
void EditMediaInfoVC::cancelAction() { dismiss(true); }
