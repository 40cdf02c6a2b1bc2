#pragma once
// The manual match editor: searches the metadata proxy for a movie or a show by name, lists the
// results under a fixed "use the file's own data" row, lets the user narrow a show down to a
// season and an episode, and writes the choice through the library store. A show match is
// carried over to the other files scraped under the same search title. Opened modally with the
// item to edit. Screen state and views are main-queue only; the proxy's answers and the
// store's completions are handed to the main queue before they touch them.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"
#include "Corvane_iOS/Scraper/TMDBSearchResult.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class EditInfoTVEpisodeCell;
class UIAction;

class EditMediaInfoVC : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // The season and episode picked for one opened show result.
    struct TVInfoPickModel {
        TMDBTVInfo info; // allSeasons: the seasons fetched so far
        int64_t seasonNumber = 1;
        int64_t episodeNumber = 1;
    };

    // The screen built from the interface file of this name ("EditMediaInfoVC").
    explicit EditMediaInfoVC(std::string nibName = "EditMediaInfoVC");

    std::weak_ptr<UITableView> listTableView;
    std::weak_ptr<UILabel> fileNameLabel;
    std::weak_ptr<UITextField> mediaSearchTextField;
    std::weak_ptr<UIButton> namingRulesButton;
    std::weak_ptr<UIButton> searchTypeSelectBtn;
    std::weak_ptr<UIButton> clearSearchBtn;
    std::weak_ptr<UINavigationBar> naviBar;

    std::optional<DisplayMediaItem> displayMediaItem;
    std::vector<TMDBSearchResult> searchResults;
    std::map<int64_t, TVInfoPickModel> infos; // by the result's TMDB id; kept for the screen's life
    bool isSearchMovie = false;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void setupViews();
    void searchMedia(const std::string& text, bool autoType);
    void updateSearchTypeTitle();
    void changeSearchType(bool isMovie);
    // The answer of a search; none keeps the rows of the previous one.
    void showSearchResults(const std::optional<std::vector<TMDBSearchResult>>& results);
    bool textFieldShouldReturn(UITextField& field);
    bool textFieldShouldClear(UITextField& field);

    void loadTVShowForPicking(const TMDBSearchResult& result, const IndexPath& indexPath);
    void refreshTVRow(const IndexPath& indexPath);
    void selectSeason(int64_t seasonNumber, const TMDBSearchResult& result);
    void selectEpisode(const TMDBTVEpisodeInfo& episode, const TMDBSearchResult& result);
    void showTutorialAction();
    void cancelAction();

    // Choices (what each writes is the store's).
    void resetToRawData();
    void applyMovieMatch(const TMDBSearchResult& result, const UUID& mediaItemID);
    void applyTVMatch(const TMDBSearchResult& result);
    // The show carried over to the other files of the edited item's search title, one file at a
    // time, on the calling (background) thread; holds no reference to the screen.
    static void applyTVMatchToSameTitleItems(UUID mediaItemID, TVInfoPickModel pick);
    // Posts the two change notifications (main queue).
    static void postMediaChanged(const DisplayMediaItem& item);

    int numberOfSections(UITableView&) override { return 2; }
    int numberOfRowsInSection(UITableView& tableView, int section) override;
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    void didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) override;
    std::optional<double> heightForRowAt(UITableView&, const IndexPath& indexPath) override {
        return indexPath.section == 0 ? 72 : 132;
    }
    std::optional<double> heightForHeaderInSection(UITableView&, int) override { return 12; }
    // The smallest positive double rather than 0, which the table would read as "no footer".
    std::optional<double> heightForFooterInSection(UITableView&, int) override {
        return 2.2250738585072014e-308;
    }

    // Season and episode menu entries of a TV row.
    std::shared_ptr<UIAction> makeSeasonAction(int64_t seasonNumber, const TVInfoPickModel& pick,
                                               const TMDBSearchResult& result);
    std::shared_ptr<UIAction> makeEpisodeAction(const TMDBTVEpisodeInfo& episode, const TVInfoPickModel& pick,
                                                const TMDBSearchResult& result);
    static std::string seasonTitle(int64_t seasonNumber);
    static std::string episodeTitle(const TMDBTVEpisodeInfo& episode, int64_t seasonNumber);

private:
    std::shared_ptr<EditMediaInfoVC> self();
    std::weak_ptr<EditMediaInfoVC> weakSelf();
    void drawPicker(EditInfoTVEpisodeCell& cell, const TMDBSearchResult& result);
    void rebuildEpisodeMenu(EditInfoTVEpisodeCell& cell, const TVInfoPickModel& pick, const TMDBSearchResult& result);
    std::shared_ptr<EditInfoTVEpisodeCell> visibleTVRow(int64_t resultID) const;
    // A refreshed item ends the editor; none keeps it open with the error alert.
    void finishEditing(const std::optional<DisplayMediaItem>& item, bool dismissHUD);

    std::string nibName_;
};
